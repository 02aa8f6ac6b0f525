#pragma once
// A loopback port nobody listens on: a server description that cannot be reached. Reserved for
// the test process (testing/TestPorts.h), so no other test's server or client comes to it.

#include <testing/TestPorts.h>

#include <QtGlobal>

inline quint16 ClosedPort() {
    return TestPort();
}
