/*
 * Puts off making the real watcher until kinds() or start() needs it, then re-emits its changes as
 * this object's own, so listeners can connect before the watcher exists.
 */
#include "core/app/deferred_connectivity.h"

DeferredConnectivity::DeferredConnectivity(Maker make, QObject *parent)
    : Connectivity(parent)
    , m_make(std::move(make))
{ }

DeferredConnectivity::~DeferredConnectivity() = default;

QStringList DeferredConnectivity::kinds() const
{
    start();
    return m_watcher->kinds();
}

void DeferredConnectivity::start() const
{
    if (m_watcher)
        return;
    m_watcher = m_make();
    // The maker is needed once; clearing it frees whatever it captured.
    m_make = nullptr;
    auto *self = const_cast<DeferredConnectivity *>(this);
    connect(m_watcher.get(), &Connectivity::changed, self, &Connectivity::changed);
}
