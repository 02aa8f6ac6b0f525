// The registry of host names: a small binding package (routines with var and optional
// parameters, a class family with constructors, properties, indexed and default properties,
// events, published properties from a table; constants, enumerations, sets, variables,
// objects, records, exception classes) exercised by scripts, and its withdrawal.

#include "support/ScriptTesting.h"

#include <script/DCScripter.h>
#include <script/ScriptRecord.h>
#include <script/ScriptRegistry.h>
#include <script/ScriptValues.h>

#include <variant/PackageDemand.h>
#include <variant/SysUtils.h>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <map>
#include <thread>

namespace {

// Fills the script registry with a test package, runs scripts against it and checks what they see
// before and after it is withdrawn. RegisterTestPackage binds the names to a HostState and to
// shapes owned by the fixture; the fixture registers the package before a test and withdraws it
// afterwards, so the bound closures do not outlive what they refer to. Two tables cover results
// and errors. The single tests cover events, destroyed objects, late binding, failed and repeated
// registration, calls on several threads, and packages registered only when first needed.
VORNA_EXCEPTION(EShapeError, EConvertError)

class TShape : public TObject {
public:
    QString name = QStringLiteral("фигура");
    int kind = 0;
    // A bit mask in which bit n stands for set element n; scripts see it as a set through the
    // published property Flags.
    quint64 flags = 0;
    QStringList tags{QStringLiteral("a"), QStringLiteral("b")};
    double cells[2][2] = {{0, 0}, {0, 0}};
    // Unassigned until a script or a test binds a routine; the registered event property copies
    // the handler in and out.
    TScriptEvent onChange;

    // The property Area is registered once, on TShape, and reaches derived classes through this
    // virtual call: a TCircle of radius 2 gives 12.
    virtual double Area() const { return 0; }
    // Fires the event; the handler may veto through its var parameter.
    bool Change(const QString& to) {
        // The order follows the parameters declared for TShapeChangeEvent: Sender, NewName, var
        // Allow. Allow starts as true, so a handler that leaves it alone permits the change.
        std::vector<Variant> args{ScriptObject(this), Variant(to), Variant(true)};
        // Call returns false when no routine is bound, and then args[2] is not looked at.
        // Otherwise the script's value for Allow has been written back into args[2].
        const bool allow = !onChange.Call(args) || args[2].ToBool(); // no handler: allowed
        // The name changes after the handler has run, so the handler still reads the old name from
        // Sender.
        if (allow) name = to;
        return allow;
    }
};

class TCircle : public TShape {
public:
    // The radius a script gets when it calls TCircle.Create without an argument.
    double radius = 1;
    double Area() const override { return 3 * radius * radius; }
};

// A class known to scripts by the name it gives itself (registered without a type test).
class TNamedShape : public TShape {
public:
    // This text has to equal the name given to RegisterClass for TNamed, because that is how the
    // object's class is found.
    QString ClassName() const override { return QStringLiteral("TNamed"); }
};

// The published properties of TShape as a property table would describe them.
class ShapeTable : public IScriptPropertySource {
public:
    // Index 0 is Kind and index 1 is Flags. Name, IsSet, Get and Set have to agree on this order
    // and on the count.
    int Count() const override { return 2; }
    QString Name(int i) const override { return i == 0 ? QStringLiteral("Kind") : QStringLiteral("Flags"); }
    // Marks Flags as a set for scripts, while Get and Set exchange it as an integer mask. A script
    // that assigns [0, 5] thus stands for bits 0 and 5, the number 33.
    bool IsSet(int i) const override { return i == 1; }
    bool IsReadOnly(int) const override { return false; }
    Variant Get(const TObject& o, int i) const override {
        // The cast is unchecked and relies on the table being published for TShape, so that the
        // object is a TShape or derived from it.
        const auto& s = static_cast<const TShape&>(o);
        // The mask goes through a signed 64-bit value and back in Set; the conversion keeps the
        // bits, so element 63 would survive as a negative number.
        return i == 0 ? Variant(s.kind) : Variant(static_cast<long long>(s.flags));
    }
    void Set(TObject& o, int i, const Variant& v) const override {
        auto& s = static_cast<TShape&>(o);
        if (i == 0)
            s.kind = v.ToInt();
        else
            s.flags = static_cast<quint64>(v.ToInt64());
    }
};

const QString kPackage = QStringLiteral("TestBind");

// Values the registered closures read and change by reference. The object has to outlive the
// registration of the package.
struct HostState {
    Variant counter = Variant(0);
    int originX = 5;
    int originY = 6;
    // The pointer is handed over when the package registers. A later change here has no effect on
    // MainShape until the package is registered again.
    TShape* global = nullptr;
    TNamedShape named;
};

// Runs on each registration, also when a test withdraws the package and registers it again. TShape
// comes before TNamed and TCircle, which name it as their parent.
void RegisterTestPackage(TScriptPackage& p, HostState& host) {
    p.RegisterProc(QStringLiteral("Sum"), [](TScriptArgs& a) {
        // The sum starts from the integer 0, which is also the answer to a call without arguments:
        // Sum(1, 2, 3) + Sum is 6 + 0.
        Variant s(0);
        for (const Variant& v : a.Values())
            s = s + v;
        return s;
    });
    p.RegisterProc(
        QStringLiteral("Swap"),
        [](TScriptArgs& a) {
            // The first value is kept aside, since Set(0, ...) overwrites it before it is needed
            // for the second argument. Both Set calls reach the caller's variables.
            const Variant first = a[0];
            a.Set(0, a[1]);
            a.Set(1, first);
            return Variant();
        },
        2, 2);
    // Optional trailing parameters take their declared defaults.
    p.RegisterProc(
        QStringLiteral("Greet"),
        [](TScriptArgs& a) {
            // Count tells how many arguments the call really passed, so it is tested before an
            // optional one is read. With 'Иван' and 'Здравствуй' the count is 2, and the mark
            // falls back to the exclamation mark.
            const QString greeting = a.Count() > 1 ? a[1].ToString() : QStringLiteral("Привет");
            const QString mark = a.Count() > 2 ? a[2].ToString() : QStringLiteral("!");
            return Variant(greeting + QStringLiteral(", ") + a[0].ToString() + mark);
        },
        1, 3);
    // A C++ exception thrown in a host routine arrives in the script as an exception of the class
    // registered under that name, with its text.
    p.RegisterProc(
        QStringLiteral("ShapeFail"), [](TScriptArgs& a) -> Variant { throw EShapeError(a[0].ToString()); }, 1,
        1);
    // ScriptObjectArg does the checking here: a text argument and an object already destroyed both
    // end in an error before name is read.
    p.RegisterProc(
        QStringLiteral("NameOf"),
        [](TScriptArgs& a) { return Variant(ScriptObjectArg<TShape>(a[0], "TShape").name); }, 1, 1);
    // Naming the parent is what lets "on E: EConvertError" in a script catch an EShapeError.
    p.RegisterExceptionClass(QStringLiteral("EShapeError"), QStringLiteral("EConvertError"));

    p.RegisterConst(QStringLiteral("RSTitle"), Variant(QStringLiteral("Фигуры")));
    // Members are numbered from 0 in the order given: skSquare 0, skRound 1, skStar 2. The test
    // expression 0 * 100 + 1 * 10 + 2 gives 12.
    p.RegisterEnum(QStringLiteral("TShapeKind"),
                   {QStringLiteral("skSquare"), QStringLiteral("skRound"), QStringLiteral("skStar")});
    // Bits 1 and 2 are set, which are skRound and skStar; bit 0, skSquare, is not in the set.
    p.RegisterSetConst(QStringLiteral("RoundKinds"), 0b110);
    // The getter and setter work on the host's own variable at the time of access, so a script's
    // assignment is visible to the host at once.
    p.RegisterVar(
        QStringLiteral("Counter"), [&host] { return host.counter; },
        [&host](const Variant& v) { host.counter = v; });
    // Without a setter the variable is read-only, and an assignment from a script is an error.
    p.RegisterVar(QStringLiteral("Version"), [] { return Variant(3); });
    // The object stays the property of the host, and a script that calls Free on it gets an error.
    p.RegisterObject(QStringLiteral("MainShape"), host.global);

    p.RegisterRecord(QStringLiteral("TPoint"), {{QStringLiteral("X")}, {QStringLiteral("Y")}}, true);
    p.RegisterProc(
        QStringLiteral("PointSum"),
        [](TScriptArgs& a) {
            // An argument that holds no record gives a null result here, and PointSum then answers
            // 0.
            const auto r = ScriptRecordOf(a[0]);
            return r ? r->Get(QStringLiteral("X")) + r->Get(QStringLiteral("Y")) : Variant(0);
        },
        1, 1);
    // A record result is a copy: what the script changes in it stays there.
    p.RegisterProc(
        QStringLiteral("Corner"),
        [&host](TScriptArgs&) {
            // A new record is made for each call and carries just the value of originX. That is
            // why C.X := 100 changes neither the next Corner nor Origin.
            const Variant r = ScriptRecordNew(QStringLiteral("TPoint"));
            ScriptRecordOf(r)->Set(QStringLiteral("X"), Variant(host.originX));
            return r;
        },
        0, 0);
    p.RegisterVar(QStringLiteral("Origin"), [&host] {
        // Unlike Corner, this record has no values of its own: field 0 reads and writes originX,
        // field 1 originY. After O.X := O.X + 10 a fresh read of Origin.X gives 5 + 10 = 15.
        return ScriptRecordBind(
            QStringLiteral("TPoint"),
            [&host](int f) { return Variant(f == 0 ? host.originX : host.originY); },
            [&host](int f, const Variant& v) { (f == 0 ? host.originX : host.originY) = v.ToInt(); });
    });

    // The number of names is also the number of parameters a bound routine must have; a routine
    // with two is refused. The prefix var marks the parameter that is written back.
    p.RegisterEvent(QStringLiteral("TShapeChangeEvent"),
                    {QStringLiteral("Sender"), QStringLiteral("NewName"), QStringLiteral("var Allow")});
    // The chain describes TShape once for its descendants too. Objects made by Create belong to
    // the script, which destroys them with Free, as the table's scripts do.
    p.RegisterClass<TShape>(QStringLiteral("TShape"))
        .Constructor(
            QStringLiteral("Create"), [](TScriptArgs&) { return ScriptObject(new TShape); }, 0, 0)
        .ClassMethod(QStringLiteral("Describe"),
                     [](TScriptArgs&) { return Variant(QStringLiteral("плоская фигура")); })
        .PropertyOf<TShape>(
            QStringLiteral("Name"), [](TShape& s) { return s.name; },
            [](TShape& s, const Variant& v) { s.name = v.ToString(); })
        .PropertyOf<TShape>(QStringLiteral("Area"), [](TShape& s) { return s.Area(); })
        .PropertyOf<TShape>(QStringLiteral("Self"), [](TShape& s) { return &s; })
        .IndexedProperty(
            QStringLiteral("Tags"), 1, true,
            [](TObject& o, const TScriptArgs& i) {
                // QStringList::value returns an empty string for an index outside the list, so
                // reading needs no range check.
                return Variant(static_cast<TShape&>(o).tags.value(i[0].ToInt()));
            },
            [](TObject& o, const TScriptArgs& i, const Variant& v) {
                auto& tags = static_cast<TShape&>(o).tags;
                const int n = i[0].ToInt();
                // Writing does need one, because QList's operator[] requires a valid index. The
                // error thrown here reaches the script with its text, for example for MainShape[7]
                // on a list of two.
                if (n < 0 || n >= tags.size())
                    throw EVariantBadIndexError(QStringLiteral("Индекс %1 вне списка").arg(n));
                tags[n] = v.ToString();
            })
        .IndexedProperty(
            QStringLiteral("Cells"), 2, false,
            [](TObject& o, const TScriptArgs& i) {
                // The mask keeps each index at 0 or 1, inside the 2 by 2 array: index 2 would
                // reach cell 0. The setter masks the same way, so both address the same cell.
                return Variant(static_cast<TShape&>(o).cells[i[0].ToInt() & 1][i[1].ToInt() & 1]);
            },
            [](TObject& o, const TScriptArgs& i, const Variant& v) {
                static_cast<TShape&>(o).cells[i[0].ToInt() & 1][i[1].ToInt() & 1] = v.ToDouble();
            })
        .MethodOf<TShape>(
            QStringLiteral("Rename"),
            [](TShape& s, TScriptArgs& a) {
                // The old name goes out through the var parameter first; after the next line it
                // would be lost.
                a.Set(1, Variant(s.name));
                s.name = a[0].ToString();
                return Variant(true);
            },
            2, 2)
        .Event(
            QStringLiteral("OnChange"), QStringLiteral("TShapeChangeEvent"),
            [](TObject& o) { return static_cast<TShape&>(o).onChange; },
            [](TObject& o, const TScriptEvent& h) { static_cast<TShape&>(o).onChange = h; })
        .Published(std::make_shared<ShapeTable>());
    p.RegisterObject(QStringLiteral("NamedShape"), &host.named);
    // No C++ type is given here, so objects are matched by the name ClassName returns. Name and
    // the rest come from the parent TShape, Extra is the class's own.
    p.RegisterClass(QStringLiteral("TNamed"), QStringLiteral("TShape"), {})
        .Property(QStringLiteral("Extra"),
                  [](TObject&, const TScriptArgs&) { return Variant(QStringLiteral("по имени")); });
    p.RegisterClass<TCircle>(QStringLiteral("TCircle"), QStringLiteral("TShape"))
        .Constructor(
            QStringLiteral("Create"),
            [](TScriptArgs& a) {
                auto* c = new TCircle;
                // Zero or one argument is allowed, and without one the radius keeps the default of
                // the new object.
                if (a.Count() > 0) c->radius = a[0].ToDouble();
                return ScriptObject(c);
            },
            0, 1)
        .PropertyOf<TCircle>(QStringLiteral("Radius"), [](TCircle& c) { return c.radius; });
}

// Gives each test a freshly registered package, its own host state and an engine. Members are
// destroyed after TearDown, so the package is gone before host and mainShape are.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Has to precede the registration, which hands this pointer on as MainShape.
        host.global = &mainShape;
        ASSERT_TRUE(ScriptRegistry().RegisterPackage(
            kPackage, [this](TScriptPackage& p) { RegisterTestPackage(p, host); }));
        // Script errors are to leave DispatchMethod as EScriptError, which ErrorText and the error
        // tests catch.
        scripter.SetUseExceptions(true);
    }
    // The registry is shared between tests. Without this the next SetUp would find the name taken,
    // and the closures would refer to a destroyed fixture.
    void TearDown() override { ScriptRegistry().UnregisterPackage(kPackage); }

    // Loads the source and runs one routine. A failed call is recorded but does not end the test,
    // and the result is then whatever DispatchMethod left in it.
    Variant Call(const QString& source, const QString& routine = QStringLiteral("Test"),
                 std::vector<Variant> args = {}) {
        scripter.SetScript(source);
        Variant result;
        EXPECT_TRUE(scripter.DispatchMethod(routine, args, result));
        return result;
    }
    // The counterpart for scripts that must fail. A script that does not fail yields a marker
    // text, so the caller's comparison fails and shows the reason.
    QString ErrorText(const QString& source) {
        scripter.SetScript(source);
        try {
            std::vector<Variant> args;
            Variant result;
            scripter.DispatchMethod(QStringLiteral("Test"), args, result);
        } catch (const EScriptError& e) {
            return e.ErrorText();
        }
        return QStringLiteral("<no error>");
    }

    TShape mainShape;
    HostState host;
    // Declared last and so destroyed first, while the shapes its scripts may hold are still alive.
    TDCScripter scripter;
};

struct Case {
    const char* name;
    const char* source;
    // Compared with the result after VarToStr, so numbers appear as text with a decimal comma.
    const char* expected;
};

// Each row starts from a new HostState: Counter is 0, so (0 + 5) * 2 gives 10, and Origin.X starts
// at 5. In the record row PointSum(P) * 10 + P.getX is (2 + 3) * 10 + 2 = 52; it also shows that
// getX and setY work beside the plain field names. The event row binds 'changed' and reads back
// Changed, the spelling of the declaration.
const Case kCases[] = {
    {"routine with any number of arguments", "function Test; begin Result := Sum(1, 2, 3) + Sum end;", "6"},
    {"var parameters written back",
     "function Test; var A, B; begin A := 1; B := 'два'; Swap(A, B); Result := VarToStr(A) + VarToStr(B) "
     "end;",
     "два1"},
    {"optional parameters",
     "function Test; begin Result := Greet('Анна') + Greet('Иван', 'Здравствуй') + Greet('Ли', 'Эй', '?') "
     "end;",
     "Привет, Анна!Здравствуй, Иван!Эй, Ли?"},
    {"string constant", "function Test; begin Result := RSTitle end;", "Фигуры"},
    {"enumeration members", "function Test; begin Result := skSquare * 100 + skRound * 10 + skStar end;",
     "12"},
    {"set constant",
     "function Test; begin Result := (skRound in RoundKinds) and (skStar in RoundKinds) and not (skSquare in "
     "RoundKinds) end;",
     "True"},
    {"read-only variable", "function Test; begin Result := Version end;", "3"},
    {"read-write variable",
     "function Test; begin Counter := Counter + 5; Counter := Counter * 2; Result := Counter end;", "10"},
    {"object given by the host",
     "function Test; begin MainShape.Name := 'главная'; Result := MainShape.Name end;", "главная"},
    {"constructor, property and Free",
     "function Test; var S; begin S := TShape.Create; S.Name := 'квадрат'; Result := S.Name + S.ClassName; "
     "S.Free end;",
     "квадратTShape"},
    {"class method on the class", "function Test; begin Result := TShape.Describe end;", "плоская фигура"},
    {"inherited members and own ones",
     "function Test; var C; begin C := TCircle.Create(2); Result := FloatToStr(C.Area) + C.Name + "
     "FloatToStr(C.Radius); C.Free end;",
     "12фигура2"},
    {"is and as along the class chain",
     "function Test; var C; begin C := TCircle.Create; Result := (C is TShape) and (C is TCircle) and (C is "
     "TObject) and not (MainShape is TCircle); C.Free end;",
     "True"},
    {"class found by the object's own name",
     "function Test; begin Result := NamedShape.Extra + NamedShape.Name + NamedShape.ClassName + "
     "VarToStr(NamedShape is TShape) end;",
     "по именифигураTNamedTrue"},
    {"object property",
     "function Test; begin Result := MainShape.Self.Self.Name + VarToStr(MainShape.Self = MainShape) end;",
     "фигураTrue"},
    {"indexed default property",
     "function Test; begin MainShape[1] := 'x'; MainShape.Tags[0] := 'y'; Result := MainShape.Tags[1] + "
     "MainShape[0] end;",
     "xy"},
    {"indexed property with two indices",
     "function Test; begin MainShape.Cells[1, 0] := 2.5; Result := MainShape.Cells[1, 0] + "
     "MainShape.Cells[0, 1] end;",
     "2,5"},
    {"method with a var parameter",
     "function Test; var Old; begin MainShape.Rename('новая', Old); Result := Old + '>' + MainShape.Name "
     "end;",
     "фигура>новая"},
    {"published properties from a table",
     "function Test; begin MainShape.Kind := skStar; MainShape.Flags := [0, 5]; Result := "
     "IntToStr(MainShape.Kind) + VarToStr(5 in MainShape.Flags) end;",
     "2True"},
    {"with over a host object",
     "function Test; begin with MainShape do begin Name := 'внутри'; Result := Name + Tags[0] end end;",
     "внутриa"},
    {"record created by the script",
     "function Test; var P; begin P := TPoint.Create; P.X := 2; P.setY(3); Result := PointSum(P) * 10 + "
     "P.getX end;",
     "52"},
    {"record bound to the host",
     "function Test; var O; begin O := Origin; O.X := O.X + 10; Result := Origin.X end;", "15"},
    {"record returned as a copy",
     "function Test; var C; begin C := Corner; C.X := 100; Result := IntToStr(C.X) + '/' + "
     "IntToStr(Corner.X) + '/' + IntToStr(Origin.X) end;",
     "100/5/5"},
    {"host exception class caught by its parent",
     "function Test; begin try ShapeFail('сбой') except on E: EConvertError do Result := E.ClassName + ': ' "
     "+ E.Message end end;",
     "EShapeError: сбой"},
    {"host exception class raised by the script",
     "function Test; begin try raise EShapeError.Create('своё') except on E: EShapeError do Result := "
     "E.Message end end;",
     "своё"},
    {"event read back",
     "procedure Changed(Sender, NewName; var Allow); begin end;\nfunction Test; begin MainShape.OnChange := "
     "'changed'; Result := MainShape.OnChange; MainShape.OnChange := '' ; Result := Result + "
     "VarToStr(MainShape.OnChange) + '.' end;",
     "Changed."},
};

// Joins the fixture with the row, so that SetUp and TearDown run around each row separately.
class RegistryCases : public RegistryTest, public ::testing::WithParamInterface<Case> {};

TEST_P(RegistryCases, GivesTheHostsAnswer) {
    EXPECT_EQ(VarToStr(Call(QString::fromUtf8(GetParam().source))), QString::fromUtf8(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Registrations, RegistryCases, ::testing::ValuesIn(kCases), [](const auto& info) {
    std::string n;
    // The temporary string lives until the loop ends, since a range-based for keeps the object it
    // iterates over.
    for (const char c : std::string(info.param.name))
        n += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return n;
});

// ErrorTest.cpp has a type and a table with the same names; the unnamed namespaces keep them apart
// when both are linked into one program.
struct ErrorCase {
    const char* name;
    const char* source;
    const char* text;
};

// The texts are parts of the message, with the name that caused the error where there is one. The
// rows cover wrong use of routines, variables, properties, events and records, and one error
// thrown by host code in a setter.
const ErrorCase kErrors[] = {
    {"too few arguments", "function Test; begin Swap(1) end;", "Неверное число параметров при вызове Swap"},
    {"too many arguments", "function Test; begin Greet(1, 2, 3, 4) end;",
     "Неверное число параметров при вызове Greet"},
    {"read-only variable", "function Test; begin Version := 4 end;",
     "Переменная Version доступна только для чтения"},
    {"constant assigned", "function Test; begin RSTitle := 'x' end;", "RSTitle нельзя присвоить значение"},
    {"read-only property", "function Test; begin MainShape.Area := 1 end;",
     "Свойство Area доступно только для чтения"},
    {"wrong number of indices", "function Test; begin Result := MainShape.Cells[1] end;",
     "Неверное число индексов свойства Cells"},
    {"unknown member", "function Test; begin Result := MainShape.Volume end;",
     "Неизвестный метод или свойство: Volume"},
    {"object argument that is no object", "function Test; begin Result := NameOf('text') end;",
     "Ожидается объект"},
    {"host object freed by a script", "function Test; begin MainShape.Free end;",
     "скрипт не может его уничтожить"},
    {"event given no routine name", "function Test; begin MainShape.OnChange := 5 end;",
     "только имя процедуры"},
    {"event given a routine the script lacks", "function Test; begin MainShape.OnChange := 'Missing' end;",
     "Процедура Missing не найдена"},
    {"event routine with other parameters",
     "procedure Two(A, B); begin end;\nfunction Test; begin MainShape.OnChange := 'Two' end;",
     "Обработчик события Two должен иметь параметров: 3"},
    {"record without the field", "function Test; var P; begin P := TPoint.Create; Result := P.Z end;",
     "Неизвестный метод или свойство: Z"},
    {"error of the host in an indexed setter", "function Test; begin MainShape[7] := 'x' end;",
     "Индекс 7 вне списка"},
};

class RegistryErrors : public RegistryTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(RegistryErrors, AreScriptErrorsAtTheCall) {
    scripter.SetScript(QString::fromUtf8(GetParam().source));
    try {
        std::vector<Variant> args;
        Variant result;
        scripter.DispatchMethod(QStringLiteral("Test"), args, result);
        // Reached if the script ran through. ADD_FAILURE records this without throwing, so the
        // handler below is not entered by mistake.
        ADD_FAILURE() << "no error";
    } catch (const EScriptError& e) {
        EXPECT_TRUE(e.ErrorText().contains(QString::fromUtf8(GetParam().text)))
            << e.ErrorText().toStdString();
        // Errors thrown by host code have no position of their own, so a line above 0 shows that
        // the engine has added that of the script.
        EXPECT_GT(e.Line(), 0) << "the error names the place of the call";
    }
}

INSTANTIATE_TEST_SUITE_P(Registrations, RegistryErrors, ::testing::ValuesIn(kErrors), [](const auto& info) {
    std::string n;
    for (const char c : std::string(info.param.name))
        n += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return n;
});

TEST_F(RegistryTest, EventsCallTheScriptRoutineWithVarParameters) {
    scripter.SetScript(QStringLiteral(
        "var Seen;\n"
        "procedure Changed(Sender, NewName; var Allow);\nbegin\n"
        "  Seen := Seen + Sender.Name + '>' + NewName + ';';\n  Allow := NewName <> 'запрет'\nend;\n"
        "procedure Bind(S); begin S.OnChange := 'Changed' end;\n"
        "function Log; begin Result := Seen end;\n"
        "begin\n  Seen := ''\nend."));
    // Runs the main block, which gives Seen its starting value before the handler appends to it.
    ASSERT_TRUE(scripter.Run());
    std::vector<Variant> args{ScriptObject(&mainShape)};
    Variant result;
    // The script binds its own routine to the host's object; from here on the host fires the event
    // without going through DispatchMethod.
    ASSERT_TRUE(scripter.DispatchMethod(QStringLiteral("Bind"), args, result));
    ASSERT_TRUE(mainShape.onChange.Assigned());
    EXPECT_TRUE(mainShape.Change(QStringLiteral("круг")));
    EXPECT_FALSE(mainShape.Change(QStringLiteral("запрет")));
    EXPECT_EQ(mainShape.name, QStringLiteral("круг"));
    std::vector<Variant> none;
    ASSERT_TRUE(scripter.DispatchMethod(QStringLiteral("Log"), none, result));
    // Sender.Name is still the old name in each entry. The refused change is logged as well, with
    // круг as the current name, which shows that the veto came from the handler and that the name
    // stayed.
    EXPECT_EQ(result.ToString(), QStringLiteral("фигура>круг;круг>запрет;"));
}

TEST_F(RegistryTest, HandlerOfADestroyedEngineIsNotCalled) {
    // Lives longer than the engine of the inner block, so the shape is left holding a handler
    // whose engine is gone.
    TShape shape;
    {
        TDCScripter engine;
        engine.SetScript(
            QStringLiteral("procedure Changed(Sender, NewName; var Allow); begin Allow := False end;"));
        // The routine is looked up without regard to case, and 3 is the number of parameters it
        // must have. RoutineName then gives the declared spelling.
        shape.onChange = engine.BindEvent(QStringLiteral("changed"), 3);
        EXPECT_EQ(shape.onChange.RoutineName(), QStringLiteral("Changed"));
        EXPECT_FALSE(shape.Change(QStringLiteral("нет")));
    }
    // The event notices that its engine is destroyed and reports itself as unassigned. Change then
    // takes the path without a handler, and the rename is allowed.
    EXPECT_FALSE(shape.onChange.Assigned());
    EXPECT_TRUE(shape.Change(QStringLiteral("да")));
    EXPECT_EQ(shape.name, QStringLiteral("да"));
}

TEST_F(RegistryTest, HandlerCalledFromAnotherThreadIsRefused) {
    scripter.SetScript(QStringLiteral("procedure P(A, B, C); begin end;"));
    const TScriptEvent handler = scripter.BindEvent(QStringLiteral("P"));
    std::thread other([&] {
        // Three values match the three parameters of P, so the refusal cannot come from a wrong
        // count.
        std::vector<Variant> args{Variant(), Variant(), Variant()};
        // The exception must be caught inside the thread function; one that escaped it would end
        // the program through std::terminate.
        EXPECT_THROW(handler.Call(args), EScriptError);
    });
    other.join();
}

TEST_F(RegistryTest, DestroyedHostObjectsGiveAnErrorNotTheObject) {
    auto* shape = new TShape;
    scripter.SetScript(QStringLiteral("var Kept;\nprocedure Keep(S); begin Kept := S end;\n"
                                      "function Use; begin Result := Kept.Name end;\n"
                                      "function Index; begin Result := Kept[0] end;\n"
                                      "function Alive; begin Result := Assigned(Kept) end;"));
    std::vector<Variant> args{ScriptObject(shape)};
    Variant result;
    ASSERT_TRUE(scripter.DispatchMethod(QStringLiteral("Keep"), args, result));
    std::vector<Variant> none;
    // The same routine works while the shape exists, so the later error can be put down to the
    // deletion.
    ASSERT_TRUE(scripter.DispatchMethod(QStringLiteral("Use"), none, result));
    // The host deletes the object behind the script's back, while the global Kept still refers to
    // it.
    delete shape;
    // Use reaches a named member and Index the default property. The text after the common
    // beginning may differ, so just the beginning is compared.
    for (const char* routine : {"Use", "Index"}) {
        try {
            scripter.DispatchMethod(QString::fromLatin1(routine), none, result);
            ADD_FAILURE() << routine << ": no error";
        } catch (const EScriptError& e) {
            EXPECT_TRUE(e.ErrorText().startsWith(QStringLiteral("Объект уже уничтожен")))
                << e.ErrorText().toStdString();
        }
    }
    ASSERT_TRUE(scripter.DispatchMethod(QStringLiteral("Alive"), none, result));
    // Assigned treats a destroyed object like nil, which gives scripts a way to ask before they
    // use it.
    EXPECT_FALSE(result.ToBool());
}

TEST_F(RegistryTest, DestroyedGlobalObjectAndArgument) {
    // MainShape was bound to mainShape in SetUp. The package has to be registered anew for it to
    // refer to a shape this test can delete.
    ScriptRegistry().UnregisterPackage(kPackage);
    auto* shape = new TShape;
    host.global = shape;
    ASSERT_TRUE(ScriptRegistry().RegisterPackage(
        kPackage, [this](TScriptPackage& p) { RegisterTestPackage(p, host); }));
    EXPECT_EQ(VarToStr(Call(QStringLiteral("function Test; begin Result := NameOf(MainShape) end;"))),
              QStringLiteral("фигура"));
    // Wrapped while the shape still exists; making the reference after the delete would start from
    // a dangling pointer.
    const Variant kept = ScriptObject(shape);
    delete shape;
    EXPECT_EQ(ErrorText(QStringLiteral("function Test; begin Result := MainShape.Name end;")),
              QStringLiteral("Объект уже уничтожен: MainShape"));
    // The second path to the dead object: not through a registered name but as an argument that
    // NameOf checks. The error names no identifier and carries the class EConvertError.
    scripter.SetScript(QStringLiteral("function Test(S); begin Result := NameOf(S) end;"));
    std::vector<Variant> args{kept};
    Variant result;
    try {
        scripter.DispatchMethod(QStringLiteral("Test"), args, result);
        ADD_FAILURE() << "no error";
    } catch (const EScriptError& e) {
        EXPECT_EQ(e.ErrorText(), QStringLiteral("Объект уже уничтожен"));
        EXPECT_EQ(e.ErrorClass(), QStringLiteral("EConvertError"));
    }
    EXPECT_TRUE(ScriptObjectDestroyed(kept));
    // A null object has never been alive and so does not count as destroyed.
    EXPECT_FALSE(ScriptObjectDestroyed(ScriptObject(nullptr)));
}

TEST_F(RegistryTest, UnregisteringWithdrawsEverythingAndCompiledScriptsFailCleanly) {
    scripter.SetScript(
        QStringLiteral("function Routine; begin Result := Sum(1, 2) end;\n"
                       "function Constant; begin Result := skStar end;\n"
                       "function Variable; begin Result := Counter end;\n"
                       "function Object; begin Result := MainShape.Name end;\n"
                       "function Member(S); begin Result := S.Name end;\n"
                       "function Make; var C; begin C := TCircle.Create; Result := C.ClassName; C.Free end;\n"
                       "function Rec; begin Result := TPoint.Create end;"));
    // Compiled while the package is present, so the later errors come from code that already knew
    // these names.
    scripter.Compile();
    std::vector<Variant> none;
    Variant result;
    // Member is left out here because it needs an argument. The others must work once before their
    // failure after the withdrawal means anything.
    for (const char* r : {"Routine", "Constant", "Variable", "Object", "Make", "Rec"})
        EXPECT_TRUE(scripter.DispatchMethod(QString::fromLatin1(r), none, result)) << r;

    ASSERT_TRUE(ScriptRegistry().UnregisterPackage(kPackage));
    EXPECT_FALSE(ScriptRegistry().IsPackageRegistered(kPackage));
    // A second withdrawal finds nothing and says so through its return value.
    EXPECT_FALSE(ScriptRegistry().UnregisterPackage(kPackage));
    // Names that came from the package become unknown identifiers. Member differs: its object is
    // still alive and is passed in, but its class is no longer described, so the member is what
    // cannot be found.
    const struct {
        const char* routine;
        const char* text;
    } after[] = {
        {"Routine", "Неизвестный идентификатор: Sum"},
        {"Constant", "Неизвестный идентификатор: skStar"},
        {"Variable", "Неизвестный идентификатор: Counter"},
        {"Object", "Неизвестный идентификатор: MainShape"},
        {"Make", "Неизвестный идентификатор: TCircle"},
        {"Rec", "Неизвестный идентификатор: TPoint"},
        {"Member", "Неизвестный метод или свойство: Name"},
    };
    for (const auto& a : after) {
        std::vector<Variant> args;
        if (QLatin1String(a.routine) == QLatin1String("Member")) args.push_back(ScriptObject(&mainShape));
        try {
            scripter.DispatchMethod(QString::fromLatin1(a.routine), args, result);
            ADD_FAILURE() << a.routine << ": no error";
        } catch (const EScriptError& e) {
            EXPECT_EQ(e.ErrorText(), QString::fromUtf8(a.text));
        }
    }
    // Registered again, the same compiled script works again.
    ASSERT_TRUE(ScriptRegistry().RegisterPackage(
        kPackage, [this](TScriptPackage& p) { RegisterTestPackage(p, host); }));
    // No SetScript in between: the names are found again by the script compiled before the
    // withdrawal, and Sum(1, 2) gives 3.
    ASSERT_TRUE(scripter.DispatchMethod(QStringLiteral("Routine"), none, result));
    EXPECT_EQ(result.ToInt(), 3);
}

// An automation object of the host: members found by name at call time.
class TAutomation : public IInterface {
public:
    // Keys are in lower case. Both binder functions convert the name before they use it, which
    // makes the members case-insensitive like the rest of the language.
    std::map<QString, Variant> properties;
};

TEST_F(RegistryTest, InterfaceMembersAreReachedLateBoundUntilTheBinderIsWithdrawn) {
    auto automation = std::make_shared<TAutomation>();
    const Variant dispatch = Variant::FromInterface(automation, varDispatch);
    const QString binder = QStringLiteral("LateBind");
    ASSERT_TRUE(ScriptRegistry().RegisterPackage(binder, [](TScriptPackage& p) {
        // The first function serves reads and calls, the second assignments. Returning false means
        // that the binder does not know the object or the member.
        p.RegisterLateBinding(
            [](const Variant& object, const QString& name, TScriptAccess, TScriptArgs& args,
               Variant& result) {
                const auto target = object.ToInterface<TAutomation>();
                if (!target) return false;
                if (name.compare(QLatin1String("Twice"), Qt::CaseInsensitive) == 0) {
                    // Twice(21, Note) gives 42, and the second argument is set on the next line
                    // for the script's variable Note.
                    result = args[0] * Variant(2);
                    args.Set(1, Variant(QStringLiteral("удвоено"))); // a var parameter
                    return true;
                }
                const auto it = target->properties.find(name.toLower());
                if (it == target->properties.end()) return false;
                result = it->second;
                return true;
            },
            [](const Variant& object, const QString& name, const TScriptArgs&, const Variant& value) {
                const auto target = object.ToInterface<TAutomation>();
                if (!target) return false;
                target->properties[name.toLower()] = value;
                return true;
            });
    }));
    const QString source = QStringLiteral("function Test(A); var Note; begin A.Caption := 'окно'; Result := "
                                          "VarToStr(A.Twice(21, Note)) + ' ' + "
                                          "Note + ' ' + A.Caption end;");
    EXPECT_EQ(VarToStr(Call(source, QStringLiteral("Test"), {dispatch})), QStringLiteral("42 удвоено окно"));
    // Looks into the host's object directly, to show that the assignment went there and was not
    // kept in the script.
    EXPECT_EQ(automation->properties[QStringLiteral("caption")].ToString(), QStringLiteral("окно"));

    ASSERT_TRUE(ScriptRegistry().UnregisterPackage(binder));
    // The object is the same as before; with its binder withdrawn, the member is unknown.
    scripter.SetScript(QStringLiteral("function Test(A); begin Result := A.Twice(1, 2) end;"));
    std::vector<Variant> args{dispatch};
    Variant result;
    try {
        scripter.DispatchMethod(QStringLiteral("Test"), args, result);
        ADD_FAILURE() << "no error";
    } catch (const EScriptError& e) {
        EXPECT_EQ(e.ErrorText(), QStringLiteral("Неизвестный метод или свойство: Twice"));
    }
}

TEST_F(RegistryTest, PackageRegisteredOnceAndRolledBackWhenItsRegistrationFails) {
    int runs = 0;
    // Package names are compared without regard to case. The name is already taken by SetUp, so
    // the call returns false and the function is not run, which the counter confirms.
    EXPECT_FALSE(ScriptRegistry().RegisterPackage(kPackage.toUpper(), [&](TScriptPackage&) { ++runs; }));
    EXPECT_EQ(runs, 0);
    // The blank class name at the end makes the registration throw. The constant and the two
    // classes registered before it must disappear with it.
    EXPECT_THROW(ScriptRegistry().RegisterPackage(
                     QStringLiteral("Broken"),
                     [](TScriptPackage& p) {
                         p.RegisterConst(QStringLiteral("BrokenConst"), Variant(1));
                         // TBroken and TLate describe the same C++ type as TShape, so a leftover
                         // would show up as a wrong ClassName for MainShape.
                         p.RegisterClass<TShape>(QStringLiteral("TBroken"))
                             .Method(QStringLiteral("M"), [](TObject&, TScriptArgs&) { return Variant(); });
                         p.RegisterClass<TShape>(QStringLiteral("TLate"), QStringLiteral("TShape"));
                         p.RegisterClass<TShape>(QStringLiteral(" "));
                     }),
                 EScriptError);
    EXPECT_FALSE(ScriptRegistry().IsPackageRegistered(QStringLiteral("Broken")));
    // A package withdrawn while it registers (its own code may do that) registers nothing more.
    EXPECT_THROW(ScriptRegistry().RegisterPackage(QStringLiteral("Quitter"),
                                                  [](TScriptPackage& p) {
                                                      // After the package has withdrawn itself, the next
                                                      // registration through p throws, and the exception
                                                      // leaves RegisterPackage.
                                                      ScriptRegistry().UnregisterPackage(p.Name());
                                                      p.RegisterConst(QStringLiteral("QuitterConst"),
                                                                      Variant(1));
                                                  }),
                 EScriptError);
    EXPECT_FALSE(ScriptRegistry().IsPackageRegistered(QStringLiteral("Quitter")));
    EXPECT_EQ(ErrorText(QStringLiteral("function Test; begin Result := BrokenConst end;")),
              QStringLiteral("Неизвестный идентификатор: BrokenConst"));
    // The class of MainShape is TShape again, not the withdrawn TBroken or TLate.
    EXPECT_EQ(VarToStr(Call(QStringLiteral("function Test; begin Result := MainShape.ClassName end;"))),
              QStringLiteral("TShape"));
}

TEST_F(RegistryTest, LaterPackageHidesANameUntilItIsWithdrawn) {
    ASSERT_TRUE(ScriptRegistry().RegisterPackage(QStringLiteral("Override"), [](TScriptPackage& p) {
        p.RegisterConst(QStringLiteral("RSTitle"), Variant(QStringLiteral("Другое")));
        p.RegisterProc(QStringLiteral("Extra"), [](TScriptArgs&) { return Variant(1); });
        p.RegisterProc(QStringLiteral("Gone"), [](TScriptArgs&) { return Variant(2); });
        // A single routine can be taken back while its package stays registered.
        p.UnregisterProcedure(QStringLiteral("Gone"));
    }));
    const QString source = QStringLiteral("function Test; begin Result := RSTitle end;");
    EXPECT_EQ(VarToStr(Call(source)), QStringLiteral("Другое"));
    EXPECT_EQ(ErrorText(QStringLiteral("function Test; begin Result := Gone end;")),
              QStringLiteral("Неизвестный идентификатор: Gone"));
    // With the later package gone, the same source finds the constant of the earlier one again,
    // which had been hidden and not replaced.
    ASSERT_TRUE(ScriptRegistry().UnregisterPackage(QStringLiteral("Override")));
    EXPECT_EQ(VarToStr(Call(source)), QStringLiteral("Фигуры"));
}

TEST_F(RegistryTest, DeferredRegistrationsRunOnceUnlessWithdrawnFirst) {
    QStringList ran;
    for (const char* name : {"Early", "Gone", "Late"}) {
        ASSERT_TRUE(
            ScriptRegistry().RegisterPackage(QString::fromLatin1(name), [&ran, name](TScriptPackage& p) {
                // The pointer name is captured by value, since the loop variable is gone when the
                // deferred function runs; ran outlives both runs and is captured by reference.
                p.RegisterForInstant([&ran, name] { ran << QString::fromLatin1(name); });
            }));
    }
    // Withdrawn before the run, so its deferred function is dropped and Gone is missing from the
    // list.
    ScriptRegistry().UnregisterPackage(QStringLiteral("Gone"));
    ScriptRegistry().RunInstantRegistrations();
    // The second run must add nothing, because each deferred function has been used up by the
    // first.
    ScriptRegistry().RunInstantRegistrations();
    EXPECT_EQ(ran, (QStringList{QStringLiteral("Early"), QStringLiteral("Late")}));
    ScriptRegistry().UnregisterPackage(QStringLiteral("Early"));
    ScriptRegistry().UnregisterPackage(QStringLiteral("Late"));
}

TEST_F(RegistryTest, EvaluateAndEveryEngineSeeTheRegisteredNames) {
    TDCScripter fresh;
    EXPECT_EQ(fresh.Evaluate(QStringLiteral("Greet('мир') + RSTitle")).ToString(),
              QStringLiteral("Привет, мир!Фигуры"));
    // The engine's own host answers first.
    TDCScripter hosted;
    hosted.SetHost(std::make_shared<TestHost>());
    EXPECT_EQ(hosted.Evaluate(QStringLiteral("HostVar + Version")).ToInt(), 10);
}

// Unregistering waits for a call into the package that runs on another thread, so that the
// package's code can be unloaded right after.
TEST_F(RegistryTest, UnregisterWaitsForRunningCalls) {
    // The two promises fix the order of events: entered reports that the call is inside the
    // package, release lets it go on.
    std::promise<void> entered;
    std::promise<void> release;
    std::atomic<bool> finished{false};
    std::shared_future<void> released = release.get_future().share();
    ASSERT_TRUE(ScriptRegistry().RegisterPackage(QStringLiteral("Slow"), [&](TScriptPackage& p) {
        p.RegisterProc(QStringLiteral("Slow"), [&](TScriptArgs&) {
            // A promise can be set once, so the routine may be called a single time in this test.
            entered.set_value();
            released.wait();
            finished = true;
            return Variant(1);
        });
    }));
    // The engine is created on the thread that uses it.
    std::thread runner([] {
        TDCScripter engine;
        engine.Evaluate(QStringLiteral("Slow"));
    });
    // Without this wait the package could be withdrawn before the call has started, and there
    // would be nothing to wait for.
    entered.get_future().wait();
    // launch::async makes it a separate thread. A deferred task would not start by itself, and
    // wait_for would report deferred instead of timeout.
    auto unregistering = std::async(
        std::launch::async, [] { return ScriptRegistry().UnregisterPackage(QStringLiteral("Slow")); });
    // Still waiting after 100 ms, because the routine is held by released. Calling
    // UnregisterPackage on this thread instead would block before release could be set.
    EXPECT_EQ(unregistering.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    release.set_value();
    EXPECT_TRUE(unregistering.get());
    // Set before the routine returns, so it has to be true once UnregisterPackage has returned.
    EXPECT_TRUE(finished);
    runner.join();
}

// A routine the engine finds again through its cache of names withdraws its own package while it
// runs: the call finishes, and the script's next call no longer finds the name.
TEST_F(RegistryTest, RoutineThatWithdrawsItsOwnPackageFinishesItsCall) {
    int calls = 0;
    ASSERT_TRUE(ScriptRegistry().RegisterPackage(QStringLiteral("Withdrawing"), [&calls](TScriptPackage& p) {
        p.RegisterProc(QStringLiteral("WithdrawOnSecond"), [&calls](TScriptArgs&) {
            // The first call lets the engine find the name, and the second withdraws the package
            // from inside. Waiting for running calls must leave out this very call, or it would
            // wait for itself.
            if (++calls == 2) {
                EXPECT_TRUE(ScriptRegistry().UnregisterPackage(QStringLiteral("Withdrawing")));
            }
            // Reads calls through the closure after the withdrawal, so the closure has to stay
            // alive until the call returns.
            return Variant(calls);
        });
    }));
    EXPECT_EQ(ErrorText(QStringLiteral("function Test; var I, S; begin S := 0;\n"
                                       "  for I := 1 to 3 do S := S + WithdrawOnSecond;\n"
                                       "  Result := S end;")),
              QStringLiteral("Неизвестный идентификатор: WithdrawOnSecond"));
    // Pass 1 and pass 2 return, pass 3 fails to find the name, so the routine has run exactly
    // twice.
    EXPECT_EQ(calls, 2);
}

// Scripts on several threads call into the registry while packages come and go beside them.
TEST_F(RegistryTest, ScriptsOnThreadsWhilePackagesComeAndGo) {
    std::atomic<bool> stop{false};
    std::atomic<int> failures{0};
    std::vector<std::thread> runners;
    for (int t = 0; t < 3; ++t)
        runners.emplace_back([&] {
            // Each thread has its own engine; what they share is the registry and MainShape, whose
            // name they read without changing it.
            TDCScripter engine;
            engine.SetUseExceptions(true);
            engine.SetScript(
                QStringLiteral("function Test; var I, S; begin S := 0;\n"
                               "  for I := 1 to 50 do S := S + Sum(I, 1) + Length(MainShape.Name);\n"
                               "  Result := S end;"));
            while (!stop) {
                std::vector<Variant> none;
                Variant result;
                try {
                    engine.DispatchMethod(QStringLiteral("Test"), none, result);
                    if (result.ToInt() != 1325 + 50 * 6) ++failures;
                } catch (const EScriptError&) {
                    ++failures;
                }
            }
        });
    for (int i = 0; i < 200; ++i) {
        ScriptRegistry().RegisterPackage(QStringLiteral("Churn"), [](TScriptPackage& p) {
            p.RegisterProc(QStringLiteral("ChurnProc"), [](TScriptArgs&) { return Variant(); });
            // Describes the same C++ type as TShape, so the class of MainShape is affected by each
            // registration while the runners look up its members.
            p.RegisterClass<TShape>(QStringLiteral("TChurn"), QStringLiteral("TShape"));
        });
        ScriptRegistry().UnregisterPackage(QStringLiteral("Churn"));
    }
    // Has to come before the joins, or the runners would loop for ever. The failures are read
    // after the joins, when nobody changes them any more.
    stop = true;
    for (auto& r : runners)
        r.join();
    EXPECT_EQ(failures, 0);
}

TEST(ScriptValues, SetsConvertBothWays) {
    // Bits 0, 2 and 63 are set, so the round trip covers both ends of the 64-bit range.
    EXPECT_EQ(ScriptSetToBits(ScriptSetFromBits(0x8000000000000005ull)), 0x8000000000000005ull);
    EXPECT_EQ(ScriptSetFromBits(0).ElementCount(), 0);
    EXPECT_EQ(ScriptSetToBits(Variant()), 0u);
    // Element 64 has no bit in the mask and is refused, as is a plain number on the next line. An
    // empty Variant counts as the empty set.
    EXPECT_THROW(ScriptSetToBits(Variant::ArrayOf({Variant(64)})), EConvertError);
    EXPECT_THROW(ScriptSetToBits(Variant(3)), EConvertError);
}

int LateHookRuns = 0;

// What a program that registers its script packages only when first needed hands the registry.
void RegisterLatePackage() {
    // Counts calls of the hook and not registrations, so it goes up even when the next line finds
    // the package already there.
    ++LateHookRuns;
    if (ScriptRegistry().IsPackageRegistered(QStringLiteral("LatePackage"))) return;
    ScriptRegistry().RegisterPackage(QStringLiteral("LatePackage"), [](TScriptPackage& p) {
        p.RegisterConst(QStringLiteral("LateConst"), Variant(42));
    });
}

TEST(PendingScriptPackages, AreRegisteredBeforeAnEngineIsMadeOrTheDesignTimeRegistrationsRun) {
    LateHookRuns = 0;
    // The loader is called with a kind of package list, which it ignores here.
    SetPendingPackagesLoader([](TPackageListKind) { RegisterLatePackage(); });
    {
        // Making the engine calls the loader, so LateConst is registered before the script asks
        // for it.
        TDCScripter engine;
        engine.SetScript(QStringLiteral("function Test; begin Result := LateConst end;"));
        std::vector<Variant> args;
        Variant result;
        ASSERT_TRUE(engine.DispatchMethod(QStringLiteral("Test"), args, result));
        EXPECT_EQ(VarToStr(result), QStringLiteral("42"));
    }
    EXPECT_EQ(LateHookRuns, 1);
    ScriptRegistry().RunInstantRegistrations();
    // RunInstantRegistrations calls the hook as well. The package is already registered by then,
    // and the count still goes from 1 to 2.
    EXPECT_EQ(LateHookRuns, 2);
    // Removes the loader, so the engine made next leaves the count at 2 and later tests do not run
    // this hook.
    SetPendingPackagesLoader(nullptr);
    { TDCScripter engine; }
    EXPECT_EQ(LateHookRuns, 2);
    ScriptRegistry().UnregisterPackage(QStringLiteral("LatePackage"));
}

} // namespace
