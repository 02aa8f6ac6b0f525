/*
 * Remembers the two environment variables that name the hive files before redirecting them, so
 * that TearDown can put them back.
 */
#include "support/HiveFixture.h"

void HiveFixture::SetUp() {
    ASSERT_TRUE(m_dir.isValid());
    m_oldUser = qgetenv("VORNA_USER_HIVE");
    m_oldMachine = qgetenv("VORNA_MACHINE_HIVE");
    qputenv("VORNA_USER_HIVE", UserHive().toLocal8Bit());
    qputenv("VORNA_MACHINE_HIVE", MachineHive().toLocal8Bit());
}

void HiveFixture::TearDown() {
    qputenv("VORNA_USER_HIVE", m_oldUser);
    qputenv("VORNA_MACHINE_HIVE", m_oldMachine);
}
