#pragma once

#include <QImage>
#include <QString>

#include <stdexcept>

// A text too long for a QR code, or an encoder that ran out of memory.
class QrCodeError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Draws texts as QR codes (libqrencode, error correction level M): dark
// modules on a white panel with rounded corners and a quiet zone of four
// modules, so that a camera finds the code on a dark theme too.
class QrCodePainter
{
public:
    static constexpr int kQuietZoneModules = 4;

    // The modules of the code, one byte per module (1 dark, 0 light), row by
    // row, without the quiet zone. Throws QrCodeError.
    struct Modules
    {
        int size = 0;
        QByteArray dark;
        bool isDark(int x, int y) const { return dark.at(y * size + x) != 0; }
    };
    static Modules encode(const QString &text);

    // How the code looks. The default is the plain square code; a card that
    // shows the code to people may round its three finder eyes (a ring around
    // a dot: the 1:1:3:1:1 run through their centres that readers look for is
    // the same as a square's).
    struct Style
    {
        bool circularEyes = false;
        // The panel's corner radius in logical pixels; negative: 6 % of the side.
        qreal cornerRadius = -1;
    };

    // The code on its panel, `logicalSize` logical pixels square at the given
    // device pixel ratio. Throws QrCodeError.
    static QImage paint(const QString &text, int logicalSize = 200, qreal devicePixelRatio = 1.0);
    static QImage paint(const QString &text, int logicalSize, qreal devicePixelRatio, const Style &style);
};
