#pragma once

#include "platform/connectivity.h"

#include <functional>
#include <memory>

// A connectivity whose watcher is made when first asked for the kinds or
// when started, whichever comes first, and whose changes it passes on. The
// platform's watcher loads a network back-end and talks to the system bus,
// about ten milliseconds, while nothing before the first frame reads the
// kinds: the desktop context starts it once that frame is out.
class DeferredConnectivity final : public Connectivity
{
    Q_OBJECT
public:
    using Maker = std::function<std::unique_ptr<Connectivity>()>;

    explicit DeferredConnectivity(Maker make, QObject *parent = nullptr);
    ~DeferredConnectivity() override;

    QStringList kinds() const override;
    // Makes the watcher now; once made, does nothing.
    void start() const;
    bool started() const { return m_watcher != nullptr; }

private:
    mutable Maker m_make;
    mutable std::unique_ptr<Connectivity> m_watcher;
};
