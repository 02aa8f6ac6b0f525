#pragma once
// The console's own navigation group "Приложения" and what fills it:
//
//   applications   one page per catalog the server lets the user open, in the server's order or,
//                  when the server description's key "AllowedContents" (servers file) names some,
//                  in the key's order and only those the server offers; their files feed the
//                  application file list the catalog services keep up to date
//   favourites     "Избранное": a catalog file of the user's own links (to catalog nodes, or to
//                  files and addresses run directly), one file per server description, "<server
//                  description>.fvr" in the user's own folder, so that links made on one server
//                  never show on another
//
// Main thread only.

#include <catalog/QzFileList.h>

#include <QString>
#include <QStringList>

class TQzContents;

// The catalogs to show: `offered` (the server's list) when `allowedKey` names none, else the
// names of the comma-separated key that the server offers (ignoring case, as the server spells
// them), in the key's order.
QStringList AllowedContentsNames(const QStringList& offered, const QString& allowedKey);
// "AllowedContents" of the server description `serverName` in the servers file (common path 4).
QString AllowedContentsKey(const QString& serverName);

// The favourites file of a server description: "<name>.fvr" in the user's own folder. Characters
// a file name cannot hold ("/", "\\", NUL) become "_" so the file stays in that folder.
QString FavoritesFileName(const QString& serverName);

// Fills `files` anew from the catalog file nodes at the top of `programs`: for every registered
// runner with extensions, each node's unit files of those extensions; then each node's report
// files (".xls", ".rtf", ".doc"). Each entry keeps its flags and folder kind.
void FillApplicationFiles(const TQzContents& programs, TQzFileList& files);
