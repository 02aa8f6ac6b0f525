#pragma once
// The demo site riding out database outages: `down` takes the database away (the server stopped,
// the file moved), `up` brings it back. While it is away, reads and saves fail with the Russian
// outage text and nothing is saved; once it is back the same server, not restarted, reads and
// saves again; the server's log has one line per outage and one per recovery.

#include "support/ServerProcess.h"

#include <functional>

void CheckDemoRidesOutOutages(TServerProcess& site, const std::function<void()>& down,
                              const std::function<void()>& up, int outages);
