/*
 * Tests how dictionaries defined in catalogs or by scripts reach the shared dictionary list and
 * how a value is picked from them. A fake console serves the catalogs, and a TScriptDictionaries
 * object adds their definitions when RefreshDictionaries is called, so both must exist before that
 * call. Picker writes a small Pascal script whose output shows which arguments it received. The
 * dictionary list and ContentsInterface are global, so the fixture's TearDown and CatalogScope's
 * destructor clear them for the next test.
 */
#include "ctrlkit/DCEnterParamsDlg.h"
#include "ctrlkit/DictScriptUtils.h"

#include "support/FakeConsole.h"
#include "support/InstallRootSettings.h"

#include <catalog/QzContents.h>
#include <catalog/QzContentsRoot.h>
#include <corelib/ConsoleSettings.h>
#include <coreui/QzDialogAnswers.h>
#include <coreui/QzDialogs.h>
#include <script/DCScripter.h>
#include <script/ScriptRegistry.h>

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// A console whose catalogs are one group holding one catalog per list of parameter lines.
class CatalogConsole : public FakeContents {
public:
    using FakeContents::FakeContents;
    // Each inner list becomes one catalog, in this order. It must be filled before
    // RefreshDictionaries for the definitions to be seen.
    std::vector<QStringList> catalogs;

    void BuildContents(TCustomQzContents*& catalog) override {
        // A tree passed in by the caller is extended; a new one is made only for a null pointer
        // and handed back through the reference.
        if (!catalog) catalog = new TQzContents;
        TCustomQzNode* group = catalog->AddChild(nullptr, &TQzFolderNode::StaticClass());
        for (const QStringList& lines : catalogs) {
            auto* root = static_cast<TQzContentsRootNode*>(
                catalog->AddChild(group, &TQzContentsRootNode::StaticClass()));
            root->SetParamStrings(lines);
        }
    }
};

// Installs the fake console for the length of a test. The log is declared before the console
// because the console's initializer uses it, and members are built in order of declaration.
// Resetting ContentsInterface at the end matters to tests that expect no console.
struct CatalogScope {
    CatalogScope() : console(std::make_shared<CatalogConsole>(log)) { ContentsInterface = console; }
    ~CatalogScope() { ContentsInterface.reset(); }
    QStringList log;
    std::shared_ptr<CatalogConsole> console;
};

// The script of the picker "Города": its routine Pick answers what the test wrote into it.
const char kPickScript[] = R"(
function Pick(DictID: string; var Value: string; var Data: Variant): Boolean;
begin
  Data := DictID + ':' + Value;
  Value := 'Москва';
  Result := %1;
end;
)";

class Dictionaries : public InstallRootSettings {
protected:
    void TearDown() override {
        // The list outlives the test, so pickers left in it would be found by the next one.
        DictionaryList()->Clear();
        InstallRootSettings::TearDown();
    }

    // A script picker whose routine Pick returns `result` (a script expression).
    std::shared_ptr<TScripterDictionaryItem> Picker(const QString& result, const QString& fileName) {
        // The result expression replaces %1 in the script. Pick builds Data from both of its
        // inputs before it changes Value, so CITY and Тверь give "CITY:Тверь" and prove that both
        // arrived.
        WriteScript(fileName, QString::fromUtf8(kPickScript).arg(result));
        auto item =
            std::make_shared<TScripterDictionaryItem>(QStringLiteral("CITY"), QStringLiteral("Города"));
        item->SetDictParams({QStringLiteral("ScriptFile=") + fileName, QStringLiteral("ScriptMethod=Pick")});
        return item;
    }
    // Returns void because ASSERT_TRUE needs a function without a result. A failed assertion
    // leaves this helper, not the calling test.
    void WriteScript(const QString& fileName, const QString& text) {
        // A relative name lands in the units folder; an absolute one is used as given, which lets
        // a test put a script elsewhere.
        const QString path = QDir::isAbsolutePath(fileName) ? fileName : UnitsDir().filePath(fileName);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
    }
    QDir UnitsDir() const { return QDir(DeskClientSettings().GetCommonFullPath(int(TDeskValue::UnitsDir))); }
};

} // namespace

// Of the seven definitions two are expected. ORPHAN has no section, WIDE has type 5, NOSCRIPT has
// type 0 and names no script, and the second city differs from CITY in letter case alone, so the
// first one stands.
TEST_F(Dictionaries, CatalogDefinitionsFillTheListFirstDefinitionWinning) {
    CatalogScope scope;
    scope.console->catalogs = {
        {"[Dictionaries]", "CITY=Города", "ORPHAN=Без раздела", "KIND=Виды", "WIDE=Широкий", "[CITY]",
         "DictType=1", "KeyValues=77,78", "DisplayValues=Москва,\"Санкт Петербург\"", "[KIND]",
         "ScriptFile=kinds.pas", "ScriptMethod=Pick", "[WIDE]", "DictType=5", "KeyValues=1"},
        {"[Dictionaries]", "city=Другие города", "NOSCRIPT=Без скрипта", "[city]", "DictType=1",
         "KeyValues=1", "[NOSCRIPT]", "DictType=0"},
    };
    // Looks unused but is needed: while it lives, it supplies the catalog definitions when the
    // list is refreshed.
    TScriptDictionaries provider;
    DictionaryList()->RefreshDictionaries();

    QStringList names;
    TDictionaryItems items;
    DictionaryList()->GetDictionaryNames(names, items);
    EXPECT_EQ(names, QStringList({"CITY=Города", "KIND=Виды"}));
    // An assertion rather than an expectation, because the next lines index the vector.
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0]->GetDictType(), dtDropDownList);
    // KIND has no DictType line; with a script file and routine it comes out as a dialog.
    EXPECT_EQ(items[1]->GetDictType(), dtDialog);
    EXPECT_TRUE(std::dynamic_pointer_cast<TScripterDictionaryItem>(items[1]));

    QStringList keys, texts;
    // Asked for in lower case, the keys still come from the first catalog's CITY. The quoted
    // display text returns as one entry without its quotes.
    DictionaryList()->GetDictionaryKeyValues(QStringLiteral("city"), keys);
    DictionaryList()->GetDictionaryDisplayValues(QStringLiteral("CITY"), texts);
    EXPECT_EQ(keys, QStringList({"77", "78"}));
    EXPECT_EQ(texts, QStringList({"Москва", "Санкт Петербург"}));

    // A drop-down list picks nothing itself.
    QString value = QStringLiteral("как было");
    Variant data(1);
    EXPECT_FALSE(GetValueFromDictionary(QStringLiteral("CITY"), value, data));
    EXPECT_EQ(value, QStringLiteral("как было"));
}

TEST_F(Dictionaries, ADefinitionTypeFromTwoOnCountsAsADropDownList) {
    TCustomDictionaryItem item(QStringLiteral("X"), QStringLiteral("x"));
    for (const auto& [line, type] :
         std::vector<std::pair<QString, TDictionaryType>>{{"DictType=5", dtDropDownList},
                                                          {"DictType=1", dtDropDownList},
                                                          {"DictType=0", dtDialog},
                                                          {"DictType=много", dtDialog},
                                                          {"", dtDialog}}) {
        // The same item takes each line in turn, so its type must follow the latest parameters: 0
        // after 1 turns the list back into a dialog. Text that is not a number, and an empty line,
        // also give a dialog.
        item.SetDictParams({line});
        EXPECT_EQ(item.GetDictType(), type) << line.toStdString();
    }
    // An empty display field falls back to the key field.
    item.SetDictParams({"KeyField=ID", "DisplayField="});
    EXPECT_EQ(item.GetDisplayField(), QStringLiteral("ID"));
}

// Relies on ContentsInterface being empty, the state in which CatalogScope leaves it.
TEST_F(Dictionaries, WithoutAConsoleTheProviderAddsNothing) {
    TScriptDictionaries provider;
    DictionaryList()->RefreshDictionaries();
    EXPECT_EQ(DictionaryList()->GetCount(), 0);
}

TEST_F(Dictionaries, AProviderStopsListeningWhenDestroyed) {
    CatalogScope scope;
    scope.console->catalogs = {{"[Dictionaries]", "CITY=Города", "[CITY]", "DictType=1"}};
    { TScriptDictionaries provider; }
    // The provider's block has ended by now. The catalog still defines CITY, so a count of 0 shows
    // that the destroyed provider is no longer asked.
    DictionaryList()->RefreshDictionaries();
    EXPECT_EQ(DictionaryList()->GetCount(), 0);
}

TEST_F(Dictionaries, AScriptPicksWhenItsRoutineAnswersTrueInAnyLetterCase) {
    // The result may be a Boolean or a string. The string 'tRuE' counts as true whatever its
    // letter case, while other text and Null count as no pick.
    const struct {
        const char* result;
        bool picked;
    } cases[] = {{"True", true}, {"'tRuE'", true}, {"False", false}, {"'да'", false}, {"Null", false}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.result);
        // A file of its own per case: the engine keeps parsed files by name, date and size.
        const auto item = Picker(QString::fromUtf8(c.result), QStringLiteral("city%1.pas").arg(n++));
        // The text changes only on a pick: with True, Тверь becomes Москва; with False it stays
        // Тверь, although the script assigned Москва to its own Value in both cases.
        QString value = QStringLiteral("Тверь");
        Variant data(5);
        EXPECT_EQ(item->Execute(value, data), c.picked);
        EXPECT_EQ(value, c.picked ? QStringLiteral("Москва") : QStringLiteral("Тверь"));
        // The data comes back whether or not the routine picked.
        EXPECT_EQ(data.ToString(), QStringLiteral("CITY:Тверь"));
    }
}

TEST_F(Dictionaries, AScriptFileIsAPlainNameOfTheUnitsFolder) {
    EXPECT_EQ(Picker(QStringLiteral("True"), QStringLiteral("city.pas"))->GetScriptFile(),
              UnitsDir().filePath(QStringLiteral("city.pas")));
    // A catalog cannot make the console run a script from elsewhere.
    WriteScript(Path(QStringLiteral("elsewhere/city.pas")), QString::fromUtf8(kPickScript).arg("True"));
    // An absolute path, a parent folder, a backslash subfolder and a bare ".." must each be
    // refused. The file at the absolute path was really written above, so its refusal cannot come
    // from a missing file.
    for (const QString& name : {Path(QStringLiteral("elsewhere/city.pas")), QStringLiteral("../city.pas"),
                                QStringLiteral("sub\\city.pas"), QStringLiteral("..")}) {
        SCOPED_TRACE(qPrintable(name));
        TScripterDictionaryItem item(QStringLiteral("CITY"), QStringLiteral("Города"));
        item.SetDictParams({QStringLiteral("ScriptFile=") + name, QStringLiteral("ScriptMethod=Pick")});
        QString value;
        Variant data;
        try {
            item.Execute(value, data);
            // Reached only when Execute returns without raising; without this line such a run
            // would pass unnoticed.
            ADD_FAILURE() << "the script ran";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Файл сценария словаря Города должен находиться в папке "
                                                  "модулей: \"%1\"")
                                       .arg(name));
        }
    }
}

// An exception raised inside the script is shown to the user and Execute returns false, unlike a
// definition without a file or routine, which raises to the caller.
TEST_F(Dictionaries, AScriptErrorIsShownAndPicksNothing) {
    WriteScript(QStringLiteral("bad.pas"),
                QStringLiteral("function Pick(DictID: string; var Value: string; "
                               "var Data: Variant): Boolean;\nbegin\n  Value := 'x';\n"
                               "  raise Exception.Create('Справочник недоступен');\nend;\n"));
    TScripterDictionaryItem item(QStringLiteral("CITY"), QStringLiteral("Города"));
    item.SetDictParams({"ScriptFile=bad.pas", "ScriptMethod=Pick"});
    // Supplies the answer to the error message in advance, so the test does not wait for a user,
    // and records the request for the checks below.
    TQzDialogAnswerScope answers({TQzDialogAnswer::Enter()});
    QString value = QStringLiteral("Тверь");
    Variant data(5);
    EXPECT_FALSE(item.Execute(value, data));
    ASSERT_EQ(answers.Requests().size(), 1u);
    EXPECT_EQ(answers.Requests()[0].Caption, RSError);
    EXPECT_TRUE(answers.Requests()[0].Text.contains(QStringLiteral("Справочник недоступен")));
    // The script had already set Value to x before it raised, so this shows that nothing is copied
    // back after an error.
    EXPECT_EQ(value, QStringLiteral("Тверь"));
    EXPECT_EQ(data.ToInt(), 5);
}

TEST_F(Dictionaries, APickerWithoutFileOrRoutineRaises) {
    // This script is valid but declares no routine. Thus the last case fails because Pick is not
    // found and the one before it because no routine is named, both with the same message.
    WriteScript(QStringLiteral("empty.pas"), QStringLiteral("begin end."));
    const struct {
        QStringList params;
        QString error;
    } cases[] = {
        {{"ScriptMethod=Pick"}, "Undefined script file for Города."},
        {{"ScriptFile=empty.pas"},
         "Undefined method for Города in file " + UnitsDir().filePath("empty.pas") + "."},
        {{"ScriptFile=empty.pas", "ScriptMethod=Pick"},
         "Undefined method for Города in file " + UnitsDir().filePath("empty.pas") + "."},
    };
    for (const auto& c : cases) {
        TScripterDictionaryItem item(QStringLiteral("CITY"), QStringLiteral("Города"));
        item.SetDictParams(c.params);
        QString value;
        Variant data;
        try {
            item.Execute(value, data);
            ADD_FAILURE() << "no error for " << c.params.join(u';').toStdString();
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), c.error);
        }
    }
}

TEST_F(Dictionaries, ScriptsPickThroughTheRegisteredRoutine) {
    // Registers the package that makes GetValueFromDictionary callable from scripts;
    // DoneScriptDictionaries below takes it out again.
    InitScriptDictionaries();
    DictionaryList()->Add(Picker(QStringLiteral("True"), QStringLiteral("city.pas")));
    TDCScripter scripter;
    // Makes a script failure arrive here as EScriptError, which the unknown dictionary case below
    // catches.
    scripter.SetUseExceptions(true);
    scripter.SetScript(QStringLiteral("function Ask(ID: string; var V: string; var D: Variant): Boolean;\n"
                                      "begin\n  Result := GetValueFromDictionary(ID, V, D);\nend;\n"));
    // The elements stand for ID, V and D in that order. The var parameters are written back into
    // the vector, so after the call args[1] holds the picked text and args[2] the data.
    std::vector<Variant> args{Variant(QStringLiteral("CITY")), Variant(QStringLiteral("Тверь")), Variant()};
    Variant result;
    ASSERT_TRUE(scripter.DispatchMethod(QStringLiteral("Ask"), args, result));
    EXPECT_TRUE(result.ToBool());
    EXPECT_EQ(args[1].ToString(), QStringLiteral("Москва"));
    EXPECT_EQ(args[2].ToString(), QStringLiteral("CITY:Тверь"));

    // An ID missing from the list is an error and not a plain False, so a misspelt name in a
    // script is noticed.
    args[0] = Variant(QStringLiteral("NOWHERE"));
    try {
        scripter.DispatchMethod(QStringLiteral("Ask"), args, result);
        ADD_FAILURE() << "an unknown dictionary must raise";
    } catch (const EScriptError& e) {
        EXPECT_EQ(e.ErrorText(), QStringLiteral("Словарь NOWHERE не найден"));
    }
    // Called before the check because the package must be gone from the registry afterwards.
    DoneScriptDictionaries();
    EXPECT_FALSE(ScriptRegistry().IsPackageRegistered(QStringLiteral("DictScriptUtils")));
}

TEST_F(Dictionaries, ADictionaryScriptPicksAndClearsAParameterValue) {
    DictionaryList()->Add(Picker(QStringLiteral("True"), QStringLiteral("city.pas")));
    TDCEnterParamsDlg dialog;
    TQzParams params;
    auto* id =
        static_cast<TQzParam*>(params.CreateParam(TFieldType::ftLargeint, "CityID", TParamType::ptInput));
    auto* name =
        static_cast<TQzParam*>(params.CreateParam(TFieldType::ftString, "CityName", TParamType::ptInput));
    id->SetDictID(QStringLiteral("CITY"));
    // The lower-case ID must find the same picker as CITY does.
    name->SetDictID(QStringLiteral("city"));

    // The picked data of a large-integer parameter is read as an integer: "CITY:…" is none.
    QString text = QStringLiteral("Тверь");
    dialog.DCOnEdiButtonClick(dialog, *id, text, TDCEnterParamsDlg::dbPick);
    // The type stays a 64-bit integer with the value 0, while the display value still takes the
    // picked text.
    EXPECT_EQ(id->Value().VarType(), varInt64);
    EXPECT_EQ(id->AsLargeInt(), 0);
    EXPECT_EQ(text, QStringLiteral("Москва"));
    EXPECT_EQ(id->DisplayValue(), QStringLiteral("Москва"));

    // The first pick changed the text to Москва. Setting it back makes the script build
    // "CITY:Тверь" again for the string parameter.
    text = QStringLiteral("Тверь");
    dialog.DCOnEdiButtonClick(dialog, *name, text, TDCEnterParamsDlg::dbPick);
    EXPECT_EQ(name->AsString(), QStringLiteral("CITY:Тверь"));
    EXPECT_EQ(name->DisplayValue(), QStringLiteral("Москва"));

    // Clearing empties three things together: the value, the display value and the text of the
    // editor.
    dialog.DCOnEdiButtonClick(dialog, *name, text, TDCEnterParamsDlg::dbClear);
    EXPECT_TRUE(name->Value().IsNull());
    EXPECT_TRUE(name->DisplayValue().isEmpty());
    EXPECT_TRUE(text.isEmpty());
}

namespace {

// A program that ends with exit() while the script dictionaries listen (the web engine ends the
// process so when it cannot start) frees them after the dictionary list: the list must still be
// there for them to leave.
TEST(DictionariesAtExit, AProgramEndingWhileTheyListenEndsCleanly) {
    // Runs the block in a child process, so exit and the destruction of static objects there do
    // not end the test program. A crash during that destruction would give another exit status and
    // fail the test.
    EXPECT_EXIT(
        {
            InitScriptDictionaries();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
