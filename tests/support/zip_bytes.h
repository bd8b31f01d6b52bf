/*
 * Builds zip archives in memory, byte by byte. One pass over the entries writes each local header
 * with its content and, in a second buffer, the matching directory record; that buffer and an end
 * record then close the archive. The Word document is a small set of XML parts passed through the
 * same writer.
 */
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QtEndian>

// A zip archive of these (name, content) entries, stored without
// compression, as Office documents, Java and Python archives and Windows
// app packages are laid out: local headers, then the central directory.
inline QByteArray storedZip(const QList<QPair<QByteArray, QByteArray>> &entries)
{
    // Bitwise CRC-32, low bit first. `0u - (crc & 1u)` is all ones when the low bit is set and
    // zero otherwise, so the constant is mixed in without a branch. Empty data gives 0.
    const auto crc32 = [](const QByteArray &data) {
        quint32 crc = 0xFFFFFFFFu;
        for (const char byte : data) {
            crc ^= quint8(byte);
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
        return ~crc;
    };
    // Zip fields are little-endian on every machine: 20 becomes the bytes 14 00 in hex.
    const auto le16 = [](QByteArray &out, quint16 value) {
        char bytes[2];
        qToLittleEndian(value, bytes);
        out.append(bytes, 2);
    };
    const auto le32 = [](QByteArray &out, quint32 value) {
        char bytes[4];
        qToLittleEndian(value, bytes);
        out.append(bytes, 4);
    };

    QByteArray archive;
    QByteArray directory;
    for (const auto &[name, content] : entries) {
        // Taken before the header is appended, because the directory must point at the header's
        // first byte. With "a.txt" holding "hi", the first entry starts at 0 and the second at 30
        // + 5 + 2 = 37.
        const quint32 offset = quint32(archive.size());
        const quint32 crc = crc32(content);
        archive.append("PK\x03\x04", 4);
        le16(archive, 20); // version needed
        le16(archive, 0); // flags
        le16(archive, 0); // stored
        le32(archive, 0); // time and date
        le32(archive, crc);
        // Compressed size, then original size: equal because nothing is compressed. Sizes and
        // offsets must fit 32 bits, name lengths and the entry count 16, since the casts drop
        // higher bits.
        le32(archive, quint32(content.size()));
        le32(archive, quint32(content.size()));
        le16(archive, quint16(name.size()));
        le16(archive, 0); // extra
        archive.append(name);
        archive.append(content);

        directory.append("PK\x01\x02", 4);
        le16(directory, 20); // version made by
        le16(directory, 20); // version needed
        le16(directory, 0);
        le16(directory, 0);
        le32(directory, 0);
        le32(directory, crc);
        le32(directory, quint32(content.size()));
        le32(directory, quint32(content.size()));
        le16(directory, quint16(name.size()));
        le16(directory, 0); // extra
        le16(directory, 0); // comment
        le16(directory, 0); // disk
        le16(directory, 0); // internal attributes
        le32(directory, 0); // external attributes
        le32(directory, offset);
        directory.append(name);
    }
    // Must be read before the directory is appended, as that moves the end of the archive.
    const quint32 directoryOffset = quint32(archive.size());
    archive.append(directory);
    archive.append("PK\x05\x06", 4);
    // Two disk numbers, both 0, precede the entry count for this disk and for the whole archive.
    // An empty list yields just this 22-byte record.
    le16(archive, 0);
    le16(archive, 0);
    le16(archive, quint16(entries.size()));
    le16(archive, quint16(entries.size()));
    le32(archive, quint32(directory.size()));
    le32(archive, directoryOffset);
    le16(archive, 0);
    return archive;
}

// A one-paragraph Word document; with `macros` it also holds the VBA project
// a macro-enabled document (".docm") keeps beside its text.
inline QByteArray wordDocument(bool macros = false)
{
    // `macros` changes both this declared type and the list of parts below; keep the two in step.
    const QByteArray mainType = macros ? "application/vnd.ms-word.document.macroEnabled.main+xml"
                                       : "application/vnd.openxmlformats-officedocument.wordprocessingml."
                                         "document.main+xml";
    // The parts refer to each other by name: the type list and the relationship both lead to
    // word/document.xml, so renaming it means changing all three places.
    QList<QPair<QByteArray, QByteArray>> entries {
        { "[Content_Types].xml",
            R"(<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
            R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
            R"(<Default Extension="xml" ContentType="application/xml"/>)"
            R"(<Override PartName="/word/document.xml" ContentType=")"
                + mainType + R"("/></Types>)" },
        { "_rels/.rels",
            R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
            R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/>)"
            R"(</Relationships>)" },
        { "word/document.xml",
            R"(<?xml version="1.0" encoding="UTF-8"?><w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)"
            R"(<w:body><w:p><w:r><w:t>Quarterly report</w:t></w:r></w:p></w:body></w:document>)" },
    };
    // The explicit length takes exactly these eight bytes, which are the part's whole content.
    if (macros)
        entries.append({ "word/vbaProject.bin", QByteArray("\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1", 8) });
    return storedZip(entries);
}
