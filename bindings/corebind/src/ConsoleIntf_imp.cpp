// Import unit of the console interfaces: settings-page providers, user events, console actions,
// and the console's global lists.

#include "ImportUnits.h"
#include "Records.h"
#include <bindings/HeldObjects.h>
#include <bindings/ObjectHandles.h>
#include <bindings/ScriptPictures.h>

#include <corelib/ConsoleIntf.h>
#include <coreui/QzBaseSetupItem.h>

namespace {

// The using declarations let code outside the class name these three steps. A pointer such as
// &SetupSteps::DoApply still has the type of a TQzBaseSetupItem member pointer, so Call accepts it
// and runs it on a plain item; no SetupSteps object is created here.
struct SetupSteps : TQzBaseSetupItem {
    using TQzBaseSetupItem::DoApply;
    using TQzBaseSetupItem::DoFinalize;
    using TQzBaseSetupItem::DoInitialize;
};

// The list of document types as a script object (the list itself is no object of its own).
class TConsoleDocTypesObject : public TObject {
public:
    QString ClassName() const override { return QStringLiteral("TConsoleDocTypes"); }
};
// Register_ConsoleIntf_imp sets this pointer, and the ConsoleDocTypes getter reads it at the time
// of the call. It does not own the object, so nothing here may delete it.
TObject* gDocTypes = nullptr; // held by the package while it is registered

// The cast checks nothing at run time: self must really be a TQzBaseSetupItem, so use this only in
// members registered on that class or on one derived from it.
TQzBaseSetupItem& Item(TObject& self) {
    return static_cast<TQzBaseSetupItem&>(self);
}

// A plain call of the item without arguments or result.
TScriptMethod Call(void (TQzBaseSetupItem::*fn)()) {
    // The member pointer is captured by value because the returned callable is kept in the class
    // registration and outlives this call. A step that is virtual still reaches the override of
    // the actual item.
    return [fn](TObject& self, TScriptArgs&) {
        (Item(self).*fn)();
        // An empty Variant stands for "no result", since the script method type must return
        // something.
        return Variant();
    };
}

// Turns a script's number into an action, checking the range before the cast so that an
// out-of-range number cannot become some other action. For example, -1 and 256 raise
// EConvertError, while 255, which scripts know as cInvalidConsoleAction, passes through.
TConsoleAction ActionArg(const Variant& v) {
    const int action = v.ToInt();
    if (action < 0 || action > 255)
        throw EConvertError(QStringLiteral("Неверный номер действия: %1").arg(action));
    return TConsoleAction(action);
}

// A missing sender and nil both reach the console routines as a null pointer.
TObject* SenderArg(const TScriptArgs& a, int index) {
    return HasArg(a, index) ? a[index].ToObject() : nullptr;
}

const TGUID kIInterface = TGUID::Parse("{00000000-0000-0000-C000-000000000046}");
// The standard E_NOINTERFACE code, kept in 64 bits so that it stays the positive 2147500034; in a
// signed 32-bit integer the same bits would read as -2147467262.
constexpr qint64 kNoInterface = 0x80004002;

void RegisterSetupItem(TBindingUnit& u) {
    // The parent class is given by name only and is registered at the end of this routine, so the
    // two spellings must stay the same.
    auto c = u.Class<TQzBaseSetupItem>(QStringLiteral("TQzBaseSetupItem"),
                                       QStringLiteral("TNoRefCountInterfacedObject"));
    c.Constructor(
         QStringLiteral("Create"),
         [](TScriptArgs& a) {
             // The owner is converted only when it is present and not nil, so Create and
             // Create(nil) both make an item without an owner.
             QObject* owner = HasArg(a, 0) && a[0].ToObject() ? &HandleObject(a[0]) : nullptr;
             return ScriptObject(new TQzBaseSetupItem(owner, ArgBool(a, 1)));
         },
         0, 2)
        .Method(
            QStringLiteral("GetSetupItemHolder"),
            [](TObject& self, TScriptArgs&) {
                return HandleOf(Item(self).GetSetupItemHolder(), QStringLiteral("TWinControl"));
            },
            0, 0)
        .Method(QStringLiteral("InitControlsList"), Call(&TQzBaseSetupItem::InitControlsList), 0, 0)
        .Method(QStringLiteral("Initialize"), Call(&TQzBaseSetupItem::Initialize), 0, 0)
        .Method(QStringLiteral("Finalize"), Call(&TQzBaseSetupItem::Finalize), 0, 0)
        .Method(QStringLiteral("Apply"), Call(&TQzBaseSetupItem::Apply), 0, 0)
        .Method(
            QStringLiteral("GetPageCount"),
            [](TObject& self, TScriptArgs&) { return Variant(Item(self).GetPageCount()); }, 0, 0)
        .Method(
            QStringLiteral("GetPageWinControl"),
            [](TObject& self, TScriptArgs& a) {
                // The page index goes to the item as the script gave it; the binding does no range
                // check here or in the other page methods.
                return HandleOf(Item(self).GetPageWinControl(a[0].ToInt()), QStringLiteral("TWinControl"));
            },
            1, 1)
        .Method(
            QStringLiteral("GetPageImage"),
            [](TObject& self, TScriptArgs& a) {
                QImage image;
                const bool found = Item(self).GetPageImage(a[0].ToInt(), image);
                // The picture is written back whatever the outcome. If the item finds none and
                // leaves the image untouched, the script's variable receives an empty picture, so
                // scripts should go by the Boolean result.
                a.Set(1, PictureValue(image));
                return Variant(found);
            },
            2, 2)
        .Method(
            QStringLiteral("GetPageLargeImage"),
            [](TObject& self, TScriptArgs& a) {
                QImage image;
                const bool found = Item(self).GetPageLargeImage(a[0].ToInt(), image);
                a.Set(1, PictureValue(image));
                return Variant(found);
            },
            2, 2)
        .Method(
            QStringLiteral("GetPageCaption"),
            [](TObject& self, TScriptArgs& a) { return Text(Item(self).GetPageCaption(a[0].ToInt())); }, 1, 1)
        .Method(
            QStringLiteral("GetPageTitle"),
            [](TObject& self, TScriptArgs& a) { return Text(Item(self).GetPageTitle(a[0].ToInt())); }, 1, 1)
        .Method(
            QStringLiteral("GetPageSubTitle"),
            [](TObject& self, TScriptArgs& a) { return Text(Item(self).GetPageSubTitle(a[0].ToInt())); }, 1,
            1)
        .Method(QStringLiteral("DoInitialize"), Call(&SetupSteps::DoInitialize), 0, 0)
        .Method(QStringLiteral("DoFinalize"), Call(&SetupSteps::DoFinalize), 0, 0)
        .Method(QStringLiteral("DoApply"), Call(&SetupSteps::DoApply), 0, 0)
        .Method(QStringLiteral("Changed"), Call(&TQzBaseSetupItem::Changed), 0, 0)
        // The set of the states qzInitialize, qzApply and qzFinalize the item has passed.
        .Property(QStringLiteral("State"),
                  [](TObject& self, const TScriptArgs&) {
                      // Scripts take a set as a list of member numbers, so the bits are unpacked
                      // one by one: a state with bits 0 and 2 set becomes {0, 2}, and one with no
                      // bits set becomes an empty list.
                      std::vector<int> members;
                      const TQzBaseSetupItemStates state = Item(self).State();
                      for (int i = 0; i < int(state.size()); ++i)
                          if (state.test(i)) members.push_back(i);
                      return TBindingUnit::SetValue(members);
                  })
        .Property(QStringLiteral("Holder"),
                  [](TObject& self, const TScriptArgs&) {
                      return HandleOf(Item(self).GetSetupItemHolder(), QStringLiteral("TWinControl"));
                  })
        .Property(QStringLiteral("Images"),
                  [](TObject& self, const TScriptArgs&) {
                      // The script name differs from the library's: Images is the list the item
                      // returns from SmallImages.
                      return HandleOf(Item(self).SmallImages(), QStringLiteral("TCustomImageList"));
                  })
        .Property(QStringLiteral("LargeImages"), [](TObject& self, const TScriptArgs&) {
            return HandleOf(Item(self).LargeImages(), QStringLiteral("TCustomImageList"));
        });

    u.Class<TNoRefCountInterfacedObject>(QStringLiteral("TNoRefCountInterfacedObject"))
        // Only the base interface is known by its identifier here; Obj receives the object.
        .Method(
            QStringLiteral("QueryInterface"),
            [](TObject& self, TScriptArgs& a) {
                // For another identifier the second argument is left as it was and only the error
                // code is returned; zero below means success, as usual for this call.
                if (GuidArg(a[0]) != kIInterface) return Variant(kNoInterface);
                a.Set(1, ScriptObject(&self));
                return Variant(0);
            },
            2, 2);
}

void RegisterRoutines(TBindingUnit& u) {
    u.Proc(
        QStringLiteral("SendUserEvent"),
        [](TScriptArgs& a) {
            // The parameter is passed by reference, so the call works on a local copy that is then
            // stored back into the argument. This happens even when the event was not handled, so
            // changes made by a handler that declined it still reach the script.
            Variant params = a[2];
            // The event number is read as 64 bits before it is narrowed: an unsigned 32-bit number
            // above 2147483647 would not fit a signed int. RegisterUserEvent below returns its
            // number as qint64 for the same reason.
            const bool handled = SendUserEvent(SenderArg(a, 0), quint32(a[1].ToInt64()), params);
            a.Set(2, params);
            return Variant(handled);
        },
        3, 3);
    u.Proc(
        QStringLiteral("SendUserEventEx"),
        [](TScriptArgs& a) {
            // Same copy and write-back as in SendUserEvent, but the event is found by its name
            // instead of its number.
            Variant params = a[2];
            const bool handled = SendUserEventEx(SenderArg(a, 0), a[1].ToString(), params);
            a.Set(2, params);
            return Variant(handled);
        },
        3, 3);
    u.Proc(
        QStringLiteral("RegisterUserEvent"),
        [](TScriptArgs& a) { return Variant(qint64(RegisterUserEvent(a[0].ToString()))); }, 1, 1);
    u.Proc(
        QStringLiteral("SendConsoleAction"),
        [](TScriptArgs& a) { return Variant(SendConsoleAction(ActionArg(a[0]))); }, 1, 1);
    u.Proc(
        QStringLiteral("SendParamConsoleAction"),
        [](TScriptArgs& a) {
            Variant params = a[1];
            // ActionArg may raise here, and then the write-back below is not reached and the
            // script's parameter keeps its value.
            const bool done = SendParamConsoleAction(ActionArg(a[0]), params);
            a.Set(1, params);
            return Variant(done);
        },
        2, 2);
    u.Proc(
        QStringLiteral("GetMenuItemName"),
        [](TScriptArgs& a) { return Text(GetMenuItemName(a[0].ToString())); }, 1, 1);
    u.Proc(
        QStringLiteral("GetActionObjectName"),
        [](TScriptArgs& a) { return Text(GetActionObjectName(a[0].ToString())); }, 1, 1);
    u.Proc(
        QStringLiteral("GetImageFromImageList"),
        [](TScriptArgs& a) {
            QImage image;
            // The image list must be a real object argument, while a failed search is reported by
            // the result; the third argument is overwritten in both cases.
            const bool found = GetImageFromImageList(
                &HandleArg<TCustomImageList>(a[0], QStringLiteral("TCustomImageList")), a[1].ToInt(), image);
            a.Set(2, PictureValue(image));
            return Variant(found);
        },
        3, 3);
}

void RegisterConstants(TBindingUnit& u) {
    const std::pair<const char*, const char*> texts[] = {
        {"ConsoleBarMainMenu", "MainMenu"},
        {"ConsoleBarStandard", "Standard"},
        {"ConsoleBarStandardLarge", "StandardLarge"},
        {"ConsoleBarApplications", "AppBar"},
        {"ConsoleBarStatus", "StatusBar"},
        {"ConsoleMenuFile", "Menu_File"},
        {"ConsoleMenuEdit", "Menu_Edit"},
        {"ConsoleMenuRecords", "Menu_Data"},
        {"ConsoleMenuService", "Menu_Service"},
        {"ConsoleMenuWindow", "Menu_Window"},
        {"ConsoleMenuHelp", "Menu_Help"},
    };
    for (const auto& [name, value] : texts)
        u.Const(QString::fromLatin1(name), Text(QString::fromLatin1(value)));
    u.Const(QStringLiteral("cNotifyAllSettingsChanged"), Variant(0));
    // Builds the member lists below. Only names are given to Enum, so a member's place in its list
    // is all that identifies its value: ctReport, second in its list, is 1. Inserting or
    // reordering names would shift the later ones away from the library's values.
    auto names = [](std::initializer_list<const char*> list) {
        QStringList result;
        for (const char* n : list)
            result.append(QString::fromLatin1(n));
        return result;
    };
    u.Enum(QStringLiteral("TQzContentsType"), names({"ctDefault", "ctReport", "ctDBModel"}));
    u.Enum(QStringLiteral("TQzReportKind"),
           names({"rkUnknown", "rkDCube", "rkTeeChart", "rkFastReport", "rkXLReport"}));
    u.Enum(QStringLiteral("TDocumentRunMode"), names({"drmMDIChild", "drmModal", "drmStayOnTop"}));
    u.Enum(QStringLiteral("TQzRunModuleFormStyle"),
           names({"mfsDefault", "mfsMDIChild", "mfsModal", "mfsStayOnTop"}));
    u.Enum(QStringLiteral("TQzRunParamsMode"),
           names({"rpmDefault", "rpmForce", "rpmAssignValues", "rpmConvertValues", "rpmMergeConvert"}));
    u.Enum(QStringLiteral("TQzDocImageType"),
           names({"dtDefault", "dtFastReport", "dtDCube", "dtTeeChart", "dtWebModule"}));
    u.Enum(QStringLiteral("TQzRunnerSupportOption"),
           names({"soCheckAppList", "soFileMustExists", "soCheckUpdateFromServer"}));
    u.Enum(QStringLiteral("TDictionaryType"), names({"dtDialog", "dtDropDownList"}));
    u.Enum(QStringLiteral("TQzModuleNotification"),
           names({"mnAdded", "mnRemoving", "mnActivating", "mnChanged"}));
    // The order has to match the bit positions that the State property reports, where bit 0 is
    // isInitialize and bit 2 is isFinalize.
    u.Enum(QStringLiteral("TQzBaseSetupItemState"), names({"isInitialize", "isApply", "isFinalize"}));
}

} // namespace

void Register_ConsoleIntf_imp(TBindingUnit& u) {
    RegisterRoutines(u);
    RegisterSetupItem(u);
    // The "var" prefix marks a parameter that the handler may change for the caller; the others
    // are passed in only.
    u.Event(QStringLiteral("TQzUpdateActionsEvent"),
            {QStringLiteral("Sender"), QStringLiteral("var AEnabledActions"),
             QStringLiteral("var AVisibleActions")});
    u.Event(QStringLiteral("TQzUserEventExecute"),
            {QStringLiteral("Sender"), QStringLiteral("Event"), QStringLiteral("var Params"),
             QStringLiteral("var Handled")});
    RegisterConstants(u);

    // The console's global lists; the program owns them, so scripts read them only.
    u.Var(QStringLiteral("ConsoleModulesHookers"), [] { return ScriptObject(&ConsoleModulesHookers()); });
    u.Var(QStringLiteral("ConsoleSetupItems"), [] { return ScriptObject(&ConsoleSetupItems()); });
    // HoldObject takes over the new object, and the plain pointer is then taken from the value it
    // returns. This must come before the variable is registered, so that its getter never meets
    // the initial null pointer.
    gDocTypes = HoldObject(std::make_unique<TConsoleDocTypesObject>()).ToObject();
    u.Var(QStringLiteral("ConsoleDocTypes"), [] { return ScriptObject(gDocTypes); });
}
