#pragma once

#include "db/value.h"

#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

// The records the box benchmarks share: message-shaped maps of fifteen
// fields, texts of 20 to 200 bytes with Cyrillic and emoji, from a fixed seed
// so that every run and every benchmark writes the same bytes.
namespace benchrecords {

using Record = std::pair<std::int64_t, ValueMap>;

std::string randomText(std::mt19937 &random);
// Records with ids 1..count.
std::vector<Record> makeRecords(int count);

} // namespace benchrecords
