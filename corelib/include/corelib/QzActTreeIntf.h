#pragma once
// Unit QzActTreeIntf: the services that scenario steps of the catalog model use while a scenario
// runs — the registry of step kinds and the message boxes — so that the catalog model itself
// needs no dialog code. The scenario runner fills ActionNodeServices at its start-up and clears
// it at its end; in a process that has not loaded the runner it is empty, and a step reaches the
// services through RequireActionNodeServices, which then raises an error instead of failing on
// an empty reference.

#include <variant/Exceptions.h>
#include <variant/Guid.h>
#include <variant/TObject.h>
#include <variant/Variant.h>

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class QWidget;
class TCustomImageList;

// Makes one property page of a step kind inside `owner`.
using TActionPropertyPageClass = std::function<QWidget*(QWidget* owner)>;
using TActionPropertyPageClasses = std::vector<TActionPropertyPageClass>;

class IActionNodeServices : public virtual IInterface {
public:
    static constexpr TGUID IID = TGUID::Parse("{F9A65F4C-7FB4-4286-B2C5-466AECE45F30}");

    virtual TObject* GetObjectInstance() = 0;
    // Step kinds are named by their node class name (the name they are registered under with the
    // tree base); the picture is `resName` of module `instance`.
    virtual void RegisterActionNode(const QString& category, const QString& actionClass, void* instance,
                                    const QString& resName) = 0;
    virtual void UnRegisterAction(const QString& actionClass) = 0;
    virtual void RegisterPropertyPages(const QString& actionClass,
                                       const TActionPropertyPageClasses& pages) = 0;
    virtual void GetCategoriesList(QStringList& strings) = 0;
    // Appends the registry's items of that category (ignoring case) in registration order.
    virtual void GetItemsByCategory(const QString& category, QList<TObject*>& list) = 0;
    virtual TCustomImageList* GetImageList() = 0;
    // The base library's message boxes.
    virtual bool YesNoMsg(const QString& msg) = 0;
    virtual bool OkCancelMsg(const QString& msg) = 0;
    virtual void ErrorMsg(const QString& msg, int helpContext) = 0;
    virtual void ErrorMsgFmt(const QString& format, const std::vector<Variant>& args, int helpContext) = 0;
    virtual void InfoMsg(const QString& msg) = 0;
    virtual void WarningMsg(const QString& msg) = 0;
};

class IActionNodePropertyPageOwner;
class TQzParams;

// One property page of a step kind in the scenario editor. `action` is the step being edited
// (a TCustomQzActionNode of the catalog model).
class IActionNodePropertyPage : public virtual IInterface {
public:
    static constexpr TGUID IID = TGUID::Parse("{F9A65F4C-7FB4-4286-B2C5-466AECE45F31}");

    // Once after creation, with the properties dialog that holds the page.
    virtual void InitFrame(IActionNodePropertyPageOwner* owner) = 0;
    // Once, with the step being edited.
    virtual void InitPage(TObject* action) = 0;
    virtual void OnPageActivate() = 0;
    virtual void OnPageDeActivate() = 0;
    // Fills the page's controls from the step.
    virtual void ReadActionData(TObject* action) = 0;
    // Stores the page's controls into the step.
    virtual void WriteActionData(TObject* action) = 0;
    // The tab caption.
    virtual QString PageName() = 0;
};

// The properties dialog of a step, as its pages see it.
class IActionNodePropertyPageOwner : public virtual IInterface {
public:
    static constexpr TGUID IID = TGUID::Parse("{F9A65F4C-7FB4-4286-B2C5-466AECE45F32}");

    virtual std::shared_ptr<IActionNodePropertyPage> GetPropertyPage(int index) = 0;
    virtual int GetPropertyPageCount() = 0;
    virtual bool GetPageVisible(int index) = 0;
    // The parameters of the scenario being edited.
    virtual TQzParams* GetParams() = 0;
    virtual void SetPageVisible(int index, bool visible) = 0;
};

extern std::shared_ptr<IActionNodeServices> ActionNodeServices;
// The page being shown and the properties dialog that is open, while the scenario editor has
// them; empty otherwise.
extern std::shared_ptr<IActionNodePropertyPage> ActionNodePropertyPage;
extern std::shared_ptr<IActionNodePropertyPageOwner> ActionNodePropertyPageOwner;

// The services for a caller that cannot go on without them; raises "Модуль выполнения
// сценариев не загружен" when the scenario runner has not filled them.
std::shared_ptr<IActionNodeServices> RequireActionNodeServices();
