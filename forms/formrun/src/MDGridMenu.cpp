/*
 * Fills one shared context menu anew each time it opens over an attached grid. A right click
 * reaches the handler set in Attach, which focuses the grid and pops the menu up; the menu's
 * aboutToShow then runs Fill. Record commands come from the console, from the modalCommand
 * callback or from the form's event handler, and the view commands follow them.
 */
#include "formrun/MDGridMenu.h"

#include <clientkit/QzFormEventHandler.h>
#include <corelib/ConsoleIntf.h>
#include <coreui/QzDialogs.h>
#include <ctrlkit/QzDBGrid.h>
#include <modkit/fmFormBase.h>

#include <QAction>
#include <QMenu>

namespace {

// The captions of the record commands as the console's own actions name them.
QString RecordCaption(TConsoleAction action) {
    // An action without a case here gets an empty caption, so a new record command that may reach
    // HandlerCommand needs one.
    switch (action) {
    case actNewRecord:
        return QStringLiteral("Новая");
    case actDelRecord:
        return QStringLiteral("Удалить");
    case actRefresh:
        return QStringLiteral("Обновить");
    case actFind:
        return QStringLiteral("Найти...");
    default:
        return QString();
    }
}

} // namespace

TMDGridMenu::TMDGridMenu(TfmConsoleFormBase& form, TMDGridMenuCommands commands)
    : m_form(form), m_commands(std::move(commands)), m_menu(std::make_unique<QMenu>()) {
    m_menu->setObjectName(QStringLiteral("pmnGrid"));
    QObject::connect(m_menu.get(), &QMenu::aboutToShow, &m_form, [this] { Fill(); });
}

TMDGridMenu::~TMDGridMenu() = default;

void TMDGridMenu::Attach(TQzDBGrid* grid) {
    if (!grid) return;
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    // The lambda keeps a bare this, so this object has to live as long as an attached grid can
    // still ask for its menu; the grid itself is held by a QPointer.
    QObject::connect(grid, &QWidget::customContextMenuRequested, &m_form,
                     [this, grid = QPointer<TQzDBGrid>(grid)](const QPoint& at) {
                         if (!grid) return;
                         // The grid the user clicked is the one the commands work on.
                         grid->setFocus(Qt::MouseFocusReason);
                         // For a scroll area Qt gives the position in viewport coordinates, hence
                         // the mapping through the viewport and not the grid.
                         m_menu->popup(grid->viewport()->mapToGlobal(at));
                     });
}

// The command belongs to the menu, so the next clear() deletes it. Its enabled state is taken
// once, while the menu is filled.
QAction* TMDGridMenu::HandlerCommand(TConsoleAction action) {
    auto* command = new QAction(RecordCaption(action), m_menu.get());
    command->setEnabled(m_commands.handler && m_commands.handler() && m_commands.rowsOpen &&
                        m_commands.rowsOpen());
    QObject::connect(command, &QAction::triggered, &m_form, [this, action] {
        // The handler is asked for again at the click, as it may have gone since the menu was
        // filled.
        TQzFormEventHandler* handler = m_commands.handler ? m_commands.handler() : nullptr;
        if (!handler) return;
        try {
            Variant none;
            handler->DoActionExecute(action, none);
        } catch (const EAbort&) {
        } catch (const Exception& e) {
            ErrorMsg(e.Message());
        }
    });
    return command;
}

void TMDGridMenu::Fill() {
    // The menu's own items of the last opening go with it; the window's and the console's
    // actions stay theirs.
    m_menu->clear();
    // Runs before any action is collected, so the callback can bring their state up to date first.
    if (m_commands.update) m_commands.update();
    const std::shared_ptr<IConsoleIntf> console = ConsoleInterface;
    const bool consoleServes = console && m_form.DocumentRunMode() != drmModal;
    if (consoleServes) console->UpdateActionsState(nullptr);
    for (const TConsoleAction record : m_commands.records) {
        QAction* action = nullptr;
        if (consoleServes)
            action = console->GetAction(record);
        else if (m_commands.modalCommand)
            action = m_commands.modalCommand(record);
        // When the console serves the form but has no action for a record command, the command is
        // left out; the handler stands in only without the console.
        if (!action && !consoleServes) action = HandlerCommand(record);
        if (action) m_menu->addAction(action);
    }
    const QList<QAction*> view = m_commands.viewCommands ? m_commands.viewCommands() : QList<QAction*>();
    if (!view.isEmpty()) m_menu->addSeparator();
    m_menu->addActions(view);
}
