/*
 * Replaces a file's content with the given text; failing to open it marks the running test as
 * failed without stopping it.
 */
#include "support/ServerScriptFixture.h"

#include <QFile>
#include <gtest/gtest.h>

void WriteTextFile(const QString& path, const char* text) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        ADD_FAILURE() << "cannot write " << path.toStdString();
        return;
    }
    f.write(text);
}
