#pragma once

#include "core/ui/theme/color_scheme.h"

#include <QColor>
#include <QSize>
#include <QStringList>

class QPainter;
class QRect;

// The card shown for a link whose page gives no preview: a round badge, the
// link's host (or the link) and the link itself, and an arrow.
class LinkFallbackCard
{
public:
    LinkFallbackCard(QString link, bool isMe, const ColorScheme &scheme);

    // The card takes the whole width it is given.
    QSize layout(int width);
    void paint(QPainter &painter, const QRect &rect) const;

    // The host when the link parses with one, else the link.
    static QString label(const QString &link);

private:
    QString m_link;
    QStringList m_labelLines, m_linkLines;
    QColor m_fill, m_border, m_text, m_secondary, m_badge;
    int m_width = 0;
};
