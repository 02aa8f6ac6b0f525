// The catalog store over real catalog files and a real "contents.cds": which server files it
// serves, who receives which catalog (the administrator, a role's user, simple login, design),
// role catalogs saved and replaced, names that would leave the contents folder, and a corrupt
// store file.

#include "srvcore/QzAppServerContents.h"
#include "srvcore/PasswordHash.h"
#include "srvcore/QzAppServerManager.h"
#include "srvcore/QzAppServerSecurity.h"

#include <catalog/QzContents.h>
#include <corelib/ConsoleSettings.h>
#include <corelib/GuidForms.h>
#include <corelib/VarContents.h>
#include <dataset/ClientDataSet.h>

#include "support/IsolatedSettings.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// Runs the catalog store on real files under an install root that each test has to itself. SetUp
// writes one catalog under the store's key, one under another key, a broken one and a plain text
// file; MakeStores then starts the security store and, after it, the contents store. The files
// have to be there first, because the contents store learns its server files when it is
// initialized. What a user gets depends on the roles and links kept in the security store. A
// delivered blob is a 16-byte key followed by the catalog's bytes.
const TGUID StoreKey = Qz_INTERNAL_GUID;
// Any key other than StoreKey will do: it makes Other.svr a sound catalog that this store cannot
// load.
const TGUID OtherKey = TGUID::Parse("{11111111-2222-3333-4444-555555555555}");

// The three GUIDs are put together freely, without a login, so a test can claim a role or
// enterprise the user does not have.
TUserInfo Info(const TGUID& user, const TGUID& role, const TGUID& enterprise) {
    TUserInfo info;
    info.UserID = user;
    info.RoleID = role;
    info.EnterpriseID = enterprise;
    return info;
}

// An empty or null variant gives no bytes, so a refused delivery fails a comparison instead of
// being read as a blob.
QByteArray Bytes(const Variant& blob) {
    return blob.IsEmptyOrNull() ? QByteArray() : blob.Bytes();
}

// The stores, the password settings and the install root are shared by the whole process, so all
// that SetUp changes has to be put back in TearDown.
class CatalogStore : public IsolatedSettings {
protected:
    void SetUp() override {
        IsolatedSettings::SetUp();
        // Read only after the base class has set up its own settings, and kept for TearDown to
        // restore.
        m_savedRoot = DeskClientSettings().Value(TDeskValue::InstallRoot);
        DeskClientSettings().SetValue(TDeskValue::InstallRoot, Root());
        // Few rounds keep password hashing quick in tests; TearDown returns to
        // PasswordHashIterations.
        SetPasswordHashRounds(1000);
        // Has to be set before a security store is made, as that store's "admin" then logs in with
        // it.
        SetInitialAdminPassword(QStringLiteral("admin-pw"));
        ASSERT_TRUE(QDir().mkpath(Folder()));
        WriteCatalog("Main.svr", StoreKey, "Главный");
        WriteCatalog("Other.svr", OtherKey, "Чужой ключ");
        QFile junk(Folder() + "Broken.svr");
        ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
        junk.write("QFTC but nothing after");
        junk.close();
        QFile secret(Folder() + "notes.txt");
        ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
        secret.write("not a catalog");
    }
    // The stores end before the settings they were made under are put back, contents first, in
    // reverse order of their making. A test that has already ended its stores comes through here
    // too, so the finalizers must accept that there is none.
    void TearDown() override {
        FinalizeAppServerContents();
        FinalizeAppServerSecurity();
        SetInitialAdminPassword(QString());
        SetPasswordHashRounds(PasswordHashIterations);
        DeskClientSettings().SetValue(TDeskValue::InstallRoot, m_savedRoot);
        IsolatedSettings::TearDown();
    }

    // Worked out again on each call from the install root, so it is right only after SetUp has set
    // that root. File names are joined to it directly, so it must end with a separator.
    QString Folder() const { return DeskClientSettings().GetCommonFullPath(int(TDeskValue::ContentsDir)); }

    void WriteCatalog(const QString& name, const TGUID& key, const QString& caption) {
        TQzContents contents;
        contents.SetCaption(QString::fromUtf8(caption.toUtf8()));
        // SaveToFile asks for the key through this callback, so it has to be in place before the
        // save; the key is captured by value.
        contents.OnGetCryptGUID = [key](TObject*, TGUID& guid) { guid = key; };
        contents.SaveToFile(Folder() + name);
    }

    QByteArray FileBytes(const QString& name) const {
        QFile f(Folder() + name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // The server's two stores, with an enterprise, a role and a user in it.
    void MakeStores() {
        m_security = InitializeAppServerSecurity(QString(), StoreKey);
        ASSERT_NE(m_security, nullptr);
        // Each Edit call puts the new record's GUID into its last argument, so the enterprise must
        // be made before the roles that name it.
        m_security->EditEnterprise("E", "", 0, m_enterprise);
        m_security->EditRole("R", "", m_enterprise, m_role);
        m_security->EditRole("Other", "", m_enterprise, m_otherRole);
        m_security->EditUser("user", "pw", "", 0, 0, 0, 0, 0, 0x80, m_user);
        // Only m_role is linked to the user. m_otherRole stays unlinked on purpose, for the cases
        // that must be refused.
        m_security->AddUserToRole(m_user, m_role, true);
        m_store = InitializeAppServerContents(QString(), [](TObject*, TGUID& guid) { guid = StoreKey; });
        ASSERT_NE(m_store, nullptr);
    }

    // The role is the caller's choice and may be one the user is not linked to; the store has to
    // check that itself.
    TUserInfo User(const TGUID& role) const { return Info(m_user, role, m_enterprise); }
    TUserInfo Admin() const { return Info(ADMIN_GUID, TGUID(), TGUID()); }

    // The user is taken by value, so nothing done through the pointer can reach the entries of a
    // case table.
    bool Get(TUserInfo user, const QString& name, Variant& data, int direct = 0, bool design = false,
             QIODevice* templ = nullptr, TStrings* list = nullptr) {
        return m_store->GetContents(ctDefault, &user, name, list, direct, data, templ, false, design);
    }

    QString m_savedRoot;
    TQzAppServerSecurity* m_security = nullptr;
    TQzAppServerContents* m_store = nullptr;
    TGUID m_enterprise, m_role, m_otherRole, m_user;
};

TEST_F(CatalogStore, ServesTheServerFilesThatLoadWithItsKey) {
    MakeStores();
    TStringList list;
    // The listed names are in upper case, while ContentFiles gives the same file in lower case;
    // lookups accept any case.
    m_store->GetAllowedContentList(&list, false);
    EXPECT_EQ(list.ToStringList(), QStringList{"MAIN.SVR"});
    // The three questions have to agree: a served file answers 3 and true twice, and a file with
    // another key, a broken or a missing one answers 0 and false twice.
    struct Case {
        const char* name;
        int available;
    } cases[] = {{"main.SVR", 3}, {"Main.svr", 3}, {"Other.svr", 0}, {"Broken.svr", 0}, {"nothing.svr", 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(m_store->IsSVRAvailable(c.name, ctDefault), c.available) << c.name;
        EXPECT_EQ(m_store->IsSVRDesignAvailable(c.name, ctDefault), c.available == 3) << c.name;
        EXPECT_EQ(m_store->CheckAllowedContents(c.name), c.available == 3) << c.name;
    }
    EXPECT_EQ(m_store->ContentFiles(), QStringList{"main.svr"});
    const std::unique_ptr<TCustomQzContents> native = m_store->CreateNativeContents("main.svr", ctDefault);
    ASSERT_NE(native, nullptr);
    EXPECT_EQ(native->GetCaption(), QString::fromUtf8("Главный"));
    // A file that exists but does not load with the store's key gives null, not an error, so
    // callers have to test the pointer.
    EXPECT_EQ(m_store->CreateNativeContents("Other.svr", ctDefault), nullptr);
    // Files added later are served after the next Initialize.
    WriteCatalog("Late.svr", StoreKey, "Поздний");
    // The list of files dates from the last Initialize, so a catalog copied into the folder is
    // unknown until then.
    EXPECT_EQ(m_store->IsSVRAvailable("Late.svr", ctDefault), 0);
    m_store->Initialize();
    EXPECT_EQ(m_store->IsSVRAvailable("Late.svr", ctDefault), 3);
}

TEST_F(CatalogStore, WhoReceivesWhichCatalog) {
    MakeStores();
    QBuffer catalog;
    catalog.setData(QByteArray("role catalog bytes"));
    QBuffer templ;
    templ.setData(QByteArray("template"));
    ASSERT_TRUE(m_store->SaveContents(m_role, "main.svr", &catalog, &templ));

    Variant data;
    // The administrator without a profile: the server file, keyed with the store key.
    ASSERT_TRUE(Get(Admin(), "Main.svr", data));
    // The key is the raw memory of the TGUID, 16 bytes; what follows is the file exactly as it
    // lies on disk.
    EXPECT_EQ(Bytes(data).left(16), QByteArray(reinterpret_cast<const char*>(&StoreKey), 16));
    EXPECT_EQ(Bytes(data).mid(16), FileBytes("Main.svr"));
    // In any profile he chose, of a role he is no member of or of one without a record.
    for (const TGUID& role : {m_role, m_otherRole}) {
        // Cleared on each round, so the blob of the round before cannot pass for a new answer.
        data = Variant();
        // For m_role a role catalog was saved above, yet the administrator still gets the server
        // file.
        ASSERT_TRUE(Get(Info(ADMIN_GUID, role, m_enterprise), "Main.svr", data));
        EXPECT_EQ(Bytes(data).left(16), QByteArray(reinterpret_cast<const char*>(&StoreKey), 16));
        EXPECT_EQ(Bytes(data).mid(16), FileBytes("Main.svr"));
    }
    // A missing server file is an error for the administrator.
    EXPECT_THROW(Get(Admin(), "Gone.svr", data), Exception);

    // A user of the role: the role's catalog under the built-in key, and its template.
    QBuffer got;
    // Open for writing because the store puts the template into this device.
    got.open(QIODevice::ReadWrite);
    ASSERT_TRUE(Get(User(m_role), "MAIN.SVR", data, 0, false, &got));
    EXPECT_EQ(Bytes(data).left(16), QByteArray(reinterpret_cast<const char*>(&Qz_INTERNAL_GUID), 16));
    EXPECT_EQ(Bytes(data).mid(16), QByteArray("role catalog bytes"));
    EXPECT_EQ(got.data(), QByteArray("template"));

    struct Case {
        const char* name;
        TUserInfo user;
        QString file;
        int direct;
        bool design;
        bool served;
    };
    // A new GUID that no user record has.
    const TGUID stranger = CreateGUID();
    // For a role's catalog user, role, enterprise and record must all fit, and each of the first
    // refusals breaks one of them. Simple login skips the role but serves listed files only. Names
    // holding a path are refused even for the administrator, although "../Contents/Main.svr" leads
    // to a file that is served under its plain name.
    const Case cases[] = {
        {"a role without a record", User(m_otherRole), "Main.svr", 0, false, false},
        {"a role the user is not linked to", Info(m_user, m_otherRole, m_enterprise), "Main.svr", 0, false,
         false},
        {"a role of another user", Info(stranger, m_role, m_enterprise), "Main.svr", 0, false, false},
        {"the right role in another enterprise", Info(m_user, m_role, CONTROLLING_GUID), "Main.svr", 0, false,
         false},
        {"simple login: the server file", User(m_otherRole), "Main.svr", 1, false, true},
        {"simple login: a file not served", User(m_otherRole), "notes.txt", 1, false, false},
        {"simple login: a file of another key", User(m_otherRole), "Other.svr", 1, false, false},
        {"a name leaving the folder", Admin(), "../Contents/Main.svr", 0, false, false},
        {"an absolute name", Admin(), Folder() + "Main.svr", 0, false, false},
        {"design by the administrator", Admin(), "main.svr", 0, true, true},
        {"design by the administrator in a profile", Info(ADMIN_GUID, m_role, m_enterprise), "main.svr", 0,
         true, true},
        {"design by a role's user", User(m_role), "main.svr", 0, true, false},
        {"design of a file not listed", Admin(), "notes.txt", 0, true, false},
    };
    for (const Case& c : cases) {
        // Starts as 1, not null, so a refusal has to clear the variant itself; an untouched one
        // would count as delivered.
        data = Variant(1);
        EXPECT_EQ(Get(c.user, c.file, data, c.direct, c.design), c.served) << c.name;
        EXPECT_EQ(!data.IsNull(), c.served) << c.name;
    }
    // The delivered name is listed for the default kind.
    TStringList list;
    ASSERT_TRUE(Get(User(m_role), "Main.svr", data, 0, false, nullptr, &list));
    // The name is listed as it was asked for, not in the upper case of the stored record.
    EXPECT_EQ(list.ToStringList(), QStringList{"Main.svr"});
}

TEST_F(CatalogStore, RoleCatalogsAreSavedReplacedAndDeleted) {
    MakeStores();
    QBuffer first, second, onlyTemplate;
    first.setData("first");
    second.setData("second");
    onlyTemplate.setData("T");
    // With neither a catalog nor a template there is nothing to save, and no record is made.
    EXPECT_FALSE(m_store->SaveContents(m_role, "Main.svr", nullptr, nullptr));
    ASSERT_TRUE(m_store->SaveContents(m_role, "Main.svr", &first, nullptr));
    // The name differs only in case, so it meets the same record.
    ASSERT_TRUE(m_store->SaveContents(m_role, "main.svr", &second, nullptr));
    TClientDataSet file;
    // Read while the store is still running: each save reaches the file at once, not when the
    // store ends.
    file.LoadFromFile(SecurityFilePath(ContentsFileName));
    ASSERT_EQ(file.RecordCount(), 1) << "the second save replaced the first";
    EXPECT_EQ(file.FieldByName("BaseFileName")->AsString(), "MAIN.SVR");
    EXPECT_EQ(file.FieldByName("ContentData")->AsBytes(), QByteArray("second"));
    // The mask drops the owner's bits; none of the rights for the group or for others may be left.
    EXPECT_EQ(QFile::permissions(SecurityFilePath(ContentsFileName)) &
                  (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup |
                   QFileDevice::WriteOther),
              QFileDevice::Permissions());

    // Only a template: the catalog is empty, so the blob is the key alone.
    ASSERT_TRUE(m_store->SaveContents(m_role, "Main.svr", nullptr, &onlyTemplate));
    Variant data;
    ASSERT_TRUE(Get(User(m_role), "Main.svr", data));
    // 16 is the key with nothing behind it: saving without a catalog emptied the "second" stored
    // before.
    EXPECT_EQ(Bytes(data).size(), 16);

    // The whole table goes out and comes back.
    const Variant table = m_store->GetSecurityData(TSecurityType::stContents, 0);
    // This store answers for the contents table only; for users it gives an empty variant.
    EXPECT_TRUE(m_store->GetSecurityData(TSecurityType::stUser, 0).IsEmpty());
    EXPECT_TRUE(m_store->DeleteContents(m_role, "MAIN.SVR"));
    // Deleting what is already gone succeeds too, so a caller may repeat it.
    EXPECT_TRUE(m_store->DeleteContents(m_role, "MAIN.SVR"));
    EXPECT_FALSE(Get(User(m_role), "Main.svr", data));
    EXPECT_TRUE(m_store->SetSecurityData(TSecurityType::stContents, 0, table));
    EXPECT_TRUE(Get(User(m_role), "Main.svr", data));
    // A table type of another store is turned down with false, while the right type with a table
    // of the wrong shape throws. In both cases the present records have to stay.
    EXPECT_FALSE(m_store->SetSecurityData(TSecurityType::stRole, 0, table));
    EXPECT_THROW(m_store->SetSecurityData(TSecurityType::stContents, 0,
                                          m_security->GetSecurityData(TSecurityType::stRole, 0)),
                 ESecurityStoreError);
    EXPECT_TRUE(Get(User(m_role), "Main.svr", data)) << "a refused table changes nothing";
    // What survives a restart.
    FinalizeAppServerContents();
    // The old pointer died with the finalize, so m_store must be set again; the new store has only
    // the file to read from.
    m_store = InitializeAppServerContents(QString(), [](TObject*, TGUID& guid) { guid = StoreKey; });
    ASSERT_NE(m_store, nullptr);
    EXPECT_TRUE(Get(User(m_role), "Main.svr", data));
}

TEST_F(CatalogStore, TheServersStoreIsMadeOnceAndACorruptFileIsRefused) {
    MakeStores();
    // The pointer handed out by MakeStores is the process's single store, and making a second one
    // while it lives throws.
    EXPECT_EQ(AppServerContents(), m_store);
    EXPECT_THROW(InitializeAppServerContents(QString(), nullptr), Exception);
    FinalizeAppServerContents();
    {
        // The inner block closes the file, so the bytes are written out before the store tries to
        // read them.
        QFile f(SecurityFilePath(ContentsFileName));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("corrupt");
    }
    EXPECT_THROW(InitializeAppServerContents(QString(), nullptr), ESecurityStoreError);
    // A failed start leaves no half-made store behind.
    EXPECT_EQ(AppServerContents(), nullptr);
    QFile f(SecurityFilePath(ContentsFileName));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The refused file is left byte for byte as it was; starting afresh over it would lose all the
    // role catalogs it held.
    EXPECT_EQ(f.readAll(), QByteArray("corrupt"));
}

} // namespace

namespace {

TEST_F(CatalogStore, StoresFromAModuleLibrary) {
    // VORNA_TEST_LIBS_DIR must be a string literal set by the build, as it is joined to the file
    // name at compile time.
    const QString library = QStringLiteral(VORNA_TEST_LIBS_DIR "/libstoremod.so");
    TQzAppServerSecurity* security = InitializeAppServerSecurity(library, StoreKey);
    ASSERT_NE(security, nullptr);
    TGUID id;
    int weight = 0;
    Variant profile;
    // The password is the one from SetUp, so a store that comes from a library must follow the
    // same initial password as a built-in one.
    QString error, hint;
    EXPECT_TRUE(security->CheckUser("admin", "admin-pw", id, weight, profile, error, hint))
        << error.toStdString();
    TQzAppServerContents* contents =
        InitializeAppServerContents(library, [](TObject*, TGUID& guid) { guid = StoreKey; });
    ASSERT_NE(contents, nullptr);
    EXPECT_EQ(contents->IsSVRAvailable("Main.svr", ctDefault), 3);
    // Both stores have to end before the next library is tried, since a store still running would
    // stop a new one from being made.
    FinalizeAppServerContents();
    FinalizeAppServerSecurity();
    // A library whose modules hold no store gives none.
    const QString other = QStringLiteral(VORNA_TEST_LIBS_DIR "/libsalesmod.so");
    // Null and no exception: callers have to check the pointer before they use the store.
    EXPECT_EQ(InitializeAppServerSecurity(other, StoreKey), nullptr);
    EXPECT_EQ(InitializeAppServerContents(other, nullptr), nullptr);
}

} // namespace
