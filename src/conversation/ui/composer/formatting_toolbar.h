#pragma once

#include <QPointer>
#include <QWidget>

class FormatToggleButton;
class QGraphicsOpacityEffect;
class QHBoxLayout;
class QPushButton;
class QVariantAnimation;
class RichTextController;

// The toolbar's own state: the selected tab (0 "Шрифт", 1 "Абзац", 2 "Стиль",
// 3 "Вставка"). It starts at 0 each time the toolbar is shown.
struct FormattingToolbarView
{
    int selectedTab = 0;
};

// The full formatting toolbar over the composer: four tabs and a clear-all
// button above one scrolling row of the selected tab's controls. Nothing in
// it takes the keyboard focus. The active flags follow the selection's style.
class FormattingToolbar : public QWidget
{
    Q_OBJECT
public:
    explicit FormattingToolbar(RichTextController &controller, QWidget *parent = nullptr);

    static const QStringList &tabNames();
    int selectedTab() const { return m_view.selectedTab; }
    void selectTab(int tab);
    // Reads the active flags from the selection again.
    void refresh();

    QList<FormatToggleButton *> controls() const { return m_controls; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildControls();
    void addControl(
        char16_t icon, const QString &tooltip, const QString &activeKey, std::function<void()> action);
    void addSeparator();

    QPointer<RichTextController> m_controller;
    FormattingToolbarView m_view;
    QList<QPushButton *> m_tabs;
    QWidget *m_row;
    QHBoxLayout *m_rowLayout;
    QList<FormatToggleButton *> m_controls;
    QList<QString> m_activeKeys;
    QGraphicsOpacityEffect *m_fade;
    QVariantAnimation *m_entrance;
};
