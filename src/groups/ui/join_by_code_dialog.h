/*
 * Declares a dialog that keeps only widgets and its arguments, while the code being typed and the
 * state of the request live in its view object. The accessors hand out the inner parts without
 * giving up ownership.
 */
#pragma once

#include "home/home_routes.h"

#include <QCoro/QCoroTask>
#include <QWidget>

class AppContext;
class FormTextField;
class JoinByCodeDialogView;
class MaterialButton;

// "Вступить по коду": one field for an invite code and the join button. It
// shows its JoinByCodeDialogView.
class JoinByCodeDialog : public QWidget
{
    Q_OBJECT
public:
    JoinByCodeDialog(AppContext &context, JoinByCodeDialogArguments arguments, QWidget *parent = nullptr);

    JoinByCodeDialogView &view() const { return *m_view; }
    FormTextField *codeField() const { return m_code; }
    MaterialButton *joinButton() const { return m_join; }

    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<void> focusCode();
    void onViewChanged();
    void onJoined(const QString &message);

    JoinByCodeDialogArguments m_arguments;
    JoinByCodeDialogView *m_view;
    FormTextField *m_code;
    MaterialButton *m_join;
    // Set at the first show that finds a Navigator; later shows then skip the close watch and the
    // focus move.
    bool m_watching = false;
};
