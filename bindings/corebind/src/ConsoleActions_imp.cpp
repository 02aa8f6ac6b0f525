// Import unit of the console's action numbers and their sets.

#include "ImportUnits.h"

#include <corelib/ConsoleActions.h>

#include <numeric>

namespace {
std::vector<int> Range(int first, int last) {
    std::vector<int> members(last - first + 1);
    std::iota(members.begin(), members.end(), first);
    return members;
}
} // namespace

void Register_ConsoleActions_imp(TBindingUnit& u) {
    u.Const(QStringLiteral("cInvalidConsoleAction"), Variant(255));
    u.Const(QStringLiteral("cLastInternalConsoleAction"), Variant(62));
    // Actions 61 and 62 have no constant of their own.
    QStringList names;
    for (int action = 0; action <= 60; ++action)
        names.append(QString::fromLatin1(cInternalConsoleActions[action].ActionName));
    u.Enum(QStringLiteral("TConsoleAction"), names);

    // Sets of actions; scripts see a set as its members whatever size it is stored with.
    std::vector<int> nav = Range(11, 14);
    nav.insert(nav.end(), {61, 62});
    u.SetConst(QStringLiteral("ConsoleNavActions"), nav);
    u.SetConst(QStringLiteral("ConsoleFilterActions"), Range(16, 18));
    u.SetConst(QStringLiteral("ConsoleSortActions"), {9, 10});
    u.SetConst(QStringLiteral("ConsoleDataActions"), Range(0, 19));
    u.SetConst(QStringLiteral("ConsoleEditActions"), Range(20, 25));
    u.SetConst(QStringLiteral("ConsoleFileActions"), Range(26, 44));
    u.SetConst(QStringLiteral("ConsoleHelpActions"), {45, 46});
    u.SetConst(QStringLiteral("ConsoleServiceActions"), Range(47, 51));
    u.SetConst(QStringLiteral("ConsoleWindowActions"), {});
    u.SetConst(QStringLiteral("ConsoleExportActions"), Range(36, 38));
    u.SetConst(QStringLiteral("ConsoleAllActions"), Range(0, 255));
}
