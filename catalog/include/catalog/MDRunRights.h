#pragma once
// Who may run a forms-and-queries node, by its service parameters:
//   "_AdminOnly_"  the value 1 (a number, or a text that reads 1): the administrator only
//   "_RunOwners_"  a comma list of user names, compared exactly (letter case counts)
// An administrator passes both. The console checks them before it opens a node, from the node's
// own parameters and the run parameters together (a caller may narrow the rights, never widen
// them); the server checks the node's own parameters again on every call of its provider.

#include <QString>

class TParams;

inline const QString MDAdminOnlyParam = QStringLiteral("_AdminOnly_");
inline const QString MDRunOwnersParam = QStringLiteral("_RunOwners_");

inline const QString RSMDAdminOnlyRun = QStringLiteral("Запуск данного модуля разрешен только Администратору");
inline const QString RSMDNoRunRight = QStringLiteral("У Вас нет разрешения на запуск данного модуля");

// The refusal's message; empty when the user may run the node.
QString MDRunRefusal(const TParams& params, const QString& userName, bool isAdmin);
// Whether `userName` is one of the comma list's names (blanks around a name aside).
bool MDUserInList(const QString& commaList, const QString& userName);
