// velmora_test_server: the local stand-in for the Velmora server.
//   velmora_test_server [--port N] [--port-file FILE] [--user NAME --user-file FILE [--chats N]]
// Listens on 127.0.0.1 (a free port unless --port is given), prints the
// address and writes the port number to FILE when asked. With --user it
// starts with that user signed up and N other users who each wrote to it
// (a home list to show), and writes "<id> <name> <token>" to the user file.
#include "server/test_messages.h"
#include "server/test_server.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSaveFile>

#include <cstdio>

// Arguments are checked before anything starts: a bad one exits with 2, while a failed start or an
// unwritable file exits with 1. Seeding comes before the event loop runs, so a client's first
// request already finds the user and its chats.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velmora_test_server"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Local test server of the Velmora client"));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"),
        QStringLiteral("Port to listen on (0: any free one)."), QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption portFileOption(QStringLiteral("port-file"),
        QStringLiteral("Write the chosen port to this file."), QStringLiteral("FILE"));
    const QCommandLineOption userOption(QStringLiteral("user"),
        QStringLiteral("Start with this user signed up."), QStringLiteral("NAME"));
    const QCommandLineOption userFileOption(QStringLiteral("user-file"),
        QStringLiteral("Write the user's id, name and login token to this file."), QStringLiteral("FILE"));
    const QCommandLineOption chatsOption(QStringLiteral("chats"),
        QStringLiteral("Users who wrote to the user (default 50)."), QStringLiteral("N"), QStringLiteral("50"));
    parser.addOption(portOption);
    parser.addOption(portFileOption);
    parser.addOption(userOption);
    parser.addOption(userFileOption);
    parser.addOption(chatsOption);
    // Prints the help or the error and ends the process itself for --help or an unknown option, so
    // the code below sees only known options.
    parser.process(app);

    bool ok = false;
    const uint port = parser.value(portOption).toUInt(&ok);
    // The upper limit matters because of the cast to quint16 below: 65536 would wrap to 0 and
    // quietly pick a free port.
    if (!ok || port > 65535) {
        std::fprintf(stderr, "velmora_test_server: --port needs a number from 0 to 65535\n");
        return 2;
    }

    const int chats = parser.value(chatsOption).toInt(&ok);
    if (!ok || chats < 0) {
        std::fprintf(stderr, "velmora_test_server: --chats needs a number from 0 up\n");
        return 2;
    }
    // True when exactly one of the two is given.
    if (parser.isSet(userOption) != parser.isSet(userFileOption)) {
        std::fprintf(stderr, "velmora_test_server: --user and --user-file go together\n");
        return 2;
    }

    TestServer server;
    try {
        server.start(quint16(port));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }

    if (parser.isSet(userOption)) {
        const TestServer::CreatedUser user = server.createUser(parser.value(userOption));
        TestMessages &messages = TestMessages::of(server);
        // Each message comes from a new user, so --chats 3 gives three conversations, "Message 1"
        // to "Message 3". The null group_id marks them as one-to-one, which is how the
        // conversation search recognises them.
        for (int i = 0; i < chats; ++i) {
            const qint64 from = server.createUser().id;
            messages.add({ { QStringLiteral("sender_id"), from }, { QStringLiteral("receiver_id"), user.id },
                { QStringLiteral("group_id"), QJsonValue::Null },
                { QStringLiteral("text"), QStringLiteral("Message %1").arg(i + 1) },
                { QStringLiteral("is_read"), 0 } });
        }
        // QSaveFile puts the content in place only at commit, so a script polling for the file
        // does not read half a line.
        QSaveFile file(parser.value(userFileOption));
        const QByteArray line = QByteArray::number(user.id) + ' ' + user.username.toUtf8() + ' '
            + user.token.toUtf8() + '\n';
        if (!file.open(QIODevice::WriteOnly) || file.write(line) < 0 || !file.commit()) {
            std::fprintf(stderr, "velmora_test_server: cannot write the user file\n");
            return 1;
        }
    }

    // Written after the user file, so a script that waits for the port file can read the user file
    // at once. The port comes from the server, not from the option, which may have been 0.
    if (parser.isSet(portFileOption)) {
        QSaveFile file(parser.value(portFileOption));
        if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray::number(server.port()) + '\n') < 0
            || !file.commit()) {
            std::fprintf(stderr, "velmora_test_server: cannot write the port file\n");
            return 1;
        }
    }
    std::printf("velmora_test_server: listening on %s\n", qPrintable(server.origin().toString()));
    std::printf("%u\n", unsigned(server.port()));
    // Output to a pipe is buffered and exec does not return while the server runs, so without the
    // flush a waiting parent process would not see the address.
    std::fflush(stdout);
    return app.exec();
}
