#pragma once
// Unit QzFileSystem: where the scripts of forms live. A catalog node names its script relative to
// the Units folder (common path 0 of the client settings); the name comes from a catalog, so it
// must lead to a file inside that folder: "\" counts as "/", and a name that is absolute, climbs
// out with "..", or reaches through a link to a place outside the folder leads nowhere.

#include <QString>

// The Units folder, ending with "/".
QString ScriptUnitsFolder();
// The full path of a node's script file; empty for an empty name and for a name that would lead
// out of the Units folder.
QString ScriptFileFullPath(const QString& fileName);
