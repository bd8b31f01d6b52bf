#pragma once

#include "core/app/core_routes.h"
#include "core/async/lifetime.h"

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <optional>

class AppContext;
class ClockTimer;
class QKeyEvent;

// The state of the global search page: the typed query and what it parses
// to, the category and the three picks, the answers of the two searches,
// the keyboard selection and the recent searches. It holds no widgets; the
// page draws it and reports the user's edits to it.
//
// A query is free text plus the tokens "from:", "in:", "type:" and "date:".
// The tokens are read, shown as chip states and written back into the text,
// but only the free text ("a" for a query made of tokens alone) is sent:
// the server has no filters to take them.
//
// Searches may overlap (the debounce and a chip both start one); only the
// answers of the newest are applied, so an older, slower answer never
// replaces what the current text found.
class GlobalSearchScreenView : public QObject
{
    Q_OBJECT
public:
    static constexpr int kDebounceMs = 300;
    static constexpr int kMaxRecents = 15;
    static constexpr QLatin1StringView kRecentsKey { "velmora_recent_searches_v1" };

    // One row of the combined result list: a hit and its section.
    struct Hit
    {
        QJsonObject item;
        bool contact = true; // from "/search/"; else from "/search_global/"
    };

    GlobalSearchScreenView(AppContext &context, qint64 myId, QObject *parent = nullptr);
    ~GlobalSearchScreenView() override;

    // Reads the recent searches; the page calls it once when it is made.
    void init();
    // Cancels the pending search; answers still on their way are dropped.
    void dispose();
    bool isShown() const { return !m_lifetime.ended(); }

    AppContext &context() const { return m_context; }
    qint64 myId() const { return m_myId; }

    // --- the query ---
    // The user edited the field (or cleared it): the search runs with this
    // text kDebounceMs after the last edit.
    void onQueryChanged(const QString &text);
    QCoro::Task<void> runSearch(QString text);
    void parseQuery(const QString &text);
    // GET "/search_global/<text>" as it came; on any failure, or an answer
    // that is no list, the contacts' search of the same text.
    QCoro::Task<QJsonArray> searchGlobal(QString text);
    static bool matchesCategory(const QJsonObject &item, const QString &category);
    // Writes searchText and the picks back into the field and searches now.
    void applyFilters();

    // --- the picks (chips) ---
    // Each takes the pick, or drops it when it is the one held, then
    // rewrites the field and searches.
    void pickFrom(const QString &username);
    void pickType(const QString &type);
    void pickDate(const QString &period);
    // Drops the three picks and every token ("Сбросить все").
    void resetFilters();
    // The no-hits view's suggestion: the same, with another feedback.
    void resetAllFiltersSuggestion();
    void setCategory(const QString &category);
    void toggleFiltersVisible();

    // --- results, recents and the keyboard ---
    QCoro::Task<void> loadRecentSearches();
    QCoro::Task<void> saveRecentSearches();
    void rememberResult(const QJsonObject &item);
    void openResult(const QJsonObject &item);
    // `row`: a position among the recent searches the category shows.
    void removeRecent(int row);
    void clearRecents();
    // The key handler of the whole page: true when the key was taken.
    bool handleKey(const QKeyEvent &event);

    // --- what the page draws ---
    const QString &queryText() const { return m_queryText; }
    const QString &searchText() const { return m_searchText; }
    // In the order the keys were added (parsed: from, in, type, date).
    const QList<QPair<QString, QString>> &filters() const { return m_filters; }
    std::optional<QString> filter(const QString &key) const;
    const std::optional<QString> &fromFilter() const { return m_fromFilter; }
    const std::optional<QString> &typeFilter() const { return m_typeFilter; }
    const std::optional<QString> &dateFilter() const { return m_dateFilter; }
    bool hasPicks() const { return m_fromFilter || m_typeFilter || m_dateFilter; }
    const QString &category() const { return m_category; }
    const QJsonArray &contactResults() const { return m_contactResults; }
    const QJsonArray &globalResults() const { return m_globalResults; }
    // The category-filtered contact hits, then the global ones; kept up to
    // date with the results and the category, never built per paint.
    const QList<Hit> &combined() const { return m_combined; }
    bool isLoading() const { return m_isLoading; }
    int selectedIndex() const { return m_selectedIndex; }
    bool filtersVisible() const { return m_filtersVisible; }
    const QList<QJsonObject> &recentSearches() const { return m_recentSearches; }
    // The recent searches that the category admits, in their order.
    QList<QJsonObject> visibleRecents() const;
    // The sender chips: recent searches that are no group, in their order.
    QList<QJsonObject> senderCandidates() const;
    bool debouncePending() const;
    // Searches that sent requests so far (for tests and the benchmark).
    int searchesSent() const { return m_searchesSent; }

    // The row texts of a hit.
    static QString displayName(const QJsonObject &item); // "username", "name", "User"
    static QString senderLabel(const QJsonObject &item); // "username", "User"
    static bool isGroup(const QJsonObject &item); // "is_group" true only
    static bool isChannel(const QJsonObject &item); // "is_channel" true or 1
    static bool isBot(const QJsonObject &item); // "is_bot" true or 1
    // The chat a hit opens; nullopt when its "id" is no integer above 0.
    static std::optional<ChatScreenArguments> chatFor(const QJsonObject &item);

Q_SIGNALS:
    // The state changed: the page redraws.
    void changed();
    // The results or the category changed: the combined list is new.
    void resultsChanged();
    // The recent searches or the category changed.
    void recentsChanged();
    // The keyboard selection moved from `previous` to selectedIndex().
    void selectionChanged(int previous);
    // The program replaced the field's text (a chip, Escape): the page puts
    // it into the field, caret at the end, without it counting as an edit.
    void queryReplaced(const QString &text);
    void openChatRequested(const ChatScreenArguments &arguments);
    void errorShown(const QString &text);
    void closeRequested();

private:
    // A pick made while a debounced search waits: the field's text is
    // parsed first, so that what was just typed is kept.
    void settlePendingQuery();
    void clearPicks();
    void rebuildCombined();
    void setSelectedIndex(int index);

    AppContext &m_context;
    const qint64 m_myId;
    Lifetime m_lifetime;

    QString m_queryText;
    QString m_searchText;
    QList<QPair<QString, QString>> m_filters;
    std::optional<QString> m_fromFilter;
    std::optional<QString> m_typeFilter;
    std::optional<QString> m_dateFilter;
    QString m_category = QStringLiteral("all");
    QJsonArray m_contactResults;
    QJsonArray m_globalResults;
    QList<Hit> m_combined;
    bool m_isLoading = false;
    int m_selectedIndex = -1;
    ClockTimer *m_debounceTimer = nullptr;
    QString m_pendingText;
    bool m_filtersVisible = false;
    QList<QJsonObject> m_recentSearches;
    // Each search takes the next number; answers of any but the newest are dropped.
    quint64 m_searchSerial = 0;
    int m_searchesSent = 0;
};
