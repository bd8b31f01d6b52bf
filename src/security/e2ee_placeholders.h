#pragma once

#include <QString>

// What a message that cannot be opened is shown and stored as.
inline QString encryptedMessagePlaceholder()
{
    return QStringLiteral("🔒 [Зашифрованное сообщение]");
}
inline QString groupKeySyncPlaceholder()
{
    return QStringLiteral("🔒 [Синхронизация ключа группы...]");
}
inline QString groupDecryptErrorPlaceholder()
{
    return QStringLiteral("🔒 [Ошибка дешифрования сообщения группы]");
}
