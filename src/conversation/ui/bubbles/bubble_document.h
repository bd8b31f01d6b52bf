#pragma once

#include <QColor>
#include <QList>
#include <QRectF>
#include <QString>

#include <memory>

class QPainter;
class QTextDocument;

// A block of laid out text inside a bubble (a Markdown part, a rich text):
// a QTextDocument at a fixed width with its link runs found, painted with an
// optional selection and rounded boxes behind its code blocks.
class BubbleDocument
{
public:
    struct Anchor
    {
        QRectF rect; // in document coordinates; a run over two lines gives two
        QString href;
    };

    explicit BubbleDocument(std::unique_ptr<QTextDocument> document);
    ~BubbleDocument();
    BubbleDocument(BubbleDocument &&) noexcept;
    BubbleDocument &operator=(BubbleDocument &&) noexcept;

    QTextDocument &document() const { return *m_document; }
    // Breaks the text into `width`; returns the size it takes (never wider
    // than the width, narrower when the lines are shorter).
    QSizeF layout(double width);
    QSizeF size() const { return m_size; }
    const QList<Anchor> &anchors() const { return m_anchors; }

    // Text colour for runs without their own; code blocks get `codeFill`
    // behind them (radius 8) when it is valid.
    void setColours(const QColor &text, const QColor &codeFill);
    // A selection between two character positions (none when equal).
    void setSelection(int from, int to, const QColor &fill);
    // The character position nearest to a point.
    int positionAt(const QPointF &pos) const;
    QString textBetween(int from, int to) const;

    void paint(QPainter &painter, const QPointF &topLeft) const;

    // Replaces pictures with their text (alt text, else the address) so that
    // nothing is ever loaded for them.
    static void dropImages(QTextDocument &document);

private:
    void findAnchors();

    std::unique_ptr<QTextDocument> m_document;
    QSizeF m_size;
    QList<Anchor> m_anchors;
    QColor m_text, m_codeFill, m_selectionFill;
    int m_selFrom = 0, m_selTo = 0;
};
