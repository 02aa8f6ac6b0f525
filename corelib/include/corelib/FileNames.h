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

// The server's pages: a path the console asks the server for (a page of its pseudo-host) names a
// file of the server's public folder, which every user writes, except below SiteHelpUrlFolder,
// where it names a page of the server's help folder, which only the administrator writes: the
// site's own pages (its guide) are kept there. "Help/Guide/Shop.html" is "Guide/Shop.html" of the
// help folder.
inline const QString SiteHelpUrlFolder = QStringLiteral("Help");
// The path inside the help folder that a server path names; empty for a page of Public.
QString SiteHelpUrlPage(const QString& serverPath);
