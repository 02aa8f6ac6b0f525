#pragma once
// Points both hives at files in a fresh temporary folder for the length of one test.

#include <QTemporaryDir>
#include <gtest/gtest.h>

class HiveFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    QString UserHive() const { return m_dir.filePath(QStringLiteral("user.hive")); }
    QString MachineHive() const { return m_dir.filePath(QStringLiteral("machine/machine.hive")); }
    QString Folder() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QByteArray m_oldUser, m_oldMachine;
};
