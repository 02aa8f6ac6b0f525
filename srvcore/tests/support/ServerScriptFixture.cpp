#include "support/ServerScriptFixture.h"

#include <srvcore/QzAppServerModuleObject.h>

#include <corelib/ConsoleSettings.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <gtest/gtest.h>
#include <unistd.h>

void InstallScriptPackage(const QString& libsDir) {
    const QString bin = DeskClientSettings().GetBinPath();
    QDir().mkpath(bin);
    const QString target = bin + QLatin1String(ServerScriptPackage);
    const QString built = libsDir + u'/' + QLatin1String(ServerScriptPackage);
    const QFileInfo have(target), made(built);
    if (have.exists() && have.size() == made.size() && have.lastModified() >= made.lastModified()) return;
    const QString part = target + QStringLiteral(".%1.part").arg(::getpid());
    QFile::remove(part);
    ASSERT_TRUE(QFile::copy(built, part));
    ASSERT_EQ(std::rename(QFile::encodeName(part).constData(), QFile::encodeName(target).constData()), 0);
}

void WriteTextFile(const QString& path, const char* text) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        ADD_FAILURE() << "cannot write " << path.toStdString();
        return;
    }
    f.write(text);
}
