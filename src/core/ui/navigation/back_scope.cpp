/*
 * Wraps a page's back handler in a child object, answering false when the handler is empty.
 */
#include "core/ui/navigation/back_scope.h"

#include <QWidget>

BackScope::BackScope(QWidget *owner, Handler handler)
    : QObject(owner)
    , m_handler(std::move(handler))
{
    setObjectName(QStringLiteral("backScope"));
}

bool BackScope::handleBack() const
{
    return m_handler && m_handler();
}
