/*
 * Reads one position from a positioning source and posts it to the chat as a text message with a
 * map link. PositionReader turns the source's signals into a single done(), which shareLocation
 * awaits before it seals the text, sends it and has the chat refresh its messages. The chat may go
 * away during a wait, so it is held in a QPointer that is tested again before later use.
 * shareLocationFromDevice runs the same path with a source it owns for the length of the call.
 */
#include "conversation/ui/composer/share_location.h"

#include "conversation/chat_provider.h"
#include "conversation/conversation_log.h"
#include "core/app/app_context.h"
#include "core/app/haptics.h"
#include "core/async/detach.h"
#include "core/net/api_client.h"
#include "core/net/send_message_request.h"
#include "platform/preferences.h"

#include <QCoro/QCoroSignal>
#include <QGeoPositionInfoSource>
#include <QPointer>
#include <QTimer>

namespace {

constexpr int kPositionTimeoutMs = 15000;
constexpr const char *kDefaultMapSearchUrl = "https://www.google.com/maps/search/";

// One position asked of a source: done() comes once, with a position or
// with the source's error.
class PositionReader : public QObject
{
    Q_OBJECT
public:
    explicit PositionReader(QGeoPositionInfoSource *source)
        : m_source(source)
    {
        connect(source, &QGeoPositionInfoSource::positionUpdated, this, [this](const QGeoPositionInfo &info) {
            m_position = info;
            finish();
        });
        connect(source, &QGeoPositionInfoSource::errorOccurred, this,
            [this](QGeoPositionInfoSource::Error error) {
                m_error = error;
                finish();
            });
        // A source destroyed before it answers ends the wait too. It leaves no valid position, so
        // shareLocation takes its failure path instead of waiting forever.
        connect(source, &QObject::destroyed, this, [this] { finish(); });
        // After the caller waits: a source may answer at once.
        QTimer::singleShot(0, this, [this] {
            if (m_source)
                m_source->requestUpdate(kPositionTimeoutMs);
        });
    }

    bool finished() const { return m_finished; }
    const QGeoPositionInfo &position() const { return m_position; }
    QGeoPositionInfoSource::Error error() const { return m_error; }

signals:
    void done();

private:
    void finish()
    {
        // The source may signal more than once; only the first signal emits done().
        if (m_finished)
            return;
        m_finished = true;
        emit done();
    }

    QPointer<QGeoPositionInfoSource> m_source;
    QGeoPositionInfo m_position;
    QGeoPositionInfoSource::Error m_error = QGeoPositionInfoSource::NoError;
    bool m_finished = false;
};

QString shortest(double value)
{
    // Gives the fewest digits that read back as the same double. The decimal mark is a point in
    // every locale, which leaves the comma free to separate the coordinates.
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

} // namespace

QGeoPositionInfoSource *defaultPositionSource(QObject *parent)
{
    return QGeoPositionInfoSource::createDefaultSource(parent);
}

QString locationText(const QString &mapSearchUrl, double latitude, double longitude)
{
    // For 10.5 and 20.25 the link ends in "?api=1&query=10.5,20.25", so mapSearchUrl must not
    // bring a query of its own.
    return QStringLiteral("📍 Локация:\n") + mapSearchUrl + QStringLiteral("?api=1&query=")
        + shortest(latitude) + QLatin1Char(',') + shortest(longitude);
}

QCoro::Task<void> shareLocation(ChatProvider &chatRef, QGeoPositionInfoSource *sourcePointer)
{
    if (!sourcePointer)
        co_return; // no source: as a refused permission
    QPointer<ChatProvider> chat(&chatRef);
    QPointer<QGeoPositionInfoSource> source(sourcePointer);
    source->setPreferredPositioningMethods(QGeoPositionInfoSource::AllPositioningMethods);
    chat->setBusy(true);
    try {
        PositionReader reader(source);
        // done() is not repeated: awaiting it after it had come would never resume.
        if (!reader.finished())
            co_await qCoro(&reader, &PositionReader::done);
        if (!chat)
            co_return;
        // A refused access ends it without a word, as no source does.
        if (reader.error() != QGeoPositionInfoSource::AccessError) {
            // A timeout, for one, leaves the position invalid; the throw leads to the log line and
            // the alert below.
            if (!reader.position().isValid())
                throw std::runtime_error("no position could be read");
            const QString mapSearch = chat->context()
                                          .preferences()
                                          .getString(QStringLiteral("map_search_url"))
                                          .value_or(QString::fromLatin1(kDefaultMapSearchUrl));
            const QGeoCoordinate where = reader.position().coordinate();
            const ChatProvider::SealedText sealed
                = co_await chat->sealTypedText(locationText(mapSearch, where.latitude(), where.longitude()));
            if (!chat)
                co_return;
            SendMessageRequest request;
            request.text = sealed.text;
            request.messageType = QStringLiteral("text");
            if (chat->isGroup())
                request.groupId = chat->groupId();
            else
                request.receiverId = chat->peerId();
            request.topicId = chat->topicId();
            co_await chat->api().sendMessage(request);
            detach(hapticConfirm(), QStringLiteral("MessageComposer: location pulse"));
            // Sending was a wait as well, so the chat may be gone by now although the message went
            // out.
            if (chat)
                detach(chat->refreshMessages(), QStringLiteral("MessageComposer: refresh after location"));
        }
    } catch (const std::exception &error) {
        // Failures to seal or to send, thrown as std::exception, arrive here too; the busy mark is
        // still cleared afterwards.
        qCWarning(lcConversation).noquote() << "MessageComposer: location not shared:" << error.what();
        detach(hapticAlert(), QStringLiteral("MessageComposer: location alert"));
    }
    if (chat)
        chat->setBusy(false);
}

QCoro::Task<void> shareLocationFromDevice(ChatProvider &chat)
{
    // Made without a parent, so the unique_ptr is the one owner. It lives in the coroutine's frame
    // until shareLocation has finished, and a null source simply shares nothing.
    std::unique_ptr<QGeoPositionInfoSource> source(defaultPositionSource(nullptr));
    co_await shareLocation(chat, source.get());
}

#include "share_location.moc"
