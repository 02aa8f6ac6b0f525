// Import unit of the buttons panel and its button items.

#include "ImportUnits.h"
#include <bindings/ObjectHandles.h>

#include <coreui/QzBtnsPnl.h>

namespace {

// Binds the buttons panel and its collection of button items to scripts. The panel is a native
// control reached through a handle, while the items and their collection are script objects
// themselves and are reached by a plain cast. Both sides share the same argument converters, which
// turn script integers into enum values before any native setter runs. The panel's Buttons
// property joins the two halves by handing out its own collection. The enum lists registered last
// give scripts the ordinals that those converters check.
struct PanelSteps : TCustomQzButtonsPanel {
    using TCustomQzButtonsPanel::DoOnButtonClick;
};

std::vector<TQzButtonType> KindsArg(const TScriptArgs& a, int index) {
    std::vector<TQzButtonType> kinds;
    for (const Variant& v : ArgArray(a, index)) {
        const int k = v.ToInt();
        if (k < btNone || k > btHelp) throw EConvertError(QStringLiteral("Неверный вид кнопки: %1").arg(k));
        kinds.push_back(TQzButtonType(k));
    }
    return kinds;
}
// More lenient than KindsArg: a missing argument and an ordinal out of range both become btNone
// instead of raising an error. For example, -1 gives btNone.
TQzButtonType DefaultArg(const TScriptArgs& a, int index) {
    const int k = ArgInt(a, index, btNone);
    return k >= btNone && k <= btHelp ? TQzButtonType(k) : btNone;
}

// Checks a script integer against 0..last before the cast to E. The caller passes the enum's final
// member as last, so a member added after it is rejected until that call is changed too. The check
// also relies on E being numbered from 0 without gaps. The name in what appears only in the error
// text.
template <class E> E EnumArg(const Variant& v, int last, const char* what) {
    const int n = v.ToInt();
    if (n < 0 || n > last)
        throw EConvertError(QStringLiteral("Неверное значение %1: %2").arg(QLatin1String(what)).arg(n));
    return E(n);
}

// Resolves self as the base panel type, which also serves TQzButtonsPanel, so one set of accessors
// covers both registered classes.
TCustomQzButtonsPanel& Panel(TObject& self) {
    return HandleSelf<TCustomQzButtonsPanel>(self);
}

// An integer property of the panel through its accessors.
void IntProperty(TBindingClass& c, const QString& name, int (TCustomQzButtonsPanel::*get)() const,
                 void (TCustomQzButtonsPanel::*set)(int)) {
    // The member pointers are captured by value because the lambdas are stored and run long after
    // this function has returned.
    c.Property(
        name, [get](TObject& self, const TScriptArgs&) { return Variant((Panel(self).*get)()); },
        [set](TObject& self, const TScriptArgs&, const Variant& v) { (Panel(self).*set)(v.ToInt()); });
}

void RegisterPanel(TBindingUnit& u) {
    // Both the base and the derived name denote native controls, so both are entered as handle
    // classes.
    for (const char* name : {"TCustomQzButtonsPanel", "TQzButtonsPanel"})
        AddHandleClass(QString::fromLatin1(name));
    // Kept in a named variable because IntProperty takes the class by non-const reference, and
    // because the chain is interrupted for those calls and resumed at Align.
    auto c = u.NamedClass(QStringLiteral("TCustomQzButtonsPanel"), QStringLiteral("TQzCustomPanel"));
    c.Method(
         QStringLiteral("DoOnButtonClick"),
         [](TObject& self, TScriptArgs& a) {
             // HasArg is tested before a[0] is read, and a nil object is caught before
             // HandleObject dereferences it. A nil sender therefore reaches the panel as a null
             // pointer.
             QObject* sender = HasArg(a, 0) && a[0].ToObject() ? &HandleObject(a[0]) : nullptr;
             // The using-declaration in PanelSteps makes the method nameable here, yet the
             // pointer's type still belongs to the class that declares it. It can therefore be
             // applied to any panel, and no PanelSteps object has to exist.
             auto step = &PanelSteps::DoOnButtonClick;
             (Panel(self).*step)(sender);
             return Variant();
         },
         1, 1)
        .Method(
            QStringLiteral("ArrangeButtons"),
            [](TObject& self, TScriptArgs&) {
                Panel(self).ArrangeButtons();
                return Variant();
            },
            0, 0)
        .Method(
            QStringLiteral("RecreateButtons"),
            [](TObject& self, TScriptArgs&) {
                Panel(self).RecreateButtons();
                return Variant();
            },
            0, 0)
        .Method(
            QStringLiteral("UpdateButtons"),
            [](TObject& self, TScriptArgs&) {
                Panel(self).UpdateButtons();
                return Variant();
            },
            0, 0)
        .Method(
            QStringLiteral("StyleChanged"),
            [](TObject& self, TScriptArgs&) {
                Panel(self).StyleChanged();
                return Variant();
            },
            0, 0)
        .Method(
            QStringLiteral("CreateButtons"),
            [](TObject& self, TScriptArgs& a) {
                // Both arguments are converted before CreateButtons is entered, so an invalid kind
                // throws while the panel still has its old buttons. An invalid default does not
                // throw; it turns into btNone.
                Panel(self).CreateButtons(KindsArg(a, 0), DefaultArg(a, 1));
                return Variant();
            },
            2, 2)
        .Property(
            QStringLiteral("AutoWidth"),
            [](TObject& self, const TScriptArgs&) { return Variant(Panel(self).AutoWidth()); },
            [](TObject& self, const TScriptArgs&, const Variant& v) { Panel(self).SetAutoWidth(v.ToBool()); })
        .Property(
            QStringLiteral("Buttons"),
            [](TObject& self, const TScriptArgs&) { return ScriptObject(&Panel(self).Buttons()); },
            [](TObject& self, const TScriptArgs&, const Variant& v) {
                Panel(self).SetButtons(ScriptObjectArg<TQzButtonItems>(v, QStringLiteral("TQzButtonItems")));
            });
    // The five measures below go to the panel's setters as plain integers. No range is checked on
    // the way, so any limit has to come from the setter itself.
    IntProperty(c, QStringLiteral("ButtonWidth"), &TCustomQzButtonsPanel::ButtonWidth,
                &TCustomQzButtonsPanel::SetButtonWidth);
    IntProperty(c, QStringLiteral("ButtonHeight"), &TCustomQzButtonsPanel::ButtonHeight,
                &TCustomQzButtonsPanel::SetButtonHeight);
    IntProperty(c, QStringLiteral("ButtonOffset"), &TCustomQzButtonsPanel::ButtonOffset,
                &TCustomQzButtonsPanel::SetButtonOffset);
    IntProperty(c, QStringLiteral("ButtonSpace"), &TCustomQzButtonsPanel::ButtonSpace,
                &TCustomQzButtonsPanel::SetButtonSpace);
    IntProperty(c, QStringLiteral("ButtonTop"), &TCustomQzButtonsPanel::ButtonTop,
                &TCustomQzButtonsPanel::SetButtonTop);
    c.Property(
         QStringLiteral("Align"),
         [](TObject& self, const TScriptArgs&) { return Variant(int(Panel(self).Align())); },
         [](TObject& self, const TScriptArgs&, const Variant& v) {
             // alClient serves as the upper bound, so it has to be the last TAlign member that
             // scripts may use.
             Panel(self).SetAlign(EnumArg<TAlign>(v, alClient, "Align"));
         })
        .Property(
            QStringLiteral("BevelInner"),
            [](TObject& self, const TScriptArgs&) { return Variant(int(Panel(self).BevelInner())); },
            [](TObject& self, const TScriptArgs&, const Variant& v) {
                Panel(self).SetBevelInner(EnumArg<TBevelCut>(v, bvSpace, "BevelInner"));
            })
        .Property(
            QStringLiteral("BevelOuter"),
            [](TObject& self, const TScriptArgs&) { return Variant(int(Panel(self).BevelOuter())); },
            [](TObject& self, const TScriptArgs&, const Variant& v) {
                Panel(self).SetBevelOuter(EnumArg<TBevelCut>(v, bvSpace, "BevelOuter"));
            })
        .Property(
            QStringLiteral("BevelSides"),
            [](TObject& self, const TScriptArgs&) {
                // The set crosses to the script as a list of member ordinals, which SetValue packs
                // into one value.
                std::vector<int> members;
                for (TSide s : Panel(self).BevelSides())
                    members.push_back(int(s));
                return TBindingUnit::SetValue(members);
            },
            [](TObject& self, const TScriptArgs&, const Variant& v) {
                // The new set is completed before the panel is touched: a member beyond sdBottom
                // throws inside the loop and the old sides stay. ArgSet reads from an argument
                // list, hence v is wrapped as argument 0 of a temporary one.
                TSides sides;
                for (int m : ArgSet(TScriptArgs({v}), 0))
                    sides.insert(EnumArg<TSide>(Variant(m), sdBottom, "BevelSides"));
                Panel(self).SetBevelSides(sides);
            })
        .Property(
            QStringLiteral("DropDownStyle"),
            [](TObject& self, const TScriptArgs&) { return Variant(int(Panel(self).DropDownStyle())); },
            [](TObject& self, const TScriptArgs&, const Variant& v) {
                Panel(self).SetDropDownStyle(EnumArg<TQzDropDownStyle>(v, dsRightDown, "DropDownStyle"));
            })
        .Property(
            QStringLiteral("Height"),
            [](TObject& self, const TScriptArgs&) { return Variant(Panel(self).height()); },
            [](TObject& self, const TScriptArgs&, const Variant& v) {
                // resize takes both dimensions, so the current width is passed back to change the
                // height alone.
                Panel(self).resize(Panel(self).width(), v.ToInt());
            });
    u.NamedClass(QStringLiteral("TQzButtonsPanel"), QStringLiteral("TCustomQzButtonsPanel"));
}

// Here self is the item or the collection itself, not a handle to a native control, so the
// accessors use static_cast. That cast checks nothing at run time and relies on methods being
// called only on objects of the registered class.
void RegisterItems(TBindingUnit& u) {
    u.Class<TQzButtonItem>(QStringLiteral("TQzButtonItem"))
        .Method(
            QStringLiteral("RestoreDefaults"),
            [](TObject& self, TScriptArgs&) {
                static_cast<TQzButtonItem&>(self).RestoreDefaults();
                return Variant();
            },
            0, 0)
        .Property(QStringLiteral("Control"), [](TObject& self, const TScriptArgs&) {
            return HandleOf(static_cast<TQzButtonItem&>(self).Control(), QStringLiteral("TCustomQzButton"));
        });

    // Captures nothing, so each accessor below can hold its own copy, which stays valid after this
    // function returns.
    auto items = [](TObject& self) -> TQzButtonItems& { return static_cast<TQzButtonItems&>(self); };
    u.Class<TQzButtonItems>(QStringLiteral("TQzButtonItems"))
        .Constructor(
            QStringLiteral("Create"),
            [](TScriptArgs& a) {
                // The owner is optional: a missing or nil argument creates a collection with a
                // null owner.
                QObject* owner = HasArg(a, 0) && a[0].ToObject() ? &HandleObject(a[0]) : nullptr;
                return ScriptObject(new TQzButtonItems(owner));
            },
            0, 1)
        .Method(
            QStringLiteral("Add"),
            [items](TObject& self, TScriptArgs& a) {
                // Without an argument the item comes from the overload that takes no kind. With
                // one, EnumArg checks it first, so a bad kind throws before an item is added.
                TQzButtonItems& list = items(self);
                return ScriptObject(HasArg(a, 0) ? list.Add(EnumArg<TQzButtonType>(a[0], btHelp, "Kind"))
                                                 : list.Add());
            },
            0, 1)
        .Method(
            QStringLiteral("GetAbsoluteIndex"),
            [items](TObject& self, TScriptArgs& a) {
                return Variant(items(self).GetAbsoluteIndex(a[0].ToInt()));
            },
            1, 1)
        .Method(
            QStringLiteral("GetVisibleIndex"),
            [items](TObject& self, TScriptArgs& a) {
                return Variant(items(self).GetVisibleIndex(a[0].ToInt()));
            },
            1, 1)
        .Method(
            QStringLiteral("CreateButtons"),
            [items](TObject& self, TScriptArgs& a) {
                // Uses the same converters as the panel's CreateButtons, so both entry points
                // accept and reject the same input.
                items(self).CreateButtons(KindsArg(a, 0), DefaultArg(a, 1));
                return Variant();
            },
            2, 2)
        .Method(
            QStringLiteral("RestoreDefaults"),
            [items](TObject& self, TScriptArgs&) {
                items(self).RestoreDefaults();
                return Variant();
            },
            0, 0)
        .Property(
            QStringLiteral("AutoWidth"),
            [items](TObject& self, const TScriptArgs&) { return Variant(items(self).AutoWidth()); },
            [items](TObject& self, const TScriptArgs&, const Variant& v) {
                items(self).SetAutoWidth(v.ToBool());
            })
        .Property(QStringLiteral("VisibleCount"),
                  [items](TObject& self, const TScriptArgs&) { return Variant(items(self).VisibleCount()); })
        .IndexedProperty(
            QStringLiteral("Items"), 1, true,
            [items](TObject& self, const TScriptArgs& i) {
                return ScriptObject(items(self).Items(i[0].ToInt()));
            },
            [items](TObject& self, const TScriptArgs& i, const Variant& v) {
                // Writing Items[i] does not put another object into the slot. The item already
                // there stays and takes over the given item's state through Assign, so references
                // to it remain in place.
                TQzButtonItem* item = items(self).Items(i[0].ToInt());
                item->Assign(ScriptObjectArg<TQzButtonItem>(v, QStringLiteral("TQzButtonItem")));
            })
        .IndexedProperty(
            QStringLiteral("VisibleItems"), 1, false,
            [items](TObject& self, const TScriptArgs& i) {
                return ScriptObject(items(self).VisibleItems(i[0].ToInt()));
            },
            [items](TObject& self, const TScriptArgs& i, const Variant& v) {
                // The index counts visible items here, so the collection has to find the slot
                // itself; compare Items, which looks its item up by plain index.
                items(self).SetVisibleItems(
                    i[0].ToInt(), ScriptObjectArg<TQzButtonItem>(v, QStringLiteral("TQzButtonItem")));
            });
}

} // namespace

void Register_QzBtnsPnl_imp(TBindingUnit& u) {
    RegisterPanel(u);
    RegisterItems(u);
    u.Event(QStringLiteral("TQzButtonItemClickEvent"),
            {QStringLiteral("Sender"), QStringLiteral("AbsoluteIndex")});
    // The order has to match the native TQzButtonType, because script values arrive as integers
    // and are cast directly. Counting from 0, btOk is 3 and btCancel is 4.
    u.Enum(QStringLiteral("TQzButtonType"),
           {QStringLiteral("btNone"), QStringLiteral("btYes"), QStringLiteral("btNo"), QStringLiteral("btOk"),
            QStringLiteral("btCancel"), QStringLiteral("btApply"), QStringLiteral("btAbort"),
            QStringLiteral("btRetry"), QStringLiteral("btIgnore"), QStringLiteral("btClose"),
            QStringLiteral("btContinue"), QStringLiteral("btHelp")});
    // Taken from the native constant, so scripts and C++ share one limit.
    u.Const(QStringLiteral("cQzButtonsPanelMaxButtons"), Variant(QzMaxButtons));
    u.Enum(QStringLiteral("TQzButtonKind"), {QStringLiteral("bkNormal"), QStringLiteral("bkDropDown")});
}
