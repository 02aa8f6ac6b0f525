#pragma once
// Which of the server's catalogs a console offers: a server description may narrow the server's
// list with its key "AllowedContents" (servers file), a comma-separated list of catalog files.

#include <QString>
#include <QStringList>

// The catalogs to show: `offered` (the server's list) when `allowedKey` names none, else the
// names of the comma-separated key that the server offers (ignoring case, as the server spells
// them), in the key's order.
QStringList AllowedContentsNames(const QStringList& offered, const QString& allowedKey);
// "AllowedContents" of the server description `serverName` in the servers file (common path 4).
QString AllowedContentsKey(const QString& serverName);
