/*
 * Runs a relay server as a child process for as long as the object lives. start() picks a port,
 * launches the server and polls its collected output until it reports ready; the destructor kills
 * it. port() is 0 until start() has run.
 */
#pragma once

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>

// coturn's turnserver on 127.0.0.1 with one long-term user, for the tests'
// own TURN relay (the package's system service stays off). Its log is read
// from its output.
class TestTurnServer
{
public:
    TestTurnServer(QString user, QString password)
        : m_user(std::move(user))
        , m_password(std::move(password))
    { }
    ~TestTurnServer()
    {
        // Waiting here lets the process end before m_dir, which holds its database, is removed.
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    static bool available() { return !QStandardPaths::findExecutable(QStringLiteral("turnserver")).isEmpty(); }

    // Starts it on a free port; false when it does not come up.
    bool start()
    {
        QUdpSocket probe;
        // Port 0 lets the system choose a free one; the probe is closed so that the server can
        // bind it.
        probe.bind(QHostAddress::LocalHost, 0);
        m_port = probe.localPort();
        probe.close();
        const QString dir = m_dir.path();
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(QStringLiteral("turnserver"),
            {QStringLiteral("-n"), QStringLiteral("--listening-ip=127.0.0.1"), QStringLiteral("--relay-ip=127.0.0.1"),
                QStringLiteral("--listening-port=%1").arg(m_port), QStringLiteral("--min-port=49160"),
                QStringLiteral("--max-port=49400"), QStringLiteral("--lt-cred-mech"),
                QStringLiteral("--user=%1:%2").arg(m_user, m_password), QStringLiteral("--realm=velmora.test"),
                QStringLiteral("--no-tls"), QStringLiteral("--no-dtls"), QStringLiteral("--no-cli"),
                QStringLiteral("--allow-loopback-peers"), QStringLiteral("-m"), QStringLiteral("1"),
                QStringLiteral("--userdb=%1/turndb").arg(dir), QStringLiteral("--pidfile=%1/turn.pid").arg(dir),
                QStringLiteral("--log-file=stdout"), QStringLiteral("--verbose")});
        return QTest::qWaitFor([this] { return log().contains(QLatin1String("Total General servers")); }, 10000);
    }

    quint16 port() const { return m_port; }
    QString log()
    {
        // readAll() hands out each piece once, so the text is gathered in m_log for later calls.
        m_log += QString::fromUtf8(m_process.readAll());
        return m_log;
    }

private:
    QString m_user;
    QString m_password;
    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
    QString m_log;
};
