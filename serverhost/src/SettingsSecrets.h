#pragma once
// The secrets of the server's settings files ("ServerHost.ini", "dbconnect.ini") as an
// administrator's console sees and writes them. The files go out whole but with every secret
// blanked, and a file that comes back keeps each secret it left blank as the server has it:
//
//   a secret key      a key whose name ends in "password" or "pwd" (UserPassword=...): its value
//   a secret entry    inside any value, a "password=" or "pwd=" entry of a connection string:
//                     up to the next ";" or, in a PostgreSQL string ("Provider=PostgreSQL"), up
//                     to the next blank; quoted values whole
//
// A blanked entry of a PostgreSQL string reads "password=''" (an empty value there would take the
// next entry for the password).
// Coming back, a secret key that is blank, bare or missing in a section that the file still has
// takes the stored value; a blank secret entry takes the stored value's entry at the same place.
// A secret the administrator typed anew is written as typed. Bytes other than the secrets are
// kept as they are (the files may be written in any code page).

#include <QByteArray>

// The file with every secret's value emptied.
QByteArray BlankSettingsSecrets(const QByteArray& text);
// `incoming` with its blank secrets filled from `stored`.
QByteArray KeepBlankSettingsSecrets(const QByteArray& incoming, const QByteArray& stored);
