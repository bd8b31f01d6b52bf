#pragma once

#include "core/async/lifetime.h"
#include "core/net/api_error.h"
#include "core/net/public_key_lookup.h"
#include "core/net/register_request.h"
#include "core/net/send_message_request.h"
#include "core/net/server_config.h"
#include "core/net/status_type.h"

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QNetworkRequest>
#include <QObject>
#include <QPair>
#include <QUrlQuery>

#include <functional>
#include <memory>
#include <optional>

class Clock;
class Preferences;
class QNetworkAccessManager;
class QNetworkReply;
class SecureStore;

// One REST request. Paths are relative to the base address and begin with
// "/"; a text placed inside a path goes through ApiClient::pathSegment.
struct ApiRequest
{
    QByteArray method = "GET";
    QString path;
    QUrlQuery query;
    std::optional<QJsonValue> body; // sent as JSON when set
    // Extra headers. A request that brings its own "Authorization" keeps it.
    QList<QPair<QByteArray, QByteArray>> headers;
};

// A multipart/form-data upload: the file goes in the form field `field`
// under its base name, next to plain text fields.
struct ApiUpload
{
    QString filePath; // read from disk when `data` is empty
    QByteArray data; // or the bytes themselves, named by `fileName`
    QString fileName; // defaults to the base name of filePath
    QByteArray contentType = "application/octet-stream";
    QString field = QStringLiteral("file");
    QList<QPair<QString, QString>> fields;
    QList<QPair<QByteArray, QByteArray>> headers;
    std::function<void(qint64 sent, qint64 total)> onProgress;
    // Told the HTTP status of an answer before it is decoded, for callers
    // that tell one success status from another.
    std::function<void(int status)> onStatus;
};

// The one REST client of the application: base address server + "/api",
// connect and receive time-outs (15 s), the login header read from the key
// store for every request, and the mapping of the three server errors that
// act on the whole client (maintenance, ban, revoked session).
//
// Every operation is a coroutine that throws ApiError on failure. Operations
// of the client's features are members too, implemented in
// api_client_<area>.cpp files.
class ApiClient : public QObject
{
    Q_OBJECT
public:
    // Replaces the whole screen stack with the status screen. Empty while no
    // navigator exists: then nothing is shown, the sign-out still happens.
    using StatusHandler = std::function<void(StatusType type, QString reason, QString until)>;

    static constexpr int kDefaultTimeoutMs = 15000;

    // Time-outs run on `clock`.
    ApiClient(ServerConfig server, Preferences &preferences, SecureStore &secureStore, Clock &clock,
        QObject *parent = nullptr);
    ~ApiClient() override;

    const ServerConfig &server() const { return m_server; }
    // The server followed by "/api".
    QString baseAddress() const { return m_server.apiBase(); }

    // Time-outs in milliseconds: until the first byte moves, and between bytes.
    void setTimeouts(int connectMs, int receiveMs);
    int connectTimeoutMs() const { return m_connectTimeoutMs; }
    int receiveTimeoutMs() const { return m_receiveTimeoutMs; }
    // The clock the time-outs run on, for transports of the client's own.
    Clock &clock() const { return m_clock; }
    void setStatusHandler(StatusHandler handler);

    // --- the request API every operation is written with ---
    QCoro::Task<QJsonValue> send(ApiRequest request);
    QCoro::Task<QJsonValue> get(QString path, QUrlQuery query = {});
    QCoro::Task<QJsonValue> post(QString path, QJsonValue body = QJsonObject());
    QCoro::Task<QJsonValue> del(QString path, std::optional<QJsonValue> body = std::nullopt);
    QCoro::Task<QJsonValue> upload(QString path, ApiUpload upload);

    // A text percent-encoded as exactly one path segment ("/" and "?" too).
    // The texts "." and ".." cannot be a segment: a request whose path has
    // one fails with ApiError::Kind::InvalidRequest before it is sent.
    static QString pathSegment(const QString &text);

    // --- the interceptor pair ---
    // Adds "Authorization: Bearer <jwt_token>" unless the request has one.
    QCoro::Task<QNetworkRequest> onRequest(QNetworkRequest request);
    // Maps "MAINTENANCE" (503), "BANNED" (403) and "SESSION_REVOKED" (401);
    // the caller rethrows the error afterwards.
    QCoro::Task<void> onError(ApiError error);
    // What an HTTP answer gives, the same for every transport: a 2xx body
    // decoded (JSON, else text, empty as null); any other status goes through
    // onError and is thrown as ApiError::Kind::Status, redirects included.
    QCoro::Task<QJsonValue> answerOf(int status, QByteArray body, QString contentType);

    // --- media addresses ---
    // The empty text for none; server-relative and legacy addresses become
    // addresses under the base address.
    QString normalizeMediaUrl(const QString &url) const;
    static QString normalizeMediaUrl(const ServerConfig &server, const QString &url);
    // Each object item of a list answer with `field` normalised (absent
    // becomes the empty text); an answer that is no list gives an empty list.
    QJsonArray normalizeMediaList(const QJsonValue &answer, QLatin1StringView field) const;
    // The "file_url" of an upload's answer, normalised, when it names a file
    // the client may post: an http or https address with a host, or the
    // server's own "/uploads/…" path. nullopt for anything else (blank,
    // another scheme such as "file:" or "javascript:", another relative form,
    // no text), as for an answer without one.
    std::optional<QString> uploadedFileUrl(const QJsonValue &answer) const;

    // The integer "user_id" of a login token's payload; nullopt on any doubt.
    static std::optional<qint64> userIdFromToken(const QString &token);

    // --- operations of the client core ---
    // POST "/update_fcm_token"; failures reach the caller.
    QCoro::Task<void> updatePushToken(QString token);
    // GET "/app_init"; an empty object on any failure.
    QCoro::Task<QJsonObject> appInit();
    // GET "/profile/<id>" with "avatar_url" and "banner_url" normalised; an
    // empty object on any failure.
    QCoro::Task<QJsonObject> getProfile(qint64 userId);

    // --- operations of home and search ---
    // GET "/get_user_by_handle/<handle>" with "avatar_url" and "banner_url"
    // normalised; nullopt for an empty answer and on any failure.
    QCoro::Task<std::optional<QJsonObject>> getUserByHandle(QString handle);
    // GET "/users": the one-to-one conversations in the server's order, each
    // "avatar_url" normalised. Empty on any failure, also when the answer is
    // no list or one of its items no object; nothing is logged.
    QCoro::Task<QJsonArray> getUsers();
    // GET "/folders": the chat folders as the server keeps them. Failures
    // reach the caller; an answer that is no list gives no folders, a list
    // item that is no object fails with ApiError::Kind::BadAnswer.
    QCoro::Task<QJsonArray> getFolders();

    // --- global search ---
    // GET "/search/<text>": the answer's items, each "avatar_url" normalised
    // (absent becomes the empty text). Never fails: an empty list on any
    // failure, also for an answer that is no list.
    QCoro::Task<QJsonArray> searchUsers(QString text);

    // --- operations of groups ---
    // GET "/groups/by_handle/<handle>" with "avatar_url" normalised; nullopt
    // when the answer is no object and on any failure (logged).
    QCoro::Task<std::optional<QJsonObject>> getGroupByHandle(QString handle);
    // GET "/groups/my", each item's "avatar_url" normalised; empty on any
    // failure, also when an item is no object, and nothing is logged: callers
    // cannot tell a failure from a user without groups.
    QCoro::Task<QJsonArray> getMyGroups();
    // GET "/groups/<id>/members", each record's "avatar_url" normalised;
    // empty on any failure (logged), so a failed look-up never makes anyone a member.
    QCoro::Task<QJsonArray> getGroupMembers(qint64 groupId);

    // --- group settings: invite code, permissions, avatar, leaving, deleting ---
    // POST "/groups/generate_invite_code" {"group_id"}: the "invite_code"
    // text; nullopt when it is absent or not text, and on any failure.
    QCoro::Task<std::optional<QString>> generateInviteCode(qint64 groupId);
    // POST "/groups/<id>/permissions" with the body; failures reach the caller.
    QCoro::Task<void> updateGroupPermissions(qint64 groupId, QJsonObject body);
    // POST "/groups/remove_member" {"group_id", "user_id"}; removing oneself
    // is leaving. Failures reach the caller.
    QCoro::Task<void> removeGroupMember(qint64 groupId, qint64 userId);
    // POST "/groups/delete" {"group_id"}; failures reach the caller.
    QCoro::Task<void> deleteGroup(qint64 groupId);
    // POST "/groups/update_avatar", multipart "group_id" and "file": the new
    // "avatar_url" normalised ("" when absent) when the server answered 200;
    // nullopt for any other status and on any failure.
    QCoro::Task<std::optional<QString>> updateGroupAvatar(qint64 groupId, QString imagePath);

    // --- creating and joining groups ---
    // POST "/groups/create" {"name", "members", "is_channel", "join_method",
    // "join_password"}; "join_password" is null (the key still sent) unless
    // given. Any 2xx is success; the answer is not read.
    QCoro::Task<void> createGroup(QString name, QList<qint64> members, bool isChannel, QString joinMethod,
        std::optional<QString> joinPassword);
    // POST "/groups/join_by_code" {"invite_code"}: the answer, which must be
    // a JSON object; failures reach the caller.
    QCoro::Task<QJsonObject> joinByInviteCode(QString code);
    // The same path for a group reached by a link: "password" is sent only
    // when given.
    QCoro::Task<QJsonObject> joinGroup(QString inviteCode, std::optional<QString> password);
    // --- member administration: roles, muting, adding, join requests ---
    // POST "/groups/<id>/change_role" {"user_id", "role", "custom_role_id"}
    // (null for the system roles); failures reach the caller.
    QCoro::Task<void> changeGroupMemberRole(
        qint64 groupId, qint64 userId, QString role, std::optional<qint64> customRoleId);
    // POST "/groups/<id>/mute_member" {"user_id", "duration_minutes"}; 0 lifts
    // the mute. Failures reach the caller.
    QCoro::Task<void> muteGroupMember(qint64 groupId, qint64 userId, int durationMinutes);
    // POST "/groups/add_members" {"group_id", "members"}; the answer is not
    // read, a status outside 2xx reaches the caller.
    QCoro::Task<void> addGroupMembers(qint64 groupId, QList<qint64> memberIds);
    // GET "/groups/<id>/join_requests": the pending requests; empty on any
    // failure, an answer that is no list included.
    QCoro::Task<QJsonArray> getJoinRequests(qint64 groupId);
    // POST "/groups/<id>/resolve_request" {"user_id": requestId, "accept"}:
    // the server reads the request's id under "user_id". Failures are logged
    // and go no further: the reload that follows shows the request again.
    QCoro::Task<void> resolveJoinRequest(qint64 groupId, qint64 requestId, bool accept);
    // --- a group's custom roles and audit log (api_client_group_roles.cpp) ---
    // Failures reach the caller; answers come back as the server sent them.
    // GET "/groups/<id>/roles".
    QCoro::Task<QJsonValue> getGroupRoles(qint64 groupId);
    // POST "/groups/<id>/roles" with the role's body; the answer is not read.
    QCoro::Task<void> createGroupRole(qint64 groupId, QJsonObject role);
    // DELETE "/groups/<id>/roles/<role id>"; the answer is not read.
    QCoro::Task<void> deleteGroupRole(qint64 groupId, qint64 roleId);
    // GET "/groups/<id>/audit_logs".
    QCoro::Task<QJsonValue> getGroupAuditLog(qint64 groupId);

    // --- operations of media ---
    // GET "/stories/feed": the story groups, each "avatar_url" and each of
    // their "items"' "media_url" normalised; empty on any failure.
    QCoro::Task<QJsonArray> getStoriesFeed();
    // POST "/upload" with the file in the multipart field "file" under its
    // base name, streamed from disk: the answer's "file_url", normalised;
    // nullopt on any failure and for an answer without an address. Never
    // throws and logs nothing.
    QCoro::Task<std::optional<QString>> uploadFile(QString localPath);

    // --- operations of calls ---
    // GET "/active_call": its "call_data" when "has_call" is true; nullopt
    // otherwise and on any failure (logged).
    QCoro::Task<std::optional<QJsonObject>> getActiveCall();

    // --- operations of the status screen ---
    // POST "/appeal_ban" with "user_id" and "appeal_text"; the answer is not
    // read, failures reach the caller.
    QCoro::Task<void> appealBan(qint64 userId, QString text);

    // --- operations of drafts ---
    // POST "/drafts": the server's copy of one conversation's draft (the
    // texts go as given, sealed or not); failures reach the caller.
    QCoro::Task<void> upsertDraft(
        qint64 targetId, qint64 groupId, qint64 topicId, QString encryptedText, QString richText);
    // DELETE "/drafts" with the conversation in the body; failures reach the caller.
    QCoro::Task<void> deleteDraft(qint64 targetId, qint64 groupId, qint64 topicId);

    // --- operations of the conversation ---
    // POST "/send_message": the server's answer (the message as stored, for
    // those who need its id); failures reach the caller.
    QCoro::Task<QJsonValue> sendMessage(SendMessageRequest request);
    // The same with a body as an earlier post sent it, byte for byte.
    QCoro::Task<QJsonValue> sendMessageBody(QJsonObject body);
    // GET "/get_messages/<peer>" (with "last_id" when given): the page, each
    // item's "file_url" normalised. Empty on any failure, also when the
    // answer is no list.
    QCoro::Task<QJsonArray> getMessages(qint64 peerId, std::optional<qint64> lastId = std::nullopt);
    // GET "/get_group_messages/<group>" with "last_id" and "topic_id" when
    // given; as getMessages.
    QCoro::Task<QJsonArray> getGroupMessages(qint64 groupId, std::optional<qint64> lastId = std::nullopt,
        std::optional<qint64> topicId = std::nullopt);
    // The same two pages for callers that must tell a failure from an empty
    // history: failures, and an answer that is no list, reach the caller.
    QCoro::Task<QJsonArray> fetchMessages(qint64 peerId, std::optional<qint64> lastId = std::nullopt);
    QCoro::Task<QJsonArray> fetchGroupMessages(qint64 groupId, std::optional<qint64> lastId = std::nullopt,
        std::optional<qint64> topicId = std::nullopt);
    // GET "/profile/<id>" for the conversation's peer: unlike getProfile a
    // failure reaches the caller, so that it is never taken for a profile
    // without a key.
    QCoro::Task<QJsonObject> getPeerProfile(qint64 userId);
    // POST "/read_messages" {"sender_id"}; failures are logged.
    QCoro::Task<void> markRead(qint64 peerId);
    // POST "/groups/mark_read" {"group_id"}; failures are ignored.
    QCoro::Task<void> markGroupRead(qint64 groupId);
    // POST "/edit_message"; failures reach the caller.
    QCoro::Task<void> editMessage(qint64 messageId, QString newText, std::optional<QString> richText);
    // POST "/delete_message"; failures reach the caller.
    QCoro::Task<void> deleteMessage(qint64 messageId);
    // POST "/pin_message"; failures are logged.
    QCoro::Task<void> pinMessage(qint64 messageId, bool isPinned);
    // POST "/react_message"; failures reach the caller.
    QCoro::Task<void> reactToMessage(QString emoji, qint64 messageId);
    // POST "/messages/<id>/view"; failures are ignored.
    QCoro::Task<void> markViewed(qint64 messageId);
    // POST "/vote_poll" {"message_id", "option_id"}; the answer is not read,
    // failures are logged. The new counts come with "poll_update".
    QCoro::Task<void> votePoll(qint64 messageId, qint64 optionId);
    // POST "/burn_message" {"message_id"}: a one-time message was read. The
    // answer is not read, failures are logged.
    QCoro::Task<void> burnMessage(qint64 messageId);
    // GET "/groups/<id>/topics": the topic maps; empty on any failure.
    QCoro::Task<QJsonArray> getTopics(qint64 groupId);
    // POST "/groups/<id>/topics" {"title"}; failures reach the caller.
    QCoro::Task<void> createTopic(qint64 groupId, QString title);
    // POST "/groups/<id>/delete_topic" {"topic_id"}; failures are logged.
    QCoro::Task<void> deleteTopic(qint64 groupId, qint64 topicId);
    // POST "/clear_history" {"other_id"}; failures reach the caller.
    QCoro::Task<void> clearHistory(qint64 otherUserId);
    // POST "/ai/summarize" {"context"}: the "summary", a fixed text when it
    // is absent, or the failure as text; never throws.
    QCoro::Task<QString> summarizeChat(QString context);
    // POST "/ai/search-chat" {"query", "context"}: the "reply", a fixed text
    // when it is absent, or the failure as text; never throws.
    QCoro::Task<QString> aiSearchChat(QString query, QString context);
    // POST "/block_user" {"target_id"}; failures reach the caller.
    QCoro::Task<void> blockUser(qint64 userId);
    // POST "/unblock_user" {"target_id"}: whether the server accepted; never
    // throws (failures are logged).
    QCoro::Task<bool> unblockUser(qint64 userId);

    // --- privacy ---
    // What became of a change the server keeps: accepted, or refused with
    // the text to show (the answer's "error", else the failure).
    struct Outcome
    {
        bool accepted = false;
        QString error;
    };
    // POST "/update_privacy" {"show_online", "show_read_receipts",
    // "allow_calls"}. Never throws; a failure is logged.
    QCoro::Task<Outcome> updatePrivacy(QString allowCalls, bool showOnline, bool showReadReceipts);
    // POST "/toggle_anonymous" {"is_anonymous"}. Never throws; a failure is logged.
    QCoro::Task<Outcome> toggleAnonymous(bool isAnonymous);

    // --- operations of accounts and keys ---
    // GET "/captcha"; an empty object on any failure.
    QCoro::Task<QJsonObject> getCaptcha();
    // POST "/register" and POST "/login". A "token" in the answer is stored as
    // the login token; the user's "avatar_url" and "banner_url" are
    // normalised. An error status whose body is a JSON object gives that
    // object; every other failure throws ApiError. ("register" is a keyword.)
    QCoro::Task<QJsonObject> registerUser(RegisterRequest request);
    QCoro::Task<QJsonObject> login(QString password, QString username);
    // GET "/get_public_key/<id>". Never throws; a failed look-up is reported
    // apart from an answer without a key.
    QCoro::Task<PublicKeyLookup> getPublicKey(qint64 userId);
    // POST "/set_public_key" with {"key": base64}; throws ApiError unless the
    // server accepted the key.
    QCoro::Task<void> setPublicKey(QString publicKeyBase64);
    // POST "/setup_recovery" with {"recovery_hash"}; throws ApiError on any
    // failure, a refusal with an error body included: a caller that took a
    // refusal's body for an answer would tell the user recovery is armed.
    QCoro::Task<QJsonObject> setupRecovery(QString recoveryHash);
    // POST "/set_encrypted_keys" with {"encrypted_keys": blob text}; throws
    // ApiError on any failure, also an answer that is no JSON object.
    QCoro::Task<QJsonObject> setEncryptedKeys(QString encryptedKeys);

    // --- the account: recovery, sessions, password ---
    // POST "/recover_account" {"handle", "recovery_key", "new_password"}: the
    // answer object ("status", "token", "user_id"). Nothing is stored here.
    // Throws ApiError on any failure, a refusal and an answer that is no JSON
    // object included.
    QCoro::Task<QJsonObject> recoverAccount(QString handle, QString recoveryKey, QString newPassword);
    // GET "/sessions": the signed-in devices; empty on any failure (logged),
    // also when the answer is no list.
    QCoro::Task<QJsonArray> getSessions();
    // POST "/sessions/revoke" {"session_id"}: true once the server accepted.
    // Never throws; a failure is logged and gives false, so that a session
    // still open is never reported as ended.
    QCoro::Task<bool> revokeSession(qint64 sessionId);
    // POST "/change_password" {"old_password", "new_password"}. Never throws:
    // the answer object on success; a refusal's JSON object body (with an
    // "error" text put in when it has none, so it never reads as success);
    // {"error": "Network error"} without an answer or for an error body that
    // is no JSON object; {"error": "Unknown error"} otherwise (a success
    // answer that is no object included).
    QCoro::Task<QJsonObject> changePassword(QString oldPassword, QString newPassword);

    // --- the own profile: personal data, pictures, deleting the account ---
    // POST "/update_profile" {"username", "handle", "bio", "status_text"}, the
    // four texts as given. Never throws: answers as changePassword does.
    QCoro::Task<QJsonObject> updateProfile(QString username, QString handle, QString bio, QString statusText);
    // POST "/update_avatar" / "/update_banner" with the picture in the
    // multipart field "file" under its own name: the answer's "avatar_url" /
    // "banner_url", normalised; the empty text on any failure (never throws).
    QCoro::Task<QString> updateAvatar(QString localPath);
    QCoro::Task<QString> updateBanner(QString localPath);
    // POST "/delete_avatar" / "/delete_banner"; failures are logged and reach
    // the caller.
    QCoro::Task<void> deleteAvatar();
    QCoro::Task<void> deleteBanner();
    // POST "/delete_account": true once the server accepted. Never throws; a
    // failure is logged and gives false, so that an account still there is
    // never reported as gone.
    QCoro::Task<bool> deleteAccount();

    // --- device linking: sessions the server relays without reading ---
    // POST "/sync/init" {"session_id", "public_key"}; an empty object on any failure.
    QCoro::Task<QJsonObject> initDeviceSync(QString sessionId, QString publicKey);
    // GET "/sync/poll/<id>": holds "encrypted_key" and "ephemeral_public_key"
    // once the other device has sent; nullopt on any failure.
    QCoro::Task<std::optional<QJsonObject>> pollDeviceSync(QString sessionId);
    // POST "/sync/complete/<id>" without a body; failures are ignored.
    QCoro::Task<void> completeDeviceSync(QString sessionId);
    // GET "/sync/get_session/<id>": the session with its "public_key"; nullopt
    // on any failure.
    QCoro::Task<std::optional<QJsonObject>> getSyncSession(QString sessionId);
    // POST "/sync/send/<id>" {"encrypted_key", "ephemeral_public_key"}; throws
    // ApiError on any failure, an answer that is no JSON object included.
    QCoro::Task<QJsonObject> sendSyncKey(QString sessionId, QString encryptedKey, QString ephemeralPublicKey);

private:
    QCoro::Task<QJsonValue> perform(
        QNetworkRequest request, QByteArray method, QByteArray body, std::shared_ptr<ApiUpload> upload);
    QCoro::Task<QJsonValue> finish(QNetworkReply *reply, std::function<void(qint64, qint64)> onProgress,
        std::function<void(int)> onStatus = {});
    QNetworkRequest buildRequest(const QString &path, const QUrlQuery &query) const;
    void signOutWarning(const char *what) const;
    QCoro::Task<QJsonObject> authenticate(QString path, QJsonObject body);
    // A POST whose failures come back as an {"error": text} object (the rule
    // of changePassword); `what` names the action in the log line.
    QCoro::Task<QJsonObject> postAnsweringErrors(QString path, QJsonObject body, QString what);
    QCoro::Task<QString> updatePicture(QString path, QString localPath, QLatin1StringView field);
    QCoro::Task<void> deletePicture(QString path, QString what);

    ServerConfig m_server;
    Preferences &m_preferences;
    SecureStore &m_secureStore;
    Clock &m_clock;
    QNetworkAccessManager *m_network = nullptr;
    StatusHandler m_statusHandler;
    int m_connectTimeoutMs = kDefaultTimeoutMs;
    int m_receiveTimeoutMs = kDefaultTimeoutMs;
    // Cleared first thing in the destructor: requests that wake up after it
    // must not touch the client.
    Lifetime m_lifetime;
};
