#pragma once

#include "core/app/core_routes.h"
#include "profile/distinct_code_filter.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class AppContext;

// The two faces of the QR card.
enum class QrScreenMode { myCode, scanner };
// "QrScreenMode.myCode", "QrScreenMode.scanner".
QString qrScreenModeText(QrScreenMode mode);

// The state and operations of a ProfileQrScreen: the signed-in user's link as
// the card shows it, and the scanner's handling of codes found by the camera
// or in a picked image. It holds no widgets: the screen rebuilds on changed(),
// shows messageRequested() and opens the profile of profileFound().
//
// Once a code has opened a profile the scanner stays locked for the life of
// the screen: coming back to it must not open a second profile from whatever
// the camera sees.
class ProfileQrScreenView : public QObject
{
    Q_OBJECT
public:
    ProfileQrScreenView(AppContext &context, ProfileQrScreenArguments arguments, QObject *parent = nullptr);

    // Whether the screen is still shown; answers after it closed are dropped.
    void setShownCheck(std::function<bool()> shown) { m_shown = std::move(shown); }

    const ProfileQrScreenArguments &arguments() const { return m_arguments; }
    QString profileLink() const;
    // "@" and the handle, or "ID: " and the id.
    QString displayHandle() const;

    QrScreenMode mode() const { return m_mode; }
    void setMode(QrScreenMode mode);
    bool busy() const { return m_busy; }
    bool scanLocked() const { return m_scanLocked; }

    // Codes from the scanner: a text it reported before is dropped, so one
    // code held before the camera is looked up once.
    void onScannerCodes(const QStringList &codes);
    // Looks up the first profile link among `detections` and reports the user
    // found; ignored while a lookup runs or after a profile was opened.
    QCoro::Task<void> onDetect(QStringList detections);

Q_SIGNALS:
    void changed();
    void messageRequested(const QString &text, bool isError);
    void profileFound(qint64 userId);

private:
    bool shown() const { return !m_shown || m_shown(); }

    AppContext &m_context;
    ProfileQrScreenArguments m_arguments;
    std::function<bool()> m_shown;
    DistinctCodeFilter m_codes;
    QrScreenMode m_mode = QrScreenMode::myCode;
    bool m_busy = false;
    bool m_scanLocked = false;
};
