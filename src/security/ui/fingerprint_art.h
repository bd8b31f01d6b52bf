#pragma once

#include "security/ui/fingerprint_art_painter.h"

#include <QWidget>

// A public key as a picture to compare at a glance: a faint circle with the
// key's flower over it (FingerprintArtPainter), 140 by 140 unless another
// side is given.
class FingerprintArt : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kSize = 140;

    explicit FingerprintArt(QByteArray key, QWidget *parent = nullptr);
    FingerprintArt(QByteArray key, int side, QWidget *parent = nullptr);

    const FingerprintArtPainter &painter() const { return m_painter; }
    void setKey(QByteArray key);
    QSize sizeHint() const override { return size(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    FingerprintArtPainter m_painter;
};
