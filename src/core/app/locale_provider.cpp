/*
 * Parses the tab-separated text table and answers lookups from it. The built-in table is loaded
 * once per process, and each provider keeps a table and a current language of its own.
 * setLanguage() switches only the language code and emits changed(); texts already shown stay as
 * they are until the listener calls translate() again.
 */
#include "core/app/locale_provider.h"
#include "core/core_log.h"

#include <QDebug>
#include <QFile>

#include <memory>

namespace {

const QString kRussian = QStringLiteral("ru");
const QString kTablePath = QStringLiteral(":/ui_texts.tsv");

LocaleProvider::Table loadBuiltInTable()
{
    QFile file(kTablePath);
    if (!file.open(QIODevice::ReadOnly)) {
        // Every lookup then shows its key: visible, but nothing breaks.
        qCWarning(lcCore).noquote() << "LocaleProvider: cannot read the text table" << kTablePath;
        return {};
    }
    return LocaleProvider::parseTable(file.readAll());
}

} // namespace

LocaleProvider::LocaleProvider(QObject *parent)
    : LocaleProvider(builtInTable(), parent)
{ }

LocaleProvider::LocaleProvider(Table table, QObject *parent)
    : QObject(parent)
    , m_table(std::move(table))
    , m_language(kRussian)
{ }

const QStringList &LocaleProvider::languageCodes()
{
    static const QStringList codes { kRussian, QStringLiteral("en"), QStringLiteral("uz"),
        QStringLiteral("tj") };
    return codes;
}

bool LocaleProvider::isLanguage(const QString &code)
{
    return languageCodes().contains(code);
}

const LocaleProvider::Table &LocaleProvider::builtInTable()
{
    // Loaded on the first call and kept until the process ends. A failed load is kept too, as an
    // empty table, and is not tried again.
    static const Table table = loadBuiltInTable();
    return table;
}

LocaleProvider::Table LocaleProvider::parseTable(const QByteArray &tsv)
{
    Table table;
    const QStringList lines = QString::fromUtf8(tsv).split(QLatin1Char('\n'));
    // 0 means the header has not been seen yet, so blank lines may come before it.
    qsizetype columns = 0;
    for (qsizetype row = 0; row < lines.size(); ++row) {
        QString line = lines.at(row);
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.isEmpty())
            continue;
        const QStringList cells = line.split(QLatin1Char('\t'));
        if (columns == 0) {
            if (cells.size() < 2 || cells.first() != QLatin1String("key")) {
                qCWarning(lcCore).noquote() << "LocaleProvider: text table has no header row";
                return {};
            }
            columns = cells.size();
            table.languages = cells.mid(1);
            continue;
        }
        const QString &key = cells.first();
        // split() keeps empty cells, so under the header "key, ru, en" a row needs both tabs even
        // when its last text is empty. For a repeated key the first row wins.
        if (cells.size() != columns || key.isEmpty() || table.keys.contains(key)) {
            // Blank lines are counted as well, so the number matches the line in a text editor.
            qCWarning(lcCore).noquote() << "LocaleProvider: skipping text table line" << row + 1;
            continue;
        }
        table.keys.append(key);
        for (qsizetype c = 1; c < columns; ++c) {
            // An empty cell is left out rather than stored, because translate() would otherwise
            // find an empty text and never reach the Russian one. Column 0 is the key, so cell c
            // belongs to language c - 1: with "key, ru, en", cell 2 goes to "en".
            if (!cells.at(c).isEmpty())
                table.texts[table.languages.at(c - 1)].insert(key, cells.at(c));
        }
    }
    return table;
}

void LocaleProvider::setLanguage(const QString &code)
{
    if (isLanguage(code)) {
        m_language = code;
    } else {
        qCWarning(lcCore).noquote() << "LocaleProvider: unknown language" << code << "- using ru";
        m_language = kRussian;
    }
    // Emitted even when the language stays the same.
    emit changed();
}

QString LocaleProvider::translate(const QString &key) const
{
    // With "uz" selected, a key that only has a Russian text misses in the first pass and is found
    // in the second. With Russian selected both passes search the same texts, which changes
    // nothing.
    for (const QString &language : { m_language, kRussian }) {
        const auto texts = m_table.texts.constFind(language);
        if (texts == m_table.texts.cend())
            continue;
        const auto text = texts->constFind(key);
        if (text != texts->cend())
            return *text;
    }
    return key;
}
