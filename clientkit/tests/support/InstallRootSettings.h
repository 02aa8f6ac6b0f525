#pragma once
// IsolatedSettings whose settings object takes the test's own install root (its Bin and Schemes
// folders) for the length of one test.

#include "support/IsolatedSettings.h"

class InstallRootSettings : public IsolatedSettings {
protected:
    void SetUp() override;
    void TearDown() override;

private:
    QString m_savedRoot;
};
