/*
 * Tracks the newest context in a process-wide pointer; each context remembers its predecessor,
 * which forms a stack.
 */
#include "app_context.h"

#include "preferences.h"
#include "secure_store.h"

namespace {
AppContext *g_current = nullptr;
}

AppContext::AppContext(ServerConfig server, std::unique_ptr<Preferences> preferences,
                       std::unique_ptr<SecureStore> secureStore, QObject *parent)
    : QObject(parent)
    , m_server(std::move(server))
    , m_preferences(std::move(preferences))
    , m_secureStore(std::move(secureStore))
    , m_previous(g_current)
{
    g_current = this;
}

AppContext::~AppContext()
{
    // Contexts must go newest first: m_previous is a plain pointer and has to be alive when it is
    // put back.
    if (g_current == this)
        g_current = m_previous;
}

AppContext *AppContext::current()
{
    return g_current;
}
