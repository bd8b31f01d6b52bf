/*
 * Holds the connection kinds it is given and stores a new list before announcing it, so slots
 * reading kinds() see it.
 */
#include "platform/connectivity.h"

ManualConnectivity::ManualConnectivity(QStringList kinds, QObject *parent)
    : Connectivity(parent)
    , m_kinds(std::move(kinds))
{ }

void ManualConnectivity::setKinds(const QStringList &kinds)
{
    m_kinds = kinds;
    Q_EMIT changed(m_kinds);
}
