/*
 * Checks the proof-of-work search, which counts nonces up from 0 until the SHA-256 hex digest of
 * challenge plus nonce begins with enough zeros. Fixed answers pin the result, and one test covers
 * the digest check by itself. The timer-driven tests rely on the search giving the event loop
 * turns, since otherwise neither the ticks nor the stop request would get through.
 */
#include "security/crypto/crypto_util.h"
#include "security/proof_of_work.h"
#include "security/proof_of_work_error.h"
#include "support/run_task.h"

#include <QTimer>

#include <gtest/gtest.h>

namespace {

TEST(ProofOfWork, KnownAnswers)
{
    const struct
    {
        const char *challenge;
        int difficulty;
        const char *nonce;
    } cases[] = {
        // The answers cross every decimal carry up to 10000.
        { "abc", 0, "0" },
        { "", 0, "0" },
        { "abc", 1, "26" },
        { "abc", 2, "252" },
        { "abc", 3, "1322" },
        { "velmora-captcha", 3, "3928" },
        { "abc", ProofOfWork::kDefaultDifficulty, "93803" },
    };
    for (const auto &c : cases) {
        const auto nonce = runTask(ProofOfWork::solve(QString::fromUtf8(c.challenge), c.difficulty));
        EXPECT_EQ(nonce, QString::fromLatin1(c.nonce)) << c.challenge << " " << c.difficulty;
        // The answer is what the server checks: the hex digest starts with the zeros.
        EXPECT_TRUE(crypto::sha256Hex(QByteArray(c.challenge) + c.nonce)
                        .startsWith(QString(c.difficulty, QLatin1Char('0'))));
    }
}

TEST(ProofOfWork, MeetsDifficultyCountsHexDigits)
{
    // In hex this begins 00000aff, five zeros before the a, so 5 passes and 6 fails: a half-zero
    // byte counts as one digit.
    const unsigned char digest[32] = { 0x00, 0x00, 0x0a, 0xff };
    EXPECT_TRUE(ProofOfWork::meetsDifficulty(digest, 0));
    EXPECT_TRUE(ProofOfWork::meetsDifficulty(digest, 4));
    EXPECT_TRUE(ProofOfWork::meetsDifficulty(digest, 5));
    EXPECT_FALSE(ProofOfWork::meetsDifficulty(digest, 6));
    const unsigned char zeros[32] = {};
    EXPECT_TRUE(ProofOfWork::meetsDifficulty(zeros, 64));
}

TEST(ProofOfWork, RefusesDifficultiesThatCanNeverBeMet)
{
    // A 32-byte digest has 64 hex digits, so 65 zeros cannot occur.
    for (int difficulty : { -1, 65, 1000 }) {
        EXPECT_THROW(ProofOfWork(QStringLiteral("abc"), difficulty), ProofOfWorkError);
        EXPECT_THROW(runTask(ProofOfWork::solve(QStringLiteral("abc"), difficulty)), ProofOfWorkError);
    }
    EXPECT_NO_THROW(ProofOfWork(QStringLiteral("abc"), 64));
}

TEST(ProofOfWork, HandsBackToTheEventLoopBetweenSlices)
{
    // "abc" at difficulty 4 takes 93804 tries: 46 full slices, each followed
    // by a turn of the event loop.
    int turns = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++turns; });
    ticker.start(0);
    EXPECT_EQ(runTask(ProofOfWork::solve(QStringLiteral("abc"), 4)), QStringLiteral("93803"));
    EXPECT_GE(turns, 93804 / ProofOfWork::kSliceTries);
}

TEST(ProofOfWork, StopsWhenAsked)
{
    std::stop_source stop;
    // The highest difficulty is out of practical reach, so the stop is what ends this search.
    QTimer::singleShot(20, [&] { stop.request_stop(); });
    EXPECT_EQ(
        runTask(ProofOfWork::solve(QStringLiteral("abc"), ProofOfWork::kMaxDifficulty, stop.get_token())),
        std::nullopt);

    std::stop_source already;
    already.request_stop();
    // The first try would already meet difficulty 0, so the empty result shows that the stop is
    // looked at before a nonce is returned.
    EXPECT_EQ(runTask(ProofOfWork::solve(QStringLiteral("abc"), 0, already.get_token())), std::nullopt);
}

} // namespace
