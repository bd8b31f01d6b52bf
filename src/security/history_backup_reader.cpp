#include "security/history_backup_reader.h"

#include "security/crypto/crypto_util.h"
#include "security/history_backup_error.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QStringDecoder>

#include <cstring>

namespace {

// Pieces of a read, and of the plaintext between two reports of progress.
constexpr qint64 kReadPiece = qint64(4) << 20;
// The file's text without its ciphertext: a few hundred bytes as written.
constexpr qsizetype kMaxEnvelopeSize = 64 * 1024;

[[noreturn]] void fail(const QString &cause)
{
    HistoryBackupService::refuse(cause);
}

[[noreturn]] void notAnObject()
{
    fail(QStringLiteral("the file is not a JSON object"));
}

[[noreturn]] void notAList()
{
    fail(QStringLiteral("the plaintext is not a JSON list"));
}

[[noreturn]] void notBase64()
{
    fail(QStringLiteral("\"ciphertext\" is not base64"));
}

// Finds where JSON values end: strings with their escapes, and the nesting of
// brackets outside strings. Whether the text in between is well formed is
// left to Qt's parser, which reads every piece that is kept.
class JsonScanner
{
public:
    explicit JsonScanner(QByteArrayView text)
        : m_text(text)
    { }

    qsizetype size() const { return m_text.size(); }
    char at(qsizetype i) const { return i < m_text.size() ? m_text[i] : '\0'; }

    qsizetype skipSpace(qsizetype i) const
    {
        while (i < m_text.size()) {
            const char c = m_text[i];
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
                break;
            ++i;
        }
        return i;
    }

    // The start of the text after a byte order mark, which Qt's parser skips too.
    qsizetype start() const { return m_text.startsWith("\xEF\xBB\xBF") ? skipSpace(3) : skipSpace(0); }

    // One past the closing quote of the string that starts at i; -1 when the
    // text ends first. A ciphertext runs to hundreds of megabytes: memchr
    // walks it, not a loop over its bytes.
    qsizetype stringEnd(qsizetype i) const
    {
        const char *data = m_text.data();
        qsizetype from = i + 1;
        while (from < m_text.size()) {
            const auto *quote
                = static_cast<const char *>(std::memchr(data + from, '"', m_text.size() - from));
            if (!quote)
                return -1;
            const qsizetype end = quote - data;
            const auto *escape = static_cast<const char *>(std::memchr(data + from, '\\', end - from));
            if (!escape)
                return end + 1;
            from = (escape - data) + 2;
        }
        return -1;
    }

    // Moves i from the end of a value to the next member or element, past
    // its ','; false when `close` ends the container there (i is at it).
    // Anything else calls `bad`, which throws.
    bool nextItem(qsizetype &i, char close, void (*bad)()) const
    {
        i = skipSpace(i);
        if (at(i) == close)
            return false;
        if (at(i) != ',')
            bad();
        i = skipSpace(i + 1);
        return true;
    }

    // One past the value that starts at i; -1 when the text ends first.
    qsizetype valueEnd(qsizetype i) const
    {
        const char first = at(i);
        if (first == '"')
            return stringEnd(i);
        if (first != '{' && first != '[') {
            // A number or a literal: up to the next delimiter.
            while (i < m_text.size() && !std::strchr(",}] \t\r\n", m_text[i]))
                ++i;
            return i;
        }
        int depth = 0;
        while (i < m_text.size()) {
            const char c = m_text[i];
            if (c == '"') {
                i = stringEnd(i);
                if (i < 0)
                    return -1;
                continue;
            }
            if (c == '{' || c == '[') {
                ++depth;
            } else if (c == '}' || c == ']') {
                if (--depth == 0)
                    return i + 1;
            }
            ++i;
        }
        return -1;
    }

private:
    QByteArrayView m_text;
};

// Whether a key token (with its quotes) reads "ciphertext", escapes and all.
bool namesCiphertext(QByteArrayView token)
{
    // Ten characters as six-byte escapes at most.
    if (token.size() > 62)
        return false;
    if (!token.contains('\\'))
        return token == "\"ciphertext\"";
    const QJsonDocument document = QJsonDocument::fromJson("[" + token.toByteArray() + "]");
    return document.array().at(0).toString() == QLatin1String("ciphertext");
}

QByteArray base64Field(const QJsonObject &object, const char *key, qsizetype size)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isString())
        fail(QStringLiteral("\"%1\" is missing or not text").arg(QLatin1String(key)));
    const std::optional<QByteArray> bytes = crypto::decodeBase64Strict(value.toString());
    if (!bytes)
        fail(QStringLiteral("\"%1\" is not base64").arg(QLatin1String(key)));
    if (bytes->size() != size)
        fail(QStringLiteral("\"%1\" has %2 bytes").arg(QLatin1String(key)).arg(bytes->size()));
    return *bytes;
}

// Drops the escape of every "\/" (some JSON writers escape the slash);
// base64 has no other character a writer would escape.
void unescapeSlashes(QByteArray &text)
{
    if (!text.contains('\\'))
        return;
    char *const out = text.data();
    const qsizetype size = text.size();
    qsizetype kept = 0;
    for (qsizetype i = 0; i < size; ++i) {
        if (out[i] == '\\') {
            if (i + 1 >= size || out[i + 1] != '/')
                notBase64();
            ++i;
        }
        out[kept++] = out[i];
    }
    text.truncate(kept);
}

} // namespace

QByteArray HistoryBackupReader::readFile(const QString &path, const Progress &progress)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(file.errorString().toStdString());
    const qint64 size = file.size();
    if (size > kMaxFileSize)
        throw HistoryBackupTooLarge("the file has " + std::to_string(size) + " bytes");
    QByteArray bytes(size, Qt::Uninitialized);
    qint64 done = 0;
    while (done < size) {
        const qint64 got = file.read(bytes.data() + done, std::min(kReadPiece, size - done));
        if (got < 0)
            throw std::runtime_error(file.errorString().toStdString());
        if (got == 0)
            break; // the file shrank while it was read
        done += got;
        if (progress)
            progress(int(done * 100 / size));
    }
    bytes.truncate(done);
    return bytes;
}

bool HistoryBackupReader::isBlank(QByteArrayView bytes)
{
    // Any other ASCII byte answers at once; only text of white space and
    // non-ASCII characters is decoded, a piece at a time, for Unicode's spaces.
    for (const char c : bytes) {
        if (uchar(c) < 0x80 && !QChar::isSpace(uchar(c)))
            return false;
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    for (qsizetype at = 0; at < bytes.size(); at += kReadPiece) {
        const QString piece
            = decoder.decode(bytes.sliced(at, std::min<qsizetype>(kReadPiece, bytes.size() - at)));
        if (!piece.trimmed().isEmpty())
            return false;
    }
    return true;
}

HistoryBackupService::Sealed HistoryBackupReader::parse(QByteArray file)
{
    const JsonScanner scan(file);
    qsizetype i = scan.start();
    if (scan.at(i) != '{')
        notAnObject();
    // Where the ciphertext's text lies, between its quotes.
    qsizetype cipherFrom = -1;
    qsizetype cipherTo = -1;
    i = scan.skipSpace(i + 1);
    for (;;) {
        if (scan.at(i) != '"')
            notAnObject();
        const qsizetype keyEnd = scan.stringEnd(i);
        if (keyEnd < 0)
            notAnObject();
        const bool isCiphertext = namesCiphertext(QByteArrayView(file).sliced(i, keyEnd - i));
        i = scan.skipSpace(keyEnd);
        if (scan.at(i) != ':')
            notAnObject();
        i = scan.skipSpace(i + 1);
        const qsizetype valueEnd = scan.valueEnd(i);
        if (valueEnd < 0)
            notAnObject();
        if (isCiphertext) {
            if (cipherFrom >= 0)
                fail(QStringLiteral("\"ciphertext\" is there twice"));
            if (scan.at(i) != '"')
                fail(QStringLiteral("\"ciphertext\" is missing or not text"));
            cipherFrom = i + 1;
            cipherTo = valueEnd - 1;
        }
        i = valueEnd;
        if (!scan.nextItem(i, '}', notAnObject))
            break;
    }
    if (cipherFrom < 0)
        fail(QStringLiteral("\"ciphertext\" is missing or not text"));

    // The rest of the file, its ciphertext left out, goes to Qt's parser whole.
    const qsizetype envelopeSize = file.size() - (cipherTo - cipherFrom);
    if (envelopeSize > kMaxEnvelopeSize)
        fail(QStringLiteral("the fields beside the ciphertext take %1 bytes").arg(envelopeSize));
    QByteArray envelope;
    envelope.reserve(envelopeSize);
    envelope.append(QByteArrayView(file).first(cipherFrom));
    envelope.append(QByteArrayView(file).sliced(cipherTo));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(envelope, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        notAnObject();
    const QJsonObject object = document.object();
    HistoryBackupService::Sealed sealed;
    sealed.salt = base64Field(object, "salt", HistoryBackupService::kSaltSize);
    sealed.nonce = base64Field(object, "nonce", crypto::kNonceSize);
    sealed.mac = base64Field(object, "mac", crypto::kTagSize);

    // Decoded where it lies: the file's buffer becomes the ciphertext.
    file.truncate(cipherTo);
    file.remove(0, cipherFrom);
    unescapeSlashes(file);
    if (file.size() % 4 != 0)
        notBase64();
    auto decoded = QByteArray::fromBase64Encoding(std::move(file), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        notBase64();
    sealed.ciphertext = std::move(decoded.decoded);
    return sealed;
}

HistoryBackupReader::Records HistoryBackupReader::openRecords(
    HistoryBackupService::Sealed file, QByteArrayView key, const Progress &progress)
{
    QByteArray plaintext = std::move(file.ciphertext);
    if (!crypto::chachaOpenInPlace(key, file.nonce, file.mac, plaintext))
        fail(QStringLiteral("the password is wrong or the file was changed"));
    Records records;
    const qsizetype total = std::max<qsizetype>(1, plaintext.size());
    qsizetype reported = 0;
    forEachObject(plaintext, [&](const QJsonObject &record, qsizetype end) {
        const qsizetype index = records.count++;
        if (!records.unkeyable) {
            try {
                records.entries.push_back(HistoryBackupService::entryOf(record, index));
            } catch (const HistoryBackupError &) {
                records.unkeyable = true;
                records.entries = {};
            }
        }
        if (progress && end - reported >= kReadPiece) {
            reported = end;
            progress(int(end * 100 / total));
        }
    });
    return records;
}

void HistoryBackupReader::forEachObject(
    QByteArrayView list, const std::function<void(const QJsonObject &, qsizetype)> &element)
{
    const JsonScanner scan(list);
    qsizetype i = scan.start();
    if (scan.at(i) != '[')
        notAList();
    i = scan.skipSpace(i + 1);
    if (scan.at(i) == ']') {
        if (scan.skipSpace(i + 1) != scan.size())
            notAList();
        return;
    }
    for (;;) {
        if (scan.at(i) != '{')
            fail(QStringLiteral("an element of the list is not an object"));
        const qsizetype end = scan.valueEnd(i);
        if (end < 0)
            notAList();
        QJsonParseError error;
        const QJsonDocument document
            = QJsonDocument::fromJson(QByteArray::fromRawData(list.data() + i, end - i), &error);
        if (error.error != QJsonParseError::NoError || !document.isObject())
            notAList();
        element(document.object(), end);
        i = end;
        if (!scan.nextItem(i, ']', notAList))
            break;
    }
    if (scan.skipSpace(i + 1) != scan.size())
        notAList();
}
