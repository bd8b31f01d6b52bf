#include "conversation/ui/bubbles/bubble_document.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QPainterPath>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <cmath>

BubbleDocument::BubbleDocument(std::unique_ptr<QTextDocument> document)
    : m_document(std::move(document))
{
    m_document->setDocumentMargin(0);
}

BubbleDocument::~BubbleDocument() = default;
BubbleDocument::BubbleDocument(BubbleDocument &&) noexcept = default;
BubbleDocument &BubbleDocument::operator=(BubbleDocument &&) noexcept = default;

void BubbleDocument::dropImages(QTextDocument &document)
{
    QTextCursor cursor(&document);
    // Walk backwards so that replacing a picture keeps later positions valid.
    QList<std::pair<int, QString>> pictures;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.charFormat().isImageFormat())
                continue;
            const QTextImageFormat image = fragment.charFormat().toImageFormat();
            QString text = image.property(QTextFormat::ImageAltText).toString();
            if (text.isEmpty())
                text = image.name();
            for (int i = 0; i < fragment.length(); ++i)
                pictures.append({ fragment.position() + i, text });
        }
    }
    for (auto it = pictures.crbegin(); it != pictures.crend(); ++it) {
        cursor.setPosition(it->first);
        cursor.setPosition(it->first + 1, QTextCursor::KeepAnchor);
        QTextCharFormat plain;
        cursor.insertText(it->second, plain);
    }
}

QSizeF BubbleDocument::layout(double width)
{
    m_document->setTextWidth(std::max(1.0, width));
    const double ideal = std::min(m_document->idealWidth(), std::max(1.0, width));
    m_size = QSizeF(std::ceil(ideal), std::ceil(m_document->size().height()));
    findAnchors();
    return m_size;
}

void BubbleDocument::findAnchors()
{
    m_anchors.clear();
    for (QTextBlock block = m_document->begin(); block.isValid(); block = block.next()) {
        const QTextLayout *layout = block.layout();
        if (!layout)
            continue;
        const QPointF origin = m_document->documentLayout()->blockBoundingRect(block).topLeft();
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            if (!format.isAnchor() || format.anchorHref().isEmpty())
                continue;
            const int start = fragment.position() - block.position();
            const int end = start + fragment.length();
            for (int i = 0; i < layout->lineCount(); ++i) {
                const QTextLine line = layout->lineAt(i);
                const int from = std::max(start, line.textStart());
                const int to = std::min(end, line.textStart() + line.textLength());
                if (from >= to)
                    continue;
                const double x1 = line.cursorToX(from);
                const double x2 = line.cursorToX(to);
                const QRectF rect(std::min(x1, x2), line.y(), std::abs(x2 - x1), line.height());
                m_anchors.append({ rect.translated(origin), format.anchorHref() });
            }
        }
    }
}

void BubbleDocument::setColours(const QColor &text, const QColor &codeFill)
{
    m_text = text;
    m_codeFill = codeFill;
}

void BubbleDocument::setSelection(int from, int to, const QColor &fill)
{
    m_selFrom = std::min(from, to);
    m_selTo = std::max(from, to);
    m_selectionFill = fill;
}

int BubbleDocument::positionAt(const QPointF &pos) const
{
    const int hit = m_document->documentLayout()->hitTest(pos, Qt::FuzzyHit);
    return hit < 0 ? 0 : hit;
}

QString BubbleDocument::textBetween(int from, int to) const
{
    if (from == to)
        return {};
    QTextCursor cursor(m_document.get());
    cursor.setPosition(std::min(from, to));
    cursor.setPosition(std::max(from, to), QTextCursor::KeepAnchor);
    // The cursor marks paragraph breaks with U+2029; a clipboard wants "\n".
    return cursor.selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
}

void BubbleDocument::paint(QPainter &painter, const QPointF &topLeft) const
{
    painter.save();
    painter.translate(topLeft);
    if (m_codeFill.isValid()) {
        // Each line of a fenced block is a block of its own: one box per run.
        QRectF run;
        const auto flush = [&] {
            if (run.isNull())
                return;
            QPainterPath path;
            path.addRoundedRect(QRectF(0, run.top(), m_size.width(), run.height()), 8, 8);
            painter.fillPath(path, m_codeFill);
            run = QRectF();
        };
        for (QTextBlock block = m_document->begin(); block.isValid(); block = block.next()) {
            const QTextBlockFormat format = block.blockFormat();
            if (format.hasProperty(QTextFormat::BlockCodeFence)
                || format.hasProperty(QTextFormat::BlockCodeLanguage)) {
                const QRectF rect = m_document->documentLayout()->blockBoundingRect(block);
                run = run.isNull() ? rect : run.united(rect);
            } else {
                flush();
            }
        }
        flush();
    }
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette.setColor(QPalette::Text, m_text);
    if (m_selTo > m_selFrom) {
        QAbstractTextDocumentLayout::Selection selection;
        selection.cursor = QTextCursor(m_document.get());
        selection.cursor.setPosition(m_selFrom);
        selection.cursor.setPosition(m_selTo, QTextCursor::KeepAnchor);
        selection.format.setBackground(m_selectionFill);
        context.selections.append(selection);
    }
    m_document->documentLayout()->draw(&painter, context);
    painter.restore();
}
