#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

// The UI language and the lookup of the client's fixed texts by key.
//
// The texts live in one built-in table (assets/ui_texts.tsv, compiled in as a
// resource and parsed once on first use). A lookup gives the key's text in the
// current language, else the Russian text, else the key itself, so a missing
// translation never shows an empty label.
//
// The language is held in memory only: every start begins with Russian.
class LocaleProvider : public QObject
{
    Q_OBJECT
public:
    // Language code -> key -> text. `languages` and `keys` keep the order of
    // the table's columns and rows; a language may lack a key.
    struct Table
    {
        QStringList languages;
        QStringList keys;
        QHash<QString, QHash<QString, QString>> texts;
    };

    // Uses the built-in table.
    explicit LocaleProvider(QObject *parent = nullptr);
    // Uses the given table; tests build small ones with parseTable().
    explicit LocaleProvider(Table table, QObject *parent = nullptr);

    // The four UI languages, in table order: "ru", "en", "uz", "tj".
    static const QStringList &languageCodes();
    static bool isLanguage(const QString &code);

    static const Table &builtInTable();
    // Reads tab-separated text: a header "key" followed by the language codes,
    // then one row per key. An empty cell means that language lacks the key.
    // Rows with the wrong number of cells and repeated keys are skipped.
    static Table parseTable(const QByteArray &tsv);

    const QString &language() const { return m_language; }
    // Sets the language and notifies. A code that is not one of the four
    // selects Russian, whose texts it would show anyway.
    void setLanguage(const QString &code);

    QString translate(const QString &key) const;

signals:
    void changed();

private:
    Table m_table;
    QString m_language;
};
