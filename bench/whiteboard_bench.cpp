// Measures the whiteboard against peers measured in the same run:
//  - one frame of a full board (2,000 freehand strokes of 200 points, 500
//    shapes, 100 texts, a selection and 10 remote cursors) painted by
//    WhiteboardPainter into a 1280 × 720 image at zoom 1 and 0.25, against a
//    bare QPainter loop that draws the same primitives with the same pens
//    from flat arrays made once: within 1.3x;
//  - a snapshot of 5,000 objects written with the ordered writer, against
//    Qt's JSON writing the same content (QJsonObjects, sorted keys): within
//    2x; and read into objects, against Qt's parse of the same text alone:
//    within 2x.
// Each figure is the median of interleaved rounds.
//
// Usage: whiteboard_bench [rounds]
#include "core/net/json_writer.h"
#include "rooms/whiteboard/whiteboard_arrow.h"
#include "rooms/whiteboard/whiteboard_circle.h"
#include "rooms/whiteboard/whiteboard_freehand.h"
#include "rooms/whiteboard/whiteboard_line.h"
#include "rooms/whiteboard/whiteboard_painter.h"
#include "rooms/whiteboard/whiteboard_rectangle.h"
#include "rooms/whiteboard/whiteboard_text.h"

#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <numbers>
#include <random>
#include <vector>

namespace {

using Objects = std::vector<std::unique_ptr<WhiteboardObject>>;

const QSize kFrame(1280, 720);
const WhiteboardColors kColors { QColor(0x67, 0x3A, 0xB7), QColor(0xCA, 0xC4, 0xD0), QColor(Qt::white) };

// --- content ---------------------------------------------------------------

struct Generator
{
    std::mt19937 rng { 20261218 };

    double uniform(double low, double high) { return std::uniform_real_distribution<double>(low, high)(rng); }
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng); }
    QRgb color() { return qRgb(pick(0, 255), pick(0, 255), pick(0, 255)); }

    void common(WhiteboardObject &object, int serial)
    {
        object.id = QStringLiteral("obj_7_%1").arg(1700000000000000LL + serial);
        object.senderId = 7;
        object.senderName = QStringLiteral("Ann");
        object.color = color();
        object.strokeWidth = std::array<double, 4> { 2, 4, 6, 8 }[std::size_t(pick(0, 3))];
    }

    // A hand-drawn stroke: a walk of small steps that turns smoothly.
    std::unique_ptr<WhiteboardObject> freehand(int serial, int points, QSizeF area)
    {
        auto stroke = std::make_unique<WhiteboardFreehand>();
        common(*stroke, serial);
        double x = uniform(0, area.width());
        double y = uniform(0, area.height());
        double heading = uniform(0, 2 * std::numbers::pi);
        stroke->points.reserve(points);
        for (int i = 0; i < points; ++i) {
            stroke->points.append({ x, y });
            heading += uniform(-0.35, 0.35);
            const double step = uniform(2, 6);
            x += std::cos(heading) * step;
            y += std::sin(heading) * step;
        }
        return stroke;
    }

    std::unique_ptr<WhiteboardObject> shape(int serial, QSizeF area)
    {
        std::unique_ptr<WhiteboardTwoPointObject> shape;
        switch (serial % 4) {
        case 0:
            shape = std::make_unique<WhiteboardLine>();
            break;
        case 1:
            shape = std::make_unique<WhiteboardArrow>();
            break;
        case 2:
            shape = std::make_unique<WhiteboardRectangle>();
            break;
        default:
            shape = std::make_unique<WhiteboardCircle>();
            break;
        }
        common(*shape, serial);
        shape->start = { uniform(0, area.width()), uniform(0, area.height()) };
        shape->end = shape->start + WhiteboardPoint(uniform(-300, 300), uniform(-300, 300));
        shape->setFilled(pick(0, 2) == 0);
        shape->fillColor = color() & 0x80FFFFFF;
        return shape;
    }

    std::unique_ptr<WhiteboardObject> text(int serial, QSizeF area)
    {
        static const QString words[] = { QStringLiteral("Plan"), QStringLiteral("Идея на завтра"),
            QStringLiteral("TODO: check the numbers"), QStringLiteral("Q3 roadmap\n- beta\n- launch"),
            QStringLiteral("→ here"), QStringLiteral("Meeting notes\nAnn, Bob, Кира") };
        auto text = std::make_unique<WhiteboardText>();
        common(*text, serial);
        text->position = { uniform(0, area.width()), uniform(0, area.height()) };
        text->text = words[pick(0, 5)];
        text->fontSize = std::array<double, 5> { 12, 16, 20, 28, 40 }[std::size_t(pick(0, 4))];
        return text;
    }
};

// The board: freehand strokes, then shapes, then texts, spread over the
// area a 1280 × 720 view shows at zoom 0.25.
struct Board
{
    Objects objects;
    QList<RemoteCursor> cursors;
    const WhiteboardObject *selected = nullptr;
};

Board makeBoard()
{
    Generator g;
    const QSizeF area(5120, 2880);
    Board board;
    int serial = 0;
    for (int i = 0; i < 2000; ++i)
        board.objects.push_back(g.freehand(serial++, 200, area));
    for (int i = 0; i < 500; ++i)
        board.objects.push_back(g.shape(serial++, area));
    for (int i = 0; i < 100; ++i)
        board.objects.push_back(g.text(serial++, area));
    board.selected = board.objects[2100].get();
    for (int i = 0; i < 10; ++i) {
        board.cursors.append({ QStringLiteral("Participant %1").arg(i),
            WhiteboardPoint(g.uniform(0, 1200), g.uniform(0, 700)), QColor::fromHsv(i * 37 % 360, 204, 204),
            {} });
    }
    return board;
}

// --- the peer: the same primitives from flat arrays ------------------------

struct FlatBoard
{
    struct Stroke
    {
        int first;
        int count;
        QPen pen;
    };
    struct Shape
    {
        WhiteboardObjectType type;
        QRectF box;
        QLineF line;
        QLineF barbs[2];
        QPen pen;
        bool filled;
        QBrush fill;
    };
    struct Text
    {
        QPointF position;
        QString text;
        QFont font;
        QPen pen;
    };
    struct Cursor
    {
        QPointF point;
        QColor color;
        QString name;
        QSizeF label;
    };

    std::vector<QPointF> points;
    std::vector<Stroke> strokes;
    std::vector<Shape> shapes;
    std::vector<Text> texts;
    std::vector<Cursor> cursors;
    QRectF selection;
    QFont labelFont;
};

QPen flatPen(const WhiteboardObject &o, Qt::PenCapStyle cap = Qt::SquareCap, Qt::PenJoinStyle join = Qt::BevelJoin)
{
    return QPen(QBrush(QColor::fromRgba(o.color)), o.strokeWidth, Qt::SolidLine, cap, join);
}

QFont pixelFont(int size, QFont::Weight weight)
{
    QFont font = QGuiApplication::font();
    font.setPixelSize(size);
    font.setWeight(weight);
    return font;
}

FlatBoard flatten(const Board &board)
{
    FlatBoard flat;
    for (const auto &object : board.objects) {
        switch (object->type()) {
        case WhiteboardObjectType::freehand: {
            const auto &stroke = static_cast<const WhiteboardFreehand &>(*object);
            flat.strokes.push_back({ int(flat.points.size()), int(stroke.points.size()),
                flatPen(stroke, Qt::RoundCap, Qt::RoundJoin) });
            for (const WhiteboardPoint &p : stroke.points)
                flat.points.push_back(p.toPointF());
            break;
        }
        case WhiteboardObjectType::text: {
            const auto &text = static_cast<const WhiteboardText &>(*object);
            flat.texts.push_back({ text.position.toPointF(), text.text, pixelFont(int(text.fontSize), QFont::Bold),
                QPen(QColor::fromRgba(text.color)) });
            break;
        }
        default: {
            const auto &shape = static_cast<const WhiteboardTwoPointObject &>(*object);
            FlatBoard::Shape flatShape { shape.type(), shape.bounds().toRectF(),
                QLineF(shape.start.toPointF(), shape.end.toPointF()), {}, flatPen(shape), shape.isFilled(),
                QBrush(QColor::fromRgba(shape.fillColor)) };
            if (shape.type() == WhiteboardObjectType::line || shape.type() == WhiteboardObjectType::arrow)
                flatShape.pen = flatPen(shape, Qt::RoundCap);
            const double angle = std::atan2(shape.end.y() - shape.start.y(), shape.end.x() - shape.start.x());
            const double length = shape.strokeWidth * 1.5 + 12;
            for (int side = 0; side < 2; ++side) {
                const double a = angle + (side == 0 ? -1 : 1) * std::numbers::pi / 6;
                flatShape.barbs[side] = QLineF(shape.end.toPointF(),
                    shape.end.toPointF() - QPointF(std::cos(a), std::sin(a)) * length);
            }
            flat.shapes.push_back(flatShape);
            break;
        }
        }
    }
    flat.selection = board.selected->bounds().toRectF();
    flat.labelFont = pixelFont(10, QFont::Bold);
    const QFontMetricsF metrics(flat.labelFont);
    for (const RemoteCursor &cursor : board.cursors) {
        flat.cursors.push_back({ cursor.point.toPointF(), cursor.color, cursor.name,
            QSizeF(metrics.horizontalAdvance(cursor.name), metrics.height()) });
    }
    return flat;
}

void paintFlat(QPainter &p, const FlatBoard &flat, double scale)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const double spacing = 40 * scale;
    if (spacing >= 8) {
        std::vector<QLineF> lines;
        for (double x = 0; x < kFrame.width(); x += spacing)
            lines.emplace_back(x, 0, x, kFrame.height());
        for (double y = 0; y < kFrame.height(); y += spacing)
            lines.emplace_back(0, y, kFrame.width(), y);
        QColor grid = kColors.outlineVariant;
        grid.setAlphaF(0.35);
        p.setPen(QPen(grid, 0.5));
        p.drawLines(lines.data(), int(lines.size()));
    }
    p.save();
    p.scale(scale, scale);
    p.setBrush(Qt::NoBrush);
    for (const FlatBoard::Stroke &stroke : flat.strokes) {
        p.setPen(stroke.pen);
        p.drawPolyline(flat.points.data() + stroke.first, stroke.count);
    }
    for (const FlatBoard::Shape &shape : flat.shapes) {
        switch (shape.type) {
        case WhiteboardObjectType::line:
        case WhiteboardObjectType::arrow:
            p.setPen(shape.pen);
            p.drawLine(shape.line);
            if (shape.type == WhiteboardObjectType::arrow)
                p.drawLines(shape.barbs, 2);
            break;
        case WhiteboardObjectType::rectangle:
        case WhiteboardObjectType::circle: {
            const bool box = shape.type == WhiteboardObjectType::rectangle;
            if (shape.filled) {
                p.setPen(Qt::NoPen);
                p.setBrush(shape.fill);
                box ? p.drawRect(shape.box) : p.drawEllipse(shape.box);
            }
            p.setPen(shape.pen);
            p.setBrush(Qt::NoBrush);
            box ? p.drawRect(shape.box) : p.drawEllipse(shape.box);
            break;
        }
        default:
            break;
        }
    }
    for (const FlatBoard::Text &text : flat.texts) {
        p.setFont(text.font);
        p.setPen(text.pen);
        p.drawText(QRectF(text.position, QSizeF(4000, 4000)), Qt::AlignLeft | Qt::AlignTop, text.text);
    }
    p.setPen(QPen(kColors.primary, 1.5 / scale));
    p.drawRect(flat.selection);
    const double r = 6 / scale;
    for (const QPointF &corner : { flat.selection.topLeft(), flat.selection.topRight(), flat.selection.bottomLeft(),
             flat.selection.bottomRight() }) {
        p.setPen(Qt::NoPen);
        p.setBrush(kColors.white);
        p.drawEllipse(corner, r, r);
        p.setPen(QPen(kColors.primary, 1.5 / scale));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(corner, r, r);
    }
    p.restore();
    p.setFont(flat.labelFont);
    static const QPointF pointer[] = { { 0, 0 }, { 16, 12 }, { 10, 14 }, { 13, 21 }, { 10, 22 }, { 7, 15 }, { 0, 18 } };
    for (const FlatBoard::Cursor &cursor : flat.cursors) {
        const QPointF s = cursor.point * scale;
        QPointF polygon[7];
        for (int i = 0; i < 7; ++i)
            polygon[i] = s + pointer[i];
        p.setPen(Qt::NoPen);
        p.setBrush(cursor.color);
        p.drawPolygon(polygon, 7);
        p.drawRoundedRect(QRectF(s + QPointF(12, 22), cursor.label + QSizeF(12, 6)), 6, 6);
        p.setPen(kColors.white);
        p.drawText(QRectF(s + QPointF(18, 25), cursor.label), Qt::AlignLeft | Qt::AlignTop, cursor.name);
    }
}

// --- timing ----------------------------------------------------------------

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double msOf(const std::function<void()> &run)
{
    QElapsedTimer timer;
    timer.start();
    run();
    return double(timer.nsecsElapsed()) / 1e6;
}

void printRatio(const char *what, const char *ours, double oursMs, const char *peer, double peerMs, double goal)
{
    const double ratio = oursMs / peerMs;
    std::printf("%-34s %s %8.2f ms   %s %8.2f ms   ratio %.2f (goal <= %.1f)%s\n", what, ours, oursMs, peer, peerMs,
        ratio, goal, ratio <= goal ? "" : "  ** over the goal **");
}

void benchPainting(int rounds)
{
    const Board board = makeBoard();
    const FlatBoard flat = flatten(board);
    QImage image(kFrame, QImage::Format_ARGB32_Premultiplied);
    for (const double scale : { 1.0, 0.25 }) {
        const auto ours = [&] {
            image.fill(Qt::white);
            QPainter p(&image);
            WhiteboardPainter(board.objects, nullptr, board.selected, scale, {}, board.cursors, kColors)
                .paint(p, image.size());
        };
        const auto peer = [&] {
            image.fill(Qt::white);
            QPainter p(&image);
            paintFlat(p, flat, scale);
        };
        ours();
        peer();
        std::vector<double> oursMs;
        std::vector<double> peerMs;
        for (int i = 0; i < rounds; ++i) {
            oursMs.push_back(msOf(ours));
            peerMs.push_back(msOf(peer));
        }
        char what[64];
        std::snprintf(what, sizeof what, "board frame at zoom %.2f", scale);
        printRatio(what, "WhiteboardPainter", median(oursMs), "bare QPainter", median(peerMs), 1.3);
    }
}

// The same content as WhiteboardObject::toJson, the way Qt's JSON writes it.
QJsonObject qtObject(const WhiteboardObject &o)
{
    const auto point = [](WhiteboardPoint p) {
        return QJsonObject { { "x", WhiteboardPoint::roundedForWire(p.x()) },
            { "y", WhiteboardPoint::roundedForWire(p.y()) } };
    };
    QJsonObject json { { "id", o.id }, { "sender_id", o.senderId }, { "sender_name", o.senderName },
        { "type", QString(whiteboard_type::name(o.type())) }, { "color", qint64(o.color) },
        { "stroke_width", o.strokeWidth }, { "fill_color", qint64(o.fillColor) } };
    switch (o.type()) {
    case WhiteboardObjectType::freehand: {
        QJsonArray points;
        for (const WhiteboardPoint &p : static_cast<const WhiteboardFreehand &>(o).points)
            points.append(point(p));
        json.insert("points", points);
        break;
    }
    case WhiteboardObjectType::text: {
        const auto &t = static_cast<const WhiteboardText &>(o);
        json.insert("position", point(t.position));
        json.insert("text", t.text);
        json.insert("font_size", t.fontSize);
        json.insert("font_family", t.fontFamily);
        break;
    }
    default: {
        const auto &s = static_cast<const WhiteboardTwoPointObject &>(o);
        if (o.type() == WhiteboardObjectType::rectangle || o.type() == WhiteboardObjectType::circle)
            json.insert("is_filled", o.isFilled());
        json.insert("start", point(s.start));
        json.insert("end", point(s.end));
        break;
    }
    }
    return json;
}

void benchSnapshot(int rounds)
{
    // 5,000 objects: 3,000 strokes of 60 points, 1,500 shapes, 500 texts.
    Generator g;
    const QSizeF area(5120, 2880);
    Objects objects;
    int serial = 0;
    for (int i = 0; i < 3000; ++i)
        objects.push_back(g.freehand(serial++, 60, area));
    for (int i = 0; i < 1500; ++i)
        objects.push_back(g.shape(serial++, area));
    for (int i = 0; i < 500; ++i)
        objects.push_back(g.text(serial++, area));

    QByteArray ours;
    QByteArray byQt;
    const auto writeOurs = [&] {
        JsonWriter writer;
        writer.beginArray();
        for (const auto &object : objects)
            object->toJson(writer);
        writer.endArray();
        ours = writer.take();
    };
    const auto writeQt = [&] {
        QJsonArray array;
        for (const auto &object : objects)
            array.append(qtObject(*object));
        byQt = QJsonDocument(array).toJson(QJsonDocument::Compact);
    };
    std::size_t parsed = 0;
    const auto readOurs = [&] {
        const QJsonArray array = QJsonDocument::fromJson(ours).array();
        Objects back;
        back.reserve(std::size_t(array.size()));
        for (const QJsonValue &value : array)
            back.push_back(WhiteboardObject::fromJson(value.toObject()));
        parsed = back.size();
    };
    const auto readQt = [&] { parsed = std::size_t(QJsonDocument::fromJson(ours).array().size()); };

    writeOurs();
    writeQt();
    std::vector<double> writeOursMs, writeQtMs, readOursMs, readQtMs;
    for (int i = 0; i < rounds; ++i) {
        writeOursMs.push_back(msOf(writeOurs));
        writeQtMs.push_back(msOf(writeQt));
        readOursMs.push_back(msOf(readOurs));
        readQtMs.push_back(msOf(readQt));
    }
    if (parsed != objects.size() || QJsonDocument::fromJson(ours) != QJsonDocument::fromJson(byQt)) {
        std::fprintf(stderr, "the two snapshots differ\n");
        std::exit(1);
    }
    std::printf("snapshot of %zu objects: %.1f MB of JSON\n", objects.size(), double(ours.size()) / 1e6);
    printRatio("snapshot written", "JsonWriter", median(writeOursMs), "Qt JSON", median(writeQtMs), 2);
    printRatio("snapshot read into objects", "fromJson", median(readOursMs), "Qt parse alone", median(readQtMs), 2);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // The text boxes in the default family the tests pin.
    QGuiApplication::setFont(QFont(QStringLiteral("DejaVu Sans")));
    const int rounds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 15;
    benchPainting(rounds);
    benchSnapshot(rounds);
    return 0;
}
