#pragma once

#include <QCoro/QCoroTask>
#include <QWidget>

class AppContext;
class MaterialButton;
class QPlainTextEdit;

// Asks for the 12-word recovery phrase at sign-in and restores the private
// key from it. Shown with Navigator::showDialog (not dismissible); it closes
// with the stored private key text, or empty on "Отмена". A phrase that is
// not accepted keeps it open for another try.
class PhraseRestoreDialog : public QWidget
{
    Q_OBJECT
public:
    explicit PhraseRestoreDialog(AppContext *context, QWidget *parent = nullptr);

    QPlainTextEdit *phraseField() const { return m_field; }
    bool isRestoring() const { return m_restoring; }

    QCoro::Task<void> confirm();
    void cancel();

private:
    AppContext *m_context;
    QPlainTextEdit *m_field;
    MaterialButton *m_restoreButton;
    bool m_restoring = false;
};
