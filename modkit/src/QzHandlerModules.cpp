/*
 * Connects a console module to the event handler of its form, so that console actions, user events
 * and state requests go to that handler. DoPrepareIntfControl finds the handler, takes over its
 * interfaces and has it report changes back, which refreshes the console's actions. Without a
 * handler the forwarding methods do nothing of their own.
 */
#include "modkit/QzHandlerModules.h"

#include <corelib/ConsoleActions.h>

void TQzHandlerModule::Initialize() {
    TCustomQzModule::Initialize();
    m_handler.reset();
}

void TQzHandlerModule::DoPrepareIntfControl() {
    // The callbacks come off the old handler before it is let go, so it no longer reports to this
    // module.
    if (m_handler) m_handler->SetChangeHandlers({}, {});
    m_handler.reset();
    QWidget* form = GetForm();
    if (!form) return;
    m_handler = FindFormEventHandler(form);
    // The base preparation runs only for a form without a handler.
    if (!m_handler) {
        TCustomQzModule::DoPrepareIntfControl();
        return;
    }
    SetStateIntf(m_handler->GetStateIntf());
    SetDatasetIntf(m_handler->GetDatasetIntf());
    if (TQzParams* handlerParams = m_handler->GetParams()) JoinParams(GetRunParams(), handlerParams);
    // The callbacks hold the module weakly: they do not keep it alive, and a call after its end
    // does nothing.
    const std::weak_ptr<TCustomQzModule> self = weak_from_this();
    m_handler->SetChangeHandlers(
        [self] {
            if (const std::shared_ptr<TCustomQzModule> module = self.lock())
                static_cast<TQzHandlerModule*>(module.get())->DoHandlerChanged();
        },
        [self] {
            if (const std::shared_ptr<TCustomQzModule> module = self.lock())
                static_cast<TQzHandlerModule*>(module.get())->DoHandlerDataChanged();
        });
}

void TQzHandlerModule::DoHandlerChanged() {
    if (const std::shared_ptr<IConsoleIntf> console = ConsoleInterface) console->UpdateActionsState(this);
}

void TQzHandlerModule::DoHandlerDataChanged() {
    DoHandlerChanged();
}

void TQzHandlerModule::UpdateActionsState(TConsoleActions& enabled, TConsoleActions& visible) {
    TCustomQzModule::UpdateActionsState(enabled, visible);
    // The handler comes after the base class, so it has the last word on both sets.
    if (m_handler) m_handler->DoUpdateActions(enabled, visible);
}

void TQzHandlerModule::ActionExecute(TConsoleAction action, Variant& params, bool&) {
    if (!m_handler) return;
    if (action != actAddToFavorities) {
        m_handler->DoActionExecute(action, params);
        return;
    }
    TQzParams list;
    UnpackParams(params, list);
    // Adding to favourites needs a text caption as the first item; otherwise params stays as it
    // came.
    if (list.Count() == 0 || !list.Items(0)->Value().IsString()) return;
    QString caption = list.Items(0)->Value().ToString();
    m_handler->DoAddToFavorities(caption);
    // The caption goes back into the list after the handler's call, and the joined list then
    // replaces params for the caller.
    list.Items(0)->SetValue(Variant(caption));
    JoinParams(m_handler->GetParams(), &list, poFavorities);
    params = PackageParams(list);
}

void TQzHandlerModule::UserEventExecute(TObject* sender, quint32 event, Variant& params, bool& handled) {
    if (m_handler) m_handler->DoUserEvent(sender, event, params, handled);
}

TModuleClass TQzHandlerModuleRunner::GetModuleClass() {
    return ModuleClassOf<TQzHandlerModule>(QStringLiteral("TQzHandlerModule"));
}

std::shared_ptr<IConsoleModule> TQzHandlerModuleRunner::Run(const QString& moduleName, const QString& caption,
                                                            TDocumentRunMode mode, TQzParams* params) {
    return RunByName(moduleName, caption, mode, params);
}
