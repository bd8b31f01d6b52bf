#pragma once

#include "core/app/core_routes.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <optional>

class AppContext;

// The state and operations of a StatusScreen, without widgets: what the
// notice says, and for a ban the appeal (its text, sending, sent) and the
// switch to another account. changed() asks the screen to show the state
// again.
class StatusScreenView : public QObject
{
    Q_OBJECT
public:
    // Permanent bans are written as none, empty or "None" in until.
    StatusScreenView(AppContext &context, StatusScreenArguments arguments, QObject *parent = nullptr);

    AppContext &context() const { return m_context; }
    StatusType type() const { return m_arguments.type; }
    const std::optional<QString> &reason() const { return m_arguments.reason; }
    const std::optional<QString> &until() const { return m_arguments.until; }
    const std::optional<QString> &updateUrl() const { return m_arguments.updateUrl; }
    // The notice's title and text.
    QString title() const;
    QString message() const;

    bool isSending() const { return m_isSending; }
    bool appealSent() const { return m_appealSent; }
    const QString &appealText() const { return m_appealText; }
    // The text being written; not a change the screen needs to show.
    void setAppealText(const QString &text) { m_appealText = text; }
    // Whether the notice offers a download (an update address is known).
    bool hasUpdateLink() const;

    // Sends the trimmed appeal text (nothing when it is empty or a send runs).
    QCoro::Task<void> sendAppeal();
    // Forgets the preferences and asks for the login screen (signedOut()).
    void switchAccount();
    // Opens the update address in the browser when it is a web page.
    void openUpdateLink();

    // "пожизненно" for a permanent ban, else "до " with the local day,
    // month, year, hour and minute; an end that is no date is shown as written.
    static QString banTerm(const std::optional<QString> &until);
    static QString banMessage(const std::optional<QString> &reason, const std::optional<QString> &until);

signals:
    void changed();
    void appealFailed(const QString &message);
    void signedOut();

private:
    void setSending(bool sending);

    AppContext &m_context;
    StatusScreenArguments m_arguments;
    QString m_appealText;
    bool m_isSending = false;
    bool m_appealSent = false;
};
