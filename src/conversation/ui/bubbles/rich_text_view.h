#pragma once

#include "core/ui/theme/color_scheme.h"

#include <QColor>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

class QTextDocument;

// A formatted message ("rich_text", a Delta document) as styled runs. Only
// bold, italic, underline, strike and link are honoured; other attributes and
// embedded objects are not shown. A document that cannot be read shows the
// plain text.
class RichTextView
{
public:
    struct Span
    {
        enum class Decoration { none, underline, lineThrough };
        QString text;
        QColor colour;
        double size = 14;
        bool bold = false;
        bool italic = false;
        Decoration decoration = Decoration::none;
        bool isLink = false;
        // A link run with a non-empty link; only these take taps.
        QString link;
    };

    RichTextView(QString richText, QString plainText, bool isMe, double fontSize, ColorScheme scheme,
        std::function<void(const QString &)> onLink = {});

    QList<Span> buildSpans() const;
    // The runs as one text block: fontSize, line height 1.38; link runs are
    // anchors whose href is their link.
    std::unique_ptr<QTextDocument> buildDocument() const;
    void onSpanLinkTap(const QString &link) const;

private:
    Span plainSpan() const;

    QString m_richText;
    QString m_plainText;
    bool m_isMe = false;
    double m_fontSize = 14;
    ColorScheme m_scheme;
    std::function<void(const QString &)> m_onLink;
};
