/*
 * Hands out sum captchas with a proof-of-work challenge and takes each back once. An issued
 * captcha waits in the open table until take removes it, while a separate copy of the newest one
 * stays readable through last.
 */
#include "server/test_captchas.h"

#include "server/test_server.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QRegularExpression>

TestCaptchas::TestCaptchas(TestServer *server)
    : QObject(server)
{ }

// The store is created on first use as a child of the server; later calls find that same child.
TestCaptchas &TestCaptchas::of(TestServer &server)
{
    TestCaptchas *captchas = server.findChild<TestCaptchas *>(QString(), Qt::FindDirectChildrenOnly);
    if (!captchas)
        captchas = new TestCaptchas(&server);
    return *captchas;
}

TestCaptchas::Captcha TestCaptchas::issue()
{
    QRandomGenerator *random = QRandomGenerator::global();
    // The upper bound is exclusive: each number is 2 to 19, so the answer lies between 4 and 38.
    const int a = int(random->bounded(2, 20));
    const int b = int(random->bounded(2, 20));
    // Twelve random bytes become a challenge of 24 hex digits.
    QByteArray challenge(12, Qt::Uninitialized);
    random->generate(challenge.begin(), challenge.end());
    Captcha captcha;
    captcha.id = QString::number(m_nextId++);
    captcha.question = QStringLiteral("%1 + %2").arg(a).arg(b);
    captcha.answer = QString::number(a + b);
    captcha.challenge = QString::fromLatin1(challenge.toHex());
    captcha.difficulty = m_difficulty;
    m_open.insert(captcha.id, captcha);
    m_last = captcha;
    return captcha;
}

std::optional<TestCaptchas::Captcha> TestCaptchas::take(const QString &id)
{
    const auto it = m_open.find(id);
    if (it == m_open.end())
        return std::nullopt;
    Captcha captcha = *it;
    m_open.erase(it);
    return captcha;
}

std::optional<TestCaptchas::Captcha> TestCaptchas::last() const
{
    return m_last;
}

bool TestCaptchas::proofHolds(const QString &challenge, const QString &nonce, int difficulty)
{
    // Only plain decimal without leading zeros counts: "0" and "17" pass, "007" does not. A
    // SHA-256 digest has 64 hex digits, hence the upper limit on the difficulty.
    static const QRegularExpression decimal(QStringLiteral("^(0|[1-9][0-9]*)$"));
    if (!decimal.match(nonce).hasMatch() || difficulty < 0 || difficulty > 64)
        return false;
    const QByteArray hex
        = QCryptographicHash::hash((challenge + nonce).toUtf8(), QCryptographicHash::Sha256).toHex();
    return hex.startsWith(QByteArray(difficulty, '0'));
}
