#pragma once

#include <QList>
#include <QObject>
#include <QString>

class TestServer;

// What the search routes were asked: each request's route ("/search" or
// "/search_global") and its text, decoded, as the one path segment the
// route took it from.
class TestSearchLog : public QObject
{
    Q_OBJECT
public:
    struct Entry
    {
        QString route;
        QString text;
    };

    explicit TestSearchLog(TestServer *server);

    // The one of this server.
    static TestSearchLog &of(TestServer &server);

    void add(const QString &route, const QString &text) { m_entries.append({ route, text }); }
    const QList<Entry> &entries() const { return m_entries; }
    // The texts asked of one route, in order.
    QStringList texts(const QString &route) const;
    void clear() { m_entries.clear(); }

private:
    QList<Entry> m_entries;
};
