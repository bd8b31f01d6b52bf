#pragma once

#include <cstddef>
#include <cstdint>

// Constants of the box file format, named once.
namespace frame_format {

constexpr std::size_t lengthFieldSize = 4;
constexpr std::size_t crcSize = 4;
constexpr std::size_t minFrameLength = lengthFieldSize + crcSize;

constexpr std::uint8_t intKeyType = 0;
constexpr std::uint8_t stringKeyType = 1;

constexpr std::uint8_t nullType = 0;
constexpr std::uint8_t intType = 1;
constexpr std::uint8_t doubleType = 2;
constexpr std::uint8_t boolType = 3;
constexpr std::uint8_t stringType = 4;
constexpr std::uint8_t byteListType = 5;
constexpr std::uint8_t intListType = 6;
constexpr std::uint8_t doubleListType = 7;
constexpr std::uint8_t boolListType = 8;
constexpr std::uint8_t stringListType = 9;
constexpr std::uint8_t listType = 10;
constexpr std::uint8_t mapType = 11;
constexpr std::uint8_t qeltListType = 12;

constexpr int localDateTimeTypeId = 16;
constexpr int bigIntegerTypeId = 17;
constexpr int dateTimeTypeId = 18;

// Values nest (lists and maps in lists and maps). Reading recurses once per
// level, so a crafted frame must not be able to nest deeper than the stack
// allows; no record of this client comes near the limit.
constexpr int maxNestingDepth = 256;

constexpr const char *notEnoughBytes = "Not enough bytes available.";

} // namespace frame_format
