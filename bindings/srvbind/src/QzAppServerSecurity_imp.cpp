// Import unit of the security store and the data links of its files. No member hands out a
// stored password: the users link refuses its password field, its table and the opening of the
// users file (which would load the hashes into a dataset that scripts reach).

#include "ImportUnits.h"
#include "Links.h"
#include "SecurityMethods.h"

#include <corelib/StringLists.h>
#include <dataset/Fields.h>
#include <srvcore/QzAppServerSecurity.h>

namespace {

// This accessor and the three after it cast without a check. Each may be used only in members
// registered on its own class or on a descendant, as MapLink is for the user-links class.
TQzAppServerSecurity& Security(TObject& self) {
    return static_cast<TQzAppServerSecurity&>(self);
}
TTwoFieldMapDataLink& MapLink(TObject& self) {
    return static_cast<TTwoFieldMapDataLink&>(self);
}
TERUDataLink& ERULink(TObject& self) {
    return static_cast<TERUDataLink&>(self);
}
TUsersDataLink& UsersLink(TObject& self) {
    return static_cast<TUsersDataLink&>(self);
}

// One maker serves all link classes here because it casts only to their common base. LinkField
// then decides by the runtime type: role 4 of an enterprises link is returned as TypeField, while
// role 4 of a users link is the password and raises.
TScriptGetter RoleField(int role) {
    return [role](TObject& self, const TScriptArgs&) {
        return ScriptObject(LinkField(static_cast<TDataLinkPersistent&>(self), role));
    };
}

// A method of the store whose only argument is a GUID: false when the argument holds no TGUID.
template <class F> TScriptMethod ByGuid(F call) {
    // The callable is copied into the returned method, so it may be a temporary lambda at the
    // registration. Its result becomes the script's result; false may therefore also mean that the
    // store refused.
    return [call](TObject& self, TScriptArgs& a) {
        TGUID guid;
        if (!GuidParam(a, 0, guid)) return Variant(false);
        return Variant(call(Security(self), guid));
    };
}

// AddUserToRole / RemoveUserFromRole (user GUID, role GUID, flag = true).
template <class F> TScriptMethod UserRole(F call) {
    return [call](TObject& self, TScriptArgs& a) {
        TGUID user, role;
        // Both GUIDs must be present before the store is touched; a call with only one usable
        // record changes nothing and returns false.
        if (!GuidParam(a, 0, user) || !GuidParam(a, 1, role)) return Variant(false);
        return Variant(call(Security(self), user, role, ArgBool(a, 2, true)));
    };
}

// CheckUser and InternalCheckUser (name, password, var user ID, var weight, var profile, var
// error, var hint).
using TCheckUserMethod = bool (TQzAppServerSecurity::*)(const QString&, const QString&, TGUID&, int&,
                                                        Variant&, QString&, QString&);
// Taking a pointer to member lets the plain and the Internal variant share one conversion of
// arguments, so the two cannot drift apart in what scripts must pass.
TScriptMethod CheckUserCall(TCheckUserMethod method) {
    return [method](TObject& self, TScriptArgs& a) {
        TGUID id;
        // Although the user ID is a var argument, it must already hold a TGUID record when the
        // call is made. Otherwise no check takes place and the other var arguments stay as they
        // were.
        if (!GuidParam(a, 2, id)) return Variant(false);
        // These four start blank: whatever the script has in arguments 3 to 6 is not passed to the
        // store and is overwritten below.
        int weight = 0;
        Variant profile;
        QString error, hint;
        const bool ok =
            (Security(self).*method)(a[0].ToString(), a[1].ToString(), id, weight, profile, error, hint);
        // All outputs are written before the result is looked at, so a script can read the error
        // and hint after a failed check. After a failure the ID is whatever the method left in it,
        // so scripts must test the result first.
        SetGuidParam(a, 2, id);
        a.Set(3, Variant(weight));
        a.Set(4, profile);
        a.Set(5, Text(error));
        a.Set(6, Text(hint));
        return Variant(ok);
    };
}

// CheckRole and InternalCheckRole (role GUID, enterprise GUID, var error).
using TCheckRoleMethod = bool (TQzAppServerSecurity::*)(const TGUID&, const TGUID&, QString&);
TScriptMethod CheckRoleCall(TCheckRoleMethod method) {
    return [method](TObject& self, TScriptArgs& a) {
        TGUID role, enterprise;
        if (!GuidParam(a, 0, role) || !GuidParam(a, 1, enterprise)) return Variant(false);
        // Unlike in the user check, the script's present text is passed in. If the method leaves
        // it alone, the same text comes back, so an old message in the variable does not by itself
        // mean that this check failed.
        QString error = a[2].ToString();
        const bool ok = (Security(self).*method)(role, enterprise, error);
        a.Set(2, Text(error));
        return Variant(ok);
    };
}

// ChangePassword and InternalChangePassword (user GUID, old, new, var error).
using TChangePasswordMethod = bool (TQzAppServerSecurity::*)(const TGUID&, const QString&, const QString&,
                                                             QString&);
TScriptMethod ChangePasswordCall(TChangePasswordMethod method) {
    return [method](TObject& self, TScriptArgs& a) {
        TGUID id;
        if (!GuidParam(a, 0, id)) return Variant(false);
        // Starts blank and is stored in argument 3 after the call, so a message from an earlier
        // attempt does not survive a call that reports none.
        QString error;
        const bool ok = (Security(self).*method)(id, a[1].ToString(), a[2].ToString(), error);
        a.Set(3, Text(error));
        return Variant(ok);
    };
}

// Locate of a user-links link on the field of one role.
bool LocateRole(TObject& self, int role, const TScriptArgs& a) {
    TGUID guid;
    auto& link = static_cast<TDataLinkPersistent&>(self);
    // The order of the tests matters: the field count is compared before the field name is asked
    // for. With role 1, a link that has a single field gives 1 > 1, which is false, so
    // GetFieldNames(1) is not reached.
    return GuidParam(a, 0, guid) && link.GetCount() > role && link.Locate(link.GetFieldNames(role), guid);
}

// Publishes message texts under fixed names. Those spelled with a leading underscore on the right
// come from the server library and follow its changes; the others are literals kept here, and a
// change in the library does not reach them.
void RegisterConstants(TBindingUnit& u) {
    u.Const(QStringLiteral("SLoginPass"), Variant(_SLoginPass));
    u.Const(QStringLiteral("SPasswordChanged"), Variant(QStringLiteral("Пароль успешно изменен")));
    u.Const(QStringLiteral("SLoginUser"), Variant(_SLoginUser));
    u.Const(QStringLiteral("SLoginUserID"), Variant(_SLoginUserID));
    u.Const(QStringLiteral("SChangePass"), Variant(_SChangePass));
    u.Const(QStringLiteral("SUserAlready"),
            Variant(QStringLiteral("Пользователь %s уже зарегистрирован в системе")));
    u.Const(QStringLiteral("SInternalError"), Variant(_SInternalError));
    u.Const(QStringLiteral("SLoginDay"), Variant(_SLoginDay));
    u.Const(QStringLiteral("SLoginTime"), Variant(_SLoginTime));
    u.Const(QStringLiteral("SLoginDate"), Variant(_SLoginDate));
    u.Const(QStringLiteral("ErrDeleteAdmin"),
            Variant(QStringLiteral("Удалить учетную запись Администратора невозможно")));
    u.Const(QStringLiteral("ErrRecordNotFound"), Variant(QStringLiteral("Запись не найдена")));
    u.Const(QStringLiteral("ErrFmtNameAlready"), Variant(QStringLiteral("Запись %s уже существует")));
    // This is a plain text without a placeholder. Among the literals here, only SUserAlready and
    // ErrFmtNameAlready contain %s for the script to fill in.
    u.Const(QStringLiteral("ErrFmtRecordAlready"), Variant(QStringLiteral("Дублирование записи")));
    u.Const(QStringLiteral("ErrEmptyName"), Variant(QStringLiteral("Не введено имя")));
    u.Const(QStringLiteral("ErrEmptyCode"), Variant(QStringLiteral("Не введен код")));
    u.Const(QStringLiteral("ErrRecordConstraints"),
            Variant(QStringLiteral("Нарушена ссылочная целосность базы данных")));
    u.Const(QStringLiteral("ErrInvalidGUID"), Variant(QStringLiteral("Неправильный идентификатор")));
    u.Const(QStringLiteral("ErrInvalidType"), Variant(QStringLiteral("Направильно указан тип")));
    u.Const(QStringLiteral("ErrInvalidLink"), Variant(QStringLiteral("Неправильно указана ссылка")));
    u.Const(QStringLiteral("ErrTypeCodeAlready"),
            Variant(QStringLiteral("Запись с данным кодом и наименованием уже существует")));
}

// Base classes are registered ahead of their descendants. The role numbers passed to RoleField
// follow the same inheritance: 0 to 3 belong to TERUDataLink, and its descendants continue from 4,
// so inserting a role in the base would shift all of theirs, including kPasswordRole.
void RegisterLinks(TBindingUnit& u) {
    u.Class<TTwoFieldMapDataLink>(QStringLiteral("TTwoFieldMapDataLink"),
                                  QStringLiteral("TDataLinkPersistent"))
        .Method(
            QStringLiteral("GetStdFileName"),
            [](TObject& self, TScriptArgs&) { return Text(MapLink(self).GetStdFileName()); }, 0, 0)
        .Method(
            QStringLiteral("CheckInternal"),
            [](TObject& self, TScriptArgs&) { return Variant(MapLink(self).CheckInternal()); }, 0, 0)
        .Method(
            QStringLiteral("StdOpen"),
            [](TObject& self, TScriptArgs&) {
                // StdOpen is registered on the base class, so a users link reaches it by
                // inheritance and only its runtime type gives it away. The test has to come before
                // the opening, because afterwards the records would already be loaded.
                if (dynamic_cast<TUsersDataLink*>(&self)) RefusePassword();
                MapLink(self).StdOpen();
                return Variant();
            },
            0, 0);

    u.Class<TERUDataLink>(QStringLiteral("TERUDataLink"), QStringLiteral("TTwoFieldMapDataLink"))
        .Method(
            QStringLiteral("GetName"),
            [](TObject& self, TScriptArgs&) { return Text(ERULink(self).GetName()); }, 0, 0)
        .Method(
            QStringLiteral("GetHint"),
            [](TObject& self, TScriptArgs&) { return Text(ERULink(self).GetHint()); }, 0, 0)
        .Method(
            QStringLiteral("GetFlags"),
            [](TObject& self, TScriptArgs&) { return Variant(ERULink(self).GetFlags()); }, 0, 0)
        .Property(QStringLiteral("IDField"), RoleField(0))
        .Property(QStringLiteral("NameField"), RoleField(1))
        .Property(QStringLiteral("HintField"), RoleField(2))
        .Property(QStringLiteral("FlagsField"), RoleField(3));

    // Role 4 is the type in this class, the enterprise reference in the roles link and the
    // password in the users link; the number has meaning only together with the class.
    u.Class<TEnterprisesDataLink>(QStringLiteral("TEnterprisesDataLink"), QStringLiteral("TERUDataLink"))
        .Constructor(
            QStringLiteral("Create"), [](TScriptArgs&) { return ScriptObject(new TEnterprisesDataLink); }, 0,
            0)
        .Property(QStringLiteral("TypeField"), RoleField(4));

    u.Class<TRolesDataLink>(QStringLiteral("TRolesDataLink"), QStringLiteral("TERUDataLink"))
        .Constructor(
            QStringLiteral("Create"), [](TScriptArgs&) { return ScriptObject(new TRolesDataLink); }, 0, 0)
        .Property(QStringLiteral("REnterpriseField"), RoleField(4));

    u.Class<TUserLinksDataLink>(QStringLiteral("TUserLinksDataLink"), QStringLiteral("TTwoFieldMapDataLink"))
        .Constructor(
            QStringLiteral("Create"), [](TScriptArgs&) { return ScriptObject(new TUserLinksDataLink); }, 0, 0)
        // Locate (user GUID, role GUID): the record linking both, searched from the first.
        .Method(
            QStringLiteral("Locate"),
            [](TObject& self, TScriptArgs& a) {
                TGUID user, role;
                auto& link = MapLink(self);
                // An inactive link answers false before its cursor is moved.
                if (!GuidParam(a, 0, user) || !GuidParam(a, 1, role) || !link.GetActive())
                    return Variant(false);
                // Two fields must match in the same record, so the records are scanned one by one.
                // With records (U1, R1) and (U1, R2), a search for U1 and R2 fails on the role in
                // the first and stops on the second. The cursor stays on the match, where
                // RUserField and RRoleField can be read; without a match it ends past the last
                // record.
                for (link.First(); !link.Eof(); link.Next())
                    if (FieldValueToGUID(link.GetFields(0)) == user &&
                        FieldValueToGUID(link.GetFields(1)) == role)
                        return Variant(true);
                return Variant(false);
            },
            2, 2)
        .Method(
            QStringLiteral("LocateUser"),
            [](TObject& self, TScriptArgs& a) { return Variant(LocateRole(self, 0, a)); }, 1, 1)
        .Method(
            QStringLiteral("LocateRole"),
            [](TObject& self, TScriptArgs& a) { return Variant(LocateRole(self, 1, a)); }, 1, 1)
        .Property(QStringLiteral("RUserField"), RoleField(0))
        .Property(QStringLiteral("RRoleField"), RoleField(1));

    // GetPassword exists only to raise. Its lambda needs the written return type: the body has no
    // return statement, so the type would otherwise be deduced as void and not fit a method that
    // yields a Variant. PasswordField is refused by LinkField instead, when it is read.
    u.Class<TUsersDataLink>(QStringLiteral("TUsersDataLink"), QStringLiteral("TERUDataLink"))
        .Constructor(
            QStringLiteral("Create"), [](TScriptArgs&) { return ScriptObject(new TUsersDataLink); }, 0, 0)
        .Method(
            QStringLiteral("GetPassword"), [](TObject&, TScriptArgs&) -> Variant { RefusePassword(); }, 0, 0)
        .Method(
            QStringLiteral("GetWeight"),
            [](TObject& self, TScriptArgs&) { return Variant(UsersLink(self).GetWeight()); }, 0, 0)
        .Method(
            QStringLiteral("GetBeginTime"),
            [](TObject& self, TScriptArgs&) { return Variant(UsersLink(self).GetBeginTime()); }, 0, 0)
        .Method(
            QStringLiteral("GetEndTime"),
            [](TObject& self, TScriptArgs&) { return Variant(UsersLink(self).GetEndTime()); }, 0, 0)
        .Method(
            QStringLiteral("GetBeginDate"),
            [](TObject& self, TScriptArgs&) { return Variant(UsersLink(self).GetBeginDate()); }, 0, 0)
        .Method(
            QStringLiteral("GetEndDate"),
            [](TObject& self, TScriptArgs&) { return Variant(UsersLink(self).GetEndDate()); }, 0, 0)
        .Method(
            QStringLiteral("GetDayFlags"),
            [](TObject& self, TScriptArgs&) { return Variant(int(UsersLink(self).GetDayFlags())); }, 0, 0)
        .Property(QStringLiteral("PasswordField"), RoleField(kPasswordRole))
        .Property(QStringLiteral("WeightField"), RoleField(5))
        .Property(QStringLiteral("BeginTimeField"), RoleField(6))
        .Property(QStringLiteral("EndTimeField"), RoleField(7))
        .Property(QStringLiteral("BeginDateField"), RoleField(8))
        .Property(QStringLiteral("EndDateField"), RoleField(9))
        .Property(QStringLiteral("DayFlagsField"), RoleField(10));
}

} // namespace

// Registers the methods that work on the ISecurity interface alone. As the accessor is a
// parameter, another class that can supply an ISecurity may offer scripts the same methods with
// the same argument order.
void RegisterSecurityObjectMethods(TBindingClass& c, ISecurity& (*security)(TObject&)) {
    c.Method(
         QStringLiteral("GetUserList"),
         [security](TObject& self, TScriptArgs& a) {
             // The names are collected in a local list and handed over in one step, so the store
             // does not depend on what kind of list the script passed.
             TStringList list;
             security(self).GetUserList(&list);
             SetLinesArg(a, 0, list.ToStringList());
             return Variant();
         },
         1, 1)
        .Method(
            QStringLiteral("GetProfile"),
            [security](TObject& self, TScriptArgs& a) {
                TGUID id;
                // Without a GUID record the profile is Empty, and the store is not asked.
                return GuidParam(a, 0, id) ? security(self).GetProfile(id) : Variant();
            },
            1, 1)
        // EditSecurityObject (type, GUID, name, var data)
        .Method(
            QStringLiteral("EditSecurityObject"),
            [security](TObject& self, TScriptArgs& a) {
                TGUID id;
                // The GUID is tested before the type is converted. A call with a missing record
                // therefore returns false even if its type number is invalid, while with a valid
                // record the same number raises.
                if (!GuidParam(a, 1, id)) return Variant(false);
                // The data is edited in a copy and stored back after the call, whether or not it
                // succeeded. If the type number raises, the script's variable is left as it was.
                Variant data = a[3];
                const bool done =
                    security(self).EditSecurityObject(SecurityTypeArg(a, 0), id, a[2].ToString(), data);
                a.Set(3, data);
                return Variant(done);
            },
            4, 4)
        .Method(
            QStringLiteral("DeleteSecurityObject"),
            [security](TObject& self, TScriptArgs& a) {
                TGUID id;
                // The type comes first in the argument list but is converted second, as in
                // EditSecurityObject, with the same effect on invalid calls.
                if (!GuidParam(a, 1, id)) return Variant(false);
                return Variant(security(self).DeleteSecurityObject(SecurityTypeArg(a, 0), id));
            },
            2, 2)
        // CheckSecurityObject (type, name, var data)
        .Method(
            QStringLiteral("CheckSecurityObject"),
            [security](TObject& self, TScriptArgs& a) {
                // The data travels in and out through this copy. The result is passed on as the
                // number the store gave, not reduced to true or false, so scripts should not
                // assume it is a flag.
                Variant data = a[2];
                const int found =
                    security(self).CheckSecurityObject(SecurityTypeArg(a, 0), a[1].ToString(), data);
                a.Set(2, data);
                return Variant(found);
            },
            3, 3)
        .Method(
            QStringLiteral("GetSecurityData"),
            [security](TObject& self, TScriptArgs& a) {
                return security(self).GetSecurityData(SecurityTypeArg(a, 0), a[1].ToInt());
            },
            2, 2)
        .Method(
            QStringLiteral("SetSecurityData"),
            [security](TObject& self, TScriptArgs& a) {
                // The new data is passed on as the script gave it; only the type is checked on
                // this side, and an unknown one raises before the store is reached.
                return Variant(security(self).SetSecurityData(SecurityTypeArg(a, 0), a[1].ToInt(), a[2]));
            },
            3, 3);
}

namespace {

// Builds one script class from three sources: methods written out here, the shared ISecurity
// methods, and adapters made by the helpers above. The pair of numbers closing each method gives
// the least and the greatest count of arguments, and has to agree with the indexes its lambda
// reads.
void RegisterStore(TBindingUnit& u) {
    auto store = u.Class<TQzAppServerSecurity>(QStringLiteral("TQzAppServerSecurity"));
    store
        .Method(
            QStringLiteral("Initialize"),
            [](TObject& self, TScriptArgs&) {
                Security(self).Initialize();
                return Variant();
            },
            0, 0)
        // EditUser (name, password, hint, weight, begin time, end time, begin date, end date,
        // day flags, var ID): a null ID makes a new user, whose ID comes back in the record.
        .Method(
            QStringLiteral("EditUser"),
            [](TObject& self, TScriptArgs& a) {
                TGUID id;
                // The record must be there even when a new user is wanted: a null GUID is
                // accepted, a missing record is not.
                if (!GuidParam(a, 9, id)) return Variant(false);
                // Times and dates are passed as doubles. The day flags are cut to their low eight
                // bits, so 127 stays 127 but 256 becomes 0 and 257 becomes 1.
                const bool done = Security(self).EditUser(
                    a[0].ToString(), a[1].ToString(), a[2].ToString(), a[3].ToInt(), a[4].ToDouble(),
                    a[5].ToDouble(), a[6].ToDouble(), a[7].ToDouble(), quint8(a[8].ToInt()), id);
                SetGuidParam(a, 9, id);
                return Variant(done);
            },
            10, 10)
        .Method(QStringLiteral("DeleteUser"),
                ByGuid([](TQzAppServerSecurity& s, const TGUID& id) { return s.DeleteUser(id); }), 1, 1)
        .Method(
            QStringLiteral("EditEnterprise"),
            [](TObject& self, TScriptArgs& a) {
                TGUID id;
                if (!GuidParam(a, 3, id)) return Variant(false);
                const bool done =
                    Security(self).EditEnterprise(a[0].ToString(), a[1].ToString(), a[2].ToInt(), id);
                // Written back whatever the result, so the script's record always reflects the ID
                // as the store left it.
                SetGuidParam(a, 3, id);
                return Variant(done);
            },
            4, 4)
        .Method(QStringLiteral("DeleteEnterprise"),
                ByGuid([](TQzAppServerSecurity& s, const TGUID& id) { return s.DeleteEnterprise(id); }), 1, 1)
        .Method(
            QStringLiteral("EditRole"),
            [](TObject& self, TScriptArgs& a) {
                TGUID enterprise, id;
                // The two GUIDs play different parts: the enterprise is only read, while the
                // role's own ID goes in and comes back. Both records are required, and nothing is
                // edited if either is missing.
                if (!GuidParam(a, 2, enterprise) || !GuidParam(a, 3, id)) return Variant(false);
                const bool done = Security(self).EditRole(a[0].ToString(), a[1].ToString(), enterprise, id);
                SetGuidParam(a, 3, id);
                return Variant(done);
            },
            4, 4)
        .Method(QStringLiteral("DeleteRole"),
                ByGuid([](TQzAppServerSecurity& s, const TGUID& id) { return s.DeleteRole(id); }), 1, 1);
    // Continues on the same class object, so the shared methods and those registered around them
    // form a single script class.
    RegisterSecurityObjectMethods(store, [](TObject& self) -> ISecurity& { return Security(self); });
    store.Method(QStringLiteral("CheckUser"), CheckUserCall(&TQzAppServerSecurity::CheckUser), 7, 7)
        .Method(QStringLiteral("CheckRole"), CheckRoleCall(&TQzAppServerSecurity::CheckRole), 3, 3)
        .Method(QStringLiteral("ChangePassword"), ChangePasswordCall(&TQzAppServerSecurity::ChangePassword),
                4, 4)
        .Method(QStringLiteral("InternalCheckUser"), CheckUserCall(&TQzAppServerSecurity::InternalCheckUser),
                7, 7)
        .Method(QStringLiteral("InternalCheckRole"), CheckRoleCall(&TQzAppServerSecurity::InternalCheckRole),
                3, 3)
        .Method(QStringLiteral("InternalChangePassword"),
                ChangePasswordCall(&TQzAppServerSecurity::InternalChangePassword), 4, 4)
        .Method(
            QStringLiteral("BuildProfiles"),
            [](TObject& self, TScriptArgs&) {
                Security(self).BuildProfiles();
                return Variant();
            },
            0, 0)
        // IsAdmin (GUID record, or GUID text in any of its forms).
        .Method(
            QStringLiteral("IsAdmin"),
            [](TObject& self, TScriptArgs& a) {
                TGUID id;
                // The record form is tried first. Text is handed to the store's own text overload
                // without being parsed here, and a value that is neither gives false without
                // asking the store.
                if (GuidParam(a, 0, id)) return Variant(Security(self).IsAdmin(id));
                if (a[0].IsString()) return Variant(Security(self).IsAdmin(a[0].ToString()));
                return Variant(false);
            },
            1, 1)
        .Method(
            QStringLiteral("GetUserIDs"),
            [](TObject& self, TScriptArgs& a) {
                TStringList list;
                const bool found = Security(self).GetUserIDs(a[0].ToString(), &list);
                // The list is handed back even when nothing was found, so results of an earlier
                // search do not stay in the script's variable.
                SetLinesArg(a, 1, list.ToStringList());
                return Variant(found);
            },
            2, 2)
        .Method(
            QStringLiteral("GetUserListEx"),
            [](TObject& self, TScriptArgs& a) {
                TStringList list;
                Security(self).GetUserListEx(&list);
                SetLinesArg(a, 0, list.ToStringList());
                return Variant();
            },
            1, 1)
        .Method(QStringLiteral("AddUserToRole"),
                UserRole([](TQzAppServerSecurity& s, const TGUID& user, const TGUID& role, bool flag) {
                    // The flag is always explicit at this point, as UserRole has already put true
                    // in place of an omitted third argument.
                    return s.AddUserToRole(user, role, flag);
                }),
                2, 3)
        .Method(QStringLiteral("RemoveUserFromRole"),
                UserRole([](TQzAppServerSecurity& s, const TGUID& user, const TGUID& role, bool flag) {
                    return s.RemoveUserFromRole(user, role, flag);
                }),
                2, 3)
        .Property(QStringLiteral("Profiles"), [](TObject& self, const TScriptArgs&) {
            // Profiles returns a const reference, while ScriptObject is given a non-const pointer,
            // hence the cast. The script receives the object behind that reference and not a copy,
            // so it must not be used after that object is gone.
            return ScriptObject(const_cast<TQzProfilesTree*>(&Security(self).Profiles()));
        });
}

} // namespace

void Register_QzAppServerSecurity_imp(TBindingUnit& u) {
    // The GUID record type comes first, as nearly all the ID arguments of the methods below are
    // read from such records.
    RegisterGuidRecord(u);

    u.Event(QStringLiteral("TEncryptStringEvent"),
            {QStringLiteral("RandomKey"), QStringLiteral("Source"), QStringLiteral("var AResult")});
    u.Event(QStringLiteral("TGetCDSFileNameEvent"), {QStringLiteral("var FileName")});
    u.Event(QStringLiteral("TGetSecurityDataEvent"),
            {QStringLiteral("SecurityType"), QStringLiteral("SubType"), QStringLiteral("var Data")});
    u.Event(QStringLiteral("TGetUserIDsEvent"), {QStringLiteral("AName"), QStringLiteral("List")});
    u.Event(QStringLiteral("TSetSecurityDataEvent"),
            {QStringLiteral("SecurityType"), QStringLiteral("SubType"), QStringLiteral("Data")});

    RegisterLinks(u);
    RegisterStore(u);
    RegisterConstants(u);
}
