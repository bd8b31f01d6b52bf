#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

// A camera sees the same code in frame after frame; a scanner screen wants
// each text once. Remembers every text it has let through for as long as it
// lives (the screen's life).
class DistinctCodeFilter
{
public:
    // The texts of `codes` not seen before, in their order, each once.
    QStringList newCodes(const QStringList &codes);

private:
    QSet<QString> m_seen;
};
