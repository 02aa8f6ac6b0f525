/*
 * Runs user actions so that a thrown Exception ends as an error message, and routes a panel's
 * button clicks by index to such actions.
 */
#include "ctrlkit/UserActions.h"

#include <coreui/QzBtnsPnl.h>
#include <coreui/QzDialogs.h>

#include <variant/Exceptions.h>

void RunShowingErrors(const std::function<void()>& action) {
    try {
        action();
    } catch (const Exception& e) {
        ErrorMsg(e.Message());
    }
}

void BindButtons(TQzButtonsPanel& panel, std::vector<std::function<void()>> handlers) {
    panel.OnButtonClick = [handlers = std::move(handlers)](QObject*, int index) {
        // A click with no handler at its index, or with an empty one, does nothing.
        if (index >= 0 && index < int(handlers.size()) && handlers[size_t(index)])
            RunShowingErrors(handlers[size_t(index)]);
    };
}
