#pragma once

#include <QStringList>
#include <QWidget>

class AppContext;
class QLabel;

// The full-screen page that reads a device link code: the camera picture
// with a 240 × 240 frame in its centre and, on the desktop, a button that
// reads a picked image file instead. Without a camera (or with a failing
// one) the page says "Камера недоступна" and keeps the button. Every code
// found goes out through detected().
class QrScannerScreen : public QWidget
{
    Q_OBJECT
public:
    explicit QrScannerScreen(AppContext &context, QWidget *parent = nullptr);

    // Asks for an image file and reads the codes in it.
    void scanImageFile();
    // Reads the codes in a picture as the camera path does; public for the
    // image path and for tests.
    void scanImage(const QImage &image);

signals:
    void detected(const QStringList &codes);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AppContext &m_context;
    QLabel *m_status;
};
