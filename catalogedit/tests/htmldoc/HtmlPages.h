#pragma once
// A written page of the documentation as the browser reads it (code page 1251); empty when it
// is not there.

#include <corelib/CodePages.h>

#include <QFile>
#include <QString>

inline QString Page(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QString();
    return Cp1251ToStr(file.readAll());
}
