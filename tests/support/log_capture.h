/*
 * Installs a static function as Qt's message handler for the whole process and puts the former one
 * back on destruction. Qt takes a plain function pointer with no object attached, so the handler
 * finds the living capture through a static pointer. A mutex guards the lines, as other threads
 * may add to them.
 */
#pragma once

#include <QList>
#include <QMutex>
#include <QString>
#include <QtGlobal>

// Collects every log line written while it lives (and still prints them),
// worker threads' lines too.
class LogCapture
{
public:
    LogCapture()
        : m_previous(qInstallMessageHandler(&LogCapture::handler))
    {
        s_current = this;
    }
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    QList<QString> lines() const
    {
        const QMutexLocker lock(&m_mutex);
        return m_lines;
    }
    bool contains(const QString &text) const
    {
        for (const QString &line : lines()) {
            if (line.contains(text))
                return true;
        }
        return false;
    }

private:
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (s_current) {
            {
                // Released before the line is passed on, so the previous handler runs without this
                // lock held.
                const QMutexLocker lock(&s_current->m_mutex);
                s_current->m_lines.append(message);
            }
            if (s_current->m_previous)
                s_current->m_previous(type, context, message);
        }
    }

    QtMessageHandler m_previous;
    mutable QMutex m_mutex;
    QList<QString> m_lines;
    static inline LogCapture *s_current = nullptr;
};
