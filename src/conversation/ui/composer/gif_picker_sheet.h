#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <optional>

class AppContext;
class ChatProvider;
class GifSearchClient;
class QGridLayout;
class QLineEdit;
class QStackedWidget;

// The GIF picker: a search field over a two-column grid of the service's
// GIFs, trending ones first. Its state lives as long as the sheet: each
// opening asks for the trending list exactly once (none again after a failure
// or an empty answer). A picked GIF is sent to the chat as an image whose file
// is the GIF's own address.
class GifPickerSheet : public QWidget
{
    Q_OBJECT
public:
    // windowHeight: the sheet opens at 60 % of it.
    GifPickerSheet(AppContext &context, ChatProvider &chat, int windowHeight, QWidget *parent = nullptr);
    ~GifPickerSheet() override;

    static constexpr int kColumns = 2;
    static constexpr int kCellHeight = 120;

    bool gifsLoading() const { return m_gifsLoading; }
    const QStringList &gifUrls() const { return m_gifUrls; }
    bool trendingRequested() const { return m_trendingRequested; }
    QLineEdit *searchField() const { return m_search; }
    // The grid's cells, in order.
    QList<QWidget *> cells() const;

    // The service's trending GIFs into the grid; a failure only ends loading.
    QCoro::Task<void> trendingGifs();
    // A blank text does nothing; otherwise the grid gives way to the progress
    // indicator until the answer replaces it (a failure brings it back).
    QCoro::Task<void> searchGifs(QString text);

private:
    void takeAnswer(const std::optional<QStringList> &urls);
    void showState();
    void pick(const QString &url);

    AppContext &m_context;
    QPointer<ChatProvider> m_chat;
    GifSearchClient *m_client;
    QLineEdit *m_search;
    QStackedWidget *m_area;
    QWidget *m_grid;
    QGridLayout *m_gridLayout;
    bool m_gifsLoading = false;
    QStringList m_gifUrls;
    bool m_trendingRequested = false;
};
