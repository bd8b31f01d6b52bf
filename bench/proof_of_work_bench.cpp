// The captcha's proof of work against OpenSSL's raw SHA-256 rate on the same
// inputs (challenge followed by the decimal nonce), measured in the same run.
// The proof of work runs on the UI thread, so its hash rate is what the user
// waits for; the target is at least 0.8 of the raw rate.

#include "security/proof_of_work.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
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

double seconds(const std::function<void()> &run)
{
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// One comparison: our side and its raw peer, run one after the other in each
// round (which goes first alternates), so that a change of the machine's load
// falls on both.
struct Pair
{
    const char *label;
    std::function<quint64()> ours; // answers the hashes it made
    std::function<quint64()> raw;
    std::vector<double> ourRates {}, rawRates {}, ratios {};

    void round()
    {
        const auto rate = [](const std::function<quint64()> &run) {
            quint64 hashes = 0;
            const double took = seconds([&] { hashes = run(); });
            return double(hashes) / took;
        };
        double ourRate = 0, rawRate = 0;
        if (ratios.size() % 2 == 0) {
            ourRate = rate(ours);
            rawRate = rate(raw);
        } else {
            rawRate = rate(raw);
            ourRate = rate(ours);
        }
        ourRates.push_back(ourRate);
        rawRates.push_back(rawRate);
        ratios.push_back(ourRate / rawRate);
    }

    void print() const
    {
        std::printf("%-46s %6.2f M hashes/s vs %6.2f M raw: ratio %.2f (rounds %.2f–%.2f; target >= 0.80)\n", label,
            median(ourRates) / 1e6, median(rawRates) / 1e6, median(ratios),
            *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()));
    }
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    // Each side of a round hashes this many times the inputs (about 0.1–0.3 s).
    constexpr int kRepeats = 16;

    const std::vector<std::string> searchInputs = inputsOf(kChallenge, kInputs);
    // The raw peer of the solve: the very inputs those solves hash.
    std::vector<std::string> solveInputs;
    for (const char *challenge : kSolveChallenges) {
        const quint64 nonce = solveOnEventLoop(QString::fromLatin1(challenge));
        for (std::string &input : inputsOf(challenge, nonce + 1))
            solveInputs.push_back(std::move(input));
    }
    EVP_MD *md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    EVP_MD_CTX *context = EVP_MD_CTX_new();
    const auto rawOf = [&](const std::vector<std::string> &inputs) {
        return [&inputs, context, md] {
            for (int r = 0; r < kRepeats; ++r)
                hashAll(inputs, context, md);
            return quint64(kRepeats) * inputs.size();
        };
    };

    // The search over exactly the raw inputs: difficulty 64 is never met, so
    // each pass tries n = 0 … kInputs - 1.
    Pair search { "proof of work, search / raw SHA-256:",
        [] {
            const QString challenge = QString::fromStdString(kChallenge);
            for (int r = 0; r < kRepeats; ++r) {
                ProofOfWork work(challenge, ProofOfWork::kMaxDifficulty);
                benchmark::DoNotOptimize(work.search(kInputs));
            }
            return quint64(kRepeats) * kInputs;
        },
        rawOf(searchInputs) };
    // Whole solves as the registration runs them: slices of 2000 tries with a
    // turn of the event loop between them.
    Pair solve { "proof of work, solve on the event loop / raw:",
        [] {
            quint64 tries = 0;
            for (int r = 0; r < kRepeats / 4; ++r) {
                for (const char *challenge : kSolveChallenges)
                    tries += solveOnEventLoop(QString::fromLatin1(challenge)) + 1;
            }
            return tries;
        },
        [&] {
            for (int r = 0; r < kRepeats / 4; ++r)
                hashAll(solveInputs, context, md);
            return quint64(kRepeats / 4) * solveInputs.size();
        } };

    for (int r = 0; r < rounds; ++r) {
        search.round();
        solve.round();
    }
    std::printf("%d interleaved rounds, medians\n", rounds);
    search.print();
    solve.print();
    EVP_MD_CTX_free(context);
    EVP_MD_free(md);
    return 0;
}
