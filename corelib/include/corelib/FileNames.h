#pragma once
// Names of files that come from outside (a server, a package, a catalog, a message) and the paths
// they may lead to: such a name stays inside the one folder it is meant for.

#include <QString>

// A file directly inside one folder: not empty, no "/" or "\\", no NUL, not "." or "..".
bool IsPlainFileName(const QString& name);
// A plain name as a user types it for a file of one folder: IsPlainFileName, not blank, and no
// control characters (line breaks, tabs ...) that would make one name read as another.
bool IsPlainTypedFileName(const QString& name);
// The path of the plain file name `name` inside `folder`, empty when the name is not plain or
// when an entry of that name already there (a link) resolves to a place outside the folder.
QString ConfinedFilePath(const QString& folder, const QString& name);
