// Business modules loaded for real: a library module serving a session over a SQLite file with
// the session user's identity, libraries shared and unloaded with their last module, modules made
// by dynamic containers, and script modules run by the engine package loaded by name.

#include "srvcore/QzAppServerModuleObject.h"
#include "srvcore/QzDataModules.h"
#include "srvcore/QzProvider.h"

#include <corelib/ConsoleSettings.h>
#include <corelib/QzIniFiles.h>
#include <dataset/ClientDataSet.h>
#include <dataset/DBErrors.h>
#include <dataset/ProviderAppServer.h>
#include <sqldb/SqlConnection.h>
#include <sqldb/SqlStatement.h>

#include "support/ServerScriptFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// Drives TQzAppServerModuleObject with a real shared library, an SQLite file, scripts and dynamic
// containers, and checks what it answers with and without a module. The session classes give the
// object its user and take its providers into a TProviderAppServer, through which a client dataset
// then edits. Stop or destruction must withdraw those providers and let go of the module and its
// library, so tests look at the state on both sides of that step. Each session is declared before
// the objects that hold its pointer and therefore outlives them.
QString Q(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// The macro has to expand to a quoted literal: the path is joined by the compiler, because
// QStringLiteral takes nothing else.
const QString SalesLibrary = QStringLiteral(VORNA_TEST_LIBS_DIR "/libsalesmod.so");
const TGUID UserID = TGUID::Parse("{5D1F0A3C-8E2B-4C7D-9A61-3B0E4F2A7C15}");
// Handed to each module object here; the server-wide container test reads it back as the hint of
// the module.
const TGUID Key = TGUID::Parse("{67D9BD92-ED5A-4729-8E4A-8A6730980960}");

// The session object of the server as modules meet it: its user, and the providers its client
// can reach.
class TestSession : public TObject, public virtual IRemoteDataModule, public virtual IProviderContainer {
public:
    // Weight 5 lies between the weights 1 and 9 stored by Site, and name and weight together give
    // the "Иванов/5" that the procedures answer.
    TestSession() {
        user.UserID = UserID;
        user.UserName = Q("Иванов");
        user.Weight = 5;
        user.ConnectName = Q("CT_CONSOLE");
    }
    // Hands out the address of the member, so tests can compare pointers with &session.user. The
    // pointer is good only while the session lives.
    PUserInfo GetUserInfo() override { return &user; }
    // Passing registrations straight on makes server->ProviderNames() show what is registered at
    // that moment, which is how the tests see providers come and go.
    void RegisterProvider(TCustomProvider* provider) override { server->RegisterProvider(provider); }
    void UnRegisterProvider(TCustomProvider* provider) override { server->UnRegisterProvider(provider); }

    TUserInfo user;
    // Held by shared_ptr because that is what the client dataset is given in SetAppServer.
    std::shared_ptr<TProviderAppServer> server = std::make_shared<TProviderAppServer>();
};

// A session whose own container makes the module "LOCAL" on request.
class DynamicSession : public TestSession, public virtual IDynamicBusinessModules {
public:
    void GetBusinessModuleList(PUserInfo, QStringList& list, const Variant&) override { list << Q("LOCAL"); }
    // The user is noted before the name is checked, so a refused name leaves its trace in askedBy
    // too. A name other than "LOCAL" gives null, not an exception.
    std::shared_ptr<TObject> CreateBusinessModule(PUserInfo userInfo, const QString& name,
                                                  const Variant&) override {
        askedBy = userInfo;
        if (name != u"LOCAL") return nullptr;
        auto module = MakeBusinessModule<TQzDataModule>();
        module->SetHint(Q("местный"));
        module->Procedures()->Add()->SetProcName(Q("Ping"));
        made = module;
        return module;
    }
    void SetCryptFileSystem(const TGUID&) override {}

    PUserInfo askedBy = nullptr;
    // Weak on purpose: it does not keep the module alive, so expired() after Stop proves that the
    // last owner has released it.
    std::weak_ptr<TQzDataModule> made;
};

// RTLD_NOLOAD makes dlopen answer a handle only for a library already in the process, so asking
// never loads it.
bool LibraryLoaded(const QString& file) {
    void* handle = ::dlopen(QFile::encodeName(file).constData(), RTLD_NOW | RTLD_NOLOAD);
    // A successful dlopen adds a reference even with RTLD_NOLOAD. Without this dlclose the
    // question itself would keep the library loaded and the unload test would fail.
    if (handle) ::dlclose(handle);
    return handle != nullptr;
}

// A database with people of weights 1, 5 and 9.
struct Site {
    // Must stay above file: members are initialised in declaration order, and file takes its path
    // from dir. The folder and the database in it go away with the Site.
    QTemporaryDir dir;
    QString file = dir.filePath(Q("site.db"));
    // The connection is local to the constructor, so it is gone before a module opens the same
    // file.
    Site() {
        TSqlConnection db(Q("Provider=SQLite;Data Source=") + file);
        db.Execute(Q("create table person (ID integer primary key, NAME varchar(40), W integer)"));
        db.Execute(Q("insert into person values (1, 'Лёгкий', 1), (2, 'Равный', 5), (3, 'Тяжёлый', 9)"));
    }
    // Reads through a connection of its own, so the answer is what reached the file and not what a
    // client dataset holds. An untouched site gives "1 Лёгкий; 2 Равный; 3 Тяжёлый".
    std::string Rows() const {
        TSqlConnection db(Q("Provider=SQLite;Data Source=") + file);
        TSqlStatement st(db, Q("select ID, NAME from person order by ID"));
        st.Open();
        QStringList rows;
        while (st.Next())
            rows << st.Value(0).ToString() + u' ' + st.Value(1).ToString();
        return rows.join(Q("; ")).toStdString();
    }
};

TEST(QzAppServerModuleObject, ALibraryModuleServesItsSessionWithTheSessionUsersIdentity) {
    Site site;
    TestSession session;
    // The single array element "site=<path>" points the module at this test's database. Loading
    // happens in the constructor, so the answers below are there without a further call.
    TQzAppServerModuleObject object(&session, Q("CT_CONSOLE"), Q("SALES"), SalesLibrary,
                                    Variant::ArrayOf({Variant(Q("site=") + site.file)}), Key, nullptr);
    EXPECT_FALSE(object.GetIsScript());
    EXPECT_FALSE(object.GetIsDynamic());
    EXPECT_EQ(object.GetModuleClassName(), Q("TdmSales"));
    EXPECT_EQ(object.GetLanguage(), Q("(binary)"));
    EXPECT_EQ(object.Author(), Q("Отдел продаж"));
    EXPECT_EQ(object.Hint(), Q("Продажи"));
    EXPECT_EQ(object.ConnectName(), Q("CT_CONSOLE"));
    EXPECT_EQ(object.GetUserInfo(), &session.user);

    auto* module = object.QueryInterface<IBusinessModule>();
    // ASSERT and not EXPECT, since the next lines dereference the pointer.
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->GetModuleName(), Q("SALES"));
    EXPECT_EQ(module->GetUserInfo(), &session.user);
    auto* provider = dynamic_cast<TQzProvider*>(module->GetProvider(Q("pvdPerson")));
    ASSERT_NE(provider, nullptr);
    // The provider carries the identity of the session's user. Its weight 5 is what the update
    // further down is measured against.
    EXPECT_EQ(provider->UIDValue(), GUIDToString(UserID));
    EXPECT_EQ(provider->WeightValue(), 5);
    EXPECT_EQ(session.server->ProviderNames(), QStringList{Q("pvdPerson")});

    // The client edits through the session: the lighter row stays, the others change.
    TClientDataSet client;
    client.SetAppServer(session.server);
    client.SetProviderName(Q("pvdPerson"));
    int refused = 0;
    // Answering raCancel gives up the refused change and lets reconciling go on. The counter shows
    // that the handler ran once for each error that ApplyUpdates reports.
    client.OnReconcileError = [&](TCustomClientDataSet&, EReconcileError&, TUpdateKind,
                                  TReconcileAction& action) {
        ++refused;
        action = TReconcileAction::raCancel;
    };
    client.Open();
    // Post puts an edit only in the client's change log. The file stays as it was until
    // ApplyUpdates sends all three changes together.
    for (int id : {1, 2, 3}) {
        client.Locate(Q("ID"), Variant(id));
        client.Edit();
        client.FieldByName(Q("NAME"))->SetAsString(Q("Правка"));
        client.Post();
    }
    // -1 sets no limit on errors, so the refusal of row 1 does not stop rows 2 and 3 from being
    // written. The result is the number of refused rows: weight 1 is below 5, while 5 and 9 pass.
    EXPECT_EQ(client.ApplyUpdates(-1), 1);
    EXPECT_EQ(refused, 1);
    EXPECT_EQ(site.Rows(), "1 Лёгкий; 2 Правка; 3 Правка");

    // Procedures know the user from the session, not from the client's parameters.
    TParams in;
    // A false name is sent on purpose: if the procedure believed it, the answer would begin with
    // "admin".
    in.CreateParam(TFieldType::ftString, Q("UserName"), TParamType::ptInput)->SetAsString(Q("admin"));
    Variant params = PackProviderParams(in);
    Variant ownerData;
    // The name is found regardless of case, as the procedure is listed as "WhoAmI". The params
    // variant works both ways: it goes in with the packed input and comes back with the packed
    // output.
    ASSERT_TRUE(object.ExecProc(Q("whoami"), params, ownerData));
    TParams out;
    UnpackProviderParams(params, out);
    EXPECT_EQ(out.ParamByName(Q("User"))->AsString(), Q("Иванов/5"));

    // The module answers its own interfaces first.
    EXPECT_EQ(object.QueryInterface<IMessenger>(), dynamic_cast<IMessenger*>(object.GetModule()));
    // IRemoteDataModule comes back as the module object itself, whereas IScripter is null for a
    // library module.
    EXPECT_EQ(object.QueryInterface<IRemoteDataModule>(), static_cast<IRemoteDataModule*>(&object));
    EXPECT_EQ(object.QueryInterface<IScripter>(), nullptr);

    TQzAppServerModuleTree tree;
    TQzAppServerModuleNode* node = object.AddToTree(tree);
    EXPECT_EQ(node->GetText(), Q("SALES"));
    EXPECT_EQ(node->FileName(), SalesLibrary);
    EXPECT_EQ(node->ModuleClassName(), Q("TdmSales"));
    EXPECT_EQ(node->Language(), Q("(binary)"));
    EXPECT_EQ(node->Author(), Q("Отдел продаж"));
    EXPECT_TRUE(node->ModuleLoaded());
    // The children are numbered with providers first and procedures after them, so this module has
    // pvdPerson at 0 and WhoAmI at 1. The count is asserted before either is fetched.
    ASSERT_EQ(node->Count(), 2);
    auto* pvd = dynamic_cast<TQzAppServerModuleItemNode*>(node->GetItem(0));
    EXPECT_EQ(pvd->GetText(), Q("pvdPerson"));
    EXPECT_EQ(pvd->Hint(), Q("Люди"));
    EXPECT_EQ(pvd->ID(), TGUID::Parse("{0B1C2D3E-4F50-6172-8394-A5B6C7D8E9F0}"));
    EXPECT_EQ(pvd->NodeType(), TQzAppServerTreeNodeType::ntProvider);
    EXPECT_EQ(pvd->ProviderType(), provider->GetProviderType());
    auto* proc = dynamic_cast<TQzAppServerModuleItemNode*>(node->GetItem(1));
    EXPECT_EQ(proc->GetText(), Q("WhoAmI"));
    EXPECT_EQ(proc->NodeType(), TQzAppServerTreeNodeType::ntProcedure);

    // Stop is called by hand, not left to the destructor, so that the emptied object can still be
    // asked. It withdraws the provider from the session and falls back to the class name
    // "(unknown)".
    object.Stop();
    EXPECT_TRUE(session.server->ProviderNames().isEmpty());
    EXPECT_EQ(object.GetModule(), nullptr);
    EXPECT_EQ(object.GetModuleClassName(), Q("(unknown)"));
}

// The module name picks what the library creates: "SALES" gives a TdmSales, "PLAIN" a bare
// TComponent. The bare one has no IBusinessModule, yet QueryInterface finds the messenger by
// looking at what the component contains.
TEST(QzAppServerModuleObject, AMessengerPlacedInsideAModuleIsFoundThroughTheModuleObject) {
    TestSession session;
    TQzAppServerModuleObject object(&session, Q("CT"), Q("PLAIN"), SalesLibrary, Variant(), Key, nullptr);
    EXPECT_EQ(object.GetModuleClassName(), Q("TComponent"));
    EXPECT_EQ(object.QueryInterface<IBusinessModule>(), nullptr);
    auto* messenger = object.QueryInterface<IMessenger>();
    ASSERT_NE(messenger, nullptr);
    QString subject, from;
    double time = 0;
    int flags = 0;
    Variant ownerData;
    EXPECT_EQ(messenger->GetData(UserID, subject, from, time, flags, ownerData, false), 1);
    EXPECT_EQ(subject, Q("из компонента"));
    // Without IBusinessModule the module gets no name, user or providers.
    Variant params;
    EXPECT_FALSE(object.ExecProc(Q("x"), params, ownerData));
    EXPECT_TRUE(session.server->ProviderNames().isEmpty());
}

TEST(QzAppServerModuleObject, ModulesOfOneLibraryShareItUntilTheLastIsStopped) {
    TestSession first, second;
    // Taken as a starting point instead of assuming zero, so libraries that are already loaded do
    // not upset the comparison.
    const int before = LoadedBusinessModuleLibraries();
    auto a = std::make_unique<TQzAppServerModuleObject>(&first, Q("CT"), Q("SALES"), SalesLibrary, Variant(),
                                                        Key, nullptr);
    auto b = std::make_unique<TQzAppServerModuleObject>(&second, Q("CT"), Q("SALES"), SalesLibrary, Variant(),
                                                        Key, nullptr);
    EXPECT_EQ(LoadedBusinessModuleLibraries(), before + 1);
    // Only the library is shared; each object still has a module of its own.
    EXPECT_NE(a->GetModule(), b->GetModule());
    EXPECT_TRUE(LibraryLoaded(SalesLibrary));
    a.reset();
    EXPECT_TRUE(LibraryLoaded(SalesLibrary));
    // Calls into the remaining module after the first object is gone. Had that one unloaded the
    // library, the code behind this call would no longer be mapped.
    EXPECT_EQ(b->GetModuleClassName(), Q("TdmSales"));
    b.reset();
    EXPECT_EQ(LoadedBusinessModuleLibraries(), before);
    // The module count and the system loader are asked separately: a forgotten dlopen reference
    // would bring the count back to its start and still leave the library in memory.
    EXPECT_FALSE(LibraryLoaded(SalesLibrary));
}

TEST(QzAppServerModuleObject, WithoutAModuleTheObjectAnswersItsDefaults) {
    QTemporaryDir dir;
    // Three ways to end up without a module: the export refuses the name, the file does not exist,
    // or the file loads but has no export. None of them throws; the object is made and stays
    // empty.
    const struct {
        const char* what;
        QString file;
        const char* module;
    } cases[] = {
        {"export answers nil", SalesLibrary, "NONE"},
        {"missing library", dir.filePath(Q("missing.dll")), "SALES"},
        {"library without the export", QStringLiteral(VORNA_TEST_LIBS_DIR "/libsrvpkg.so"), "SALES"},
    };
    for (const auto& c : cases) {
        TestSession session;
        TQzAppServerModuleObject object(&session, Q("CT"), Q(c.module), c.file, Variant(), Key, nullptr);
        EXPECT_EQ(object.GetModule(), nullptr) << c.what;
        EXPECT_EQ(object.GetModuleClassName(), Q("(unknown)")) << c.what;
        EXPECT_EQ(object.GetLanguage(), Q("")) << c.what;
        TStringList names;
        // The list of hints may be null when only the names are wanted. With no module the names
        // list is left empty.
        object.GetProviders(&names, nullptr);
        object.GetProcedures(&names, nullptr);
        EXPECT_EQ(names.Count(), 0) << c.what;
        Variant params, ownerData, data;
        EXPECT_FALSE(object.ExecProc(Q("WhoAmI"), params, ownerData)) << c.what;
        EXPECT_FALSE(object.GetURLStream(Q("x"), data)) << c.what;
    }
}

TEST(QzAppServerModuleObject, OtherFileNamesGoToTheSessionsDynamicContainer) {
    // Both names lead to the session's container and the same module. They differ only in
    // GetIsDynamic, which is true just for the empty name.
    for (const char* file : {"", "notes.txt"}) {
        DynamicSession session;
        TQzAppServerModuleObject object(&session, Q("CT"), Q("LOCAL"), Q(file), Variant(), Key, nullptr);
        EXPECT_EQ(object.GetIsDynamic(), QString(Q(file)).isEmpty()) << file;
        EXPECT_EQ(object.GetModuleClassName(), Q("TQzDataModule")) << file;
        EXPECT_EQ(object.Hint(), Q("местный")) << file;
        EXPECT_EQ(session.askedBy, &session.user) << file;
        TStringList names;
        object.GetProcedures(&names, nullptr);
        EXPECT_EQ(names.ToStringList(), QStringList{Q("Ping")}) << file;
        object.Stop();
        EXPECT_TRUE(session.made.expired()) << file;
    }
    // This session does not implement IDynamicBusinessModules, so there is nobody to ask: the
    // object stays without a module and does not throw.
    TestSession plain;
    TQzAppServerModuleObject none(&plain, Q("CT"), Q("LOCAL"), Q(""), Variant(), Key, nullptr);
    EXPECT_EQ(none.GetModule(), nullptr);
}

TEST(QzAppServerModuleObject, AServerWideContainerGetsTheKeyAndTheCatalogStore) {
    // Declared before the object, which is given its address, so that the store is destroyed after
    // it.
    TQzDataModule store;
    TQzAppServerModuleObject object(Q("DynamicBusinessModules"), SalesLibrary, Key, Variant(), nullptr,
                                    &store);
    auto* container = object.QueryInterface<IDynamicBusinessModules>();
    ASSERT_NE(container, nullptr);
    auto* module = dynamic_cast<TQzDataModule*>(object.GetModule());
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->Hint(), GUIDToString(Key));
    // The cast takes the IContents part of the store, so that two pointers of the same interface
    // are compared.
    EXPECT_EQ(module->ContentsService(), static_cast<ServerIntf::IContents*>(&store));
    // Not wired to a session: no name, no user.
    EXPECT_EQ(module->GetModuleName(), Q(""));
    EXPECT_EQ(object.GetUserInfo(), nullptr);
    QStringList names;
    container->GetBusinessModuleList(nullptr, names, Variant());
    EXPECT_EQ(names, QStringList{Q("SALES_DYN")});
}

// The main block runs once and builds the module; DoCalc runs later, on ExecProc, and still reads
// M, so the script's globals must outlive that first run. OnExecute names the handler by text.
// With A = 21 the procedure sets Sum to 42, and User joins the name and weight of the session's
// user.
const char* const CalcScript = R"(
var M, P;

procedure DoCalc(Sender, Params; var Result, OwnerData);
begin
  Params.ParamByName('Sum').Value := Params.ParamByName('A').Value * 2;
  Params.ParamByName('User').Value := M.GetUserInfoStr(0) + '/' + IntToStr(M.GetUserInfoInt(0));
  OwnerData := Sender.ProcName;
end;

begin
  M := TQzDataModule.Create(nil);
  M.Hint := 'Расчёты';
  M.Author := 'Сценарий';
  P := M.Procedures.Add;
  P.ProcName := 'Calc';
  P.Hint := 'удвоение';
  P.OnExecute := 'DoCalc';
end.
)";

TEST(QzAppServerModuleObject, AScriptBuildsTheModuleThatServesTheSession) {
    // The engine package is the deployed one beside the libraries, not a copy in the Bin folder.
    ASSERT_FALSE(QFile::exists(DeskClientSettings().GetBinPath() + QLatin1String(ServerScriptPackage)))
        << DeskClientSettings().GetBinPath().toStdString();
    QTemporaryDir dir;
    const QString file = dir.filePath(Q("calc.bas"));
    // The language does not follow the ending here: the file is named .bas, holds Pascal text, and
    // GetLanguage answers "DelphiScript".
    WriteTextFile(file, CalcScript);
    TestSession session;
    TQzAppServerModuleObject object(&session, Q("CT"), Q("CALC"), file, Variant(), Key, nullptr);
    EXPECT_TRUE(object.GetIsScript());
    EXPECT_EQ(object.GetLanguage(), Q("DelphiScript"));
    EXPECT_EQ(object.GetModuleClassName(), Q("TQzDataModule"));
    EXPECT_EQ(object.Hint(), Q("Расчёты"));
    EXPECT_EQ(object.Author(), Q("Сценарий"));
    auto* scripter = dynamic_cast<IScripter*>(object.ScriptEngine());
    ASSERT_NE(scripter, nullptr);
    EXPECT_EQ(scripter->GetScriptFileName(), file);

    TStringList names, hints;
    object.GetProcedures(&names, &hints);
    EXPECT_EQ(names.ToStringList(), QStringList{Q("Calc")});
    EXPECT_EQ(hints.ToStringList(), QStringList{Q("удвоение")});

    TParams in;
    in.CreateParam(TFieldType::ftInteger, Q("A"), TParamType::ptInput)->SetAsInteger(21);
    // The outputs have to be in the list before the call, because the script looks them up with
    // ParamByName and only fills in their values.
    in.CreateParam(TFieldType::ftInteger, Q("Sum"), TParamType::ptOutput);
    in.CreateParam(TFieldType::ftString, Q("User"), TParamType::ptOutput);
    Variant params = PackProviderParams(in);
    Variant ownerData;
    ASSERT_TRUE(object.ExecProc(Q("Calc"), params, ownerData));
    TParams out;
    UnpackProviderParams(params, out);
    EXPECT_EQ(out.ParamByName(Q("Sum"))->AsInteger(), 42);
    EXPECT_EQ(out.ParamByName(Q("User"))->AsString(), Q("Иванов/5"));
    // The script puts Sender.ProcName into OwnerData, so this shows both that the sender is the
    // called procedure and that the variant travels back.
    EXPECT_EQ(ownerData.ToString(), Q("Calc"));

    object.Stop();
    EXPECT_EQ(object.GetModule(), nullptr);
}

TEST(QzAppServerModuleObject, AScriptNotFoundAtItsPathIsTakenFromTheUnitsFolder) {
    // The folder is joined to the name without a separator, so the returned path has to end with
    // one.
    const QString units = DeskClientSettings().GetCommonFullPath(0);
    QDir().mkpath(units);
    // The process id keeps runs that share this folder from overwriting or deleting each other's
    // script.
    const QString name = QStringLiteral("units_%1.pas").arg(::getpid());
    WriteTextFile(units + name, CalcScript);
    {
        TestSession session;
        TQzAppServerModuleObject object(&session, Q("CT"), Q("CALC"), name, Variant(), Key, nullptr);
        EXPECT_EQ(object.GetModuleClassName(), Q("TQzDataModule"));
    }
    // Comes after the inner block, when the module object that used the script is already
    // destroyed.
    QFile::remove(units + name);
}

// Unlike a missing library, which leaves an empty object, a script that does not compile makes the
// constructor throw.
TEST(QzAppServerModuleObject, AScriptErrorReachesTheCaller) {
    QTemporaryDir dir;
    const QString file = dir.filePath(Q("broken.pas"));
    WriteTextFile(file, "begin\n  M := ;\nend.\n");
    TestSession session;
    EXPECT_THROW(TQzAppServerModuleObject(&session, Q("CT"), Q("X"), file, Variant(), Key, nullptr),
                 Exception);
}

} // namespace
