#pragma once

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

class E2eeManager;

// Hands a group key to one member: "GK_E2E:v1:<fingerprint of the member's
// public key>:<base64 of an inner text>", where the inner text is the
// one-to-one envelope ("E2E:v1:…") of the key's base64 sealed for that member.
// Legacy form, read only: "GK_E2E:<base64 of the inner text>".
class GroupKeyWrapper
{
public:
    static constexpr int kGroupKeySize = 32;

    explicit GroupKeyWrapper(E2eeManager &e2ee);

    // 32 bytes from the secure random source.
    static QByteArray generateGroupKey();

    // Fails (never falls back to the clear key) when the one-to-one seal fails.
    QCoro::Task<QString> seal(QByteArray groupKey, QByteArray recipientPublicKey);

    // The 32-byte group key. Only an inner envelope that names this user's
    // key and opens with the sender's key counts: a key in clear, an envelope
    // for someone else or anything but 32 bytes raises KeyDesyncException,
    // since an unsealed key could be planted by anyone who can post into the
    // group. A text that is no key envelope at all raises E2eeError.
    QCoro::Task<QByteArray> open(QString envelope, QByteArray senderPublicKey);

private:
    E2eeManager *m_e2ee;
};
