#pragma once

#include "core/ui/navigation/navigator.h"
#include "core/ui/navigation/snack_bar.h"
#include "support/wait_until.h"

#include <QColor>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

// Real input and what it leads to on a window's navigator, for the tests of
// the create and join dialogs.
namespace dialog_input {

// A click in the middle of `widget` once it is shown.
inline void click(QWidget *widget)
{
    ASSERT_NE(widget, nullptr);
    ASSERT_TRUE(waitUntil([widget] { return widget->isVisible(); }));
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// Typed key by key: QTest::keyClicks cannot send Cyrillic.
inline void type(QWidget *editor, const QString &text)
{
    editor->setFocus();
    for (const QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, editor, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

inline QString snack(const Navigator *navigator)
{
    QWidget *bar = navigator->currentSnackBar();
    return bar ? bar->accessibleName() : QString();
}

inline QColor snackColor(const Navigator *navigator)
{
    auto *bar = dynamic_cast<SnackBar *>(navigator->currentSnackBar());
    return bar ? bar->background() : QColor();
}

// Closes every overlay: a dialog left open keeps its opener waiting for good.
inline void closeOverlays(Navigator *navigator)
{
    for (QWidget *overlay : navigator->overlays())
        navigator->closeOverlay(overlay);
}

} // namespace dialog_input
