#pragma once
// The databases of the process that are out of reach, by their connection string, so that the
// many connections to one database log its outage and its recovery once each, and wait out one
// back-off between attempts to reach it instead of each knocking on every request.

#include "SqlDriver.h"

#include <QString>

namespace OutageRegister {

// Whether a connect may be tried now: always, unless the database is out of reach and its
// back-off has not run out; then one caller gets to try, and the others wait for its answer.
bool MayTry(const QString& target);
// A connection found the database out of reach; the first one logs it with the engine's words.
void Lost(const QString& target, const QString& name, TSqlLoss loss, const QString& why);
// A connect to a database out of reach failed again: the next waits longer, up to a bound.
void AttemptFailed(const QString& target);
// A connection reached the database; logs the recovery after an outage.
void Reached(const QString& target, const QString& name);
// Whether any connection of the process reached the database: one that did is never made
// anew (an SQLite file gone is an outage, not a database to create empty).
bool EverReached(const QString& target);
// The kind of the outage the database is in, None when it is reachable.
TSqlLoss Outage(const QString& target);
// How many outages of the database have begun in this process: a connection opened before the
// last one began holds a line that outage has cut.
quint64 OutagesBegun(const QString& target);

} // namespace OutageRegister
