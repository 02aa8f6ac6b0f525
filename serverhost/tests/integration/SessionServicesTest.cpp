// The session's services over the socket against the real ServerHost program on the demo site:
// business-module files found in the Bin folder before the units folder, files read and
// written with every refusal leaving the disk as it was, the lock table between two users,
// number series, a message from one session to another, and a client's error report mailed to
// an SMTP sink of the test without a secret in it.

#include "QzQuarvoServer2.h"

#include "support/DemoClient.h"
#include "support/ServerProcess.h"
#include "support/SessionClient.h"
#include "support/SmtpSink.h"

#include <catalog/QzContents.h>
#include <corelib/ConsoleIntf.h>
#include <corelib/ConsoleSettings.h>
#include <corelib/QzAppServerTree.h>
#include <corelib/VarContents.h>
#include <rpc/SocketChannel.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// The last two secrets work as markers: the tests put them into the server's ini files and then
// search what the server hands out for them. UserPassword has Cyrillic letters, so each login of
// the seller also carries a password outside ASCII.
const QString AdminPassword = QStringLiteral("admin-1");
const QString UserPassword = QStringLiteral("продавец-1");
const QString SmtpPassword = QStringLiteral("smtp-secret-1");
const QByteArray DatabasePassword = "pg-secret-1";

// QCoreApplication keeps references to argc and argv for its whole life, so they are static like
// the object itself. The first call builds it and later calls return the same one, as a process
// may hold only one application object.
QCoreApplication& App() {
    static int argc = 1;
    static char name[] = "serverhost_integration_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// VORNA_TEST_LIBS_DIR must be a string literal given by the build, because it is joined with the
// slash at compile time.
QString Libs(const char* name) {
    return QStringLiteral(VORNA_TEST_LIBS_DIR "/") + QString::fromLatin1(name);
}

// One client: its own line to the server and its session.
struct TClient {
    // Declared before the session on purpose: members are destroyed in reverse order, so the
    // session goes while its line still exists.
    std::shared_ptr<TRpcConnection> line;
    std::unique_ptr<SessionClient> session;

    // Takes the vector by reference because by-ref arguments come back in it; a caller that needs
    // an answer keeps the vector and reads its slots after the call.
    Variant Call(const char* name, std::vector<TDispArg>& args) {
        return DispatchCall(session->Server(), QString::fromLatin1(name), args);
    }
    // For calls whose by-ref answers are not wanted. Inside, the named parameter is an lvalue, so
    // this picks the overload above and does not call itself.
    Variant Call(const char* name, std::vector<TDispArg>&& args = {}) { return Call(name, args); }
    // The refusal's text of a call that must fail.
    QString Refusal(const char* name, std::vector<TDispArg>&& args) {
        // A call that succeeds gives a text that holds none of the refusal fragments the tests
        // look for, so a missing refusal fails the comparison instead of slipping through.
        try {
            Call(name, args);
        } catch (const std::exception& e) {
            return QString::fromUtf8(e.what());
        }
        return QStringLiteral("(no refusal)");
    }
};

// Each test gets a demo site and server process of its own. The order is fixed: SetUp installs the
// site, the test writes its files and calls Configure, Start launches the server and sets the
// port, and only then can Connect reach it.
class SessionServices : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        site.InstallDemo(AdminPassword, UserPassword);
        // Adds a second connection beside the demo's own. The tests ask for its name, dialect and
        // engine, and search files and mail for its password; none of them asks for data through
        // it.
        site.Write(QStringLiteral("Bin/dbconnect.ini"),
                   site.Read(QStringLiteral("Bin/dbconnect.ini")) +
                       "\n[OTHER]\nConnectionString=Provider=PostgreSQL;host=db password=" +
                       DatabasePassword + "\nSQLDialect=3\n");
    }
    // Google Test runs this also after a failed ASSERT has left the test body, so the server
    // process does not outlive its test.
    void TearDown() override { site.Stop(); }

    // ServerHost.ini with `main` added to MAIN and `sections` at the end.
    void Configure(const QByteArray& main, const QByteArray& sections) {
        // `main` goes in directly after the section header, so it must end with a line break or
        // its last line runs into the next setting. Without an exact "[MAIN]" line the replacement
        // changes nothing and gives no error. `sections` is appended as it is, so text without a
        // header of its own falls into the last section of the file.
        QByteArray ini = site.Read(QStringLiteral("Bin/ServerHost.ini"));
        const QByteArray head = "[MAIN]\n" + main;
        ini.replace(QByteArray("[MAIN]\n"), head);
        site.Write(QStringLiteral("Bin/ServerHost.ini"), ini + sections);
    }
    void Start() { port = site.StartOnFreePort(); }

    // Logs in over TLS, trusting the certificate found on the site itself. The login is checked
    // with EXPECT because ASSERT cannot be used in a function that returns a value; after a failed
    // login the client is still returned, and the calls that follow run without a session logged
    // in.
    TClient Connect(const QString& user, const QString& password, int fileCompression = 0) {
        TSocketChannelSettings settings;
        settings.host = QStringLiteral("localhost");
        settings.port = port;
        settings.tls.caCertificatesFile = site.Path(QStringLiteral("Bin/ServerHost.crt"));
        TRpcConnectionOptions options;
        options.callTimeoutMs = 300000; // a sanitized server on a busy machine
        TClient client;
        client.line = ConnectSocket(settings, options);
        client.session = std::make_unique<SessionClient>(client.line->CreateObject(QzQuarvoServer2ProgID));
        // Any positive compression also switches the files flag on: 2 sends 1 and 2, the default 0
        // sends 0 and 0.
        const int files = fileCompression > 0 ? 1 : 0;
        EXPECT_EQ(client.session->Login(user, password, 1, 2, files, fileCompression), 0)
            << client.session->LastError().toStdString() << site.Output().toStdString();
        return client;
    }

    // The full path of a unit, as the server is expected to report it when a client names only the
    // file.
    QString UnitsPath(const QString& name) const { return site.Path(QStringLiteral("Units/")) + name; }

    TServerProcess site;
    quint16 port = 0;
};

Variant Bytes(const QByteArray& bytes) {
    return Variant::FromBytes(bytes);
}

// A variant that is no array gives an empty list, the same as an array without elements, so a test
// that expects an empty list cannot tell the two apart. The bounds come from the variant and the
// high one is included.
QStringList Strings(const Variant& list) {
    QStringList texts;
    if (!list.IsArray()) return texts;
    for (int i = list.LowBound(); i <= list.HighBound(); ++i)
        texts << list.GetElement(i).ToString();
    return texts;
}

// One server serves all the steps, and later steps lean on earlier ones: note.txt is written, read
// back, and then used to show that refusals changed nothing. Steps that change the settings file
// must stay after the comparison with its earlier bytes.
TEST_F(SessionServices, ModulesAndFilesOverTheSocket) {
    // The module file of ORDERS exists in the units folder and, broken, in the Bin folder.
    QFile library(Libs("liborders.so"));
    ASSERT_TRUE(library.open(QIODevice::ReadOnly));
    site.Write(QStringLiteral("Units/ord.so"), library.readAll());
    site.Write(QStringLiteral("Bin/ord.so"), "no library");
    site.Write(QStringLiteral("Public/readme.txt"), "read me");
    // The link makes "out/appserver.ini" a name without dot-dot or a leading slash that still ends
    // in the Bin folder. The rows about links below need it, hence ASSERT.
    ASSERT_TRUE(QFile::link(site.Path(QStringLiteral("Bin")), site.Path(QStringLiteral("Public/out"))));
    // The line has no header, so it lands in whatever section the demo's ServerHost.ini ends with.
    Configure({}, "ORDERS=ord.so\n");
    Start();
    TClient admin = Connect(QStringLiteral("admin"), AdminPassword);
    // Only the seller asks for file compression, so the seller's file data pass through
    // ProtectFile and UnprotectFile, while the administrator's answers are compared as they
    // arrive.
    TClient seller = Connect(QStringLiteral("ivanova"), UserPassword, 2);

    // The Bin folder is looked at first: its broken copy opens nothing; without it, once the
    // empty module is gone, the units folder's copy opens.
    const auto whoAmI = [](TClient& client) {
        // A probe for the module: ExecProc answers true only when the opened library knows WhoAmI.
        // The two by-ref answers are dropped.
        std::vector<TDispArg> args{TDispArg(Variant(QStringLiteral("WhoAmI"))), TDispArg::ByRef(Variant()),
                                   TDispArg::ByRef(Variant())};
        return client.Call("ExecProc", args).ToBool();
    };
    // Creating the module over the broken file must not raise, since an exception here would end
    // the test. The failure shows only in the probe that follows.
    admin.Call("CreateBusinessModule", {TDispArg(Variant(QStringLiteral("ORDERS"))), TDispArg(Variant())});
    EXPECT_FALSE(whoAmI(admin));
    EXPECT_TRUE(
        admin.Call("DelFile", {TDispArg(Variant(int(fdBin))), TDispArg(Variant(QStringLiteral("ord.so")))})
            .ToBool());
    EXPECT_FALSE(QFile::exists(site.Path(QStringLiteral("Bin/ord.so"))));
    admin.Call("DestroyBusinessModule", {TDispArg(Variant(QStringLiteral("ORDERS")))});
    admin.Call("CreateBusinessModule", {TDispArg(Variant(QStringLiteral("ORDERS"))), TDispArg(Variant())});
    EXPECT_TRUE(whoAmI(admin));

    // The tree: ORDERS open, the demo's SHOP offered but not loaded.
    const Variant treeBytes = admin.Call("GetBusinessTree");
    ASSERT_TRUE(treeBytes.IsByteArray());
    QByteArray treeData = treeBytes.Bytes();
    // The buffer reads treeData in place, so the array has to be a named variable that outlives
    // the stream.
    QBuffer treeStream(&treeData);
    treeStream.open(QIODevice::ReadOnly);
    TQzAppServerModuleTree tree;
    tree.LoadFromStream(treeStream);
    QStringList modules;
    // Walks the top level only, by siblings, and stops at the first node of another type. A loaded
    // module is listed as "ORDERS/1", an unloaded one with its hint in place of the 1, as in
    // "SHOP/не загружен".
    for (auto* node = dynamic_cast<TQzAppServerModuleNode*>(tree.GetFirst()); node;
         node = dynamic_cast<TQzAppServerModuleNode*>(node->GetNextSibling()))
        modules << node->GetText() + u'/' + (node->ModuleLoaded() ? QStringLiteral("1") : node->Hint());
    EXPECT_TRUE(modules.contains(QStringLiteral("ORDERS/1"))) << modules.join(u',').toStdString();
    EXPECT_TRUE(modules.contains(QStringLiteral("SHOP/не загружен"))) << modules.join(u',').toStdString();

    // A missing file, a mask that matches nothing: false, the data as they were.
    std::vector<TDispArg> missing{
        TDispArg(Variant(int(fdPublic))), TDispArg(Variant(QStringLiteral("nothing.txt"))),
        TDispArg::ByRef(Variant(QStringLiteral("keep"))), TDispArg::ByRef(Variant(0))};
    EXPECT_FALSE(seller.Call("GetFile", missing).ToBool());
    EXPECT_EQ(missing[2].value.ToString(), QStringLiteral("keep"));
    // Only the name is replaced; the data slot still holds the text that went through the first
    // call, so one seed proves both cases.
    missing[1] = TDispArg(Variant(QStringLiteral("*.nothing")));
    EXPECT_FALSE(seller.Call("GetFile", missing).ToBool());
    EXPECT_EQ(missing[2].value.ToString(), QStringLiteral("keep"));

    // Put, then get back; the data travel protected with the session's key.
    const QByteArray note = QStringLiteral("Заметка продавца\n").toUtf8();
    // The name is sent with a backslash and the file is looked for under Public/docs, so the
    // server has to take the backslash as a folder separator. Reading the file from the disk, not
    // through GetFile, shows that the protection was taken off before writing.
    EXPECT_TRUE(seller
                    .Call("PutFile", {TDispArg(Variant(int(fdPublic))),
                                      TDispArg(Variant(QStringLiteral("docs\\note.txt"))),
                                      TDispArg(seller.session->ProtectFile(Bytes(note)))})
                    .ToBool());
    EXPECT_EQ(site.Read(QStringLiteral("Public/docs/note.txt")), note);
    std::vector<TDispArg> get{TDispArg(Variant(int(fdPublic))),
                              TDispArg(Variant(QStringLiteral("docs/note.txt"))), TDispArg::ByRef(Variant()),
                              TDispArg::ByRef(Variant(0))};
    ASSERT_TRUE(seller.Call("GetFile", get).ToBool());
    // The raw answer must differ from the text. Without this check the test would also pass if
    // neither side protected anything.
    EXPECT_NE(get[2].value.Bytes(), note);
    EXPECT_EQ(seller.session->UnprotectFile(get[2].value).Bytes(), note);
    const int age = get[3].value.ToInt();
    EXPECT_GT(age, 0);
    // Age -1 asks whether the file exists, nothing more.
    std::vector<TDispArg> exists{TDispArg(Variant(int(fdPublic))),
                                 TDispArg(Variant(QStringLiteral("docs/note.txt"))),
                                 TDispArg::ByRef(Variant()), TDispArg::ByRef(Variant(-1))};
    EXPECT_TRUE(seller.Call("GetFile", exists).ToBool());
    EXPECT_TRUE(exists[2].value.IsEmpty());
    std::vector<TDispArg> list{TDispArg(Variant(int(fdPublic))),
                               TDispArg(Variant(QStringLiteral("docs/*.txt"))), TDispArg::ByRef(Variant()),
                               TDispArg::ByRef(Variant(0))};
    EXPECT_TRUE(seller.Call("GetFile", list).ToBool());
    // A mask brings back a list instead of the file's data, and the names in it come without their
    // folder.
    EXPECT_EQ(Strings(list[2].value), QStringList{QStringLiteral("note.txt")});
    // The checksum is the plain sum of the bytes taken as unsigned. The cast matters where char is
    // signed: the first letter is the bytes 208 and 151 in UTF-8, which add 359, but as signed
    // chars they would add -48 and -105.
    quint32 sum = 0;
    for (const char c : note)
        sum += quint8(c);
    // The age is the one GetFile returned a moment ago, handed back unchanged, and the flags ask
    // for both age and checksum to agree.
    EXPECT_TRUE(
        seller
            .Call("CheckFileInfo",
                  {TDispArg(Variant(int(fdPublic))), TDispArg(Variant(QStringLiteral("docs/note.txt"))),
                   TDispArg(Variant(0)), TDispArg(Variant(age)), TDispArg(Variant(int(sum))),
                   TDispArg(Variant(int(fiAge | fiCheckSum)))})
            .ToBool());
    // The part after the question mark is no part of the file name. An absent page differs from
    // GetFile: the call still answers true, and the data are empty.
    std::vector<TDispArg> url{TDispArg(Variant(QStringLiteral("readme.txt?a=1"))),
                              TDispArg::ByRef(Variant())};
    EXPECT_TRUE(seller.Call("GetURLStream", url).ToBool());
    EXPECT_EQ(seller.session->UnprotectFile(url[1].value).Bytes(), QByteArray("read me"));
    url = {TDispArg(Variant(QStringLiteral("absent.html"))), TDispArg::ByRef(Variant())};
    EXPECT_TRUE(seller.Call("GetURLStream", url).ToBool());
    EXPECT_TRUE(seller.session->UnprotectFile(url[1].value).Bytes().isEmpty());

    // Refusals: each says why and leaves the disk as it was.
    const QByteArray settingsBefore = site.Read(QStringLiteral("Bin/ServerHost.ini"));
    const QByteArray serversBefore = site.Read(QStringLiteral("Bin/appserver.ini"));
    const QString adminOnly = QStringLiteral("только Администратору");
    const QString badName = QStringLiteral("Недопустимое имя файла");
    // These build the arguments in the order PutFile and GetFile take them. The content is sent
    // without ProtectFile, so the rows expect the refusal to be about rights or the name and not
    // about the data.
    const auto put = [](int kind, const char* name) {
        return std::vector<TDispArg>{TDispArg(Variant(kind)), TDispArg(Variant(QString::fromUtf8(name))),
                                     TDispArg(Variant::FromBytes("changed"))};
    };
    const auto fetch = [](int kind, const char* name) {
        return std::vector<TDispArg>{TDispArg(Variant(kind)), TDispArg(Variant(QString::fromUtf8(name))),
                                     TDispArg::ByRef(Variant()), TDispArg::ByRef(Variant(0))};
    };
    // Each row is one call that must fail; `refusal` is a fragment of the expected text and `what`
    // names the row in a failure message. Rows about links and the system folder use the
    // administrator, so that missing rights cannot be the reason for the refusal.
    const struct {
        const char* what;
        TClient* client;
        const char* method;
        std::vector<TDispArg> args;
        QString refusal;
    } refusals[] = {
        {"units by a user", &seller, "PutFile", put(fdUnits, "x.pas"), adminOnly},
        {"out by dot dot", &seller, "PutFile", put(fdPublic, "../Bin/ServerHost.ini"), badName},
        {"absolute", &seller, "PutFile", put(fdPublic, "/tmp/vorna-absolute.txt"), badName},
        {"through a link", &admin, "PutFile", put(fdPublic, "out/appserver.ini"), badName},
        {"Bin read by a user", &seller, "GetFile", fetch(fdBin, "appserver.ini"), adminOnly},
        {"system folder", &admin, "GetFile", fetch(fdSystem, "passwd"), QStringLiteral("недоступна")},
        {"settings refused to a user", &seller, "GetFile", fetch(fdBin, "ServerHost.ini"), adminOnly},
        {"connections refused to a user", &seller, "GetFile", fetch(fdBin, "dbconnect.ini"), adminOnly},
        {"connections by a link", &admin, "GetFile", fetch(fdPublic, "out/dbconnect.ini"), badName},
        {"delete by a user",
         &seller,
         "DelFile",
         {TDispArg(Variant(int(fdPublic))), TDispArg(Variant(QStringLiteral("docs/note.txt")))},
         adminOnly},
        {"unit by a user",
         &seller,
         "RunUnit",
         {TDispArg(Variant(QStringLiteral("job.pas"))), TDispArg(Variant()), TDispArg(Variant(false)),
          TDispArg(Variant(0)), TDispArg(Variant(0))},
         adminOnly},
        {"module registered by a user",
         &seller,
         "RegisterDLLModule",
         {TDispArg(Variant(QStringLiteral("X"))), TDispArg(Variant(QStringLiteral("x"))),
          TDispArg(Variant::FromBytes("x"))},
         adminOnly},
        {"module file out of the units folder",
         &admin,
         "RegisterDataModule",
         {TDispArg(Variant(QStringLiteral("X"))), TDispArg(Variant(QStringLiteral("../Bin/x"))),
          TDispArg(Variant::FromBytes("x")), TDispArg(Variant())},
         badName},
    };
    for (const auto& r : refusals) {
        // The row is const and Refusal takes its arguments by rvalue, so it gets a copy. LastError
        // is compared at once with the whole text, before the next refusal on the same session can
        // replace it.
        std::vector<TDispArg> args = r.args;
        const QString refusal = r.client->Refusal(r.method, std::move(args));
        EXPECT_TRUE(refusal.contains(r.refusal)) << r.what << ": " << refusal.toStdString();
        EXPECT_EQ(r.client->session->LastError(), refusal) << r.what;
    }
    EXPECT_EQ(site.Read(QStringLiteral("Bin/ServerHost.ini")), settingsBefore);
    EXPECT_EQ(site.Read(QStringLiteral("Bin/appserver.ini")), serversBefore);
    EXPECT_EQ(site.Read(QStringLiteral("Public/docs/note.txt")), note);
    EXPECT_FALSE(QFile::exists(site.Path(QStringLiteral("Units/x.pas"))));
    // This path lies outside the site and is not cleaned up with it, so a file of that name
    // already on the machine fails the test.
    EXPECT_FALSE(QFile::exists(QStringLiteral("/tmp/vorna-absolute.txt")));
    // The server adds the extension itself, as it does for notes.PAS below, so a module named
    // "../Bin/x" would show up under these names.
    EXPECT_FALSE(QFile::exists(site.Path(QStringLiteral("Bin/x.PAS"))));
    EXPECT_FALSE(QFile::exists(site.Path(QStringLiteral("Bin/x.DLL"))));

    // The administrator reads the Bin folder's other files, and the settings and connections
    // files with their secrets blanked.
    std::vector<TDispArg> servers = fetch(fdBin, "appserver.ini");
    EXPECT_TRUE(admin.Call("GetFile", servers).ToBool());
    EXPECT_EQ(servers[2].value.Bytes(), serversBefore);
    std::vector<TDispArg> settings = fetch(fdBin, "ServerHost.ini");
    EXPECT_TRUE(admin.Call("GetFile", settings).ToBool());
    EXPECT_FALSE(settings[2].value.Bytes().isEmpty());
    EXPECT_FALSE(settings[2].value.Bytes().contains(SmtpPassword.toUtf8()));
    std::vector<TDispArg> connections = fetch(fdBin, "dbconnect.ini");
    EXPECT_TRUE(admin.Call("GetFile", connections).ToBool());
    // An empty answer would hold no password either, so the search counts only once the file is
    // known to have content.
    EXPECT_FALSE(connections[2].value.Bytes().isEmpty());
    EXPECT_FALSE(connections[2].value.Bytes().contains(DatabasePassword));

    // A module sent as text is written to the units folder and offered under the session's
    // connect name.
    EXPECT_TRUE(
        admin
            .Call("RegisterTextDataModule",
                  {TDispArg(Variant(QStringLiteral("NOTES"))), TDispArg(Variant(QStringLiteral("notes"))),
                   TDispArg(Variant::ArrayOf(
                       {Variant(QStringLiteral("unit notes;")), Variant(QStringLiteral("end."))})),
                   TDispArg(Variant())})
            .ToBool());
    // The array's elements become lines, each ended by a line break, and the name "notes" gets its
    // extension. The last argument was an empty variant, so no DFM file appears beside it.
    EXPECT_EQ(site.Read(QStringLiteral("Units/notes.PAS")), QByteArray("unit notes;\nend.\n"));
    EXPECT_FALSE(QFile::exists(site.Path(QStringLiteral("Units/notes.DFM"))));
    EXPECT_TRUE(site.Read(QStringLiteral("Bin/ServerHost.ini")).contains("NOTES=notes.PAS"));
    // The seller logged in before the module was registered and must see it all the same, so the
    // list cannot be one fixed at login.
    std::vector<TDispArg> moduleList{TDispArg::ByRef(Variant())};
    seller.Call("GetBusinessModuleList", moduleList);
    EXPECT_TRUE(Strings(moduleList[0].value).contains(QStringLiteral("NOTES")));

    // The demo's catalog as the seller's role may see it.
    seller.Call("SelectProfile",
                {TDispArg(Variant(DemoRoleID)), TDispArg(Variant(DemoEnterpriseID)),
                 TDispArg(Variant(QStringLiteral("Продавцы"))),
                 TDispArg(Variant(QStringLiteral("Демо-магазин"))), TDispArg::ByRef(Variant())});
    // The same question is asked for two kinds: ctDefault lists Shop.svr and ctReport lists
    // nothing. The vector is rebuilt in between, so the first answer cannot be mistaken for the
    // second.
    std::vector<TDispArg> catalogs{TDispArg::ByRef(Variant()), TDispArg(Variant(int(ctDefault))),
                                   TDispArg(Variant(false))};
    seller.Call("GetContentsList", catalogs);
    EXPECT_TRUE(Strings(catalogs[0].value).contains(QStringLiteral("Shop.svr"), Qt::CaseInsensitive))
        << Strings(catalogs[0].value).join(u',').toStdString();
    catalogs = {TDispArg::ByRef(Variant()), TDispArg(Variant(int(ctReport))), TDispArg(Variant(false))};
    seller.Call("GetContentsList", catalogs);
    EXPECT_TRUE(Strings(catalogs[0].value).isEmpty());
    EXPECT_GT(seller
                  .Call("IsSVRAvailable",
                        {TDispArg(Variant(QStringLiteral("Shop.svr"))), TDispArg(Variant(int(ctDefault)))})
                  .ToInt(),
              0);
    std::vector<TDispArg> contents{TDispArg(Variant(QStringLiteral("Shop.svr"))), TDispArg::ByRef(Variant()),
                                   TDispArg(Variant(int(ctDefault))), TDispArg(Variant(false)),
                                   TDispArg(Variant(false))};
    seller.Call("GetContents", contents);
    EXPECT_TRUE(contents[1].value.IsByteArray()) << site.Output().toStdString();
    // The role's own catalog, not the shop's whole: the administrator's folder and page are not
    // in it, while the administrator's catalog holds them.
    const auto captions = [](const Variant& blob) {
        // VarToContentsStream unpacks the blob into the buffer and returns the key the catalog
        // object is built with. Writing leaves the position at the end, so without seek(0) the
        // load would find nothing to read. The walk starts from nullptr, the whole tree, and keeps
        // only nodes that have a text.
        QBuffer stream;
        stream.open(QIODevice::ReadWrite);
        const TGUID key = VarToContentsStream(blob, &stream);
        stream.seek(0);
        TQzContents catalog(key);
        catalog.LoadFromStream(stream);
        QStringList texts;
        catalog.IterateSubtree(
            nullptr,
            [&texts](TCustomQzTree&, TCustomQzNode& node, bool&) {
                if (const auto* text = dynamic_cast<const TQzTextNode*>(&node)) texts << text->GetText();
            },
            false);
        return texts;
    };
    // The caption that must be there is checked first, because an empty catalog would pass all the
    // absence checks.
    const QStringList sellers = captions(contents[1].value);
    EXPECT_TRUE(sellers.contains(QStringLiteral("Товары"))) << sellers.join(u',').toStdString();
    for (const QString& administrators : {QStringLiteral("Транзит"), QStringLiteral("Прием документов"),
                                          QStringLiteral("Цены и остатки (администратор)")})
        EXPECT_FALSE(sellers.contains(administrators)) << administrators.toStdString();
    std::vector<TDispArg> whole{TDispArg(Variant(QStringLiteral("Shop.svr"))), TDispArg::ByRef(Variant()),
                                TDispArg(Variant(int(ctDefault))), TDispArg(Variant(false)),
                                TDispArg(Variant(false))};
    admin.Call("GetContents", whole);
    // Finding the captions here proves that they exist in Shop.svr, so their absence from the
    // seller's catalog is not just a misspelt name.
    const QStringList administrators = captions(whole[1].value);
    EXPECT_TRUE(administrators.contains(QStringLiteral("Транзит")));
    EXPECT_TRUE(administrators.contains(QStringLiteral("Цены и остатки (администратор)")));

    // The database names, never their connection strings.
    const Variant names = seller.Call("GetDBConnectionNames");
    // The list is compared whole, so an extra element or a connection string in place of a name
    // fails it.
    EXPECT_EQ(Strings(names), (QStringList{QStringLiteral("DEMO"), QStringLiteral("OTHER")}));
    EXPECT_EQ(seller.Call("GetSQLDialect", {TDispArg(Variant(QStringLiteral("OTHER")))}).ToInt(), 3);
    EXPECT_EQ(seller.Call("GetSQLDialect", {TDispArg(Variant(QStringLiteral("DEMO")))}).ToInt(), 0)
        << "a section that names no dialect reads 0";
    // The engine of each connection, by the name its string gives; nothing for a section not there.
    const std::pair<const char*, const char*> engines[] = {{"DEMO", "SQLite"}, {"OTHER", "PostgreSQL"}, {"NOSUCH", ""}};
    for (const auto& [connection, engine] : engines)
        EXPECT_EQ(seller.Call("GetSQLEngine", {TDispArg(Variant(QString::fromLatin1(connection)))}).ToString(),
                  QString::fromLatin1(engine))
            << connection;
}

TEST_F(SessionServices, LocksNumbersMessagesAndTheErrorMail) {
    // Created before Configure because the port it listens on is written into the SMTP section.
    TSmtpSink sink;
    // One library serves both as messenger and as source of number series, so it is named twice in
    // MAIN by its full path.
    const QByteArray library = Libs("liborders.so").toUtf8();
    Configure("Messenger=" + library + "\nNumerators=" + library + "\n",
              "\n[SMTP]\nHost=127.0.0.1\nPort=" + QByteArray::number(sink.Port()) +
                  "\nUserID=mailer\nUserPassword=" + SmtpPassword.toUtf8() +
                  "\nFromAddress=server@site.test\nToAddress=admin@site.test\nAuthentication=1\n");
    site.Write(QStringLiteral("Units/broken.pas"), "begin x := 1 div 0; end.");
    Start();
    TClient admin = Connect(QStringLiteral("admin"), AdminPassword);
    TClient seller = Connect(QStringLiteral("ivanova"), UserPassword);

    // The lock table between two users.
    const auto lockObject = [](TClient& client, int state, const QString& message,
                               QString* answer = nullptr) {
        // State 1 takes the lock and 0 lets it go. The message travels both ways: the holder's
        // text goes in when the lock is taken, and a refused caller gets that text back in the
        // same slot. `answer` is overwritten on each call, so an old value cannot pass for a new
        // one.
        std::vector<TDispArg> args{TDispArg(Variant(QStringLiteral("DOC-1"))), TDispArg(Variant(state)),
                                   TDispArg::ByRef(Variant(message))};
        const bool result = client.Call("LockObject", args).ToBool();
        if (answer) *answer = args[2].value.ToString();
        return result;
    };
    const QString editing = QStringLiteral("Документ правит администратор");
    QString held;
    EXPECT_TRUE(lockObject(admin, 1, editing));
    EXPECT_FALSE(lockObject(admin, 1, QString())); // locked already, by oneself
    // The seller offers a message of their own, and the answer must be the administrator's, so a
    // refused attempt does not replace the stored text.
    EXPECT_FALSE(lockObject(seller, 1, QStringLiteral("мой"), &held));
    EXPECT_EQ(held, editing);
    EXPECT_FALSE(lockObject(seller, 2, QString(), &held));
    EXPECT_EQ(held, editing);
    EXPECT_FALSE(lockObject(seller, 0, QString())); // another user's lock stays
    EXPECT_TRUE(lockObject(admin, 0, QString()));
    EXPECT_TRUE(lockObject(admin, 0, QString())); // nothing left to let go of
    EXPECT_TRUE(lockObject(seller, 1, QString()));
    EXPECT_FALSE(lockObject(admin, 2, QString(), &held));
    EXPECT_EQ(held, QStringLiteral("DOC-1")); // an empty message is stored as the object's ID

    // Number series step on across sessions.
    EXPECT_EQ(admin.Call("NextNumerator", {TDispArg(Variant(QStringLiteral("INV")))}).ToString(),
              QStringLiteral("INV-1"));
    // Both sessions draw from one counter: the administrator got INV-1, so the seller must get
    // INV-2 and not a second INV-1.
    EXPECT_EQ(seller.Call("NextNumerator", {TDispArg(Variant(QStringLiteral("INV")))}).ToString(),
              QStringLiteral("INV-2"));
    std::vector<TDispArg> codes{TDispArg::ByRef(Variant())};
    seller.Call("GetNumeratorList", codes);
    EXPECT_EQ(Strings(codes[0].value), QStringList{QStringLiteral("INV")});

    // A message from one session reaches the other.
    const QString sellerID = seller.session->Info("UserID");
    admin.Call("SendData", {TDispArg(Variant(QStringLiteral("Привет"))), TDispArg(Variant(sellerID)),
                            TDispArg(Variant(3)), TDispArg(Variant(QStringLiteral("данные")))});
    std::vector<TDispArg> receive{TDispArg::ByRef(Variant(QString())),
                                  TDispArg::ByRef(Variant(QString())),
                                  TDispArg::ByRef(Variant::FromDate(0)),
                                  TDispArg::ByRef(Variant(0)),
                                  TDispArg::ByRef(Variant()),
                                  TDispArg(Variant(true))};
    // The result is 1 while a message is waiting and 0 once it has been taken, so the second call
    // with the same vector shows that a message is delivered only once.
    EXPECT_EQ(seller.Call("ReceiveData", receive).ToInt(), 1);
    EXPECT_EQ(receive[0].value.ToString(), QStringLiteral("Привет"));
    EXPECT_EQ(receive[1].value.ToString(), admin.session->Info("UserID"));
    EXPECT_EQ(receive[3].value.ToInt(), 3);
    EXPECT_EQ(receive[4].value.ToString(), QStringLiteral("данные"));
    EXPECT_EQ(seller.Call("ReceiveData", receive).ToInt(), 0);

    // The seller's error report reaches the mailbox, its secrets masked.
    seller.Call("SendError", {TDispArg(Variant(QStringLiteral("broken.pas"))),
                              TDispArg(Variant(QStringLiteral("Деление на ноль"))), TDispArg(Variant(9)),
                              TDispArg(Variant(1)),
                              TDispArg(Variant::ArrayOf({Variant(QStringLiteral("Свободно=100"))}))});
    // ASSERT guards the next line, which takes the first mail and would read past an empty list if
    // none had come.
    ASSERT_TRUE(sink.WaitForMail(1)) << site.Output().toStdString();
    const TReceivedMail mail = sink.Mail()[0];
    EXPECT_TRUE(mail.Headers.contains("Subject: Error"));
    EXPECT_TRUE(mail.Headers.contains("From: mailer (ServerHost.EXE) <server@site.test>"))
        << mail.Headers.toStdString();
    const QStringList body = mail.Text().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // The section is compared from its header to the end of the mail, so nothing may follow the
    // client's memory lines. Empty lines were dropped by the split and do not count. The client
    // sent only "broken.pas"; the server must have turned it into the full path.
    const qsizetype error = body.indexOf(QStringLiteral("[ERROR]"));
    ASSERT_GE(error, 0) << body.join(u'\n').toStdString();
    EXPECT_TRUE(body.contains(QStringLiteral("ConnectName=CT_CONSOLE")));
    EXPECT_EQ(body.mid(error),
              (QStringList{QStringLiteral("[ERROR]"),
                           QStringLiteral("UnitFile=") + UnitsPath(QStringLiteral("broken.pas")),
                           QStringLiteral("Description=Деление на ноль"), QStringLiteral("CharNo=9"),
                           QStringLiteral("LineNo=1"), QStringLiteral("[CLIENT_MEMORY]"),
                           QStringLiteral("Свободно=100")}));
    for (const char* name : {"ServerHost.ini", "TreeInfo.tmp", "dbconnect.ini", "broken.pas"})
        EXPECT_TRUE(mail.Attachment(QString::fromLatin1(name))) << name;
    // The loop above only records a missing attachment and goes on, so this stops the test before
    // the result is dereferenced.
    ASSERT_TRUE(mail.Attachment(QStringLiteral("ServerHost.ini")));
    EXPECT_TRUE(mail.Attachment(QStringLiteral("ServerHost.ini"))->Data.contains("UserPassword=***"));
    // All parts are searched, not just the two ini files. The database password sits inside a
    // longer connection string, so masking has to reach into a value and not only replace whole
    // ones.
    for (const TMailPart& part : mail.Parts) {
        EXPECT_FALSE(part.Data.contains(SmtpPassword.toUtf8())) << part.FileName.toStdString();
        EXPECT_FALSE(part.Data.contains(DatabasePassword)) << part.FileName.toStdString();
    }
    EXPECT_FALSE(site.Output().contains(SmtpPassword));
}

// A scheduled unit whose procedure fails: the server library writes the failure through its
// logging category, which the program routes into its log file with the time and the thread.
TEST_F(SessionServices, AFailingScheduledProcedureIsLoggedWithItsReason) {
    // Running the unit only registers CloseDay with the module; the exception is raised later,
    // when the schedule executes the procedure.
    site.Write(QStringLiteral("Units/nightly.pas"), R"(
var M, P;

procedure CloseDay(Sender, Params; var Result, OwnerData);
begin
  raise Exception.Create('Склад закрыт на инвентаризацию');
end;

begin
  M := TQzDataModule.Create(nil);
  P := M.Procedures.Add;
  P.ProcName := 'CloseDay';
  P.OnExecute := 'CloseDay';
end.
)");
    Start();
    TClient admin = Connect(QStringLiteral("admin"), AdminPassword);
    // 60 * 60 * 1000 ms. The second run is an hour away, far beyond the two-minute wait below, so
    // the line found comes from the first run.
    constexpr int HourlyMs = 3600000;
    admin.Call("RunUnit", {TDispArg(Variant(QStringLiteral("nightly.pas"))), TDispArg(Variant()),
                           TDispArg(Variant(false)), TDispArg(Variant(0)), TDispArg(Variant(HourlyMs))});

    // The first run fails at once; its line is there as soon as the thread wrote it.
    const QString procedure = QStringLiteral("процедура CloseDay завершена с ошибкой: ");
    QString line;
    // Reads the whole log again every 20 ms until a line with the procedure's failure appears or
    // 120 seconds pass. If several lines match, the last one is kept.
    for (QDeadlineTimer deadline(120000); line.isEmpty() && !deadline.hasExpired(); QThread::msleep(20)) {
        const QStringList lines =
            QString::fromUtf8(site.Read(QStringLiteral("Log/ServerHost.log"))).split(u'\n');
        for (const QString& l : lines)
            if (l.contains(procedure)) line = l;
    }
    ASSERT_FALSE(line.isEmpty()) << site.Output().toStdString();
    // "date-time: vorna.srvcore [поток N]: Процесс <unit>: процедура CloseDay завершена с ошибкой: reason"
    const QRegularExpression shape(
        QStringLiteral("^.*\\d\\d:\\d\\d: vorna\\.srvcore \\[поток \\d+\\]: Процесс \\S*nightly\\.pas: "));
    EXPECT_TRUE(shape.match(line).hasMatch()) << line.toStdString();
    EXPECT_TRUE(line.contains(QStringLiteral("Склад закрыт на инвентаризацию"))) << line.toStdString();
}

} // namespace
