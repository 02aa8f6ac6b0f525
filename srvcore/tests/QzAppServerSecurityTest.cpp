// The security store over real store files in a fresh system-data folder: the first start and its
// administrator, logins against their day, time and date windows, old scrambled passwords,
// password change, editing, whole tables, and store files that are corrupt.

#include "srvcore/QzAppServerSecurity.h"
#include "srvcore/PasswordHash.h"
#include "srvcore/QzAppServerManager.h"
#include "srvcore/SecurityDefs.h"

#include <corelib/ConsoleSettings.h>
#include <corelib/GuidForms.h>
#include <corelib/SimpleCrypt.h>
#include <dataset/ClientDataSet.h>
#include <dataset/Params.h>
#include <variant/SysUtils.h>

#include "support/IsolatedSettings.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// Runs the security store against real files and reads back what it kept, with two tests of
// password hashing on its own. The fixture points the install root at a test folder; Open links
// client datasets to a new store and initialises it, and Login then asks CheckUser under a clock
// the test sets. A second Open drops the store and reads the files anew, which is how tests prove
// that a change was saved. The install root, the initial administrator password and the hash
// rounds hold for the whole process, so SetUp sets them and TearDown puts them back.
QString Q(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Time as a fraction of a day, the way TDateTime keeps it: 6:00 is 21600 / 86400 = 0.25.
double TimeOf(int h, int m, int s = 0) {
    return (h * 3600 + m * 60 + s) / 86400.0;
}

// Whole days since 30 December 1899, day zero of TDateTime, so 1 January 1900 gives 2.
double DateOf(const QDate& d) {
    return double(QDate(1899, 12, 30).daysTo(d));
}

class SecurityStore : public IsolatedSettings {
protected:
    void SetUp() override {
        // The base goes first: Root(), used two lines further down, belongs to the isolated
        // settings it prepares.
        IsolatedSettings::SetUp();
        // Has to be read before the next line overwrites it; TearDown writes it back.
        m_savedRoot = DeskClientSettings().Value(TDeskValue::InstallRoot);
        DeskClientSettings().SetValue(TDeskValue::InstallRoot, Root());
        SetInitialAdminPassword(QStringLiteral("first-admin"));
        SetPasswordHashRounds(1000); // the full count is for the site, not for every test login
    }
    void TearDown() override {
        // The store goes before the datasets, because its links point at them.
        m_store.reset();
        m_dataSets.clear();
        SetInitialAdminPassword(QString());
        // Called for its side effect: taking the password clears it, so one generated in this test
        // is not found by the next.
        TakeGeneratedAdminPassword();
        SetPasswordHashRounds(PasswordHashIterations);
        DeskClientSettings().SetValue(TDeskValue::InstallRoot, m_savedRoot);
        IsolatedSettings::TearDown();
    }

    // A built-in store as the server makes it: four client datasets over the store files.
    TQzAppServerSecurity& Open() {
        // Releases the old store ahead of its datasets, as TearDown does. A reference returned by
        // an earlier Open is dead from here on.
        m_store.reset();
        m_dataSets.clear();
        m_store.reset(new TQzAppServerSecurity());
        TDataLinkPersistent* links[] = {&m_store->Users(), &m_store->Roles(), &m_store->Enterprises(),
                                        &m_store->UserLinks()};
        for (TDataLinkPersistent* link : links) {
            m_dataSets.push_back(std::make_unique<TClientDataSet>());
            link->SetDataSet(m_dataSets.back().get());
        }
        // The links need their datasets before this call, which makes missing files and reads the
        // existing ones. It throws when a file is corrupt, and then the clock below is not set.
        m_store->Initialize();
        // The lambda reads m_now at each check, so a test moves time by assigning m_now and does
        // not need to reopen the store.
        m_store->Clock = [this] { return m_now; };
        return *m_store;
    }

    // The path depends on the install root, so it is right only after SetUp has moved the root.
    QString File(const QString& name) const { return SecurityFilePath(name); }

    // For tests that care only about the verdict and its text. The error is copied on success too,
    // so a caller can check that a good login leaves it empty.
    bool Login(const QString& user, const QString& password, QString* error = nullptr) {
        TGUID id;
        int weight = 0;
        Variant profile;
        QString text, hint;
        const bool ok = m_store->CheckUser(user, password, id, weight, profile, text, hint);
        if (error) *error = text;
        return ok;
    }

    QDateTime m_now{QDate(2026, 12, 14), QTime(12, 0)}; // a Monday
    // Reset by hand in TearDown and Open: members are destroyed in reverse order of declaration,
    // so by itself the list of datasets below would go first, while the store still has links to
    // them.
    std::unique_ptr<TQzAppServerSecurity, TComponentDeleter> m_store;
    std::vector<std::unique_ptr<TClientDataSet>> m_dataSets;
    QString m_savedRoot;
};

TEST_F(SecurityStore, FirstStartMakesEveryFileOwnerOnlyAndAnAdministratorWithAPassword) {
    // Takes back the password given by SetUp, so that the store has to generate one.
    SetInitialAdminPassword(QString());
    TQzAppServerSecurity& store = Open();
    for (const QString& name :
         {UsersFileName, RolesFileName, EnterprisesFileName, UserLinksFileName, ContentsFileName}) {
        ASSERT_TRUE(QFile::exists(File(name))) << name.toStdString();
        // Masks out reading and writing for the owner and requires that nothing is left. The User
        // flags are masked as well because Qt reports the current user's rights separately from
        // the owner's. A file with mode 0644 would leave ReadGroup and ReadOther and fail.
        EXPECT_EQ(QFile::permissions(File(name)) & ~(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                     QFileDevice::ReadUser | QFileDevice::WriteUser),
                  QFileDevice::Permissions())
            << name.toStdString();
    }
    // Taking the password also clears it, so the second call below answers an empty string.
    const QString generated = TakeGeneratedAdminPassword();
    ASSERT_EQ(generated.size(), 16);
    EXPECT_TRUE(TakeGeneratedAdminPassword().isEmpty()) << "shown once";

    TClientDataSet users;
    // Loads the file into a dataset of its own, so the checks see what is on disk and not the
    // store's memory.
    users.LoadFromFile(File(UsersFileName));
    ASSERT_EQ(users.RecordCount(), 1);
    EXPECT_EQ(users.FieldByName("ID")->AsString(), GUIDToString(ADMIN_GUID));
    EXPECT_EQ(users.FieldByName("Name")->AsString(), "admin");
    EXPECT_TRUE(IsPasswordHash(users.FieldByName("Password")->AsString()));
    QFile file(File(UsersFileName));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Searches the raw bytes of the whole file, so the plain password would be found in whatever
    // field it stood.
    EXPECT_FALSE(file.readAll().contains(generated.toUtf8()));

    TClientDataSet enterprises;
    enterprises.LoadFromFile(File(EnterprisesFileName));
    ASSERT_EQ(enterprises.RecordCount(), 1);
    EXPECT_EQ(enterprises.FieldByName("Name")->AsString(), "VORNA Domain");

    EXPECT_FALSE(Login("admin", ""));
    EXPECT_TRUE(Login("admin", generated));
    QString error;
    // Names are compared with case, so "Admin" is an unknown user although the password is right.
    EXPECT_FALSE(Login("Admin", generated, &error));
    EXPECT_EQ(error, _SLoginPass) << "an unknown name is told what a wrong password is";
    (void)store;
}

TEST(PasswordHash, HashesVerifyInConstantTimeAndMalformedOnesNeverMatch) {
    // A stored hash has the form $pbkdf2-sha256$rounds$salt$digest, with salt and digest in
    // base64. It carries its own round count, so it can be verified whatever count is set for new
    // hashes.
    const QString hash = HashPassword(QString::fromUtf8("пароль"), 1000);
    EXPECT_TRUE(hash.startsWith("$pbkdf2-sha256$1000$"));
    // Each call draws a new salt, so equal passwords give different texts. Hashes must therefore
    // go through VerifyPassword and not be compared as strings.
    EXPECT_NE(hash, HashPassword(QString::fromUtf8("пароль"), 1000)) << "salted";
    EXPECT_TRUE(VerifyPassword(QString::fromUtf8("пароль"), hash));
    EXPECT_FALSE(VerifyPassword(QString::fromUtf8("Пароль"), hash));
    // Each text breaks one rule: missing parts, zero rounds, a salt that is not base64, a digest
    // of 3 bytes (AAAA) where SHA-256 gives 32, a round count beyond 32 bits, and no prefix at
    // all. The answer must be false, without an exception.
    for (const char* bad : {"$pbkdf2-sha256$", "$pbkdf2-sha256$0$AAAA$AAAA", "$pbkdf2-sha256$1000$!!$AAAA",
                            "$pbkdf2-sha256$1000$AAAA$AAAA", "$pbkdf2-sha256$99999999999$AAAA$AAAA", "plain"})
        EXPECT_FALSE(VerifyPassword("", QString::fromLatin1(bad))) << bad;
    // A count below the floor is raised to it: 5 becomes 1000.
    SetPasswordHashRounds(5);
    EXPECT_EQ(PasswordHashRounds(), 1000);
    // The count is shared by the whole process, and this test has no fixture to restore it.
    SetPasswordHashRounds(PasswordHashIterations);
}

// Stored hashes made elsewhere verify: the published PBKDF2-HMAC-SHA256 vectors and keys on both
// sides of the digest's block size (a longer key is hashed first), salts that end the first
// block exactly or run past it, a zero byte inside the password.
TEST(PasswordHash, DerivesTheStandardBytes) {
    struct Case {
        QByteArray password, salt;
        int iterations;
        const char* hash;
    };
    // SHA-256 works in blocks of 64 bytes. The 64-byte password fits one block, while the one of
    // 65 and the Cyrillic one of 20 x 12 = 240 bytes are hashed before use. PBKDF2 appends a
    // 4-byte block number to the salt, so 60 bytes fill a block exactly and 100 make 104. The
    // password with a zero byte is given its length, 9, because a plain literal would end at the
    // zero.
    const Case cases[] = {
        {"password", "salt", 1, "1205e6fc161dddfb14f8287977a37bcd63783cab6d92f937beb974ae29ac28af"},
        {"password", "salt", 2, "ae47278a53b4057655595c429dcdabb20d3bd8ece4dcaa1d80193424c1e15c69"},
        {"password", "salt", 4096, "c5e99f135ad1f1ab1a7a8b1647f2e6c444cbc2788dc83cdd2b05aa5405d79f43"},
        {"", "s", 3, "e2aea08696ce80c3520b56024002964a54717a34321fa420fbbd022effb6e408"},
        {QByteArray(64, 'x'), "0123456789abcdef", 5,
         "4f051c306dc6633228346016744a78d7ede8d403420afcee8d1ee55db2a0f60d"},
        {QByteArray(65, 'y'), "0123456789abcdef", 5,
         "ca3ea1960bd4ce111831226588d220ce9584de68b76c4275a8798e64b1780447"},
        {QString::fromUtf8("пароль").repeated(20).toUtf8(), QByteArray(60, 's'), 7,
         "f4dff107af9aff46968831581825fc42b1a82ad14512281ba8d466223c518cb0"},
        {QByteArray("pass\0word", 9), QByteArray(100, 'z'), 2,
         "fe075b942ce2bd822bb49ed27d9dbb38a13c83c8be72d20abc773064fbdb7ee1"},
    };
    for (const Case& c : cases) {
        // Builds the text the store would hold: the digest is turned from hex into bytes and then
        // into base64, the salt straight into base64.
        const QString stored = QStringLiteral("$pbkdf2-sha256$%1$%2$%3")
                                   .arg(c.iterations)
                                   .arg(QString::fromLatin1(c.salt.toBase64()),
                                        QString::fromLatin1(QByteArray::fromHex(c.hash).toBase64()));
        const QString password = QString::fromUtf8(c.password);
        EXPECT_TRUE(VerifyPassword(password, stored)) << c.hash;
        // One character more must fail, which shows that the whole password takes part in the
        // comparison.
        EXPECT_FALSE(VerifyPassword(password + u'!', stored)) << c.hash;
    }
}

TEST_F(SecurityStore, AGivenAdministratorPasswordIsUsedAndAnEmptyOneOfAnOldStoreIsReplaced) {
    Open();
    EXPECT_TRUE(Login("admin", "first-admin"));
    // Nothing was generated, because a password had been given.
    EXPECT_TRUE(TakeGeneratedAdminPassword().isEmpty());
    m_store.reset();
    // An older store whose administrator had no password.
    TClientDataSet users;
    users.LoadFromFile(File(UsersFileName));
    // With the change log off, the edit goes straight into the data, and the saved file holds
    // plain rows without pending changes.
    users.SetLogChanges(false);
    // Needs no search: the administrator is the only row of a new store, so the cursor already
    // stands on it.
    users.Edit();
    users.FieldByName("Password")->Clear();
    users.Post();
    SaveStoreFile(users, File(UsersFileName));
    // Has to be set before Open, since Initialize is where the empty administrator password is
    // replaced.
    SetInitialAdminPassword(QStringLiteral("second"));
    Open();
    EXPECT_FALSE(Login("admin", ""));
    EXPECT_TRUE(Login("admin", "second"));
}

// One login attempt and its expected outcome. A null bound means no limit. The five values stand
// in the order of the user table's fields 6 to 10, and error is a short key that the test turns
// into the store's message.
struct WindowCase {
    const char* name;
    QDateTime now;
    Variant beginTime, endTime, beginDate, endDate, dayFlags;
    bool allowed;
    const char* error;
};

TEST_F(SecurityStore, LoginsAreCheckedAgainstDayTimeAndDateWindows) {
    const QDate monday(2026, 12, 14);
    const Variant none = Variant::Null();
    // A time alone: the whole-day part is zero, so 8:00 is stored as one third of a day.
    auto t = [](int h, int m, int s = 0) { return Variant::FromDate(TimeOf(h, m, s)); };
    auto d = [](const QDate& date) { return Variant::FromDate(DateOf(date)); };
    // The last argument counts days from Monday 14 December 2026, so 6 is Sunday the 20th.
    auto at = [&](int h, int m, int s = 0, int day = 0) {
        return QDateTime(monday.addDays(day), QTime(h, m, s));
    };
    // The lowest day bit is Monday and 64 is Sunday; 127 allows the whole week, 0 no day, and null
    // sets no limit. Both ends of a time window are excluded: from 8:00 to 17:00, 8:00:00 is
    // refused and 8:00:01 passes. A begin later than the end runs over midnight, so 22:00 to 6:00
    // admits 23:30 and 5:59:59 but not 12:00. Dates exclude both ends too: a period beginning on
    // the 14th admits logins from the 15th.
    const WindowCase cases[] = {
        {"no bounds", at(3, 0), none, none, none, none, none, true, ""},
        {"day flags 0: disabled", at(12, 0), none, none, none, none, Variant(0), false, "day"},
        {"day flags 127", at(12, 0), none, none, none, none, Variant(127), true, ""},
        {"monday only, on monday", at(12, 0), none, none, none, none, Variant(1), true, ""},
        {"monday only, on sunday", at(12, 0, 0, 6), none, none, none, none, Variant(1), false, "day"},
        {"sunday bit on sunday", at(12, 0, 0, 6), none, none, none, none, Variant(64), true, ""},
        {"at begin exactly", at(8, 0, 0), t(8, 0), t(17, 0), none, none, none, false, "time"},
        {"a second after begin", at(8, 0, 1), t(8, 0), t(17, 0), none, none, none, true, ""},
        {"a second before end", at(16, 59, 59), t(8, 0), t(17, 0), none, none, none, true, ""},
        {"at end exactly", at(17, 0, 0), t(8, 0), t(17, 0), none, none, none, false, "time"},
        {"begin only", at(7, 0), t(8, 0), none, none, none, none, false, "time"},
        {"end only", at(7, 0), none, t(8, 0), none, none, none, true, ""},
        {"overnight, late", at(23, 30), t(22, 0), t(6, 0), none, none, none, true, ""},
        {"overnight, early", at(5, 59, 59), t(22, 0), t(6, 0), none, none, none, true, ""},
        {"overnight, midday", at(12, 0), t(22, 0), t(6, 0), none, none, none, false, "time"},
        {"overnight, at end", at(6, 0), t(22, 0), t(6, 0), none, none, none, false, "time"},
        {"period begins today", at(12, 0), none, none, d(monday), none, none, false, "date"},
        {"period began yesterday", at(12, 0), none, none, d(monday.addDays(-1)), none, none, true, ""},
        {"period ends today", at(12, 0), none, none, none, d(monday), none, false, "date"},
        {"period ends tomorrow", at(12, 0), none, none, none, d(monday.addDays(1)), none, true, ""},
        {"period over", at(12, 0), none, none, d(monday.addDays(-30)), d(monday.addDays(-1)), none, false,
         "date"},
    };
    TQzAppServerSecurity& store = Open();
    TGUID id;
    // The empty id asks for a new user and receives the id made for it. This one user serves all
    // cases; its limits are rewritten for each.
    store.EditUser("ivanov", Q("пароль"), "", 7, 0, 0, 0, 0, 0x80, id);
    for (const WindowCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(store.Users().Locate(id));
        store.Users().Edit();
        const Variant values[] = {c.beginTime, c.endTime, c.beginDate, c.endDate, c.dayFlags};
        // The values go in by position, so the array above must keep the order of fields 6 to 10.
        for (int i = 0; i < 5; ++i)
            store.Users().GetFields(6 + i)->SetValue(values[i]);
        store.Users().Post(true);
        // The store's clock reads this member, so the next login already happens at the time of
        // the case.
        m_now = c.now;
        QString error;
        EXPECT_EQ(Login("ivanov", Q("пароль"), &error), c.allowed);
        // The time message has the moment of the attempt in place of %s, so it is built from the
        // case's own clock. An allowed login expects an empty text.
        const QString expected =
            QString::fromLatin1(c.error) == "day"    ? _SLoginDay
            : QString::fromLatin1(c.error) == "date" ? _SLoginDate
            : QString::fromLatin1(c.error) == "time"
                ? QString(_SLoginTime).replace("%s", TimeToStr(QDateTimeToDateTime(c.now)))
                : QString();
        EXPECT_EQ(error, expected);
        // The administrator is never held by windows.
        if (store.Users().Locate(ADMIN_GUID)) {
            // The administrator gets the same five values, among them day flags 0, which shut out
            // the ordinary user on every day.
            store.Users().Edit();
            for (int i = 0; i < 5; ++i)
                store.Users().GetFields(6 + i)->SetValue(values[i]);
            store.Users().Post(true);
            EXPECT_TRUE(Login("admin", "first-admin"));
        }
    }
}

TEST_F(SecurityStore, WrongPasswordsAndTheWeightAndProfileOfAGoodLogin) {
    TQzAppServerSecurity& store = Open();
    TGUID enterprise, role, user;
    // Order matters: the role needs the id of an existing enterprise, and the link needs the user
    // and the role.
    store.EditEnterprise(Q("Завод"), "", 1, enterprise);
    store.EditRole(Q("Бухгалтер"), "", enterprise, role);
    store.EditUser("petrov", "secret", Q("Петров"), 42, 0, 0, 0, 0, 0x80, user);
    store.AddUserToRole(user, role, true);
    QString error;
    // Near misses of "secret": nothing, a capital letter, a trailing space, the last letter
    // missing. Passwords are compared exactly, without trimming, and each miss gets the same text.
    for (const char* wrong : {"", "Secret", "secret ", "secre"}) {
        EXPECT_FALSE(Login("petrov", wrong, &error)) << wrong;
        EXPECT_EQ(error, _SLoginPass);
    }
    TGUID id;
    int weight = 0;
    Variant profile;
    QString hint;
    error.clear();
    // Calls the store directly, because Login throws away the id, weight, profile and hint that
    // are checked here.
    ASSERT_TRUE(store.CheckUser("petrov", "secret", id, weight, profile, error, hint));
    EXPECT_EQ(id, user);
    EXPECT_EQ(weight, 42);
    EXPECT_EQ(hint, Q("Петров"));
    TQzProfilesTree tree;
    tree.LoadFromVariant(profile);
    // The profile travels as a Variant and is unpacked into a tree. A first child shows that the
    // user's link reached it; a user without links would not prove that.
    ASSERT_NE(tree.GetRootNode()->GetFirstChild(), nullptr);
    EXPECT_TRUE(store.IsRoleMember(user, role, enterprise));
    // Membership counts within the role's own enterprise: the same user and role are refused under
    // another one.
    EXPECT_FALSE(store.IsRoleMember(user, role, CONTROLLING_GUID));
}

TEST_F(SecurityStore, AnOldScrambledPasswordIsAcceptedOnceAndReplacedByAHash) {
    // A users file of an older store: Password 16 characters, scrambled.
    const QString old = EncryptString(DefaultPasswordScrambleKey, QStringLiteral("oldpass"));
    {
        std::vector<TFieldDefRec> layout = UsersFieldDefs;
        // Entry 2 is the Password column, narrowed here to its old width. A hash does not fit in
        // it, so the store has to widen the field before it can replace the password.
        layout[2].Size = OldPasswordFieldSize;
        ASSERT_TRUE(GenerateClientDataSetFile(File(UsersFileName), layout, int(layout.size()) - 1));
        TClientDataSet users;
        users.LoadFromFile(File(UsersFileName));
        users.SetLogChanges(false);
        // Gives only the first four fields: id, name, password and weight. The login limits stay
        // null, so no window gets in the way.
        users.AppendRecord(
            {Variant(GUIDToString(CreateGUID())), Variant("sidorov"), Variant(old), Variant(3)});
        SaveStoreFile(users, File(UsersFileName));
    }
    TQzAppServerSecurity& store = Open();
    EXPECT_FALSE(Login("sidorov", old)) << "the stored text is not a password";
    // The first good login checks the scrambled text and saves a hash in its place.
    EXPECT_TRUE(Login("sidorov", "oldpass"));
    TClientDataSet users;
    users.LoadFromFile(File(UsersFileName));
    ASSERT_TRUE(users.Locate("Name", Variant("sidorov")));
    const QString stored = users.FieldByName("Password")->AsString();
    EXPECT_TRUE(IsPasswordHash(stored));
    // The column now has its full width, and the weight below shows that the rest of the row came
    // through the change.
    EXPECT_EQ(users.FieldByName("Password")->Size(), PasswordFieldSize);
    EXPECT_EQ(users.FieldByName("Weight")->AsInteger(), 3);
    // The same password again, this time checked against the hash.
    EXPECT_TRUE(Login("sidorov", "oldpass"));
    EXPECT_FALSE(Login("sidorov", "other"));
    (void)store;
}

TEST_F(SecurityStore, PasswordChangeWithItsMessages) {
    TQzAppServerSecurity& store = Open();
    TGUID user;
    store.EditUser("kuzmin", "one", "", 0, 0, 0, 0, 0, 0x80, user);
    QString error;
    // An unknown id and a wrong old password get different texts here, unlike a login, where both
    // read the same.
    EXPECT_FALSE(store.ChangePassword(CreateGUID(), "one", "two", error));
    EXPECT_EQ(error, _SLoginUserID);
    EXPECT_FALSE(store.ChangePassword(user, "wrong", "two", error));
    EXPECT_EQ(error, _SChangePass);
    // Cleared first, so the check after the change proves that success writes no text.
    error.clear();
    EXPECT_TRUE(store.ChangePassword(user, "one", "two", error));
    EXPECT_TRUE(error.isEmpty());
    // Reads the files anew, so the new password must have been saved and not only kept in memory.
    Open();
    EXPECT_FALSE(Login("kuzmin", "one"));
    EXPECT_TRUE(Login("kuzmin", "two"));
    // An edit that leaves the password empty keeps it: dialogs never show it back.
    TGUID same = user;
    // Passing the existing id makes this an edit of that user instead of a new one.
    m_store->EditUser("kuzmin", "", Q("новая подсказка"), 5, 0, 0, 0, 0, 0x80, same);
    EXPECT_TRUE(Login("kuzmin", "two"));
}

// A user saved without a password cannot log in with an empty one unless the site allows empty
// passwords, nor can a password be changed to an empty one; the refusal is the text of a wrong
// password, the same for a name that does not exist.
TEST_F(SecurityStore, EmptyPasswordsAreRefusedUnlessTheSiteAllowsThem) {
    TQzAppServerSecurity& store = Open();
    TGUID nopass, user;
    store.EditUser("nopass", "", "", 0, 0, 0, 0, 0, 0x80, nopass);
    store.EditUser("lebedev", "one", "", 0, 0, 0, 0, 0, 0x80, user);
    // The answer is false both for a user without a password and for a name that does not exist,
    // so false does not prove that the user exists.
    EXPECT_FALSE(store.UserHasPassword("nopass"));
    EXPECT_TRUE(store.UserHasPassword("lebedev"));
    EXPECT_FALSE(store.UserHasPassword("nobody"));
    QString error;
    for (const char* name : {"nopass", "lebedev", "nobody"}) {
        EXPECT_FALSE(Login(name, "", &error)) << name;
        EXPECT_EQ(error, _SLoginPass) << name;
    }
    EXPECT_FALSE(store.ChangePassword(user, "one", "", error));
    EXPECT_EQ(error, _SEmptyPassword);
    // The refused change has left the old password in force.
    EXPECT_TRUE(Login("lebedev", "one"));

    // The switch is read at each check, so no reopening is needed. It admits an empty password
    // only where none is stored: lebedev still has one and is refused.
    store.AllowEmptyPasswords = true;
    EXPECT_TRUE(Login("nopass", ""));
    EXPECT_FALSE(Login("lebedev", ""));
    error.clear();
    EXPECT_TRUE(store.ChangePassword(user, "one", "", error)) << error.toStdString();
    EXPECT_TRUE(Login("lebedev", ""));
    store.AllowEmptyPasswords = false;
    // The empty password saved while the switch was on is refused again as soon as it is off.
    EXPECT_FALSE(Login("lebedev", ""));
}

TEST_F(SecurityStore, TheStoreAllowsNoRoleOnItsOwnOnlyItsHandlerDoes) {
    TQzAppServerSecurity& store = Open();
    // Neither id is in the store, so the outcome below depends on the handler alone.
    const TGUID role = CreateGUID(), enterprise = CreateGUID();
    QString error;
    EXPECT_FALSE(store.InternalCheckRole(role, enterprise, error));
    EXPECT_FALSE(store.CheckRole(role, enterprise, error));
    // The handler refuses by writing a text; leaving the text empty allows the role.
    store.OnCheckRole = [&](const TGUID& r, const TGUID&, QString& text) {
        if (r != role) text = Q("Роль недоступна");
    };
    EXPECT_TRUE(store.CheckRole(role, enterprise, error));
    // The ids are swapped, so the handler gets one that is not the allowed role.
    EXPECT_FALSE(store.CheckRole(enterprise, role, error));
    EXPECT_EQ(error, Q("Роль недоступна"));
}

TEST_F(SecurityStore, EditingRulesAndTheirTexts) {
    TQzAppServerSecurity& store = Open();
    TGUID a, b, r1, r2, r3;
    store.EditEnterprise("A", "", 0, a);
    store.EditEnterprise("B", "", 0, b);
    TGUID again;
    // The inner try checks the message and throws again, so that EXPECT_THROW still sees the
    // exception.
    EXPECT_THROW(
        try { store.EditEnterprise("A", "", 0, again); } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), Q("Запись A уже существует"));
            throw;
        },
        Exception);
    store.EditRole("R", "", a, r1);
    // A role name is unique only within its enterprise: "R" may stand in both A and B, but a
    // second "R" in A is refused.
    store.EditRole("R", "", b, r2);
    EXPECT_THROW(store.EditRole("R", "", a, r3), ESecurityStoreError);
    // A role cannot be made under an enterprise the store does not have.
    EXPECT_THROW(store.EditRole("X", "", CreateGUID(), r3), ESecurityStoreError);
    TGUID nameless;
    EXPECT_THROW(store.EditUser("", "", "", 0, 0, 0, 0, 0, 0, nameless), ESecurityStoreError);
    try {
        store.DeleteUser(ADMIN_GUID);
        // Reached only if the deletion did not throw, which would otherwise pass unnoticed.
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), Q("Удалить учетную запись Администратора невозможно"));
    }
    EXPECT_TRUE(Login("admin", "first-admin"));
    try {
        store.DeleteRole(CreateGUID());
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), Q("Запись не найдена"));
    }

    // A user with day flags 128 gets an empty field; a RoleID already linked answers false
    // although the user was saved.
    TParams params;
    params.CreateParam(TFieldType::ftString, "Password", TParamType::ptInput)->SetAsString("pw");
    params.CreateParam(TFieldType::ftInteger, "DayFlags", TParamType::ptInput)->SetAsInteger(128);
    params.CreateParam(TFieldType::ftString, "RoleID", TParamType::ptInput)->SetAsString(GUIDToString(r1));
    // An empty id makes a new user. The RoleID parameter links that user to the role in the same
    // call.
    EXPECT_TRUE(store.EditSecurityObject(TSecurityType::stUser, TGUID(), "novikov", params));
    params.ParamByName("Password")->SetAsString("pw2");
    TGUID novikov;
    ASSERT_TRUE(store.Users().Locate(QStringLiteral("novikov")));
    // The call above did not return the new id, so it is read from the first field of the located
    // row.
    novikov = FieldValueToGUID(store.Users().GetFields(0));
    EXPECT_TRUE(store.Users().GetFields(10)->IsNull());
    EXPECT_NE(quint32(store.Users().GetFlags()) & 0x80000000u, 0u);
    // The password is saved before the existing link turns the answer to false, as the login with
    // "pw2" shows. A caller must not read false as nothing changed.
    EXPECT_FALSE(store.EditSecurityObject(TSecurityType::stUser, novikov, "novikov", params));
    EXPECT_TRUE(Login("novikov", "pw2"));
    // A RoleID that is not a GUID throws, whereas a repeated one only answers false.
    params.ParamByName("RoleID")->SetAsString("not a guid");
    EXPECT_THROW(store.EditSecurityObject(TSecurityType::stUser, novikov, "novikov", params),
                 ESecurityStoreError);

    // Deleting a user takes its links; the profile no longer lists it.
    EXPECT_TRUE(store.IsRoleMember(novikov, r1, a));
    EXPECT_TRUE(store.DeleteSecurityObject(TSecurityType::stUser, novikov));
    EXPECT_FALSE(store.IsRoleMember(novikov, r1, a));
    EXPECT_FALSE(Login("novikov", "pw2"));
}

TEST_F(SecurityStore, TablesGoOutWithoutPasswordsAndComeBackKeepingThem) {
    TQzAppServerSecurity& store = Open();
    TGUID user;
    store.EditUser("orlov", "pw", "", 1, 0, 0, 0, 0, 0x80, user);
    // The table leaves the store with its Password column emptied, for the administrator as well
    // as for orlov.
    const Variant data = store.GetSecurityData(TSecurityType::stUser, 0);
    TClientDataSet users;
    users.SetData(data);
    EXPECT_EQ(users.RecordCount(), 2);
    for (users.First(); !users.Eof(); users.Next())
        EXPECT_TRUE(users.FieldByName("Password")->IsNull());
    // The table comes back with a new user and a changed weight: the file is replaced, passwords
    // of the users it left empty are kept.
    users.SetLogChanges(false);
    ASSERT_TRUE(users.Locate("Name", Variant("orlov")));
    users.Edit();
    users.FieldByName("Weight")->SetAsInteger(9);
    users.Post();
    // A password in a table that comes in is sent scrambled; the store turns it into a hash before
    // writing the file.
    users.AppendRecord({Variant(GUIDToString(CreateGUID())), Variant("belov"),
                        Variant(EncryptString(DefaultPasswordScrambleKey, QStringLiteral("bb")))});
    EXPECT_TRUE(store.SetSecurityData(TSecurityType::stUser, 0, users.Data()));
    // Opened anew, so the logins below are checked against the replaced file.
    Open();
    EXPECT_TRUE(Login("orlov", "pw"));
    EXPECT_TRUE(Login("admin", "first-admin"));
    EXPECT_TRUE(Login("belov", "bb"));
    TClientDataSet file;
    file.LoadFromFile(File(UsersFileName));
    // Covers both the kept passwords and the new one: no row may be left empty or scrambled.
    for (file.First(); !file.Eof(); file.Next())
        EXPECT_TRUE(IsPasswordHash(file.FieldByName("Password")->AsString()));
    // A table of another layout is refused and changes nothing.
    const Variant roles = m_store->GetSecurityData(TSecurityType::stRole, 0);
    // A roles table is a valid dataset, so it is its layout that is refused. The bytes after it
    // are not a dataset at all.
    EXPECT_THROW(m_store->SetSecurityData(TSecurityType::stUser, 0, roles), ESecurityStoreError);
    EXPECT_THROW(m_store->SetSecurityData(TSecurityType::stUser, 0, Variant::FromBytes("junk")), Exception);
    EXPECT_TRUE(Login("orlov", "pw"));
    // stCounter has no table behind it and gives an empty Variant, not an exception.
    EXPECT_TRUE(m_store->GetSecurityData(TSecurityType::stCounter, 0).IsEmpty());
}

TEST_F(SecurityStore, CorruptStoreFilesAreRefusedAndLeftAsTheyWere) {
    Open();
    // Releases the store, so that the test alone touches the files it damages.
    m_store.reset();
    // A sound users file, kept as raw bytes to cut pieces from.
    const QByteArray good = [&] {
        QFile f(File(UsersFileName));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    struct Case {
        const char* name;
        QString file;
        QByteArray bytes;
    };
    // Taken from the roles file: it loads as a dataset but has the wrong fields for users.
    QByteArray wrongLayout;
    {
        QFile f(File(RolesFileName));
        f.open(QIODevice::ReadOnly);
        wrongLayout = f.readAll();
    }
    // The damage ranges from bytes that are no dataset to a sound file of the wrong table. The
    // last case puts the first 20 bytes of the users file in place of the links, to show that the
    // other files are checked too.
    const Case cases[] = {
        {"garbage", File(UsersFileName), QByteArray("not a dataset at all")},
        {"cut short", File(UsersFileName), good.left(good.size() / 2)},
        {"one byte", File(UsersFileName), QByteArray(1, '\x96')},
        {"other table's layout", File(UsersFileName), wrongLayout},
        {"links cut short", File(UserLinksFileName), good.left(20)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // The inner block closes the file, so its bytes are on disk before Open reads them.
            QFile f(c.file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(c.bytes);
        }
        EXPECT_THROW(Open(), ESecurityStoreError);
        QFile f(c.file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // Refusing must not rewrite or empty the file: what can still be rescued from it has to
        // stay.
        EXPECT_EQ(f.readAll(), c.bytes) << "left untouched";
        f.close();
        // The damaged file is removed so that the next case fails through its own damage and not
        // through what this one left behind.
        QFile::remove(c.file);
    }
    // With the files gone they are made anew.
    EXPECT_NO_THROW(Open());
}

TEST_F(SecurityStore, TheServersStoreIsMadeOnce) {
    // An empty module name asks for the built-in store. It belongs to the process and not to the
    // fixture, so this test has to finalise it itself.
    TQzAppServerSecurity* store = InitializeAppServerSecurity(QString(), TGUID());
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(AppServerSecurity(), store);
    // While one store exists a second call throws instead of replacing it, which would leave
    // earlier callers with a dead pointer.
    EXPECT_THROW(InitializeAppServerSecurity(QString(), TGUID()), Exception);
    TGUID id;
    int weight = 0;
    Variant profile;
    QString error, hint;
    EXPECT_TRUE(store->CheckUser("admin", "first-admin", id, weight, profile, error, hint));
    EXPECT_TRUE(store->IsAdmin(GUIDToStringEx(ADMIN_GUID, 22)));
    // Text that is no id answers false and does not throw.
    EXPECT_FALSE(store->IsAdmin(QStringLiteral("short")));
    // Also clears the global pointer, which is what lets the next Initialize call run.
    FinalizeAppServerSecurity();
    EXPECT_EQ(AppServerSecurity(), nullptr);
    // A module file that is not a store module gives no store.
    EXPECT_EQ(InitializeAppServerSecurity(QStringLiteral("NOSUCH"), TGUID()), nullptr);
    FinalizeAppServerSecurity();
}

} // namespace
