#pragma once

#include "platform/connectivity.h"

class QTimer;

// The machine's connectivity: QNetworkInformation where a back-end can tell
// reachability, else a periodic look at the network interfaces (an up,
// running, non-loopback interface with an address counts as online).
class NetworkConnectivity final : public Connectivity
{
    Q_OBJECT
public:
    explicit NetworkConnectivity(QObject *parent = nullptr, int pollIntervalMs = 5000);
    ~NetworkConnectivity() override;

    QStringList kinds() const override { return m_kinds; }
    bool usesPlatformBackend() const { return m_platform; }

    // The fallback's view of the interfaces right now.
    static QStringList kindsFromInterfaces();

private:
    void update(const QStringList &kinds);
    QStringList kindsFromPlatform() const;

    QStringList m_kinds;
    bool m_platform = false;
    QTimer *m_poll = nullptr;
};
