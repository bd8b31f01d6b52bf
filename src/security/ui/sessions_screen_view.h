#pragma once

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class AppContext;
class QJsonValue;
class QWidget;

// The state and operations of a SessionsScreen, without widgets: the devices
// signed in to the account as the server lists them, and ending one of them.
class SessionsScreenView : public QObject
{
    Q_OBJECT
public:
    SessionsScreenView(AppContext &context, QWidget *screen);

    bool isLoading() const { return m_isLoading; }
    // The server's session objects, in its order.
    const QJsonArray &sessions() const { return m_sessions; }

    QCoro::Task<void> loadSessions();
    // Asks the server to end the session, then lists the sessions again; the
    // message says whether the server ended it.
    QCoro::Task<void> endSession(qint64 sessionId);

    // "dd.MM.yyyy HH:mm" in local time (a time with a zone is converted); a
    // text that is no date and time is given back as it is.
    static QString formatLastActive(const QString &text);
    // The lines of one tile. The activity line is none when "last_active" is
    // not text: there is nothing to show.
    static QString title(const QJsonValue &session);
    static QString addressLine(const QJsonValue &session);
    static std::optional<QString> activityLine(const QJsonValue &session);

signals:
    void changed();
    void ended();
    void endFailed(const QString &message);

private:
    bool shown() const;

    AppContext &m_context;
    QPointer<QWidget> m_screen;
    QJsonArray m_sessions;
    bool m_isLoading = true;
};
