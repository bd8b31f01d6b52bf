#pragma once

#include "core/ui/navigation/navigator.h"
#include "support/wait_until.h"

#include <QTest>
#include <QWidget>

#include <functional>

#include <gtest/gtest.h>

// What the settings tests do as a person would: click a part once it shows,
// find a part of the open sheet or dialog, read the snack bar.

// Waits until `find` gives a shown widget, then clicks its centre.
inline void clickWhenShown(const std::function<QWidget *()> &find, const char *name)
{
    QWidget *widget = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (widget = find()) && widget->isVisible(); })) << name;
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// The overlay of that name, or its part of that name.
inline QWidget *overlayPart(const Navigator *navigator, const char *name)
{
    for (QWidget *content : navigator->overlays()) {
        if (content->objectName() == QLatin1String(name))
            return content;
        if (QWidget *part = content->findChild<QWidget *>(QLatin1String(name)))
            return part;
    }
    return nullptr;
}

inline QString snackText(const Navigator *navigator)
{
    QWidget *bar = navigator->currentSnackBar();
    return bar ? bar->accessibleName() : QString();
}
