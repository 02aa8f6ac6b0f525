#pragma once
// Settings files that hold secrets (database passwords, the mail password) are readable by their
// owner only.

#include <QString>

// Closes `fileName` to everyone but its owner before it is written: an existing file loses the
// others' rights (the atomic save keeps them), a new one is made so. Raises EWriteError "Не
// удалось закрыть доступ других пользователей к файлу настроек <file>" where it cannot.
void RestrictToOwner(const QString& fileName);
