#pragma once
// The desktop's mail program, faked for a test: an "xdg-email" first on PATH writes down its
// arguments, one a line, and ends with the code in FAKE_MAIL_EXIT (0 when unset).

#include <QByteArray>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

class TFakeMailProgram : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        QFile script(dir.filePath(QStringLiteral("xdg-email")));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$FAKE_MAIL_ARGS\"\n"
                     "exit \"${FAKE_MAIL_EXIT:-0}\"\n");
        script.close();
        script.setPermissions(script.permissions() | QFile::ExeOwner);
        savedPath = qgetenv("PATH");
        qputenv("PATH", dir.path().toUtf8() + ':' + savedPath);
        qputenv("FAKE_MAIL_ARGS", dir.filePath(QStringLiteral("args")).toUtf8());
    }
    void TearDown() override {
        qputenv("PATH", savedPath);
        qunsetenv("FAKE_MAIL_EXIT");
    }
    // The arguments the mail program was last given.
    QStringList Arguments() const {
        QFile file(dir.filePath(QStringLiteral("args")));
        if (!file.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

    QTemporaryDir dir;
    QByteArray savedPath;
};
