/*
 * Turns date-times and big integers into frame bytes and back, each read taking the fields in the
 * order its write put them. Date-times are stored as whole milliseconds in a double, so finer
 * microseconds are lost on a round trip.
 */
#include "db/built_in_adapters.h"

#include "db/db_errors.h"
#include "db/frame_reader.h"
#include "db/frame_writer.h"
#include "db/qelt_error.h"
#include "db/value.h"

#include <cmath>

namespace {

// The bound applies on both sides of zero. Times 1000 it is 8.64e18, which still fits a signed
// 64-bit integer.
constexpr double maxMilliseconds = 8640000000000000.0;

// Floor division: −1 µs is −1 ms, not 0.
double millisecondsOf(std::int64_t microseconds)
{
    // Integer division rounds toward zero, so −1500 gives −1 with remainder −500, and the step
    // down makes it −2.
    std::int64_t ms = microseconds / 1000;
    if (microseconds % 1000 < 0)
        --ms;
    return static_cast<double>(ms);
}

std::int64_t microsecondsFrom(double milliseconds)
{
    // Written as a negated comparison so that NaN, which compares false with everything, is
    // refused too.
    if (!(std::fabs(milliseconds) <= maxMilliseconds))
        throw RangeError("DateTime is outside valid range: " + Value(milliseconds).toString());
    return static_cast<std::int64_t>(milliseconds) * 1000;
}

std::int64_t microsecondsOfAny(const Value &value)
{
    if (const auto *local = value.getIf<LocalDateTime>())
        return local->microsecondsSinceEpoch;
    return value.as<DateTime>().microsecondsSinceEpoch;
}

} // namespace

bool ZonedDateTimeAdapter::isExactType(const Value &value) const
{
    return value.is<DateTime>();
}

bool ZonedDateTimeAdapter::isInstance(const Value &value) const
{
    return value.is<DateTime>() || value.is<LocalDateTime>();
}

void ZonedDateTimeAdapter::write(FrameWriter &writer, const Value &value) const
{
    writer.writeDouble(millisecondsOf(microsecondsOfAny(value)));
    // A LocalDateTime has no flag and gets false, so it comes back as a DateTime that is not UTC.
    const auto *dt = value.getIf<DateTime>();
    writer.writeBool(dt && dt->isUtc);
}

Value ZonedDateTimeAdapter::read(FrameReader &reader) const
{
    const double ms = reader.readDouble();
    const bool isUtc = reader.readBool();
    return Value(DateTime { microsecondsFrom(ms), isUtc });
}

bool LocalDateTimeAdapter::isExactType(const Value &value) const
{
    return value.is<LocalDateTime>();
}

bool LocalDateTimeAdapter::isInstance(const Value &value) const
{
    return value.is<LocalDateTime>();
}

void LocalDateTimeAdapter::write(FrameWriter &writer, const Value &value) const
{
    writer.writeDouble(millisecondsOf(value.as<LocalDateTime>().microsecondsSinceEpoch));
}

Value LocalDateTimeAdapter::read(FrameReader &reader) const
{
    return Value(LocalDateTime { microsecondsFrom(reader.readDouble()) });
}

bool BigIntegerAdapter::isExactType(const Value &value) const
{
    return value.is<BigInt>();
}

bool BigIntegerAdapter::isInstance(const Value &value) const
{
    return value.is<BigInt>();
}

void BigIntegerAdapter::write(FrameWriter &writer, const Value &value) const
{
    const std::string &text = value.as<BigInt>().toString();
    // The length goes into one byte, so 256 would wrap to 0. Checking before the first write
    // leaves the writer untouched when the number is refused.
    if (text.size() > 255)
        throw QeltError("Cannot write, a big integer has at most 255 characters.");
    writer.writeByte(static_cast<std::uint8_t>(text.size()));
    writer.writeString(text, false);
}

Value BigIntegerAdapter::read(FrameReader &reader) const
{
    const std::uint8_t count = reader.readByte();
    return Value(BigInt::parse(reader.readString(count)));
}
