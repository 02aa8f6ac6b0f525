/*
 * Replaces the install root after the base set-up and puts the saved value back before the base
 * tear-down.
 */
#include "support/InstallRootSettings.h"

#include <corelib/ConsoleSettings.h>

void InstallRootSettings::SetUp() {
    IsolatedSettings::SetUp();
    m_savedRoot = DeskClientSettings().Value(TDeskValue::InstallRoot);
    DeskClientSettings().SetValue(TDeskValue::InstallRoot, Root());
}

void InstallRootSettings::TearDown() {
    DeskClientSettings().SetValue(TDeskValue::InstallRoot, m_savedRoot);
    IsolatedSettings::TearDown();
}
