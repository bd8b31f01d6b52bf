#pragma once

#include "db/box_cipher.h"
#include "db/crc32.h"
#include "db/value.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

#ifndef VELMORA_DB_FULL_SWEEP
#define VELMORA_DB_FULL_SWEEP 0
#endif

namespace dbtest {

// The heavy sweeps (every cut, every damage, every thread count) run whole
// in the fuzz stage's optimised sanitizer build (db_full_sweep_tests); the
// unit tests, a Debug sanitizer build, run a slice that still reaches every
// path, so that they keep well inside their time-out on a loaded machine.
inline constexpr bool fullSweep = VELMORA_DB_FULL_SWEEP != 0;

// Where the tests' boxes live: TMPDIR when it is set, else memory where the
// machine has a tmpfs. A box syncs its file at each recovery and compaction,
// and on a busy shared disk those syncs took most of the crash-safety
// tests' time; the tests check what the files hold, never that they reached
// a disk.
inline std::filesystem::path tempRoot()
{
    if (const char *set = std::getenv("TMPDIR"); set && *set)
        return set;
    if (::access("/dev/shm", W_OK | X_OK) == 0)
        return "/dev/shm";
    return std::filesystem::temp_directory_path();
}

// A fresh directory under tempRoot(), removed with its contents.
class TempDir
{
public:
    TempDir()
    {
        std::string pattern = (tempRoot() / "velmora-db-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
    }
    ~TempDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::filesystem::path &path() const { return m_path; }
    std::filesystem::path file(const std::string &name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

inline std::vector<std::uint8_t> readFile(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        return {};
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(in.tellg()));
    in.seekg(0);
    in.read(reinterpret_cast<char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

inline void writeFile(const std::filesystem::path &path, const std::vector<std::uint8_t> &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<std::uint8_t> keyBytes(std::uint8_t seed)
{
    std::vector<std::uint8_t> key(32);
    for (int i = 0; i < 32; ++i)
        key[i] = static_cast<std::uint8_t>(seed + i);
    return key;
}

inline BoxCipher cipher(std::uint8_t seed = 1)
{
    return BoxCipher(keyBytes(seed));
}

// A message-shaped record holding every kind of value a record has.
inline ValueMap messageRecord(int id, const std::string &text)
{
    return ValueMap { { "id", id }, { "text", text }, { "sender_name", "user" + std::to_string(id % 7) },
        { "group_id", Value() }, { "is_read", id % 2 == 0 }, { "score", 0.5 * id },
        { "tags", StringList { "a", "привет" } }, { "ids", IntList { id, -id } },
        { "reactions", ValueMap { { "👍", Value::List { 1, "x" } } } } };
}

// A frame of an int key whose value region encrypts the given plaintext,
// with a matching CRC: whatever the plaintext holds reaches the value reader.
inline std::vector<std::uint8_t> frameWithPlaintext(
    std::uint32_t key, const std::vector<std::uint8_t> &plaintext, BoxCipher &cipher)
{
    std::vector<std::uint8_t> frame(4);
    frame.push_back(0);
    frame.resize(frame.size() + 4);
    std::memcpy(frame.data() + 5, &key, 4);
    const std::size_t regionAt = frame.size();
    frame.resize(regionAt + BoxCipher::encryptedSize(plaintext.size()));
    cipher.encrypt(plaintext.data(), plaintext.size(), { frame.data() + regionAt, frame.size() - regionAt });
    const auto length = static_cast<std::uint32_t>(frame.size() + 4);
    std::memcpy(frame.data(), &length, 4);
    const std::uint32_t crc = crc32(frame.data(), frame.size(), cipher.keyCheckValue());
    frame.resize(frame.size() + 4);
    std::memcpy(frame.data() + frame.size() - 4, &crc, 4);
    return frame;
}

} // namespace dbtest
