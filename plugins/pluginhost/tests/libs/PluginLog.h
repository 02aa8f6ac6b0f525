#pragma once
// What the test plug-in did, in the order it did it: each step appends its tag to the process
// variable VORNA_TEST_PLUGIN_LOG, which the tests read back.

#include <QByteArray>
#include <QString>
#include <QtGlobal>

inline constexpr char PluginLogVariable[] = "VORNA_TEST_PLUGIN_LOG";

inline void AppendPluginLog(const QString& tag) {
    QByteArray log = qgetenv(PluginLogVariable);
    if (!log.isEmpty()) log += ';';
    log.append(tag.toUtf8());
    qputenv(PluginLogVariable, log);
}
