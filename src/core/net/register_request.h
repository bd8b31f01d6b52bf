/*
 * Collects the registration fields and turns them into a JSON object in one step, without checking
 * them.
 */
#pragma once

#include <QJsonObject>
#include <QString>

// The body of POST "/register". Texts go as typed; the caller trims them and
// lower-cases the handle.
struct RegisterRequest
{
    QString username;
    QString password;
    QString handle;
    bool termsAccepted = false;
    QString deviceHash;
    QString challenge;
    QString nonce;
    // Sent as a JSON number, while the challenge and nonce beside it go as texts.
    int difficulty = 4;
    QString captchaId;
    QString captchaAnswer;

    // Every key is written even if its field was never set: an unset text goes as "", not as null,
    // and unaccepted terms go as false.
    QJsonObject toJson() const
    {
        QJsonObject body;
        body.insert(QStringLiteral("username"), username);
        body.insert(QStringLiteral("password"), password);
        body.insert(QStringLiteral("handle"), handle);
        body.insert(QStringLiteral("terms_accepted"), termsAccepted);
        body.insert(QStringLiteral("device_hash"), deviceHash);
        body.insert(QStringLiteral("challenge"), challenge);
        body.insert(QStringLiteral("nonce"), nonce);
        body.insert(QStringLiteral("difficulty"), difficulty);
        body.insert(QStringLiteral("captcha_id"), captchaId);
        body.insert(QStringLiteral("captcha_answer"), captchaAnswer);
        return body;
    }
};
