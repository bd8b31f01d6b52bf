#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <stdexcept>
#include <variant>

// Raised when a write cannot be made durable (the preferences file cannot be
// written). Reads never throw: a damaged file reads as absent values.
class PreferencesError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A typed key-value preferences store. Reads are immediate; a write is on disk
// (for the persistent backend) when the call returns, so callers that "await"
// a write in the system's words simply call it.
//
// A value read back with another type than it was written with reads as absent.
class Preferences
{
public:
    using Value = std::variant<qint64, double, bool, QString, QStringList>;

    virtual ~Preferences() = default;

    virtual std::optional<Value> value(const QString &key) const = 0;
    virtual void setValue(const QString &key, const Value &value) = 0;
    virtual void remove(const QString &key) = 0;
    virtual void clear() = 0;
    virtual QStringList keys() const = 0;

    bool contains(const QString &key) const { return value(key).has_value(); }

    std::optional<qint64> getInt(const QString &key) const;
    std::optional<double> getDouble(const QString &key) const;
    std::optional<bool> getBool(const QString &key) const;
    std::optional<QString> getString(const QString &key) const;
    std::optional<QStringList> getStringList(const QString &key) const;

    void setInt(const QString &key, qint64 v) { setValue(key, Value(v)); }
    void setDouble(const QString &key, double v) { setValue(key, Value(v)); }
    void setBool(const QString &key, bool v) { setValue(key, Value(v)); }
    void setString(const QString &key, const QString &v) { setValue(key, Value(v)); }
    void setStringList(const QString &key, const QStringList &v) { setValue(key, Value(v)); }
};

// Kept in memory only; tests install it in place of the persistent store.
class MemoryPreferences final : public Preferences
{
public:
    MemoryPreferences();
    ~MemoryPreferences() override;

    std::optional<Value> value(const QString &key) const override;
    void setValue(const QString &key, const Value &value) override;
    void remove(const QString &key) override;
    void clear() override;
    QStringList keys() const override;

private:
    struct Data;
    std::unique_ptr<Data> d;
};
