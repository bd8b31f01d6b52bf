#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The links of a message text and where a tapped link leads, without any
// widget: the text bubble shows the chips and previews and acts on the target.
class MessageLinks
{
public:
    // serverOrigin: the server's web address; its "/api" addresses and its
    // uploaded files are never offered as links.
    explicit MessageLinks(QString serverOrigin);

    // Markdown links, then bare links of the plain text, then the "link"
    // attributes of the rich text's operations; filtered, in the order found,
    // without duplicates. Bad rich-text JSON keeps what was found before it.
    QStringList extractLinks(const QString &plainText, const std::optional<QString> &richText) const;
    // The candidate as it would be listed (trimmed, one trailing ".", "," or
    // ")" dropped, "www." given "https://"), or none when it is no web link or
    // points at the server's API or uploads.
    std::optional<QString> acceptLink(const QString &candidate) const;
    // Host and, when longer than "/", path; the link itself when it has no
    // host; cut to 25 characters and "..." past 28.
    static QString chipLabel(const QString &link);

    enum class Kind {
        Profile, // value: the handle of a "user:" link
        StickerPack, // value: the pack's short name
        Web, // value: the address to hand the platform (http, https, mailto)
        Nothing, // a client link that leads nowhere: nothing happens
        Refused, // not handed to the platform: the failure notice is shown
    };
    struct Target
    {
        Kind kind = Kind::Nothing;
        QString value;
    };
    // Only http, https and mailto addresses ever leave the client; any other
    // scheme (file:, javascript:, custom ones) could run something locally.
    // A mail link keeps only its address and its "subject", "body", "cc" and
    // "bcc" fields: others (attachments above all) are dropped.
    Target linkTarget(const QString &link) const;

private:
    bool isStickerPackLink(const QString &link) const;

    QString m_origin;
};
