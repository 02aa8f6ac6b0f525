/*
 * Answers layout problems of a window by passing it to the checker in `journey`, after teaching
 * that checker to turn the pages of TCustomQzPageHolder. The page flipper is registered once,
 * while statics are initialised. The modal check hooks in before it calls `open`, because the
 * window is there to be looked at only while that call runs.
 */
#include "support/WindowLayoutCheck.h"

#include "support/ModalDriver.h"

#include <coreui/QzPgHolder.h>
#include <testing/WindowLayoutCheck.h>

#include <QDialog>

namespace {

// The system's page holders turn their pages as the stacked widgets do.
const bool PageHoldersFlipped = [] {
    journey::AddPageFlipper([](QWidget* window, const std::function<void(const QString&)>& lookAt) {
        for (TCustomQzPageHolder* holder : window->findChildren<TCustomQzPageHolder*>()) {
            const int current = holder->ActivePageIndex();
            for (int i = 0; i < holder->PageCount(); ++i) {
                if (i == current) continue;
                holder->SetActivePageIndex(i);
                lookAt(QStringLiteral("страница \"%1\"").arg(holder->Page(i)->Caption()));
            }
            // Puts back the page that was active, so looking at the others leaves the holder as it
            // was.
            holder->SetActivePageIndex(current);
        }
    });
    return true;
}();

} // namespace

QStringList WindowLayoutProblems(QWidget* window) {
    return journey::WindowLayoutProblems(window);
}

QStringList CheckWindowLayout(QWidget* window) {
    (void)PageHoldersFlipped;
    return journey::CheckWindowLayout(window);
}

QStringList CheckModalWindowLayout(const std::function<void()>& open) {
    QStringList problems;
    bool seen = false;
    WhenModal([&](QWidget* window) {
        seen = true;
        problems = CheckWindowLayout(window);
        if (auto* dialog = qobject_cast<QDialog*>(window))
            dialog->reject();
        else
            window->close();
    });
    open();
    if (!seen) problems << QStringLiteral("окно не появилось");
    return problems;
}
