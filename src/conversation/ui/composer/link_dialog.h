#pragma once

#include "richtext/rich_text_selection.h"

#include <QPointer>
#include <QWidget>

class FormTextField;
class RichTextController;

// "Вставить ссылку": the link's visible text (first the selected text) and
// its address. The selection is captured when the dialog opens, so the link
// goes where the user pointed even if the selection moves meanwhile.
// "Добавить" with a blank address keeps the dialog open.
class LinkDialog : public QWidget
{
    Q_OBJECT
public:
    LinkDialog(RichTextController &controller, QWidget *parent = nullptr);

    FormTextField *textField() const { return m_text; }
    FormTextField *addressField() const { return m_address; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void add();

    QPointer<RichTextController> m_controller;
    RichTextSelection m_selection;
    FormTextField *m_text;
    FormTextField *m_address;
};

// Nothing happens while the editor holds no selection.
void showLinkDialog(QWidget *context, RichTextController &controller);
