#pragma once

#include <QWidget>

class LocaleProvider;

// The bottom sheet that picks the UI language: one row per language code in
// capitals, a check mark at the current one. A tap sets the language for
// this run (it is not stored) and closes the sheet.
class LanguageSheet : public QWidget
{
    Q_OBJECT
public:
    // The codes in the order the rows show them.
    static const QStringList &codes();

    explicit LanguageSheet(LocaleProvider &locale, QWidget *parent = nullptr);

    void select(const QString &code);

private:
    LocaleProvider &m_locale;
};
