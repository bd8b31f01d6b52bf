#pragma once

#include <QObject>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

class Clock;
class QImage;
class QThreadPool;

// The camera path of the QR scanner. It takes a frame at most every 150 ms
// on the context's clock, and only while no other frame is being read; the
// frame is scaled so that its longer side is at most 800 pixels and decoded
// on a worker thread, so the UI thread only hands frames over however slow
// the machine. The first frame with an accepted code ends the scan:
// detected() once, and no frame is taken until resume().
class QrScannerFrameReader : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kInterval { 150 };

    // Codes are accepted when their text begins with `acceptedPrefix`; any
    // code is when it is empty.
    QrScannerFrameReader(Clock &clock, QString acceptedPrefix, QObject *parent = nullptr);
    // Waits for the frame being read: its answer is for this object only.
    ~QrScannerFrameReader() override;

    // Whether the frame was taken to be read; skipped inside the 150 ms
    // after the last taken frame, while one is read, and once the scan ended.
    bool offer(const QImage &frame);
    // Scans again, after the handler of a code has given it up.
    void resume();
    bool isScanning() const { return !m_ended; }

Q_SIGNALS:
    // The accepted codes of the first frame that had any.
    void detected(const QStringList &codes);
    // After each taken frame has been read, with the number of codes found
    // in it (accepted or not).
    void frameRead(int codesFound);

private:
    void onRead(const QStringList &codes);

    Clock &m_clock;
    QString m_prefix;
    std::unique_ptr<QThreadPool> m_worker;
    std::optional<qint64> m_lastTakenMs;
    bool m_reading = false;
    bool m_ended = false;
};
