// Import unit of the progress form, its bars and its task list.

#include "ImportUnits.h"
#include <bindings/ObjectHandles.h>

#include <coreui/QzProgressFrm.h>

namespace {

// Opens the progress form to scripts, together with its bars, its task list and the progress
// dialog. Forms are reached by ordinary handles, while bars and task lists are parts: their
// handles carry the part, its form and a class name. That class name decides what a part may be
// used as, so the constants here are shared by the code that makes handles and the code that
// checks them. Bars go through Props and, where the exact kind matters, PropsAs. Registration
// names the handle classes first, then declares the form and the parts.
const QString kForm = QStringLiteral("TCustomQzProgressForm");
const QString kProps = QStringLiteral("TQzProgressProps");
const QString kWaiting = QStringLiteral("TQzWaitingProps");
const QString kTasks = QStringLiteral("TQzProgressTasks");

TCustomQzProgressForm& Form(TObject& self) {
    return HandleSelf<TCustomQzProgressForm>(self);
}
// Bars are kept by their base, whatever kind they are.
TCustomQzProgressProps& Props(TObject& self) {
    // The class name is compared before PartSelf hands out the part as a bar, so the handle of a
    // task list raises EConvertError and is not read as one.
    const QString cls = self.ClassName();
    if (cls != kProps && cls != kWaiting && cls != QLatin1String("TCustomQzProgressProps"))
        throw EConvertError(QString::fromUtf8("Неверное приведение типа к TCustomQzProgressProps"));
    return PartSelf<TCustomQzProgressProps>(self);
}
// Adds a test of the real object to the name test in Props. A waiting bar passes Props, but asking
// for it as TQzProgressProps makes dynamic_cast return null and throws.
template <class T> T& PropsAs(TObject& self, const QString& className) {
    if (auto* p = dynamic_cast<T*>(&Props(self))) return *p;
    throw EConvertError(QStringLiteral("Неверное приведение типа к %1").arg(className));
}
// For a bar that arrives as a value and not as self. A null object, an object that is no handle
// and a handle without a part all end in the same error, then PropsAs checks the kind.
template <class T> T& PropsArg(const Variant& v, const QString& className) {
    auto* handle = dynamic_cast<TObjectHandle*>(v.ToObject());
    if (!handle || !handle->Part()) throw EConvertError(QString::fromUtf8("Ожидается объект"));
    return PropsAs<T>(*handle, className);
}
// Taking the bar by its base makes &props a base pointer, the same type that Props later asks back
// from PartSelf.
Variant PropsHandle(TCustomQzProgressProps& props, TCustomQzProgressForm& form, const QString& className) {
    return PartHandleOf(&props, &form, className);
}

// A member out of range throws before SetOptions is reached, so the form keeps its previous
// options.
TQzProgressDlgOptions OptionsArg(const Variant& v) {
    TQzProgressDlgOptions options;
    for (int m : ArgSet(TScriptArgs({v}), 0)) {
        if (m < poAllowCancel || m > poShowTitle)
            throw EConvertError(QStringLiteral("Неверный признак: %1").arg(m));
        options.insert(TQzProgressDlgOption(m));
    }
    return options;
}
// Shared by the ProgressType property and the dialog's constructor, so both accept the same range.
TQzProgressType TypeArg(const Variant& v) {
    const int t = v.ToInt();
    if (t < ptSimpleProgress || t > ptDualProgress)
        throw EConvertError(QStringLiteral("Неверный вид прогресса: %1").arg(t));
    return TQzProgressType(t);
}

// The members are declared on the custom form, and TQzProgressForm gains them through its parent.
// The dialog is a separate class with no parent named, so it has only its constructor and Owner.
void RegisterForm(TBindingUnit& u) {
    u.NamedClass(kForm)
        .Method(
            QStringLiteral("Invalidate"),
            [](TObject& self, TScriptArgs&) {
                Form(self).Invalidate();
                return Variant();
            },
            0, 0)
        .Method(
            QStringLiteral("Start"),
            [](TObject& self, TScriptArgs&) {
                Form(self).Start();
                return Variant();
            },
            0, 0)
        .Method(
            QStringLiteral("Stop"),
            [](TObject& self, TScriptArgs&) {
                Form(self).Stop();
                return Variant();
            },
            0, 0)
        .Property(
            QStringLiteral("Caption"),
            [](TObject& self, const TScriptArgs&) { return Text(Form(self).Caption()); },
            [](TObject& self, const TScriptArgs&, const Variant& v) { Form(self).SetCaption(v.ToString()); })
        .Property(QStringLiteral("Cancel"),
                  [](TObject& self, const TScriptArgs&) { return Variant(Form(self).Cancel()); })
        .Property(
            QStringLiteral("Progress"),
            [](TObject& self, const TScriptArgs&) {
                // The handle is labelled kProps, a name that Props accepts when the script uses
                // the bar or assigns it back.
                return PropsHandle(Form(self).Progress(), Form(self), kProps);
            },
            [](TObject& self, const TScriptArgs&, const Variant& v) {
                // Only a plain bar is accepted: assigning the handle of the Waiting bar raises
                // EConvertError.
                Form(self).SetProgress(PropsArg<TQzProgressProps>(v, kProps));
            })
        .Property(
            QStringLiteral("Progress2"),
            [](TObject& self, const TScriptArgs&) {
                return PropsHandle(Form(self).Progress2(), Form(self), kProps);
            },
            [](TObject& self, const TScriptArgs&, const Variant& v) {
                Form(self).SetProgress2(PropsArg<TQzProgressProps>(v, kProps));
            })
        .Property(
            QStringLiteral("Waiting"),
            [](TObject& self, const TScriptArgs&) {
                return PropsHandle(Form(self).Waiting(), Form(self), kWaiting);
            },
            [](TObject& self, const TScriptArgs&, const Variant& v) {
                // The mirror case of Progress: here a plain bar is refused and only a
                // TQzWaitingProps passes.
                Form(self).SetWaiting(PropsArg<TQzWaitingProps>(v, kWaiting));
            })
        .Property(
            QStringLiteral("ProgressType"),
            [](TObject& self, const TScriptArgs&) { return Variant(int(Form(self).ProgressType())); },
            [](TObject& self, const TScriptArgs&, const Variant& v) {
                Form(self).SetProgressType(TypeArg(v));
            })
        .Property(
            QStringLiteral("Showing"),
            [](TObject& self, const TScriptArgs&) { return Variant(Form(self).Showing()); },
            [](TObject& self, const TScriptArgs&, const Variant& v) { Form(self).SetShowing(v.ToBool()); })
        .Property(
            QStringLiteral("Options"),
            [](TObject& self, const TScriptArgs&) {
                std::vector<int> members;
                // Writes the options out as ordinals, the form that OptionsArg reads back.
                for (TQzProgressDlgOption o : Form(self).Options())
                    members.push_back(int(o));
                return TBindingUnit::SetValue(members);
            },
            [](TObject& self, const TScriptArgs&, const Variant& v) { Form(self).SetOptions(OptionsArg(v)); })
        .Property(
            QStringLiteral("Tasks"),
            [](TObject& self, const TScriptArgs&) {
                return PartHandleOf(&Form(self).Tasks(), &Form(self), kTasks);
            },
            [](TObject& self, const TScriptArgs&, const Variant& v) {
                auto* handle = dynamic_cast<TObjectHandle*>(v.ToObject());
                // The static_cast below checks nothing, so the name must match first. The handle
                // is tested for null before ClassName() is called on it.
                if (!handle || !handle->Part() || handle->ClassName() != kTasks)
                    throw EConvertError(QStringLiteral("Неверное приведение типа к %1").arg(kTasks));
                Form(self).SetTasks(*static_cast<TQzProgressTasks*>(handle->Part()));
            })
        .Property(
            QStringLiteral("Width"),
            [](TObject& self, const TScriptArgs&) { return Variant(Form(self).Width()); },
            [](TObject& self, const TScriptArgs&, const Variant& v) { Form(self).SetWidth(v.ToInt()); });
    u.NamedClass(QStringLiteral("TQzProgressForm"), kForm);

    u.NamedClass(QStringLiteral("TQzProgressDlgForm"))
        .Constructor(
            QStringLiteral("Create"),
            [](TScriptArgs& a) {
                auto& owner = HandleArg<TCustomQzProgressForm>(a[0], kForm);
                // A copy of the owner's options, so changing it for this dialog leaves the form's
                // own set alone.
                TQzProgressDlgOptions options = owner.Options();
                // Only poAllowCancel can differ from the owner. With an owner set of
                // {poShowTitle}, a third argument of true gives both options, and leaving it out
                // keeps just poShowTitle.
                if (ArgBool(a, 2, options.contains(poAllowCancel)))
                    options.insert(poAllowCancel);
                else
                    options.erase(poAllowCancel);
                // The dialog is built on the owner's own Tasks(), and the handle returned to the
                // script owns the dialog.
                return OwningHandle(new TQzProgressDlgForm(&owner, TypeArg(a[1]), options, owner.Tasks()),
                                    QStringLiteral("TQzProgressDlgForm"));
            },
            2, 3)
        .Property(QStringLiteral("Owner"), [](TObject& self, const TScriptArgs&) {
            return HandleOf(HandleSelf<TQzProgressDlgForm>(self).Owner(), kForm);
        });
}

// Caption and Height are declared on the base and serve both kinds of bar. The stepping methods
// belong to the plain bar alone, and the waiting bar adds nothing.
void RegisterParts(TBindingUnit& u) {
    const QString base = QStringLiteral("TCustomQzProgressProps");
    u.NamedClass(base)
        // A bar of the script's own for the form `Owner`, to assign to one of its bars.
        .Constructor(
            QStringLiteral("Create"),
            [](TScriptArgs& a) {
                auto& owner = HandleArg<TCustomQzProgressForm>(a[0], kForm);
                // Although the constructor sits on the base class, the object made is a plain bar,
                // and its handle is labelled kProps to match.
                auto* props = new TQzProgressProps(&owner);
                // Converted to the base before it is stored, because Props reads the part back as
                // TCustomQzProgressProps.
                TCustomQzProgressProps* part = props;
                // The deleter captures the pointer of the derived type, so the bar is destroyed as
                // the type it was created with.
                return OwningPartHandle(part, &owner, kProps, [props] { delete props; });
            },
            1, 1)
        .Property(
            QStringLiteral("Caption"),
            [](TObject& self, const TScriptArgs&) { return Text(Props(self).Caption()); },
            [](TObject& self, const TScriptArgs&, const Variant& v) { Props(self).SetCaption(v.ToString()); })
        .Property(
            QStringLiteral("Height"),
            [](TObject& self, const TScriptArgs&) { return Variant(Props(self).Height()); },
            [](TObject& self, const TScriptArgs&, const Variant& v) { Props(self).SetHeight(v.ToInt()); });
    u.NamedClass(kProps, base)
        .Method(
            QStringLiteral("StepIt"),
            [](TObject& self, TScriptArgs&) {
                // PropsAs repeats the check on each call, so a handle whose bar is of another kind
                // throws and is not stepped.
                PropsAs<TQzProgressProps>(self, kProps).StepIt();
                return Variant();
            },
            0, 0)
        .Method(
            QStringLiteral("StepBy"),
            [](TObject& self, TScriptArgs& a) {
                PropsAs<TQzProgressProps>(self, kProps).StepBy(a[0].ToInt());
                return Variant();
            },
            1, 1);
    u.NamedClass(kWaiting, base);
    u.NamedClass(kTasks)
        .Constructor(
            QStringLiteral("Create"),
            [](TScriptArgs& a) {
                auto& owner = HandleArg<TCustomQzProgressForm>(a[0], kForm);
                auto* tasks = new TQzProgressTasks(&owner);
                // The handle owns this list and frees it through the deleter. The kTasks label is
                // what the form's Tasks setter compares.
                return OwningPartHandle(tasks, &owner, kTasks, [tasks] { delete tasks; });
            },
            1, 1)
        .Method(
            QStringLiteral("Next"),
            [](TObject& self, TScriptArgs&) {
                PartSelf<TQzProgressTasks>(self).Next();
                return Variant();
            },
            0, 0)
        .Property(QStringLiteral("CompletedCount"), [](TObject& self, const TScriptArgs&) {
            return Variant(PartSelf<TQzProgressTasks>(self).CompletedCount());
        });
}

} // namespace

void Register_QzProgressFrm_imp(TBindingUnit& u) {
    // Only the forms are named here; bars and task lists travel as part handles instead.
    for (const char* name : {"TCustomQzProgressForm", "TQzProgressForm", "TQzProgressDlgForm"})
        AddHandleClass(QString::fromLatin1(name));
    RegisterForm(u);
    RegisterParts(u);
    // Listed from ptSimpleProgress to ptDualProgress, the two ends that TypeArg allows.
    u.Enum(
        QStringLiteral("TQzProgressType"),
        {QStringLiteral("ptSimpleProgress"), QStringLiteral("ptWaiting"), QStringLiteral("ptDualProgress")});
    u.Enum(QStringLiteral("TQzProgressDlgOption"),
           {QStringLiteral("poAllowCancel"), QStringLiteral("poShowTitle")});
    u.SetConst(QStringLiteral("cDefProgressDlgOptions"), {poAllowCancel, poShowTitle});
}
