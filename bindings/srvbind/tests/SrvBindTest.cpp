// SrvBind loaded as the server loads it (the package loader, a real dlopen): what it registers,
// a script module with a procedure and a provider over a real SQLite file, the session user,
// the security store driven from a script without a password ever leaving it, and scripts that
// fail cleanly once the package is unloaded.

#include <bindings/GuidRecords.h>
#include <bindings/testing/PackageScripts.h>

#include <corelib/ConsoleSettings.h>
#include <dataset/ClientDataSet.h>
#include <dataset/Params.h>
#include <dataset/ProviderAppServer.h>
#include <sqldb/SqlConnection.h>
#include <srvcore/PasswordHash.h>
#include <srvcore/QzAppServerContents.h>
#include <srvcore/QzAppServerSecurity.h>
#include <srvcore/QzDataModules.h>
#include <srvcore/QzProvider.h>
#include <srvcore/QzScripter.h>

#include "support/IsolatedSettings.h"
#include "support/SqlQueryDataSet.h"

#include <QFile>
#include <gtest/gtest.h>
#include <script/ScriptDesign.h>

namespace {

// Exercises the script bindings from outside, through the loaded package and Pascal-like script
// text, and compares what scripts return with the C++ objects behind them. The fixture builds a
// small database with three orders, publishes its dataset to scripts and loads the package;
// teardown undoes this in roughly reverse order, because the registries and settings are shared by
// the whole process. Most tests compile a few script functions with Script and run them with Call,
// or with Error when a failure is expected. Expected values follow from the three rows, the order
// of enum names and the engine's Russian messages.
const QString kPackage = QStringLiteral(SRVBIND_PACKAGE);
// Put into the script text and compared with GUIDToString, so it must keep the exact form that
// function produces, braces and capitals included.
const QString kOrdersGuid = QStringLiteral("{5D1C0E2A-7B44-4C1F-9A35-2E6F8B901C77}");

// Literals in this file contain Cyrillic text, which has to be decoded as UTF-8.
QString Q(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// A site: the isolated settings folders, a SQLite file with an orders table, a dataset over it
// that scripts know as "Orders", and SrvBind loaded beside the server's own script package.
class SrvBind : public TPackageScriptTest<IsolatedSettings> {
protected:
    // Settings come first, then the data, then scripting and the package, so that everything a
    // script can name exists before the package is loaded.
    void SetUp() override {
        IsolatedSettings::SetUp();
        // InstallRoot is a shared setting; the old value is kept so that TearDown can put it back.
        m_savedRoot = DeskClientSettings().Value(TDeskValue::InstallRoot);
        DeskClientSettings().SetValue(TDeskValue::InstallRoot, Root());
        SetInitialAdminPassword(Q("first-admin"));
        // Applies to the whole process and lowers the cost of each password check in these tests.
        // TearDown returns it to PasswordHashIterations.
        SetPasswordHashRounds(1000);

        m_db = std::make_unique<TSqlConnection>(Q("Provider=SQLite;Data Source=") + Path(Q("site.db")));
        m_db->Execute(Q("create table orders (ID integer primary key, NAME varchar(40), QTY integer)"));
        // The tests count on these rows in ID order: three records, with 'Болты' and 10 in the
        // first one.
        m_db->Execute(Q("insert into orders values (1, 'Болты', 10), (2, 'Гайки', 20), (3, 'Шайбы', 30)"));
        m_orders = std::make_unique<TSqlQueryDataSet>(*m_db, Q("select * from orders order by ID"),
                                                      Q("orders"), Q("ID"));
        // The registry receives a bare pointer to the dataset, so this package must be
        // unregistered before m_orders is destroyed.
        ScriptRegistry().RegisterPackage(Q("SrvBindTestSite"), [this](TScriptPackage& p) {
            p.RegisterObject(Q("Orders"), m_orders.get());
        });
        RegisterServerScripting();
        LoadScriptPackage(kPackage);
    }
    void TearDown() override {
        // The package goes first, while the dataset and the connection its scripts may refer to
        // still exist. After that the registrations are withdrawn, and only then are the objects
        // freed.
        UnloadScriptPackage();
        UnregisterServerScripting();
        ScriptRegistry().UnregisterPackage(Q("SrvBindTestSite"));
        // The dataset holds a reference to the connection, so it has to be freed before m_db.
        m_orders.reset();
        m_db.reset();
        SetInitialAdminPassword(QString());
        TakeGeneratedAdminPassword();
        SetPasswordHashRounds(PasswordHashIterations);
        DeskClientSettings().SetValue(TDeskValue::InstallRoot, m_savedRoot);
        IsolatedSettings::TearDown();
    }
    QString m_savedRoot;
    // Declared ahead of m_orders: members are destroyed in reverse order, so the dataset would go
    // before its connection even without the resets in TearDown.
    std::unique_ptr<TSqlConnection> m_db;
    std::unique_ptr<TSqlQueryDataSet> m_orders;
};

TEST_F(SrvBind, RegistersTheServerLibrary) {
    const TBindingTally& t = PackageTallyOf(m_handle, "SrvBindTally");
    // The totals cover all nine units together, so a binding added or removed in any of them needs
    // its number changed here.
    EXPECT_EQ(t.Classes.size(), 16);
    EXPECT_EQ(t.Routines.size(), 11);
    EXPECT_EQ(t.Methods.size(), 127);
    EXPECT_EQ(t.Properties.size(), 49);
    EXPECT_EQ(t.Constants.size(), 31);
    EXPECT_EQ(t.EventTypes.size(), 18);
    // The tally lists a record once per registration. Six units declare TGUID for themselves, and
    // TUserInfo comes from both ServerIntf_imp and QzDataModules_imp.
    EXPECT_EQ(t.Records.count(Q("TGUID")), 6);
    EXPECT_EQ(t.Records.count(Q("TUserInfo")), 2);
    // Two units declare TUserInfo but only one with a creator, so the name appears once.
    EXPECT_EQ(t.RecordCreators, QStringList{Q("TUserInfo")});
    EXPECT_TRUE(t.Variables.isEmpty());
    for (const char* m :
         {"TQzProvider._GenGUID", "TQzAppServerProcedureItem._GenGUID",
          "TQzAppServerContents.CheckAllowedContents", "TQzDataModule.CheckAllowedContents",
          "TQzAppServerSecurity.BuildProfiles", "TQzAppServerSecurity.InternalCheckUser",
          "TQzAppServerSecurity.InternalCheckRole", "TQzAppServerSecurity.InternalChangePassword"})
        EXPECT_TRUE(t.Methods.contains(Q(m))) << m;
    EXPECT_TRUE(t.Properties.contains(Q("TQzAppServerContents.ContentFiles")));
    // removeDuplicates returns how many entries it dropped, so 0 means that no class binds the
    // same method name twice. It changes the list, hence the copy.
    EXPECT_EQ(QStringList(t.Methods).removeDuplicates(), 0);
    // The order is that of the package's unit table, and the comparison is sensitive to it.
    EXPECT_EQ(t.Units,
              QStringList({Q("QzProvider_imp"), Q("DataLinkPersistent_imp"), Q("QzAppServerContents_imp"),
                           Q("QzAppServerSecurity_imp"), Q("QzAppServerProc_imp"), Q("QzDataModules_imp"),
                           Q("ServerIntf_imp"), Q("MetaDataUtils_imp"), Q("XMLUtils_imp")}));

    // Loading a package that is already loaded must give the same handle.
    void* again = LoadPackage(kPackage);
    EXPECT_EQ(again, m_handle);
    EXPECT_EQ(PackageTallyOf(m_handle, "SrvBindTally").Methods.size(), t.Methods.size());
    // Balances the second load only. The load made by the fixture still counts, so the package has
    // to stay registered.
    UnloadPackage(again);
    EXPECT_TRUE(ScriptRegistry().IsPackageRegistered(Q("SrvBind")));
}

// Once a designer asks: the provider on the palette, and the classes designed data modules
// stream; the data module is what a new data module of the designer is made of.
TEST_F(SrvBind, DesignTimeRegistration) {
    // Loading alone must not register design classes; they wait in the callback given to
    // RegisterForInstant.
    EXPECT_EQ(FindDesignClass(Q("TQzDataModule")), nullptr);
    // Plays the part of the designer and runs the waiting callbacks.
    ScriptRegistry().RunInstantRegistrations();
    QStringList desk;
    for (const TPalettePage& page : DesignPalette())
        if (page.page == Q("designdesk")) desk = page.classes;
    // If the page is missing, desk stays empty and this comparison reports it.
    EXPECT_EQ(desk, QStringList{Q("TQzProvider")});
    for (const char* cls : {"TQzAppServerSecurity", "TQzAppServerContents", "TQzDataModule", "TQzProvider"}) {
        const auto design = FindDesignClass(Q(cls));
        ASSERT_NE(design, nullptr) << cls;
        // Created without an owner, so the test has to delete the object itself at the end of the
        // pass.
        const TDesignInstance made = design->create(nullptr);
        ASSERT_NE(made.object, nullptr) << cls;
        // The way back from an object to its class name must give the name it was registered
        // under.
        EXPECT_EQ(DesignClassOf(*made.object), Q(cls));
        delete made.object;
    }
}

// The server's script engine runs a module file that builds a business module with a procedure
// and a provider over the SQLite table; a client reads the table through the provider.
TEST_F(SrvBind, ScriptModuleWithProcedureAndProvider) {
    const QString file = Path(Q("Orders.pas"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // The main block builds the module, and DoCalc is the handler it names for 'Calc'. Asking for
    // 'calc' in lower case checks that procedure names ignore case. UIDValue is set only if that
    // lookup succeeds and ProviderType is 1, so the single check for "x" further down covers both
    // conditions. The %1 becomes kOrdersGuid.
    out.write(QStringLiteral(
                  "procedure DoCalc(Sender, Params; var Result, OwnerData);\n"
                  "begin\n"
                  "  Params.ParamByName('Sum').Value := Params.ParamByName('A').Value * 2;\n"
                  "  OwnerData := MDParseDataSetSQLStr(Orders, 'select :NAME, :QTY');\n"
                  "end;\n"
                  "var M, P, V;\n"
                  "begin\n"
                  "  M := TQzDataModule.Create(nil);\n"
                  "  P := M.Procedures.Add;\n"
                  "  P.ProcName := 'Calc';\n"
                  "  P.OnExecute := 'DoCalc';\n"
                  "  V := CreateQzProvider('%1', 'pvdOrders', Orders, M);\n"
                  "  if M.Procedures.IsProcExists('calc') and (V.ProviderType = 1) then V.UIDValue := 'x';\n"
                  "end.\n")
                  .arg(kOrdersGuid)
                  .toUtf8());
    // Closing writes out the buffered text before the engine opens the file.
    out.close();

    TQzScripter engine;
    engine.LoadScriptFile(file);
    // The module that the script created and kept in M, fetched from the engine after the main
    // block has run.
    auto* module = dynamic_cast<TQzDataModule*>(engine.GetModule());
    ASSERT_NE(module, nullptr);

    auto* provider = dynamic_cast<TQzProvider*>(module->GetProvider(Q("pvdOrders")));
    ASSERT_NE(provider, nullptr);
    EXPECT_EQ(GUIDToString(provider->GUID()), kOrdersGuid);
    EXPECT_EQ(provider->UIDValue(), Q("x"));

    TUserInfo user;
    user.UserID = TGUID::Parse("{0B7F3A55-2C61-4E08-8D19-6A4E2F7C3B90}");
    user.Weight = 4;
    // The user is set before the providers are registered, and the weight 4 must have arrived in
    // the provider afterwards.
    module->SetUserInfo(&user);
    auto server = std::make_shared<TProviderAppServer>();
    // The module passes each provider to the callback, which makes it known to the server; the
    // client below finds it there by the name pvdOrders.
    module->RegisterProviders([&](TCustomProvider* p) { server->RegisterProvider(p); });
    EXPECT_EQ(provider->WeightValue(), 4);
    TClientDataSet client;
    client.SetAppServer(server);
    client.SetProviderName(Q("pvdOrders"));
    client.Open();
    EXPECT_EQ(client.RecordCount(), 3);
    EXPECT_EQ(client.FieldByName(Q("NAME"))->AsString(), Q("Болты"));

    TParams params;
    // The input for DoCalc: 21 * 2 gives the 42 expected in Sum. Sum has to exist beforehand,
    // because the script looks it up by name.
    params.CreateParam(TFieldType::ftInteger, Q("A"), TParamType::ptInput)->SetValue(Variant(21));
    params.CreateParam(TFieldType::ftInteger, Q("Sum"), TParamType::ptOutput);
    Variant ownerData;
    // DoCalc fills its placeholders from the current row of Orders, so the dataset must be open
    // and stand on the first row.
    m_orders->Open();
    m_orders->First();
    ASSERT_NE(module->GetProc(Q("Calc")), nullptr);
    EXPECT_TRUE(module->GetProc(Q("Calc"))->Execute(params, ownerData));
    EXPECT_EQ(params.ParamByName(Q("Sum"))->Value().ToInt(), 42);
    // :NAME became a quoted SQL literal and :QTY a bare number. The text also shows that a value
    // assigned to the script's var parameter comes back to the C++ caller.
    EXPECT_EQ(ownerData.ToString(), Q("select 'Болты', 10"));
    // The server was given plain pointers, so they are withdrawn before the engine stops.
    module->UnRegisterProviders([&](TCustomProvider* p) { server->UnRegisterProvider(p); });
    engine.Stop();
}

// The session user reads through the module; each UserInfo is a copy of its own.
TEST_F(SrvBind, SessionUserAndGuids) {
    auto module = MakeBusinessModule<TQzDataModule>();
    module->SetModuleName(Q("Sales"));
    TUserInfo user;
    user.UserID = TGUID::Parse("{0B7F3A55-2C61-4E08-8D19-6A4E2F7C3B90}");
    user.UserName = Q("Иванов");
    user.RoleName = Q("Бухгалтер");
    user.Weight = 7;
    user.ConnectName = Q("CT_CONSOLE");
    user.UserHint = Q("главный");
    module->SetUserInfo(&user);
    m_scripter.AddObjectToScript(ScriptObject(module.get()), Q("M"));
    // Names reads UserInfo twice and changes only U. If both reads shared one record, or the
    // record wrote through to the session, 'Петров' would also show up in W.UserName or
    // M.UserName.
    Script(
        Q("function Names; var U, W; begin U := M.UserInfo; W := M.UserInfo; U.UserName := 'Петров';\n"
          "  Result := M.BusinessName + '/' + M.UserName + '/' + W.UserName + '/' + U.UserName + '/' + "
          "U.UserHint\n"
          "    + '/' + IntToStr(M.Weight) + '/' + M.ConnectName + '/' + M.RoleName end;\n"
          "function Made; var R; begin R := TUserInfo.Create; R.UserName := 'Новый'; Result := R.UserName + "
          "IntToStr(R.Weight) end;\n"
          "function Id; begin Result := M.UserID end;\n"
          "function NoRecord; begin Result := M.IsAdmin('x') end;\n"
          "function Missing; begin Result := M.NoSuchMember end;\n"));
    // Read in order: the module name, the session's user name, the untouched copy W, the changed
    // copy U, then hint, weight, connection and role.
    EXPECT_EQ(Call("Names").ToString(), Q("Sales/Иванов/Иванов/Петров/главный/7/CT_CONSOLE/Бухгалтер"));
    // The new record starts from its declared defaults, so the weight that was never set reads as
    // 0.
    EXPECT_EQ(Call("Made").ToString(), Q("Новый0"));
    TGUID id;
    ASSERT_TRUE(GuidOfRecord(Call("Id"), id));
    EXPECT_EQ(id, user.UserID);
    EXPECT_FALSE(Call("NoRecord").ToBool()); // no TGUID record: the module is not asked
    // The caller's structure has to be unchanged as well after the script wrote to its copy.
    EXPECT_EQ(user.UserName, Q("Иванов"));
    EXPECT_FALSE(Error("Missing").isEmpty());
}

// The security store from a script: a new user's ID comes back in the script's GUID record (one
// made by another package too), logins work, and no member hands out a stored password.
TEST_F(SrvBind, SecurityStoreKeepsPasswordsInside) {
    TQzAppServerSecurity store;
    std::vector<std::unique_ptr<TClientDataSet>> dataSets;
    // The casts bring four different link classes to their common base, because the list needs one
    // element type.
    for (TDataLinkPersistent* link : {static_cast<TDataLinkPersistent*>(&store.Users()),
                                      static_cast<TDataLinkPersistent*>(&store.Roles()),
                                      static_cast<TDataLinkPersistent*>(&store.Enterprises()),
                                      static_cast<TDataLinkPersistent*>(&store.UserLinks())}) {
        // The links receive the address of each dataset. Each is allocated on its own, so the
        // address stays valid when the vector grows.
        dataSets.push_back(std::make_unique<TClientDataSet>());
        link->SetDataSet(dataSets.back().get());
    }
    // Called once all four links have a dataset to work on.
    store.Initialize();
    const Variant foreign = NewGuidRecord(TGUID()); // this test's own copy of the record storage
    m_scripter.AddObjectToScript(ScriptObject(&store), Q("S"));
    m_scripter.AddObjectToScript(foreign, Q("NewID"));
    // AddUser creates one user with a record made in the script and one with the record made by
    // this test. Login repeats the check with a wrong password and expects the login message in E.
    // In Admin, DeleteUser(5) passes a number where a GUID belongs and must answer False.
    Script(
        Q("var U;\n"
          "function AddUser; begin U := FieldValueToGUID(nil);\n"
          "  Result := S.EditUser('Петров', 'секрет-1', 'склад', 3, 0, 0, 0, 0, 255, U) and\n"
          "    S.EditUser('Сидоров', 'секрет-2', '', 2, 0, 0, 0, 0, 255, NewID) end;\n"
          "function Login; var ID, W, P, E, H; begin ID := FieldValueToGUID(nil);\n"
          "  Result := S.CheckUser('Петров', 'секрет-1', ID, W, P, E, H) and (ID.D1 = U.D1) and (W = 3) and\n"
          "    not S.CheckUser('Петров', 'неверный', ID, W, P, E, H) and (E = SLoginPass) end;\n"
          "function Admin; begin Result := S.IsAdmin('{7C3E91D2-5B08-4F6A-9E24-C1D5A8B36F70}') and not "
          "S.IsAdmin(U) "
          "and not S.DeleteUser(5) end;\n"
          "function Password; var L; begin L := TUsersDataLink.Create; Result := L.GetPassword end;\n"
          "function PasswordField; var L; begin L := TUsersDataLink.Create; Result := L.PasswordField end;\n"
          "function OpenUsers; var L; begin L := TUsersDataLink.Create; L.StdOpen end;\n"
          "function Names; var L; begin S.GetUserList(L); Result := L end;\n"));
    EXPECT_TRUE(Call("AddUser").ToBool());
    TGUID made;
    // The variant and the script's NewID share one record, so the ID written by EditUser can be
    // read here.
    ASSERT_TRUE(GuidOfRecord(foreign, made));
    EXPECT_NE(made, TGUID());
    EXPECT_TRUE(store.Users().Locate(made));
    // Locate moved the link to the record it found, so GetName now gives the second user's name.
    EXPECT_EQ(store.Users().GetName(), Q("Сидоров"));
    EXPECT_TRUE(Call("Login").ToBool());
    EXPECT_TRUE(Call("Admin").ToBool());
    // Only the beginning is compared, which leaves the engine free to add text of its own after
    // the message.
    const QString refused =
        Q("Пароли пользователей не выдаются: хранилище безопасности хранит только их свертку");
    EXPECT_TRUE(Error("Password").startsWith(refused));
    EXPECT_TRUE(Error("PasswordField").startsWith(refused));
    EXPECT_TRUE(Error("OpenUsers").startsWith(refused));
    // GetUserList fills the script's variable L with an array, which arrives here as a vector of
    // variants.
    QStringList names;
    for (const Variant& v : Call("Names").ToVector())
        names << v.ToString();
    EXPECT_TRUE(names.contains(Q("Петров"))) << names.join(u',').toStdString();
}

// New GUIDs for providers and procedures, the store's own role and login checks beside those
// that consult the handlers, and a catalog store that serves no file.
TEST_F(SrvBind, GeneratedGuidsAndTheStoresOwnChecks) {
    TQzAppServerSecurity security;
    std::vector<std::unique_ptr<TClientDataSet>> dataSets;
    for (TDataLinkPersistent* link : {static_cast<TDataLinkPersistent*>(&security.Users()),
                                      static_cast<TDataLinkPersistent*>(&security.Roles()),
                                      static_cast<TDataLinkPersistent*>(&security.Enterprises()),
                                      static_cast<TDataLinkPersistent*>(&security.UserLinks())}) {
        dataSets.push_back(std::make_unique<TClientDataSet>());
        link->SetDataSet(dataSets.back().get());
    }
    security.Initialize();
    // A handler that leaves the error empty. With it CheckRole accepts an unknown role, while
    // InternalCheckRole does not ask the handler and still refuses.
    security.OnCheckRole = [](const TGUID&, const TGUID&, QString&) {};
    TQzAppServerContents contents;
    auto module = MakeBusinessModule<TQzDataModule>();
    m_scripter.AddObjectToScript(ScriptObject(&security), Q("S"));
    m_scripter.AddObjectToScript(ScriptObject(&contents), Q("C"));
    m_scripter.AddObjectToScript(ScriptObject(module.get()), Q("M"));
    // Users changes the password once with the right old one and then repeats the same old
    // password, which no longer matches, so the second call must fail with SChangePass in E.
    // Catalogs reads an upper bound of -1, which is how an empty array shows itself.
    Script(
        Q("function Guids; var P, I, G; begin P := TQzProvider.Create(M); I := M.Procedures.Add;\n"
          "  P._GenGUID; I._GenGUID; G := P._GUID;\n"
          "  Result := (G.D1 <> 0) and (I._GUID.D1 <> 0) and (G.D1 <> I._GUID.D1) end;\n"
          "function Roles; var R, E, Err; begin R := FieldValueToGUID(nil); E := FieldValueToGUID(nil);\n"
          "  Result := IntToStr(Ord(S.InternalCheckRole(R, E, Err))) + IntToStr(Ord(S.CheckRole(R, E, Err))) "
          "end;\n"
          "function Users; var ID, W, P, E, H; begin ID := FieldValueToGUID(nil);\n"
          "  S.EditUser('Петров', 'секрет', '', 3, 0, 0, 0, 0, 255, ID); S.BuildProfiles;\n"
          "  Result := S.InternalCheckUser('Петров', 'секрет', ID, W, P, E, H) and (W = 3) and\n"
          "    S.InternalChangePassword(ID, 'секрет', 'новый', E) and\n"
          "    not S.InternalChangePassword(ID, 'секрет', 'другой', E) and (E = SChangePass) end;\n"
          "function Catalogs; begin Result := not C.CheckAllowedContents('main.svr') and\n"
          "  not M.CheckAllowedContents('main.svr') and (VarArrayHighBound(C.ContentFiles, 1) = -1) end;\n"));
    EXPECT_TRUE(Call("Guids").ToBool());
    // Two Ord values side by side: 0 from InternalCheckRole, then 1 from CheckRole.
    EXPECT_EQ(Call("Roles").ToString(), Q("01"));
    EXPECT_TRUE(Call("Users").ToBool());
    EXPECT_TRUE(Call("Catalogs").ToBool());
}

// Routines with defaults receive each given argument at its place and the declared defaults
// for the rest; a count outside the range is the engine's error.
TEST_F(SrvBind, RoutinesAndLinksOverTheTable) {
    QFile xml(Path(Q("one.xml")));
    ASSERT_TRUE(xml.open(QIODevice::WriteOnly));
    xml.write("<ROOT><F1>a</F1></ROOT>");
    xml.close();
    m_scripter.AddObjectToScript(Variant(xml.fileName()), Q("XmlFile"));
    // The macro functions read the current row, so the dataset has to be open; it starts on the
    // row with ID 1.
    m_orders->Open();
    // Xml calls the routine with and without its key field. Macros covers the variants that return
    // text and the one that fills an array. Link sets up two field names and then searches both
    // without and with a named field; Free comes last, after Result has been worked out.
    Script(
        Q("function Xml; begin Result := XMLToInsertSQL(XmlFile, 'ROOT=T') + '|' + XMLToInsertSQL(XmlFile, "
          "'ROOT=T', 'Key') end;\n"
          "function Macros; var L; begin MDParseDataSetSQL(Orders, 'a :ID', L);\n"
          "  Result := MDParseDataSetSQLStr(Orders, 'x :NAME ') + '|' + MDParseDataSetSQLStr(Orders, 'x "
          ":NAME ', True)\n"
          "    + '|' + L[0] + '|' + MDParseDataSetSQLStrDef(Orders, ':QTY') end;\n"
          "function Link; var L; begin L := TDataLinkPersistent.Create(2); L.DataSet := Orders;\n"
          "  L.SetFieldNames(0, 'ID'); L.SetFieldNames(1, 'NAME');\n"
          "  Result := L.Locate('Гайки') and not L.Locate('NAME', 'Нет') and (L.Count = 2) and L.Active and\n"
          "    (L.GetFieldNames(1) = 'NAME') and not L.Eof; L.Free end;\n"
          "function TooFew; begin CreateQzProvider('', 'p') end;\n"));
    const QStringList xmlParts = Call("Xml").ToString().split(u'|');
    // Stops the test if the separator did not give two parts, because both are indexed below.
    ASSERT_EQ(xmlParts.size(), 2);
    // The key field was omitted, so the declared default Id must stand in the column list; the
    // second call passed Key instead.
    EXPECT_TRUE(xmlParts[0].startsWith(Q("INSERT INTO T (Id,IDOCFILE,EDIDOC, F1)")))
        << xmlParts[0].toStdString();
    EXPECT_TRUE(xmlParts[1].startsWith(Q("INSERT INTO T (Key,IDOCFILE,EDIDOC, F1)")))
        << xmlParts[1].toStdString();
    // All from the first row: the name twice as a quoted literal, then the ID 1 from the first
    // array element, then the quantity 10.
    EXPECT_EQ(Call("Macros").ToString(), Q("x 'Болты' |x 'Болты' |a 1|10"));
    EXPECT_TRUE(Call("Link").ToBool());
    // Two arguments against a minimum of three; the engine refuses the call and names the routine.
    EXPECT_EQ(Error("TooFew"), Q("Неверное число параметров при вызове CreateQzProvider"));
}

// After the package is unloaded, scripts that used it get the engine's errors and nothing
// reaches the unloaded code; loaded again, everything is back.
TEST_F(SrvBind, UnloadedPackageFailsCleanly) {
    // Hold leaves a GUID record and a link object in the script's global variables, so both are
    // still held when the package goes.
    Script(Q("var G, L;\n"
             "function Hold; begin G := FieldValueToGUID(nil); L := TRolesDataLink.Create; Result := L.Count "
             "end;\n"
             "function UseGuid; begin Result := G.D1 end;\n"
             "function UseLink; begin Result := L.Count end;\n"
             "function Make; begin Result := CreateQzProvider('', 'p', nil) end;\n"
             "function Constant; begin Result := stContents end;\n"));
    EXPECT_EQ(Call("Hold").ToInt(), 5);
    UnloadPackage(m_handle);
    // The handle is no longer valid, so it is cleared until the package is loaded again below.
    m_handle = nullptr;
    EXPECT_FALSE(ScriptRegistry().IsPackageRegistered(Q("SrvBind")));
    // RTLD_NOLOAD opens a library only if it is already in the process, so a null result shows
    // that the code is really gone and not just unregistered.
    EXPECT_EQ(::dlopen(SRVBIND_PACKAGE, RTLD_NOW | RTLD_NOLOAD), nullptr) << "the library is unloaded";

    EXPECT_EQ(Error("UseGuid"), Q("Запись TGUID больше недоступна: пакет, который её дал, выгружен"));
    EXPECT_FALSE(Error("UseLink").isEmpty());
    // The script was compiled while the routine existed, yet the name is looked up again at the
    // call and is now unknown.
    EXPECT_EQ(Error("Make"), Q("Неизвестный идентификатор: CreateQzProvider"));
    EXPECT_EQ(Error("Constant"), Q("Неизвестный идентификатор: stContents"));

    m_handle = LoadPackage(kPackage);
    // The same compiled script works again without another Script call. stContents is the seventh
    // name of TSecurityType, counted from 0, hence 6.
    EXPECT_EQ(Call("Constant").ToInt(), 6);
}

} // namespace
