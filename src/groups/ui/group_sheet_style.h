#pragma once

#include <QColor>

// The fixed colours of the roles and audit log sheets: the toolkit's green,
// red and grey, the same in light and dark.
namespace GroupSheetStyle {
inline QColor green() { return QColor(0x4c, 0xaf, 0x50); }
inline QColor red() { return QColor(0xf4, 0x43, 0x36); }
inline QColor grey() { return QColor(0x9e, 0x9e, 0x9e); }
} // namespace GroupSheetStyle
