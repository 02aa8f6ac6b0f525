#pragma once
// Unit QzHandlerModules: modules whose form carries a form event handler (FormEventHandlerLink.h),
// which then answers for the form: its state and dataset, the console actions, user events and
// the caption of a favourites entry. The runner of this unit opens any registered form class
// (FormClasses.h) by a module name made of the class name and ".class" (in any letter case); this
// library registers it first of all runners (QzRunner.h). Plug-in packages derive their own node
// modules from TQzHandlerModule.

#include "modkit/ConsoleModules.h"
#include "modkit/FormEventHandlerLink.h"
#include "modkit/QzRunner.h"

class TQzHandlerModule : public TCustomQzModule {
public:
    // The form event handler of the form; nullptr without a form or without a handler on it.
    virtual std::shared_ptr<IFormEventHandlerLink> GetHandler() { return m_handler; }

    // The handler's adjustments after the module's own.
    void UpdateActionsState(TConsoleActions& enabled, TConsoleActions& visible) override;
    // Action 51 (add to favourites) lets the handler name the entry and adds the handler's
    // parameters to the entry's packed list; every other action goes to the handler. The handled
    // flag is left as it is.
    void ActionExecute(TConsoleAction action, Variant& params, bool& handled) override;
    void UserEventExecute(TObject* sender, quint32 event, Variant& params, bool& handled) override;

protected:
    void Initialize() override;
    // The handler of the form answers for its state and dataset and gets the run parameters;
    // without one, as a plain module.
    void DoPrepareIntfControl() override;

    // Both ask the console to refresh the state of its actions.
    void DoHandlerChanged();
    void DoHandlerDataChanged();

private:
    std::shared_ptr<IFormEventHandlerLink> m_handler;
};

class TQzHandlerModuleRunner : public TCustomQzRunner {
public:
    TQzHandlerModuleRunner() : TCustomQzRunner(QStringLiteral(".class")) {}

    TModuleClass GetModuleClass() override;
    // As the base, with the module name as given.
    std::shared_ptr<IConsoleModule> Run(const QString& moduleName, const QString& caption,
                                        TDocumentRunMode mode, TQzParams* params) override;
    using TCustomQzRunner::Run;
};
