#pragma once

#include "security/crypto/sha256.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>
#include <stop_token>
#include <string>

// The registration captcha's proof of work: the first n = 0, 1, 2 … for which the
// hex SHA-256 of the challenge followed by the decimal text of n starts with
// `difficulty` "0" digits.
class ProofOfWork
{
public:
    static constexpr int kSliceTries = 2000;
    static constexpr int kDefaultDifficulty = 4;
    // 64 hex digits is all a SHA-256 has: anything above can never be met.
    static constexpr int kMaxDifficulty = 64;

    // Throws ProofOfWorkError for a difficulty below 0 or above kMaxDifficulty.
    ProofOfWork(const QString &challenge, int difficulty);

    // Makes at most `tries` further tries; the nonce once one meets the difficulty
    // (and the same nonce on every later call).
    std::optional<quint64> search(quint64 tries);

    // Runs the search on the calling thread in slices of kSliceTries, handing
    // control back to the event loop after each slice so the screen stays
    // responsive. Gives the nonce as decimal text, or nullopt when `stop` was
    // requested first. Throws ProofOfWorkError as the constructor does.
    static QCoro::Task<std::optional<QString>> solve(
        QString challenge, int difficulty, std::stop_token stop = {});

    static bool meetsDifficulty(const unsigned char *digest, int difficulty);

private:
    void nextNonce();

    Sha256 m_sha;
    // The challenge followed by the decimal digits of m_nonce, counted up in place.
    std::string m_input;
    std::size_t m_digitsStart;
    int m_difficulty;
    quint64 m_nonce = 0;
    bool m_found = false;
};
