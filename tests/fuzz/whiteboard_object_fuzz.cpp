// Fuzz target for the whiteboard's objects, as a peer's frame delivers them:
// any bytes read as JSON and, when they make an object, written, measured,
// hit, moved, resized and painted into a small image. Only parse errors may
// come out; a crash, a sanitizer report, another exception, written text
// that is not JSON or that reads back as another object is a finding.
#include "rooms/whiteboard/whiteboard_object.h"
#include "rooms/whiteboard/whiteboard_painter.h"
#include "rooms/whiteboard/whiteboard_parse_error.h"

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QJsonDocument>
#include <QPainter>

#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void finding(const char *what, const QByteArray &json)
{
    std::fprintf(stderr, "%s: %s\n", what, json.left(2000).constData());
    std::abort();
}

void paint(const WhiteboardObject &object, double zoom)
{
    QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    const RemoteCursor cursor { object.senderName, object.bounds().topLeft(), Qt::red, {} };
    const WhiteboardPainter board({}, &object, &object, zoom, { 4, 4 }, { cursor },
        { QColor(Qt::blue), QColor(Qt::gray), QColor(Qt::white) });
    board.paint(painter, image.size());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication application(*argc, *argv);
    QGuiApplication::setFont(QFont(QStringLiteral("DejaVu Sans")));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // Qt trims its font and glyph caches on timers, which need the event
    // loop; without it every family name tried would stay loaded.
    static int runs = 0;
    if (++runs % 1000 == 0)
        QCoreApplication::processEvents();
    const QJsonDocument input = QJsonDocument::fromJson(QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (!input.isObject())
        return 0;
    std::unique_ptr<WhiteboardObject> object;
    try {
        object = WhiteboardObject::fromJson(input.object());
    } catch (const WhiteboardParseError &) {
        return 0;
    }

    // What was read is written as JSON that reads back as the same object.
    const QByteArray json = object->toJson();
    const QJsonDocument written = QJsonDocument::fromJson(json);
    if (!written.isObject())
        finding("written text is no JSON object", json);
    try {
        const QByteArray again = WhiteboardObject::fromJson(written.object())->toJson();
        if (QJsonDocument::fromJson(again) != written)
            finding("written object reads back as another", json);
    } catch (const WhiteboardParseError &) {
        finding("written object does not read back", json);
    }

    const WhiteboardRect box = object->bounds();
    (void)object->hitTest(box.topLeft(), 10);
    (void)object->hitTest({ (box.left + box.right) / 2, (box.top + box.bottom) / 2 }, 0);
    paint(*object, 1);
    object->translate({ box.width(), -box.height() });
    for (int handle = -1; handle < 5; ++handle)
        object->resizeByHandle(handle, { box.left, box.bottom });
    (void)object->hitTest({ 0, 0 }, 10);
    paint(*object, 0.25);
    if (!QJsonDocument::fromJson(object->toJson()).isObject())
        finding("written text after moves is no JSON object", object->toJson());
    return 0;
}
