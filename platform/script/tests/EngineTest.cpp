// The engine instance: sources from files and units, calls by name with var arguments, expressions
// with names from the host program, error reporting, and instances on several threads.

#include "support/ScriptTesting.h"

#include <variant/SysUtils.h>

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <thread>

namespace {

// ASSERT_TRUE leaves only this helper, not the test that called it. Truncate lets a test replace a
// file it wrote earlier, and the file is closed on return, so an engine reads it complete.
void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Writes UTF-8 without a byte-order mark; a test that needs other bytes calls the overload above.
void WriteFile(const QString& path, const QString& text) { WriteFile(path, text.toUtf8()); }

// Gives each test a fresh folder, a host that records what the script prints and shows, and an
// engine connected to it. Exceptions are left off unless a test turns them on, so errors of Run
// and DispatchMethod are read from LastError.
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        host = std::make_shared<TestHost>();
        scripter.SetHost(host);
    }
    QString Path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    // Declared first and so destroyed last, after the engine that may have read files from it.
    QTemporaryDir dir;
    std::shared_ptr<TestHost> host;
    TDCScripter scripter;
};

// The contract of scenario scripts: `Execute` gets its result flag by reference.
TEST_F(EngineTest, ExecuteWritesActionResultBack) {
    scripter.SetScript(QStringLiteral("function Execute(var ActionResult; Action);\nbegin\n"
                                      "  // текст скрипта\n  ActionResult := Action = 'go';\n  Action := 'changed'\nend;"));
    // Starts as True, so the False found later can only come from the script: 'stop' = 'go' is
    // False.
    std::vector<Variant> args{Variant(true), Variant("stop")};
    Variant result;
    ASSERT_TRUE(scripter.DispatchMethod(QStringLiteral("Execute"), args, result));
    EXPECT_EQ(args[0].VarType(), varBoolean);
    EXPECT_FALSE(args[0].ToBool());
    EXPECT_EQ(args[1].ToString(), QStringLiteral("stop"));  // a value parameter is not written back
}

TEST_F(EngineTest, VarArgumentsStayWhenTheRoutineRaises) {
    scripter.SetUseExceptions(true);
    scripter.SetScript(QStringLiteral("procedure Execute(var ActionResult; Action);\nbegin\n"
                                      "  ActionResult := False;\n  raise Exception.Create('Отказ')\nend;"));
    std::vector<Variant> args{Variant(true), Variant()};
    Variant result;
    // ActionResult was already set to False when the script raised, but the caller's argument must
    // still be True: arguments are written back only when the routine ends normally. The name in
    // lower case shows that letter case does not matter.
    EXPECT_THROW(scripter.DispatchMethod(QStringLiteral("execute"), args, result), EScriptError);
    EXPECT_TRUE(args[0].ToBool());
}

TEST_F(EngineTest, MissingRoutineCallsNothing) {
    scripter.SetScript(QStringLiteral("procedure OnCreate(Sender); begin Print('created') end;"));
    EXPECT_TRUE(scripter.MethodExists(QStringLiteral("oncreate")));
    EXPECT_FALSE(scripter.MethodExists(QStringLiteral("OnDestroy")));
    // False here means only that there was nothing to call; LastError stays empty, which tells it
    // from a routine that failed.
    EXPECT_FALSE(scripter.CallNoParamsMethod(QStringLiteral("OnDestroy")));
    EXPECT_FALSE(scripter.LastError().has_value());
    std::vector<Variant> args{Variant()};
    Variant result;
    EXPECT_TRUE(scripter.DispatchMethod(QStringLiteral("OnCreate"), args, result));
    EXPECT_EQ(host->printed, QStringList{QStringLiteral("created")});
}

TEST_F(EngineTest, WrongArgumentCountIsAnError) {
    scripter.SetScript(QStringLiteral("procedure P(A, B); begin end;"));
    std::vector<Variant> args{Variant(1)};
    Variant result;
    EXPECT_FALSE(scripter.DispatchMethod(QStringLiteral("P"), args, result));
    ASSERT_TRUE(scripter.LastError().has_value());
    EXPECT_EQ(scripter.LastError()->Line(), 1);
    // Column 11 is the routine's name in "procedure P", so the error points at the declaration
    // rather than at a call.
    EXPECT_EQ(scripter.LastError()->Column(), 11);
}

// Calls share the globals of the last Run. Without a Run, Count starts at 0 and Next gives 1;
// after Run sets it to 10, two calls give 11 and 12; a second Run sets it back to 10, so the next
// call gives 11.
TEST_F(EngineTest, RunKeepsGlobalsForLaterCalls) {
    scripter.SetScript(QStringLiteral("var Count: Integer;\nfunction Next: Integer; begin Inc(Count); Result := Count end;\n"
                                      "begin Count := 10 end."));
    Variant result;
    std::vector<Variant> none;
    ASSERT_TRUE(scripter.DispatchMethod(QStringLiteral("Next"), none, result));
    EXPECT_EQ(result.ToInt(), 1);  // before Run: globals fresh, main block not run
    ASSERT_TRUE(scripter.Run());
    ASSERT_TRUE(scripter.DispatchMethod(QStringLiteral("Next"), none, result));
    ASSERT_TRUE(scripter.DispatchMethod(QStringLiteral("Next"), none, result));
    EXPECT_EQ(result.ToInt(), 12);
    ASSERT_TRUE(scripter.Run());  // every run starts from fresh globals
    ASSERT_TRUE(scripter.DispatchMethod(QStringLiteral("Next"), none, result));
    EXPECT_EQ(result.ToInt(), 11);
}

TEST_F(EngineTest, ErrorsWithExceptionsOffAreKeptAndReported) {
    QStringList reported;
    scripter.OnError = [&](const EScriptError& e) { reported << e.ErrorText(); };
    scripter.SetScript(QStringLiteral("begin\n  Print('before');\n  Fail('broken')\nend."));
    EXPECT_FALSE(scripter.Run());
    ASSERT_TRUE(scripter.LastError().has_value());
    // Fail stands on the third line of the script.
    EXPECT_EQ(scripter.LastError()->Line(), 3);
    EXPECT_EQ(reported, QStringList{QStringLiteral("broken")});
    // What was printed before the error stays printed.
    EXPECT_EQ(host->printed, QStringList{QStringLiteral("before")});

    scripter.SetScript(QStringLiteral("begin Print(1) end;"));  // a unit-level block ends with a full stop
    EXPECT_FALSE(scripter.Run());
    ASSERT_TRUE(scripter.LastError().has_value());
    EXPECT_EQ(scripter.LastError()->Kind(), EScriptError::TKind::Syntax);

    scripter.SetUseExceptions(true);
    // The same faulty script now raises where the run above returned false.
    EXPECT_THROW(scripter.Run(), EScriptError);
}

TEST_F(EngineTest, LanguageIsDelphiScriptOnly) {
    EXPECT_EQ(scripter.GetLanguage(), QStringLiteral("DelphiScript"));
    EXPECT_NO_THROW(scripter.SetLanguage(QStringLiteral("delphiscript")));
    // Raised although exceptions were not turned on, so this call does not follow that setting.
    EXPECT_THROW(scripter.SetLanguage(QStringLiteral("VBScript")), EScriptError);
    // A refused language leaves the earlier one in place.
    EXPECT_EQ(scripter.GetLanguage(), QStringLiteral("DelphiScript"));
}

TEST_F(EngineTest, EvaluateResolvesBareNamesThroughTheUserVariableEvents) {
    const QStringList fields{QStringLiteral("PRICE"), QStringLiteral("QTY")};
    const std::vector<Variant> values{Variant(2.5), Variant(4)};
    // For an unknown name indexOf gives -1, which tells the engine that the event does not know it
    // and that it should look elsewhere, as for HostVar.
    scripter.OnGetUserVarID = [&](const QString& name, int& id) { id = static_cast<int>(fields.indexOf(name.toUpper())); };
    // The id indexes the vector directly, so the engine must not ask for the value of a name that
    // got -1.
    scripter.OnGetUserVar = [&](int id, Variant& value) { value = values[static_cast<size_t>(id)]; };
    // 2.5 * 4 is 10, and HostVar from the host adds the remaining 7.
    EXPECT_DOUBLE_EQ(scripter.Evaluate(QStringLiteral("Price * qty + HostVar")).ToDouble(), 17.0);
    EXPECT_EQ(scripter.Evaluate(QStringLiteral("IntToStr(QTY) + '!'")).ToString(), QStringLiteral("4!"));
    try {
        scripter.Evaluate(QStringLiteral("QTY + Unknown"));
        FAIL();
    } catch (const EScriptError& e) {
        // Column 7 is where Unknown starts in the expression, after "QTY + ".
        EXPECT_EQ(e.Column(), 7);
        EXPECT_TRUE(e.ErrorText().contains(QStringLiteral("Unknown")));
    }
    EXPECT_THROW(scripter.Evaluate(QStringLiteral("1 +")), EScriptError);
}

TEST_F(EngineTest, EvaluateSeesTheScriptAndAddedObjects) {
    scripter.SetScript(QStringLiteral("var Rate: Double = 1.5;\nfunction Scale(X); begin Result := X * Rate end;"));
    scripter.AddObjectToScript(Variant::FromInterface(std::make_shared<TestList>()), QStringLiteral("List"));
    // Run is never called, yet Rate holds its initial 1.5: 4 * 1.5 is 6.
    EXPECT_DOUBLE_EQ(scripter.Evaluate(QStringLiteral("Scale(4)")).ToDouble(), 6.0);
    // Add changes what Count gives, so the sum also depends on the operands being evaluated from
    // left to right.
    EXPECT_EQ(scripter.Evaluate(QStringLiteral("List.Add('x') + List.Count")).ToInt(), 1);
    // Added as "List" and removed as "list", so the name is matched without regard to case.
    scripter.RemoveItem(QStringLiteral("list"));
    EXPECT_THROW(scripter.Evaluate(QStringLiteral("List.Count")), EScriptError);
}

TEST_F(EngineTest, HostRoutinesAndMethodsWriteVarArgumentsBack) {
    // Each part of the text comes from one write back: Twice turns N from 21 into 42, Fetch fills
    // S with "a,b", and HostVar takes the assigned 5.
    EXPECT_EQ(RunTest(QStringLiteral("function Test; var N, L, S; begin N := 21; Twice(N); L := NewList; L.Add('a'); L.Add('b');"
                                     " L.Fetch(S); HostVar := 5; Result := IntToStr(N) + S + IntToStr(HostVar) end;")),
              QStringLiteral("42a,b5"));
}

// Main names Helper before Shared, but Helper uses Shared, so Shared must be initialized first,
// and only once although two sources use it. Log then holds "SH"; Quad(3) gives 12 and
// Shared.Twice(1) gives 2, which makes "SH122".
TEST_F(EngineTest, UnitsFromFilesAreFoundAndInitializedOnce) {
    WriteFile(Path("Shared.pas"), QStringLiteral("unit Shared;\ninterface\nvar Log: string;\nfunction Twice(X): Integer;\n"
                                                 "implementation\nfunction Twice(X): Integer; begin Result := X * 2 end;\n"
                                                 "initialization\n  Log := Log + 'S';\nfinalization\n  Print('bye')\nend."));
    WriteFile(Path("Helper.pas"), QStringLiteral("unit Helper;\ninterface\nuses Shared;\nfunction Quad(X): Integer;\nimplementation\n"
                                                 "function Quad(X): Integer; begin Result := Twice(Twice(X)) end;\n"
                                                 "begin Log := Log + 'H' end."));
    // No file exists for Classes, and the uses clause must be accepted all the same.
    WriteFile(Path("Main.bas"), QStringLiteral("uses Classes, Helper, Shared;\nfunction Test; begin Result := Log + IntToStr(Helper.Quad(3)) + IntToStr(Shared.Twice(1)) end;"));
    ASSERT_TRUE(scripter.FileCanBeExecuted(Path("Main.bas")));
    EXPECT_FALSE(scripter.FileCanBeExecuted(Path("None.pas")));
    scripter.SetFileName(Path("Main.bas"));
    ASSERT_TRUE(scripter.Run()) << scripter.LastError()->what();
    Variant result;
    std::vector<Variant> none;
    ASSERT_TRUE(scripter.DispatchMethod(QStringLiteral("Test"), none, result));
    EXPECT_EQ(result.ToString(), QStringLiteral("SH122"));
    // Stop is what runs the finalization part; the single "bye" shows that it ran once.
    scripter.Stop();
    EXPECT_EQ(host->printed, QStringList{QStringLiteral("bye")});
}

TEST_F(EngineTest, UnitsAreSearchedInTheSearchPath) {
    QDir(dir.path()).mkdir(QStringLiteral("units"));
    WriteFile(Path("units/Lib.pas"), QStringLiteral("unit Lib;\ninterface\nconst Answer = 42;\nimplementation\nend."));
    // The script comes from text and has no folder of its own, so Lib can be found only through
    // the search path, here with its name in another letter case.
    scripter.SetScript(QStringLiteral("uses LIB;\nfunction Test; begin Result := Answer end;"));
    // Set after the script, so units must not be looked for before the first call compiles it.
    scripter.SetUnitSearchPath({Path("units")});
    Variant result;
    std::vector<Variant> none;
    ASSERT_TRUE(scripter.DispatchMethod(QStringLiteral("Test"), none, result));
    EXPECT_EQ(result.ToInt(), 42);
}

TEST_F(EngineTest, CircularUnitsAreASyntaxError) {
    WriteFile(Path("A.pas"), QStringLiteral("unit A;\ninterface\nuses B;\nimplementation\nend."));
    WriteFile(Path("B.pas"), QStringLiteral("unit B;\ninterface\nuses A;\nimplementation\nend."));
    scripter.SetFileName(Path("A.pas"));
    try {
        scripter.Compile();
        FAIL();
    } catch (const EScriptError& e) {
        EXPECT_EQ(e.UnitName(), QStringLiteral("B"));
        EXPECT_EQ(e.Line(), 3);
        EXPECT_TRUE(e.ErrorText().contains(QStringLiteral("Циклическая")));
    }
}

TEST_F(EngineTest, ChangedFilesAreReadAgain) {
    WriteFile(Path("Calc.pas"), QStringLiteral("function Test; begin Result := 1 end;"));
    scripter.SetFileName(Path("Calc.pas"));
    Variant result;
    std::vector<Variant> none;
    ASSERT_TRUE(scripter.DispatchMethod(QStringLiteral("Test"), none, result));
    EXPECT_EQ(result.ToInt(), 1);
    // The new text is one character longer, so the size in the stamp differs even if both writes
    // fall within the same tick of the file's modification time.
    WriteFile(Path("Calc.pas"), QStringLiteral("function Test; begin Result := 22 end;"));
    // A second engine has no compiled script of its own, so its answer depends on the shared store
    // noticing the change.
    TDCScripter other;
    other.SetFileName(Path("Calc.pas"));
    ASSERT_TRUE(other.DispatchMethod(QStringLiteral("Test"), none, result));
    EXPECT_EQ(result.ToInt(), 22);
}

TEST_F(EngineTest, FilesInCodePage1251AreRead) {
    QStringEncoder cp1251("windows-1251");
    // Without this codec ReadScriptFile falls back to Latin-1, and the Cyrillic text would come
    // out as other letters.
    if (!cp1251.isValid()) GTEST_SKIP() << "no windows-1251 codec";
    // In this code page the bytes of the word are not valid UTF-8, which is what makes the reader
    // choose the fallback.
    WriteFile(Path("Old.pas"), QByteArray(cp1251(QStringLiteral("function Test; begin Result := 'Привет' end;"))));
    scripter.SetFileName(Path("Old.pas"));
    Variant result;
    std::vector<Variant> none;
    ASSERT_TRUE(scripter.DispatchMethod(QStringLiteral("Test"), none, result));
    EXPECT_EQ(result.ToString(), QStringLiteral("Привет"));
}

// The skeleton the views write for the global dictionaries script.
TEST_F(EngineTest, GlobalDictionariesSkeletonRuns) {
    scripter.SetScript(QStringLiteral(
        "procedure GetUserDictList(List: TStringList);\nbegin\n with List do begin\n   Add('<Param Name>');\n end;\nend;\n\n"
        "function GetUserParam(Param: TQzParam): string;\nbegin\n{\n  1. Use Param.Tag for dictionary type identification\n"
        "  2. Result assign to Param.Value\n   - Use DictBroker (TQzConnection) to connect to server\n"
        "   - Use DictDataset(TQzClientDataset) to access to data\n}\nend;\n"));
    auto list = std::make_shared<TestList>();
    // A TestList is passed where the script declares TStringList, so the declared type must not be
    // enforced; inside `with`, Add has to reach the host's list.
    std::vector<Variant> args{Variant::FromInterface(list)};
    Variant result;
    ASSERT_TRUE(scripter.DispatchMethod(QStringLiteral("GetUserDictList"), args, result));
    EXPECT_EQ(list->items, QStringList{QStringLiteral("<Param Name>")});
    std::vector<Variant> param{Variant()};
    ASSERT_TRUE(scripter.DispatchMethod(QStringLiteral("GetUserParam"), param, result));
    // The body is only a comment, so Result is never assigned and must read as empty text.
    EXPECT_EQ(result.ToString(), QString());
}

TEST_F(EngineTest, ShowMessageGoesToTheHost) {
    scripter.SetScript(QStringLiteral("begin ShowMessage('Готово: ' + IntToStr(3)) end."));
    ASSERT_TRUE(scripter.Run());
    EXPECT_EQ(host->messages, QStringList{QStringLiteral("Готово: 3")});
}

// All engines load one file and so may share its parsed unit, while each must keep its own Total.
// Total grows over the 20 calls, as no Run resets it: for t = 0 each call adds 5050, which makes
// 101000. Globals shared between engines would mix the sums.
TEST_F(EngineTest, InstancesRunTheSameUnitOnManyThreads) {
    WriteFile(Path("Work.pas"), QStringLiteral("var Total: Integer;\nfunction Sum(N): Integer; var I: Integer; begin\n"
                                               "  for I := 1 to N do Total := Total + I; Result := Total end;"));
    constexpr int kThreads = 8;
    // Sized in advance, so each thread writes its own element and no lock is needed.
    std::vector<int> results(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            TDCScripter engine;
            engine.SetFileName(Path("Work.pas"));
            Variant result;
            for (int round = 0; round < 20; ++round) {
                std::vector<Variant> args{Variant(100 + t)};
                engine.DispatchMethod(QStringLiteral("Sum"), args, result);
            }
            results[static_cast<size_t>(t)] = result.ToInt();
        });
    }
    // The results may be read only after every thread has ended.
    for (auto& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(results[static_cast<size_t>(t)], 20 * (100 + t) * (101 + t) / 2);
}

TEST_F(EngineTest, DeepRecursionStopsWithAnErrorOnASmallStack) {
    // Lives outside the thread because the engine is destroyed with the lambda; it is read only
    // after join.
    std::optional<EScriptError> error;
    std::thread worker([&] {  // a thread's default stack: the engine must stop before it runs out
        TDCScripter engine;
        // Set far above what the stack is expected to hold, so that the check on the stack, not
        // the limit on call depth, has to end the recursion.
        engine.SetMaxCallDepth(100000);
        engine.SetScript(QStringLiteral("function Down(N); begin Result := Down(N + 1) end;"));
        std::vector<Variant> args{Variant(0)};
        Variant result;
        // Exceptions stay off here: one leaving the thread's function would end the whole program.
        engine.DispatchMethod(QStringLiteral("Down"), args, result);
        error = engine.LastError();
    });
    worker.join();
    ASSERT_TRUE(error.has_value());
    EXPECT_TRUE(error->ErrorText().contains(QStringLiteral("Переполнение стека")));
}

}  // namespace
