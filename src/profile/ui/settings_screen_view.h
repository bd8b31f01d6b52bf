#pragma once

#include <QObject>
#include <QString>

#include <functional>

class AppContext;

// The state of the user's settings page, without widgets: who is signed in,
// the home screen's own sign-out, and the texts in the UI language.
// changed() fires when the UI language changes.
class SettingsScreenView : public QObject
{
    Q_OBJECT
public:
    SettingsScreenView(AppContext &context, qint64 myId, QString myName, std::function<void()> onLogout,
        QObject *parent = nullptr);

    AppContext &context() const { return m_context; }
    qint64 myId() const { return m_myId; }
    const QString &myName() const { return m_myName; }
    const std::function<void()> &onLogout() const { return m_onLogout; }
    // The text of a key in the UI language.
    QString text(const QString &key) const;

signals:
    void changed();

private:
    AppContext &m_context;
    qint64 m_myId;
    QString m_myName;
    std::function<void()> m_onLogout;
};
