#pragma once
// Points the registry hives, the install root and the user's folders at a fresh temporary
// folder for the length of one test, and puts the environment back afterwards.

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

class IsolatedSettings : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    QString Path(const QString& relative) const { return m_dir.filePath(relative); }
    QString Root() const { return Path(QStringLiteral("root")); }                 // $VORNA_INSTALL_ROOT
    QString UserAppData() const { return Path(QStringLiteral("config/VORNA/")); } // per-user folder
    QString MachineHive() const { return Path(QStringLiteral("machine.hive")); }
    QString Documents() const { return Path(QStringLiteral("Документы")); } // the user's documents folder
    // Sets (or, with a null value, removes) a variable until the end of the test.
    void SetEnv(const char* name, const QString& value);

private:
    QTemporaryDir m_dir;
    std::vector<std::pair<const char*, std::pair<bool, QByteArray>>> m_saved;
};
