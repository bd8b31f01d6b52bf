#include "platform/settings_preferences.h"
#include "platform/platform_log.h"
#include "platform/private_files.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>
#include <QStandardPaths>

namespace {

// QSettings treats "/" (and "\", which it turns into "/") as a group
// separator, so a key holding one would come back from keys() split in two.
QString encodeKey(const QString &key)
{
    QString out;
    out.reserve(key.size());
    for (QChar c : key) {
        if (c == u'%')
            out += QLatin1String("%25");
        else if (c == u'/')
            out += QLatin1String("%2F");
        else if (c == u'\\')
            out += QLatin1String("%5C");
        else
            out += c;
    }
    return out;
}

QString decodeKey(const QString &stored)
{
    QString out;
    out.reserve(stored.size());
    for (qsizetype i = 0; i < stored.size(); ++i) {
        const QStringView rest = QStringView(stored).mid(i, 3);
        if (rest == QLatin1String("%25")) {
            out += u'%';
            i += 2;
        } else if (rest == QLatin1String("%2F")) {
            out += u'/';
            i += 2;
        } else if (rest == QLatin1String("%5C")) {
            out += u'\\';
            i += 2;
        } else {
            out += stored.at(i);
        }
    }
    return out;
}

QString encodeValue(const Preferences::Value &value)
{
    struct Visitor
    {
        QString operator()(qint64 v) const { return QStringLiteral("i:") + QString::number(v); }
        // 17 significant digits make every double read back bit for bit.
        QString operator()(double v) const { return QStringLiteral("d:") + QString::number(v, 'g', 17); }
        QString operator()(bool v) const { return v ? QStringLiteral("b:true") : QStringLiteral("b:false"); }
        QString operator()(const QString &v) const { return QStringLiteral("s:") + v; }
        QString operator()(const QStringList &v) const
        {
            return QStringLiteral("l:")
                + QString::fromUtf8(
                    QJsonDocument(QJsonArray::fromStringList(v)).toJson(QJsonDocument::Compact));
        }
    };
    return std::visit(Visitor {}, value);
}

// Anything that does not parse (a hand-edited or damaged file) reads as absent.
std::optional<Preferences::Value> decodeValue(const QVariant &stored)
{
    if (stored.typeId() != QMetaType::QString)
        return std::nullopt;
    const QString text = stored.toString();
    if (text.size() < 2 || text.at(1) != u':')
        return std::nullopt;
    const QString payload = text.mid(2);
    bool ok = false;
    switch (text.at(0).unicode()) {
    case 'i': {
        const qint64 v = payload.toLongLong(&ok);
        return ok ? std::optional<Preferences::Value>(v) : std::nullopt;
    }
    case 'd': {
        const double v = payload.toDouble(&ok);
        return ok ? std::optional<Preferences::Value>(v) : std::nullopt;
    }
    case 'b':
        if (payload == QLatin1String("true"))
            return Preferences::Value(true);
        if (payload == QLatin1String("false"))
            return Preferences::Value(false);
        return std::nullopt;
    case 's':
        return Preferences::Value(payload);
    case 'l': {
        QJsonParseError error {};
        const QJsonDocument doc = QJsonDocument::fromJson(payload.toUtf8(), &error);
        if (error.error != QJsonParseError::NoError || !doc.isArray())
            return std::nullopt;
        QStringList list;
        for (const QJsonValue &item : doc.array()) {
            if (!item.isString())
                return std::nullopt;
            list.append(item.toString());
        }
        return Preferences::Value(list);
    }
    default:
        return std::nullopt;
    }
}

// Preferences hold draft texts and the user's settings: the file and its
// folder are the user's alone, whatever the umask. A missing folder and file
// are made so; ones an older client left readable to others are tightened.
// QSettings saves by writing a new file and renaming it over the old one;
// the new file takes the old one's permissions, so a file that exists,
// private, before the first save stays private. QSettings' lock file is
// made while it saves: see syncPrivately().
void makePrivate(const QString &filePath)
{
    const QString folder = QFileInfo(filePath).absolutePath();
    PrivateFiles::makeFolder(folder);
    bool tightened = PrivateFiles::tighten(folder);
    QFile file(filePath);
    if (!file.exists() && PrivateFiles::openNew(file))
        file.close();
    for (const QString &path : { filePath, filePath + QStringLiteral(".damaged") }) {
        if (QFileInfo::exists(path))
            tightened = PrivateFiles::tighten(path) && tightened;
    }
    if (!tightened)
        qCWarning(lcPlatform, "SettingsPreferences: the preferences file could not be made private");
}

} // namespace

SettingsPreferences::SettingsPreferences(const QString &filePath)
{
    makePrivate(filePath);
    m_settings = std::make_unique<QSettings>(filePath, QSettings::IniFormat);
    // QSettings parses on first access; its status says nothing before.
    (void)m_settings->allKeys();
    if (m_settings->status() == QSettings::FormatError)
        recoverDamagedFile(filePath);
    else if (m_settings->status() != QSettings::NoError)
        qCWarning(lcPlatform, "SettingsPreferences: the preferences file could not be read");
}

// QSettings never writes over a file it could not parse, so every later
// write would fail. The damaged file is kept beside the new one, and the
// values that could still be read move over.
void SettingsPreferences::recoverDamagedFile(const QString &filePath)
{
    QList<QPair<QString, QVariant>> salvaged;
    const QStringList stored = m_settings->allKeys();
    for (const QString &key : stored) {
        if (!key.isEmpty() && decodeValue(m_settings->value(key)))
            salvaged.append({ key, m_settings->value(key) });
    }
    m_settings.reset();
    const QString aside = filePath + QStringLiteral(".damaged");
    QFile::remove(aside);
    if (!QFile::rename(filePath, aside))
        qCWarning(lcPlatform, "SettingsPreferences: the damaged preferences file could not be moved aside");
    makePrivate(filePath);
    m_settings = std::make_unique<QSettings>(filePath, QSettings::IniFormat);
    for (const auto &[key, value] : std::as_const(salvaged))
        m_settings->setValue(key, value);
    syncPrivately();
    qCWarning(lcPlatform,
        "SettingsPreferences: the preferences file was damaged; kept as %s, %d values recovered",
        qPrintable(QFileInfo(aside).fileName()), int(salvaged.size()));
}

SettingsPreferences::~SettingsPreferences() = default;

QString SettingsPreferences::defaultFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/Velmora/preferences.ini");
}

QString SettingsPreferences::filePath() const
{
    return m_settings->fileName();
}

std::optional<Preferences::Value> SettingsPreferences::value(const QString &key) const
{
    return decodeValue(m_settings->value(encodeKey(key)));
}

void SettingsPreferences::setValue(const QString &key, const Value &value)
{
    m_settings->setValue(encodeKey(key), encodeValue(value));
    syncOrThrow("write");
}

void SettingsPreferences::remove(const QString &key)
{
    m_settings->remove(encodeKey(key));
    syncOrThrow("remove");
}

void SettingsPreferences::clear()
{
    m_settings->clear();
    syncOrThrow("clear");
}

QStringList SettingsPreferences::keys() const
{
    QStringList out;
    const QStringList stored = m_settings->allKeys();
    for (const QString &k : stored) {
        if (k.isEmpty())
            continue;
        // Entries without a type tag (written by hand or by another program)
        // are not ours to report.
        if (decodeValue(m_settings->value(k)))
            out.append(decodeKey(k));
    }
    return out;
}

// QSettings saves under a lock file that QLockFile makes with the
// process's umask, and takes no mode for it; an empty file made first would
// only look like another writer's lock. So the save runs where files are
// made private from their first byte, the lock and a new preferences file
// alike, and nothing else in the process is touched.
void SettingsPreferences::syncPrivately()
{
    PrivateFiles::runCreatingPrivately([this] { m_settings->sync(); });
}

void SettingsPreferences::syncOrThrow(const char *operation)
{
    syncPrivately();
    if (m_settings->status() != QSettings::NoError) {
        throw PreferencesError(
            std::string("SettingsPreferences: ") + operation + " could not be saved to the preferences file");
    }
}
