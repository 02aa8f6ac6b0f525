// The form script handler, one table of cases run twice: against a fake engine (the handler's
// contract with any engine: what it passes, what it reads back, when it keeps quiet and when it
// speaks) and against the real interpreter with the forms package loaded as the console loads it.

#include "formrun/FormRunUtils.h"
#include "formrun/MDScriptHandler.h"
#include "formrun/QzFileSystem.h"

#include <catalog/MDTrees.h>
#include <catalog/QzContents.h>
#include <catalog/QzContentsRoot.h>
#include <corelib/ConsoleSettings.h>
#include <corelib/QzIniFiles.h>
#include <coreui/QzDialogAnswers.h>
#include <script/DCScripter.h>
#include <script/ScriptRegistry.h>
#include <variant/Guid.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <map>

namespace {

QString S(const char* text) {
    return QString::fromUtf8(text);
}

// A procedure of the fake engine: it gets the arguments as the engine would (first parameter
// first) and changes the var ones in place; raising EScriptError is a failing procedure.
using TFakeProc = std::function<void(std::vector<Variant>& args)>;

// Procedures are found by their exact name. A LoadError makes Run fail as a script with a syntax
// error would; left out, the script loads.
struct TFakeScript {
    std::map<QString, TFakeProc> Procedures;
    std::optional<EScriptError> LoadError = std::nullopt;
};

// Stands in for the engine behind IQzScripter. Run reports the load error given to it,
// DispatchMethod calls the C++ procedure of that name, and Calls keeps the names in order.
// Expressions and script objects are not modelled: Evaluate gives an empty value and the rest do
// nothing.
class TFakeScripter : public IQzScripter {
public:
    explicit TFakeScripter(TFakeScript script) : m_script(std::move(script)) {}

    QString GetFileName() const override { return m_fileName; }
    void SetFileName(const QString& fileName) override { m_fileName = fileName; }
    QString GetFileData() const override { return m_fileData; }
    void SetFileData(const QString& data) override { m_fileData = data; }
    // A name is enough: the file does not have to exist, so the test writes none for this engine.
    bool FileCanBeExecuted(const QString& fileName) const override { return !fileName.isEmpty(); }
    bool Run() override {
        // The copy also clears the error of an earlier run when the script has no load error.
        m_error = m_script.LoadError;
        return !m_error;
    }
    const std::optional<EScriptError>& LastError() const override { return m_error; }
    bool MethodExists(const QString& name) override { return m_script.Procedures.count(name) > 0; }
    bool DispatchMethod(const QString& name, std::vector<Variant>& args, Variant&) override {
        auto found = m_script.Procedures.find(name);
        // A procedure that is not declared gives false without touching the error, while a failing
        // one gives false and sets it. MethodExists lets a caller ask beforehand.
        if (found == m_script.Procedures.end()) return false;
        // Noted before the call, so a procedure that fails is in the list too.
        Calls.push_back(name);
        // The procedure works on a copy, and the caller's arguments change only when it succeeds.
        // One that sets a var argument and then raises leaves the old value behind.
        std::vector<Variant> working = args;
        try {
            found->second(working);
        } catch (const EScriptError& e) {
            m_error = e;
            return false;
        }
        args = working;
        return true;
    }
    bool CallNoParamsMethod(const QString& name) override {
        std::vector<Variant> none;
        Variant result;
        return DispatchMethod(name, none, result);
    }
    Variant Evaluate(const QString&, const TScriptNameResolver&) override { return Variant(); }
    void AddObjectToScript(const Variant&, const QString&, bool) override {}
    void RemoveItem(const QString&) override {}

    std::vector<QString> Calls;

private:
    TFakeScript m_script;
    QString m_fileName, m_fileData;
    std::optional<EScriptError> m_error;
};

// Builds the error an engine reports for a raise in the unit Form. The line and the column matter,
// as the handler puts them into its message.
EScriptError Raised(const char* text, int line = 4, int column = 3) {
    return EScriptError(EScriptError::TKind::Raised, S(text), QStringLiteral("Exception"),
                        QStringLiteral("Form"), line, column);
}

// What a fake procedure computes with the routines of the registry: what a script would.
Variant ThroughRegistry(const QString& expression) {
    // A separate interpreter that sees what is registered at the moment of the call. Exceptions
    // are switched on so that an unknown name throws instead of yielding a value.
    TDCScripter engine;
    engine.SetUseExceptions(true);
    return engine.Evaluate(expression);
}

// With the package loaded this gives 1/guid/0. The length 38 is that of a GUID in braces: 32
// digits, 4 hyphens and 2 braces.
const char* const RegistryExpression = "IntToStr(dcmAddRecord) + IIf(Length(GenNewIDStr) = 38, '/guid', "
                                       "'/none') + '/' + IntToStr(dcmSelectValue)";

// What a check gets to work with, whichever engine is running. FakeCalls points into the fake
// engine, which the handler owns, so it is valid as long as the handler lives.
struct TRun {
    TMDScriptHandler& Handler;
    const TQzDialogAnswerScope& Dialogs;
    std::function<void()> UnloadPackage;
    const std::vector<QString>* FakeCalls; // nullptr for the interpreter

    // An index past the last message gives an empty text, so the check fails instead of reading
    // beyond the list.
    QString Said(std::size_t index) const {
        return index < Dialogs.Requests().size() ? Dialogs.Requests()[index].Text : QString();
    }
};

// Script and Fake describe the same behaviour twice, once for the interpreter and once for the
// fake engine, because a single Check judges both. A change to one needs the same change to the
// other.
struct TScriptCase {
    const char* Name;
    const char* Script;
    TFakeScript Fake;
    std::function<void(TRun&)> Check;
};

const TScriptCase Cases[] = {
    {"AnEventIsVetoedThroughAVarBoolean",
     R"(procedure OnBeforeActionExecute(Sender: TQzFormEventHandler; Action: TConsoleAction;
  var AllowDefaultExecute: Boolean);
begin
  if Action = 15 then AllowDefaultExecute := False;
end;)",
     {{{QStringLiteral("OnBeforeActionExecute"),
        [](std::vector<Variant>& a) {
            // The arguments stand in the order of the declaration: a[0] is the sender, a[1] the
            // action, a[2] the var flag. The 15 has to be the number of actPostData, which the
            // check below expects to be vetoed.
            if (a[1].ToInt() == 15) a[2] = Variant(false);
        }}}},
     [](TRun& run) {
         bool allow = true;
         run.Handler.DoBeforeActionExecute(nullptr, actPostData, allow);
         EXPECT_FALSE(allow);
         allow = true;
         run.Handler.DoBeforeActionExecute(nullptr, actSaveData, allow);
         EXPECT_TRUE(allow) << "untouched, the caller's value stays";
         // The opposite start value shows that the handler passes the flag in as it is and does
         // not reset it to true.
         allow = false;
         run.Handler.DoBeforeActionExecute(nullptr, actSaveData, allow);
         EXPECT_FALSE(allow);
         EXPECT_TRUE(run.Dialogs.Requests().empty());
     }},
    {"VarArgumentsAreWrittenBack",
     R"(procedure OnGetAdditionalCaption(var ACaption: string);
begin
  ACaption := ACaption + ' — заказ ' + IntToStr(7);
end;
procedure OnCallLookupDict(Sender: TField; LookupDataSet: TDataSet; var DblClickMode: TLookupDblClickMode;
  var AllowDefaultExecute: Boolean);
begin
  DblClickMode := 1;
  AllowDefaultExecute := False;
end;)",
     {{{QStringLiteral("OnGetAdditionalCaption"),
        [](std::vector<Variant>& a) { a[0] = Variant(a[0].ToString() + S(" — заказ 7")); }},
       {QStringLiteral("OnCallLookupDict"),
        [](std::vector<Variant>& a) {
            // The sender and the lookup dataset come first, so the two var parameters are a[2] and
            // a[3]. The 1 is read back below as dcmAddRecord.
            a[2] = Variant(1);
            a[3] = Variant(false);
        }}}},
     [](TRun& run) {
         QString caption = S("Покупатель");
         run.Handler.DoGetAdditionalCaption(caption);
         EXPECT_EQ(caption, S("Покупатель — заказ 7"));
         // Both variables start with values other than the expected ones, so the checks hold only
         // if both are written back.
         TLookupDblClickMode mode = dcmSelectValue;
         bool allow = true;
         run.Handler.DoCallLookupDict(nullptr, nullptr, mode, allow);
         EXPECT_EQ(mode, dcmAddRecord);
         EXPECT_FALSE(allow);
         // Not declared: the pick is accepted.
         EXPECT_TRUE(run.Handler.DoValidateLookupDict(nullptr, nullptr, dcmSelectValue));
         EXPECT_TRUE(run.Dialogs.Requests().empty());
     }},
    {"AScriptThatFailsToLoadLeavesTheHandlerInactiveAndSaysSoOnce",
     R"(procedure OnCreate(Sender);
begin
  ShowMessage('создана'
end;
procedure OnDestroy;
begin
  ShowMessage('закрыта');
end;)",
     {{{QStringLiteral("OnDestroy"), [](std::vector<Variant>&) {}}},
      EScriptError(EScriptError::TKind::Syntax, S("Ожидается )"), QStringLiteral("EScriptError"),
                   QStringLiteral("Form"), 4, 1)},
     [](TRun& run) {
         EXPECT_FALSE(run.Handler.Active());
         // ASSERT and not EXPECT, since the text of the first message is read next.
         ASSERT_EQ(run.Dialogs.Requests().size(), 1u);
         EXPECT_TRUE(run.Said(0).contains(S("строка 4, столбец"))) << run.Said(0).toStdString();
         bool allow = true;
         run.Handler.DoBeforeActionExecute(nullptr, actPostData, allow);
         // With no script at work the default action goes ahead. That differs from a loaded script
         // whose check fails, which vetoes.
         EXPECT_TRUE(allow);
         EXPECT_TRUE(run.Handler.DoValidateLookupDict(nullptr, nullptr, dcmSelectValue));
         // OnDestroy is declared in the script, so the silence here comes from the handler being
         // inactive and not from a missing procedure.
         run.Handler.DoDestroy();
         EXPECT_EQ(run.Dialogs.Requests().size(), 1u) << "said once";
         if (run.FakeCalls) EXPECT_TRUE(run.FakeCalls->empty()) << "not even OnDestroy";
     }},
    {"AnUndeclaredProcedureIsSkippedAndAFailingOneReportedAndVetoes",
     R"(procedure OnBeforeActionExecute(Sender: TQzFormEventHandler; Action: TConsoleAction;
  var AllowDefaultExecute: Boolean);
begin
  AllowDefaultExecute := True;
  raise Exception.Create('Сбой проверки');
end;)",
     {{{QStringLiteral("OnBeforeActionExecute"),
        [](std::vector<Variant>& a) {
            // The flag is set to true before the failure, so the veto expected below cannot come
            // from the argument; it is the handler's own answer to an error.
            a[2] = Variant(true);
            throw Raised("Сбой проверки", 5, 3);
        }}}},
     [](TRun& run) {
         // Neither OnCreate nor OnDestroy is declared in this script, so both calls must pass in
         // silence.
         run.Handler.DoCreate(Variant());
         run.Handler.DoDestroy();
         EXPECT_TRUE(run.Dialogs.Requests().empty()) << "undeclared procedures say nothing";
         bool allow = true;
         run.Handler.DoBeforeActionExecute(nullptr, actSaveData, allow);
         EXPECT_FALSE(allow) << "a check that failed does not let the action through";
         ASSERT_EQ(run.Dialogs.Requests().size(), 1u);
         EXPECT_TRUE(run.Said(0).contains(S("OnBeforeActionExecute")));
         EXPECT_TRUE(run.Said(0).contains(S("Сбой проверки")));
         EXPECT_TRUE(run.Said(0).contains(S("строка 5, столбец"))) << run.Said(0).toStdString();
         // A failure inside one procedure is not a failure to load: the handler goes on serving
         // later events.
         EXPECT_TRUE(run.Handler.Active()) << "the form keeps its script";
     }},
    {"RoutinesAndConstantsOfTheFormsAreVisible",
     R"(procedure OnGetAdditionalCaption(var ACaption: string);
begin
  ACaption := IntToStr(dcmAddRecord) + IIf(Length(GenNewIDStr) = 38, '/guid', '/none') + '/' +
    IntToStr(dcmSelectValue);
end;)",
     {{{QStringLiteral("OnGetAdditionalCaption"),
        [](std::vector<Variant>& a) { a[0] = ThroughRegistry(QString::fromLatin1(RegistryExpression)); }}}},
     [](TRun& run) {
         QString caption;
         run.Handler.DoGetAdditionalCaption(caption);
         // 1 is dcmAddRecord, guid says that GenNewIDStr returned 38 characters, and 0 is
         // dcmSelectValue.
         EXPECT_EQ(caption, S("1/guid/0"));
     }},
    {"NothingIsRegisteredAfterThePackageIsUnloaded",
     R"(procedure OnGetAdditionalCaption(var ACaption: string);
begin
  ACaption := IntToStr(dcmAddRecord) + IIf(Length(GenNewIDStr) = 38, '/guid', '/none');
end;)",
     {{{QStringLiteral("OnGetAdditionalCaption"),
        [](std::vector<Variant>& a) {
            try {
                a[0] = ThroughRegistry(QString::fromLatin1(RegistryExpression));
            } catch (const EScriptError& e) {
                throw EScriptError(e.Kind(), e.ErrorText(), e.ErrorClass(), QStringLiteral("Form"), 3, 3);
            }
        }}}},
     [](TRun& run) {
         // The script has been loaded by now, and the package goes before the procedure is called,
         // so the call meets names that are no longer registered.
         run.UnloadPackage();
         EXPECT_FALSE(ScriptRegistry().IsPackageRegistered(FormRunScriptPackage));
         QString caption = S("до");
         run.Handler.DoGetAdditionalCaption(caption);
         // The procedure failed, so the caller's text is as it was.
         EXPECT_EQ(caption, S("до"));
         ASSERT_EQ(run.Dialogs.Requests().size(), 1u) << "the unknown name is reported";
         EXPECT_TRUE(run.Said(0).contains(S("OnGetAdditionalCaption")));
     }},
};

enum class TEngine { Fake, Interpreter };

// Loads the forms package for each test separately, so the case that unloads it has no effect on
// those after it.
class FormRunScript : public ::testing::TestWithParam<std::tuple<TEngine, int>> {
protected:
    void SetUp() override {
        m_package = LoadPackage(QStringLiteral(FORMRUN_PACKAGE));
        ASSERT_TRUE(ScriptRegistry().IsPackageRegistered(FormRunScriptPackage));
    }
    void TearDown() override { Unload(); }

    // May run twice in one test, from a case through TRun and again from TearDown; the cleared
    // pointer makes the second call do nothing.
    void Unload() {
        if (m_package) UnloadPackage(m_package);
        m_package = nullptr;
    }

    void* m_package = nullptr;
    QTemporaryDir m_folder;
};

TEST_P(FormRunScript, Case) {
    const auto [engine, index] = GetParam();
    const TScriptCase& c = Cases[index];
    // Set up before the handler, because a script that fails to load speaks already during Run.
    TQzDialogAnswerScope dialogs([](const TQzDialogRequest&) { return TQzDialogAnswer::Enter(); });
    std::unique_ptr<TMDScriptHandler> handler;
    // The handler takes ownership of the engine; this pointer is kept just to reach its list of
    // calls.
    TFakeScripter* fake = nullptr;
    const QString file = m_folder.filePath(QStringLiteral("Form.pas"));
    if (engine == TEngine::Fake) {
        auto scripter = std::make_unique<TFakeScripter>(c.Fake);
        fake = scripter.get();
        handler = std::make_unique<TMDScriptHandler>(std::move(scripter));
    } else {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(QByteArray(c.Script));
        // Closed before the handler runs, so that the whole text is on disk when the interpreter
        // reads it.
        out.close();
        handler = std::make_unique<TMDScriptHandler>();
    }
    handler->SetScriptFile(file);
    // The result is not checked here, as one of the cases is meant to fail at this step; its Check
    // asks Active instead.
    handler->Run();
    TRun run{*handler, dialogs, [this] { Unload(); }, fake ? &fake->Calls : nullptr};
    c.Check(run);
}

// Each case runs once with each engine: six cases make twelve tests.
INSTANTIATE_TEST_SUITE_P(Table, FormRunScript,
                         ::testing::Combine(::testing::Values(TEngine::Fake, TEngine::Interpreter),
                                            ::testing::Range(0, int(std::size(Cases)))),
                         [](const ::testing::TestParamInfo<std::tuple<TEngine, int>>& info) {
                             // The prefix keeps the names unique, since a case name appears once
                             // for each engine.
                             return std::string(std::get<0>(info.param) == TEngine::Fake ? "Fake_"
                                                                                         : "Interpreter_") +
                                    Cases[std::get<1>(info.param)].Name;
                         });

// The engine service may put another file in place of the one named.
TEST(FormRunScriptEngine, TheEngineServiceMapsTheFileAndAnAbsentOneKeepsIt) {
    struct TMapper : IScripterEngine {
        bool MapScriptFile(const QString& fileName, QString& mappedName, QString& fileData) override {
            // False means "not mine": the handler then keeps the file it was given.
            if (!fileName.endsWith(QStringLiteral("Old.pas"))) return false;
            mappedName = QStringLiteral("/units/New.pas");
            fileData = QStringLiteral("ключ");
            return true;
        }
    };
    // Created before the service is set, so the change seen below happens when a file is named and
    // not when the handler is made.
    TMDScriptHandler handler;
    handler.SetScriptFile(QStringLiteral("/units/Old.pas"));
    EXPECT_EQ(handler.GetScriptFile(), QStringLiteral("/units/Old.pas"));
    SetScripterEngine(std::make_shared<TMapper>());
    handler.SetScriptFile(QStringLiteral("/units/Old.pas"));
    EXPECT_EQ(handler.GetScriptFile(), QStringLiteral("/units/New.pas"));
    EXPECT_EQ(handler.Scripter().GetFileData(), QStringLiteral("ключ"));
    handler.SetScriptFile(QStringLiteral("/units/Other.pas"));
    EXPECT_EQ(handler.GetScriptFile(), QStringLiteral("/units/Other.pas"));
    // The data that came with New.pas must not stay behind, or Other.pas would be opened with it.
    EXPECT_TRUE(handler.Scripter().GetFileData().isEmpty());
    // The service is shared by the whole process, so it is taken away again for the tests that
    // follow.
    SetScripterEngine(nullptr);
}

// A node's script name comes from a catalog: it stays inside the Units folder.
TEST(FormRunScriptEngine, ANodeScriptLeadsNowhereOutsideTheUnitsFolder) {
    const QString units = ScriptUnitsFolder();
    EXPECT_EQ(ScriptFileFullPath(QStringLiteral("Goods.pas")), units + QStringLiteral("Goods.pas"));
    EXPECT_EQ(ScriptFileFullPath(QStringLiteral("shop\\Goods.pas")),
              units + QStringLiteral("shop/Goods.pas"));
    // The second name goes into shop and then up twice, so it ends one level above the folder. A
    // backslash counts as a separator too, and an empty name has no path.
    for (const char* outside : {"../Goods.pas", "shop/../../Goods.pas", "/etc/passwd", "..\\x.pas", ""})
        EXPECT_TRUE(ScriptFileFullPath(QString::fromLatin1(outside)).isEmpty()) << outside;

    TQzDialogAnswerScope dialogs([](const TQzDialogRequest&) { return TQzDialogAnswer::Enter(); });
    TMDScriptHandler handler;
    handler.SetScriptFileInUnits(QStringLiteral("../../etc/passwd"));
    EXPECT_TRUE(handler.GetScriptFile().isEmpty());
    // The refused name is reported at Run, by one message that contains no slash and so gives no
    // path away.
    EXPECT_FALSE(handler.Run());
    ASSERT_EQ(dialogs.Requests().size(), 1u);
    EXPECT_TRUE(dialogs.Requests()[0].Text.contains(QStringLiteral("вне папки сценариев")))
        << dialogs.Requests()[0].Text.toStdString();
    EXPECT_FALSE(dialogs.Requests()[0].Text.contains(u'/')) << dialogs.Requests()[0].Text.toStdString();
    // An empty name also clears the refusal before it; otherwise Run would complain a second time.
    handler.SetScriptFileInUnits(QString());
    EXPECT_FALSE(handler.Run());
    EXPECT_EQ(dialogs.Requests().size(), 1u) << "no script named: nothing to say";
}

// A node's own script. What a catalog stores for a node without one (the node's own ID) opens
// without a word, and runs where such a file exists; a script the node names and that is missing
// is told by the document's name, never by a path or a GUID.
TEST(FormRunScriptEngine, ANodeWithoutAScriptOfItsOwnOpensWithoutAWord) {
    QTemporaryDir root;
    const QString savedRoot = DeskClientSettings().Value(TDeskValue::InstallRoot);
    // ScriptUnitsFolder is asked for after this change, so the files of the test land in the
    // temporary folder and not in a real installation.
    DeskClientSettings().SetValue(TDeskValue::InstallRoot, root.path());
    // A guard that puts the setting back when the test ends, also when an ASSERT leaves it early.
    // The address of root is there because unique_ptr calls its deleter only for a pointer that is
    // not null; the deleter does not use it.
    const std::unique_ptr<void, std::function<void(void*)>> restore(
        &root, [&](void*) { DeskClientSettings().SetValue(TDeskValue::InstallRoot, savedRoot); });
    ASSERT_TRUE(QDir().mkpath(ScriptUnitsFolder()));
    TQzContents catalog;
    auto* node = static_cast<TMDTableNode*>(catalog.GetRootNode()->AddDocumentNode(
        nullptr, &TMDTableNode::StaticClass(), S("Товары"), QString()));
    // A fixed ID, so that the table below can name another node whose ID differs in the last digit
    // alone.
    node->SetID(StringToGUID(QStringLiteral("{A3C52E10-7F4B-4D2A-9B61-5E0C8D7F1A41}")));
    const QString ownID = GUIDToString(node->ID());
    // Returns nothing because ASSERT_TRUE needs a void function. A failure in it ends the lambda,
    // not the test around it.
    const auto write = [&](const QString& name) {
        QFile out(ScriptUnitsFolder() + name);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("procedure OnDestroy;\nbegin\nend;\n");
    };
    // Script is what the node stores, present says whether the file is put in place, active what
    // Run returns, and told whether a box appears. A row with neither active nor told is the
    // silent case: no script, or the node's own ID in either letter case with no file.
    const struct {
        const char* what;
        QString script;
        bool present;
        bool active;
        bool told;
    } cases[] = {
        {"no script at all", QString(), false, false, false},
        {"its own ID, no such file", ownID, false, false, false},
        {"its own ID in small letters", ownID.toLower(), false, false, false},
        {"its own ID, the file there", ownID, true, true, false},
        {"a script it names, missing", QStringLiteral("Goods.pas"), false, false, true},
        {"a script it names, there", QStringLiteral("Goods.pas"), true, true, false},
        {"another node's ID, missing", QStringLiteral("{A3C52E10-7F4B-4D2A-9B61-5E0C8D7F1A42}"), false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The rounds share one folder, so a file written by an earlier round under this name has
        // to go first.
        QFile::remove(ScriptUnitsFolder() + c.script);
        if (c.present) write(c.script);
        node->SetScriptFile(c.script);
        // A new scope for each round, so the count of messages starts from zero.
        TQzDialogAnswerScope dialogs([](const TQzDialogRequest&) { return TQzDialogAnswer::Enter(); });
        TMDScriptHandler handler;
        handler.SetNodeScript(*node);
        EXPECT_EQ(handler.Run(), c.active);
        ASSERT_EQ(dialogs.Requests().size(), c.told ? 1u : 0u);
        if (c.told)
            EXPECT_EQ(dialogs.Requests()[0].Text,
                      S("Сценарий формы документа «Товары» не найден. Форма открыта без событий сценария."));
        // A window that opens without it says so in the status line, not in a box.
        TMDScriptHandler window;
        window.SetNodeScript(*node, TMDScriptHandler::TMissingTold::StatusLine);
        EXPECT_EQ(window.Run(), c.active);
        // The count is the same as after the first handler, so the second one added no box even
        // where the script is missing.
        EXPECT_EQ(dialogs.Requests().size(), c.told ? 1u : 0u);
    }
}

} // namespace
