#pragma once
// A server site in a fresh temporary folder: install root, Bin with its ServerHost.ini, units
// and system-data folders, the security store's administrator "admin" with a known password,
// and quick password hashes.

#include "support/IsolatedSettings.h"

#include <QByteArray>
#include <QString>

class ServerSite : public IsolatedSettings {
protected:
    static inline const QString AdminPassword = QStringLiteral("first-admin");

    void SetUp() override;
    void TearDown() override;
    // Writes ServerHost.ini (the text goes after "[MAIN]").
    void WriteSettings(const QByteArray& mainSection);

private:
    QString m_savedRoot;
};
