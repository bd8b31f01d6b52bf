// Paths and frames of groups: the member list, roles and audit log; the
// settings page's changes (permissions, avatar, invite code, leaving,
// removing, deleting), each checked against the caller's rights as a real
// server would (403 otherwise); and the relay of the group-key frames, which
// only members send and only members receive.
#include "server/multipart_field.h"
#include "server/test_groups.h"
#include "server/test_routes.h"
#include "server/test_server.h"

#include <QDateTime>
#include <QJsonArray>

#include <memory>

namespace {

// Answers group requests by checking the caller first and then calling TestGroups, which holds the
// groups and carries out the changes. memberGroup is the usual first step and either gives the
// group or fills in a refusal; targetGroup builds on it for actions on another member. Rights are
// asked of hasRight after membership is known. The checks come before the first change, so a
// refused request leaves the group as it was. Ids in JSON are read with intOf, where 0 stands for
// a missing value or one that is no number.
qint64 intOf(const QJsonObject &frame, const char *key)
{
    const QJsonValue value = frame.value(QLatin1String(key));
    // A fraction is cut off, so 5.7 gives 5, while the text "5" gives 0.
    return value.isDouble() ? qint64(value.toDouble()) : 0;
}

// Joins two sources: what the group stores about the member and what the account's profile holds.
// The const_cast is there to call the lookups on a const server; nothing is changed through it.
QJsonObject memberJson(const TestServer &server, const TestGroups::Group &group, qint64 userId)
{
    const TestUser *user = const_cast<TestServer &>(server).accounts().find(userId);
    const QJsonObject stored = group.members.value(userId);
    // Custom role values that were never stored are written as null, since an undefined value
    // would leave its key out of the object.
    QJsonObject member {
        { QStringLiteral("id"), userId },
        { QStringLiteral("role"), TestGroups::of(const_cast<TestServer &>(server)).role(group.id, userId) },
        { QStringLiteral("custom_role_id"), stored.value(QLatin1String("custom_role_id")).isUndefined()
                ? QJsonValue() : stored.value(QLatin1String("custom_role_id")) },
        { QStringLiteral("custom_role_name"), stored.value(QLatin1String("custom_role_name")).isUndefined()
                ? QJsonValue() : stored.value(QLatin1String("custom_role_name")) },
        { QStringLiteral("custom_role_color"), stored.value(QLatin1String("custom_role_color")).isUndefined()
                ? QJsonValue() : stored.value(QLatin1String("custom_role_color")) },
    };
    // Compared with true, so a missing right is listed as false. These are the flags stored for
    // the member, not the answer of hasRight.
    for (const QString &right : TestGroups::rightKeys())
        member.insert(right, stored.value(right) == QJsonValue(true));
    // A member without an account is still listed, only without the name, avatar and key fields.
    if (user) {
        member.insert(QStringLiteral("username"), user->username);
        member.insert(QStringLiteral("handle"), user->profile.value(QLatin1String("handle")));
        member.insert(QStringLiteral("avatar_url"), user->profile.value(QLatin1String("avatar_url")));
        member.insert(QStringLiteral("public_key"), user->profile.value(QLatin1String("public_key")));
    }
    return member;
}

// The group a request names, when it exists and the caller is a member.
const TestGroups::Group *memberGroup(TestGroups &groups, qint64 groupId, qint64 caller, TestResponse &refusal)
{
    const TestGroups::Group *group = groups.find(groupId);
    // A deleted group can still be found with its flag set, so both cases are tested and answered
    // alike. `refusal` is written only when nullptr is returned.
    if (!group || group->deleted) {
        refusal = TestResponse::error(404, QStringLiteral("group_not_found"));
        return nullptr;
    }
    if (!group->members.contains(caller)) {
        refusal = TestResponse::error(403, QStringLiteral("not_a_member"));
        return nullptr;
    }
    return group;
}

// The handlers copy the pointer `groups`, so it must stay valid for as long as the server answers
// requests.
void registerSettingsRoutes(TestServer &server, TestGroups *groups)
{
    server.route("POST", QStringLiteral("/groups/generate_invite_code"), TestAccess::User,
        [groups](const TestRequest &request) {
            TestResponse refusal;
            const qint64 id = intOf(request.json(), "group_id");
            const TestGroups::Group *group = memberGroup(*groups, id, *request.userId, refusal);
            if (!group)
                return refusal;
            // Asked after membership, so an outsider hears "not_a_member" and a member without the
            // right hears "no_rights".
            if (!groups->hasRight(id, *request.userId, QStringLiteral("can_edit_info")))
                return TestResponse::error(403, QStringLiteral("no_rights"));
            // Hands out the code the group already has; no new one is made here.
            return TestResponse::json(QJsonObject { { QStringLiteral("invite_code"), group->inviteCode } });
        });

    server.route("GET", QStringLiteral("/groups/<id>/roles"), TestAccess::User, [groups](const TestRequest &request) {
        TestResponse refusal;
        const TestGroups::Group *group = memberGroup(*groups, request.argInt(0), *request.userId, refusal);
        // Any member may read the custom roles; making or removing them takes the
        // "can_manage_roles" right.
        return group ? TestResponse::json(group->customRoles) : refusal;
    });

    server.route("GET", QStringLiteral("/groups/<id>/audit_logs"), TestAccess::User,
        [groups](const TestRequest &request) {
            TestResponse refusal;
            const TestGroups::Group *group = memberGroup(*groups, request.argInt(0), *request.userId, refusal);
            if (!group)
                return refusal;
            if (!groups->hasRight(group->id, *request.userId, QStringLiteral("can_edit_info")))
                return TestResponse::error(403, QStringLiteral("no_rights"));
            QJsonArray newestFirst;
            // Walks the stored log from its end, so the latest entry comes first in the answer.
            for (qsizetype i = group->auditLog.size() - 1; i >= 0; --i)
                newestFirst.append(group->auditLog.at(i));
            return TestResponse::json(newestFirst);
        });

    server.route("POST", QStringLiteral("/groups/<id>/permissions"), TestAccess::User,
        [groups](const TestRequest &request) {
            TestResponse refusal;
            const qint64 id = request.argInt(0);
            if (!memberGroup(*groups, id, *request.userId, refusal))
                return refusal;
            if (!groups->hasRight(id, *request.userId, QStringLiteral("can_edit_info")))
                return TestResponse::error(403, QStringLiteral("no_rights"));
            const QJsonObject body = request.json();
            // "@team" and " team " both become "team", so the two spellings cannot name different
            // groups.
            const QString handle = body.value(QLatin1String("group_handle")).toString().trimmed().remove(u'@');
            const qint64 holder = groups->byHandle(handle);
            // byHandle gives 0 when nobody holds the handle. The group itself may be the holder,
            // which lets the settings page be saved with its handle unchanged.
            if (holder != 0 && holder != id)
                return TestResponse::error(409, QStringLiteral("handle_taken"));
            QJsonObject fields { { QStringLiteral("group_handle"), handle } };
            // A flag that is missing or not a bool is left out of the fields instead of being read
            // as false.
            for (const char *flag :
                { "allow_member_media", "allow_member_add", "allow_member_pin", "allow_member_change_info" }) {
                if (body.value(QLatin1String(flag)).isBool())
                    fields.insert(QLatin1String(flag), body.value(QLatin1String(flag)));
            }
            if (body.value(QLatin1String("slow_mode_seconds")).isDouble())
                fields.insert(QStringLiteral("slow_mode_seconds"), body.value(QLatin1String("slow_mode_seconds")).toInteger());
            if (body.value(QLatin1String("join_method")).isString())
                fields.insert(QStringLiteral("join_method"), body.value(QLatin1String("join_method")));
            groups->setFields(id, fields);
            // Set on every request, unlike the flags: a body without "join_password" replaces the
            // earlier password with empty text.
            groups->setJoinPassword(id, body.value(QLatin1String("join_password")).toString());
            groups->log(id, QStringLiteral("update_info"), *request.userId);
            return TestResponse::success();
        });

    // One counter for the avatars of all groups, held by shared pointer so that it lives on
    // between requests and can be raised inside a const lambda.
    auto avatars = std::make_shared<int>(0);
    server.route("POST", QStringLiteral("/groups/update_avatar"), TestAccess::User,
        [groups, avatars](const TestRequest &request) {
            const QByteArray contentType = request.header("Content-Type");
            // This request is a multipart form and not JSON, so the group id arrives as text and
            // is parsed below.
            const std::optional<FilePart> groupField = multipartField(contentType, request.body, "group_id");
            const std::optional<FilePart> file = multipartField(contentType, request.body, "file");
            if (!groupField || !file || file->data.isEmpty())
                return TestResponse::error(400, QStringLiteral("file_required"));
            bool ok = false;
            const qint64 id = QString::fromUtf8(groupField->data).toLongLong(&ok);
            TestResponse refusal;
            // When the id is no number, memberGroup is not called and `refusal` stays unset, which
            // is why the error is chosen by `ok`.
            if (!ok || !memberGroup(*groups, id, *request.userId, refusal))
                return ok ? refusal : TestResponse::error(400, QStringLiteral("group_id_required"));
            if (!groups->hasRight(id, *request.userId, QStringLiteral("can_edit_info")))
                return TestResponse::error(403, QStringLiteral("no_rights"));
            // The number makes every upload's path new: a first upload for group 5 gives
            // "/uploads/group_5_1.jpg", and a following one for group 6 gives
            // "/uploads/group_6_2.jpg". The picture's bytes are not kept.
            const QString url = QStringLiteral("/uploads/group_%1_%2.jpg").arg(id).arg(++*avatars);
            groups->setFields(id, QJsonObject { { QStringLiteral("avatar_url"), url } });
            groups->log(id, QStringLiteral("update_avatar"), *request.userId);
            return TestResponse::json(QJsonObject { { QStringLiteral("avatar_url"), url } });
        });

    // Leaving is removing oneself; the creator cannot leave, only delete.
    server.route("POST", QStringLiteral("/groups/remove_member"), TestAccess::User,
        [groups](const TestRequest &request) {
            const QJsonObject body = request.json();
            const qint64 id = intOf(body, "group_id");
            const qint64 target = intOf(body, "user_id");
            const qint64 caller = *request.userId;
            TestResponse refusal;
            const TestGroups::Group *group = memberGroup(*groups, id, caller, refusal);
            if (!group)
                return refusal;
            // The same word as in memberGroup but with 404: here it is the target who is missing
            // from the group, not the caller.
            if (!group->members.contains(target))
                return TestResponse::error(404, QStringLiteral("not_a_member"));
            // Comes before the test for leaving, so the creator is refused both when leaving and
            // when an admin tries to remove them.
            if (target == group->creatorId)
                return TestResponse::error(403, QStringLiteral("creator_stays"));
            // Leaving needs no right; removing someone else needs "can_ban".
            if (target != caller && !groups->hasRight(id, caller, QStringLiteral("can_ban")))
                return TestResponse::error(403, QStringLiteral("no_rights"));
            groups->removeMember(id, target);
            if (target == caller)
                groups->log(id, QStringLiteral("member_left"), caller, caller);
            else
                groups->log(id, QStringLiteral("member_kicked"), caller, target);
            return TestResponse::success();
        });

    server.route("POST", QStringLiteral("/groups/delete"), TestAccess::User, [groups](const TestRequest &request) {
        const qint64 id = intOf(request.json(), "group_id");
        TestResponse refusal;
        const TestGroups::Group *group = memberGroup(*groups, id, *request.userId, refusal);
        if (!group)
            return refusal;
        // Compared with the creator directly, so no role or right, not even an admin's, is enough.
        if (group->creatorId != *request.userId)
            return TestResponse::error(403, QStringLiteral("creator_only"));
        groups->remove(id);
        return TestResponse::success();
    });
}

// Creating a group, and joining one by its invite code or, from its link,
// by its id as text, as the group's join method allows.
void registerCreateAndJoinRoutes(TestServer &server, TestGroups *groups)
{
    server.route("POST", QStringLiteral("/groups/create"), TestAccess::User,
        [&server, groups](const TestRequest &request) {
            const QJsonObject body = request.json();
            const QString name = body.value(QLatin1String("name")).toString().trimmed();
            if (name.isEmpty())
                return TestResponse::error(400, QStringLiteral("name_required"));
            const QJsonValue listed = body.value(QLatin1String("members"));
            // The list may be missing, which makes a group of the creator alone, but a null or any
            // other value that is no list is refused.
            if (!listed.isUndefined() && !listed.isArray())
                return TestResponse::error(400, QStringLiteral("members_must_be_a_list"));
            QList<qint64> members;
            for (const QJsonValue &member : listed.toArray()) {
                const qint64 id = member.isDouble() ? qint64(member.toDouble()) : 0;
                // One unknown user refuses the request before create() is called, so no
                // half-filled group is left behind.
                if (!server.accounts().find(id))
                    return TestResponse::error(400, QStringLiteral("unknown_user"));
                // The creator and repeated ids are passed over: creator 3 with the list [5, 3, 5]
                // gives just [5].
                if (id != *request.userId && !members.contains(id))
                    members.append(id);
            }
            const QString method = body.value(QLatin1String("join_method")).toString(QStringLiteral("open"));
            const qint64 id = groups->create(*request.userId, name, members);
            const bool channel = body.value(QLatin1String("is_channel")).toBool();
            // These settings need the new group's id, so they follow create() as calls of their
            // own.
            groups->setChannel(id, channel);
            groups->setFields(id,
                QJsonObject { { QStringLiteral("join_method"), method }, { QStringLiteral("is_channel"), channel } });
            groups->setJoinPassword(id, body.value(QLatin1String("join_password")).toString());
            return TestResponse::json(QJsonObject { { QStringLiteral("status"), QStringLiteral("success") },
                { QStringLiteral("group_id"), id } });
        });

    server.route("POST", QStringLiteral("/groups/join_by_code"), TestAccess::User,
        [groups](const TestRequest &request) {
            const QJsonObject body = request.json();
            const QString code = body.value(QLatin1String("invite_code")).toString();
            const qint64 caller = *request.userId;
            // Adds "message" only when a text has been set on TestGroups; otherwise the answer has
            // "status" alone.
            const auto answer = [groups](const QString &status) {
                QJsonObject result { { QStringLiteral("status"), status } };
                if (!groups->joinAnswerMessage().isEmpty())
                    result.insert(QStringLiteral("message"), groups->joinAnswerMessage());
                return TestResponse::json(result);
            };
            // An invite code is given by a member: it opens the group whatever its method.
            qint64 id = groups->byInviteCode(code);
            const bool invited = id != 0;
            if (!invited) {
                bool numeric = false;
                id = code.toLongLong(&numeric);
                // Text that is no number and an id without a public record get the same answer, so
                // a caller cannot tell which of the two it was.
                if (!numeric || !groups->publicRecord(id))
                    return TestResponse::error(404, QStringLiteral("invalid_code"));
            }
            // A member who joins again is told "joined" at once, with no password asked and no
            // request filed.
            if (groups->isMember(id, caller))
                return answer(QStringLiteral("joined"));
            const TestGroups::Group *group = groups->find(id);
            // A group that has no join method stored counts as open.
            const QString method = group->fields.value(QLatin1String("join_method")).toString(QStringLiteral("open"));
            if (!invited && method == QLatin1String("invite_only"))
                return TestResponse::error(403, QStringLiteral("invite_only"));
            if (!invited && method == QLatin1String("by_request")) {
                // Filing does not make the caller a member: that happens when the request is
                // accepted through "resolve_request". False means that a request is already
                // waiting.
                return answer(groups->fileJoinRequest(id, caller) ? QStringLiteral("request_sent")
                                                                  : QStringLiteral("pending_request"));
            }
            if (!invited && method == QLatin1String("password")) {
                const QJsonValue given = body.value(QLatin1String("password"));
                // The type is tested first because a missing password reads as empty text, which
                // would match a group whose own password is empty.
                if (!given.isString() || given.toString() != group->joinPassword)
                    return TestResponse::error(403, QStringLiteral("wrong_password"));
            }
            // Reached with an invite code, in an open group, or with the right password.
            groups->addMember(id, caller);
            return answer(QStringLiteral("joined"));
        });
}

// The group of an action on another member: the caller holds `right`, the
// target is a member and not the creator, whose role and voice are fixed.
const TestGroups::Group *targetGroup(
    TestGroups &groups, const TestRequest &request, const QString &right, qint64 target, TestResponse &refusal)
{
    // Takes the group id from the first part of the path, so it only suits routes with
    // "/groups/<id>/...". The target comes from the body and is passed in by the caller.
    const TestGroups::Group *group = memberGroup(groups, request.argInt(0), *request.userId, refusal);
    if (!group)
        return nullptr;
    // The first failing check decides the answer, and each failing branch falls through to the
    // nullptr at the end. The creator is refused as a target even when acting on themselves.
    if (!groups.hasRight(group->id, *request.userId, right))
        refusal = TestResponse::error(403, QStringLiteral("no_rights"));
    else if (!group->members.contains(target))
        refusal = TestResponse::error(404, QStringLiteral("not_a_member"));
    else if (target == group->creatorId)
        refusal = TestResponse::error(403, QStringLiteral("creator_fixed"));
    else
        return group;
    return nullptr;
}

// Member administration: roles, muting, adding members and join requests,
// each checked against the caller's rights and kept in the audit log.
void registerMemberAdminRoutes(TestServer &server, TestGroups *groups)
{
    server.route("POST", QStringLiteral("/groups/<id>/change_role"), TestAccess::User,
        [groups](const TestRequest &request) {
            TestResponse refusal;
            const qint64 id = request.argInt(0);
            const qint64 caller = *request.userId;
            const QJsonObject body = request.json();
            const qint64 target = intOf(body, "user_id");
            const TestGroups::Group *group = targetGroup(*groups, request, QStringLiteral("can_manage_roles"), target, refusal);
            if (!group)
                return refusal;
            const QString role = body.value(QLatin1String("role")).toString();
            // These two are the only roles that can be given, so nobody becomes creator this way.
            if (role != QLatin1String("member") && role != QLatin1String("admin"))
                return TestResponse::error(400, QStringLiteral("bad_role"));
            const QJsonValue customValue = body.value(QLatin1String("custom_role_id"));
            // Starts from no custom role and no rights, so whatever the member had before is
            // cleared unless a custom role below fills it in again.
            QJsonObject fields { { QStringLiteral("custom_role_id"), QJsonValue() },
                { QStringLiteral("custom_role_name"), QJsonValue() }, { QStringLiteral("custom_role_color"), QJsonValue() } };
            for (const QString &right : TestGroups::rightKeys())
                fields.insert(right, false);
            if (!customValue.isNull() && !customValue.isUndefined()) {
                if (!customValue.isDouble())
                    return TestResponse::error(400, QStringLiteral("bad_custom_role"));
                QJsonObject custom;
                // Looks only through this group's roles. `custom` stays empty when none matches,
                // which is what the check below tests.
                for (const QJsonValue &candidate : group->customRoles) {
                    if (candidate.toObject().value(QLatin1String("id")).toInteger() == customValue.toInteger())
                        custom = candidate.toObject();
                }
                // Only a role of this group.
                if (custom.isEmpty())
                    return TestResponse::error(404, QStringLiteral("role_not_found"));
                fields.insert(QStringLiteral("custom_role_id"), custom.value(QLatin1String("id")));
                fields.insert(QStringLiteral("custom_role_name"), custom.value(QLatin1String("role_name")));
                fields.insert(QStringLiteral("custom_role_color"), custom.value(QLatin1String("color_hex")));
                for (const QString &right : TestGroups::rightKeys()) {
                    // The right to manage roles is not handed on, even if the custom role has it:
                    // the member keeps the false set above, while "can_ban", for one, is copied as
                    // it stands in the role.
                    if (right != QLatin1String("can_manage_roles"))
                        fields.insert(right, custom.value(right) == QJsonValue(true));
                }
            }
            // Both calls are needed: the first sets member or admin, the second replaces the
            // custom role and the rights.
            groups->setRole(id, target, role);
            groups->setMemberFields(id, target, fields);
            groups->log(id, QStringLiteral("change_role"), caller, target);
            return TestResponse::success();
        });

    server.route("POST", QStringLiteral("/groups/<id>/mute_member"), TestAccess::User,
        [groups](const TestRequest &request) {
            TestResponse refusal;
            const qint64 id = request.argInt(0);
            const qint64 caller = *request.userId;
            const QJsonObject body = request.json();
            const qint64 target = intOf(body, "user_id");
            const TestGroups::Group *group = targetGroup(*groups, request, QStringLiteral("can_ban"), target, refusal);
            if (!group)
                return refusal;
            const QJsonValue minutes = body.value(QLatin1String("duration_minutes"));
            // A negative or non-numeric duration is refused; zero is allowed and handled apart
            // below.
            if (!minutes.isDouble() || minutes.toInteger() < 0)
                return TestResponse::error(400, QStringLiteral("bad_duration"));
            // The end is a time in milliseconds since the epoch: 10 minutes add 10 * 60,000 =
            // 600,000 to the current time. Zero minutes gives 0 instead of the present moment.
            const qint64 until = minutes.toInteger() == 0
                ? 0 : QDateTime::currentMSecsSinceEpoch() + minutes.toInteger() * 60'000;
            groups->mute(id, target, until);
            groups->log(id, QStringLiteral("mute_member"), caller, target);
            return TestResponse::success();
        });

    server.route("POST", QStringLiteral("/groups/add_members"), TestAccess::User,
        [&server, groups](const TestRequest &request) {
            const QJsonObject body = request.json();
            const qint64 id = intOf(body, "group_id");
            const qint64 caller = *request.userId;
            TestResponse refusal;
            const TestGroups::Group *group = memberGroup(*groups, id, caller, refusal);
            if (!group)
                return refusal;
            // True only when the flag is stored as true, as the permissions route can do. It opens
            // adding to every member, without the right to manage roles.
            const bool membersMayAdd = group->fields.value(QLatin1String("allow_member_add")) == QJsonValue(true);
            if (!groups->hasRight(id, caller, QStringLiteral("can_manage_roles")) && !membersMayAdd)
                return TestResponse::error(403, QStringLiteral("no_rights"));
            const QJsonValue list = body.value(QLatin1String("members"));
            if (!list.isArray())
                return TestResponse::error(400, QStringLiteral("members_required"));
            QList<qint64> adding;
            for (const QJsonValue &value : list.toArray()) {
                // One unknown user refuses the whole request.
                if (!value.isDouble() || !server.accounts().find(value.toInteger()))
                    return TestResponse::error(404, QStringLiteral("user_not_found"));
                // Skips people already in the group and repeated ids: with members 3 and 5, the
                // list [5, 9, 9] leaves just [9].
                if (!group->members.contains(value.toInteger()) && !adding.contains(value.toInteger()))
                    adding.append(value.toInteger());
            }
            // Adding waits until the whole list has passed, so a refusal cannot leave some of the
            // people added.
            for (qint64 user : adding)
                groups->addMember(id, user);
            return TestResponse::success();
        });

    // Only those who may edit the group see and answer its requests.
    const auto requestsGroup = [groups](const TestRequest &request, TestResponse &refusal) -> const TestGroups::Group * {
        const TestGroups::Group *group = memberGroup(*groups, request.argInt(0), *request.userId, refusal);
        if (group && !groups->hasRight(group->id, *request.userId, QStringLiteral("can_edit_info"))) {
            refusal = TestResponse::error(403, QStringLiteral("no_rights"));
            return nullptr;
        }
        return group;
    };

    server.route("GET", QStringLiteral("/groups/<id>/join_requests"), TestAccess::User,
        [groups, requestsGroup](const TestRequest &request) {
            TestResponse refusal;
            const TestGroups::Group *group = requestsGroup(request, refusal);
            return group ? TestResponse::json(groups->joinRequests(group->id)) : refusal;
        });

    server.route("POST", QStringLiteral("/groups/<id>/resolve_request"), TestAccess::User,
        [groups, requestsGroup](const TestRequest &request) {
            TestResponse refusal;
            const TestGroups::Group *group = requestsGroup(request, refusal);
            if (!group)
                return refusal;
            const QJsonObject body = request.json();
            const QJsonValue accept = body.value(QLatin1String("accept"));
            // Checked before takeRequest, so a malformed answer leaves the request waiting.
            if (!accept.isBool())
                return TestResponse::error(400, QStringLiteral("accept_required"));
            // "user_id" names the request; a requester's user id names none.
            const qint64 user = groups->takeRequest(group->id, intOf(body, "user_id"));
            // takeRequest gives the id of the user who asked, or 0 when this group has no such
            // request.
            if (!user)
                return TestResponse::error(404, QStringLiteral("request_not_found"));
            // A rejection needs nothing further: taking the request is all that is done for it.
            if (accept.toBool())
                groups->addMember(group->id, user);
            return TestResponse::success();
        });
}

// Making and removing custom roles: the creator, or a member with the
// roles right.
void registerRoleRoutes(TestServer &server, TestGroups *groups)
{
    server.route("POST", QStringLiteral("/groups/<id>/roles"), TestAccess::User, [groups](const TestRequest &request) {
        TestResponse refusal;
        const qint64 id = request.argInt(0);
        if (!memberGroup(*groups, id, *request.userId, refusal))
            return refusal;
        if (!groups->hasRight(id, *request.userId, QStringLiteral("can_manage_roles")))
            return TestResponse::error(403, QStringLiteral("no_rights"));
        const QJsonObject body = request.json();
        const QJsonValue name = body.value(QLatin1String("role_name"));
        const QJsonValue color = body.value(QLatin1String("color_hex"));
        // The name is trimmed only for this test and is stored as it was sent. The color has to be
        // a string, but its form is not checked.
        if (!name.isString() || name.toString().trimmed().isEmpty() || !color.isString())
            return TestResponse::error(400, QStringLiteral("role_name_and_color_required"));
        QJsonObject rights;
        // Writes every known right, with false for one that is missing or not a bool, so the
        // stored role is complete. Unknown keys in the body are ignored.
        for (const QString &key : TestGroups::rightKeys())
            rights.insert(key, body.value(key).isBool() && body.value(key).toBool());
        const qint64 roleId = groups->addRole(id, name.toString(), color.toString(), rights);
        return TestResponse::json(QJsonObject { { QStringLiteral("status"), QStringLiteral("success") },
            { QStringLiteral("role_id"), roleId } });
    });

    server.route("DELETE", QStringLiteral("/groups/<id>/roles/<role>"), TestAccess::User,
        [groups](const TestRequest &request) {
            TestResponse refusal;
            const qint64 id = request.argInt(0);
            if (!memberGroup(*groups, id, *request.userId, refusal))
                return refusal;
            if (!groups->hasRight(id, *request.userId, QStringLiteral("can_manage_roles")))
                return TestResponse::error(403, QStringLiteral("no_rights"));
            // argInt(1) is the second placeholder, the role. The group id goes along, so a role is
            // looked for in the group whose rights were just checked.
            if (!groups->deleteRole(id, request.argInt(1)))
                return TestResponse::error(404, QStringLiteral("role_not_found"));
            return TestResponse::success();
        });
}

} // namespace

void registerGroupRoutes(TestServer &server)
{
    // The handlers keep this address, the same TestGroups that the conversation routes reach
    // through TestGroups::of, so a change made here counts there at once.
    TestGroups *groups = &TestGroups::of(server);
    registerSettingsRoutes(server, groups);
    registerCreateAndJoinRoutes(server, groups);
    registerMemberAdminRoutes(server, groups);
    registerRoleRoutes(server, groups);

    server.route("GET", QStringLiteral("/groups/<id>/members"), TestAccess::User,
        [&server, groups](const TestRequest &request) {
            const TestGroups::Group *group = groups->find(request.argInt(0));
            // Answers the same codes as memberGroup, in the same order: an unknown or deleted
            // group first, then a caller from outside.
            if (!group || group->deleted)
                return TestResponse::error(404, QStringLiteral("group_not_found"));
            if (!group->members.contains(*request.userId))
                return TestResponse::error(403, QStringLiteral("not_a_member"));
            QJsonArray members;
            for (qint64 id : group->members.keys())
                members.append(memberJson(server, *group, id));
            return TestResponse::json(members);
        });

    // A member asks the other members for a key: only as itself.
    server.onFrame(
        QStringLiteral("request_group_key"), [groups](TestServer &s, qint64 from, const QJsonObject &frame) {
            const qint64 groupId = intOf(frame, "group_id");
            // The frame is passed on unchanged, so the id written in it has to match the socket's
            // user before anyone sees it. A frame that fails is dropped without an answer.
            if (intOf(frame, "requester_id") != from || !groups->isMember(groupId, from))
                return;
            for (qint64 member : groups->memberIds(groupId)) {
                // The asker is left out, since only the others can answer.
                if (member != from)
                    s.sendToUser(member, frame);
            }
        });

    // A member answers one member: only as itself, and only to a member.
    server.onFrame(
        QStringLiteral("share_group_key"), [groups](TestServer &s, qint64 from, const QJsonObject &frame) {
            const qint64 groupId = intOf(frame, "group_id");
            const qint64 target = intOf(frame, "target_user_id");
            // Both ends must belong to the group named in the frame. Missing ids read as 0 and
            // have to pass the same tests.
            if (intOf(frame, "sender_id") != from || !groups->isMember(groupId, from)
                || !groups->isMember(groupId, target))
                return;
            // Goes to the target alone and unread: the key material inside is not looked at here.
            s.sendToUser(target, frame);
        });
}
