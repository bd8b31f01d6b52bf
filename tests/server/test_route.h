#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrlQuery>

#include <functional>
#include <optional>

// One REST request as a route handler sees it. The path is the part after
// "/api", with each segment percent-decoded.
struct TestRequest
{
    QByteArray method;
    QString path;
    QStringList args; // values of the pattern's <placeholders>, in order
    QUrlQuery query;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    std::optional<qint64> userId; // the caller, when its token is valid

    QByteArray header(const QByteArray &name) const;
    // The body as JSON; an empty object when it is not an object.
    QJsonObject json() const;
    qint64 argInt(int index) const; // -1 when not a number
};

struct TestResponse
{
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    // Further answer headers (a redirect's "Location", "Content-Range" …).
    QList<QPair<QByteArray, QByteArray>> headers;
    // Answered this long after the request came; kNever: left unanswered,
    // as a stalling server would.
    int delayMs = 0;
    static constexpr int kNever = -1;

    static TestResponse json(const QJsonValue &value, int status = 200);
    // {"status": "success"}, the plain acceptance most routes answer.
    static TestResponse success();
    // {"error": code} plus any extra keys.
    static TestResponse error(int status, const QString &code, const QJsonObject &extra = {});
    static TestResponse raw(int status, QByteArray body, QByteArray contentType = "application/json");
};

enum class TestAccess {
    Public, // anyone
    User, // a valid login token of a user who is not banned
};

using TestRouteHandler = std::function<TestResponse(const TestRequest &request)>;
