#pragma once

#include "core/app/core_routes.h"
#include "core/ui/navigation/snack_bar.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QStringList>
#include <QWidget>

class AppContext;
class ClockTimer;
class ProfileQrScannerFace;
class ProfileQrScreenView;
class QLabel;
class QStackedWidget;
class SegmentedSwitch;


// The signed-in user's profile link as a QR code ("my code"), and a scanner
// that opens the profile behind another user's code. The scanner face's
// camera runs only while that face is shown.
class ProfileQrScreen : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMessageMs = 3000;
    static constexpr int kCodeSide = 220;

    ProfileQrScreen(AppContext &context, ProfileQrScreenArguments arguments, QWidget *parent = nullptr);
    ~ProfileQrScreen() override;

    ProfileQrScreenView *view() const { return m_view; }
    QString profileLink() const;
    QString displayHandle() const;

    void copyLink();
    // Replaces the message shown, if any, at once; 3 s on this screen only.
    void showMessage(const QString &text, bool isError = false);
    QCoro::Task<void> onDetect(QStringList detections);

    // The message on screen, or nullptr.
    SnackBar *currentMessage() const { return m_message; }
    // The scanner face, made the first time it is chosen.
    ProfileQrScannerFace *scannerFace() const { return m_scanner; }
    // The drawn code as the card shows it.
    QImage codeImage() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *buildTopBar();
    QWidget *buildMyCodeFace();
    void refresh();
    void openProfile(qint64 userId);
    void placeOverlays();
    void hideMessage();

    AppContext &m_context;
    ProfileQrScreenView *m_view;
    QStackedWidget *m_faces = nullptr;
    QWidget *m_myCodeFace = nullptr;
    ProfileQrScannerFace *m_scanner = nullptr;
    SegmentedSwitch *m_modes = nullptr;
    QWidget *m_busyLayer = nullptr;
    QWidget *m_codeView = nullptr;
    QPointer<SnackBar> m_message;
    ClockTimer *m_messageTimer = nullptr;
};
