#pragma once
// A running module together with the companions it may offer: its listener of console actions,
// its state and its dataset. The console asks any window for its state through this wrapper
// without knowing the module's class; a missing companion answers as a window without data
// would: read-only, at both ends, inactive, everything handled, no status text.

#include <corelib/ConsoleIntf.h>

#include <QString>
#include <memory>

enum TQzModuleIntfState { misBof, misEof, misReadOnly, misActive };

class TCustomQzModuleIntf {
public:
    explicit TCustomQzModuleIntf(std::shared_ptr<IConsoleModule> module);

    const std::shared_ptr<IConsoleModule>& Module() const noexcept { return m_module; }
    // Asks the new module for its companions; nullptr clears them all.
    void SetModule(std::shared_ptr<IConsoleModule> module);

    QWidget* GetForm() const;
    TObject* GetObjectInstance() const;
    QString GetModuleName() const;

    // Forwarded to the actions companion when there is one.
    void UpdateActionsState(TConsoleActions& enabled, TConsoleActions& visible) const;
    void ActionExecute(TConsoleAction action, Variant& params, bool& handled) const;

    bool GetState(TQzModuleIntfState state) const;
    bool Bof() const { return GetState(misBof); }
    bool Eof() const { return GetState(misEof); }
    bool ReadOnly() const { return GetState(misReadOnly); }
    bool Active() const { return GetState(misActive); }
    TConsoleActions GetNotHandledActions() const;
    QString GetStatusText() const;
    TDataSource* GetDataSource() const;
    TDataSet* GetDataset() const;

private:
    std::shared_ptr<IConsoleModule> m_module;
    std::shared_ptr<IActionsEvents> m_actions;
    std::shared_ptr<IConsoleModuleState> m_state;
    std::shared_ptr<IConsoleModuleDataset> m_dataset;
};
