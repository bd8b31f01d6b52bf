#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

// What a confirmation asks: a title, a line of explanation and the action's
// button. The object names let tests (and screenshots) find each part.
struct Confirmation
{
    QString title;
    QString text;
    QString confirmText;
    QString cancelText = QStringLiteral("Отмена");
    QString dialogName = QStringLiteral("confirmDialog");
    QString confirmName = QStringLiteral("confirm");
    QString cancelName = QStringLiteral("cancel");
    // An action that destroys something is drawn in the error colour.
    bool destructive = true;
};

// The one confirmation dialog of the client: closes with true only through
// its action button; its cancel button closes with false.
class ConfirmDialog : public QWidget
{
    Q_OBJECT
public:
    explicit ConfirmDialog(const Confirmation &confirmation, QWidget *parent = nullptr);
};

// Shows the confirmation as a dialog of the navigator that holds `from` and
// completes when it has closed: true only when the user confirmed. A tap
// outside, the cancel button, or no navigator at all give false.
QCoro::Task<bool> askConfirmation(QWidget *from, Confirmation confirmation);
