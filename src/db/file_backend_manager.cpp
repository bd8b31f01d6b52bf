/*
 * Finds, creates, opens and deletes the files that belong to a box, all named after it in one
 * directory. open takes the lock, lets findBoxFile settle what a compaction left behind, and then
 * hands both the path and the lock to a backend, which it opens before returning it.
 */
#include "db/file_backend_manager.h"

#include "db/box_cipher.h"
#include "db/db_errors.h"
#include "db/file_handle.h"
#include "db/file_storage_backend.h"
#include "db/qelt_error.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <iostream>
#include <system_error>

namespace fs = std::filesystem;

fs::path FileBackendManager::boxFilePath(const fs::path &directory, std::string_view name)
{
    return directory / (std::string(name) + ".qelt");
}

fs::path FileBackendManager::compactionFilePath(const fs::path &boxFile)
{
    // The path must end in ".qelt": its last five characters are cut, so notes.qelt becomes
    // notes.qeltc.
    std::string path = boxFile.string();
    return fs::path(path.substr(0, path.size() - 5) + ".qeltc");
}

fs::path FileBackendManager::lockFilePath(const fs::path &directory, std::string_view name)
{
    return directory / (std::string(name) + ".lock");
}

std::vector<fs::path> FileBackendManager::recoveredCopies(const fs::path &boxFile)
{
    std::vector<fs::path> copies;
    const std::string prefix = boxFile.filename().string() + ".recovered";
    std::error_code ec;
    // With the error code, a directory that cannot be opened gives an empty loop instead of an
    // exception.
    for (const auto &entry : fs::directory_iterator(boxFile.parent_path(), ec)) {
        const std::string name = entry.path().filename().string();
        if (name.compare(0, prefix.size(), prefix) != 0)
            continue;
        const std::string rest = name.substr(prefix.size());
        // For notes.qelt, both notes.qelt.recovered and notes.qelt.recovered.12 count, but
        // notes.qelt.recovered.old and a name ending in a bare dot do not. deleteBoxFromDisk
        // deletes what is listed here, so a looser test would remove unrelated files.
        const bool numbered = rest.size() > 1 && rest[0] == '.'
            && rest.find_first_not_of("0123456789", 1) == std::string::npos;
        if (rest.empty() || numbered)
            copies.push_back(entry.path());
    }
    return copies;
}

void FileBackendManager::deleteIfExists(const fs::path &file)
{
    detail::deleteIfExists(file);
}

fs::path FileBackendManager::findBoxFile(std::string_view name, const fs::path &directory)
{
    const fs::path boxFile = boxFilePath(directory, name);
    const fs::path compactFile = compactionFilePath(boxFile);
    std::error_code ec;
    if (fs::exists(boxFile, ec)) {
        // A compaction that did not finish writing: the box file is whole.
        deleteIfExists(compactFile);
    } else if (fs::exists(compactFile, ec)) {
        // A compaction that finished writing but not renaming.
        std::cout << "Restoring compacted file." << std::endl;
        // Both names are in the same directory, so the rename never has to cross file systems.
        if (::rename(compactFile.c_str(), boxFile.c_str()) != 0)
            detail::throwFileError("Cannot rename file", compactFile, errno);
    } else {
        // Opened just to create an empty file. Without O_TRUNC, a file that appeared since the
        // check keeps its contents.
        detail::FileHandle(boxFile, O_WRONLY | O_CREAT);
    }
    return boxFile;
}

std::unique_ptr<FileStorageBackend> FileBackendManager::open(
    std::string_view name, const std::optional<fs::path> &directory, bool crashRecovery, BoxCipher cipher)
{
    if (!directory || directory->empty())
        throw QeltError("You need to initialize Qelt or provide a path to store the box.");
    std::error_code ec;
    // Returns false for a directory that already exists, so the permissions of such a folder are
    // left alone below.
    const bool created = fs::create_directories(*directory, ec);
    if (ec)
        detail::throwFileError("Cannot create directory", *directory, ec.value());
    // A folder made for the box is the user's alone.
    if (created)
        fs::permissions(*directory, fs::perms::owner_all, ec);

    // The lock comes first: settling a compaction belongs to whoever holds
    // the box, never to an open that is about to fail because another
    // process has it.
    const fs::path lockFile = lockFilePath(*directory, name);
    detail::FileHandle lock = FileStorageBackend::acquireLock(lockFile);
    const fs::path boxFile = findBoxFile(name, *directory);
    // The lock moves into the backend, so from here on its lifetime is the backend's and no longer
    // this function's.
    auto backend = std::make_unique<FileStorageBackend>(
        boxFile, lockFile, std::move(lock), std::move(cipher), crashRecovery);
    // If this throws, the unique_ptr destroys the backend and the caller never gets one that is
    // half open.
    backend->open();
    return backend;
}

void FileBackendManager::deleteBoxFromDisk(std::string_view name, const std::optional<fs::path> &directory)
{
    if (!directory || directory->empty())
        throw ArgumentError("Invalid argument(s) (path): Must not be null");
    const fs::path boxFile = boxFilePath(*directory, name);
    deleteIfExists(boxFile);
    deleteIfExists(compactionFilePath(boxFile));
    deleteIfExists(lockFilePath(*directory, name));
    // The copies are listed in full before the first is deleted, so the directory does not change
    // during the iteration.
    for (const fs::path &copy : recoveredCopies(boxFile))
        deleteIfExists(copy);
}
