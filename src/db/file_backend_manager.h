#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

class BoxCipher;
class FileStorageBackend;

// Finds, opens and deletes the files of boxes in a directory. A box named n
// has n.qelt (the frame log), n.qeltc (a compaction in progress), n.lock
// (held while the box is open) and the copies crash recovery made of what it
// cut off: n.qelt.recovered, n.qelt.recovered.1, …
class FileBackendManager
{
public:
    virtual ~FileBackendManager() = default;

    // Locks the box, settles an interrupted compaction and opens the handles.
    virtual std::unique_ptr<FileStorageBackend> open(std::string_view name,
        const std::optional<std::filesystem::path> &directory, bool crashRecovery, BoxCipher cipher);
    // The box file to use, after settling an interrupted compaction: a
    // ".qeltc" beside a ".qelt" is deleted; a ".qeltc" alone is renamed to the
    // ".qelt" name ("Restoring compacted file."); with neither, an empty
    // ".qelt" is created.
    std::filesystem::path findBoxFile(std::string_view name, const std::filesystem::path &directory);
    // Deletes the files of a box that is not open; succeeds when none exists.
    void deleteBoxFromDisk(std::string_view name, const std::optional<std::filesystem::path> &directory);
    static void deleteIfExists(const std::filesystem::path &file);

    static std::filesystem::path boxFilePath(const std::filesystem::path &directory, std::string_view name);
    static std::filesystem::path compactionFilePath(const std::filesystem::path &boxFile);
    static std::filesystem::path lockFilePath(const std::filesystem::path &directory, std::string_view name);
    static std::vector<std::filesystem::path> recoveredCopies(const std::filesystem::path &boxFile);
};
