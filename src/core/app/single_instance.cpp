#include "core/app/single_instance.h"
#include "core/core_log.h"

#include <QCoro/QCoroLocalSocket>
#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>

namespace {

// "link <text>\n" carries a link, "show\n" only asks for the window; the
// receiver answers "ok\n".
const QByteArray kLinkCommand = "link ";
const QByteArray kShowCommand = "show";
const QByteArray kAnswer = "ok\n";
constexpr int kReceiveTimeoutMs = 3000;

} // namespace

SingleInstance::SingleInstance(QString serverName, QObject *parent)
    : QObject(parent)
    , m_name(std::move(serverName))
    , m_server(new QLocalServer(this))
{
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::serverName(const QString &boxFolder)
{
    const QByteArray folder = QDir(boxFolder).absolutePath().toUtf8();
    const QString hash
        = QString::fromLatin1(QCryptographicHash::hash(folder, QCryptographicHash::Sha256).toHex().left(16));
#ifdef Q_OS_WIN
    // Pipe names are global: the user's name keeps sessions of two users apart.
    return QStringLiteral("velmora-%1-%2").arg(qEnvironmentVariable("USERNAME"), hash);
#else
    // Qt makes this folder the user's own (mode 0700) when it has to create it.
    QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        runtime = QDir::tempPath();
    return runtime + QStringLiteral("/velmora-") + hash + QStringLiteral(".sock");
#endif
}

bool SingleInstance::isListening() const
{
    return m_server->isListening();
}

bool SingleInstance::listen()
{
    if (m_server->isListening())
        return true;
    // Listening with access options puts a new socket over an existing
    // file, so a live copy has to be asked first; a copy that crashed left
    // a file that accepts no connection.
    QLocalSocket probe;
    probe.connectToServer(m_name);
    if (probe.waitForConnected(500)) {
        probe.abort();
        return false;
    }
    if (!m_server->listen(m_name) && m_server->serverError() == QAbstractSocket::AddressInUseError) {
        QLocalServer::removeServer(m_name);
        m_server->listen(m_name);
    }
    if (!m_server->isListening())
        qCWarning(lcCore, "SingleInstance: cannot listen for later starts: %s",
            qPrintable(m_server->errorString()));
    return m_server->isListening();
}

void SingleInstance::onNewConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        // A peer that never finishes its line is dropped.
        QTimer::singleShot(kReceiveTimeoutMs, socket, [socket] { socket->abort(); });
        if (socket->bytesAvailable() > 0)
            onReadyRead(socket);
    }
}

void SingleInstance::onReadyRead(QLocalSocket *socket)
{
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > kMaxMessageBytes)
            socket->abort();
        return;
    }
    const QByteArray line = socket->readLine(kMaxMessageBytes + 1).trimmed();
    QString linkText;
    if (line.startsWith(kLinkCommand))
        linkText = QString::fromUtf8(line.mid(kLinkCommand.size())).trimmed();
    else if (line != kShowCommand) {
        socket->abort();
        return;
    }
    socket->write(kAnswer);
    socket->disconnectFromServer();
    emit activated(linkText);
}

QCoro::Task<bool> SingleInstance::handOff(QString serverName, QString linkText, int timeoutMs)
{
    QLocalSocket socket;
    const std::chrono::milliseconds timeout(timeoutMs);
    // Without a listener the connect fails at once; only a busy listener
    // leaves it pending.
    socket.connectToServer(serverName);
    if (socket.state() == QLocalSocket::ConnectingState)
        co_await qCoro(socket).waitForConnected(timeout);
    if (socket.state() != QLocalSocket::ConnectedState)
        co_return false;
    QByteArray message = linkText.isEmpty() ? kShowCommand : kLinkCommand + linkText.toUtf8();
    // A link is one line: a line break inside it would end the message early.
    message.replace('\n', ' ').replace('\r', ' ');
    if (message.size() > kMaxMessageBytes)
        co_return false;
    socket.write(message + '\n');
    QByteArray answer;
    while (!answer.endsWith('\n')) {
        if (socket.bytesAvailable() == 0 && !co_await qCoro(socket).waitForReadyRead(timeout))
            co_return false;
        answer += socket.readAll();
        if (answer.size() > kAnswer.size())
            co_return false;
    }
    co_return answer == kAnswer;
}
