// Import unit of the client data access library: the session routines, the constants of the
// broker, the datasets, the server procedures and the business-data container, the event types
// of their handlers, and the classes (each family in a file of its own).

#include "ImportUnits.h"

#include <corelib/GuidForms.h>
#include <dataclient/AppendFromFile.h>
#include <dataclient/QzBusinessData.h>
#include <dataclient/ServerConnections.h>

namespace {

// Routines take their arguments without an object, and the two closing numbers again bound the
// argument count. DoConnect accepts from none to three: called with none, it passes True and two
// empty strings.
void RegisterRoutines(TBindingUnit& u) {
    u.Proc(
        QStringLiteral("GetBrokerEntry"), [](TScriptArgs&) { return ScriptObject(GetBrokerEntry()); }, 0, 0);
    // DoConnect (profile changed = True, server description = '', connect name = ''): the server
    // object. The login itself is the login service's: a script names no user and no password.
    u.Proc(
        QStringLiteral("DoConnect"),
        [](TScriptArgs& a) { return DoConnect(ArgBool(a, 0, true), ArgText(a, 1), ArgText(a, 2)); }, 0, 3);
    u.Proc(
        QStringLiteral("DoDisconnect"),
        [](TScriptArgs&) {
            // DoDisconnect gives no value, so an empty Variant is returned to satisfy the
            // routine's signature.
            DoDisconnect();
            return Variant();
        },
        0, 0);
    u.Proc(
        QStringLiteral("GetActiveProfileString"), [](TScriptArgs&) { return Text(GetActiveProfileString()); },
        0, 0);
    u.Proc(
        QStringLiteral("GetActiveUserName"), [](TScriptArgs&) { return Text(GetActiveUserName()); }, 0, 0);
    u.Proc(
        QStringLiteral("IsGlobalAppServerConnected"),
        [](TScriptArgs&) { return Variant(IsGlobalAppServerConnected()); }, 0, 0);
    u.Proc(
        QStringLiteral("GetGlobalAppServerName"), [](TScriptArgs&) { return Text(GetGlobalAppServerName()); },
        0, 0);
    // Exactly one dataset is required. DataSetArg converts the argument, and the answer comes back
    // as a boolean value.
    u.Proc(
        QStringLiteral("IsModified"), [](TScriptArgs& a) { return Variant(IsModified(DataSetArg(a, 0))); }, 1,
        1);
    u.Proc(
        QStringLiteral("CheckAppServerUpdates"),
        [](TScriptArgs& a) {
            // The list starts empty and replaces what the script passed, as the old lines of
            // argument 0 are not read. The script thus gets two results: the lines through the
            // argument and the flag as the routine's value.
            QStringList lines;
            const bool missing = CheckAppServerUpdates(&lines);
            SetLinesArg(a, 0, lines);
            return Variant(missing);
        },
        1, 1);
    // ExecAppServerProc (module, procedure, parameters, var owner data).
    u.Proc(
        QStringLiteral("ExecAppServerProc"),
        [](TScriptArgs& a) {
            // Owner data goes both ways, so it is copied out, changed by the call and stored back
            // at index 3. This happens whether the procedure reports True or False; after an
            // exception the script's value stays as it was.
            Variant ownerData = a[3];
            const bool done = ExecAppServerProc(a[0].ToString(), a[1].ToString(), ParamsArg(a, 2), ownerData);
            a.Set(3, ownerData);
            return Variant(done);
        },
        4, 4);
    // AppendFromFile (dataset, file name, replace = False).
    u.Proc(
        QStringLiteral("AppendFromFile"),
        [](TScriptArgs& a) {
            // With two arguments the replace flag is False; the third one sets it.
            return Variant(AppendFromFile(DataSetArg(a, 0), a[1].ToString(), ArgBool(a, 2)));
        },
        2, 3);
}

// Each event type lists its parameters in the order in which a handler receives them. The prefix
// `var ` marks those the script may change. In TAppServerExecProcEvent, for example, OwnerData is
// the fourth value and the one that can be returned.
void RegisterEventTypes(TBindingUnit& u) {
    const auto s = [](const char* name) { return QString::fromLatin1(name); };
    u.Event(s("TAppServerExecProcEvent"), {s("Sender"), s("ProcName"), s("Params"), s("var OwnerData")});
    u.Event(s("TQzAfterAddBusinessObject"),
            {s("Sender"), s("BusinessType"), s("ObjectName"), s("BusinessObject")});
    // Before the object is added, the script may supply the component and accept or refuse it,
    // hence two var parameters. The event after it, registered above, has none: it just reports.
    u.Event(s("TQzBeforeAddBusinessObject"),
            {s("Sender"), s("BusinessType"), s("ObjectName"), s("var Component"), s("var Accept")});
    u.Event(s("TQzBeforeConnectEvent"), {s("Broker"), s("var Allow")});
    u.Event(s("TQzGetServerParamsEvent"), {s("Sender"), s("BusinessType"), s("ObjectName"),
                                           s("BusinessObject"), s("Params"), s("var AllowJoin")});
    // Both the text and the permission to show it are var parameters, so a handler can reword the
    // message or suppress it.
    u.Event(s("TKeyViolationEvent"), {s("DataSet"), s("var AText"), s("var CanShowMessage")});
}

void RegisterConstants(TBindingUnit& u) {
    // Names are ASCII, but some values are Cyrillic, so values are decoded as UTF-8. Latin-1 would
    // turn each such letter into two wrong characters.
    const auto text = [&u](const char* name, const char* value) {
        u.Const(QString::fromLatin1(name), Text(QString::fromUtf8(value)));
    };
    // The %s is stored as it stands. Whoever uses the constant fills it in with a format call.
    text("SErrErrorIniSection", "Описание Сервера приложений %s отсутсвует в AppServer.INI !");
    text("CSLogoutConfirm", "Завершить сеанс с %s ?");
    // This value and the server name come from the C++ constants and are not repeated as literals,
    // so scripts follow a change made there.
    text("DEF_CONNECTNAME", DefaultConnectName);
    text("QzORVIKServerName", QzServerName);
    // Scripts get the identifier in its text form, not as a GUID record.
    u.Const(QStringLiteral("QzORVIKServerGUID"), Text(GUIDToString(QzServerGUID)));
    // The keys of a server description (ServersIniFile.h).
    text("SConnectionType", "ConnectionType");
    text("SComputerName", "ComputerName");
    text("SHost", "Host");
    text("SPort", "Port");
    text("SPassword", "Password");
    text("SProxy", "Proxy");
    text("SProxyByPass", "ProxyByPass");
    text("SURL", "URL");
    text("SUserName", "UserName");
    text("SLoginTime", "LoginTime");
    text("SCipherDataPackets", "CipherDataPackets");
    text("SCompressionDataPackets", "CompressionDataPackets");
    text("SCipherFiles", "CipherFiles");
    text("SCompressionFiles", "CompressionFiles");
    text("SConnectName", "ConnectName");
    // A Variant made directly from the C++ constant, since `text` handles strings alone.
    u.Const(QStringLiteral("PING_INTERVAL"), Variant(DefaultKeepAlivePeriod));
    const auto s = [](const char* name) { return QString::fromLatin1(name); };
    u.Enum(s("TServerConnectionType"), {s("scDCOM"), s("scWeb"), s("scSocket")});
    u.Enum(s("TSecurityObjectType"),
           {s("stEnterprise"), s("stRole"), s("stAction"), s("stUser"), s("stCounter"), s("stNumerator")});
    u.Enum(s("TLockObjectState"), {s("lsUnlock"), s("lsLock"), s("lsCheck")});
    u.Enum(s("TBusinessObjectType"), {s("btProvider"), s("btStoredProc")});
    u.Enum(s("TQzBusinessType"), {s("btMIDASProvider"), s("btADOProvider"), s("btServerProcedure")});
    // The set is built from the C++ enumerators and holds all three business types named above. A
    // new type has to be added both to the enumeration and here.
    u.SetConst(s("BusinessTypeAll"), {btMIDASProvider, btADOProvider, btServerProcedure});
    u.Enum(s("TTranslateParams"),
           {s("tpNone"), s("tpAll"), s("tpGroupName"), s("tpExists"), s("tpFavorities"), s("tpHidden")});
}

} // namespace

// The record and the class families come first, one call for each, followed by the routines, event
// types and constants defined above. A new family needs its own call here, or scripts will not see
// it.
void Register_QzDBClient_imp(TBindingUnit& u) {
    RegisterGuidRecord(u);
    RegisterConnectionBroker(u);
    RegisterClientDataSet(u);
    RegisterServerProc(u);
    RegisterBusinessData(u);
    RegisterRoutines(u);
    RegisterEventTypes(u);
    RegisterConstants(u);
}
