#pragma once

#include <QJsonArray>
#include <QPointer>
#include <QWidget>

class GroupSettingsScreenView;
class NetworkImageCache;
class QStackedLayout;
class QVBoxLayout;

// The pending join requests of a group: a ring while they load, then one row
// per request with accept and reject, or "Нет активных заявок". It follows
// the page's state, so a resolution's reload shows at once.
class JoinRequestsDialog : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kBodyHeight = 300;

    JoinRequestsDialog(GroupSettingsScreenView &view, NetworkImageCache &images, QWidget *parent = nullptr);

private:
    void refresh();

    QPointer<GroupSettingsScreenView> m_view;
    NetworkImageCache &m_images;
    QStackedLayout *m_body = nullptr;
    QWidget *m_progress = nullptr;
    QWidget *m_list = nullptr;
    QVBoxLayout *m_rows = nullptr;
    QWidget *m_empty = nullptr;
    QJsonArray m_shown;
    bool m_built = false;
};
