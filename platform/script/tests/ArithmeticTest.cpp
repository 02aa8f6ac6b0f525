// The evaluator computes Integer and Int64 operands itself; its answers must be the platform's.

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

TEST(Arithmetic, IntegerOperandsGiveThePlatformResults) {
    const std::vector<Variant> values{Variant(0), Variant(7), Variant(-3), Variant(-1), Variant(INT32_MAX), Variant(INT32_MIN),
                                      Variant(5LL), Variant(static_cast<long long>(INT64_MAX)),
                                      Variant(static_cast<long long>(INT64_MIN)), Variant(-1LL)};
    TDCScripter scripter;
    scripter.SetScript(QStringLiteral("function Calc(A, B, Op); begin\n"
                                      "  case Op of\n"
                                      "    '+': Result := A + B; '-': Result := A - B; '*': Result := A * B;\n"
                                      "    'div': Result := A div B; 'mod': Result := A mod B;\n"
                                      "    '=': Result := A = B; '<>': Result := A <> B; '<': Result := A < B;\n"
                                      "    '<=': Result := A <= B; '>': Result := A > B; '>=': Result := A >= B;\n"
                                      "  end;\nend;"));
    scripter.SetUseExceptions(true);
    for (const char* op : {"+", "-", "*", "div", "mod", "=", "<>", "<", "<=", ">", ">="}) {
        for (const Variant& a : values) {
            for (const Variant& b : values) {
                const QString name = QString::fromLatin1(op);
                std::optional<Variant> expected;
                QString expectedError;
                try {
                    expected = Platform(name, a, b);
                } catch (const Exception& e) {
                    expectedError = e.Message();
                }
                std::vector<Variant> args{a, b, Variant(name)};
                Variant result;
                const std::string what = VarToStr(a).toStdString() + " " + op + " " + VarToStr(b).toStdString();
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
        }
    }
}

}  // namespace
