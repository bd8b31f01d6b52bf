#pragma once

#include <QPointer>
#include <QWidget>

class RichTextController;

// One row per family, drawn in that family ("Default" in the standard font).
// "Default" removes "font" from the selection, any other row writes its name;
// the sheet then closes.
class FontFamilySheet : public QWidget
{
    Q_OBJECT
public:
    explicit FontFamilySheet(RichTextController &controller, QWidget *parent = nullptr);

private:
    QPointer<RichTextController> m_controller;
};

void showFontFamilySheet(QWidget *context, RichTextController &controller);
