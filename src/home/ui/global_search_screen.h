#pragma once

#include <QList>
#include <QWidget>

class AppContext;
class GlobalSearchDelegate;
class GlobalSearchRecentsModel;
class GlobalSearchResultsModel;
class GlobalSearchScreenView;
class LoadingList;
class QAbstractButton;
class QBoxLayout;
class QLabel;
class QLineEdit;
class QListView;
class QStackedWidget;
class QVariantAnimation;
class SearchChip;
class SearchBox;
struct ChatScreenArguments;

// The full-page search of the home: a search field, the category chips, a
// panel of filter chips, and below them placeholder rows while a search
// runs, the hits in two sections, a view for no hits, or the recent
// searches. A picked hit opens its chat on top of the page, which keeps its
// state underneath. Every key press of the page goes to the view's handler
// first (arrows move the selection, Enter opens it, Escape clears, then
// closes).
class GlobalSearchScreen : public QWidget
{
    Q_OBJECT
public:
    GlobalSearchScreen(AppContext &context, qint64 myId, QWidget *parent = nullptr);
    ~GlobalSearchScreen() override;

    GlobalSearchScreenView &view() const { return *m_view; }
    QLineEdit *searchField() const { return m_field; }
    QListView *resultsList() const { return m_results; }
    QListView *recentsList() const { return m_recents; }
    GlobalSearchResultsModel &resultsModel() const { return *m_resultsModel; }
    GlobalSearchDelegate &resultsDelegate() const { return *m_resultsDelegate; }
    QWidget *filterPanel() const { return m_filterPanel; }
    // The body shown now: loadingList, results, noHits, recents or intro.
    QWidget *currentBody() const;

    static constexpr int kPanelMs = 250;
    static constexpr int kFadeMs = 250;
    static constexpr int kPlaceholderRows = 6;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // Draws the page from the view's fields.
    void build();
    QWidget *makeHeader();
    QWidget *makeCategoryBar();
    QWidget *makeFilterPanel();
    QWidget *makeNoHits();
    QWidget *makeRecents();
    QWidget *makeIntro();
    void rebuildSenderChips();
    void showBody(QWidget *page);
    void animatePanel(bool open);
    void openChat(const ChatScreenArguments &arguments);
    void closePage();

    AppContext &m_context;
    GlobalSearchScreenView *m_view;
    SearchBox *m_box = nullptr;
    QLineEdit *m_field = nullptr;
    QAbstractButton *m_clear = nullptr;
    QList<SearchChip *> m_categoryChips;
    SearchChip *m_filtersChip = nullptr;
    QWidget *m_filterPanel = nullptr;
    QWidget *m_filterContent = nullptr;
    QVariantAnimation *m_panelAnimation = nullptr;
    bool m_panelOpen = false;
    QAbstractButton *m_resetFilters = nullptr;
    QBoxLayout *m_senderRow = nullptr;
    QLabel *m_noSenders = nullptr;
    QList<SearchChip *> m_senderChips;
    QList<SearchChip *> m_typeChips;
    QList<SearchChip *> m_dateChips;
    bool m_sendersStale = true;
    QStackedWidget *m_body = nullptr;
    LoadingList *m_loading = nullptr;
    QListView *m_results = nullptr;
    GlobalSearchResultsModel *m_resultsModel = nullptr;
    GlobalSearchDelegate *m_resultsDelegate = nullptr;
    QWidget *m_noHits = nullptr;
    QWidget *m_recentsPage = nullptr;
    QListView *m_recents = nullptr;
    GlobalSearchRecentsModel *m_recentsModel = nullptr;
    QLabel *m_noRecentMatches = nullptr;
    QWidget *m_intro = nullptr;
    bool m_painted = false;
};
