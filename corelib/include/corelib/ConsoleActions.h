#pragma once
// Unit ConsoleActions: the console's own action codes, their component and picture names, and
// the actions that a scenario may execute.
//
// Codes 0..62 are the console's built-in actions; the console's list of action names starts
// with these 63 names in code order, so actions that packages register at run time get the
// codes from 63 on.

#include <QString>
#include <array>
#include <bitset>
#include <cstdint>

using TConsoleAction = std::uint8_t;
using TConsoleActions = std::bitset<256>;

inline constexpr int cInternalConsoleActionCount = 63;

// The action component name and the name of its picture (empty where the action has none);
// both at most 22 characters.
struct TInternalConsoleAction {
    const char* ActionName;
    const char* ImageName;
};

extern const std::array<TInternalConsoleAction, cInternalConsoleActionCount> cInternalConsoleActions;

struct ActionRec {
    TConsoleAction Action;
    QString Caption;
};

// The console actions a scenario may execute, in the order the scenario author sees them.
extern const std::array<ActionRec, 21> cMacrosAvailActions;
