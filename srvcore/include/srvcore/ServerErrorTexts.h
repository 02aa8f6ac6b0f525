#pragma once
// The refusals that several parts of the server give a client in the same words.

#include <QString>

// An operation that only an administrator's session may run.
inline const QString SAdminOnly = QStringLiteral("Эта операция разрешена только Администратору");
