/*
 * Builds JSON text by appending to one byte buffer as the calls come in, with no tree in between.
 * Before a value or key is written, beforeValue decides whether a comma is due, using a stack with
 * one flag per open container and a flag for a key that still waits for its value. Strings and
 * doubles go through the two free functions in the json namespace, which keep no state. take hands
 * out the text and leaves the writer ready for the next one.
 */
#include "core/net/json_writer.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <charconv>
#include <cmath>
#include <utility>

namespace {

template<typename Integer>
void appendInteger(Integer value, QByteArray &out)
{
    // The longest 64-bit integers, signed or unsigned, take 20 characters; to_chars adds no
    // terminator, so the length comes from result.ptr.
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr - buffer);
}

} // namespace

JsonWriter &JsonWriter::beginObject()
{
    // Runs before the push, so the comma and the "not empty" mark go to the enclosing container,
    // not to the new one.
    beforeValue();
    out_ += '{';
    nonEmpty_.push_back(false);
    return *this;
}

JsonWriter &JsonWriter::endObject()
{
    out_ += '}';
    nonEmpty_.pop_back();
    return *this;
}

JsonWriter &JsonWriter::beginArray()
{
    beforeValue();
    out_ += '[';
    nonEmpty_.push_back(false);
    return *this;
}

JsonWriter &JsonWriter::endArray()
{
    out_ += ']';
    nonEmpty_.pop_back();
    return *this;
}

JsonWriter &JsonWriter::key(QLatin1StringView name)
{
    beforeValue();
    json::appendQuotedUtf8(std::string_view(name.data(), std::size_t(name.size())), out_);
    out_ += ':';
    // Set after beforeValue, which would otherwise take the key for its own value and leave out
    // the comma.
    afterKey_ = true;
    return *this;
}

JsonWriter &JsonWriter::string(const QString &text)
{
    beforeValue();
    // toUtf8 turns a lone surrogate into a replacement character, so what it
    // gives is always valid UTF-8.
    const QByteArray utf8 = text.toUtf8();
    json::appendQuotedUtf8(std::string_view(utf8.constData(), std::size_t(utf8.size())), out_);
    return *this;
}

JsonWriter &JsonWriter::integer(qint64 value)
{
    beforeValue();
    appendInteger(value, out_);
    return *this;
}

JsonWriter &JsonWriter::unsignedInteger(quint64 value)
{
    beforeValue();
    appendInteger(value, out_);
    return *this;
}

JsonWriter &JsonWriter::real(double value)
{
    beforeValue();
    if (std::isfinite(value))
        json::appendReal(value, out_);
    else
        out_ += "null";
    return *this;
}

JsonWriter &JsonWriter::boolean(bool value)
{
    beforeValue();
    out_ += value ? "true" : "false";
    return *this;
}

JsonWriter &JsonWriter::null()
{
    beforeValue();
    out_ += "null";
    return *this;
}

JsonWriter &JsonWriter::value(const QJsonValue &value)
{
    beforeValue();
    // Qt writes values only inside a document: wrap in a list, drop its brackets.
    const QByteArray text = QJsonDocument(QJsonArray { value }).toJson(QJsonDocument::Compact);
    out_.append(text.constData() + 1, text.size() - 2);
    return *this;
}

QByteArray JsonWriter::take()
{
    // Drops leftover nesting as well, so the next text starts at top level.
    nonEmpty_.clear();
    afterKey_ = false;
    return std::exchange(out_, QByteArray());
}

// Places the commas. For {"a":1,"b":2}: key "a" finds the flag false and sets it, the value 1 only
// clears afterKey_, and key "b" finds the flag true and writes the comma. At top level there is no
// flag and nothing is written.
void JsonWriter::beforeValue()
{
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (nonEmpty_.empty())
        return;
    if (nonEmpty_.back())
        out_ += ',';
    nonEmpty_.back() = true;
}

namespace json {

void appendReal(double value, QByteArray &out)
{
    // The shortest digits that read back as the same double (std::to_chars
    // gives the same digits as Qt's shortest form, without an allocation).
    char buffer[400];
    const double magnitude = std::fabs(value);
    // Zero is kept out of the small range, so it is written as "0.0" and not with an exponent; the
    // magnitude makes negative numbers follow the same limits.
    const bool exponent = magnitude >= 1e21 || (magnitude != 0 && magnitude < 1e-6);
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
        exponent ? std::chars_format::scientific : std::chars_format::fixed);
    const std::string_view digits(buffer, std::size_t(result.ptr - buffer));
    out.append(digits.data(), qsizetype(digits.size()));
    if (!exponent && digits.find('.') == std::string_view::npos)
        out += ".0";
}

void appendQuotedUtf8(std::string_view text, QByteArray &out)
{
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    std::size_t plain = 0; // start of the run not yet copied
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Unsigned, because bytes of multi-byte UTF-8 characters could be negative as char and
        // would then pass for control characters.
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        // Copies the plain run before the special byte in one go: for a"b that is a, then the
        // escaped quote, and the b follows after the loop.
        out.append(text.data() + plain, qsizetype(i - plain));
        plain = i + 1;
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 0xf];
        }
    }
    out.append(text.data() + plain, qsizetype(text.size() - plain));
    out += '"';
}

} // namespace json
