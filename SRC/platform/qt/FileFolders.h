#pragma once
// Where the file dialogs start. A dialog whose folder nothing else decides
// starts where the operator last chose a file of the same kind (reports,
// archives, pictures), else in the user's documents folder; never in the
// folder the program happened to be started from. The last folders live in
// the user's settings, section "FileDialogs".
#include <QString>

namespace filefolders {

QString startFolder(const char* kind);
// Remembers the folder of a chosen file (or of a chosen folder itself).
void remember(const char* kind, const QString& chosen);

// A proposed file name that a save into folder can write: name followed by
// tail, where name is cut at whole characters (trailing blanks go too) when
// the whole would be longer than the folder's file system takes. The tail
// (what the file is, its extension) stays whole.
QString fittedName(const QString& name, const QString& tail, const QString& folder);
// How long (in bytes of the file system's encoding) a name followed by tail
// may be in folder.
qsizetype nameRoom(const QString& tail, const QString& folder);
// text cut at whole characters (trailing blanks go too) to at most bytes.
QString cutToBytes(const QString& text, qsizetype bytes);

}  // namespace filefolders
