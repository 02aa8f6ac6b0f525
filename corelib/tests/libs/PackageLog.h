#pragma once
// What the test packages did, in the order they did it: each appends "<tag>" to the process
// variable VORNA_TEST_PACKAGE_LOG, which the tests read back.

#include <QByteArray>
#include <QtGlobal>

inline void AppendPackageLog(const char* tag) {
    QByteArray log = qgetenv("VORNA_TEST_PACKAGE_LOG");
    if (!log.isEmpty()) log += ' ';
    log.append(tag);
    qputenv("VORNA_TEST_PACKAGE_LOG", log);
}
