#pragma once

#include "platform/preferences.h"

#include <memory>

class QSettings;

// Preferences kept in an INI file through QSettings. The INI form keeps no
// types (ints and bools read back as text, a one-element list as a plain
// string), so every value is stored with a tag naming its type. Each write is
// synced to disk before the call returns. A file that cannot be parsed is
// moved aside (".damaged") with its readable values carried over.
class SettingsPreferences final : public Preferences
{
public:
    explicit SettingsPreferences(const QString &filePath);
    ~SettingsPreferences() override;

    // "<config folder>/Velmora/preferences.ini" of the current user.
    static QString defaultFilePath();

    std::optional<Value> value(const QString &key) const override;
    void setValue(const QString &key, const Value &value) override;
    void remove(const QString &key) override;
    void clear() override;
    QStringList keys() const override;

    QString filePath() const;

private:
    void syncPrivately();
    void syncOrThrow(const char *operation);
    void recoverDamagedFile(const QString &filePath);

    std::unique_ptr<QSettings> m_settings;
};
