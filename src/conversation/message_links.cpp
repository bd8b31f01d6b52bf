/*
 * Finds the links in a message and decides where a tapped one leads. extractLinks() runs two
 * patterns over the plain text, then walks the rich text's JSON, and passes each candidate through
 * acceptLink(), which completes it or turns it down. linkTarget() takes a tapped string by itself:
 * client links are tried first, then web and mail addresses, and what remains is refused. The one
 * piece of state is the server origin, set at construction and used by the filter and the sticker
 * pack test.
 */
#include "conversation/message_links.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>

namespace {

// Round brackets count as part of a link, so a bare link in brackets is caught with its closing
// ")", which acceptLink() then drops.
const QString kLinkChars = QStringLiteral(R"([^\s<>"{}|\^~\[\]\\]+)");

const QRegularExpression &markdownLinkPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral(R"(\[.*?\]\((https?://%1|www\.%1)\))").arg(kLinkChars),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

const QRegularExpression &bareLinkPattern()
{
    static const QRegularExpression pattern(QStringLiteral(R"((https?://%1|www\.%1))").arg(kLinkChars),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

bool startsWithWww(const QString &text)
{
    return text.startsWith(QLatin1String("www."), Qt::CaseInsensitive);
}

QString withScheme(QString link)
{
    link = link.trimmed();
    if (startsWithWww(link))
        link.prepend(QLatin1String("https://"));
    return link;
}

// A mail link as the mail program gets it: the address and the fields of a
// message the user reads before sending ("subject", "body", "cc", "bcc",
// keys in any letter case). Every other field goes, above all "attach" and
// its kin, with which some mail programs attach a local file unasked. Kept
// values are written again fully encoded, so that no "&" or ";" inside one
// can start a field of its own.
QString mailAddress(const QUrl &url)
{
    static const QStringList kept { QStringLiteral("subject"), QStringLiteral("body"), QStringLiteral("cc"),
        QStringLiteral("bcc") };
    QStringList fields;
    const QString query = url.query(QUrl::FullyEncoded);
    for (const QString &field : query.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        const qsizetype equals = field.indexOf(QLatin1Char('='));
        // Without "=" the index is -1 and left(-1) gives the whole field, so a lone "subject" is
        // kept with an empty value. The key is decoded before the test, so "%62ody" counts as
        // "body".
        const QString key = QUrl::fromPercentEncoding(field.left(equals).toLatin1()).toLower();
        if (!kept.contains(key))
            continue;
        const QString value
            = equals < 0 ? QString() : QUrl::fromPercentEncoding(field.mid(equals + 1).toLatin1());
        // A body written "a%26cc" decodes to "a&cc" and goes out as "a%26cc" again, still one
        // value.
        fields.append(key + QLatin1Char('=') + QString::fromLatin1(QUrl::toPercentEncoding(value)));
    }
    QString address = QStringLiteral("mailto:") + url.path(QUrl::FullyEncoded);
    if (!fields.isEmpty())
        address += QLatin1Char('?') + fields.join(QLatin1Char('&'));
    return address;
}

bool isPresentRichText(const std::optional<QString> &richText)
{
    return richText && !richText->isEmpty() && *richText != QLatin1String("null");
}

} // namespace

MessageLinks::MessageLinks(QString serverOrigin)
    : m_origin(std::move(serverOrigin))
{
    // acceptLink() appends "/api" to this origin, so a slash left here would double up and the
    // test would miss.
    while (m_origin.endsWith(QLatin1Char('/')))
        m_origin.chop(1);
}

std::optional<QString> MessageLinks::acceptLink(const QString &candidate) const
{
    QString link = candidate.trimmed();
    if (link.endsWith(QLatin1Char('.')) || link.endsWith(QLatin1Char(',')) || link.endsWith(QLatin1Char(')')))
        link.chop(1);
    if (startsWithWww(link))
        link.prepend(QLatin1String("https://"));
    if (!link.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        && !link.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        return std::nullopt;
    // The upload test holds for any host. The API test needs an origin: with an empty one it would
    // look for a bare "/api" and turn down links to other sites.
    if (link.contains(QLatin1String("/uploads/"))
        || (!m_origin.isEmpty() && link.contains(m_origin + QLatin1String("/api"))))
        return std::nullopt;
    return link;
}

QStringList MessageLinks::extractLinks(const QString &plainText, const std::optional<QString> &richText) const
{
    QStringList links;
    const auto offer = [&](const QString &candidate) {
        const std::optional<QString> link = acceptLink(candidate);
        if (link && !links.contains(*link))
            links.append(*link);
    };
    for (auto it = markdownLinkPattern().globalMatch(plainText); it.hasNext();)
        offer(it.next().captured(1));
    // This pattern meets Markdown addresses a second time, with their closing ")"; once that is
    // dropped they equal the ones already listed.
    for (auto it = bareLinkPattern().globalMatch(plainText); it.hasNext();)
        offer(it.next().captured(0));
    if (!isPresentRichText(richText))
        return links;

    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(richText->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        return links;
    // The operations may be the document itself or sit under "ops"; another shape gives an empty
    // array and adds nothing.
    const QJsonArray ops
        = document.isArray() ? document.array() : document.object().value(QLatin1String("ops")).toArray();
    for (const QJsonValue &op : ops) {
        const QJsonValue attributes = op.toObject().value(QLatin1String("attributes"));
        if (!attributes.isObject() || !attributes.toObject().contains(QLatin1String("link")))
            continue;
        const QJsonValue link = attributes.toObject().value(QLatin1String("link"));
        // A number or a map is offered as its text form, which no filter passes.
        offer(link.isString() ? link.toString() : link.toVariant().toString());
    }
    return links;
}

QString MessageLinks::chipLabel(const QString &link)
{
    const QUrl url(link, QUrl::StrictMode);
    QString label = link;
    if (url.isValid() && !url.host().isEmpty()) {
        label = url.host();
        const QString path = url.path();
        if (path.size() > 1)
            label += path;
    }
    // 25 characters and three dots make 28, so a label of 29 shrinks to 28 and one of exactly 28
    // stays whole.
    if (label.size() > 28)
        label = label.left(25) + QLatin1String("...");
    return label;
}

bool MessageLinks::isStickerPackLink(const QString &link) const
{
    const QUrl url(link.trimmed());
    if (!url.isValid())
        return false;
    if (url.scheme().compare(QLatin1String("velmora"), Qt::CaseInsensitive) == 0)
        return url.host().compare(QLatin1String("stickerpack"), Qt::CaseInsensitive) == 0;
    // Pack links on the web are the server's own; a blog post about sticker
    // packs is a web page like any other.
    const QUrl origin(m_origin);
    if (m_origin.isEmpty() || url.scheme().compare(origin.scheme(), Qt::CaseInsensitive) != 0
        || url.host().compare(origin.host(), Qt::CaseInsensitive) != 0 || url.port() != origin.port())
        return false;
    const QStringList segments = url.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return !segments.isEmpty() && segments.first() == QLatin1String("stickerpack");
}

MessageLinks::Target MessageLinks::linkTarget(const QString &link) const
{
    if (link.startsWith(QLatin1String("user:"))) {
        const QString handle = link.mid(5);
        return handle.isEmpty() ? Target {} : Target { Kind::Profile, handle };
    }
    if (isStickerPackLink(link)) {
        // On the web the path is "/stickerpack/cats" and the name is the second segment. In the
        // client's own scheme "stickerpack" is the host, so "/cats" leaves the name as the first.
        // A path with no name gives Nothing.
        const QStringList segments = QUrl(link.trimmed()).path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
        QString name;
        if (segments.size() >= 2)
            name = segments.at(1);
        else if (segments.size() == 1 && segments.first() != QLatin1String("stickerpack"))
            name = segments.first();
        return name.isEmpty() ? Target {} : Target { Kind::StickerPack, name };
    }
    const QString address = withScheme(link);
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    const bool web
        = (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
    const bool mail = scheme == QLatin1String("mailto") && !url.path().isEmpty();
    // An address that fails strict parsing ends up refused even with an http scheme. Web addresses
    // are handed on as text, mail ones are rebuilt from their parts.
    if (url.isValid() && web)
        return Target { Kind::Web, address };
    if (url.isValid() && mail)
        return Target { Kind::Web, mailAddress(url) };
    return Target { Kind::Refused, address };
}
