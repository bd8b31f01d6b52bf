#include "app_entry.h"

#include <QApplication>
#include <QMainWindow>

int velmoraAppMain(int argc, char **argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velmora"));
    QApplication::setOrganizationName(QStringLiteral("Velmora"));

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Velmora"));
    window.setGeometry(10, 10, 1280, 720);
    window.show();
    return application.exec();
}
