#pragma once

#include <QCoro/QCoroTask>
#include <QWidget>

#include <optional>

class AppContext;
class MaterialButton;
class QPlainTextEdit;
class QVBoxLayout;
class StatusScreen;

// The content and state of a StatusScreen: the notice, and for a ban the
// appeal panel (editing, sending, sent) and the switch to another account.
class StatusScreenView : public QWidget
{
    Q_OBJECT
public:
    StatusScreenView(AppContext &context, StatusScreen *screen);

    bool isSending() const { return m_isSending; }
    bool appealSent() const { return m_appealSent; }

    void build();
    QCoro::Task<void> sendAppeal();
    void switchAccount();
    void openUpdateLink();

    // "пожизненно" for a permanent ban, else "до " with the local day,
    // month, year, hour and minute; an end that is no date is shown as written.
    static QString banTerm(const std::optional<QString> &until);
    static QString banMessage(const std::optional<QString> &reason, const std::optional<QString> &until);

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void buildAppealPanel();
    void setSending(bool sending);
    void startEntrance();

    AppContext &m_context;
    StatusScreen *m_screen;
    QVBoxLayout *m_column = nullptr;
    QWidget *m_badge = nullptr;
    QWidget *m_appealPanel = nullptr;
    QVBoxLayout *m_appealLayout = nullptr;
    QPlainTextEdit *m_appealField = nullptr;
    MaterialButton *m_appealButton = nullptr;
    bool m_isSending = false;
    bool m_appealSent = false;
    bool m_rebuilding = false;
};
