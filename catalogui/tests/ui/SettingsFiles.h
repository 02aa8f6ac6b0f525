#pragma once
// What the tests of the settings pages share: a folder and registry hives of their own, file
// texts, and a save that runs out of room halfway.

#include "support/IsolatedSettings.h"
#include "testing/FileSizeLimit.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>


class SettingsFolder : public IsolatedSettings {
protected:
    QString File(const QString& name) const { return m_dir.filePath(name); }
    QString Write(const QString& name, const QByteArray& text) const {
        QFile f(File(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return File(name);
    }
    QByteArray Read(const QString& name) const {
        QFile f(File(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static bool OwnerOnly(const QString& path) {
        const QFileDevice::Permissions others =
            QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther;
        return (QFile::permissions(path) & others) == QFileDevice::Permissions();
    }

private:
    QTemporaryDir m_dir;
};
