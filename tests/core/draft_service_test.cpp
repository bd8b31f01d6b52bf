/*
 * Tests how a composer's drafts reach two places: the preferences on the device and a test server.
 * A change in the editor calls scheduleSave(), which waits 300 ms on the fake clock, stores the
 * local copy and sends the server copy in the background, so tests read the local one at once and
 * wait for the other. Deletion drops the pending save and both copies, and remembers a server
 * deletion that failed. With a known key, the server copy is sealed first or not sent.
 */
#include "core/async/system_clock.h"
#include "core/net/api_client.h"
#include "core/store/draft_service.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"
#include "richtext/rich_text_controller.h"
#include "security/e2ee_error.h"
#include "security/e2ee_manager.h"
#include "security/envelope_prefixes.h"
#include "server/test_server.h"
#include "support/fake_clock.h"
#include "support/log_capture.h"
#include "support/run_task.h"
#include "support/wait_until.h"

#include <QJsonDocument>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr qint64 kPeerA = 42;
constexpr qint64 kPeerB = 43;
// In English: cloud synchronisation of the draft skipped (offline). The next two say that its
// cloud deletion was skipped (offline), and that the local draft could not be read. Tests look for
// these openings only; what follows the colon is not checked.
const QString kOfflineSave
    = QStringLiteral("DraftService: Облачная синхронизация черновика пропущена (офлайн): ");
const QString kOfflineDelete
    = QStringLiteral("DraftService: Облачное удаление черновика пропущено (офлайн): ");
const QString kUnreadable = QStringLiteral("DraftService: Ошибка чтения локального черновика: ");

// What the client wiring gives the service: seal to the user's own public key.
class DraftServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        server.start();
        user = server.createUser(QStringLiteral("alice"));
        secure.put(QStringLiteral("jwt_token"), user.token);
        api = std::make_unique<ApiClient>(ServerConfig::forOrigin(server.origin()), prefs, secure, realClock);
        drafts = std::make_unique<DraftService>(*api, prefs, fakeClock);
        // As the chat does: every change of the composer schedules a save.
        QObject::connect(
            &editor, &RichTextController::documentChanged, [this] { drafts->scheduleSave(current, editor); });
        // The handler above reads current at each change, so a test switches chats by assigning it
        // before it touches the editor.
        current = conversation(kPeerA);
    }

    DraftConversation conversation(qint64 peer) const
    {
        // A one-to-one chat: group and topic stay 0, and keyKnown is false, so the server copy
        // goes out unsealed.
        return DraftConversation { user.id, peer, 0, 0, false };
    }

    // One change per character, so each restarts the wait. The text is split into UTF-16 units,
    // which would tear an emoji into two halves; pass plain letters.
    void type(const QString &text)
    {
        for (const QChar ch : text)
            editor.typeText(QString(ch));
    }

    std::optional<Draft> localDraft(const DraftConversation &c) { return runTask(drafts->loadLocal(c)); }

    QJsonObject serverDrafts()
    {
        // Looks straight into the server's account data, so polling it adds nothing to the request
        // counts. The account must exist, as find() is dereferenced directly.
        return server.accounts().find(user.id)->data.value(QLatin1String("drafts")).toObject();
    }
    // The server files drafts under the account, so its key has no user id: 42_0_0, where the
    // local key for user 7 is draft_local_7_42_0_0.
    QString serverKey(qint64 peer) const { return QStringLiteral("%1_0_0").arg(peer); }

    // Server calls run on their own; wait until the server shows their effect.
    bool waitForServer(const std::function<bool()> &done) { return QTest::qWaitFor(done, 5000); }

    TestServer server;
    TestServer::CreatedUser user;
    // Requests time out on the machine's clock; the save waits on the fake one.
    SystemClock realClock;
    MemoryPreferences prefs;
    MemorySecureStore secure;
    std::unique_ptr<ApiClient> api;
    std::unique_ptr<DraftService> drafts;
    FakeClock fakeClock;
    FakeClock *clock = &fakeClock;
    RichTextController editor;
    DraftConversation current;
};

TEST_F(DraftServiceTest, KeyNamesTheConversation)
{
    EXPECT_EQ(DraftService::keyFor({ 7, 42, 0, 0 }), QStringLiteral("draft_local_7_42_0_0"));
    // keyKnown is no part of the key: a draft saved before the key was known is still found
    // afterwards.
    EXPECT_EQ(DraftService::keyFor({ 7, 42, 3, 19, true }), QStringLiteral("draft_local_7_42_3_19"));
}

TEST_F(DraftServiceTest, SavesBothCopies300MsAfterTheLastChange)
{
    // Five changes 200 ms apart take a second, yet nothing is saved, because each one starts the
    // 300 ms again.
    for (const QChar ch : QStringLiteral("hello")) {
        editor.typeText(QString(ch));
        clock->advance(200);
    }
    // Formatting alters no text but still counts as a change: the save is still pending 299 ms
    // later, so the 200 ms that had already passed do not count.
    editor.formatText(0, 5, QStringLiteral("bold"), true);
    clock->advance(299);
    const QString key = QStringLiteral("draft_local_%1_42_0_0").arg(user.id);
    EXPECT_FALSE(prefs.contains(key));
    EXPECT_TRUE(drafts->isSavePending());

    clock->advance(1);
    EXPECT_FALSE(drafts->isSavePending());
    const std::optional<QString> stored = prefs.getString(key);
    ASSERT_TRUE(stored);
    const QJsonObject json = QJsonDocument::fromJson(stored->toUtf8()).object();
    EXPECT_EQ(json.value("my_id").toInteger(), user.id);
    EXPECT_EQ(json.value("target_id").toInteger(), kPeerA);
    EXPECT_EQ(json.value("group_id").toInteger(), 0);
    EXPECT_EQ(json.value("topic_id").toInteger(), 0);
    EXPECT_EQ(json.value("text").toString(), QStringLiteral("hello"));
    EXPECT_EQ(json.value("rich_text").toString(), editor.toJson());
    EXPECT_TRUE(QDateTime::fromString(json.value("updated_at").toString(), Qt::ISODateWithMs).isValid());

    ASSERT_TRUE(waitForServer([&] { return serverDrafts().contains(serverKey(kPeerA)); }));
    const QJsonObject upsert = serverDrafts().value(serverKey(kPeerA)).toObject();
    // Plain despite the field's name, because keyKnown is false for this conversation.
    EXPECT_EQ(upsert.value("encrypted_text").toString(), QStringLiteral("hello"));
    EXPECT_EQ(upsert.value("rich_text").toString(), editor.toJson());
    EXPECT_EQ(upsert.value("target_id").toInteger(), kPeerA);
    EXPECT_EQ(server.requestCount(QStringLiteral("/drafts")), 1);

    // Reopening the conversation brings back the same document, cursor at the end.
    const std::optional<Draft> draft = localDraft(current);
    ASSERT_TRUE(draft);
    RichTextController reopened;
    DraftService::applyToEditor(*draft, reopened);
    EXPECT_EQ(reopened.toJson(), editor.toJson());
    // Position 5 is behind the five letters and before the newline that closes the document.
    EXPECT_EQ(reopened.selection(), RichTextSelection::collapsed(5));
}

TEST_F(DraftServiceTest, AnEmptyOrBlankComposerRemovesBothCopies)
{
    for (const QString &blank : { QString(), QStringLiteral("   "), QStringLiteral(" \n\t \n ") }) {
        SCOPED_TRACE(blank.toStdString());
        editor.setDocument(RichTextDelta::fromPlainText(QStringLiteral("draft")));
        clock->advance(300);
        ASSERT_TRUE(localDraft(current));
        // The save has to arrive before the request list is cleared; a late one would be counted
        // beside the DELETE below.
        ASSERT_TRUE(waitForServer([&] { return serverDrafts().contains(serverKey(kPeerA)); }));
        server.clearRequests();

        editor.setDocument(RichTextDelta::fromPlainText(blank));
        clock->advance(300);
        EXPECT_FALSE(prefs.contains(DraftService::keyFor(current)));
        EXPECT_TRUE(waitForServer([&] { return !serverDrafts().contains(serverKey(kPeerA)); }));
        // Exactly one request: a blank composer is not first saved as an empty draft and then
        // deleted.
        ASSERT_EQ(server.requests().size(), 1);
        const TestServer::RecordedRequest request = server.requests().first();
        EXPECT_EQ(request.method, QByteArray("DELETE"));
        EXPECT_EQ(QJsonDocument::fromJson(request.body).object(),
            (QJsonObject { { "target_id", kPeerA }, { "group_id", 0 }, { "topic_id", 0 } }));
    }
}

TEST_F(DraftServiceTest, SwitchingToAnotherChatWithin300MsKeepsWhatWasTypedInTheFirst)
{
    type(QStringLiteral("hello"));
    clock->advance(100);

    // The composer now shows chat B: its (empty) document counts as B's change.
    current = conversation(kPeerB);
    // Clearing reports a change for chat B while A's save is still waiting. A's text is stored at
    // once, with no move of the clock, and it cannot come from the editor, which is empty by now:
    // the service must have kept it when the save was scheduled.
    editor.clear();
    const std::optional<Draft> draftA = localDraft(conversation(kPeerA));
    ASSERT_TRUE(draftA);
    EXPECT_EQ(draftA->text, QStringLiteral("hello"));
    EXPECT_TRUE(drafts->isSavePending());

    // B's wait begins again with the typing, so the 50 ms after the switch do not shorten it.
    clock->advance(50);
    type(QStringLiteral("hi"));
    clock->advance(299);
    EXPECT_FALSE(localDraft(conversation(kPeerB)));
    clock->advance(1);
    ASSERT_TRUE(localDraft(conversation(kPeerB)));
    EXPECT_EQ(localDraft(conversation(kPeerB))->text, QStringLiteral("hi"));
    EXPECT_EQ(localDraft(conversation(kPeerA))->text, QStringLiteral("hello"));

    ASSERT_TRUE(waitForServer([&] { return serverDrafts().size() == 2; }));
    EXPECT_EQ(serverDrafts().value(serverKey(kPeerA)).toObject().value("encrypted_text").toString(),
        QStringLiteral("hello"));
    EXPECT_EQ(serverDrafts().value(serverKey(kPeerB)).toObject().value("encrypted_text").toString(),
        QStringLiteral("hi"));
}

TEST_F(DraftServiceTest, ApplyingADraftFallsBackToItsPlainTextWhenTheRichTextIsNoDocument)
{
    const QString rich = QStringLiteral(
        R"([{"insert":"Заголовок 👋","attributes":{"bold":true}},{"insert":"\n","attributes":{"header":1}},)"
        R"({"insert":"one"},{"insert":"\n","attributes":{"list":"bullet"}}])");
    const RichTextDelta richDocument = RichTextDelta::fromJson(rich);
    const RichTextDelta plainDocument = RichTextDelta::fromPlainText(QStringLiteral("Заголовок 👋\none"));
    const RichTextDelta untouched = RichTextDelta::fromPlainText(QStringLiteral("left as it was"));
    struct Case
    {
        const char *name;
        std::optional<QString> richText;
        QString text;
        RichTextDelta expected;
    };
    // The rich text wins if it is a bare list of inserts. The object form with ops, broken JSON
    // and a list with retain, which describes an edit and not a document, all fall back to the
    // plain text. When neither has content, the editor keeps what it shows.
    const Case cases[] = {
        { "a Delta list", rich, QStringLiteral("Заголовок 👋\none"), richDocument },
        { "not JSON", QStringLiteral("[{\"insert\":"), QStringLiteral("Заголовок 👋\none"), plainDocument },
        { "an object, not a list", QStringLiteral(R"({"ops":[{"insert":"x\n"}]})"),
            QStringLiteral("Заголовок 👋\none"), plainDocument },
        { "a list that is no document", QStringLiteral(R"([{"retain":3}])"),
            QStringLiteral("Заголовок 👋\none"), plainDocument },
        { "no rich text", std::nullopt, QStringLiteral("Заголовок 👋\none"), plainDocument },
        { "nothing at all", QString(), QString(), untouched },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RichTextController target;
        target.setDocument(untouched);
        Draft draft;
        draft.text = c.text;
        draft.richText = c.richText;
        DraftService::applyToEditor(draft, target);
        EXPECT_EQ(target.toJson(), c.expected.toJson());
        // The cursor goes behind the last character, just before the closing newline, hence length
        // minus one.
        EXPECT_EQ(target.selection(), RichTextSelection::collapsed(c.expected.length() - 1));
    }
}

TEST_F(DraftServiceTest, LoadingReadsStoredDraftsLenientlyAndRejectsWrongShapes)
{
    const QString key = DraftService::keyFor(current);
    EXPECT_FALSE(localDraft(current));

    // Ids must be whole numbers and the date must be a date text; one wrong field rejects the
    // entire draft, even when its text is readable.
    for (const char *bad : { "not json", "[1, 2]", R"({"my_id": "x"})", R"({"my_id": 1.5})",
             R"({"text": "hi", "updated_at": "yesterday"})", R"({"text": "hi", "updated_at": 5})" }) {
        SCOPED_TRACE(bad);
        LogCapture log;
        prefs.setString(key, QString::fromUtf8(bad));
        EXPECT_FALSE(localDraft(current));
        EXPECT_TRUE(log.contains(kUnreadable));
    }

    // Fields that are absent do not reject the draft: ids become 0, the rich text stays unset, and
    // the date is the clock's now.
    prefs.setString(key, QStringLiteral(R"({"text": "hi"})"));
    std::optional<Draft> draft = localDraft(current);
    ASSERT_TRUE(draft);
    EXPECT_EQ(draft->myId, 0);
    EXPECT_EQ(draft->groupId, 0);
    EXPECT_EQ(draft->text, QStringLiteral("hi"));
    EXPECT_FALSE(draft->richText);
    EXPECT_EQ(draft->updatedAt, clock->now());

    // A null id counts as 0, and a number where text belongs is turned into text. The target_id of
    // 2 does not match the conversation's 42 and is still returned as stored.
    prefs.setString(key,
        QStringLiteral(R"({"my_id": 1, "target_id": 2, "group_id": null, "topic_id": 4,)"
                       R"( "text": 5, "rich_text": null, "updated_at": "2024-05-01T10:00:00.123Z"})"));
    draft = localDraft(current);
    ASSERT_TRUE(draft);
    EXPECT_EQ(draft->myId, 1);
    EXPECT_EQ(draft->targetId, 2);
    EXPECT_EQ(draft->groupId, 0);
    EXPECT_EQ(draft->topicId, 4);
    EXPECT_EQ(draft->text, QStringLiteral("5"));
    EXPECT_FALSE(draft->richText);
    EXPECT_EQ(draft->updatedAt, QDateTime(QDate(2024, 5, 1), QTime(10, 0, 0, 123), Qt::UTC));
}

TEST_F(DraftServiceTest, AnUnreachableServerStillLeavesTheLocalDraft)
{
    server.stop();
    LogCapture log;
    type(QStringLiteral("offline"));
    clock->advance(300);
    ASSERT_TRUE(localDraft(current));
    EXPECT_EQ(localDraft(current)->text, QStringLiteral("offline"));
    // The request fails in its own time, after the local copy is already there, so the log line
    // has to be waited for.
    EXPECT_TRUE(QTest::qWaitFor([&] { return log.contains(kOfflineSave); }, 5000));

    runTask(drafts->deleteDraft(current));
    EXPECT_FALSE(prefs.contains(DraftService::keyFor(current)));
    EXPECT_TRUE(log.contains(kOfflineDelete));
}

TEST_F(DraftServiceTest, DeletingCancelsThePendingSaveAndRemovesBothCopies)
{
    type(QStringLiteral("hello"));
    clock->advance(300);
    ASSERT_TRUE(waitForServer([&] { return serverDrafts().contains(serverKey(kPeerA)); }));

    // Leaves a save waiting, which the deletion must cancel; otherwise it would bring the draft
    // back after 300 ms.
    type(QStringLiteral(" world"));
    ASSERT_TRUE(drafts->isSavePending());
    runTask(drafts->deleteDraft(current));
    EXPECT_FALSE(drafts->isSavePending());
    EXPECT_FALSE(prefs.contains(DraftService::keyFor(current)));
    EXPECT_FALSE(serverDrafts().contains(serverKey(kPeerA)));

    clock->advance(1000);
    EXPECT_FALSE(prefs.contains(DraftService::keyFor(current)));
    // A save the advance started would reach the server before a later call.
    runTask(api->getProfile(user.id));
    // The first save and the DELETE make two; a third would be the cancelled save.
    EXPECT_EQ(server.requestCount(QStringLiteral("/drafts")), 2);
}

TEST_F(DraftServiceTest, AServerCopyWhoseDeletionFailedIsOwedUntilADeletionOrSaveReachesTheServer)
{
    const QString owedKey = QString::fromLatin1(DraftService::kServerDeletionsKey);
    const auto owed = [&] { return prefs.getStringList(owedKey).value_or(QStringList()); };
    type(QStringLiteral("hello"));
    clock->advance(300);
    ASSERT_TRUE(waitForServer([&] { return serverDrafts().contains(serverKey(kPeerA)); }));

    // The 500 is answered once and to DELETE only, so saves and the later retry get through.
    server.answerWith(QStringLiteral("/drafts"), 500, "{}", 1, "DELETE");
    runTask(drafts->deleteDraft(current));
    EXPECT_FALSE(prefs.contains(DraftService::keyFor(current)));
    EXPECT_TRUE(serverDrafts().contains(serverKey(kPeerA)));
    // The debt is listed by the conversation's local key, though the local draft itself is already
    // gone.
    EXPECT_EQ(owed(), QStringList { DraftService::keyFor(current) });

    // Only the conversation that owes one is deleted again.
    const int requests = server.requestCount(QStringLiteral("/drafts"));
    runTask(drafts->retryServerDeletion(conversation(kPeerB)));
    EXPECT_EQ(server.requestCount(QStringLiteral("/drafts")), requests);
    runTask(drafts->retryServerDeletion(current));
    EXPECT_FALSE(serverDrafts().contains(serverKey(kPeerA)));
    EXPECT_TRUE(owed().isEmpty());

    // A new save that reaches the server replaces the copy a failed deletion left.
    type(QStringLiteral("x"));
    clock->advance(300);
    ASSERT_TRUE(waitForServer([&] { return serverDrafts().contains(serverKey(kPeerA)); }));
    server.answerWith(QStringLiteral("/drafts"), 500, "{}", 1, "DELETE");
    runTask(drafts->deleteDraft(current));
    ASSERT_FALSE(owed().isEmpty());
    // This save must also settle the debt, or a later retry would delete the fresh copy. The entry
    // goes in the background, hence the wait.
    type(QStringLiteral("y"));
    clock->advance(300);
    EXPECT_TRUE(waitForServer([&] { return owed().isEmpty(); }));
}

TEST_F(DraftServiceTest, AKeyedConversationSendsOnlyTextsSealedToTheUsersOwnKey)
{
    // Works on the fixture's secure store, so removing the private key there later makes sealing
    // fail.
    E2eeManager e2ee(secure);
    const QByteArray ownPublicKey = runTask(e2ee.generateAndStoreKeyPair());
    drafts->setSealForSelf([&e2ee](QString text) { return e2ee.sealForSelf(std::move(text)); });
    current.keyKnown = true;

    type(QStringLiteral("secret plan"));
    editor.formatText(0, 6, QStringLiteral("italic"), true);
    clock->advance(300);

    // The device keeps the plain text: the home list reads it.
    ASSERT_TRUE(localDraft(current));
    EXPECT_EQ(localDraft(current)->text, QStringLiteral("secret plan"));
    EXPECT_EQ(localDraft(current)->richText, editor.toJson());

    ASSERT_TRUE(waitForServer([&] { return serverDrafts().contains(serverKey(kPeerA)); }));
    // Searches the whole body, so neither the text nor the formatted document may carry the plain
    // word.
    EXPECT_FALSE(server.requests().last().body.contains("secret"));
    const QJsonObject upsert = serverDrafts().value(serverKey(kPeerA)).toObject();
    const QString sealedText = upsert.value("encrypted_text").toString();
    const QString sealedRich = upsert.value("rich_text").toString();
    EXPECT_TRUE(sealedText.startsWith(kPeerEnvelopeV1Prefix));
    EXPECT_TRUE(sealedRich.startsWith(kPeerEnvelopeV1Prefix));
    // Sealed to the user's own key, so the user is their own peer: the own public key opens both
    // fields, each of which is an envelope of its own.
    EXPECT_EQ(runTask(e2ee.decryptFromPeer(sealedText, ownPublicKey)), QStringLiteral("secret plan"));
    EXPECT_EQ(runTask(e2ee.decryptFromPeer(sealedRich, ownPublicKey)), editor.toJson());

    // Sealing fails (the key is gone), or nothing can seal: the server gets
    // nothing, the local copy still follows the composer.
    runTask(secure.remove(QString::fromLatin1(E2eeManager::kPrivateKeyEntry)));
    // The stored key is gone, but the manager could still seal with one it holds in memory.
    e2ee.clearKeyCache();
    struct Case
    {
        const char *name;
        bool withSeal;
        QString log;
    };
    // The order matters: the second row takes the sealing function away for good.
    const Case cases[] = {
        { "sealing fails", true,
            QStringLiteral("DraftService: the draft stays on this device: it could not be sealed") },
        { "no way to seal", false,
            QStringLiteral("DraftService: the draft stays on this device: nothing can seal") },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.withSeal)
            drafts->setSealForSelf({});
        LogCapture log;
        server.clearRequests();
        type(QStringLiteral("!"));
        clock->advance(300);
        EXPECT_EQ(localDraft(current)->text, editor.plainText().trimmed());
        EXPECT_TRUE(QTest::qWaitFor([&] { return log.contains(c.log); }, 5000));
        ASSERT_TRUE(waitForPosted());
        EXPECT_TRUE(server.requests().isEmpty());
        // The server keeps the earlier sealed draft, neither replaced by plain text nor removed.
        EXPECT_EQ(serverDrafts().value(serverKey(kPeerA)).toObject().value("encrypted_text").toString(),
            sealedText);
    }
}

} // namespace
