// DataBind loaded as programs load it (the package loader, a real dlopen): what it registers,
// the session routines and constants without a server, object references that fail cleanly
// once their object is freed, the demo console's package list, and what unloading takes back.
// Scripts against a real server are in integration/.

#include <bindings/GuidRecords.h>
#include <bindings/testing/PackageScripts.h>

#include <corelib/Components.h>
#include <corelib/QzIniFiles.h>
#include <dataclient/QzClientAppServerProc.h>
#include <dataclient/QzClientDataSet.h>
#include <dataclient/QzDBClient.h>

#include <variant/SysUtils.h>

#include <gtest/gtest.h>

namespace {

const QString kPackage = QStringLiteral(DATABIND_PACKAGE);

QString Q(const char* utf8) {
    return QString::fromUtf8(utf8);
}

class DataBind : public TPackageScriptTest<> {
protected:
    void SetUp() override { LoadScriptPackage(kPackage); }
    void TearDown() override { UnloadScriptPackage(); }
};

TEST_F(DataBind, RegistersTheClientDataAccessLibrary) {
    const TBindingTally& t = PackageTallyOf(m_handle, "DataBindTally");
    EXPECT_EQ(t.Units, QStringList({Q("QzDBClient_imp"), Q("QzADOClient_imp"), Q("QzProviders_imp")}));
    EXPECT_EQ(t.Classes.size(), 18);
    EXPECT_EQ(t.Routines.size(), 11);
    EXPECT_EQ(t.Methods.size(), 191);
    EXPECT_EQ(t.Properties.size(), 65);
    EXPECT_EQ(t.Constants.size(), 50);
    EXPECT_EQ(t.EventTypes.size(), 7);
    EXPECT_EQ(t.Records, QStringList{Q("TGUID")});
    EXPECT_TRUE(t.RecordCreators.isEmpty());
    EXPECT_EQ(QStringList(t.Methods).removeDuplicates(), 0);
    EXPECT_EQ(QStringList(t.Properties).removeDuplicates(), 0);
    EXPECT_EQ(t.Constants.last(), Q("rfServer"));

    void* again = LoadPackage(kPackage);
    EXPECT_EQ(again, m_handle);
    EXPECT_EQ(PackageTallyOf(m_handle, "DataBindTally").Methods.size(), 191);
    UnloadPackage(again);
    EXPECT_TRUE(ScriptRegistry().IsPackageRegistered(Q("DataBind")));
}

// Without a server the session routines answer their neutral values; the constants are the
// system's own.
TEST_F(DataBind, SessionRoutinesAndConstantsWithoutAServer) {
    Script(Q(
        "function Offline; begin Result := VarToStr(IsGlobalAppServerConnected) + '|' + GetActiveUserName + "
        "'|' + GetGlobalAppServerName + '|' + GetActiveProfileString + '|' + "
        "VarToStr(VarIsNull(GetBrokerEntry.AppServer)) end;\n"
        "function Kinds; begin Result := IntToStr(stNumerator) + IntToStr(btServerProcedure) + "
        "IntToStr(tpHidden) + IntToStr(scSocket) + IntToStr(lsCheck) + IntToStr(PING_INTERVAL) + "
        "VarToStr(btADOProvider in BusinessTypeAll) end;\n"
        "function Texts; begin Result := DEF_CONNECTNAME + '|' + QzORVIKServerGUID + '|' + "
        "Format(CSLogoutConfirm, ['Демо']) end;\n"
        "function Modified; var D; begin D := TQzClientDataSet.Create(nil); Result := IsModified(D); D.Free "
        "end;\n"
        "function Entry; begin Result := GetBrokerEntry.ClassName end;\n"));
    EXPECT_EQ(Call("Offline").ToString(), Q("False||||True"));
    EXPECT_EQ(Call("Kinds").ToString(), Q("5252260000True"));
    EXPECT_EQ(Call("Texts").ToString(),
              Q("CT_CONSOLE|{FD9A8275-AA5B-44E0-91FB-81F83C7B0D62}|Завершить сеанс с Демо ?"));
    EXPECT_FALSE(Call("Modified").ToBool());
    EXPECT_EQ(Call("Entry").ToString(), Q("TQzConnectionBroker"));
}

// A script's references are guarded: a freed dataset or broker raises where it is used, and the
// objects that referred to it read nil.
TEST_F(DataBind, FreedObjectsRaiseInTheScriptInsteadOfCrashing) {
    Script(
        Q("function UseFreed; var D; begin D := TQzClientDataSet.Create(nil); D.Free; Result := "
          "D.ProviderName end;\n"
          "function BrokerGone; var B, D; begin\n"
          "  B := TQzConnectionBroker.Create(nil); D := TQzClientDataSet.Create(nil);\n"
          "  D.RemoteServer := B; B.Free; Result := VarToStr(D.RemoteServer = nil); D.Free end;\n"
          "function FieldsGone; var D, F; begin\n"
          "  D := TQzClientDataSet.Create(nil); F := D.SysFields; F.IDField := 'ID';\n"
          "  Result := D.SysFields.IDField; D.Free; Result := Result + F.IDField end;\n"
          "function OwnFields; var D, F; begin\n"
          "  D := TQzClientDataSet.Create(nil); F := TQzCDSFields.Create(D); F.UIDField := 'UID'; F.GUIDKey "
          ":= True;\n"
          "  D.SysFields := F; F.Free; Result := D.SysFields.UIDField + VarToStr(D.SysFields.GUIDKey); "
          "D.Free end;\n"
          "function ProcGone; var P; begin P := TQzClientAppServerProc.Create(nil); P.ProcName := 'Calc';\n"
          "  Result := VarToStr(P.ExecProc); P.Free; P.ExecProc end;\n"));
    EXPECT_EQ(Error("UseFreed"), Q("Объект уже уничтожен: ProviderName"));
    EXPECT_EQ(Call("BrokerGone").ToString(), Q("True"));
    EXPECT_EQ(Error("FieldsGone"), Q("Объект уже уничтожен"));
    EXPECT_EQ(Call("OwnFields").ToString(), Q("UIDTrue"));
    EXPECT_EQ(Error("ProcGone"), Q("Объект уже уничтожен: ExecProc"));
}

// A file of the client's folders that a script names stays in its folder: a name with a folder is
// refused before anything is read, written or sent.
TEST_F(DataBind, ClientFileNamesStayInTheirFolder) {
    Script(Q("function Put(Name); begin GetBrokerEntry.PutFile(6, Name) end;\n"
             "function Get(Name); begin GetBrokerEntry.GetFile(6, Name) end;\n"));
    for (const char* routine : {"Put", "Get"})
        for (const char* name : {"../../.ssh/id_rsa", "..\\Bin\\Cockpit.ini", ".."}) {
            std::vector<Variant> args{Variant(Q(name))};
            Variant result;
            try {
                m_scripter.DispatchMethod(QString::fromLatin1(routine), args, result);
                ADD_FAILURE() << routine << " " << name << ": no error";
            } catch (const EScriptError& e) {
                EXPECT_TRUE(e.ErrorText().startsWith(Q("Недопустимое имя файла")))
                    << e.ErrorText().toStdString();
            }
        }
}

// A component of another package, registered there without its parents.
class TOtherComponent : public TComponent {
public:
    QString ClassName() const override { return QStringLiteral("TOtherComponent"); }
};

// The bases the package names as parents (TComponent ...) never stand in for the class another
// package registered for its objects without naming those parents.
TEST_F(DataBind, ObjectsOfOtherPackagesKeepTheirClasses) {
    TOtherComponent component;
    ScriptRegistry().RegisterPackage(Q("DataBindTestOther"), [&](TScriptPackage& p) {
        p.RegisterClass<TOtherComponent>(Q("TOtherComponent"))
            .Method(
                Q("Hello"), [](TObject&, TScriptArgs&) { return Variant(Q("здравствуйте")); }, 0, 0);
        p.RegisterObject(Q("Other"), &component);
    });
    Script(Q("function Hello; begin Result := Other.Hello + ' ' + Other.ClassName end;\n"));
    EXPECT_EQ(Call("Hello").ToString(), Q("здравствуйте TOtherComponent"));
    ScriptRegistry().UnregisterPackage(Q("DataBindTestOther"));
}

// The session information a script reads leaves out the session's packet key.
TEST_F(DataBind, SessionInformationNeverShowsThePacketKey) {
    Script(Q(
        "function Info; begin Result := VarToStr(GetBrokerEntry.SessionInfo.FindParam('SessionKey') = nil) + "
        "IntToStr(GetBrokerEntry.GetServerInfo.Count) end;\n"));
    EXPECT_EQ(Call("Info").ToString(), Q("True0"));
}

// The console's ini of the demo site with the log of its package loading.
class TLoggedIniFile : public TQzIniFile {
public:
    using TQzIniFile::TQzIniFile;
    QStringList Log;

protected:
    QStringList* GetInfoListForPackages() override { return &Log; }
};

// The console of the demo site lists the package where it loads its packages.
TEST_F(DataBind, TheDemoConsoleLoadsThePackage) {
    TLoggedIniFile ini(QStringLiteral(VORNA_SOURCE_DIR "/resources/demo/site/Bin/Cockpit.ini"));
    ini.Initialize(false);
    ini.LoadPackages();
    EXPECT_TRUE(ini.Log.contains(Q("libvorna_databind.so=loaded"))) << ini.Log.join(u' ').toStdString();
    ini.UnLoadPackages();
    EXPECT_TRUE(ScriptRegistry().IsPackageRegistered(Q("DataBind")));
}

// Unloading takes back every name, destroys what scripts made, and takes the handlers it gave
// back from objects that outlive it.
TEST_F(DataBind, UnloadingTakesBackNamesObjectsAndHandlers) {
    TQzClientAppServerProc programs;
    ScriptRegistry().RegisterPackage(Q("DataBindTestForm"),
                                     [&](TScriptPackage& p) { p.RegisterObject(Q("FormProc"), &programs); });
    Script(
        Q("procedure Before(Sender, ProcName, Params; var OwnerData); begin end;\n"
          "var Kept;\n"
          "function Make; begin Kept := TQzClientDataSet.Create(nil); FormProc.BeforeExecute := 'Before';\n"
          "  Result := FormProc.BeforeExecute end;\n"
          "function UseKept; begin Result := Kept.ProviderName end;\n"
          "function Routine; begin Result := GetActiveUserName end;\n"));
    EXPECT_EQ(Call("Make").ToString(), Q("Before"));
    EXPECT_TRUE(bool(programs.BeforeExecute));

    UnloadScriptPackage();
    EXPECT_FALSE(ScriptRegistry().IsPackageRegistered(Q("DataBind")));
    EXPECT_FALSE(bool(programs.BeforeExecute));
    EXPECT_TRUE(Error("UseKept").startsWith(Q("Обращение к несуществующему объекту")));
    EXPECT_EQ(Error("Routine"), Q("Неизвестный идентификатор: GetActiveUserName"));
    ScriptRegistry().UnregisterPackage(Q("DataBindTestForm"));
}

} // namespace
