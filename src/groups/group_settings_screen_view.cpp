#include "groups/group_settings_screen_view.h"

#include "core/app/app_context.h"
#include "core/async/life_guard.h"
#include "core/net/api_client.h"
#include "core/net/json_util.h"
#include "groups/groups_log.h"
#include "security/crypto/crypto_util.h"
#include "security/group_e2ee_manager.h"
#include "security/group_key_wrapper.h"
#include "security/security_services.h"

#include <QDebug>

namespace {

// A member's "public_key" as a list of byte values or as base64 text;
// nullopt for anything else, which skips the member.
std::optional<QByteArray> memberKey(const QJsonValue &value)
{
    QByteArray bytes;
    if (value.isArray()) {
        for (const QJsonValue &element : value.toArray()) {
            const std::optional<qint64> byte = json::toInt(element);
            if (!byte || *byte < 0 || *byte > 255)
                return std::nullopt;
            bytes.append(char(*byte));
        }
    } else if (value.isString()) {
        const std::optional<QByteArray> decoded = crypto::decodeBase64Strict(value.toString().trimmed());
        if (!decoded)
            return std::nullopt;
        bytes = *decoded;
    }
    // Sealing needs a 32-byte key; one that is not would stop the activation
    // for everyone.
    if (bytes.size() != crypto::kKeySize)
        return std::nullopt;
    return bytes;
}

} // namespace

GroupSettingsScreenView::GroupSettingsScreenView(
    AppContext &context, qint64 groupId, qint64 myId, QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_groupId(groupId)
    , m_myId(myId)
{ }

void GroupSettingsScreenView::setMembers(QJsonArray members)
{
    m_members = std::move(members);
    Q_EMIT changed();
}

void GroupSettingsScreenView::setRole(bool isCreator, QJsonObject rights)
{
    m_isCreator = isCreator;
    m_rights = std::move(rights);
    Q_EMIT changed();
}

bool GroupSettingsScreenView::hasRight(const QString &right) const
{
    if (m_isCreator)
        return true;
    return json::isTrueOrOne(m_rights.value(right));
}

QCoro::Task<void> GroupSettingsScreenView::loadEncryption()
{
    const LifeGuard self(this);
    const std::optional<QByteArray> key = co_await groupE2eeManager(m_context).loadGroupKey(m_groupId);
    if (!self.alive())
        co_return;
    m_encrypted = key.has_value();
    Q_EMIT changed();
}

QCoro::Task<void> GroupSettingsScreenView::enableE2ee()
{
    if (!hasRight(QStringLiteral("can_edit_info"))) {
        Q_EMIT snackRequested(QStringLiteral("У вас нет прав на включение E2EE шифрования"), true);
        co_return;
    }
    const LifeGuard self(this);
    m_busy = true;
    Q_EMIT changed();

    // Everything below lives in the context, which outlives this page.
    GroupE2eeManager &groups = groupE2eeManager(m_context);
    ApiClient &api = m_context.api();
    const qint64 groupId = m_groupId;
    const qint64 myId = m_myId;
    const QJsonArray members = m_members;
    try {
        const QByteArray key = GroupKeyWrapper::generateGroupKey();
        co_await groups.storeGroupKey(groupId, key);

        for (const QJsonValue &member : members) {
            const std::optional<qint64> memberId = json::optInt(member.toObject(), QLatin1StringView("id"));
            if (!memberId || *memberId == myId)
                continue;
            const QJsonObject profile = co_await api.getProfile(*memberId);
            const std::optional<QByteArray> publicKey = memberKey(profile.value(QLatin1String("public_key")));
            if (!publicKey) {
                qCInfo(lcGroups).noquote() << "GroupSettingsScreenView: member" << *memberId
                                           << "has no readable public key and gets no group key";
                continue;
            }
            const QString envelope = co_await groups.keyWrapper().seal(key, *publicKey);
            SendMessageRequest keyMessage;
            keyMessage.text = envelope;
            keyMessage.groupId = groupId;
            keyMessage.receiverId = *memberId;
            co_await api.sendMessage(std::move(keyMessage));
        }

        SendMessageRequest notice;
        notice.text = QStringLiteral("🔒 [Создатель включил сквозное шифрование E2EE для этой группы]");
        notice.messageType = QStringLiteral("system_event");
        notice.groupId = groupId;
        co_await api.sendMessage(std::move(notice));
    } catch (const std::exception &error) {
        qCWarning(lcGroups).noquote() << "GroupSettingsScreenView: E2EE activation failed:" << error.what();
        if (!self.alive())
            co_return;
        m_busy = false;
        Q_EMIT changed();
        Q_EMIT snackRequested(
            QStringLiteral("Ошибка активации E2EE: ") + QString::fromUtf8(error.what()), true);
        co_return;
    }
    if (!self.alive())
        co_return;
    m_encrypted = true;
    m_busy = false;
    Q_EMIT changed();
    Q_EMIT snackRequested(QStringLiteral("Сквозное шифрование E2EE успешно активировано!"), false);
}
