#pragma once

#include <QImage>
#include <QProxyStyle>

// The application's style for a scroll bar that repaints on every frame of
// a scroll (the message list's). Qt's raster engine hands a tall fill (the
// groove's gradient, its edge lines) to its thread pool and blocks until the
// pool has run it, a wait of milliseconds on a busy machine; the groove
// changes only with the bar's size, palette or state, so it is drawn once
// into a picture and copied after that. The groove is opaque, so the copy is
// the same pixels; a groove that is not is drawn as before. Every other part
// is the style's own drawing.
class CachedGrooveStyle : public QProxyStyle
{
    Q_OBJECT
public:
    // A fresh instance of the application's current style is the base.
    explicit CachedGrooveStyle(QObject *parent = nullptr);

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
        const QWidget *widget = nullptr) const override;
    // The groove kept for the last bar drawn (null when it was not opaque).
    const QImage &keptGroove() const { return m_groove; }

private:
    // The groove for m_key, or a null image when it is not opaque.
    const QImage &groove(const QStyleOptionComplex &option, const QWidget *widget) const;

    mutable QString m_key;
    mutable QImage m_groove;
};
