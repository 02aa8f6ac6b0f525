// The remote client dataset and its system fields as scripts see them. Its rows come from a
// provider of the server and go back as change sets, as for any client: the package adds no path
// that sends a statement (the provider refuses a command text that is not its own).

#include "ImportUnits.h"
#include "PartRefs.h"
#include "ScriptEvents.h"

#include <dataclient/QzClientDataSet.h>

namespace {

// One name for registering the class and for making and checking references to its objects, so
// these cannot drift apart.
const QString kCDSFields = QStringLiteral("TQzCDSFields");

// The cast is not checked at run time. It holds only in members registered for
// TCustomQzClientDataSet or its descendants, where the script's object is such a dataset.
TCustomQzClientDataSet& Self(TObject& self) {
    return static_cast<TCustomQzClientDataSet&>(self);
}

// Fixes the class for ProcedureOf, so the registrations below need only a lambda on the dataset;
// it suits operations that hand no value back to the script.
template <class F> TScriptMethod Action(F f) {
    return ProcedureOf<TCustomQzClientDataSet>(f);
}

// The dataset's protected operations that scripts may call.
struct TClientDataSetAccess : TCustomQzClientDataSet {
    // Naming the member through the derived struct satisfies the protected access rule, while the
    // pointer itself has the base class's type and so applies to any dataset. No object of the
    // struct is needed, and a virtual method still reaches its override.
    static Variant Encrypt(TCustomQzClientDataSet& d, const Variant& data) {
        return (d.*&TClientDataSetAccess::DoEncryptData)(data);
    }
    static Variant Decrypt(TCustomQzClientDataSet& d, const Variant& data) {
        return (d.*&TClientDataSetAccess::DoDecryptData)(data);
    }
    static void Reconcile(TCustomQzClientDataSet& d, TCustomClientDataSet& dataSet, EReconcileError& error,
                          TUpdateKind kind, TReconcileAction& action) {
        (d.*&TClientDataSetAccess::DoReconcileError)(dataSet, error, kind, action);
    }
};

// Both ends are allowed: with last = 2 the values 0 to 2 pass, while -1 and 3 throw EConvertError.
// The text in what is UTF-8 and its %1 receives the refused value. The check has to come before
// the cast to an enumeration, which would accept a number outside its enumerators.
int RangeArg(const TScriptArgs& a, int index, int last, const char* what) {
    const int value = a[index].ToInt();
    if (value < 0 || value > last) throw EConvertError(QString::fromUtf8(what).arg(value));
    return value;
}

// The two numbers closing each Method call are the least and the greatest count of arguments.
// Handlers may therefore index a[] up to the least count without a test, and have to treat what
// lies beyond it as optional, as AppendFromFile does with its second argument.
void RegisterDataSetMembers(TBindingClass& c) {
    // Virtual methods, in their fixed order.
    c.Method(
         QStringLiteral("DoEncryptData"),
         [](TObject& self, TScriptArgs& a) { return TClientDataSetAccess::Encrypt(Self(self), a[0]); }, 1, 1)
        .Method(
            QStringLiteral("DoDecryptData"),
            [](TObject& self, TScriptArgs& a) { return TClientDataSetAccess::Decrypt(Self(self), a[0]); }, 1,
            1)
        // DoReconcileError (dataset, error text, update kind, var action): the refused row's
        // error reaches a script as its text.
        .Method(
            QStringLiteral("DoReconcileError"),
            [](TObject& self, TScriptArgs& a) {
                auto& dataSet =
                    ScriptObjectArg<TCustomClientDataSet>(a[0], QStringLiteral("TCustomClientDataSet"));
                // Only the text comes from the script; the second text is empty and both numbers
                // are zero, so a handler of this call cannot tell errors apart by them. The object
                // is local and lives only until the call returns.
                EReconcileError error(a[1].ToString(), QString(), 0, 0);
                const auto kind =
                    TUpdateKind(RangeArg(a, 2, int(TUpdateKind::ukDelete), "Неверный вид изменения: %1"));
                // The script's value is the starting action. DoReconcileError takes it by
                // reference and may change it.
                auto action = TReconcileAction(
                    RangeArg(a, 3, int(TReconcileAction::raRefresh), "Неверное действие согласования: %1"));
                TClientDataSetAccess::Reconcile(Self(self), dataSet, error, kind, action);
                // Writes the possibly changed action back into argument 3, which makes it a var
                // parameter for the script. If the call throws, this is not reached and the
                // argument keeps its value.
                a.Set(3, Variant(int(action)));
                return Variant();
            },
            4, 4)
        .Method(QStringLiteral("DoBeforeConnect"),
                Action([](TCustomQzClientDataSet& d) { d.DoBeforeConnect(); }), 0, 0)
        .Method(QStringLiteral("DoAfterConnect"),
                Action([](TCustomQzClientDataSet& d) { d.DoAfterConnect(); }), 0, 0)
        .Method(QStringLiteral("DoBeforeDisconnect"),
                Action([](TCustomQzClientDataSet& d) { d.DoBeforeDisconnect(); }), 0, 0)
        .Method(QStringLiteral("DoAfterDisconnect"),
                Action([](TCustomQzClientDataSet& d) { d.DoAfterDisconnect(); }), 0, 0)
        .Method(
            QStringLiteral("GetChangeCount"),
            [](TObject& self, TScriptArgs&) { return Variant(Self(self).GetChangeCount()); }, 0, 0)
        .Method(
            QStringLiteral("LocateRecord"),
            [](TObject& self, TScriptArgs& a) {
                return Variant(Self(self).LocateRecord(a[0].ToString(), a[1]));
            },
            2, 2)
        .Method(QStringLiteral("CloneRecord"), Action([](TCustomQzClientDataSet& d) { d.CloneRecord(); }), 0,
                0)
        // CloneRecordEx (field names left out, record number, stay on the new record).
        .Method(
            QStringLiteral("CloneRecordEx"),
            [](TObject& self, TScriptArgs& a) {
                Self(self).CloneRecordEx(ArgArray(a, 0), a[1].ToInt(), a[2].ToBool());
                return Variant();
            },
            3, 3);

    // GetProviderList returns its names through the list in argument 0, which the dataset fills,
    // so the script has to pass a list of its own. FN gives the script the field object itself,
    // not its value.
    c.Method(
         QStringLiteral("InEditMode"),
         [](TObject& self, TScriptArgs&) { return Variant(Self(self).InEditMode()); }, 0, 0)
        .Method(QStringLiteral("GetProviderList"),
                ListMethodOf<TCustomQzClientDataSet>(0, [](TCustomQzClientDataSet& d, TScriptArgs&,
                                                           QStringList& l) { d.GetProviderList(&l); }),
                1, 1)
        .Method(
            QStringLiteral("FN"),
            [](TObject& self, TScriptArgs& a) { return ScriptObject(Self(self).FN(a[0].ToString())); }, 1, 1)
        .Method(QStringLiteral("OpenEmptyBriefcase"),
                Action([](TCustomQzClientDataSet& d) { d.OpenEmptyBriefcase(); }), 0, 0)
        .Method(QStringLiteral("OpenDefaultBriefcase"),
                Action([](TCustomQzClientDataSet& d) { d.OpenDefaultBriefcase(); }), 0, 0)
        .Method(QStringLiteral("SaveDefaultBriefcase"),
                Action([](TCustomQzClientDataSet& d) { d.SaveDefaultBriefcase(); }), 0, 0)
        // AppendFromFile (file name, replace = False).
        .Method(
            QStringLiteral("AppendFromFile"),
            [](TObject& self, TScriptArgs& a) {
                // The second argument may be absent, so it is read through ArgBool and not by
                // index.
                return Variant(Self(self).AppendFromFile(a[0].ToString(), ArgBool(a, 1)));
            },
            1, 2);

    // Hint and ChangeCount are registered with a getter only and are read-only for scripts;
    // OleParams can also be assigned.
    c.Property(
         QStringLiteral("OleParams"),
         [](TObject& self, const TScriptArgs&) { return OwnedValue(Self(self).GetOleParams()); },
         [](TObject& self, const TScriptArgs&, const Variant& v) { Self(self).SetOleParams(v); })
        .Property(QStringLiteral("Hint"),
                  [](TObject& self, const TScriptArgs&) { return Text(Self(self).Hint()); })
        .Property(QStringLiteral("ChangeCount"),
                  [](TObject& self, const TScriptArgs&) { return Variant(Self(self).ChangeCount()); });
}

// The published side of the dataset: its broker, parameters, cached copies and system fields.
void RegisterPublished(TScriptClass& c) {
    // Params and BriefcaseFileName have no setter: a script works on the parameters through the
    // object it gets and cannot put another in its place.
    c.Property(
         QStringLiteral("RemoteServer"),
         [](TObject& self, const TScriptArgs&) { return ScriptObject(Self(self).RemoteServer()); },
         [](TObject& self, const TScriptArgs&, const Variant& v) {
             Self(self).SetRemoteServer(BrokerArg(v));
         })
        .Property(QStringLiteral("Params"),
                  [](TObject& self, const TScriptArgs&) { return ScriptObject(&Self(self).Params()); })
        .Property(
            QStringLiteral("AllowAutoOpen"),
            [](TObject& self, const TScriptArgs&) { return Variant(Self(self).AllowAutoOpen()); },
            [](TObject& self, const TScriptArgs&, const Variant& v) {
                Self(self).SetAllowAutoOpen(v.ToBool());
            })
        .Property(
            QStringLiteral("AllowBriefcase"),
            [](TObject& self, const TScriptArgs&) { return Variant(Self(self).AllowBriefcase()); },
            [](TObject& self, const TScriptArgs&, const Variant& v) {
                Self(self).SetAllowBriefcase(v.ToBool());
            })
        .Property(QStringLiteral("BriefcaseFileName"),
                  [](TObject& self, const TScriptArgs&) { return Text(Self(self).GetBriefcaseFileName()); })
        // SysFields: the dataset's own; assigning copies the names and GUIDKey of another.
        .Property(
            QStringLiteral("SysFields"),
            [](TObject& self, const TScriptArgs&) {
                // The fields are a part of the dataset and are not copied: the reference points
                // into it, so what a script changes there changes the dataset.
                return PartRefOf(&Self(self).SysFields(), self, kCDSFields);
            },
            [](TObject& self, const TScriptArgs&, const Variant& v) {
                // The value may be the fields of another dataset or an object made with
                // TQzCDSFields.Create, since both go by the same class name.
                Self(self).SetSysFields(PartArg<TQzCDSFields>(v, kCDSFields));
            });
    EventProperty(c, QStringLiteral("OnKeyViolation"), QStringLiteral("TKeyViolationEvent"),
                  &TCustomQzClientDataSet::OnKeyViolation);
}

// The script's object is a reference to the fields and not the fields themselves, so members of
// TQzCDSFields go through here and must not cast self to TQzCDSFields.
TQzCDSFields& Fields(TObject& self) {
    return PartSelf<TQzCDSFields>(self);
}

// Makes the setter for one field name; with FieldNameGetter it lets IDField, UIDField and
// WeightField share the same code and differ by index alone. The index is captured by value
// because the returned function outlives this call.
TScriptSetter FieldNameSetter(int index) {
    return [index](TObject& self, const TScriptArgs&, const Variant& v) {
        Fields(self).SetFieldNames(index, v.ToString());
    };
}

TScriptGetter FieldNameGetter(int index) {
    return [index](TObject& self, const TScriptArgs&) { return Text(Fields(self).GetFieldNames(index)); };
}

} // namespace

// The shared members are registered once, on TCustomQzClientDataSet. TQzClientDataSet names that
// class as its parent and adds only a constructor.
void RegisterClientDataSet(TBindingUnit& u) {
    auto custom = u.Class<TCustomQzClientDataSet>(QStringLiteral("TCustomQzClientDataSet"),
                                                  QStringLiteral("TCustomClientDataSet"));
    RegisterDataSetMembers(custom);
    RegisterPublished(custom.Inherent());

    // Datasets are no components: the script that made one frees it, or the package does when
    // it is withdrawn; an owner given must be an object.
    u.Class<TQzClientDataSet>(QStringLiteral("TQzClientDataSet"), QStringLiteral("TCustomQzClientDataSet"))
        .Inherent()
        .Constructor(
            QStringLiteral("Create"),
            [](TScriptArgs& a) {
                // Called for its check alone: the result is dropped, and the new dataset is not
                // tied to the owner.
                ArgObjectOrNil<TObject>(a, 0, QStringLiteral("TComponent"));
                return ScriptObject(new TQzClientDataSet);
            },
            0, 1);

    // TQzCDSFields.Create (dataset): system fields of the script's own, to assign to a dataset.
    u.NamedClass(kCDSFields)
        .Constructor(
            QStringLiteral("Create"),
            [](TScriptArgs& a) {
                // Unlike the owner above, the dataset is required: exactly one argument is
                // accepted and it is used by reference.
                auto& dataSet = ScriptObjectArg<TDataSet>(a[0], QStringLiteral("TDataSet"));
                // The reference takes over the new fields through the unique_ptr, whereas the
                // SysFields property only points at fields the dataset owns. The dataset is not
                // owned; it is passed along to the fields and to the reference.
                return OwningPartRef(std::make_unique<TQzCDSFields>(&dataSet), dataSet, kCDSFields);
            },
            1, 1)
        .Property(QStringLiteral("Owner"),
                  [](TObject& self, const TScriptArgs&) {
                      // The result is dropped; the call makes PartSelf look at self before the
                      // unchecked cast to TPartRef below.
                      Fields(self);
                      return ScriptObject(static_cast<TPartRef&>(self).Anchor());
                  })
        .Property(QStringLiteral("IDField"), FieldNameGetter(cfID), FieldNameSetter(cfID))
        .Property(QStringLiteral("UIDField"), FieldNameGetter(cfUID), FieldNameSetter(cfUID))
        .Property(QStringLiteral("WeightField"), FieldNameGetter(cfWeight), FieldNameSetter(cfWeight))
        .Inherent()
        .Property(
            QStringLiteral("GUIDKey"),
            [](TObject& self, const TScriptArgs&) { return Variant(Fields(self).GUIDKey()); },
            [](TObject& self, const TScriptArgs&, const Variant& v) { Fields(self).SetGUIDKey(v.ToBool()); });
}
