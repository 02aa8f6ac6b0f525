// The business-data container as scripts see it: the datasets and procedures it made for one
// business module, reached by name, the counted loans of its datasets, and the cloned datasets a
// form declares.

#include "ImportUnits.h"
#include "PartRefs.h"
#include "ScriptEvents.h"

#include <bindings/PlatformDataClasses.h>

#include <dataclient/QzBusinessData.h>
#include <dataset/DBErrors.h>

namespace {

// These two names are used both to register the script classes and to label the references handed
// out by ItemRef, ClonedOf and the constructor. Keeping each name in one constant keeps the two
// uses the same; PartArg also gets the item name when an item is assigned.
const QString kClonedDataSets = QStringLiteral("TQzClonedDataSets");
const QString kClonedDataSetItem = QStringLiteral("TQzClonedDataSetItem");

// The cast is unchecked, so this may be called only with an object that really is a
// TCustomQzBusinessData. That holds for the methods registered on that class and on
// TQzBusinessData, which is registered as its descendant.
TCustomQzBusinessData& Self(TObject& self) {
    return static_cast<TCustomQzBusinessData&>(self);
}

// The container's protected operations that scripts may call.
struct TBusinessDataAccess : TCustomQzBusinessData {
    // C++ lets a derived class name a protected member of its base only through itself, hence
    // &TBusinessDataAccess::. The resulting pointer belongs to the base class that declares the
    // method, so it can be applied to a plain container reference; no TBusinessDataAccess object
    // is ever created or cast to.
    static bool BeforeAdd(TCustomQzBusinessData& b, TQzBusinessType type, const QString& name,
                          TObject*& object) {
        // The object goes in by reference, so the container can put another component in its
        // place. The script method of the same name passes that component back.
        return (b.*&TBusinessDataAccess::DoBeforeAddBusinessObject)(type, name, object);
    }
    // Here the object is a plain pointer: unlike in BeforeAdd, the callee cannot exchange it for
    // the caller.
    static void AfterAdd(TCustomQzBusinessData& b, TQzBusinessType type, const QString& name,
                         TObject* object) {
        (b.*&TBusinessDataAccess::DoAfterAddBusinessObject)(type, name, object);
    }
    static void CheckCloned(TCustomQzBusinessData& b, const QString& name, TDataSet* dataSet) {
        (b.*&TBusinessDataAccess::DoCheckClonedDataSet)(name, dataSet);
    }
    // BeforeExec and AfterExec have the same signature on purpose: ExecProcEvent takes either one
    // and does the argument handling for both. The owner data is a reference, so a value set by
    // the callee reaches the caller.
    static void BeforeExec(TCustomQzBusinessData& b, TObject* sender, const QString& proc, TParams& params,
                           Variant& ownerData) {
        (b.*&TBusinessDataAccess::DoBeforeExecProc)(sender, proc, params, ownerData);
    }
    static void AfterExec(TCustomQzBusinessData& b, TObject* sender, const QString& proc, TParams& params,
                          Variant& ownerData) {
        (b.*&TBusinessDataAccess::DoAfterExecProc)(sender, proc, params, ownerData);
    }
};

// Turns a script's ordinal into a business type, for the two methods about adding an object.
TQzBusinessType BusinessTypeArg(const TScriptArgs& a, int index) {
    const int type = a[index].ToInt();
    // Both ends are allowed, and anything between them passes, so the check relies on the
    // enumeration having no gaps. A new type added after btServerProcedure would be refused until
    // the upper bound here is moved.
    if (type < btMIDASProvider || type > btServerProcedure)
        throw EConvertError(QStringLiteral("Неверный вид бизнес-объекта: %1").arg(type));
    return TQzBusinessType(type);
}

// The procedure's call from a script: its sender, name, parameters and var owner data.
template <class F> TScriptMethod ExecProcEvent(F call) {
    // The callable is captured by value, since the returned method is kept by the class and runs
    // long after ExecProcEvent has returned.
    return [call](TObject& self, TScriptArgs& a) {
        // A sender that is not an object, nil included, becomes a null pointer instead of an
        // error, so a script can call this without a sender.
        TObject* sender = HasArg(a, 0) && a[0].IsObject() ? a[0].ToObject() : nullptr;
        // The parameters stay the script's own object, so changes made by the container are
        // visible to the script. When there is none, the call gets the empty local list instead,
        // because the container needs a reference; whatever is added to that list is dropped on
        // return.
        TParams* params = ParamsArg(a, 2);
        TParams none;
        // The owner data is worked on as a local copy and stored back in argument 3 after the
        // call. If the call throws, the script's variable keeps its old value.
        Variant ownerData = a[3];
        call(Self(self), sender, a[1].ToString(), params ? *params : none, ownerData);
        a.Set(3, ownerData);
        return Variant();
    };
}

// The dataset events the container routes to its own, by the name of their virtual method.
struct TNotifyEntry {
    // The name under which a script calls the event. It is plain ASCII, read with fromLatin1 at
    // registration.
    const char* method;
    // A pointer to a member, not to a handler: it says which event to read, and the container is
    // supplied at call time. One table therefore serves every container, and a handler assigned
    // later is still found.
    TDataSet::TDataSetNotifyEvent TCustomQzBusinessData::*event;
};
// All the events here have one type, so the compiler would not notice a name paired with the wrong
// member; check both halves of a row when adding one. The error and filter events take more
// arguments and are registered separately in RegisterVirtualMethods.
const TNotifyEntry kNotifyEvents[] = {
    {"DoBeforeOpen", &TCustomQzBusinessData::BeforeOpen},
    {"DoAfterOpen", &TCustomQzBusinessData::AfterOpen},
    {"DoBeforeClose", &TCustomQzBusinessData::BeforeClose},
    {"DoAfterClose", &TCustomQzBusinessData::AfterClose},
    {"DoBeforeInsert", &TCustomQzBusinessData::BeforeInsert},
    {"DoAfterInsert", &TCustomQzBusinessData::AfterInsert},
    {"DoBeforeEdit", &TCustomQzBusinessData::BeforeEdit},
    {"DoAfterEdit", &TCustomQzBusinessData::AfterEdit},
    {"DoBeforePost", &TCustomQzBusinessData::BeforePost},
    {"DoAfterPost", &TCustomQzBusinessData::AfterPost},
    {"DoBeforeCancel", &TCustomQzBusinessData::BeforeCancel},
    {"DoAfterCancel", &TCustomQzBusinessData::AfterCancel},
    {"DoBeforeDelete", &TCustomQzBusinessData::BeforeDelete},
    {"DoAfterDelete", &TCustomQzBusinessData::AfterDelete},
    {"DoBeforeRefresh", &TCustomQzBusinessData::BeforeRefresh},
    {"DoAfterRefresh", &TCustomQzBusinessData::AfterRefresh},
    {"DoBeforeScroll", &TCustomQzBusinessData::BeforeScroll},
    {"DoAfterScroll", &TCustomQzBusinessData::AfterScroll},
    {"DoOnNewRecord", &TCustomQzBusinessData::OnNewRecord},
    {"DoOnCalcFields", &TCustomQzBusinessData::OnCalcFields},
};

// DoOnEditError ... (dataset, error text, var action): the container's error event, the action
// as its ordinal (daFail, daAbort, daRetry).
TScriptMethod ErrorEvent(TDataSet::TDataSetErrorEvent TCustomQzBusinessData::*event) {
    // Only the member pointer is captured. The handler is looked up in the container at each call,
    // so assigning or clearing the event takes effect at once.
    return [event](TObject& self, TScriptArgs& a) {
        const auto& handler = Self(self).*event;
        // The dataset is converted before the handler is tested, so the argument is needed even
        // when no handler is set. DoOnFilterRecord differs: it converts the dataset only for a
        // handler.
        auto& dataSet = ScriptObjectArg<TDataSet>(a[0], QStringLiteral("TDataSet"));
        const int given = a[2].ToInt();
        // The range is checked before the cast, so a handler is never given an action outside
        // daFail to daRetry.
        if (given < int(TDataAction::daFail) || given > int(TDataAction::daRetry))
            throw EConvertError(QStringLiteral("Неверное действие: %1").arg(given));
        auto action = TDataAction(given);
        if (handler) {
            // The script supplies only the error text, while the handler expects an exception
            // object, so one is built around the text. It is not thrown, and it lives only until
            // the handler has returned.
            EDatabaseError error(a[1].ToString());
            handler(dataSet, error, action);
        }
        // The action is written back whether or not a handler ran. If a script passes daAbort and
        // the handler changes it to daRetry, the variable ends as daRetry; with no handler it
        // stays daAbort.
        a.Set(2, Variant(int(action)));
        return Variant();
    };
}

// Registers the container's Do... methods, so a script can run the container's own handling of an
// event. The var parameters of the originals have no direct counterpart in TScriptArgs: each
// method reads the argument into a local, passes it by reference and stores it back with a.Set.
void RegisterVirtualMethods(TBindingClass& c) {
    // DoBeforeAddBusinessObject (type, name, var component): whether to add it.
    c.Method(
         QStringLiteral("DoBeforeAddBusinessObject"),
         [](TObject& self, TScriptArgs& a) {
             // Nil is accepted here and becomes a null pointer: the component may not exist yet
             // when the container is asked about it.
             TObject* object = a[2].IsObject() ? a[2].ToObject() : nullptr;
             const bool accept =
                 TBusinessDataAccess::BeforeAdd(Self(self), BusinessTypeArg(a, 0), a[1].ToString(), object);
             // The component is stored back even when the answer is False, so the script sees a
             // replacement in both cases. A null pointer goes back as nil.
             a.Set(2, ScriptObject(object));
             return Variant(accept);
         },
         3, 3)
        .Method(
            QStringLiteral("DoAfterAddBusinessObject"),
            [](TObject& self, TScriptArgs& a) {
                // The component is required at this point: ScriptObjectArg yields a reference
                // whose address is passed on, whereas DoBeforeAddBusinessObject lets nil through.
                // A wrong business type is refused before the container is called.
                TBusinessDataAccess::AfterAdd(Self(self), BusinessTypeArg(a, 0), a[1].ToString(),
                                              &ScriptObjectArg(a[2]));
                return Variant();
            },
            3, 3)
        .Method(
            QStringLiteral("DoCheckClonedDataSet"),
            [](TObject& self, TScriptArgs& a) {
                TBusinessDataAccess::CheckCloned(Self(self), a[0].ToString(), DataSetArg(a, 1));
                return Variant();
            },
            2, 2)
        .Method(QStringLiteral("DoBeforeExecProc"), ExecProcEvent(TBusinessDataAccess::BeforeExec), 4, 4)
        .Method(QStringLiteral("DoAfterExecProc"), ExecProcEvent(TBusinessDataAccess::AfterExec), 4, 4);
    // Registers one method for each row of the table. The member pointer is copied into the
    // closure, so the method does not depend on the loop variable, which is gone when a script
    // calls it.
    for (const TNotifyEntry& e : kNotifyEvents)
        c.Method(
            QString::fromLatin1(e.method),
            [event = e.event](TObject& self, TScriptArgs& a) {
                const auto& handler = Self(self).*event;
                auto& dataSet = ScriptObjectArg<TDataSet>(a[0], QStringLiteral("TDataSet"));
                // With no handler set the call does nothing; calling an empty handler would fail.
                if (handler) handler(dataSet);
                return Variant();
            },
            1, 1);
    c.Method(QStringLiteral("DoOnEditError"), ErrorEvent(&TCustomQzBusinessData::OnEditError), 3, 3)
        .Method(QStringLiteral("DoOnPostError"), ErrorEvent(&TCustomQzBusinessData::OnPostError), 3, 3)
        .Method(QStringLiteral("DoOnDeleteError"), ErrorEvent(&TCustomQzBusinessData::OnDeleteError), 3, 3)
        // DoOnFilterRecord (dataset, var accept).
        .Method(
            QStringLiteral("DoOnFilterRecord"),
            [](TObject& self, TScriptArgs& a) {
                const auto& handler = Self(self).OnFilterRecord;
                // The script's own value is the starting answer. Without a handler it goes back
                // unchanged: True stays True and False stays False.
                bool accept = a[1].ToBool();
                if (handler) handler(ScriptObjectArg<TDataSet>(a[0], QStringLiteral("TDataSet")), accept);
                a.Set(1, Variant(accept));
                return Variant();
            },
            2, 2);
}

// A method on the dataset of a name that answers the dataset (nil when there is none).
template <class F> TScriptMethod OnDataSet(F f) {
    // Argument 0 is the dataset name for every method built this way. Since the dataset itself is
    // the result, a script can go on working with what it has just opened, moved or posted without
    // looking it up again.
    return [f](TObject& self, TScriptArgs& a) { return ScriptObject(f(Self(self), a[0].ToString())); };
}

// Fixes the container class for ProcedureOf, so the methods without arguments below need only
// their lambda.
template <class F> TScriptMethod OnAll(F f) {
    return ProcedureOf<TCustomQzBusinessData>(f);
}

void RegisterMethods(TBindingClass& c) {
    // The two numbers that close each registration are the smallest and largest number of
    // arguments. Most methods have them equal; Locate with 3, 4 and ReleaseDataSet with 1, 2 have
    // an optional last argument, which is read through a helper that copes with its absence.
    c.Method(
         QStringLiteral("GetDataSetOfIndex"),
         [](TObject& self, TScriptArgs& a) {
             // The index goes to the container as given, without a range check here, so the
             // container alone decides what an index out of range yields. The same holds for
             // GetProcOfIndex and the indexed properties.
             return ScriptObject(Self(self).GetDataSetOfIndex(a[0].ToInt()));
         },
         1, 1)
        .Method(QStringLiteral("GetDataSetOfName"),
                OnDataSet([](TCustomQzBusinessData& b, const QString& n) { return b.GetDataSetOfName(n); }),
                1, 1)
        .Method(
            QStringLiteral("GetProcOfIndex"),
            [](TObject& self, TScriptArgs& a) {
                return ScriptObject(Self(self).GetProcOfIndex(a[0].ToInt()));
            },
            1, 1)
        .Method(
            QStringLiteral("GetProcOfName"),
            [](TObject& self, TScriptArgs& a) {
                return ScriptObject(Self(self).GetProcOfName(a[0].ToString()));
            },
            1, 1)
        .Method(QStringLiteral("OpenAll"), OnAll([](TCustomQzBusinessData& b) { b.OpenAll(); }), 0, 0)
        .Method(QStringLiteral("CloseAll"), OnAll([](TCustomQzBusinessData& b) { b.CloseAll(); }), 0, 0)
        .Method(QStringLiteral("RefreshAll"), OnAll([](TCustomQzBusinessData& b) { b.RefreshAll(); }), 0, 0)
        .Method(QStringLiteral("ApplyUpdatesAll"),
                OnAll([](TCustomQzBusinessData& b) { b.ApplyUpdatesAll(); }), 0, 0)
        .Method(QStringLiteral("CancelUpdatesAll"),
                OnAll([](TCustomQzBusinessData& b) { b.CancelUpdatesAll(); }), 0, 0)
        .Method(
            QStringLiteral("ExecProc"),
            [](TObject& self, TScriptArgs& a) { return Variant(Self(self).ExecProc(a[0].ToString())); }, 1, 1)
        .Method(QStringLiteral("Open"),
                OnDataSet([](TCustomQzBusinessData& b, const QString& n) { return b.Open(n); }), 1, 1)
        .Method(QStringLiteral("Close"),
                OnDataSet([](TCustomQzBusinessData& b, const QString& n) { return b.Close(n); }), 1, 1)
        .Method(QStringLiteral("Refresh"),
                OnDataSet([](TCustomQzBusinessData& b, const QString& n) { return b.Refresh(n); }), 1, 1)
        .Method(
            QStringLiteral("ApplyUpdates"),
            [](TObject& self, TScriptArgs& a) {
                // Gives the script no result, unlike Post or Refresh, which answer the dataset;
                // CancelUpdates does the same.
                Self(self).ApplyUpdates(a[0].ToString());
                return Variant();
            },
            1, 1)
        .Method(
            QStringLiteral("CancelUpdates"),
            [](TObject& self, TScriptArgs& a) {
                Self(self).CancelUpdates(a[0].ToString());
                return Variant();
            },
            1, 1)
        .Method(QStringLiteral("Append"),
                OnDataSet([](TCustomQzBusinessData& b, const QString& n) { return b.Append(n); }), 1, 1)
        .Method(QStringLiteral("Insert"),
                OnDataSet([](TCustomQzBusinessData& b, const QString& n) { return b.Insert(n); }), 1, 1)
        .Method(QStringLiteral("Edit"),
                OnDataSet([](TCustomQzBusinessData& b, const QString& n) { return b.Edit(n); }), 1, 1)
        .Method(QStringLiteral("Post"),
                OnDataSet([](TCustomQzBusinessData& b, const QString& n) { return b.Post(n); }), 1, 1)
        .Method(QStringLiteral("Delete"),
                OnDataSet([](TCustomQzBusinessData& b, const QString& n) { return b.Delete(n); }), 1, 1)
        .Method(QStringLiteral("First"),
                OnDataSet([](TCustomQzBusinessData& b, const QString& n) { return b.First(n); }), 1, 1)
        .Method(QStringLiteral("Last"),
                OnDataSet([](TCustomQzBusinessData& b, const QString& n) { return b.Last(n); }), 1, 1)
        .Method(QStringLiteral("Prior"),
                OnDataSet([](TCustomQzBusinessData& b, const QString& n) { return b.Prior(n); }), 1, 1)
        .Method(QStringLiteral("Next"),
                OnDataSet([](TCustomQzBusinessData& b, const QString& n) { return b.Next(n); }), 1, 1)
        .Method(
            QStringLiteral("Bof"),
            [](TObject& self, TScriptArgs& a) { return Variant(Self(self).Bof(a[0].ToString())); }, 1, 1)
        .Method(
            QStringLiteral("Eof"),
            [](TObject& self, TScriptArgs& a) { return Variant(Self(self).Eof(a[0].ToString())); }, 1, 1)
        // Locate (name, key fields, key values, options = []).
        .Method(
            QStringLiteral("Locate"),
            [](TObject& self, TScriptArgs& a) {
                // The key values are handed over as the raw Variant, not as text, so their type
                // survives. With three arguments the options are the empty set.
                return ScriptObject(
                    Self(self).Locate(a[0].ToString(), a[1].ToString(), a[2], LocateOptionsArg(a, 3)));
            },
            3, 4)
        .Method(
            QStringLiteral("LocateRecord"),
            [](TObject& self, TScriptArgs& a) {
                // Takes the same name, key fields and key values as Locate, but has no options, so
                // exactly three arguments are accepted.
                return ScriptObject(Self(self).LocateRecord(a[0].ToString(), a[1].ToString(), a[2]));
            },
            3, 3)
        .Method(
            QStringLiteral("FN"),
            [](TObject& self, TScriptArgs& a) {
                return ScriptObject(Self(self).FN(a[0].ToString(), a[1].ToString()));
            },
            2, 2)
        .Method(
            QStringLiteral("CloneTo"),
            [](TObject& self, TScriptArgs& a) {
                return Variant(Self(self).CloneTo(a[0].ToString(), DataSetArg(a, 1)));
            },
            2, 2)
        .Method(
            QStringLiteral("IsDataModified"),
            [](TObject& self, TScriptArgs& a) { return Variant(Self(self).IsDataModified(a[0].ToString())); },
            1, 1)
        .Method(
            QStringLiteral("IsModified"),
            [](TObject& self, TScriptArgs&) { return Variant(Self(self).IsModified()); }, 0, 0)
        .Method(QStringLiteral("InEditMode"),
                OnDataSet([](TCustomQzBusinessData& b, const QString& n) { return b.InEditMode(n); }), 1, 1)
        .Method(
            QStringLiteral("QueryDataSet"),
            [](TObject& self, TScriptArgs& a) {
                return Variant(Self(self).QueryDataSet(a[0].ToString(), DataSetArg(a, 1)));
            },
            2, 2)
        // ReleaseDataSet (name, close at the last return = True).
        .Method(
            QStringLiteral("ReleaseDataSet"),
            [](TObject& self, TScriptArgs& a) {
                // Gives back a loan taken with QueryDataSet. ReleaseDataSet(name) means the same
                // as ReleaseDataSet(name, True); a script that wants the dataset to stay open
                // after the last return must pass False.
                return Variant(Self(self).ReleaseDataSet(a[0].ToString(), ArgBool(a, 1, true)));
            },
            1, 2);
}

void RegisterProperties(TBindingClass& c) {
    // The four indexed properties call the same lookups as the Get... methods, so both spellings
    // give the same object. They have no setter: a script cannot put a dataset or procedure into
    // the container through them.
    c.IndexedProperty(QStringLiteral("DataSetOfName"), 1, false,
                      [](TObject& self, const TScriptArgs& i) {
                          return ScriptObject(Self(self).GetDataSetOfName(i[0].ToString()));
                      })
        .IndexedProperty(QStringLiteral("DataSetOfIndex"), 1, false,
                         [](TObject& self, const TScriptArgs& i) {
                             return ScriptObject(Self(self).GetDataSetOfIndex(i[0].ToInt()));
                         })
        .IndexedProperty(QStringLiteral("ProcOfName"), 1, false,
                         [](TObject& self, const TScriptArgs& i) {
                             return ScriptObject(Self(self).GetProcOfName(i[0].ToString()));
                         })
        .IndexedProperty(QStringLiteral("ProcOfIndex"), 1, false,
                         [](TObject& self, const TScriptArgs& i) {
                             return ScriptObject(Self(self).GetProcOfIndex(i[0].ToInt()));
                         })
        .Property(
            QStringLiteral("ConnectionBroker"),
            [](TObject& self, const TScriptArgs&) { return ScriptObject(Self(self).ConnectionBroker()); },
            [](TObject& self, const TScriptArgs&, const Variant& v) {
                // BrokerArg turns the script value into the broker before the container is
                // touched, so a failed conversion leaves the old connection in place.
                Self(self).SetConnectionBroker(BrokerArg(v));
            });
}

// The published side of the container: its switches, parameters and handlers.
void RegisterPublished(TScriptClass& c) {
    // A plain switch with no logic of its own: what opening or closing involves is left to
    // SetActive.
    c.Property(
         QStringLiteral("Active"),
         [](TObject& self, const TScriptArgs&) { return Variant(Self(self).Active()); },
         [](TObject& self, const TScriptArgs&, const Variant& v) { Self(self).SetActive(v.ToBool()); })
        .Property(
            QStringLiteral("AutoOpen"),
            [](TObject& self, const TScriptArgs&) { return Variant(Self(self).AutoOpen()); },
            [](TObject& self, const TScriptArgs&, const Variant& v) { Self(self).SetAutoOpen(v.ToBool()); })
        .Property(
            QStringLiteral("TranslateParams"),
            [](TObject& self, const TScriptArgs&) { return Variant(int(Self(self).TranslateParams())); },
            [](TObject& self, const TScriptArgs&, const Variant& v) {
                // The script sees the mode as an ordinal, the same form the getter returns, so a
                // value that was read can be written back. Anything outside tpNone to tpHidden is
                // refused before the cast, and the container keeps its old mode.
                const int value = v.ToInt();
                if (value < tpNone || value > tpHidden)
                    throw EConvertError(QStringLiteral("Неверный способ передачи параметров: %1").arg(value));
                Self(self).SetTranslateParams(TTranslateParams(value));
            })
        .Property(
            QStringLiteral("BusinessTypes"),
            [](TObject& self, const TScriptArgs&) { return ScriptSetFromBits(Self(self).BusinessTypes()); },
            [](TObject& self, const TScriptArgs&, const Variant& v) {
                // The set arrives as 64 bits. The mask is widened to quint64 before it is
                // inverted, so the high bits are tested too, and the test comes before the
                // conversion to TQzBusinessTypes. As an illustration, with a mask of 0111 the set
                // 1001 leaves 1000 and is refused, while 0101 leaves 0 and passes.
                const quint64 bits = ScriptSetToBits(v);
                if (bits & ~quint64(AllBusinessTypes))
                    throw EConvertError(QString::fromUtf8("Неверный набор видов бизнес-объектов"));
                Self(self).SetBusinessTypes(TQzBusinessTypes(bits));
            })
        .Property(QStringLiteral("Params"),
                  [](TObject& self, const TScriptArgs&) { return ScriptObject(&Self(self).Params()); });
    // Each event is published under its script name with the name of its handler type and the
    // member that stores it. BeforeExecute and AfterExecute share one handler type, so the same
    // script procedure fits both.
    EventProperty(c, QStringLiteral("BeforeAddObject"), QStringLiteral("TQzBeforeAddBusinessObject"),
                  &TCustomQzBusinessData::BeforeAddObject);
    EventProperty(c, QStringLiteral("AfterAddObject"), QStringLiteral("TQzAfterAddBusinessObject"),
                  &TCustomQzBusinessData::AfterAddObject);
    EventProperty(c, QStringLiteral("OnGetServerParams"), QStringLiteral("TQzGetServerParamsEvent"),
                  &TCustomQzBusinessData::OnGetServerParams);
    EventProperty(c, QStringLiteral("BeforeExecute"), QStringLiteral("TAppServerExecProcEvent"),
                  &TCustomQzBusinessData::BeforeExecute);
    EventProperty(c, QStringLiteral("AfterExecute"), QStringLiteral("TAppServerExecProcEvent"),
                  &TCustomQzBusinessData::AfterExecute);
}

// The cloned datasets of a container, or a collection a script made for one.
TQzClonedDataSets& Cloned(TObject& self) {
    // Self is here a reference object standing for the collection, not the collection itself, so
    // it must be resolved through PartSelf; the direct cast used for the container in Self would
    // be wrong.
    return PartSelf<TQzClonedDataSets>(self);
}

// Wraps an item for a script, with the same anchor as its collection's reference. If that
// reference owns the collection, it is passed along as well, because the item lives inside the
// collection; for the container's built-in collection null is passed. The last argument records
// the collection, which the item's Collection property later reads through Context().
Variant ItemRef(TObject& collectionRef, TQzClonedDataSetItem* item) {
    auto& ref = static_cast<TPartRef&>(collectionRef);
    TObject* anchor = ref.Anchor();
    // A missing item, or a collection whose anchor is gone, gives nil rather than a reference to
    // nothing.
    if (!item || !anchor) return ScriptObject(nullptr);
    return PartRefOf(item, *anchor, kClonedDataSetItem, ref.OwnsPart() ? &ref : nullptr, ref.Part());
}

// The built-in collection is a part of the container, so the container itself is the anchor and
// the reference does not own what it points to.
Variant ClonedOf(TCustomQzBusinessData& container) {
    return PartRefOf(&container.ClonedDataSets(), container, kClonedDataSets);
}

// The counterpart of Cloned for one item: self is a reference that has to be resolved first.
TQzClonedDataSetItem& Item(TObject& self) {
    return PartSelf<TQzClonedDataSetItem>(self);
}

void RegisterClonedDataSets(TBindingUnit& u) {
    // TQzClonedDataSets.Create (container): a collection of the script's own for that container.
    u.NamedClass(kClonedDataSets, QStringLiteral("TCollection"))
        .Constructor(
            QStringLiteral("Create"),
            [](TScriptArgs& a) {
                // The container must be given: the new collection is built on it and its reference
                // is anchored to it.
                auto& container =
                    ScriptObjectArg<TCustomQzBusinessData>(a[0], QStringLiteral("TCustomQzBusinessData"));
                // Ownership of the new collection moves into the reference the script receives.
                // The container's ClonedDataSets() is untouched, so the script's collection stays
                // separate from the one the form declares.
                return OwningPartRef(std::make_unique<TQzClonedDataSets>(&container), container,
                                     kClonedDataSets);
            },
            1, 1)
        .Method(
            QStringLiteral("Owner"),
            [](TObject& self, TScriptArgs&) { return ScriptObject(Cloned(self).Owner()); }, 0, 0)
        .Method(
            QStringLiteral("Add"),
            [](TObject& self, TScriptArgs&) { return ItemRef(self, Cloned(self).Add()); }, 0, 0)
        .Method(
            QStringLiteral("OpenAll"),
            [](TObject& self, TScriptArgs&) {
                Cloned(self).OpenAll();
                return Variant();
            },
            0, 0)
        .Method(
            QStringLiteral("CloseAll"),
            [](TObject& self, TScriptArgs&) {
                Cloned(self).CloseAll();
                return Variant();
            },
            0, 0)
        .IndexedProperty(QStringLiteral("ItemByName"), 1, false,
                         [](TObject& self, const TScriptArgs& i) {
                             // The name lookup may find nothing; ItemRef then answers nil.
                             return ItemRef(self, Cloned(self).GetItemByName(i[0].ToString()));
                         })
        .IndexedProperty(QStringLiteral("DataSets"), 1, false,
                         [](TObject& self, const TScriptArgs& i) {
                             // Answers the dataset itself, where ItemByName answers the item that
                             // holds it.
                             return ScriptObject(Cloned(self).GetDataSets(i[0].ToString()));
                         })
        // Items[i]: writing copies the name, dataset and AutoOpen of another item.
        .IndexedProperty(
            QStringLiteral("Items"), 1, true,
            [](TObject& self, const TScriptArgs& i) {
                auto& cloned = Cloned(self);
                const int index = i[0].ToInt();
                // Valid indexes run from 0 to Count - 1. With three items, 2 is the last one
                // accepted, while 3 and -1 raise the error; an empty collection refuses every
                // index. The check must come before Items(index) is used.
                if (index < 0 || index >= cloned.Count())
                    throw EConvertError(QStringLiteral("Индекс списка вне границ (%1)").arg(index));
                return ItemRef(self, cloned.Items(index));
            },
            [](TObject& self, const TScriptArgs& i, const Variant& v) {
                auto& cloned = Cloned(self);
                const int index = i[0].ToInt();
                if (index < 0 || index >= cloned.Count())
                    throw EConvertError(QStringLiteral("Индекс списка вне границ (%1)").arg(index));
                // The source is resolved before the target is touched, so a value that is not a
                // cloned dataset item leaves the target as it was.
                const auto& source = PartArg<TQzClonedDataSetItem>(v, kClonedDataSetItem);
                TQzClonedDataSetItem& target = *cloned.Items(index);
                // The target item stays in its place and only takes over these values. Both items
                // then refer to the same dataset, as no copy of it is made, and Active is not
                // assigned here.
                target.SetName(source.Name());
                target.SetDataSet(source.DataSet());
                target.SetAutoOpen(source.AutoOpen());
            })
        .Inherent()
        .Property(QStringLiteral("Count"),
                  [](TObject& self, const TScriptArgs&) { return Variant(Cloned(self).Count()); });

    u.NamedClass(kClonedDataSetItem, QStringLiteral("TCollectionItem"))
        .Property(QStringLiteral("Collection"),
                  [](TObject& self, const TScriptArgs&) {
                      // The result is dropped on purpose: the call makes PartSelf resolve self as
                      // an item before its reference and context are used.
                      Item(self);
                      auto& ref = static_cast<TPartRef&>(self);
                      // The context is the collection that ItemRef stored when it made this
                      // reference. It may be null, in which case the container is null too and the
                      // answer is nil.
                      auto* collection = static_cast<TQzClonedDataSets*>(ref.Context());
                      auto* container = collection ? collection->Owner() : nullptr;
                      // Having an owner is not enough, since a collection created by a script is
                      // also built on a container. Only when the addresses match is this the
                      // built-in collection, for which ClonedOf can make a fresh reference.
                      if (container && collection == &container->ClonedDataSets())
                          return ClonedOf(*container);
                      // An item of a script's own collection: that collection's reference holds it.
                      return ScriptObject(nullptr);
                  })
        .Inherent()
        .Property(
            QStringLiteral("Name"), [](TObject& self, const TScriptArgs&) { return Text(Item(self).Name()); },
            [](TObject& self, const TScriptArgs&, const Variant& v) { Item(self).SetName(v.ToString()); })
        .Property(
            QStringLiteral("DataSet"),
            [](TObject& self, const TScriptArgs&) { return ScriptObject(Item(self).DataSet()); },
            [](TObject& self, const TScriptArgs&, const Variant& v) {
                // DataSetArg reads from an argument list, so the single value is wrapped in a list
                // of one and read at index 0. The property thus accepts the same values as the
                // dataset arguments of the methods.
                Item(self).SetDataSet(DataSetArg(TScriptArgs({v}), 0));
            })
        .Property(
            QStringLiteral("Active"),
            [](TObject& self, const TScriptArgs&) { return Variant(Item(self).Active()); },
            [](TObject& self, const TScriptArgs&, const Variant& v) { Item(self).SetActive(v.ToBool()); })
        .Property(
            QStringLiteral("AutoOpen"),
            [](TObject& self, const TScriptArgs&) { return Variant(Item(self).AutoOpen()); },
            [](TObject& self, const TScriptArgs&, const Variant& v) { Item(self).SetAutoOpen(v.ToBool()); });
}

} // namespace

void RegisterBusinessData(TBindingUnit& u) {
    // The members shared by all containers go on the base class. TQzBusinessData below names that
    // class as its parent and adds only what is its own, so a new common member belongs here.
    auto custom = u.Class<TCustomQzBusinessData>(QStringLiteral("TCustomQzBusinessData"));
    RegisterVirtualMethods(custom);
    RegisterMethods(custom);
    RegisterProperties(custom);
    RegisterPublished(custom.Inherent());

    // DataSets on this class is the collection of cloned datasets, not the datasets made for the
    // business module; those are reached through DataSetOfName and DataSetOfIndex.
    u.Class<TQzBusinessData>(QStringLiteral("TQzBusinessData"), QStringLiteral("TCustomQzBusinessData"))
        // The broker's business module, the cloned datasets the form declares, the procedures
        // made (an array of them).
        .Property(QStringLiteral("BusinessModule"),
                  [](TObject& self, const TScriptArgs&) {
                      // A container may have no broker yet; the module name then reads as empty
                      // text instead of failing on a null pointer.
                      const TQzConnectionBroker* broker = Self(self).ConnectionBroker();
                      return Text(broker ? broker->BusinessModule() : QString());
                  })
        .Property(QStringLiteral("DataSets"),
                  [](TObject& self, const TScriptArgs&) { return ClonedOf(Self(self)); })
        .Property(QStringLiteral("Procs"),
                  [](TObject& self, const TScriptArgs&) {
                      // The array is built anew at each read, in index order, and is a snapshot: a
                      // procedure made later shows up only in the next read. With no procedures it
                      // is empty.
                      std::vector<Variant> procs;
                      for (int i = 0; i < Self(self).ProcCount(); ++i)
                          procs.push_back(ScriptObject(Self(self).GetProcOfIndex(i)));
                      return Variant::ArrayOf(procs);
                  })
        .Inherent()
        .Constructor(
            QStringLiteral("Create"),
            [](TScriptArgs& a) {
                // The owner argument is optional and may be nil. It is only converted as a
                // TComponent here, and the result is not handed to the new container, so Create
                // and Create(nil) build the same object.
                ArgObjectOrNil<TObject>(a, 0, QStringLiteral("TComponent"));
                return ScriptObject(new TQzBusinessData);
            },
            0, 1);

    // Registers the collection and item classes that the DataSets property refers to. That
    // property's getter runs only when a script reads it, so registering them after the container
    // does no harm.
    RegisterClonedDataSets(u);
}
