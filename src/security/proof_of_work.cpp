/*
 * Searches for the smallest nonce whose decimal text, appended to the challenge, gives a SHA-256
 * digest with enough leading zero hex digits. The constructor builds the text to hash, search
 * hashes it and lets nextNonce count its trailing digits up, and solve repeats search in slices
 * until a hit or a stop request.
 */
#include "security/proof_of_work.h"

#include "security/proof_of_work_error.h"

#include <QCoro/QCoroTimer>

#include <chrono>

ProofOfWork::ProofOfWork(const QString &challenge, int difficulty)
    : m_difficulty(difficulty)
{
    if (difficulty < 0 || difficulty > kMaxDifficulty)
        throw ProofOfWorkError("Некорректная сложность капчи. Попробуйте обновить капчу.");
    const QByteArray utf8 = challenge.toUtf8();
    m_input.assign(utf8.constData(), std::size_t(utf8.size()));
    // The challenge may itself end in digits; the increment must not carry past this index.
    m_digitsStart = m_input.size();
    m_input.push_back('0');
}

bool ProofOfWork::meetsDifficulty(const unsigned char *digest, int difficulty)
{
    // Two hex digits per byte: whole zero bytes, then the high nibble of the next.
    const int wholeBytes = difficulty / 2;
    for (int i = 0; i < wholeBytes; ++i) {
        if (digest[i] != 0)
            return false;
    }
    // Difficulty 5 needs bytes 0 and 1 zero and byte 2 below 16. An even difficulty returns before
    // digest[wholeBytes] is read, which at 64 would lie past the end.
    return difficulty % 2 == 0 || (digest[wholeBytes] & 0xF0) == 0;
}

void ProofOfWork::nextNonce()
{
    ++m_nonce;
    // Decimal increment of the trailing digits; formatting n anew on every try
    // would cost a noticeable share of a hash.
    for (std::size_t i = m_input.size(); i > m_digitsStart; --i) {
        char &digit = m_input[i - 1];
        if (digit != '9') {
            ++digit;
            return;
        }
        digit = '0';
    }
    // Every digit was a 9: "99" has become "00" and now grows to "100".
    m_input.insert(m_input.begin() + std::ptrdiff_t(m_digitsStart), '1');
}

std::optional<quint64> ProofOfWork::search(quint64 tries)
{
    if (m_found)
        return m_nonce;
    unsigned char digest[Sha256::kDigestSize];
    for (quint64 i = 0; i < tries; ++i) {
        m_sha.digest(m_input.data(), m_input.size(), digest);
        if (meetsDifficulty(digest, m_difficulty)) {
            m_found = true;
            return m_nonce;
        }
        // Advancing only after a miss lets the next slice start at an untried nonce.
        nextNonce();
    }
    return std::nullopt;
}

QCoro::Task<std::optional<QString>> ProofOfWork::solve(
    QString challenge, int difficulty, std::stop_token stop)
{
    ProofOfWork work(challenge, difficulty);
    while (!stop.stop_requested()) {
        if (const auto nonce = work.search(kSliceTries))
            co_return QString::number(*nonce);
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    }
    co_return std::nullopt;
}
