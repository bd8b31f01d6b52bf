#pragma once

#include <QPointer>
#include <QWidget>

class RichTextController;

// The palette of text colours ("color") or highlights ("background") as
// round swatches, and "Сбросить цвет". A choice applies to the selection and
// closes the sheet.
class ColorSheet : public QWidget
{
    Q_OBJECT
public:
    ColorSheet(RichTextController &controller, bool highlight, QWidget *parent = nullptr);

    QString key() const;

private:
    void apply(const QJsonValue &value);

    QPointer<RichTextController> m_controller;
    bool m_highlight;
};

void showColorSheet(QWidget *context, RichTextController &controller, bool highlight);
