#pragma once

#include <QObject>
#include <QStringList>

// Network connectivity as a list of connection kinds, most relevant first:
// "wifi", "ethernet", "mobile", "bluetooth", "other", or just "none" when
// the machine is offline.
class Connectivity : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual QStringList kinds() const = 0;

    static bool isOnline(const QStringList &kinds)
    {
        return !kinds.isEmpty() && kinds.first() != QLatin1String("none");
    }

Q_SIGNALS:
    // Emitted when the kinds change; carries the new list.
    void changed(const QStringList &kinds);
};

// Reports what it is told; tests drive it, and it stands in where no
// watching is wanted.
class ManualConnectivity final : public Connectivity
{
    Q_OBJECT
public:
    explicit ManualConnectivity(QStringList kinds = {QStringLiteral("other")}, QObject *parent = nullptr);

    QStringList kinds() const override { return m_kinds; }
    // Emits changed() even when the list is the same, as platform streams do.
    void setKinds(const QStringList &kinds);

private:
    QStringList m_kinds;
};
