#include "core/async/life_guard.h"

#include "core/async/lifetime.h"

#include <QObject>

namespace {

// A child of the guarded object: children go with their parent, so its
// Lifetime ends when the owner is destroyed.
class LifetimeAnchor final : public QObject
{
public:
    explicit LifetimeAnchor(QObject *owner)
        : QObject(owner)
    {
        setObjectName(QStringLiteral("velmora_lifetime_anchor"));
        // Ended when the owner's destruction starts, before its children go.
        connect(owner, &QObject::destroyed, this, [this] { lifetime.end(); });
    }
    Lifetime lifetime;
};

} // namespace

LifeGuard::LifeGuard(QObject *owner)
{
    if (!owner)
        return;
    auto *anchor = owner->findChild<LifetimeAnchor *>(
        QStringLiteral("velmora_lifetime_anchor"), Qt::FindDirectChildrenOnly);
    if (!anchor)
        anchor = new LifetimeAnchor(owner);
    *this = anchor->lifetime.guard();
}
