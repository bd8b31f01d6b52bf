/*
 * Keeps the list of connection kinds current from one of two sources, chosen once in the
 * constructor: QNetworkInformation's change signals, or a timer that reads the interfaces again.
 * After construction each fresh list passes through update(), which emits changed only if it
 * differs from the last one. The platform source gives a single kind, the interfaces may give
 * several, and both answer "none" when there is no connection.
 */
#include "platform/network_connectivity.h"

#include <QNetworkInformation>
#include <QNetworkInterface>
#include <QTimer>

namespace {

QString kindOfInterface(const QNetworkInterface &iface)
{
    switch (iface.type()) {
    case QNetworkInterface::Ethernet:
        return QStringLiteral("ethernet");
    case QNetworkInterface::Wifi:
        return QStringLiteral("wifi");
    case QNetworkInterface::Phonet:
    case QNetworkInterface::Ppp:
        return QStringLiteral("mobile");
    default:
        return QStringLiteral("other");
    }
}

} // namespace

NetworkConnectivity::NetworkConnectivity(QObject *parent, int pollIntervalMs)
    : Connectivity(parent)
{
    // A back-end that loads but cannot tell reachability (NetworkManager
    // absent, for example) is no better than the fallback.
    if (QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
        QNetworkInformation *info = QNetworkInformation::instance();
        if (info && info->reachability() != QNetworkInformation::Reachability::Unknown) {
            m_platform = true;
            connect(info, &QNetworkInformation::reachabilityChanged, this,
                [this] { update(kindsFromPlatform()); });
            connect(info, &QNetworkInformation::transportMediumChanged, this,
                [this] { update(kindsFromPlatform()); });
            // The first list is assigned directly, as no one can be connected to changed yet.
            // Returning here leaves m_poll null, so the two sources never run together.
            m_kinds = kindsFromPlatform();
            return;
        }
    }
    m_kinds = kindsFromInterfaces();
    m_poll = new QTimer(this);
    m_poll->setInterval(pollIntervalMs);
    connect(m_poll, &QTimer::timeout, this, [this] { update(kindsFromInterfaces()); });
    m_poll->start();
}

NetworkConnectivity::~NetworkConnectivity() = default;

void NetworkConnectivity::update(const QStringList &kinds)
{
    // The comparison includes the order: "ethernet", "wifi" becoming "wifi", "ethernet" counts as
    // a change.
    if (kinds == m_kinds)
        return;
    m_kinds = kinds;
    Q_EMIT changed(m_kinds);
}

QStringList NetworkConnectivity::kindsFromPlatform() const
{
    const QNetworkInformation *info = QNetworkInformation::instance();
    // Only Disconnected counts as offline. Local or Site reachability, or one that turns Unknown
    // later, still reports the transport medium, so a kind here does not promise internet access.
    if (!info || info->reachability() == QNetworkInformation::Reachability::Disconnected)
        return { QStringLiteral("none") };
    switch (info->transportMedium()) {
    case QNetworkInformation::TransportMedium::Ethernet:
        return { QStringLiteral("ethernet") };
    case QNetworkInformation::TransportMedium::WiFi:
        return { QStringLiteral("wifi") };
    case QNetworkInformation::TransportMedium::Cellular:
        return { QStringLiteral("mobile") };
    case QNetworkInformation::TransportMedium::Bluetooth:
        return { QStringLiteral("bluetooth") };
    default:
        return { QStringLiteral("other") };
    }
}

QStringList NetworkConnectivity::kindsFromInterfaces()
{
    QStringList kinds;
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &iface : interfaces) {
        const auto flags = iface.flags();
        if (!(flags & QNetworkInterface::IsUp) || !(flags & QNetworkInterface::IsRunning)
            || (flags & QNetworkInterface::IsLoopBack) || iface.addressEntries().isEmpty())
            continue;
        const QString kind = kindOfInterface(iface);
        // Each kind is listed once, in the order met: two Ethernet cards and a Wi-Fi adapter give
        // "ethernet", "wifi".
        if (!kinds.contains(kind))
            kinds.append(kind);
    }
    // The list is never empty, which lets both sources express offline in the same way.
    if (kinds.isEmpty())
        kinds.append(QStringLiteral("none"));
    return kinds;
}
