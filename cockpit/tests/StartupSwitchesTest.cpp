// The console's command line: which server description the first connection uses.

#include <StartupSwitches.h>

#include <gtest/gtest.h>

namespace {

struct SwitchCase {
    const char* name;
    QStringList arguments; // after the program's own name
    // No value means the switch was not given; an empty string means it was given without a name.
    // The choice of the startup connection depends on the difference, so the table keeps them
    // apart.
    std::optional<QString> expected;
};

TEST(StartupSwitches, ServerSwitchForms) {
    // The value is what follows the equals sign, and a pair of quotes around it is dropped only
    // when something stands between them: the nine characters of the quoted "Склад 2" become
    // seven, while a lone opening quote stays.
    const SwitchCase cases[] = {
        {"slash", {QStringLiteral("/server=Демо")}, QStringLiteral("Демо")},
        {"hyphen, upper case", {QStringLiteral("-SERVER=Демо")}, QStringLiteral("Демо")},
        {"mixed case", {QStringLiteral("/Server=Склад 2")}, QStringLiteral("Склад 2")},
        {"quoted", {QStringLiteral("/server=\"Склад 2\"")}, QStringLiteral("Склад 2")},
        // Two characters are no quoted name: they stay as they are.
        {"only quotes", {QStringLiteral("/server=\"\"")}, QStringLiteral("\"\"")},
        {"one quote", {QStringLiteral("/server=\"Демо")}, QStringLiteral("\"Демо")},
        {"switch alone", {QStringLiteral("/server")}, QString()},
        {"switch and equals", {QStringLiteral("-server=")}, QString()},
        {"first of two", {QStringLiteral("/server=A"), QStringLiteral("/server=B")}, QStringLiteral("A")},
        {"after other parameters",
         {QStringLiteral("-platform"), QStringLiteral("/server=A")},
         QStringLiteral("A")},
        {"switch later in the text", {QStringLiteral("x/server=A")}, std::nullopt},
        {"no prefix", {QStringLiteral("server=A")}, std::nullopt},
        {"other switch", {QStringLiteral("/serv=A")}, std::nullopt},
        {"no parameters", {}, std::nullopt},
    };
    for (const SwitchCase& c : cases) {
        QStringList arguments = c.arguments;
        // The search skips the first element, so each row needs a program path in front of its
        // arguments; this one begins with a slash, as a switch may.
        arguments.prepend(QStringLiteral("/opt/vorna/Bin/Cockpit"));
        EXPECT_EQ(FindServerSwitch(arguments), c.expected) << c.name;
    }
    // The program's own name is never the switch.
    EXPECT_EQ(FindServerSwitch({QStringLiteral("/server=A")}), std::nullopt);
}

TEST(StartupSwitches, SwitchWinsOverAutoConnect) {
    const QString program = QStringLiteral("Cockpit");
    const TStartupConnect bySwitch =
        ChooseStartupConnect({program, QStringLiteral("/server=Демо")}, QStringLiteral("Склад"));
    EXPECT_EQ(bySwitch.kind, TStartupConnectKind::ServerSwitch);
    EXPECT_EQ(bySwitch.serverName, QStringLiteral("Демо"));
    EXPECT_TRUE(bySwitch.Silent());

    // An empty switch value still counts: the login dialog opens without a preset description.
    const TStartupConnect emptySwitch =
        ChooseStartupConnect({program, QStringLiteral("/server")}, QStringLiteral("Склад"));
    EXPECT_EQ(emptySwitch.kind, TStartupConnectKind::ServerSwitch);
    // The auto-connect name must not fill the gap: "Склад" is passed here, yet the name stays
    // empty.
    EXPECT_TRUE(emptySwitch.serverName.isEmpty());

    // Without a switch among the arguments a non-empty second argument decides, and the connection
    // is silent just as with a switch.
    const TStartupConnect byIni = ChooseStartupConnect({program}, QStringLiteral("Склад"));
    EXPECT_EQ(byIni.kind, TStartupConnectKind::AutoConnect);
    EXPECT_EQ(byIni.serverName, QStringLiteral("Склад"));
    EXPECT_TRUE(byIni.Silent());

    // An empty auto-connect name counts as none, which leaves the interactive start, and that one
    // is not silent.
    const TStartupConnect interactive = ChooseStartupConnect({program}, QString());
    EXPECT_EQ(interactive.kind, TStartupConnectKind::Interactive);
    EXPECT_FALSE(interactive.Silent());
}

} // namespace
