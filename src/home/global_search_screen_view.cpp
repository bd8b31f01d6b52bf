/*
 * Runs the search page: typed text waits out a debounce, is parsed into filter tokens and free
 * text, and is sent to two searches whose answers become one list of hits. Filter picks take the
 * opposite way: they are written back into the query text, which is then searched at once.
 * m_combined is the list that rows, selection and Enter share, so it is rebuilt before
 * resultsChanged tells the models. Recent searches are kept newest first and stored in the
 * preferences after each change the user makes. Late answers are dropped by a lifetime guard and a
 * search serial.
 */
#include "home/global_search_screen_view.h"

#include "core/app/app_context.h"
#include "core/app/haptics.h"
#include "core/app/locale_provider.h"
#include "core/async/clock.h"
#include "core/async/clock_timer.h"
#include "core/async/detach.h"
#include "core/net/api_client.h"
#include "core/net/json_util.h"
#include "home/home_log.h"
#include "platform/preferences.h"

#include <QKeyEvent>
#include <QRegularExpression>

#include <algorithm>
#include <array>

namespace {

const QString kFrom = QStringLiteral("from");
const QString kIn = QStringLiteral("in");
const QString kType = QStringLiteral("type");
const QString kDate = QStringLiteral("date");

// A text the server sent under `key`; nullopt when it is absent or null
// (an empty text counts: it is what the server chose to send).
std::optional<QString> textOf(const QJsonObject &item, QLatin1StringView key)
{
    const QJsonValue value = item.value(key);
    if (value.isString() || value.isDouble() || value.isBool())
        return json::toText(value);
    return std::nullopt;
}

// Only objects are hits; anything else in an answer is dropped.
QJsonArray objectsOf(const QJsonArray &answer)
{
    QJsonArray hits;
    for (const QJsonValue &value : answer) {
        if (value.isObject())
            hits.append(value);
    }
    return hits;
}

void playHaptic(QCoro::Task<void> (*haptic)())
{
    detach(haptic(), QStringLiteral("GlobalSearchScreen: haptic"));
}

} // namespace

GlobalSearchScreenView::GlobalSearchScreenView(AppContext &context, qint64 myId, QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_myId(myId)
{ }

GlobalSearchScreenView::~GlobalSearchScreenView()
{
    dispose();
}

void GlobalSearchScreenView::init()
{
    // QCoro tasks start at once and this one never suspends, so recentsChanged fires before init()
    // returns; connect to it first.
    detach(loadRecentSearches(), QStringLiteral("GlobalSearchScreen: recent searches"));
}

void GlobalSearchScreenView::dispose()
{
    // Ending the lifetime makes searches already sent drop their answers; stopping the timer keeps
    // a waiting one from starting.
    m_lifetime.end();
    if (m_debounceTimer)
        m_debounceTimer->stop();
}

// --- the query ---

void GlobalSearchScreenView::onQueryChanged(const QString &text)
{
    m_queryText = text;
    m_pendingText = text;
    if (!m_debounceTimer) {
        m_debounceTimer = m_context.clock().createTimer(this);
        m_debounceTimer->setSingleShot(true);
        // Reads the member when it fires, not the text of the call that made the timer, so the
        // last text typed is searched.
        connect(m_debounceTimer, &ClockTimer::timeout, this, [this] {
            detach(runSearch(m_pendingText), QStringLiteral("GlobalSearchScreen: search"));
        });
    }
    m_debounceTimer->start(kDebounceMs);
    Q_EMIT changed();
}

bool GlobalSearchScreenView::debouncePending() const
{
    return m_debounceTimer && m_debounceTimer->isActive();
}

// Splits the text into filters and free text: "cat from:ann type:photo" gives the filters from=ann
// and type=photo and the search text "cat". Filters are listed in the order of kTokens, however
// they were typed. All earlier filters and picks are overwritten, so a pick must be written into
// the text to survive the next parse.
void GlobalSearchScreenView::parseQuery(const QString &text)
{
    static const std::pair<QString, QRegularExpression> kTokens[] = {
        { kFrom, QRegularExpression(QStringLiteral("from:\\s*([^\\s]+)")) },
        { kIn, QRegularExpression(QStringLiteral("in:\\s*([^\\s]+)")) },
        { kType, QRegularExpression(QStringLiteral("type:\\s*([^\\s]+)")) },
        { kDate, QRegularExpression(QStringLiteral("date:\\s*([^\\s]+)")) },
    };
    static const QRegularExpression kSpaces(
        QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);

    m_filters.clear();
    QString rest = text;
    for (const auto &[key, expression] : kTokens) {
        const QRegularExpressionMatch first = expression.match(rest);
        std::optional<QString> value;
        if (first.hasMatch()) {
            value = first.captured(1);
            m_filters.append({ key, *value });
            // Takes out every occurrence, though only the first one counts: "from:ann from:bob"
            // filters by ann and leaves no trace of bob in the free text.
            rest.remove(expression);
        }
        // Assigned even when empty, so a token deleted from the text clears its pick. "in" has no
        // pick and lives in m_filters only.
        if (key == kFrom)
            m_fromFilter = value;
        else if (key == kType)
            m_typeFilter = value;
        else if (key == kDate)
            m_dateFilter = value;
    }
    m_searchText = rest.trimmed().replace(kSpaces, QStringLiteral(" "));
}

QCoro::Task<void> GlobalSearchScreenView::runSearch(QString text)
{
    parseQuery(text);
    // Raised before the empty check, so clearing the query also makes an answer still on its way
    // out of date.
    const quint64 serial = ++m_searchSerial;
    if (m_searchText.isEmpty() && m_filters.isEmpty()) {
        m_contactResults = QJsonArray();
        m_globalResults = QJsonArray();
        m_isLoading = false;
        m_selectedIndex = -1;
        rebuildCombined();
        Q_EMIT resultsChanged();
        Q_EMIT changed();
        co_return;
    }
    m_isLoading = true;
    m_selectedIndex = -1;
    Q_EMIT changed();
    ++m_searchesSent;

    // Filters alone leave no free text: "type:photo" is sent as a search for "a".
    const QString q = m_searchText.isEmpty() ? QStringLiteral("a") : m_searchText;
    const LifeGuard guard = m_lifetime.guard();
    try {
        // Both tasks start before either is awaited, so the two requests overlap; the list changes
        // once, when both have answered.
        QCoro::Task<QJsonArray> contacts = m_context.api().searchUsers(q);
        QCoro::Task<QJsonArray> global = searchGlobal(q);
        const QJsonArray contactAnswer = co_await std::move(contacts);
        const QJsonArray globalAnswer = co_await std::move(global);
        // The guard comes first, since m_searchSerial cannot be read once the page is gone. If
        // search 5 began while 4 was waiting, the answer to 4 stops here.
        if (!guard.alive() || serial != m_searchSerial)
            co_return;
        m_contactResults = objectsOf(contactAnswer);
        m_globalResults = objectsOf(globalAnswer);
        m_isLoading = false;
        rebuildCombined();
        Q_EMIT resultsChanged();
        Q_EMIT changed();
    } catch (const std::exception &error) {
        qCWarning(lcHome).noquote() << "GlobalSearchScreen: Search error:" << error.what();
        // A failed older search must not end the loading state of a newer one. The earlier results
        // stay as they were.
        if (guard.alive() && serial == m_searchSerial) {
            m_isLoading = false;
            Q_EMIT changed();
        }
    }
}

// Asks the global search and falls back to the contacts' search when that throws or answers with
// no array. An empty array is a valid answer and is returned as it is. An exception from the
// fallback itself reaches runSearch().
QCoro::Task<QJsonArray> GlobalSearchScreenView::searchGlobal(QString text)
{
    // The client outlives this page: the fallback reaches it even when the
    // page has gone while the first answer was on its way.
    ApiClient &api = m_context.api();
    try {
        const QJsonValue answer = co_await api.get(QStringLiteral("/search_global/") + ApiClient::pathSegment(text));
        if (answer.isArray())
            co_return answer.toArray();
    } catch (const std::exception &) {
        // The contacts' search stands in below.
    }
    // Placed after the handler because C++ allows no co_await inside a catch block.
    co_return co_await api.searchUsers(text);
}

// The categories can overlap: a group marked as a bot is in "groups" and "bots" but not in
// "chats". A category not named here admits everything.
bool GlobalSearchScreenView::matchesCategory(const QJsonObject &item, const QString &category)
{
    if (category == QLatin1String("chats"))
        return !isGroup(item) && !isBot(item);
    if (category == QLatin1String("groups"))
        return isGroup(item);
    if (category == QLatin1String("bots"))
        return isBot(item);
    return true;
}

// Brings m_filters in line with the three picks, writes the whole query anew and searches it
// without a debounce. With the text "cat", an "in:work" filter and a type pick of photo, the query
// is "cat in:work type:photo"; "in" is kept because no pick governs it.
void GlobalSearchScreenView::applyFilters()
{
    const std::pair<const QString *, const std::optional<QString> *> picks[] = {
        { &kFrom, &m_fromFilter },
        { &kType, &m_typeFilter },
        { &kDate, &m_dateFilter },
    };
    for (const auto &entry : picks) {
        const QString &key = *entry.first;
        const std::optional<QString> &pick = *entry.second;
        const auto at = std::find_if(
            m_filters.begin(), m_filters.end(), [&key](const auto &filter) { return filter.first == key; });
        if (!pick) {
            if (at != m_filters.end())
                m_filters.erase(at);
        } else if (at != m_filters.end()) {
            at->second = *pick;
        } else {
            m_filters.append({ key, *pick });
        }
    }
    QString text = m_searchText;
    for (const auto &[key, value] : std::as_const(m_filters))
        text += u' ' + key + u':' + value;
    text = text.trimmed();
    m_queryText = text;
    Q_EMIT queryReplaced(text);
    Q_EMIT changed();
    detach(runSearch(text), QStringLiteral("GlobalSearchScreen: search"));
}

std::optional<QString> GlobalSearchScreenView::filter(const QString &key) const
{
    for (const auto &[k, value] : m_filters) {
        if (k == key)
            return value;
    }
    return std::nullopt;
}

// --- the picks ---

void GlobalSearchScreenView::settlePendingQuery()
{
    // Text still waiting for the timer has not been parsed, so applyFilters() would rebuild the
    // query from the previous search text and lose it. Callers do this before changing a pick,
    // because parseQuery() overwrites the picks.
    if (!debouncePending())
        return;
    m_debounceTimer->stop();
    parseQuery(m_pendingText);
}

void GlobalSearchScreenView::pickFrom(const QString &username)
{
    playHaptic(hapticTap);
    settlePendingQuery();
    m_fromFilter = m_fromFilter == username ? std::nullopt : std::optional<QString>(username);
    applyFilters();
}

void GlobalSearchScreenView::pickType(const QString &type)
{
    playHaptic(hapticTap);
    settlePendingQuery();
    m_typeFilter = m_typeFilter == type ? std::nullopt : std::optional<QString>(type);
    applyFilters();
}

void GlobalSearchScreenView::pickDate(const QString &period)
{
    playHaptic(hapticTap);
    settlePendingQuery();
    m_dateFilter = m_dateFilter == period ? std::nullopt : std::optional<QString>(period);
    applyFilters();
}

// Empties m_filters as well, since applyFilters() would otherwise keep an "in" filter, which no
// pick controls.
void GlobalSearchScreenView::clearPicks()
{
    m_fromFilter.reset();
    m_typeFilter.reset();
    m_dateFilter.reset();
    m_filters.clear();
}

void GlobalSearchScreenView::resetFilters()
{
    playHaptic(hapticAlert);
    // Free text typed just now is parsed first and so survives the reset: "cat type:photo" becomes
    // "cat".
    settlePendingQuery();
    clearPicks();
    applyFilters();
}

void GlobalSearchScreenView::resetAllFiltersSuggestion()
{
    playHaptic(hapticConfirm);
    settlePendingQuery();
    clearPicks();
    applyFilters();
}

void GlobalSearchScreenView::setCategory(const QString &category)
{
    playHaptic(hapticTap);
    m_category = category;
    m_selectedIndex = -1;
    rebuildCombined();
    Q_EMIT resultsChanged();
    Q_EMIT recentsChanged();
    Q_EMIT changed();
}

void GlobalSearchScreenView::toggleFiltersVisible()
{
    playHaptic(hapticConfirm);
    m_filtersVisible = !m_filtersVisible;
    Q_EMIT changed();
}

// --- results, recents and the keyboard ---

void GlobalSearchScreenView::rebuildCombined()
{
    m_combined.clear();
    // Contacts go first; the section titles and rowOfHit() of the results model depend on it. An
    // item found by both searches is listed in both sections.
    const std::array<std::pair<const QJsonArray *, bool>, 2> sections { {
        { &m_contactResults, true },
        { &m_globalResults, false },
    } };
    for (const auto &[list, contact] : sections) {
        for (const QJsonValue &value : *list) {
            const QJsonObject item = value.toObject();
            if (matchesCategory(item, m_category))
                m_combined.append(Hit { item, contact });
        }
    }
}

void GlobalSearchScreenView::setSelectedIndex(int index)
{
    const int previous = std::exchange(m_selectedIndex, index);
    Q_EMIT selectionChanged(previous);
}

QCoro::Task<void> GlobalSearchScreenView::loadRecentSearches()
{
    const QStringList stored = m_context.preferences().getStringList(QString(kRecentsKey)).value_or(QStringList());
    QList<QJsonObject> recents;
    for (const QString &text : stored) {
        // One damaged entry costs only itself: keeping the rest also keeps
        // the next save from storing an empty list over all of them.
        const std::optional<QJsonObject> item = json::parseObject(text.toUtf8());
        if (!item) {
            qCWarning(lcHome) << "GlobalSearchScreen: a stored recent search is no object; skipped";
            continue;
        }
        recents.append(*item);
        if (recents.size() == kMaxRecents)
            break;
    }
    m_recentSearches = recents;
    Q_EMIT recentsChanged();
    Q_EMIT changed();
    co_return;
}

QCoro::Task<void> GlobalSearchScreenView::saveRecentSearches()
{
    QStringList texts;
    for (const QJsonObject &item : std::as_const(m_recentSearches))
        texts.append(QString::fromUtf8(json::compact(item)));
    // A failed write is only logged: the list in memory stays as changed and the next save writes
    // it whole.
    try {
        m_context.preferences().setStringList(QString(kRecentsKey), texts);
    } catch (const PreferencesError &error) {
        qCWarning(lcHome).noquote() << "GlobalSearchScreen: recent searches not saved:" << error.what();
    }
    co_return;
}

void GlobalSearchScreenView::rememberResult(const QJsonObject &item)
{
    // The id alone is no key: user 5 and group 5 are different chats. A match is removed and the
    // fresh item put in front, so reopening a chat moves it up and updates its stored data.
    const QString id = json::toText(item.value(QLatin1String("id")));
    const QJsonValue group = item.value(QLatin1String("is_group"));
    m_recentSearches.removeIf([&](const QJsonObject &entry) {
        return json::toText(entry.value(QLatin1String("id"))) == id
            && entry.value(QLatin1String("is_group")) == group;
    });
    m_recentSearches.prepend(item);
    while (m_recentSearches.size() > kMaxRecents)
        m_recentSearches.removeLast();
    Q_EMIT recentsChanged();
    Q_EMIT changed();
    detach(saveRecentSearches(), QStringLiteral("GlobalSearchScreen: save recent searches"));
}

std::optional<ChatScreenArguments> GlobalSearchScreenView::chatFor(const QJsonObject &item)
{
    const std::optional<qint64> id = json::toInt(item.value(QLatin1String("id")));
    // A chat with peer 0, or a group chat without a group, reaches nobody.
    if (!id || *id <= 0)
        return std::nullopt;
    ChatScreenArguments arguments;
    arguments.isGroup = isGroup(item);
    arguments.isChannel = isChannel(item);
    if (arguments.isGroup)
        arguments.groupId = *id;
    else
        arguments.peerId = *id;
    arguments.title = textOf(item, QLatin1String("username"))
                          .value_or(textOf(item, QLatin1String("name")).value_or(QStringLiteral("Чат")));
    const QJsonValue avatar = item.value(QLatin1String("avatar_url"));
    if (avatar.isString())
        arguments.avatarUrl = avatar.toString();
    arguments.role = textOf(item, QLatin1String("role")).value_or(QStringLiteral("member"));
    return arguments;
}

void GlobalSearchScreenView::openResult(const QJsonObject &item)
{
    const std::optional<ChatScreenArguments> arguments = chatFor(item);
    // An item that cannot be opened is refused before rememberResult(), so it does not enter the
    // recents through here.
    if (!arguments) {
        playHaptic(hapticAlert);
        Q_EMIT errorShown(m_context.locale().translate(QStringLiteral("error")));
        return;
    }
    playHaptic(hapticConfirm);
    rememberResult(item);
    Q_EMIT openChatRequested(*arguments);
}

QList<QJsonObject> GlobalSearchScreenView::visibleRecents() const
{
    QList<QJsonObject> shown;
    for (const QJsonObject &item : m_recentSearches) {
        if (matchesCategory(item, m_category))
            shown.append(item);
    }
    return shown;
}

QList<QJsonObject> GlobalSearchScreenView::senderCandidates() const
{
    QList<QJsonObject> senders;
    for (const QJsonObject &item : m_recentSearches) {
        if (!isGroup(item))
            senders.append(item);
    }
    return senders;
}

void GlobalSearchScreenView::removeRecent(int row)
{
    playHaptic(hapticTap);
    int shown = -1;
    for (qsizetype i = 0; i < m_recentSearches.size(); ++i) {
        // `row` counts the visible recents only. With user, group, user under "chats", row 1 skips
        // the group, which is not counted, and removes index 2. A row beyond the visible ones
        // removes nothing.
        if (!matchesCategory(m_recentSearches.at(i), m_category) || ++shown != row)
            continue;
        m_recentSearches.removeAt(i);
        Q_EMIT recentsChanged();
        Q_EMIT changed();
        detach(saveRecentSearches(), QStringLiteral("GlobalSearchScreen: save recent searches"));
        return;
    }
}

void GlobalSearchScreenView::clearRecents()
{
    playHaptic(hapticAlert);
    m_recentSearches.clear();
    Q_EMIT recentsChanged();
    Q_EMIT changed();
    detach(saveRecentSearches(), QStringLiteral("GlobalSearchScreen: save recent searches"));
}

// True means the key was used up here, false leaves it to the caller. Held-down repeats are not
// handled.
bool GlobalSearchScreenView::handleKey(const QKeyEvent &event)
{
    if (event.type() != QEvent::KeyPress || event.isAutoRepeat())
        return false;
    const int n = int(m_combined.size());
    switch (event.key()) {
    case Qt::Key_Down:
        if (n > 0) {
            // With 3 hits, no selection (-1) gives 3 % 3 = 0 and the last hit (2) gives 6 % 3 = 0,
            // so Down wraps to the first.
            setSelectedIndex((m_selectedIndex + 1 + n) % n);
            playHaptic(hapticTap);
        }
        return true;
    case Qt::Key_Up:
        if (n > 0) {
            // From no selection (-1) this lands on n - 2, as the up key always has.
            setSelectedIndex(((m_selectedIndex - 1 + n) % n + n) % n);
            playHaptic(hapticTap);
        }
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (m_selectedIndex < 0 || m_selectedIndex >= n)
            return false;
        openResult(m_combined.at(m_selectedIndex).item);
        return true;
    case Qt::Key_Escape:
        // The first Escape empties the query and the next one, finding it empty, asks to close.
        if (m_queryText.isEmpty()) {
            Q_EMIT closeRequested();
            return true;
        }
        m_queryText.clear();
        Q_EMIT queryReplaced(QString());
        // Starts the debounce with an empty text, so the results go only when it ends; the picks
        // are cleared at once below.
        onQueryChanged(QString());
        clearPicks();
        Q_EMIT changed();
        playHaptic(hapticConfirm);
        return true;
    default:
        return false;
    }
}

// --- row texts ---

QString GlobalSearchScreenView::displayName(const QJsonObject &item)
{
    return textOf(item, QLatin1String("username"))
        .value_or(textOf(item, QLatin1String("name")).value_or(QStringLiteral("User")));
}

// Unlike displayName(), it ignores "name".
QString GlobalSearchScreenView::senderLabel(const QJsonObject &item)
{
    return textOf(item, QLatin1String("username")).value_or(QStringLiteral("User"));
}

bool GlobalSearchScreenView::isGroup(const QJsonObject &item)
{
    return json::isTrue(item.value(QLatin1String("is_group")));
}

bool GlobalSearchScreenView::isChannel(const QJsonObject &item)
{
    return json::isTrueOrOne(item.value(QLatin1String("is_channel")));
}

bool GlobalSearchScreenView::isBot(const QJsonObject &item)
{
    return json::isTrueOrOne(item.value(QLatin1String("is_bot")));
}
