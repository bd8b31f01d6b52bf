#pragma once

#include <QString>

// Whether handing a file to the desktop's default program could run code:
// programs, scripts, desktop entries, installers, shortcuts, judged by the
// name's extension, the file's first bytes (a "#!" line, an ELF or MZ
// header, a desktop entry) and its content type. A file the check cannot
// read counts as runnable.
bool isRunnableFile(const QString &path);
