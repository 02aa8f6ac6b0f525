#pragma once
// The console's layout file of the test's own: the settings point at a file in a fresh folder
// (not there yet) for the length of the scope, so that no test sees another's layout.

#include <corelib/ConsoleSettings.h>

#include <QString>
#include <QTemporaryDir>

class LayoutFileScope {
public:
    LayoutFileScope() : m_previous(DeskClientSettings().Value(TDeskValue::UserIniFile)) {
        DeskClientSettings().SetValue(TDeskValue::UserIniFile, Path());
    }
    ~LayoutFileScope() { DeskClientSettings().SetValue(TDeskValue::UserIniFile, m_previous); }
    LayoutFileScope(const LayoutFileScope&) = delete;
    LayoutFileScope& operator=(const LayoutFileScope&) = delete;

    QString Path() const { return m_dir.filePath(QStringLiteral("CockpitLayout.ini")); }

private:
    QTemporaryDir m_dir;
    QString m_previous;
};
