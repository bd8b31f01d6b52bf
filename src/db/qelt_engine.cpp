/*
 * Opens boxes through a backend manager and keeps them in a map under lower-cased names, so each
 * lookup folds its name first. A box enters the map once it has initialized and leaves it through
 * unregisterBox(). The remaining functions find the user's Documents folder, which initQelt()
 * hands to the process-wide engine as its home directory.
 */
#include "db/qelt_engine.h"

#include "db/box_cipher.h"
#include "db/box_core.h"
#include "db/box_index.h"
#include "db/built_in_adapters.h"
#include "db/file_backend_manager.h"
#include "db/file_storage_backend.h"
#include "db/frame_format.h"
#include "db/qelt_error.h"

#include <cstdlib>
#include <fstream>

namespace fs = std::filesystem;

QeltEngine::QeltEngine()
    : m_manager(std::make_unique<FileBackendManager>())
{
    registerAdapter(std::make_shared<ZonedDateTimeAdapter>(), frame_format::dateTimeTypeId);
    registerAdapter(std::make_shared<LocalDateTimeAdapter>(), frame_format::localDateTimeTypeId);
    registerAdapter(std::make_shared<BigIntegerAdapter>(), frame_format::bigIntegerTypeId);
}

QeltEngine::~QeltEngine()
{
    // Boxes point back at their engine: none may outlive it open.
    while (!m_boxes.empty()) {
        // The loop always takes the first entry, so it advances only when that entry leaves the
        // map: through unregisterBox() during close(), or by the erase below when close() throws.
        // The local pointer keeps the box alive meanwhile.
        std::shared_ptr<EagerBox> box = m_boxes.begin()->second;
        try {
            box->close();
        } catch (...) {
            m_boxes.erase(m_boxes.begin());
        }
    }
}

// Folds ASCII letters only, whatever the locale; bytes of multi-byte characters pass unchanged, so
// "É" and "é" remain two names.
std::string QeltEngine::lowerCase(std::string_view name)
{
    std::string lower(name);
    for (char &c : lower) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

void QeltEngine::init(fs::path homeDirectory)
{
    m_home = std::move(homeDirectory);
    // This replaces a manager given to setManager() earlier, so a custom one has to be set after
    // init().
    m_manager = std::make_unique<FileBackendManager>();
}

void QeltEngine::setManager(std::unique_ptr<FileBackendManager> manager)
{
    m_manager = std::move(manager);
}

std::shared_ptr<EagerBox> QeltEngine::openBox(std::string_view boxName, BoxCipher cipher)
{
    const std::string name = lowerCase(boxName);
    // For a box that is already open, the cipher passed in is ignored.
    if (isBoxOpen(name))
        return box(name);

    std::unique_ptr<FileStorageBackend> backend = m_manager->open(name, m_home, true, std::move(cipher));
    auto box = std::make_shared<EagerBox>(
        *this, name, BoxCore::defaultCompactionStrategy, std::move(backend), std::make_unique<BoxIndex>());
    // The box is not in the map yet, so a failed start leaves no entry behind. An error from
    // close() is swallowed so that the rethrow reports the one that stopped initialize().
    try {
        box->initialize();
    } catch (...) {
        try {
            box->close();
        } catch (...) { }
        throw;
    }
    m_boxes.emplace(name, box);
    return box;
}

std::shared_ptr<EagerBox> QeltEngine::box(std::string_view name) const
{
    const auto it = m_boxes.find(lowerCase(name));
    if (it == m_boxes.end())
        throw QeltError("Box not found. Did you forget to call Qelt.openBox()?");
    return it->second;
}

bool QeltEngine::isBoxOpen(std::string_view name) const
{
    return m_boxes.find(lowerCase(name)) != m_boxes.end();
}

std::shared_ptr<EagerBox> QeltEngine::unregisterBox(std::string_view name)
{
    const auto it = m_boxes.find(lowerCase(name));
    if (it == m_boxes.end())
        return nullptr;
    std::shared_ptr<EagerBox> box = std::move(it->second);
    m_boxes.erase(it);
    return box;
}

void QeltEngine::deleteBoxFiles(std::string_view boxName)
{
    const std::string name = lowerCase(boxName);
    const auto it = m_boxes.find(name);
    if (it != m_boxes.end()) {
        // Holds the box through the deletion even if its map entry goes away during the call.
        std::shared_ptr<EagerBox> box = it->second;
        box->deleteFromDisk();
        return;
    }
    m_manager->deleteBoxFromDisk(name, m_home);
}

std::vector<std::uint8_t> QeltEngine::generateKey()
{
    return randomBytes(32);
}

QeltEngine &Qelt()
{
    // Built on the first call and destroyed at process exit, which closes the boxes still open.
    static QeltEngine engine;
    return engine;
}

namespace {

// The value of XDG_DOCUMENTS_DIR in user-dirs.dirs: a quoted path that may
// start with $HOME.
std::optional<fs::path> documentsFromUserDirs(const fs::path &home)
{
    const char *configHome = std::getenv("XDG_CONFIG_HOME");
    const fs::path config = configHome && *configHome ? fs::path(configHome) : home / ".config";
    std::ifstream in(config / "user-dirs.dirs");
    std::string line;
    const std::string prefix = "XDG_DOCUMENTS_DIR=";
    while (std::getline(in, line)) {
        if (line.compare(0, prefix.size(), prefix) != 0)
            continue;
        std::string value = line.substr(prefix.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        // "$HOME/Docs" is cut after six characters, leaving "Docs". With its slash kept, the rest
        // would be an absolute path and would replace home instead of extending it.
        if (value.compare(0, 5, "$HOME") == 0)
            return home / value.substr(value.size() > 5 && value[5] == '/' ? 6 : 5);
        if (!value.empty() && value.front() == '/')
            return fs::path(value);
    }
    return std::nullopt;
}

} // namespace

fs::path documentsDirectory()
{
    const char *homeEnv = std::getenv("HOME");
    // An empty variable counts as unset, here and for the XDG ones.
    const fs::path home = homeEnv && *homeEnv ? fs::path(homeEnv) : fs::current_path();
    if (const char *env = std::getenv("XDG_DOCUMENTS_DIR"); env && *env)
        return fs::path(env);
    if (auto fromFile = documentsFromUserDirs(home))
        return *fromFile;
    return home / "Documents";
}

void initQelt()
{
    Qelt().init(documentsDirectory());
}
