// The peer of the client's start-up: a bare Qt Widgets program that shows
// one empty window of the given size and waits to be stopped.
//
// Usage: bare_window [width] [height]
#include <QApplication>
#include <QWidget>

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const int width = arguments.size() > 1 ? arguments.at(1).toInt() : 800;
    const int height = arguments.size() > 2 ? arguments.at(2).toInt() : 600;
    QWidget window;
    window.resize(width, height);
    window.show();
    return QApplication::exec();
}
