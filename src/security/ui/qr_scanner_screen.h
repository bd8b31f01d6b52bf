#pragma once

#include <QImage>
#include <QStringList>
#include <QWidget>

class AppContext;
class CameraFeed;
class QLabel;
class QrScannerFrameReader;

// The full-screen page that reads a device link code: the camera picture
// filling the page with a 240 × 240 frame in its centre and, on the desktop,
// a button that reads a picked image file instead. The camera starts with
// the page; its frames are read by QrScannerFrameReader, and the first
// frame with an accepted code ends the camera's scan until
// resumeScanning(). Without a camera (or with a failing one) the page says
// "Камера недоступна" and keeps the button. Codes found go out through
// detected(): the camera's accepted ones, every code of a picked image.
class QrScannerScreen : public QWidget
{
    Q_OBJECT
public:
    // The camera accepts codes whose text begins with `acceptedPrefix` (any
    // code when empty) and keeps scanning past the others.
    explicit QrScannerScreen(AppContext &context, QString acceptedPrefix = {}, QWidget *parent = nullptr);
    ~QrScannerScreen() override;

    // Asks for an image file and reads the codes in it.
    void scanImageFile();
    // Reads the codes in a picture as a whole; public for the image path and
    // for tests.
    void scanImage(const QImage &image);
    // The camera scans again, after the handler of its code gave it up.
    void resumeScanning();

    bool isCameraAvailable() const { return m_cameraAvailable; }
    QrScannerFrameReader *frameReader() const { return m_reader; }

signals:
    void detected(const QStringList &codes);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void onFrame(const QImage &frame);
    void onCameraUnavailable();

    AppContext &m_context;
    QLabel *m_status;
    CameraFeed *m_camera = nullptr;
    QrScannerFrameReader *m_reader = nullptr;
    QImage m_preview;
    bool m_cameraAvailable = true;
};
