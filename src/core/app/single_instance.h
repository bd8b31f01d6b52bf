#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>

#include <optional>

class QLocalServer;
class QLocalSocket;

// One running copy of the client per user session and box folder. The
// running copy listens on a local socket that only its user can reach; a
// later start hands its deep link (or just "come to the front") to it and
// ends. What arrives is only a text: the receiver decides whether it is a
// link it opens.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    static constexpr int kMaxMessageBytes = 4096;

    explicit SingleInstance(QString serverName, QObject *parent = nullptr);
    ~SingleInstance() override;

    // The socket of the copy that keeps the box in boxFolder: in the user's
    // private runtime folder (a named pipe on Windows).
    static QString serverName(const QString &boxFolder);

    const QString &name() const { return m_name; }
    // Starts listening. False when another copy already listens; a socket
    // file left by a copy that crashed is replaced.
    bool listen();
    bool isListening() const;

    // Hands linkText (empty: none) to the copy that listens on serverName;
    // true once it confirmed. False when none listens or it does not answer
    // within timeoutMs.
    static QCoro::Task<bool> handOff(QString serverName, QString linkText, int timeoutMs = 3000);

signals:
    // A later start asked for the window; linkText is its link, or empty.
    void activated(const QString &linkText);

private:
    void onNewConnection();
    void onReadyRead(QLocalSocket *socket);

    QString m_name;
    QLocalServer *m_server;
};
