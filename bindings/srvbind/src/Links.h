#pragma once
// What scripts read of a dataset link. The password column of the users table holds password
// hashes, which never leave the security store: a users link refuses its field and its table.

#include <variant/Variant.h>

class TDataLinkPersistent;
class TField;

// The field of a role; for a users link, the password role raises.
TField* LinkField(TDataLinkPersistent& link, int index);
TField* LinkFieldByName(TDataLinkPersistent& link, const QString& name);
// The table as a data packet; a users link raises.
Variant LinkData(TDataLinkPersistent& link);
// The refusal of every way to a stored password.
[[noreturn]] void RefusePassword();

// The role of the password in a users link.
inline constexpr int kPasswordRole = 4;
