#pragma once

#include <QWidget>

#include <functional>

class QAbstractButton;
class QLabel;
class QVariantAnimation;
class QuickActionCard;

// The right pane of the split view when it shows neither a chat nor a side
// screen: two soft circles, the application's mark, the greeting, a hint
// and three quick actions; with the list folded, a button that unfolds it.
class DesktopEmptyPane : public QWidget
{
    Q_OBJECT
public:
    struct Actions
    {
        std::function<void()> onQrCard;
        std::function<void()> onSavedMessages;
        std::function<void()> onAssistant;
        std::function<void()> onExpandChatList;
    };

    static constexpr int kIntroMs = 750;
    static constexpr int kCirclesMs = 1500;

    explicit DesktopEmptyPane(Actions actions, QWidget *parent = nullptr);

    void setGreeting(const QString &greeting);
    QString greeting() const;
    // The list column is folded: the unfold button shows.
    void setChatListCollapsed(bool collapsed);
    QAbstractButton *showListButton() const { return m_showList; }
    // Whether the mark is the fallback glyph (the picture is not shipped).
    bool usesFallbackMark() const { return m_mark.isNull(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void applyIntro(double ms);
    void placeShowList();

    Actions m_actions;
    QPixmap m_mark;
    QWidget *m_center = nullptr;
    QWidget *m_markArea = nullptr;
    QLabel *m_greeting = nullptr;
    QLabel *m_hint = nullptr;
    QWidget *m_cards = nullptr;
    QAbstractButton *m_showList = nullptr;
    QVariantAnimation *m_intro;
    QVariantAnimation *m_circles;
    QVariantAnimation *m_showListIn;
    double m_circleScale = 1;
    double m_markScale = 1;
    bool m_introDone = false;
};
