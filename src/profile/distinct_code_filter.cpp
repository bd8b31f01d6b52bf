#include "profile/distinct_code_filter.h"

QStringList DistinctCodeFilter::newCodes(const QStringList &codes)
{
    QStringList fresh;
    for (const QString &code : codes) {
        if (m_seen.contains(code))
            continue;
        m_seen.insert(code);
        fresh.append(code);
    }
    return fresh;
}
