// The parameter pass over node SQL, and the library's export.

#include <formsvc/MDProvidersUtils.h>
#include <formsvc/dmDMProviders.h>

#include <sqldb/SqlConnection.h>
#include <sqldb/SqlStatement.h>
#include <variant/SysUtils.h>

#include <QDate>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QString Q(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// The values are compared as text, so Variant(0) stands for "0" and Variant(false) for its text
// form. KEEP shows that a value which is not empty passes through unchanged.
TEST(MDParseParamsSQL, EmptyValuesTakeTheDefaultOfTheirType) {
    struct Case {
        const char* name;
        TFieldType type;
        Variant given;
        Variant expected; // Empty: checked below
    } cases[] = {
        {"N", TFieldType::ftInteger, Variant::Null(), Variant(0)},
        {"F", TFieldType::ftFloat, Variant(), Variant(0)},
        {"B", TFieldType::ftBoolean, Variant::Null(), Variant(false)},
        {"G", TFieldType::ftGuid, Variant::Null(), Variant(MDNullGuidText)},
        {"S", TFieldType::ftString, Variant::Null(), Variant(QString())},
        {"KEEP", TFieldType::ftString, Variant(Q("значение")), Variant(Q("значение"))},
        {"D", TFieldType::ftDate, Variant::Null(), Variant()},
    };
    TParams params;
    for (const Case& c : cases)
        params.CreateParam(c.type, QLatin1String(c.name), TParamType::ptInput)->SetValue(c.given);
    // Today's date is taken before the call and again after it, so a run that crosses midnight
    // passes with either day.
    const QString before = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    MDParseParamsSQL(Q("select 1"), &params, Q("YYYY-MM-DD"));
    for (const Case& c : cases) {
        const TParam* p = params.ParamByName(QLatin1String(c.name));
        // Only D has an empty expected value. It is skipped here because its result depends on the
        // day of the run.
        if (c.expected.IsEmpty()) continue;
        EXPECT_EQ(p->AsString(), c.expected.ToString()) << c.name;
    }
    // An empty date is today, written in the connection's format.
    const QString date = params.ParamByName(Q("D"))->AsString();
    EXPECT_TRUE(date == before || date == QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")))
        << date.toStdString();
}

TEST(MDParseParamsSQL, DatesAreWrittenWithTheCLocaleWhateverTheProcessSettings) {
    // A copy of the process-wide settings, put back on the last line. The checks are EXPECT and
    // not ASSERT, so a failure does not leave the test before that line.
    TFormatSettings saved = FormatSettings();
    FormatSettings().DateSeparator = u'/';
    FormatSettings().DecimalSeparator = u',';
    TParams params;
    // A date-time counts in days, so adding 0.5 to 4 March 2024 gives noon, written as 12:00. In
    // this format "nn" stands for minutes, as "mm" means months.
    params.CreateParam(TFieldType::ftDateTime, Q("D"), TParamType::ptInput)
        ->SetAsDateTime(EncodeDate(2024, 3, 4) + 0.5);
    MDParseParamsSQL(Q(":D"), &params, Q("YYYY-MM-DD hh:nn"));
    EXPECT_EQ(params.ParamByName(Q("D"))->AsString(), Q("2024-03-04 12:00"));
    EXPECT_EQ(FormatSettings().DecimalSeparator, u','); // the process's settings are left alone
    FormatSettings() = saved;
}

TEST(MDParseParamsSQL, ServerValuesReplaceWholeNamesOutsideQuotesOnly) {
    TParams server;
    // The value itself holds a quote, a placeholder and its own name. It must come out with the
    // quote doubled and the rest untouched, which fails if inserted text is scanned again.
    server.CreateParam(TFieldType::ftString, Q("OWNER"), TParamType::ptInput)
        ->SetAsString(Q("o'neil :OTHER @OWNER"));
    server.CreateParam(TFieldType::ftInteger, Q("USERRANGE"), TParamType::ptInput)->SetAsInteger(3);
    // In order: a text value is quoted, a number is not and its name matches in any letter case,
    // quoted text and comments are left alone, names are matched whole so @OWNERX is not @OWNER,
    // and an unknown @CLIENT stays. In the last case neither the :: cast nor a colon placeholder
    // is replaced.
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"where OWNER = @OWNER", "where OWNER = 'o''neil :OTHER @OWNER'"},
        {"where W >= @userrange", "where W >= 3"},
        {"where N = '@OWNER' -- @OWNER", "where N = '@OWNER' -- @OWNER"},
        {"where N = @OWNERX and M = @CLIENT", "where N = @OWNERX and M = @CLIENT"},
        {"select x::text, :OWNER from t", "select x::text, :OWNER from t"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MDParseParamsSQL(Q(c.text), nullptr, Q("YYYY-MM-DD"), &server), Q(c.expected)) << c.text;
}

TEST(MDParseParamsSQL, StatementsAndPlaceholdersAreFoundOutsideQuotesAndComments) {
    const QString text =
        Q("insert into t values (':A;', :A); /* ; :B */ update t set x = :Bb where y = \":C\";\n"
          "-- ; :D\n select $$ ; :E $$, :ID, :IDX");
    // Three semicolons do not split: those in ':A;', in the comments and between the $$ marks. A
    // comment stays with the statement after it, and the blanks around each statement are dropped.
    EXPECT_EQ(MDSplitStatements(text), (QStringList{Q("insert into t values (':A;', :A)"),
                                                    Q("/* ; :B */ update t set x = :Bb where y = \":C\""),
                                                    Q("-- ; :D\n select $$ ; :E $$, :ID, :IDX")}));
    // B and D sit in comments, C in double quotes and E between $$ marks, so none of them counts.
    // IDX is a name of its own and not ID with a letter left over.
    EXPECT_EQ(MDPlaceholderNames(text), (QStringList{Q("A"), Q("Bb"), Q("ID"), Q("IDX")}));
}

TEST(MDExecuteBound, AValueWithQuotesAndPlaceholdersStaysAValue) {
    QTemporaryDir dir;
    TSqlConnection db(Q("Provider=SQLite;Data Source=") + dir.filePath(Q("t.db")));
    db.Execute(Q("create table t (ID integer, NAME varchar(80), CITY varchar(80))"));
    TParams params;
    // The parameter called "name" has to match the placeholder :NAME, so binding goes by name
    // without regard to letter case. The result 1 is the number of rows inserted.
    params.CreateParam(TFieldType::ftInteger, Q("ID"), TParamType::ptInput)->SetAsInteger(1);
    params.CreateParam(TFieldType::ftString, Q("name"), TParamType::ptInput)
        ->SetAsString(Q("x'); drop table t; -- :CITY"));
    // CITY is not given: it is Null, never the text of a neighbour.
    EXPECT_EQ(MDExecuteBound(db, Q("insert into t (ID, NAME, CITY) values (:ID, :NAME, :CITY)"), params), 1);
    TSqlStatement read(db, Q("select NAME, CITY from t"));
    read.Open();
    ASSERT_TRUE(read.Next());
    EXPECT_EQ(read.Value(0).ToString(), Q("x'); drop table t; -- :CITY"));
    EXPECT_TRUE(read.Value(1).IsNull());
}

TEST(FormSvcLibrary, AnswersItsContainerOnlyForTheExactName) {
    // ASSERT and not EXPECT, because the next line dereferences the pointer.
    ASSERT_NE(MDBusinessModuleClass("DynamicBusinessModules"), nullptr);
    EXPECT_STREQ(MDBusinessModuleClass("DynamicBusinessModules")->ClassName, "TdmdMDProviders");
    // Other letter cases, the name of a contained module, an empty string and a trailing blank
    // must all miss, so the comparison neither folds case nor trims.
    for (const char* other :
         {"dynamicbusinessmodules", "DYNAMICBUSINESSMODULES", "MDBROWSER", "", "DynamicBusinessModules "})
        EXPECT_EQ(MDBusinessModuleClass(other), nullptr) << other;
    EXPECT_EQ(MDBusinessModuleClass(nullptr), nullptr);
}

TEST(FormSvcLibrary, ListsItsTwoModulesForEveryUserAndMakesNothingElse) {
    auto container = MDBusinessModuleClass("DynamicBusinessModules")->Create();
    // `dynamic` is only another view of the object that `container` owns, so the container has to
    // live as long as it is used.
    auto* dynamic = dynamic_cast<IDynamicBusinessModules*>(container.get());
    ASSERT_NE(dynamic, nullptr);
    QStringList list;
    // The user is null here, so listing the modules must not depend on who asks.
    dynamic->GetBusinessModuleList(nullptr, list, Variant());
    EXPECT_EQ(list, (QStringList{Q("MDBROWSER"), Q("MD_SYSTEM")}));
    TUserInfo user;
    EXPECT_EQ(dynamic->CreateBusinessModule(&user, Q("SHOP"), Variant()), nullptr);
    // The name begins with that of a real module, which rules out matching by prefix.
    EXPECT_EQ(dynamic->CreateBusinessModule(&user, Q("MDBROWSER_"), Variant()), nullptr);
}

} // namespace
