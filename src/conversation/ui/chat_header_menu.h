#pragma once

#include <QFrame>
#include <QList>

class ChatHeaderMenuRow;

// The chat menu: a popup with curved corners under the "more" button.
class ChatHeaderMenu : public QFrame
{
public:
    explicit ChatHeaderMenu(QWidget *parent);

    void addRow(ChatHeaderMenuRow *row);

protected:
    // Up and down walk the rows (round the ends), Return or Enter picks the
    // current one; Escape closes the popup as any popup.
    void keyPressEvent(QKeyEvent *event) override;
    // Later, not at once: a row's tap that hid the menu is still running.
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *) override;

private:
    QList<ChatHeaderMenuRow *> m_rows;
    int m_current = -1;
};
