/*
 * Base for the forms of console modules, tying a form to its module, the console and the color
 * scheme. On loading, buttons named after console actions are bound to them; on showing, the
 * scheme and bar style are applied; while the form is in use, title and focus changes are passed
 * to the console. Closing asks the form's event handler about unsaved data, and destruction tells
 * the module. Without a module the form behaves as an MDI child.
 */
#include "modkit/fmFormBase.h"

#include "modkit/ConsoleModules.h"
#include "modkit/FormEventHandlerLink.h"

#include <clientkit/QzScheme.h>
#include <corelib/ConsoleSettings.h>
#include <coreui/QzDialogs.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QShowEvent>
#include <QToolButton>

namespace {

// A button that stands for a console action: it shows the action's state and triggers it.
void BindButtonToAction(QAbstractButton* button, QAction* action) {
    // A tool button follows its default action by itself, so the manual wiring below is for the
    // other buttons.
    if (auto* toolButton = qobject_cast<QToolButton*>(button)) {
        toolButton->setDefaultAction(action);
        return;
    }
    const auto follow = [button, action] {
        button->setText(action->text());
        button->setToolTip(action->toolTip());
        button->setEnabled(action->isEnabled());
        button->setVisible(action->isVisible());
    };
    // The changed signal reports later changes only, so the present state is copied once by hand.
    follow();
    // The button is the context of this connection and the action that of the next, so neither
    // lambda runs after one of the two is destroyed.
    QObject::connect(action, &QAction::changed, button, follow);
    QObject::connect(button, &QAbstractButton::clicked, action, [action] { action->trigger(); });
}

} // namespace

TfmConsoleFormBase::TfmConsoleFormBase(const std::shared_ptr<IConsoleModule>& module) : m_module(module) {
    setAttribute(Qt::WA_DeleteOnClose);
    m_scheme = new TQzScheme(this);
    m_scheme->setObjectName(SCHEME_COMPONENT_NAME);
    m_focusWatch = connect(qApp, &QApplication::focusChanged, this,
                           [this](QWidget*, QWidget* now) { FocusChanged(now); });
}

TfmConsoleFormBase::~TfmConsoleFormBase() {
    // The focus leaves the form while its base classes take it down.
    disconnect(m_focusWatch);
    if (!m_module) return;
    // Runs while the form's own members still exist; the module is told here and not in a base
    // class destructor.
    if (auto* module = dynamic_cast<TCustomQzModule*>(m_module->GetObjectInstance()))
        module->FormBeforeDestruction();
}

TDocumentRunMode TfmConsoleFormBase::DocumentRunMode() const {
    return m_module ? m_module->GetRunMode() : drmMDIChild;
}

TQzParams* TfmConsoleFormBase::RunParams() const {
    return m_module ? m_module->GetRunParams() : nullptr;
}

// The base part saves the placement and comes first, so the placement may be stored even when the
// data check then refuses the close.
bool TfmConsoleFormBase::CloseQuery() {
    return TfrmIniForm::CloseQuery() && DoCloseQuery();
}

// The handler is closed only once its data check has agreed; a refusal leaves it open together
// with the form. A form without a handler may always close.
bool TfmConsoleFormBase::DoCloseQuery() {
    const std::shared_ptr<IFormEventHandlerLink> handler = FindFormEventHandler(this);
    if (!handler) return true;
    const bool allowed = handler->DoCheckSaveData();
    if (allowed) handler->DoClose();
    return allowed;
}

void TfmConsoleFormBase::Loaded() {
    TfrmIniForm::Loaded();
    CheckComponents();
    // A modal dialog loses its minimize, maximize and help buttons. Embedded and frameless forms
    // are left alone, as they have no title bar to adjust.
    if (DocumentRunMode() == drmModal && isWindow() && !(windowFlags() & Qt::FramelessWindowHint)) {
        Qt::WindowFlags flags =
            windowFlags() &
            ~(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowContextHelpButtonHint);
        setWindowFlags(flags | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                       Qt::WindowCloseButtonHint);
    }
}

void TfmConsoleFormBase::CheckComponents() {
    for (QAbstractButton* button : findChildren<QAbstractButton*>()) {
        const std::shared_ptr<IConsoleIntf> console = ConsoleInterface;
        if (!console) return;
        // The lookup takes the button's text as the action's name. Binding replaces that text with
        // the action's own, so it has to be read before.
        if (QAction* action = console->FindActionByName(button->text())) BindButtonToAction(button, action);
    }
}

// With a node ID each catalog node keeps its own placement, even where several nodes share a form
// class; otherwise the class name is the section.
QString TfmConsoleFormBase::GetDefSection() {
    if (m_module && m_module->GetNodeID() != GUID_NULL) return GUIDToString(m_module->GetNodeID());
    return ClassName();
}

QString TfmConsoleFormBase::GetDefIniFileName() {
    return DeskClientSettings().GetCommonFullPath(int(TDeskValue::PlacementIniFile));
}

QString TfmConsoleFormBase::GetDefIniFilePath() {
    return DeskClientSettings().GetCommonFullPath(int(TDeskValue::FormPlacementDir));
}

void TfmConsoleFormBase::DoClose(TCloseAction& action) {
    TfrmIniForm::DoClose(action);
    // The console's list is told about non-modal forms only.
    if (!IsShownModal())
        if (const std::shared_ptr<IConsoleModules> modules = ConsoleModulesInterface)
            modules->RemoveForm(this);
    action = caFree;
}

bool TfmConsoleFormBase::event(QEvent* event) {
    // A modal form, or one with m_suppressCaptionUpdate set, changes its title without telling the
    // console.
    if (event->type() == QEvent::WindowTitleChange && !IsShownModal() && !m_suppressCaptionUpdate)
        if (const std::shared_ptr<IConsoleIntf> console = ConsoleInterface)
            console->UpdateWindowCaption(this);
    return TfrmIniForm::event(event);
}

void TfmConsoleFormBase::showEvent(QShowEvent* event) {
    TfrmIniForm::showEvent(event);
    // A spontaneous event comes from the window system, as on restoring a minimized window, and
    // needs no new scheme.
    if (event->spontaneous()) return;
    if (TQzScheme* scheme = GetSchemeComponent()) {
        // A scheme that cannot be applied is reported; the form is shown all the same.
        try {
            scheme->SetSchemeFile(DeskClientSettings().GetCommonFullPath(int(TDeskValue::SchemeFile)));
            scheme->Execute();
        } catch (const Exception& e) {
            ErrorMsg(e.Message());
        }
    }
    if (const std::shared_ptr<IConsoleIntf> console = ConsoleInterface) console->ApplyBarStyle(this);
}

void TfmConsoleFormBase::FocusChanged(QWidget* now) {
    // Reacts only when the focus lands on this form or inside it; leaving the form or the program
    // passes null or a foreign widget.
    if (!now || (now != this && !isAncestorOf(now)) || IsShownModal()) return;
    if (const std::shared_ptr<IConsoleIntf> console = ConsoleInterface) console->UpdateActionsState(this);
}
