#pragma once
// The published members of the application server's session object (srvcore/SessionContract.h)
// with their fixed DISPIDs: a call to one of them goes straight to its number, without first
// asking the server for the number by name (one round trip less per member and session).

#include "dataclient/DispatchConnection.h"

#include <variant/MemberContract.h>

#include <QString>
#include <optional>
#include <span>

using TSessionMember = TMemberEntry;

// Whether `connection` makes the session object (by its class ID, or by its name when it has none).
bool MakesSessionObject(const TDispatchConnection& connection);
// Every published member, in DISPID order.
std::span<const TSessionMember> SessionMembers();
// The DISPID of the published member `name` (any case); none for a name it does not publish.
std::optional<int> SessionMemberDispId(const QString& name);
