/*
 * Looks up a module's optional interfaces once, when the module is set, and answers later queries
 * through the pointers found, or with a fixed default where a pointer is null. SetModule replaces
 * all four pointers together, so a companion of the previous module cannot answer for the new one.
 * Values are not cached: each getter asks the module again.
 */
#include "QzModuleIntf.h"

TCustomQzModuleIntf::TCustomQzModuleIntf(std::shared_ptr<IConsoleModule> module) {
    SetModule(std::move(module));
}

void TCustomQzModuleIntf::SetModule(std::shared_ptr<IConsoleModule> module) {
    // The casts below read m_module, since the parameter is empty after the move. Casting a null
    // pointer gives null.
    m_module = std::move(module);
    m_actions = std::dynamic_pointer_cast<IActionsEvents>(m_module);
    m_state = std::dynamic_pointer_cast<IConsoleModuleState>(m_module);
    m_dataset = std::dynamic_pointer_cast<IConsoleModuleDataset>(m_module);
}

QWidget* TCustomQzModuleIntf::GetForm() const {
    return m_module ? m_module->GetForm() : nullptr;
}

TObject* TCustomQzModuleIntf::GetObjectInstance() const {
    return m_module ? m_module->GetObjectInstance() : nullptr;
}

QString TCustomQzModuleIntf::GetModuleName() const {
    return m_module ? m_module->GetModuleName() : QString();
}

// Without a listener both sets keep what the caller put in them.
void TCustomQzModuleIntf::UpdateActionsState(TConsoleActions& enabled, TConsoleActions& visible) const {
    if (m_actions) m_actions->UpdateActionsState(enabled, visible);
}

void TCustomQzModuleIntf::ActionExecute(TConsoleAction action, Variant& params, bool& handled) const {
    if (m_actions) m_actions->ActionExecute(action, params, handled);
}

bool TCustomQzModuleIntf::GetState(TQzModuleIntfState state) const {
    // Without a state companion misBof, misEof and misReadOnly are true and misActive is false.
    if (!m_state) return state != misActive;
    switch (state) {
    case misBof:
        return m_state->GetBof();
    case misEof:
        return m_state->GetEof();
    case misReadOnly:
        return m_state->GetReadOnly();
    case misActive:
        return m_state->GetActive();
    }
    return false;
}

TConsoleActions TCustomQzModuleIntf::GetNotHandledActions() const {
    return m_state ? m_state->GetNotHandledActions() : TConsoleActions();
}

QString TCustomQzModuleIntf::GetStatusText() const {
    return m_state ? m_state->GetStatusText() : QString();
}

TDataSource* TCustomQzModuleIntf::GetDataSource() const {
    return m_dataset ? m_dataset->GetDataSource() : nullptr;
}

TDataSet* TCustomQzModuleIntf::GetDataset() const {
    return m_dataset ? m_dataset->GetDataset() : nullptr;
}
