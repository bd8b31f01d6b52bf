#pragma once

#include <QObject>
#include <QUrl>

#include <optional>

// Where links reach the client: the link it was started with and, later,
// links that other starts of the program hand over.
class DeepLinkSource : public QObject
{
    Q_OBJECT
public:
    explicit DeepLinkSource(QObject *parent = nullptr);

    std::optional<QUrl> initialLink() const { return m_initial; }
    void setInitialLink(std::optional<QUrl> link) { m_initial = std::move(link); }

    // A link that arrived while the client runs.
    void deliver(const QUrl &link);

signals:
    void linkReceived(const QUrl &link);

private:
    std::optional<QUrl> m_initial;
};
