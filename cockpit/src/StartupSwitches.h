#pragma once
// The console's command line: the "/server=<name>" switch (also "-server", any letter case, the
// name optionally in double quotes) and the server description the first connection uses.

#include <QString>
#include <QStringList>
#include <optional>

// The value of the first parameter (after the program's own name) that starts with "/server" or
// "-server" in any letter case: the rest of it after the switch word and one more character
// (the equals sign), its double quotes removed when it is quoted. Absent without such a
// parameter; a parameter that holds the switch only later in its text does not count.
std::optional<QString> FindServerSwitch(const QStringList& arguments);

// How the console opens its first session.
enum class TStartupConnectKind {
    ServerSwitch, // the description named by the switch; a failure is silent
    AutoConnect,  // MAIN/AutoConnect of the console ini; a failure is silent
    Interactive,  // the login dialog without a preset description; a failure is shown
};

struct TStartupConnect {
    TStartupConnectKind kind;
    QString serverName;
    bool Silent() const noexcept { return kind != TStartupConnectKind::Interactive; }
};

// The switch wins over AutoConnect; without either the user chooses in the login dialog.
TStartupConnect ChooseStartupConnect(const QStringList& arguments, const QString& autoConnect);
