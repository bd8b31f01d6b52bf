/*
 * Tells a waiting coroutine whether its widget still exists and still sits under a navigator.
 */
#include "core/ui/navigation/mount_guard.h"

#include "core/ui/navigation/navigator.h"

#include <QWidget>

MountGuard::MountGuard(QWidget *widget)
    : m_widget(widget)
{ }

bool MountGuard::mounted() const
{
    return alive() && Navigator::of(static_cast<QWidget *>(m_widget.data())) != nullptr;
}
