/*
 * Works out which console actions are enabled and visible, which sub-menus show, and what the
 * status bar says, from a snapshot of the session and the active window. UpdateConsoleActions
 * applies a fixed sequence of rows; each row turns its codes into a set and lets SetActionsState
 * edit the caller's two sets in place. Nothing is remembered between calls, so a code that no row
 * names keeps the state the caller passed in.
 */
#include "ConsoleActionsState.h"

#include <variant/SysUtils.h>

namespace {

const QString RSCustomizingStatus = QStringLiteral("Подсказка");

} // namespace

bool IsDocumentWindow(const TConsoleActionsInput& input) {
    return input.historyCount > 0 && input.hasActiveWindow && !input.activeIsAppPane;
}

TConsoleActions ActionCodes(std::initializer_list<int> codes) {
    TConsoleActions set;
    for (const int code : codes)
        set.set(static_cast<size_t>(code));
    return set;
}

void SetActionsState(const TConsoleActions& codes, bool enable, bool hide, TConsoleActions& enabled,
                     TConsoleActions& visible) {
    if (enable) {
        enabled |= codes;
        visible |= codes;
        return;
    }
    enabled &= ~codes;
    if (hide) visible &= ~codes;
}

void UpdateConsoleActions(const TConsoleActionsInput& input, TConsoleActions& enabled,
                          TConsoleActions& visible) {
    // The second call always disables, so it has to come after the first: a code the module does
    // not handle ends up off even when the row's condition holds.
    const auto row = [&](std::initializer_list<int> codes, bool enable, bool hide) {
        const TConsoleActions set = ActionCodes(codes);
        SetActionsState(set, enable, hide, enabled, visible);
        SetActionsState(set & input.notHandled, false, hide, enabled, visible);
    };
    const bool document = IsDocumentWindow(input);
    const bool active = input.active;
    const bool writable = active && !input.readOnly;

    // Rows run in order and the later one wins: 39, 40 and 41 are cleared here and come back in
    // the document row below when a document window is active.
    row({39, 40, 41}, false, true);
    row({43}, input.connected, true);
    row({28}, input.connected, true);
    row({60}, input.connected, true);
    row({29, 30, 54, 55, 56}, input.historyCount > 0, true);
    row({0, 19, 31, 32, 33, 39, 40, 41, 51, 61, 62}, document, true);
    row({58}, active, true);
    row({1, 2, 3, 6, 7, 8, 9, 10, 34}, writable, true);
    row({16, 17, 18}, active, true);
    // Both flags set together count as having no current record. With bof true and eof false the
    // codes stay enabled; with both true they are disabled and hidden.
    row({4, 5}, writable && !(input.bof && input.eof), true);
    // Hiding depends on the module being active. Active at the first record, 11 and 12 are
    // disabled but their visible bits stay untouched; inactive, they are hidden as well.
    row({11, 12}, active && !input.bof, !active);
    row({13, 14}, active && !input.eof, !active);
    row({15}, active, true);
    row({52}, input.backHasItems, false);
    row({53}, input.forwardHasItems, false);
    row({50}, !input.connectionNull, true);
}

QString ConsoleStatusText(const TConsoleActionsInput& input) {
    if (input.customizing) return RSCustomizingStatus;
    return input.moduleStatusText.isEmpty() ? input.activeWindowCaption : input.moduleStatusText;
}

TConsoleMenusVisibility ConsoleMenusVisibility(const TConsoleActionsInput& input) {
    TConsoleMenusVisibility result;
    result.data = IsDocumentWindow(input) || input.customizing;
    result.window = input.customizing || input.historyCount > 0;
    result.gotoExportFilter = input.customizing || input.active;
    return result;
}

TUserStatusItem UserStatusItem(const QString& itemCaption, const QString& value, bool connected,
                               bool customizing) {
    TUserStatusItem item;
    if (customizing) {
        item.shown = true;
        item.caption = itemCaption;
        return item;
    }
    item.shown = connected;
    item.caption = value;
    item.hint =
        Format(QStringLiteral("%s: %s"), {Variant::FromString(itemCaption), Variant::FromString(value)});
    return item;
}
