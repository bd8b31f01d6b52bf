#pragma once

#include <QWidget>

class FormTextField;

// Puts the recovery phrase together from the three four-word parts that
// trusted contacts keep. Shown with Navigator::showDialog; closes with the
// three trimmed parts joined by single spaces, or empty on "Отмена". The
// joined text is not checked here: the recovery checks it.
class FriendPartsDialog : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 400;

    // screenWidth: the dialog takes 90 % of it, at most kMaxWidth.
    explicit FriendPartsDialog(int screenWidth, QWidget *parent = nullptr);

    FormTextField *part(int index) const { return m_parts[index]; }

    // A part left empty keeps the dialog open with a red message.
    void assemble();
    void cancel();

private:
    FormTextField *m_parts[3] = {};
};
