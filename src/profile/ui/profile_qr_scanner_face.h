#pragma once

#include <QByteArray>
#include <QImage>
#include <QStringList>
#include <QWidget>

class AppContext;
class CameraFeed;
class QAbstractButton;
class QLabel;
class QVariantAnimation;
class QrScannerFrameReader;
class MaterialButton;

// The scanner face of the QR card: the camera picture filling the area under
// the dimming mask with its hole and a moving scan line, the hint pill, and
// the torch and camera-switch buttons. Without a camera it says so and
// offers the image-file path instead. Every code found goes out through
// codesFound(): the camera keeps scanning, and the receiver decides what it
// has seen before.
class ProfileQrScannerFace : public QWidget
{
    Q_OBJECT
public:
    explicit ProfileQrScannerFace(AppContext &context, QWidget *parent = nullptr);
    ~ProfileQrScannerFace() override;

    bool isCameraAvailable() const { return m_cameraAvailable; }
    CameraFeed *camera() const { return m_camera; }
    // The camera shown now, among the machine's.
    QByteArray cameraId() const { return m_cameraId; }
    // Reads the codes of a picked image file.
    void scanImageFile();
    // The scan line's place from the top of the hole, 0 to 1.
    double scanLinePosition() const { return m_scanLine; }

Q_SIGNALS:
    void codesFound(const QStringList &codes);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    // The camera runs only while the face is shown.
    void setActive(bool active);
    void openCamera(const QByteArray &id);
    void closeCamera();
    void switchCamera();
    void onFrame(const QImage &frame);
    void onCameraUnavailable();
    void restyle();
    void placeControls();

    AppContext &m_context;
    CameraFeed *m_camera = nullptr;
    QByteArray m_cameraId;
    QrScannerFrameReader *m_reader = nullptr;
    QWidget *m_overlay = nullptr;
    QLabel *m_hint = nullptr;
    QLabel *m_status = nullptr;
    MaterialButton *m_openImage = nullptr;
    QAbstractButton *m_torch = nullptr;
    QAbstractButton *m_switch = nullptr;
    QVariantAnimation *m_scanAnimation = nullptr;
    QImage m_preview;
    double m_scanLine = 0;
    bool m_active = false;
    bool m_cameraAvailable = true;
};
