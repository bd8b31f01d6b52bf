#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <ctime>

// Runs the process in another time zone (a TZ value) until it goes out of
// scope, so that a local time read or written in the wrong zone shows.
class ScopedTimeZone
{
public:
    explicit ScopedTimeZone(const char *zone)
        : m_saved(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~ScopedTimeZone()
    {
        qputenv("TZ", m_saved);
        tzset();
    }
    ScopedTimeZone(const ScopedTimeZone &) = delete;
    ScopedTimeZone &operator=(const ScopedTimeZone &) = delete;

private:
    QByteArray m_saved;
};
