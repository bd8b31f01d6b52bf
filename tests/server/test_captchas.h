#pragma once

#include <QHash>
#include <QObject>
#include <QString>

#include <optional>

class TestServer;

// The registration captchas the test server has handed out: a sum to solve
// and a challenge for the proof of work. Each captcha serves one registration
// attempt, right or wrong. Tests read the answers and set the difficulty.
class TestCaptchas : public QObject
{
    Q_OBJECT
public:
    struct Captcha
    {
        QString id;
        QString question;
        QString answer;
        QString challenge;
        int difficulty = 4;
    };

    explicit TestCaptchas(TestServer *server);

    // The one of this server.
    static TestCaptchas &of(TestServer &server);

    Captcha issue();
    // Removes and returns the captcha: it cannot be used twice.
    std::optional<Captcha> take(const QString &id);
    // The newest captcha handed out; nullopt before the first.
    std::optional<Captcha> last() const;

    // Of the captchas handed out from now on.
    void setDifficulty(int difficulty) { m_difficulty = difficulty; }
    int difficulty() const { return m_difficulty; }

    // Whether the hex SHA-256 of challenge + nonce begins with `difficulty` "0"s.
    static bool proofHolds(const QString &challenge, const QString &nonce, int difficulty);

private:
    QHash<QString, Captcha> m_open;
    std::optional<Captcha> m_last;
    int m_difficulty = 4;
    int m_nextId = 1;
};
