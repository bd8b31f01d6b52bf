#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// Local media constraints as a web page writes them, read once into plain
// values. Sizes and rates are numbers or {"ideal": n} / {"exact": n}; any
// other form is refused, so that a mistake is seen instead of ignored.
struct AudioConstraints
{
    // "audio": true keeps all three on, as the web's defaults do.
    bool echoCancellation = true;
    bool noiseSuppression = true;
    bool autoGainControl = true;
};

struct VideoConstraints
{
    // "user" (the first camera) or "environment" (the second, when there is one).
    QString facingMode = QStringLiteral("user");
    // 0: not asked (a camera gives 640 × 480, a screen its own size).
    int width = 0;
    int height = 0;
    int frameRate = 30;
};

struct MediaConstraints
{
    std::optional<AudioConstraints> audio;
    std::optional<VideoConstraints> video;

    // Throws WebRtcError for a malformed value or when neither kind is asked.
    static MediaConstraints parse(const QJsonObject &constraints);
};
