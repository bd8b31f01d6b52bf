// The captcha's proof of work against OpenSSL's raw SHA-256 rate on the same
// inputs (challenge followed by the decimal nonce), measured in the same run.
// The proof of work runs on the UI thread, so its hash rate is what the user
// waits for; the target is at least 0.8 of the raw rate.

#include "security/proof_of_work.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

// A server challenge is a random hex text of this kind.
const std::string kChallenge = "3f9a1c0e7b2d4f6a8c1e3b5d7f9a0c2e";
constexpr int kInputs = 1 << 16;
// Difficulty 4 is the default captcha; these challenges are solved whole.
const char *const kSolveChallenges[] = { "c0", "c1", "c2", "c3", "c4", "c5", "c6", "c7" };

std::vector<std::string> inputsOf(const std::string &challenge, quint64 count)
{
    std::vector<std::string> inputs;
    inputs.reserve(count);
    for (quint64 n = 0; n < count; ++n)
        inputs.push_back(challenge + std::to_string(n));
    return inputs;
}

// OpenSSL at its best for short messages: algorithm fetched once, one context.
void hashAll(const std::vector<std::string> &inputs, EVP_MD_CTX *context, const EVP_MD *md)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    for (const std::string &input : inputs) {
        EVP_DigestInit_ex2(context, md, nullptr);
        EVP_DigestUpdate(context, input.data(), input.size());
        EVP_DigestFinal_ex(context, digest, &length);
        benchmark::DoNotOptimize(digest);
    }
}

void BM_RawSha256(benchmark::State &state)
{
    const std::vector<std::string> inputs = inputsOf(kChallenge, kInputs);
    EVP_MD *md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    EVP_MD_CTX *context = EVP_MD_CTX_new();
    for (auto _ : state)
        hashAll(inputs, context, md);
    EVP_MD_CTX_free(context);
    EVP_MD_free(md);
    state.SetItemsProcessed(state.iterations() * kInputs);
}

// The search over exactly the raw inputs: difficulty 64 is never met, so each
// iteration tries n = 0 … kInputs - 1.
void BM_ProofOfWorkSearch(benchmark::State &state)
{
    const QString challenge = QString::fromStdString(kChallenge);
    for (auto _ : state) {
        ProofOfWork work(challenge, ProofOfWork::kMaxDifficulty);
        benchmark::DoNotOptimize(work.search(kInputs));
    }
    state.SetItemsProcessed(state.iterations() * kInputs);
}

quint64 solveOnEventLoop(const QString &challenge)
{
    QEventLoop loop;
    std::optional<QString> nonce;
    auto task = ProofOfWork::solve(challenge, ProofOfWork::kDefaultDifficulty);
    task.then([&](std::optional<QString> result) {
        nonce = std::move(result);
        loop.quit();
    });
    if (!nonce)
        loop.exec();
    return nonce->toULongLong();
}

// Whole solves as the registration runs them: slices of 2000 tries with a turn
// of the event loop between them.
void BM_ProofOfWorkSolve(benchmark::State &state)
{
    quint64 tries = 0;
    for (auto _ : state) {
        for (const char *challenge : kSolveChallenges)
            tries += solveOnEventLoop(QString::fromLatin1(challenge)) + 1;
    }
    state.SetItemsProcessed(int64_t(tries));
}

// The raw peer of the solve: the very inputs those solves hash.
void BM_RawSha256SolveInputs(benchmark::State &state)
{
    std::vector<std::string> inputs;
    for (const char *challenge : kSolveChallenges) {
        const quint64 nonce = solveOnEventLoop(QString::fromLatin1(challenge));
        for (std::string &input : inputsOf(challenge, nonce + 1))
            inputs.push_back(std::move(input));
    }
    EVP_MD *md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    EVP_MD_CTX *context = EVP_MD_CTX_new();
    for (auto _ : state)
        hashAll(inputs, context, md);
    EVP_MD_CTX_free(context);
    EVP_MD_free(md);
    state.SetItemsProcessed(state.iterations() * int64_t(inputs.size()));
}

BENCHMARK(BM_RawSha256)->MinTime(1.0);
BENCHMARK(BM_ProofOfWorkSearch)->MinTime(1.0);
BENCHMARK(BM_RawSha256SolveInputs)->MinTime(1.0);
BENCHMARK(BM_ProofOfWorkSolve)->MinTime(1.0);

// Keeps each benchmark's hash rate for the ratios printed at the end.
class RateReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &reports) override
    {
        for (const Run &run : reports) {
            const auto rate = run.counters.find("items_per_second");
            if (run.run_type == Run::RT_Iteration && rate != run.counters.end())
                rates[run.benchmark_name()] = rate->second.value;
        }
        ConsoleReporter::ReportRuns(reports);
    }

    std::map<std::string, double> rates;
};

void printRatio(
    const RateReporter &reporter, const char *label, const std::string &ours, const std::string &peer)
{
    const auto a = reporter.rates.find(ours);
    const auto b = reporter.rates.find(peer);
    if (a == reporter.rates.end() || b == reporter.rates.end() || b->second <= 0)
        return;
    std::printf("%-44s %6.2f M hashes/s vs %6.2f M raw: ratio %.2f (target >= 0.80)\n", label,
        a->second / 1e6, b->second / 1e6, a->second / b->second);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("\n");
    printRatio(reporter, "proof of work, search / raw SHA-256:", "BM_ProofOfWorkSearch/min_time:1.000",
        "BM_RawSha256/min_time:1.000");
    printRatio(reporter,
        "proof of work, solve on the event loop / raw:", "BM_ProofOfWorkSolve/min_time:1.000",
        "BM_RawSha256SolveInputs/min_time:1.000");
    return 0;
}
