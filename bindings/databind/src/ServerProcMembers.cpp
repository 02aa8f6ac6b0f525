// A server procedure as scripts see it: its broker, its name and its parameters, which come back
// from the server after the call.

#include "ImportUnits.h"
#include "ScriptEvents.h"

#include <dataclient/QzClientAppServerProc.h>

namespace {

// The cast is unchecked, so the object must really be a TCustomQzClientAppServerProc. That holds
// as long as these accessors are registered only under this class and the one that names it as its
// parent.
TCustomQzClientAppServerProc& Self(TObject& self) {
    return static_cast<TCustomQzClientAppServerProc&>(self);
}

} // namespace

// The members all go to the custom class. TQzClientAppServerProc names that class as its parent by
// string and adds only a constructor, so the two spellings of the parent's name must stay the
// same.
void RegisterServerProc(TBindingUnit& u) {
    auto custom = u.Class<TCustomQzClientAppServerProc>(QStringLiteral("TCustomQzClientAppServerProc"));
    custom
        .Method(
            QStringLiteral("ExecProc"),
            [](TObject& self, TScriptArgs&) { return Variant(Self(self).ExecProc()); }, 0, 0)
        .Method(
            QStringLiteral("GetProcList"),
            ListMethodOf<TCustomQzClientAppServerProc>(
                0, [](TCustomQzClientAppServerProc& p, TScriptArgs&, QStringList& l) { p.GetProcList(&l); }),
            1, 1)
        .Property(QStringLiteral("ProcHint"),
                  [](TObject& self, const TScriptArgs&) { return Text(Self(self).GetProcHint()); });

    TScriptClass& published = custom.Inherent();
    // Params has a getter only: the script receives the address of the procedure's own collection,
    // so it fills the parameters in place and cannot replace the collection.
    published
        .Property(
            QStringLiteral("ConnectionBroker"),
            [](TObject& self, const TScriptArgs&) { return ScriptObject(Self(self).ConnectionBroker()); },
            [](TObject& self, const TScriptArgs&, const Variant& v) {
                Self(self).SetConnectionBroker(BrokerArg(v));
            })
        .Property(
            QStringLiteral("ProcName"),
            [](TObject& self, const TScriptArgs&) { return Text(Self(self).ProcName()); },
            [](TObject& self, const TScriptArgs&, const Variant& v) { Self(self).SetProcName(v.ToString()); })
        .Property(QStringLiteral("Params"),
                  [](TObject& self, const TScriptArgs&) { return ScriptObject(&Self(self).Params()); });
    // The event is bound through a pointer to the member. A script assigns the name of its
    // handler, such as 'Before', and reads the same name back.
    EventProperty(published, QStringLiteral("BeforeExecute"), QStringLiteral("TAppServerExecProcEvent"),
                  &TCustomQzClientAppServerProc::BeforeExecute);
    EventProperty(published, QStringLiteral("AfterExecute"), QStringLiteral("TAppServerExecProcEvent"),
                  &TCustomQzClientAppServerProc::AfterExecute);

    u.Class<TQzClientAppServerProc>(QStringLiteral("TQzClientAppServerProc"),
                                    QStringLiteral("TCustomQzClientAppServerProc"))
        .Inherent()
        .Constructor(
            QStringLiteral("Create"),
            [](TScriptArgs& a) {
                // The argument is only read as a TComponent or nil and its value is not kept: the
                // procedure is created without an owner. The range 0 to 1 also lets a script call
                // Create with no argument.
                ArgObjectOrNil<TObject>(a, 0, QStringLiteral("TComponent"));
                return ScriptObject(new TQzClientAppServerProc);
            },
            0, 1);
}
