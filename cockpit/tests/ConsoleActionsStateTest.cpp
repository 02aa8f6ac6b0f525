// The console's rules for its own actions over the two sets of codes: which actions a state of
// the session, the bars and the active window enables, leaves visible but disabled, or hides.

#include <ConsoleActionsState.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Every built-in code enabled and visible, as a refresh starts.
struct Sets {
    TConsoleActions enabled;
    TConsoleActions visible;
    // A code that no rule touches ends a test enabled and visible, so finding it in a case's
    // enabled list shows only that nothing switched it off.
    Sets() {
        for (int code = 0; code < cInternalConsoleActionCount; ++code)
            enabled.set(size_t(code));
        visible = enabled;
    }
};

// The default-constructed input. The other builders and the cases set only the fields they need on
// top of it, so a changed default in TConsoleActionsInput shifts the cases built on it.
TConsoleActionsInput Offline() {
    return {};
}

TConsoleActionsInput Connected() {
    TConsoleActionsInput input;
    // Two separate flags: the EmptyConnection case clears connectionNull while connected keeps its
    // default, and expects a result different from both Offline and Connected.
    input.connected = true;
    input.connectionNull = false;
    return input;
}

// A document window whose module is active, at neither end and writable.
TConsoleActionsInput Document() {
    TConsoleActionsInput input = Connected();
    input.historyCount = 1;
    input.hasActiveWindow = true;
    input.active = true;
    // Both ends are cleared so that record moves are expected in both directions; cases about an
    // end set bof or eof themselves.
    input.bof = false;
    input.eof = false;
    input.readOnly = false;
    return input;
}

// One input and what it must do to selected codes. A code in none of the three lists is not
// checked, so a case can name just the codes its rule is about.
struct StateCase {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores, as gtest demands.
    const char* name;
    TConsoleActionsInput input;
    std::vector<int> enabled;
    std::vector<int> shownDisabled;
    std::vector<int> hidden;
};

std::vector<StateCase> Cases() {
    std::vector<StateCase> cases;
    // Codes without a rule (exit, help, settings) keep the state the refresh began with.
    cases.push_back(
        {"NoWindowOffline", Offline(), {44, 45, 47}, {52, 53}, {29, 30, 54, 55, 56, 28, 43, 60, 50, 0,
                                                                19, 1,  4,  5,  11, 12, 13, 14, 58, 39}});
    // Against the offline case, 28, 43, 60 and 50 turn from hidden to enabled, while 29, 30, 0 and
    // 19 stay hidden because there is still no window.
    cases.push_back({"NoWindowConnected", Connected(), {28, 43, 60, 50}, {52, 53}, {29, 30, 0, 19}});
    {
        // Both ends at once disable all four moves 11 to 14 and hide 4 and 5; with bof alone,
        // below, 4 and 5 stay enabled and only 11 and 12 are disabled.
        TConsoleActionsInput input = Document();
        input.bof = true;
        input.eof = true;
        cases.push_back(
            {"ModuleAtBofAndEof", input, {0, 19, 29, 30, 1, 2, 16, 15, 58}, {11, 12, 13, 14}, {4, 5}});
    }
    cases.push_back({"ModuleInTheMiddle", Document(), {4, 5, 11, 12, 13, 14}, {}, {}});
    {
        TConsoleActionsInput input = Document();
        input.bof = true;
        cases.push_back({"ModuleAtBof", input, {4, 5, 13, 14}, {11, 12}, {}});
    }
    {
        // Read-only hides the listed codes rather than disabling them; 1 and 2, hidden here, stay
        // enabled in the writable case at both ends.
        TConsoleActionsInput input = Document();
        input.readOnly = true;
        cases.push_back(
            {"ReadOnlyModule", input, {16, 17, 18, 15, 58, 11}, {}, {1, 2, 3, 6, 7, 10, 34, 4, 5}});
    }
    {
        TConsoleActionsInput input = Document();
        // An unhandled 19 disappears altogether, whereas 13 in the next case is only disabled.
        input.notHandled.set(19);
        cases.push_back({"RefreshNotHandled", input, {0, 31}, {}, {19}});
    }
    {
        TConsoleActionsInput input = Document();
        input.notHandled.set(13);
        input.notHandled.set(52);
        // Rules out an empty back list as the reason why 52 is disabled.
        input.backHasItems = true;
        // The row's own hide flag: record moves stay visible while the module is active.
        cases.push_back({"MoveAndBackNotHandled", input, {11, 14}, {13, 52}, {}});
    }
    {
        TConsoleActionsInput input = Connected();
        input.historyCount = 1;
        input.hasActiveWindow = true;
        // The window counts as active but is the application's pane, so 29 and 30 are enabled as
        // for a document while 0 and 19 stay hidden.
        input.activeIsAppPane = true;
        cases.push_back({"CatalogPaneActive", input, {29, 30, 54}, {}, {0, 19, 31, 51}});
    }
    {
        TConsoleActionsInput input = Document();
        input.historyCount = 3;
        input.backHasItems = true;
        cases.push_back({"BackListHasItems", input, {52}, {53}, {}});
    }
    {
        TConsoleActionsInput input = Offline();
        // Code 50 needs only a connection that is not Null, while 43 stays hidden until connected
        // is set too.
        input.connectionNull = false;
        // A failed connect leaves Empty, which is not Null.
        cases.push_back({"EmptyConnection", input, {50}, {}, {43}});
    }
    {
        // Rows apply in order: the document row enables the print group the first row hid.
        cases.push_back({"PrintInADocumentWindow", Document(), {39, 40, 41}, {}, {}});
    }
    return cases;
}

class ConsoleActionsState : public ::testing::TestWithParam<StateCase> {};

TEST_P(ConsoleActionsState, Rows) {
    const StateCase& c = GetParam();
    Sets sets;
    // Changes both sets in place, which is why each case starts from fresh Sets.
    UpdateConsoleActions(c.input, sets.enabled, sets.visible);
    // EXPECT rather than ASSERT lets one run report each wrong code, and the message names it,
    // since the loop shares one line for them all.
    for (const int code : c.enabled) {
        EXPECT_TRUE(sets.enabled.test(size_t(code))) << "enabled " << code;
        EXPECT_TRUE(sets.visible.test(size_t(code))) << "visible " << code;
    }
    for (const int code : c.shownDisabled) {
        EXPECT_FALSE(sets.enabled.test(size_t(code))) << "disabled " << code;
        EXPECT_TRUE(sets.visible.test(size_t(code))) << "still visible " << code;
    }
    for (const int code : c.hidden) {
        EXPECT_FALSE(sets.enabled.test(size_t(code))) << "disabled " << code;
        EXPECT_FALSE(sets.visible.test(size_t(code))) << "hidden " << code;
    }
}

// The lambda replaces gtest's running index with the case's name, giving for example
// Rules/ConsoleActionsState.Rows/ModuleAtBof.
INSTANTIATE_TEST_SUITE_P(Rules, ConsoleActionsState, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<StateCase>& info) { return info.param.name; });

// Each step adds a field and leaves the earlier ones set, so the test proves precedence:
// customizing beats the module's text, which beats the window's caption.
TEST(ConsoleActionsRules, StatusText) {
    TConsoleActionsInput input = Document();
    input.activeWindowCaption = QStringLiteral("Остатки");
    EXPECT_EQ(ConsoleStatusText(input), QStringLiteral("Остатки"));
    input.moduleStatusText = QStringLiteral("Запись 3 из 10");
    EXPECT_EQ(ConsoleStatusText(input), QStringLiteral("Запись 3 из 10"));
    input.customizing = true;
    EXPECT_EQ(ConsoleStatusText(input), QStringLiteral("Подсказка"));
}

TEST(ConsoleActionsRules, MenusVisibility) {
    const TConsoleMenusVisibility none = ConsoleMenusVisibility(Offline());
    EXPECT_FALSE(none.data);
    EXPECT_FALSE(none.window);
    EXPECT_FALSE(none.gotoExportFilter);
    const TConsoleMenusVisibility document = ConsoleMenusVisibility(Document());
    EXPECT_TRUE(document.data);
    EXPECT_TRUE(document.window);
    EXPECT_TRUE(document.gotoExportFilter);
    // Starts from Offline, where all three flags were just found false, so customizing alone must
    // account for them.
    TConsoleActionsInput customizing = Offline();
    customizing.customizing = true;
    const TConsoleMenusVisibility all = ConsoleMenusVisibility(customizing);
    EXPECT_TRUE(all.data && all.window && all.gotoExportFilter);
}

TEST(ConsoleActionsRules, UserStatus) {
    const TUserStatusItem user =
        UserStatusItem(QStringLiteral("Пользователь"), QStringLiteral("petrov"), true, false);
    EXPECT_TRUE(user.shown);
    EXPECT_EQ(user.caption, QStringLiteral("petrov"));
    EXPECT_EQ(user.hint, QStringLiteral("Пользователь: petrov"));
    // With an empty name the item is hidden, unless the last argument is true; then it shows with
    // the label as its caption.
    EXPECT_FALSE(UserStatusItem(QStringLiteral("Профиль"), QString(), false, false).shown);
    const TUserStatusItem customizing = UserStatusItem(QStringLiteral("Профиль"), QString(), false, true);
    EXPECT_TRUE(customizing.shown);
    EXPECT_EQ(customizing.caption, QStringLiteral("Профиль"));
}

} // namespace
