/*
 * Drives a group's settings page: it loads the members, invite code, group entry, key flag and
 * media, holds the edits made on the page and carries out the actions on the group and its
 * members. init and selectTab both start loadAll, which awaits its loads one after another. Each
 * of those loads numbers its calls and lets only the newest store its answer, so overlapping runs
 * do not undo one another. State is announced through changed(), outcomes through snackRequested()
 * and closeRequested(). Since a wait can outlast the page, a LifeGuard is asked before the page's
 * members are touched again.
 */
#include "groups/group_settings_screen_view.h"

#include "core/app/app_context.h"
#include "core/app/haptics.h"
#include "core/app/locale_provider.h"
#include "core/async/detach.h"
#include "core/async/life_guard.h"
#include "core/cache/client_temp_folder.h"
#include "core/cache/upload_image.h"
#include "core/net/api_client.h"
#include "core/net/json_util.h"
#include "groups/groups_log.h"
#include "platform/file_dialogs.h"
#include "platform/secure_store.h"
#include "security/crypto/crypto_util.h"
#include "security/group_e2ee_manager.h"
#include "security/group_key_wrapper.h"
#include "security/security_services.h"

#include <QClipboard>
#include <QDebug>
#include <QFile>
#include <QGuiApplication>

#include <limits>
#include <stdexcept>

namespace {

// A member's "public_key" as a list of byte values or as base64 text;
// nullopt for anything else, which skips the member.
std::optional<QByteArray> memberKey(const QJsonValue &value)
{
    // Stays empty for a value that is neither a list nor text, and the length check at the end
    // then rejects it.
    QByteArray bytes;
    if (value.isArray()) {
        for (const QJsonValue &element : value.toArray()) {
            const std::optional<qint64> byte = json::toInt(element);
            // One bad element rejects the whole key. Without the range check 256 would be cut to 0
            // by the cast, and a wrong key of the right length would pass.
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

// A permission flag of the group's entry: on unless the server says
// otherwise, so absent and null are on, as are true and 1.
bool flagOf(const QJsonValue &value)
{
    return value.isUndefined() || value.isNull() || json::isTrueOrOne(value);
}

// A text key of the group's entry: "" for absent or null; anything but text
// ends the applying.
QString entryText(const QJsonObject &entry, const char *key, const QString &fallback)
{
    const QJsonValue value = entry.value(QLatin1String(key));
    // The caller chooses the fallback: join_method falls back to "open", the handle and the
    // description to the empty text.
    if (value.isUndefined() || value.isNull())
        return fallback;
    if (!value.isString())
        throw std::invalid_argument(std::string("the group's ") + key + " is no text");
    return value.toString();
}

QString bareHandle(const QString &text)
{
    // Removes every "@", not just a leading one: " @my_group " gives "my_group" and "a@b" gives
    // "ab".
    return text.trimmed().remove(u'@');
}

} // namespace

const QStringList &GroupSettingsScreenView::rightKeys()
{
    // rightsOf fills the rights map from this list, so a key missing here would read as not
    // granted in hasRight for anyone but the creator.
    static const QStringList keys { QStringLiteral("can_ban"), QStringLiteral("can_delete_messages"),
        QStringLiteral("can_stream"), QStringLiteral("can_edit_info"), QStringLiteral("can_manage_roles"),
        QStringLiteral("can_pin") };
    return keys;
}

GroupSettingsScreenView::GroupSettingsScreenView(
    AppContext &context, GroupSettingsScreenArguments arguments, qint64 myId, QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_arguments(std::move(arguments))
    , m_myId(myId)
{ }

GroupSettingsScreenView::~GroupSettingsScreenView() = default;

QString GroupSettingsScreenView::translated(const char *key) const
{
    return m_context.locale().translate(QString::fromLatin1(key));
}

QString GroupSettingsScreenView::savedMessagesWord() const
{
    // Only the part before the first space is used; a translation of one word is returned whole.
    return translated("favorite").split(u' ').value(0);
}

void GroupSettingsScreenView::setLoading(bool loading)
{
    m_isLoading = loading;
    Q_EMIT changed();
}

// --- edits ---

void GroupSettingsScreenView::setHandleText(const QString &text)
{
    // An equal text emits nothing, so a field that writes its text back on changed() cannot start
    // a loop.
    if (m_handle == text)
        return;
    m_handle = text;
    // The link card follows the handle as it is typed.
    Q_EMIT changed();
}

void GroupSettingsScreenView::setPasswordText(const QString &text)
{
    // Kept as typed, since permissionsBody trims it when the request is built. Unlike the other
    // setters, this one emits no changed().
    m_password = text;
}

void GroupSettingsScreenView::setJoinMethod(const QString &method)
{
    m_joinMethod = method.isEmpty() ? QStringLiteral("open") : method;
    Q_EMIT changed();
}

void GroupSettingsScreenView::setAllowMemberMedia(bool on)
{
    m_allowMemberMedia = on;
    Q_EMIT changed();
}

void GroupSettingsScreenView::setAllowMemberPin(bool on)
{
    m_allowMemberPin = on;
    Q_EMIT changed();
}

void GroupSettingsScreenView::setSlowModeSeconds(int seconds)
{
    m_slowModeSeconds = seconds;
    Q_EMIT changed();
}

// --- rights ---

bool GroupSettingsScreenView::hasRight(const QString &key) const
{
    // The creator passes without a look at the map, so the flags in the creator's own entry do not
    // matter. For others, a key the map lacks counts as not granted.
    if (isCreator())
        return true;
    return m_myRights.value(key, false);
}

QMap<QString, bool> GroupSettingsScreenView::rightsOf(const QJsonObject &entry, const QString &role)
{
    const bool admin = role == QLatin1String("admin");
    QMap<QString, bool> rights;
    for (const QString &key : rightKeys()) {
        // Only the JSON value true grants a right; 1 or the text "true" does not. This is stricter
        // than flagOf, which also takes 1 and absent values as on.
        const bool granted = entry.value(key) == QJsonValue(true);
        // An admin has the listed rights whatever the entry says, except for managing roles, which
        // needs its own flag. An admin entry with can_ban false and can_manage_roles absent thus
        // yields can_ban true and can_manage_roles false.
        rights.insert(key, admin && key != QLatin1String("can_manage_roles") ? true : granted);
    }
    return rights;
}

QColor GroupSettingsScreenView::parseRoleColor(const QJsonValue &value)
{
    const QColor fallback(156, 39, 176);
    QString hex = value.isString() ? value.toString() : QString();
    if (hex.isEmpty())
        return fallback;
    hex.remove(u'#');
    // "#4CAF50" becomes "FF4CAF50", which is opaque, while eight digits keep the alpha they bring.
    // Six digits without "#" are opaque here as well, unlike in GroupRolesScreenView::readColor.
    if (hex.size() == 6)
        hex.prepend(QLatin1String("FF"));
    bool ok = false;
    const uint argb = hex.toUInt(&ok, 16);
    // The length is tested as well because leading zeros do not overflow: "004CAF5000" has ten
    // digits but still fits into 32 bits.
    if (!ok || hex.size() > 8)
        return fallback;
    return QColor::fromRgba(argb);
}

// --- loading ---

void GroupSettingsScreenView::init()
{
    // The opening arguments are shown at once, so the page has a name and an avatar before the
    // first answer arrives.
    m_avatarUrl = m_arguments.avatarUrl;
    m_name = m_arguments.name;
    m_isChannel = m_arguments.isChannel;
    Q_EMIT changed();
    detach(loadAll(), QStringLiteral("GroupSettingsScreenView: load"));
}

QCoro::Task<void> GroupSettingsScreenView::loadAll()
{
    const LifeGuard self(this);
    // A counter and not a flag, because selectTab can start a second run while the first still
    // waits: it goes 1, 2, 1, 0, and only 0 means that no run is left.
    ++m_loadsRunning;
    try {
        // The loads run in sequence, and an exception from one skips those after it while keeping
        // what the earlier ones stored. The page may close during any of them, hence the check
        // before each next step.
        co_await loadMembers();
        if (self.alive())
            co_await loadInviteCode();
        if (self.alive())
            co_await loadGroupInfo();
        if (self.alive())
            co_await loadGroupKeyFlag();
        // The tab is read at this point and not at the start, so a switch made during the earlier
        // waits counts.
        if (self.alive() && m_selectedTab == 1)
            co_await loadMedia();
    } catch (const std::exception &error) {
        qCWarning(lcGroups).noquote() << "GroupSettingsScreenView: loading of group" << m_arguments.groupId
                                      << "stopped:" << error.what();
    }
    if (!self.alive())
        co_return;
    // Reached after a complete run and after a caught failure alike, which keeps the counter
    // balanced.
    --m_loadsRunning;
    Q_EMIT changed();
}

QCoro::Task<void> GroupSettingsScreenView::loadMembers()
{
    const LifeGuard self(this);
    // Taken before the wait and compared after it; a call that is no longer the newest leaves
    // without storing anything.
    const quint64 call = ++m_membersCall;
    setLoading(true);
    const QJsonArray members = co_await m_context.api().getGroupMembers(m_arguments.groupId);
    // A later call owns both the list and the end of the loading.
    if (!self.alive() || call != m_membersCall)
        co_return;
    applyMembers(members);
    setLoading(false);
}

void GroupSettingsScreenView::applyMembers(const QJsonArray &members)
{
    m_members = members;
    // Stands in when the list has no entry with my id: a plain member with no flags, for whom
    // rightsOf grants nothing.
    QJsonObject mine { { QStringLiteral("role"), QStringLiteral("member") } };
    for (const QJsonValue &member : members) {
        const QJsonObject entry = member.toObject();
        // An entry without a readable id gives an empty optional, which never equals a number, so
        // it is passed over.
        if (json::toInt(entry.value(QLatin1String("id"))) == m_myId) {
            mine = entry;
            break;
        }
    }
    const QJsonValue role = mine.value(QLatin1String("role"));
    // The new list is already stored at this point, but the role and the rights keep their earlier
    // values.
    if (!role.isString()) {
        qCWarning(lcGroups).noquote() << "GroupSettingsScreenView: my entry in group" << m_arguments.groupId
                                      << "has no role text";
        Q_EMIT changed();
        Q_EMIT snackRequested(translated("error"), true);
        return;
    }
    m_myRole = role.toString();
    m_myRights = rightsOf(mine, m_myRole);
    Q_EMIT changed();
}

QCoro::Task<void> GroupSettingsScreenView::loadInviteCode()
{
    const LifeGuard self(this);
    const quint64 call = ++m_inviteCall;
    const std::optional<QString> code = co_await m_context.api().generateInviteCode(m_arguments.groupId);
    if (!self.alive() || call != m_inviteCall)
        co_return;
    m_inviteCode = code;
    Q_EMIT changed();
}

QCoro::Task<void> GroupSettingsScreenView::loadGroupInfo()
{
    const LifeGuard self(this);
    const quint64 call = ++m_infoCall;
    const QJsonArray groups = co_await m_context.api().getMyGroups();
    if (!self.alive() || call != m_infoCall)
        co_return;
    // The group's settings are picked out of the list of my groups. If the group is not among
    // them, nothing is applied and the current values stay.
    for (const QJsonValue &group : groups) {
        const QJsonObject entry = group.toObject();
        if (json::toInt(entry.value(QLatin1String("id"))) == m_arguments.groupId) {
            applyGroupInfo(entry);
            co_return;
        }
    }
}

void GroupSettingsScreenView::applyGroupInfo(const QJsonObject &entry)
{
    // Keys are applied in order; a key of the wrong kind ends it there, and
    // what was applied before it stays.
    try {
        m_allowMemberMedia = flagOf(entry.value(QLatin1String("allow_member_media")));
        m_allowMemberPin = flagOf(entry.value(QLatin1String("allow_member_pin")));
        m_allowMemberAdd = flagOf(entry.value(QLatin1String("allow_member_add")));
        m_allowMemberChangeInfo = flagOf(entry.value(QLatin1String("allow_member_change_info")));
        const QJsonValue slow = entry.value(QLatin1String("slow_mode_seconds"));
        if (slow.isUndefined() || slow.isNull()) {
            m_slowModeSeconds = 0;
        } else {
            const std::optional<qint64> seconds = json::toInt(slow);
            // The upper bound protects the narrowing to int below. A value such as -5 throws, so
            // the four flags above are already updated while the slow mode, handle, description
            // and join method keep what they had.
            if (!seconds || *seconds < 0 || *seconds > std::numeric_limits<int>::max())
                throw std::invalid_argument("the group's slow_mode_seconds is no count of seconds");
            m_slowModeSeconds = int(*seconds);
        }
        m_handle = entryText(entry, "group_handle", QString());
        m_description = entryText(entry, "description", QString());
        m_joinMethod = entryText(entry, "join_method", QStringLiteral("open"));
    } catch (const std::exception &error) {
        qCInfo(lcGroups).noquote() << "GroupSettingsScreenView:" << error.what();
    }
    Q_EMIT changed();
}

QCoro::Task<void> GroupSettingsScreenView::loadGroupKeyFlag()
{
    const LifeGuard self(this);
    const quint64 call = ++m_keyCall;
    // A read that fails throws on to loadAll, which stops there.
    const std::optional<QString> entry
        = co_await m_context.secureStore().read(GroupE2eeManager::keyEntry(m_arguments.groupId));
    if (!self.alive() || call != m_keyCall)
        co_return;
    // Only a key the group's texts can be sealed with counts: an empty or
    // damaged entry would claim a protection that texts sent in clear lack.
    bool usable = false;
    if (entry) {
        // The key is decoded only to measure it. A missing entry, text that does not decode and a
        // wrong length all leave the flag off, and only the flag is kept.
        const std::optional<QByteArray> key = crypto::decodeBase64Strict(entry->trimmed());
        usable = key && key->size() == GroupKeyWrapper::kGroupKeySize;
    }
    m_e2eeEnabled = usable;
    Q_EMIT changed();
}

QCoro::Task<void> GroupSettingsScreenView::loadMedia()
{
    const LifeGuard self(this);
    const quint64 call = ++m_mediaCall;
    m_isMediaLoading = true;
    Q_EMIT changed();
    const QJsonArray messages = co_await m_context.api().getGroupMessages(m_arguments.groupId);
    // When the tab is selected twice in quick succession, the first answer is dropped and the
    // media loading stays on until the second one arrives.
    if (!self.alive() || call != m_mediaCall)
        co_return;
    m_mediaMessages = messages;
    m_isMediaLoading = false;
    Q_EMIT changed();
}

void GroupSettingsScreenView::selectTab(int index)
{
    m_selectedTab = index;
    Q_EMIT changed();
    // Selecting a tab repeats the whole load and not just that tab's part; media is fetched only
    // if tab 1 is still selected when the run gets there.
    detach(loadAll(), QStringLiteral("GroupSettingsScreenView: load"));
}

// --- actions ---

QJsonObject GroupSettingsScreenView::permissionsBody() const
{
    // A password of nothing but spaces trims to empty and is sent as JSON null, never as an empty
    // text.
    const QString password = m_password.trimmed();
    return QJsonObject {
        { QStringLiteral("allow_member_media"), m_allowMemberMedia },
        { QStringLiteral("allow_member_add"), m_allowMemberAdd },
        { QStringLiteral("allow_member_pin"), m_allowMemberPin },
        { QStringLiteral("allow_member_change_info"), m_allowMemberChangeInfo },
        { QStringLiteral("slow_mode_seconds"), m_slowModeSeconds },
        { QStringLiteral("group_handle"), bareHandle(m_handle) },
        { QStringLiteral("join_method"), m_joinMethod },
        { QStringLiteral("join_password"), password.isEmpty() ? QJsonValue() : QJsonValue(password) },
    };
}

QCoro::Task<void> GroupSettingsScreenView::savePermissions()
{
    const LifeGuard self(this);
    // The outcome is carried out of the handler in a flag because C++ does not allow co_await
    // inside a catch block, and the haptic signal below has to be awaited.
    bool saved = true;
    try {
        // The body is built before the request waits, so edits made in the meantime are not part
        // of this save.
        co_await m_context.api().updateGroupPermissions(m_arguments.groupId, permissionsBody());
    } catch (const std::exception &error) {
        qCWarning(lcGroups).noquote() << "GroupSettingsScreenView: the permissions were not saved:"
                                      << error.what();
        saved = false;
    }
    if (!self.alive())
        co_return;
    if (saved)
        co_await hapticConfirm();
    else
        co_await hapticAlert();
    // Asked a second time because the haptic signal was another wait during which the page may
    // have closed.
    if (self.alive())
        Q_EMIT snackRequested(translated(saved ? "success" : "error"), !saved);
}

QString GroupSettingsScreenView::inviteLink() const
{
    const QString base = m_context.server().publicLinkText();
    // Uses the handle as it stands in the field, saved or not. A handle "@my_group" gives a link
    // ending in "/group/my_group"; only when nothing is left of it does the invite code form the
    // link.
    const QString handle = bareHandle(m_handle);
    if (!handle.isEmpty())
        return base + QStringLiteral("/group/") + handle;
    return base + QStringLiteral("/group_join/") + m_inviteCode.value_or(QString());
}

void GroupSettingsScreenView::copyInviteLink()
{
    // This is no coroutine and cannot wait, so the haptic signal runs detached and the copying
    // does not depend on it.
    detach(hapticConfirm(), QStringLiteral("GroupSettingsScreenView: haptic"));
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(inviteLink());
    Q_EMIT snackRequested(translated("link_copied_clipboard"), false);
}

QCoro::Task<void> GroupSettingsScreenView::changeAvatar()
{
    const LifeGuard self(this);
    FileDialogs &dialogs = m_context.fileDialogs();
    const std::optional<QString> picked = co_await dialogs.openFile(
        QStringLiteral("Аватар группы"), QStringLiteral("Images (*.png *.jpg *.jpeg *.webp *.gif *.bmp)"));
    // A cancelled dialog gives no path and ends here silently, before the loading flag is turned
    // on.
    if (!self.alive() || !picked)
        co_return;
    setLoading(true);
    // An empty folder path means there is no place for a rewritten copy; the preparation is then
    // skipped and treated like a file that is no picture.
    const QString folder = m_context.tempFolder().subfolder(QStringLiteral("uploads"));
    const std::optional<QString> prepared
        = folder.isEmpty() ? std::nullopt : co_await imageForUpload(*picked, folder);
    if (!self.alive())
        co_return;
    if (!prepared) {
        qCWarning(lcGroups).noquote() << "GroupSettingsScreenView: the picked file is no picture to upload";
        setLoading(false);
        co_await hapticAlert();
        if (self.alive())
            Q_EMIT snackRequested(translated("error"), true);
        co_return;
    }
    ApiClient &api = m_context.api();
    // What follows the upload deletes the prepared file only if its path differs from the picked
    // one; equal paths mean that the user's own file was uploaded, and it must stay.
    const std::optional<QString> url = co_await api.updateGroupAvatar(m_arguments.groupId, *prepared);
    // The rewritten copy was only for the upload.
    if (*prepared != *picked)
        QFile::remove(*prepared);
    // Asked only after the clean-up, so the temporary copy is removed even when the page closed
    // during the upload.
    if (!self.alive())
        co_return;
    setLoading(false);
    if (!url)
        co_return;
    m_avatarUrl = *url;
    Q_EMIT changed();
    co_await hapticConfirm();
    if (self.alive())
        Q_EMIT snackRequested(translated("success"), false);
}

QCoro::Task<bool> GroupSettingsScreenView::leaveGroup()
{
    // Leaving is the removal of my own membership: removeOrDelete sends m_myId to the same call
    // that excludeMember uses for others.
    return removeOrDelete(false);
}

QCoro::Task<bool> GroupSettingsScreenView::deleteGroup()
{
    return removeOrDelete(true);
}

QCoro::Task<bool> GroupSettingsScreenView::removeOrDelete(bool deleting)
{
    const LifeGuard self(this);
    ApiClient &api = m_context.api();
    try {
        if (deleting)
            co_await api.deleteGroup(m_arguments.groupId);
        else
            co_await api.removeGroupMember(m_arguments.groupId, m_myId);
    } catch (const std::exception &error) {
        qCWarning(lcGroups).noquote() << "GroupSettingsScreenView:" << (deleting ? "deleting" : "leaving")
                                      << "group" << m_arguments.groupId << "failed:" << error.what();
        if (self.alive())
            Q_EMIT snackRequested(translated("error"), true);
        co_return false;
    }
    // The result is false here although the server has done the work: true also promises that the
    // page still exists and that closeRequested was emitted.
    if (!self.alive())
        co_return false;
    Q_EMIT closeRequested(true);
    co_return true;
}

QCoro::Task<void> GroupSettingsScreenView::enableE2ee()
{
    // Checked before anything is stored or sent, so a refusal leaves no trace beyond its message.
    if (!hasRight(QStringLiteral("can_edit_info"))) {
        Q_EMIT snackRequested(QStringLiteral("У вас нет прав на включение E2EE шифрования"), true);
        co_return;
    }
    const LifeGuard self(this);
    setLoading(true);

    // Everything below lives in the context, which outlives this page.
    GroupE2eeManager &groups = groupE2eeManager(m_context);
    ApiClient &api = m_context.api();
    // These copies let the activation run to its end after the page has closed. The member list is
    // a snapshot too: a reload meanwhile cannot disturb the loop, and someone who joins after this
    // point is not served by it.
    const qint64 groupId = m_arguments.groupId;
    const qint64 myId = m_myId;
    const QJsonArray members = m_members;
    try {
        const QByteArray key = GroupKeyWrapper::generateGroupKey();
        // Stored before it is handed out: if storing throws, no member receives a key that this
        // device does not hold itself.
        co_await groups.storeGroupKey(groupId, key);

        for (const QJsonValue &member : members) {
            const std::optional<qint64> memberId = json::optInt(member.toObject(), QLatin1StringView("id"));
            // My own entry is skipped because the key was stored locally above.
            if (!memberId || *memberId == myId)
                continue;
            // Members are served one at a time. An exception from the profile, the sealing or the
            // sending skips the remaining members and the notice, while envelopes already sent
            // stay sent.
            const QJsonObject profile = co_await api.getProfile(*memberId);
            const std::optional<QByteArray> publicKey = memberKey(profile.value(QLatin1String("public_key")));
            if (!publicKey) {
                qCInfo(lcGroups).noquote() << "GroupSettingsScreenView: member" << *memberId
                                           << "has no readable public key and gets no group key";
                continue;
            }
            // The same group key is sealed anew for each member's public key, so each one gets an
            // envelope of their own.
            const QString envelope = co_await groups.keyWrapper().seal(key, *publicKey);
            SendMessageRequest keyMessage;
            keyMessage.text = envelope;
            // Both ids are set: the group tells which chat the key belongs to, the receiver which
            // member the envelope is for.
            keyMessage.groupId = groupId;
            keyMessage.receiverId = *memberId;
            co_await api.sendMessage(std::move(keyMessage));
        }

        // Sent only after the loop has finished, so the group is told once the members with a
        // readable key have been sent theirs. It names no receiver, unlike the key messages.
        SendMessageRequest notice;
        notice.text = QStringLiteral("🔒 [Создатель включил сквозное шифрование E2EE для этой группы]");
        notice.messageType = QStringLiteral("system_event");
        notice.groupId = groupId;
        co_await api.sendMessage(std::move(notice));
    } catch (const std::exception &error) {
        qCWarning(lcGroups).noquote() << "GroupSettingsScreenView: E2EE activation failed:" << error.what();
        // The first question about the page since the start: the loop above never asks, because it
        // must not stop when the page closes.
        if (!self.alive())
            co_return;
        setLoading(false);
        Q_EMIT snackRequested(
            QStringLiteral("Ошибка активации E2EE: ") + QString::fromUtf8(error.what()), true);
        co_return;
    }
    if (!self.alive())
        co_return;
    m_e2eeEnabled = true;
    setLoading(false);
    Q_EMIT snackRequested(QStringLiteral("Сквозное шифрование E2EE успешно активировано!"), false);
}

// --- member administration ---

QList<GroupSettingsScreenView::RoleOption> GroupSettingsScreenView::roleOptions(
    const QJsonObject &member, const QJsonArray &roles)
{
    const QString role = json::textOr(member, QLatin1StringView("role"), QStringLiteral("member"));
    const std::optional<qint64> customRole = json::toInt(member.value(QLatin1String("custom_role_id")));
    QList<RoleOption> options;
    // The plain member row is current only without a custom role, since custom roles also carry
    // the role "member". With role "member" and custom_role_id 7, this row is unmarked and the row
    // of role 7 is marked.
    options.append({ QStringLiteral("Пользователь"), QStringLiteral("Стандартные права участника"),
        QColor(0x9E, 0x9E, 0x9E), role == QLatin1String("member") && !customRole, QStringLiteral("member"),
        std::nullopt });
    options.append({ QStringLiteral("Администратор"), QStringLiteral("Полный контроль над группой"),
        QColor(0x4C, 0xAF, 0x50), role == QLatin1String("admin"), QStringLiteral("admin"), std::nullopt });
    for (const QJsonValue &value : roles) {
        const QJsonObject entry = value.toObject();
        const std::optional<qint64> id = json::toInt(entry.value(QLatin1String("id")));
        // Besides having nothing to send, a role without an id would be marked as current for
        // members without a custom role, because two empty optionals compare equal.
        if (!id)
            continue;
        // The choice is passed on as role "member" plus the role's id; the two built-in rows carry
        // no id.
        options.append({ json::toText(entry.value(QLatin1String("role_name"))), QStringLiteral("Индивидуальные права"),
            parseRoleColor(entry.value(QLatin1String("color_hex"))), customRole == id, QStringLiteral("member"), id });
    }
    return options;
}

QCoro::Task<QJsonArray> GroupSettingsScreenView::loadRoles()
{
    // Only the client is touched after the wait: the sheet may outlive the page.
    ApiClient &api = m_context.api();
    try {
        const QJsonValue answer = co_await api.getGroupRoles(m_arguments.groupId);
        if (answer.isArray())
            co_return answer.toArray();
        qCInfo(lcGroups).noquote() << "GroupSettingsScreenView: the role list is no list";
    } catch (const std::exception &error) {
        qCInfo(lcGroups).noquote() << "GroupSettingsScreenView: the role list could not be read:" << error.what();
    }
    // A failed read and an answer that is no list both end as an empty list, with which
    // roleOptions still offers its two built-in rows.
    co_return QJsonArray();
}

// The role text is taken by value because the coroutine can outlast the caller's string.
QCoro::Task<void> GroupSettingsScreenView::changeMemberRole(
    qint64 userId, QString role, std::optional<qint64> customRoleId)
{
    const LifeGuard self(this);
    setLoading(true);
    bool changed = true;
    try {
        co_await m_context.api().changeGroupMemberRole(m_arguments.groupId, userId, role, customRoleId);
    } catch (const std::exception &error) {
        qCWarning(lcGroups).noquote() << "GroupSettingsScreenView: the role of member" << userId
                                      << "was not changed:" << error.what();
        changed = false;
    }
    if (!self.alive())
        co_return;
    if (!changed) {
        // Ended here because this path does not reach loadMembers, which turns the loading off
        // after a success.
        setLoading(false);
        co_await hapticAlert();
        if (self.alive())
            Q_EMIT snackRequested(translated("error"), true);
        co_return;
    }
    // Reloaded instead of patched locally, which also refreshes my own role and rights if the
    // changed member is me.
    co_await loadMembers();
    if (!self.alive())
        co_return;
    co_await hapticConfirm();
    if (self.alive())
        Q_EMIT snackRequested(translated("member_role_updated"), false);
}

const QList<QPair<const char *, int>> &GroupSettingsScreenView::muteChoices()
{
    // Pairs a translation key with a duration in minutes, so 24 hours is 24 * 60 = 1440; the entry
    // with 0 is the one that lifts the mute.
    static const QList<QPair<const char *, int>> choices {
        { "mute_15m", 15 }, { "mute_1h", 60 }, { "mute_24h", 1440 }, { "unmute", 0 } };
    return choices;
}

QCoro::Task<bool> GroupSettingsScreenView::muteMember(qint64 userId, int minutes)
{
    const LifeGuard self(this);
    try {
        co_await m_context.api().muteGroupMember(m_arguments.groupId, userId, minutes);
    } catch (const std::exception &error) {
        qCWarning(lcGroups).noquote() << "GroupSettingsScreenView: mute failed:" << error.what();
        // A failure emits no message here, unlike in excludeMember; the caller learns of it from
        // the result alone.
        co_return false;
    }
    if (!self.alive())
        co_return false;
    Q_EMIT snackRequested(translated("success"), false);
    co_return true;
}

QCoro::Task<bool> GroupSettingsScreenView::excludeMember(QJsonObject member)
{
    const LifeGuard self(this);
    const std::optional<qint64> userId = json::toInt(member.value(QLatin1String("id")));
    try {
        // Thrown inside the try block so that a missing id and a refused request share one failure
        // path, with the same log line and message.
        if (!userId)
            throw std::invalid_argument("the member has no id");
        co_await m_context.api().removeGroupMember(m_arguments.groupId, *userId);
    } catch (const std::exception &error) {
        qCWarning(lcGroups).noquote() << "GroupSettingsScreenView: the member was not excluded:" << error.what();
        if (self.alive())
            Q_EMIT snackRequested(translated("error"), true);
        co_return false;
    }
    if (!self.alive())
        co_return false;
    // The list is fetched again before success is reported, so the message appears when the member
    // is already gone from it.
    co_await loadMembers();
    if (!self.alive())
        co_return false;
    Q_EMIT snackRequested(translated("success"), false);
    co_return true;
}

QCoro::Task<std::optional<QJsonArray>> GroupSettingsScreenView::usersToAdd()
{
    const LifeGuard self(this);
    setLoading(true);
    const QJsonArray users = co_await m_context.api().getUsers();
    // An empty optional means that the page has closed, while an empty list means that the server
    // named no users.
    if (!self.alive())
        co_return std::nullopt;
    setLoading(false);
    co_return users;
}

QCoro::Task<void> GroupSettingsScreenView::loadJoinRequests()
{
    const LifeGuard self(this);
    const quint64 call = ++m_requestsCall;
    m_isRequestsLoading = true;
    Q_EMIT changed();
    const QJsonArray requests = co_await m_context.api().getJoinRequests(m_arguments.groupId);
    // A load begun later owns the list and the end of the loading: an answer
    // from before a resolution would show a request that is gone.
    if (!self.alive() || call != m_requestsCall)
        co_return;
    // The list and the flag change together before the one signal, so the page never shows the new
    // list as still loading.
    m_joinRequests = requests;
    m_isRequestsLoading = false;
    Q_EMIT changed();
}

QCoro::Task<void> GroupSettingsScreenView::resolveRequest(QJsonObject request, bool accept)
{
    const LifeGuard self(this);
    const std::optional<qint64> requestId = json::toInt(request.value(QLatin1String("request_id")));
    // The request is addressed by "request_id"; without it nothing is sent and the list stays as
    // it is.
    if (!requestId) {
        qCWarning(lcGroups).noquote() << "GroupSettingsScreenView: a join request without request_id is not sent";
        Q_EMIT snackRequested(translated("error"), true);
        co_return;
    }
    co_await m_context.api().resolveJoinRequest(m_arguments.groupId, *requestId, accept);
    if (!self.alive())
        co_return;
    // The list is loaded again after either answer, so the resolved request disappears by the
    // server's word and not by a local removal.
    co_await loadJoinRequests();
    // Only an acceptance can add a member, so a refusal skips this. The reload runs detached, and
    // the task ends without waiting for it.
    if (self.alive() && accept)
        detach(loadMembers(), QStringLiteral("GroupSettingsScreenView: members"));
}

QString GroupSettingsScreenView::requestName(const QJsonObject &request)
{
    const QJsonValue name = request.value(QLatin1String("username"));
    // The substitute covers a name that is absent or no text; an empty name is text and is
    // returned as it is.
    return name.isString() ? name.toString() : QStringLiteral("User");
}
