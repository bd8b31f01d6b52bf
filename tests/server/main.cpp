// velmora_test_server: the local stand-in for the Velmora server.
//   velmora_test_server [--port N] [--port-file FILE]
// Listens on 127.0.0.1 (a free port unless --port is given), prints the
// address and writes the port number to FILE when asked.
#include "server/test_server.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSaveFile>

#include <cstdio>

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
    parser.addOption(portOption);
    parser.addOption(portFileOption);
    parser.process(app);

    bool ok = false;
    const uint port = parser.value(portOption).toUInt(&ok);
    if (!ok || port > 65535) {
        std::fprintf(stderr, "velmora_test_server: --port needs a number from 0 to 65535\n");
        return 2;
    }

    TestServer server;
    try {
        server.start(quint16(port));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }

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
    std::fflush(stdout);
    return app.exec();
}
