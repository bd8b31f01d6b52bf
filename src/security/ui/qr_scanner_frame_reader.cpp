#include "security/ui/qr_scanner_frame_reader.h"

#include "core/async/clock.h"
#include "platform/qr_code_reader.h"

#include <QImage>
#include <QThreadPool>

QrScannerFrameReader::QrScannerFrameReader(Clock &clock, QString acceptedPrefix, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
    , m_prefix(std::move(acceptedPrefix))
    , m_worker(std::make_unique<QThreadPool>())
{
    // One frame at a time: a second thread would only read frames that are
    // already old.
    m_worker->setMaxThreadCount(1);
}

QrScannerFrameReader::~QrScannerFrameReader()
{
    // The worker posts its answer to this object; once it is done, the
    // answer still queued goes with the object.
    m_worker->waitForDone();
}

bool QrScannerFrameReader::offer(const QImage &frame)
{
    if (m_ended || m_reading || frame.isNull())
        return false;
    const qint64 now = m_clock.nowMs();
    if (m_lastTakenMs && now - *m_lastTakenMs < kInterval.count())
        return false;
    m_lastTakenMs = now;
    m_reading = true;
    m_worker->start([this, frame] {
        const QStringList codes = QrCodeReader::decodeScaled(frame, QrCodeReader::kMaxScanSide);
        QMetaObject::invokeMethod(
            this, [this, codes] { onRead(codes); }, Qt::QueuedConnection);
    });
    return true;
}

void QrScannerFrameReader::resume()
{
    m_ended = false;
}

void QrScannerFrameReader::onRead(const QStringList &codes)
{
    m_reading = false;
    QStringList accepted;
    for (const QString &code : codes)
        if (!code.isEmpty() && code.startsWith(m_prefix))
            accepted.append(code);
    if (!accepted.isEmpty())
        m_ended = true;
    Q_EMIT frameRead(int(codes.size()));
    if (!accepted.isEmpty())
        Q_EMIT detected(accepted);
}
