#pragma once

#include "db/adapter_registry.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class BoxCipher;
class EagerBox;
class FileBackendManager;

// Knows the home directory of the boxes, opens boxes by name and keeps the
// ones that are open. Box names are case-insensitive ("Messages" and
// "messages" are one box). Opening runs to completion before it returns, so
// two opens of one name never overlap: the second returns the box the first
// opened. Use from one thread.
class QeltEngine : public AdapterRegistry
{
public:
    QeltEngine();
    ~QeltEngine() override;
    QeltEngine(const QeltEngine &) = delete;
    QeltEngine &operator=(const QeltEngine &) = delete;

    // Sets the directory of the box files (created when missing).
    void init(std::filesystem::path homeDirectory);
    const std::optional<std::filesystem::path> &homeDirectory() const noexcept { return m_home; }

    // Opens the box, or returns it when it is open already. Fails with
    // BoxLockedError when another process (or another engine) has it open,
    // QeltError "You need to initialize Qelt or provide a path to store the
    // box." without a home directory, and otherwise with the error that
    // stopped it (FileSystemError, or a reader error for a frame whose
    // checksum matched but that cannot be read: the file is then unchanged).
    std::shared_ptr<EagerBox> openBox(std::string_view name, BoxCipher cipher);
    // The open box of that name, or QeltError "Box not found. Did you forget
    // to call Qelt.openBox()?".
    std::shared_ptr<EagerBox> box(std::string_view name) const;
    bool isBoxOpen(std::string_view name) const;
    // Forgets the open box of that name and hands back the engine's hold on
    // it (null when none), so that a box closing itself lives to the end of
    // its close even where the engine held the last reference.
    std::shared_ptr<EagerBox> unregisterBox(std::string_view name);
    // Deletes the box's files, closing it first when it is open.
    void deleteBoxFiles(std::string_view name);

    // A new box key: 32 bytes from the system's secure random source.
    static std::vector<std::uint8_t> generateKey();

    void setManager(std::unique_ptr<FileBackendManager> manager);

    QeltEngine *boundEngine() const override { return const_cast<QeltEngine *>(this); }

private:
    static std::string lowerCase(std::string_view name);

    std::optional<std::filesystem::path> m_home;
    std::unique_ptr<FileBackendManager> m_manager;
    std::map<std::string, std::shared_ptr<EagerBox>, std::less<>> m_boxes;
};

// The engine of the process.
QeltEngine &Qelt();

// The user's Documents folder: XDG_DOCUMENTS_DIR (from the environment or
// ~/.config/user-dirs.dirs), else ~/Documents.
std::filesystem::path documentsDirectory();

// Points the process's engine at the user's Documents folder.
void initQelt();
