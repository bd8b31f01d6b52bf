#pragma once

#include <QString>

// Whether handing a file to the desktop's default program could run code:
// programs, scripts, desktop entries, installers and software packages,
// disk images the desktop would mount, shortcuts, and documents that carry
// macros. Judged by the file's content type as the MIME database gives it,
// from the name and from the content (a "#!" line, an ELF or MZ header and a
// desktop entry count whatever the name), and by the extensions of Windows
// and other types the database does not know. A file the check cannot read
// counts as runnable.
bool isRunnableFile(const QString &path);
