// Import unit of the base business module. Its virtual operations reach the module's own
// overrides; the session user is read only (identity comes from the session).

#include "ContentsMethods.h"
#include "ImportUnits.h"
#include "SecurityMethods.h"

#include <srvcore/QzDataModules.h>

#include <script/ScriptRecord.h>

namespace {

// Makes the business module callable from scripts by registering its routines, event types and
// class on a binding unit. Each script call lands in a small lambda that casts the script's object
// to the module, converts the arguments, calls the C++ method and wraps the result as a Variant.
// Output parameters go through local variables that are written back into the argument list after
// the call. GUIDs are read from script arguments before the module is touched and go out as GUID
// records. The only state kept here is the constant list of user fields, which the record type and
// the records themselves share.
TQzDataModule& Module(TObject& self) {
    // The cast is unchecked, so these lambdas may be bound only to a class whose objects really
    // are TQzDataModule.
    return static_cast<TQzDataModule&>(self);
}

// The one source of the record's field names, used both for declaring the record type and for
// building each record. The order is part of the contract, because values are matched to names by
// position.
const QStringList& UserInfoFields() {
    static const QStringList fields{QStringLiteral("UserName"),       QStringLiteral("RoleName"),
                                    QStringLiteral("EnterpriseName"), QStringLiteral("Weight"),
                                    QStringLiteral("ConnectName"),    QStringLiteral("UserHint")};
    return fields;
}

// The session user as a record of its own (this unit's TUserInfo, with UserHint): changing it
// changes nothing of the session.
Variant UserInfoRecord(const TUserInfo& info) {
    // Six values in the order of UserInfoFields: the fourth, info.Weight, belongs to 'Weight' and
    // the sixth to 'UserHint'. A new field must be added at the same place in both lists, or the
    // later values end up under wrong names. The user's GUIDs are not in the record; scripts read
    // them through UserID, RoleID and EnterpriseID.
    std::vector<Variant> values{Text(info.UserName),  Text(info.RoleName),    Text(info.EnterpriseName),
                                Variant(info.Weight), Text(info.ConnectName), Text(info.UserHint)};
    return Variant::FromInterface(std::make_shared<TScriptRecord>(
        OwnedText(QStringLiteral("TUserInfo")), OwnedTexts(UserInfoFields()), std::move(values)));
}

// Turns a function over the module into a property getter and drops the index arguments. Used
// without a setter beside it, it gives a property that is only read.
template <class F> TScriptGetter Read(F get) {
    return [get](TObject& self, const TScriptArgs&) { return get(Module(self)); };
}

// A GUID argument, else the method answers false without being called.
template <class F> TScriptMethod ByGuid(int index, F call) {
    // index and call are captured by value because the lambda is stored in the binding and
    // outlives this function. The full argument list is passed on as well, so that call can read
    // the other arguments and write outputs.
    return [index, call](TObject& self, TScriptArgs& a) {
        TGUID guid;
        if (!GuidParam(a, index, guid)) return Variant(false);
        return call(Module(self), guid, a);
    };
}

// Binds the methods in one chain on the class. The two numbers that close each entry are the least
// and the greatest argument count; the engine refuses other counts, so a lambda may index a[] up
// to the minimum without a check of its own.
void RegisterMethods(TBindingClass& c) {
    c.Method(
         QStringLiteral("ExecProc"),
         [](TObject& self, TScriptArgs& a) {
             // Both in-out arguments are worked on as local copies and stored back below whatever
             // ExecProc returns, so a script sees changes even when the result is False.
             Variant params = a[1];
             Variant ownerData = a[2];
             const bool done = Module(self).ExecProc(a[0].ToString(), params, ownerData);
             a.Set(1, params);
             a.Set(2, ownerData);
             return Variant(done);
         },
         3, 3)
        .Method(
            QStringLiteral("GetURLStream"),
            [](TObject& self, TScriptArgs& a) {
                // Starts empty: what the script held in its second argument does not reach the
                // module, and it is replaced even when the call answers False.
                Variant data;
                const bool done = Module(self).GetURLStream(a[0].ToString(), data);
                a.Set(1, data);
                return Variant(done);
            },
            2, 2)
        .Method(
            QStringLiteral("ProfileChanged"),
            [](TObject& self, TScriptArgs&) {
                Module(self).ProfileChanged();
                return Variant();
            },
            0, 0)
        .Method(QStringLiteral("SetCryptFileSystem"),
                ByGuid(0,
                       [](TQzDataModule& m, const TGUID& key, TScriptArgs&) {
                           // A procedure in script terms: a completed call gives an empty Variant,
                           // while an unreadable GUID makes ByGuid answer False.
                           m.SetCryptFileSystem(key);
                           return Variant();
                       }),
                1, 1)
        .Method(QStringLiteral("CheckUser"),
                ByGuid(2,
                       [](TQzDataModule& m, const TGUID& given, TScriptArgs& a) {
                           // CheckUser may replace the GUID, and given is const, hence the copy
                           // that SetGuidParam hands back below.
                           TGUID id = given;
                           int weight = a[3].ToInt();
                           Variant profile = a[4];
                           QString error, hint;
                           const bool ok = m.CheckUser(a[0].ToString(), a[1].ToString(), id, weight, profile,
                                                       error, hint);
                           // All five outputs are written back before the result is returned, also
                           // after a failed check, since that is when the script needs error and
                           // hint. If ByGuid rejects the GUID, this point is not reached and the
                           // script's variables keep their old values.
                           SetGuidParam(a, 2, id);
                           a.Set(3, Variant(weight));
                           a.Set(4, profile);
                           a.Set(5, Text(error));
                           a.Set(6, Text(hint));
                           return Variant(ok);
                       }),
                7, 7)
        .Method(
            QStringLiteral("IsAdmin"),
            ByGuid(0, [](TQzDataModule& m, const TGUID& id, TScriptArgs&) { return Variant(m.IsAdmin(id)); }),
            1, 1);
    // The lambda captures nothing because the parameter is a plain function pointer. It goes
    // through TQzDataModule so that the compiler finds the ISecurity base inside the module; a
    // direct cast from TObject could not do that adjustment.
    RegisterSecurityObjectMethods(c, [](TObject& self) -> ISecurity& { return Module(self); });
    c.Method(
         QStringLiteral("CheckAllowedContents"),
         [](TObject& self, TScriptArgs& a) {
             return Variant(Module(self).CheckAllowedContents(a[0].ToString()));
         },
         1, 1)
        .Method(
            QStringLiteral("SaveContents"),
            [](TObject& self, TScriptArgs& a) { return SaveContentsCall(Module(self), a); }, 4, 4)
        .Method(
            QStringLiteral("DeleteContents"),
            [](TObject& self, TScriptArgs& a) { return DeleteContentsCall(Module(self), a); }, 2, 2)
        .Method(
            QStringLiteral("SetContentsData"),
            [](TObject& self, TScriptArgs& a) {
                return Variant(Module(self).SetContentsData(a[0].ToString(), a[1]));
            },
            2, 2)
        // SendData (user GUID, recipient name, subject, flags, owner data) and SendData2 (user
        // GUID, recipient GUID, …): the message's GUID; nothing without GUID records.
        .Method(
            QStringLiteral("SendData"),
            [](TObject& self, TScriptArgs& a) {
                TGUID user;
                // The result is a GUID here, so a bad argument gives an empty Variant and not the
                // False of ByGuid.
                if (!GuidParam(a, 0, user)) return Variant();
                return NewGuidRecord(
                    Module(self).SendData(user, a[1].ToString(), a[2].ToString(), a[3].ToInt(), a[4]));
            },
            5, 5)
        .Method(
            QStringLiteral("SendData2"),
            [](TObject& self, TScriptArgs& a) {
                TGUID user, recipient;
                // Both GUIDs must be readable before anything is sent; the second is not looked at
                // when the first fails.
                if (!GuidParam(a, 0, user) || !GuidParam(a, 1, recipient)) return Variant();
                return NewGuidRecord(
                    Module(self).SendData2(user, recipient, a[2].ToString(), a[3].ToInt(), a[4]));
            },
            5, 5)
        .Method(QStringLiteral("RemoveData"),
                ByGuid(0, [](TQzDataModule& m, const TGUID& id,
                             TScriptArgs&) { return Variant(m.RemoveData(id)); }),
                1, 1)
        .Method(
            QStringLiteral("Initialize"),
            [](TObject& self, TScriptArgs& a) {
                Module(self).Initialize(ArgObjectOrNil<TObject>(a, 0, QStringLiteral("TObject")));
                return Variant();
            },
            1, 1)
        .Method(
            QStringLiteral("DeleteNumerator"),
            [](TObject& self, TScriptArgs& a) {
                return Variant(Module(self).DeleteNumerator(SecurityTypeArg(a, 0), a[1].ToString()));
            },
            2, 2)
        .Method(
            QStringLiteral("EditNumerator"),
            [](TObject& self, TScriptArgs& a) {
                // In-out like the parameters of ExecProc: the script's value goes in, and the
                // possibly changed one goes back for either result.
                Variant data = a[3];
                const bool done =
                    Module(self).EditNumerator(SecurityTypeArg(a, 0), a[1].ToString(), a[2].ToString(), data);
                a.Set(3, data);
                return Variant(done);
            },
            4, 4)
        .Method(
            QStringLiteral("GetNumeratorData"),
            [](TObject& self, TScriptArgs& a) {
                return Module(self).GetNumeratorData(SecurityTypeArg(a, 0));
            },
            1, 1)
        .Method(
            QStringLiteral("SetNumeratorData"),
            [](TObject& self, TScriptArgs& a) {
                return Variant(Module(self).SetNumeratorData(SecurityTypeArg(a, 0), a[1]));
            },
            2, 2);
}

} // namespace

// Entry point of the unit, listed in the package's unit table. Records, routines and event types
// are declared first, then the class with its methods, contents callbacks and properties.
void Register_QzDataModules_imp(TBindingUnit& u) {
    RegisterGuidRecord(u);
    // The false declares the record without a creator. TUserInfo.Create comes from ServerIntf_imp,
    // which registers the same name with true and five fields, so a record made by a script has no
    // UserHint while one read from UserInfo has it.
    u.Record(QStringLiteral("TUserInfo"), UserInfoFields(), false);

    u.Proc(
        QStringLiteral("RegisterDBConnection"),
        [](TScriptArgs& a) {
            RegisterDBConnection(ArgObjectOrNil<TComponent>(a, 0, QStringLiteral("TComponent")));
            return Variant();
        },
        1, 1);
    u.Proc(
        QStringLiteral("UnRegisterDBConnection"),
        [](TScriptArgs& a) {
            UnRegisterDBConnection(ArgObjectOrNil<TComponent>(a, 0, QStringLiteral("TComponent")));
            return Variant();
        },
        1, 1);

    u.Event(QStringLiteral("TGetNumeratorListEvent"), {QStringLiteral("List")});
    u.Event(QStringLiteral("TQzAfterExecProcEvent"), {QStringLiteral("ProcName"), QStringLiteral("Params")});
    // A name that starts with "var " marks a parameter the handler can assign, as in Pascal: here
    // RunURL is an output, while Params and Stream are passed in.
    u.Event(QStringLiteral("TQzAppServerGetURLStreamEvent"),
            {QStringLiteral("Params"), QStringLiteral("Stream"), QStringLiteral("var RunURL")});
    u.Event(QStringLiteral("TQzBeforeExecProcEvent"),
            {QStringLiteral("ProcName"), QStringLiteral("Params"), QStringLiteral("var CanExecute"),
             QStringLiteral("var ProcResult"), QStringLiteral("var OwnerData")});
    u.Event(QStringLiteral("TNextNumeratorEvent"), {QStringLiteral("Code"), QStringLiteral("var Result")});

    auto module = u.Class<TQzDataModule>(QStringLiteral("TQzDataModule"));
    RegisterMethods(module);
    RegisterContentsCallbacks(module, [](TObject& self) -> ServerIntf::IContents& { return Module(self); });
    // The numbers passed to the GetUserInfo getters are positions within one kind of value, so
    // each getter counts from 0: GetUserInfoID(0) is the user's GUID, GetUserInfoStr(0) the user
    // name and GetUserInfoInt(0) the weight. Every read asks the module again, so a script sees
    // the current session user.
    module
        .Property(QStringLiteral("BusinessName"),
                  Read([](TQzDataModule& m) { return Text(m.GetModuleName()); }))
        .Property(QStringLiteral("UserInfo"),
                  Read([](TQzDataModule& m) { return UserInfoRecord(m.Get_UserInfo()); }))
        .Property(QStringLiteral("UserID"),
                  Read([](TQzDataModule& m) { return NewGuidRecord(m.GetUserInfoID(0)); }))
        .Property(QStringLiteral("RoleID"),
                  Read([](TQzDataModule& m) { return NewGuidRecord(m.GetUserInfoID(1)); }))
        .Property(QStringLiteral("EnterpriseID"),
                  Read([](TQzDataModule& m) { return NewGuidRecord(m.GetUserInfoID(2)); }))
        .Property(QStringLiteral("UserName"),
                  Read([](TQzDataModule& m) { return Text(m.GetUserInfoStr(0)); }))
        .Property(QStringLiteral("RoleName"),
                  Read([](TQzDataModule& m) { return Text(m.GetUserInfoStr(1)); }))
        .Property(QStringLiteral("EnterpriseName"),
                  Read([](TQzDataModule& m) { return Text(m.GetUserInfoStr(2)); }))
        .Property(QStringLiteral("ConnectName"),
                  Read([](TQzDataModule& m) { return Text(m.GetUserInfoStr(3)); }))
        .Property(QStringLiteral("Weight"),
                  Read([](TQzDataModule& m) { return Variant(m.GetUserInfoInt(0)); }))
        .Property(QStringLiteral("DBConnections"),
                  Read([](TQzDataModule& m) { return ScriptObject(m.DBConnections()); }));
}
