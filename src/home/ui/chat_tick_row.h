#pragma once

#include <QAbstractButton>

class QBoxLayout;

// A compact row of a chat picker: the chat's name and a tick box at its end.
// A tap toggles it; the owner decides what the tick shows.
class ChatTickRow : public QAbstractButton
{
    Q_OBJECT
public:
    ChatTickRow(const QString &title, bool ticked, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static constexpr int kHeight = 40;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
};

// A small heading in capitals above a section of rows ("ЛИЧНЫЕ ДИАЛОГИ").
void addTickSectionHeading(QBoxLayout *column, const QString &text, QWidget *parent);
