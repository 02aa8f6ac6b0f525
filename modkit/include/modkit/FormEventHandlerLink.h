#pragma once
// What the module framework asks of the form event handler of a data form (the client
// components' handler, which maps console actions onto the form's datasets). The handler module
// (QzHandlerModules.h) lets it answer for the form, and a document form asks it before closing
// (fmFormBase.h). Until another lookup is installed, a form's handler is the client components'
// TQzFormEventHandler among the form's children; an empty lookup gives no form a handler.

#include <corelib/ConsoleActions.h>
#include <corelib/ConsoleIntf.h>

#include <variant/TObject.h>
#include <variant/Variant.h>

#include <QString>
#include <functional>
#include <memory>

class QWidget;
class TQzParams;

class IFormEventHandlerLink {
public:
    virtual ~IFormEventHandlerLink() = default;

    // The handler's answers about the form's current dataset.
    virtual std::shared_ptr<IConsoleModuleState> GetStateIntf() = 0;
    virtual std::shared_ptr<IConsoleModuleDataset> GetDatasetIntf() = 0;
    // The form's parameters.
    virtual TQzParams* GetParams() = 0;
    // `changed` runs when the handler changed its state or its AllowStayOnTop, `dataChanged` when
    // the data of its active dataset changed; empty functions unhook.
    virtual void SetChangeHandlers(std::function<void()> changed, std::function<void()> dataChanged) = 0;
    virtual void DoUpdateActions(TConsoleActions& enabled, TConsoleActions& visible) = 0;
    virtual void DoActionExecute(TConsoleAction action, Variant& params) = 0;
    // May change the caption of the favourites entry.
    virtual void DoAddToFavorities(QString& caption) = 0;
    virtual void DoUserEvent(TObject* sender, quint32 event, Variant& params, bool& handled) = 0;
    // Before the form closes: false keeps it open (the user chose to stay, or saving failed).
    virtual bool DoCheckSaveData() = 0;
    virtual bool DoClose() = 0;
};

using TFormEventHandlerLookup = std::function<std::shared_ptr<IFormEventHandlerLink>(QWidget* form)>;

// Installs the lookup (an empty function: no form has a handler) and answers the previous one.
TFormEventHandlerLookup SetFormEventHandlerLookup(TFormEventHandlerLookup lookup);
// The handler of the form; nullptr for none or a null form.
std::shared_ptr<IFormEventHandlerLink> FindFormEventHandler(QWidget* form);
