#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QJsonArray>
#include <QWidget>

#include <functional>
#include <optional>

class AppContext;
class QPainter;
class QPixmap;
class QVariantAnimation;
class QVBoxLayout;

// The application's mark ("icon1.png"; a null picture when it is not
// shipped) and its drawing in rect: the picture, else the fallback glyph.
QPixmap appMarkPicture();
void paintAppMark(QPainter &painter, const QRectF &rect, const QPixmap &picture, double glyphSize);

// What the side panel shows; it keeps none of it between builds.
struct DesktopSidePanelInputs
{
    bool isCompact = false;
    // The width when not compact, already within the handle's limits.
    double width = 240;
    bool isChatsSelected = false;
    bool isAssistantSelected = false;
    bool isSettingsSelected = false;
    QJsonArray folders;
    std::optional<qint64> selectedFolderId;
    QJsonArray users;
    QJsonArray groups;

    bool operator==(const DesktopSidePanelInputs &) const = default;
};

struct DesktopSidePanelActions
{
    std::function<void()> onChats;
    std::function<void()> onAssistant;
    std::function<void()> onSettings;
    std::function<void(std::optional<qint64>)> onSelectFolder;
    std::function<void()> onToggleCompact;
    std::function<void()> onCreateFolder;
    std::function<void()> onExpandChatList;
};

// One entry of the side panel (a destination or a folder), all drawn by the
// one routine: the icon (the selected one in the primary colour, else the
// accent or the secondary text colour), a red dot on it with a badge, and
// when not compact the label and the badge's red pill.
class SidePanelEntry : public QAbstractButton
{
    Q_OBJECT
public:
    struct Look
    {
        char16_t selectedIcon = 0;
        char16_t icon = 0;
        bool selected = false;
        QString label;
        std::optional<QColor> accent;
        std::optional<qint64> badge;
    };

    SidePanelEntry(Look look, bool compact, QWidget *parent = nullptr);

    const Look &look() const { return m_look; }
    bool isSelected() const { return m_look.selected; }
    std::optional<qint64> badge() const { return m_look.badge; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Look m_look;
    bool m_compact;
    QColor m_background;
    QVariantAnimation *m_fade;
};

// The leftmost column of the split view: the mark, the destinations (chats,
// assistant, settings), the way back to a folded list, the folders with
// their unread sums, and the toggle to an icon rail. Everything comes from
// the home; taps run the home's actions after the tap has ended, since they
// rebuild the panel.
class DesktopSidePanel : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kCompactWidth = 72;
    static constexpr int kWidthAnimationMs = 200;

    DesktopSidePanel(AppContext &context, DesktopSidePanelActions actions, QWidget *parent = nullptr);

    // Rebuilds when anything shown changed, and animates to the new width.
    void setInputs(const DesktopSidePanelInputs &inputs);
    const DesktopSidePanelInputs &inputs() const { return m_inputs; }
    // The width the panel is animating to.
    int targetWidth() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuild();
    QWidget *buildHeader();
    QWidget *buildFoldersHeading();
    QWidget *buildShowListEntry();
    QWidget *buildCompactToggle();
    SidePanelEntry *addEntry(const QString &name, SidePanelEntry::Look look, std::function<void()> action);
    void runAfterTap(std::function<void()> action);

    AppContext &m_context;
    DesktopSidePanelActions m_actions;
    DesktopSidePanelInputs m_inputs;
    bool m_built = false;
    bool m_builtCollapsed = false;
    QVBoxLayout *m_column;
    QWidget *m_content = nullptr;
    QWidget *m_body = nullptr;
    QVBoxLayout *m_entries = nullptr;
    QVariantAnimation *m_widthAnimation;
};
