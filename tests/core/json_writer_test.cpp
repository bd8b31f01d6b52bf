/*
 * Checks the text JsonWriter produces, either against exact expected bytes or by letting Qt's own
 * parser read it back. A test fills a writer through chained calls, closes what it opened and gets
 * the finished text from take(). Exact text pins commas, key order and number form, while the trip
 * through QJsonDocument shows that the values survive.
 */
#include "core/net/json_writer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(JsonWriter, KeepsKeysInTheOrderGivenAndPlacesTheCommas)
{
    JsonWriter w;
    w.beginObject();
    w.key("zeta").integer(-3);
    // A closed container is an element like a number, so a comma has to follow it too:
    // [1,{},[],null].
    w.key("alpha").beginArray().integer(1).beginObject().endObject().beginArray().endArray().null().endArray();
    w.key("mid").beginObject().key("b").boolean(true).key("a").boolean(false).endObject();
    // The value is above the signed 32-bit maximum 2147483647; passed through a signed int it
    // would come out as -10011977.
    w.key("big").unsignedInteger(4284955319u);
    // QJsonObject sorts its own keys, so y, x is written as x, y; only keys given through key()
    // keep the caller's order.
    w.key("qt").value(QJsonObject { { "y", 1 }, { "x", "t" } });
    w.endObject();
    const QByteArray text = w.take();
    EXPECT_EQ(text,
        R"({"zeta":-3,"alpha":[1,{},[],null],"mid":{"b":true,"a":false},"big":4284955319,"qt":{"x":"t","y":1}})");
    EXPECT_FALSE(QJsonDocument::fromJson(text).isNull());
    EXPECT_TRUE(w.text().isEmpty());
}

TEST(JsonWriter, WritesRealsAlwaysAsFloatingPointNumbers)
{
    struct Case
    {
        double value;
        const char *text;
    };
    // Whole values keep ".0". Plain digits are expected from 1e-6 up to 1e20, an exponent at 1e-7
    // and 1e21. JSON has no infinity or NaN, so those become null.
    const Case cases[] = {
        { 4, "4.0" },
        { 0, "0.0" },
        { -2.5, "-2.5" },
        { 0.1, "0.1" },
        { 100, "100.0" },
        { 123456.789, "123456.789" },
        { 1e20, "100000000000000000000.0" },
        { 1e21, "1e+21" },
        { 1e300, "1e+300" },
        { 1e-6, "0.000001" },
        { 1e-7, "1e-07" },
        { 5e-324, "5e-324" },
        { std::numeric_limits<double>::infinity(), "null" },
        { -std::numeric_limits<double>::infinity(), "null" },
        { std::numeric_limits<double>::quiet_NaN(), "null" },
    };
    for (const Case &c : cases) {
        JsonWriter w;
        w.beginArray().real(c.value).endArray();
        const QByteArray text = w.take();
        EXPECT_EQ(text, QByteArray("[") + c.text + "]") << c.value;
        const QJsonArray back = QJsonDocument::fromJson(text).array();
        ASSERT_EQ(back.size(), 1) << c.text;
        // A null would read back as 0, so the number is compared for finite values alone.
        if (std::isfinite(c.value)) {
            EXPECT_EQ(back.at(0).toDouble(), c.value) << c.text;
        }
    }
}

TEST(JsonWriter, EscapesTextsSoThatQtReadsThemBack)
{
    const QString texts[] = {
        QStringLiteral("plain"),
        QStringLiteral("quote \" backslash \\ slash /"),
        QStringLiteral("lines\n\r\ttab \b \f"),
        QString(QChar(0x01)) + QChar(0x1f),
        QStringLiteral("Привет, 世界 🎨"),
    };
    for (const QString &text : texts) {
        JsonWriter w;
        w.beginObject().key("t").string(text).endObject();
        const QByteArray written = w.take();
        QJsonParseError error {};
        const QJsonDocument doc = QJsonDocument::fromJson(written, &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError) << written.constData();
        EXPECT_EQ(doc.object().value("t").toString(), text);
    }
    // Control characters without a short form are written as \u00XX.
    JsonWriter w;
    w.beginArray().string(QString(QChar(0x01))).endArray();
    EXPECT_EQ(w.take(), R"(["\u0001"])");
    // A lone surrogate cannot be UTF-8: one other character goes out instead.
    JsonWriter lone;
    lone.beginArray().string(QStringLiteral("a") + QChar(0xd800) + QStringLiteral("b")).endArray();
    const QString back = QJsonDocument::fromJson(lone.take()).array().at(0).toString();
    ASSERT_EQ(back.size(), 3);
    EXPECT_FALSE(back.at(1).isSurrogate());
}
