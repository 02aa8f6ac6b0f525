// The evaluator computes Integer and Int64 operands itself, and reads plain variables in place;
// its answers must be the platform's, whichever way an operand reaches the operator.

#include "support/ScriptTesting.h"

#include <variant/SysUtils.h>

#include <gtest/gtest.h>

namespace {

Variant Platform(const QString& op, const Variant& a, const Variant& b) {
    if (op == QLatin1String("+")) return a + b;
    if (op == QLatin1String("-")) return a - b;
    if (op == QLatin1String("*")) return a * b;
    if (op == QLatin1String("div")) return VarIntDiv(a, b);
    if (op == QLatin1String("mod")) return VarMod(a, b);
    if (op == QLatin1String("=")) return Variant(a == b);
    if (op == QLatin1String("<>")) return Variant(a != b);
    if (op == QLatin1String("<")) return Variant(a < b);
    if (op == QLatin1String("<=")) return Variant(a <= b);
    if (op == QLatin1String(">")) return Variant(a > b);
    return Variant(a >= b);
}

const char* const kOperators[] = {"+", "-", "*", "div", "mod", "=", "<>", "<", "<=", ">", ">="};

// How the script uses the expression: as the result, as a condition (giving True or False), or
// stored into its left operand (a variable), which then is the result.
enum class Use { Value, Condition, IntoLeft };

// The branches of `case Op of` that apply each operator to `left` and `right`.
QString OperatorBranches(const QString& left, const QString& right, Use use) {
    QString branches;
    for (const char* op : kOperators) {
        const QString expr = QStringLiteral("%1 %2 %3").arg(left, QLatin1String(op), right);
        branches += QStringLiteral("    '%1': ").arg(QLatin1String(op));
        switch (use) {
        case Use::Value: branches += QStringLiteral("Result := %1;\n").arg(expr); break;
        case Use::Condition: branches += QStringLiteral("if %1 then Result := True else Result := False;\n").arg(expr); break;
        case Use::IntoLeft: branches += QStringLiteral("begin %1 := %2; Result := %1; end;\n").arg(left, expr); break;
        }
    }
    return branches;
}

// Runs the script's `Calc` with `args` and expects what the platform gives for `a op b` (as a
// Boolean when used as a condition): the same value of the same type, or the same error.
void ExpectPlatformResult(TDCScripter& scripter, std::vector<Variant> args, const char* op, const Variant& a,
                          const Variant& b, bool condition, const std::string& what) {
    std::optional<Variant> expected;
    QString expectedError;
    try {
        const Variant value = Platform(QString::fromLatin1(op), a, b);
        expected = condition ? Variant(value.ToBool()) : value;
    } catch (const Exception& e) {
        expectedError = e.Message();
    }
    Variant result;
    try {
        scripter.DispatchMethod(QStringLiteral("Calc"), args, result);
        ASSERT_TRUE(expected.has_value()) << what << " should raise " << expectedError.toStdString();
        EXPECT_TRUE(result.Identical(*expected))
            << what << ": " << VarToStr(result).toStdString() << " (" << result.VarType() << ") against "
            << VarToStr(*expected).toStdString() << " (" << expected->VarType() << ")";
    } catch (const EScriptError& e) {
        EXPECT_FALSE(expected.has_value()) << what << " raised " << e.what();
        EXPECT_EQ(e.ErrorText(), expectedError) << what;
    }
}

std::string Describe(const Variant& v) {
    return VarToStr(v).toStdString() + " (" + std::to_string(v.VarType()) + ")";
}

TEST(Arithmetic, IntegerOperandsGiveThePlatformResults) {
    const std::vector<Variant> values{Variant(0), Variant(7), Variant(-3), Variant(-1), Variant(INT32_MAX), Variant(INT32_MIN),
                                      Variant(5LL), Variant(static_cast<long long>(INT64_MAX)),
                                      Variant(static_cast<long long>(INT64_MIN)), Variant(-1LL)};
    TDCScripter scripter;
    scripter.SetScript(QStringLiteral("function Calc(A, B, Op); begin\n  case Op of\n%1  end;\nend;")
                           .arg(OperatorBranches(QStringLiteral("A"), QStringLiteral("B"), Use::Value)));
    scripter.SetUseExceptions(true);
    for (const char* op : kOperators)
        for (const Variant& a : values)
            for (const Variant& b : values)
                ExpectPlatformResult(scripter, {a, b, Variant(QString::fromLatin1(op))}, op, a, b, false,
                                     Describe(a) + " " + op + " " + Describe(b));
}

// How the operands reach the operator: read in place, computed by a call, computed without a
// call (unary plus hands the value on unchanged), an array element, and the expression used as a
// condition.
struct Shape {
    const char* name;
    const char* left;
    const char* right;
    Use use;
};

const Shape kShapes[] = {
    {"variables", "A", "B", Use::Value},
    {"left called", "Id(A)", "B", Use::Value},
    {"right called", "A", "Id(B)", Use::Value},
    {"right computed", "A", "+B", Use::Value},
    {"left computed", "+A", "B", Use::Value},
    {"left element", "L[0]", "+B", Use::Value},
    {"condition of variables", "A", "B", Use::Condition},
    {"condition of computed operands", "Id(A)", "+B", Use::Condition},
    {"stored into the left variable", "A", "B", Use::IntoLeft},
};

TEST(Arithmetic, EveryOperandShapeGivesThePlatformResults) {
    const std::vector<Variant> values{Variant(0),
                                      Variant(7),
                                      Variant(-3),
                                      Variant(-1),
                                      Variant(INT32_MAX),
                                      Variant(INT32_MIN),
                                      Variant(5LL),
                                      Variant(static_cast<long long>(INT64_MAX)),
                                      Variant(static_cast<long long>(INT64_MIN)),
                                      Variant(-1LL),
                                      Variant(2.5),
                                      Variant(QStringLiteral("12")),
                                      Variant(QStringLiteral("ab")),
                                      Variant(true),
                                      Variant::Null(),
                                      Variant()};
    for (const Shape& shape : kShapes) {
        TDCScripter scripter;
        scripter.SetScript(QStringLiteral("function Id(X); begin Result := X; end;\n"
                                          "function Calc(A, B, Op); var L; begin\n"
                                          "  L := VarArrayCreate([0, 0], varVariant); L[0] := A;\n  case Op of\n%1  end;\nend;")
                               .arg(OperatorBranches(QLatin1String(shape.left), QLatin1String(shape.right),
                                                     shape.use)));
        scripter.SetUseExceptions(true);
        for (const char* op : kOperators)
            for (const Variant& a : values)
                for (const Variant& b : values)
                    ExpectPlatformResult(scripter, {a, b, Variant(QString::fromLatin1(op))}, op, a, b,
                                         shape.use == Use::Condition,
                                         std::string(shape.name) + ": " + Describe(a) + " " + op + " " + Describe(b));
    }
}

// A literal right operand is read in place too; whatever value the literal stands for (as the
// routine Lit gives it) must meet the operators as a variable holding it would.
TEST(Arithmetic, LiteralRightOperandsGiveThePlatformResults) {
    const std::vector<Variant> values{Variant(0),         Variant(7),      Variant(-3),
                                      Variant(INT32_MAX), Variant(INT32_MIN), Variant(5LL),
                                      Variant(static_cast<long long>(INT64_MAX)), Variant(2.5),
                                      Variant(QStringLiteral("12")), Variant(true), Variant::Null(), Variant()};
    const char* const literals[] = {"0", "7", "-1", "2147483647", "-2147483648", "5000000000", "2.5", "'12'", "'ab'", "True"};
    for (const char* literal : literals) {
        for (const Use use : {Use::Value, Use::Condition, Use::IntoLeft}) {
            TDCScripter scripter;
            scripter.SetScript(QStringLiteral("function Lit; begin Result := %1; end;\n"
                                              "function Calc(A, Op); begin\n  case Op of\n%2  end;\nend;")
                                   .arg(QLatin1String(literal),
                                        OperatorBranches(QStringLiteral("A"), QLatin1String(literal), use)));
            scripter.SetUseExceptions(true);
            std::vector<Variant> none;
            Variant b;
            scripter.DispatchMethod(QStringLiteral("Lit"), none, b);
            for (const char* op : kOperators)
                for (const Variant& a : values)
                    ExpectPlatformResult(scripter, {a, Variant(QString::fromLatin1(op))}, op, a, b,
                                         use == Use::Condition,
                                         Describe(a) + " " + op + " " + literal +
                                             (use == Use::Condition ? " as a condition"
                                              : use == Use::IntoLeft ? " stored into A" : ""));
        }
    }
}

}  // namespace
