#pragma once

#include <QHash>
#include <QJsonArray>
#include <QPoint>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QGraphicsOpacityEffect;
class QHBoxLayout;
class QScrollArea;
class QVariantAnimation;

// The strip of folder chips above both list pages: "Все чаты", one chip per
// folder (its icon, its name and, above 0, its unread total) and the buttons
// "Новая папка" and "Управление". A tap selects; the selection itself belongs
// to the home screen. The strip scrolls sideways by wheel and by a mouse
// drag, which then is no tap.
class FolderBar : public QWidget
{
    Q_OBJECT
public:
    using SelectAction = std::function<void(std::optional<qint64>)>;
    using Action = std::function<void()>;

    FolderBar(SelectAction onSelect, Action onCreate, Action onManage, QWidget *parent = nullptr);

    // Builds the chips again from the home's lists.
    void setFolders(const QJsonArray &folders, std::optional<qint64> selectedFolderId,
        const QJsonArray &users, const QJsonArray &groups);

    QScrollArea *scrollArea() const { return m_scroll; }

    static constexpr int kHeight = 48;
    static constexpr int kAppearMs = 250;
    static constexpr int kPillMs = 150;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void watch(QWidget *widget);
    void setAppearance(double progress);

    SelectAction m_onSelect;
    Action m_onCreate;
    Action m_onManage;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_strip = nullptr;
    QHBoxLayout *m_chips = nullptr;
    QGraphicsOpacityEffect *m_fade = nullptr;
    QVariantAnimation *m_appear = nullptr;
    bool m_appeared = false;
    // The totals on the pills last built, so that only a new pill pops in.
    QHash<qint64, qint64> m_shownUnread;
    // A drag with the left button: where it began, and whether it moved far
    // enough to scroll rather than tap.
    std::optional<QPoint> m_dragFrom;
    int m_dragScrollFrom = 0;
    bool m_dragging = false;
};
