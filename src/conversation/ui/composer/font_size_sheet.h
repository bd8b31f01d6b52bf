#pragma once

#include <QPointer>
#include <QWidget>

class RichTextController;

// One row per size, its label ("48 pt") drawn bold at the size itself within
// 12 to 24 px. A row applies "size" to the selection and closes the sheet;
// there is no reset row (clearing the formatting removes the size).
class FontSizeSheet : public QWidget
{
    Q_OBJECT
public:
    explicit FontSizeSheet(RichTextController &controller, QWidget *parent = nullptr);

    static int labelPixelSize(int points);

private:
    QPointer<RichTextController> m_controller;
};

void showFontSizeSheet(QWidget *context, RichTextController &controller);
