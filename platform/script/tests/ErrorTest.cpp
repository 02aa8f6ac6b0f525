// Syntax and run-time errors name the unit, line and column where they happen.

#include "support/ScriptTesting.h"

#include <gtest/gtest.h>

namespace {

// Runs scripts that must fail and checks the EScriptError that ErrorOf returns for each. The table
// rows go one by one through a parameterized test that compares kind, line, column and part of the
// text. Three separate tests then look at the finished message with its unit name, at an exception
// the script raises itself, and at a host exception class caught under its parent's name. The rows
// hold plain UTF-8 literals, which are turned into QString only when a row is run.
struct ErrorCase {
    const char* name;
    // Null marks a row whose text the test body builds itself; the nesting row is the one that
    // uses this.
    const char* source;
    // The table expects Syntax for text that breaks the grammar or the rules on names and calls,
    // Runtime for errors met during execution, and Raised for the script's own raise. An unknown
    // name counts as Runtime, so it is reported when the expression is reached.
    EScriptError::TKind kind;
    // Lines and columns count from 1: the unclosed comment starts with the first character of the
    // second line and is expected at 2, 1.
    int line;
    int col;
    const char* text;  // part of the message
};

using K = EScriptError::TKind;

const ErrorCase kErrors[] = {
    {"missing semicolon", "function Test;\nbegin\n  Result := 1\n  Result := 2\nend;", K::Syntax, 4, 3, "Ожидается ';', найдено 'Result'"},
    {"unterminated string", "function Test;\nbegin\n  Result := 'abc\nend;", K::Syntax, 3, 13, "Незакрытая строка"},
    {"unclosed comment", "function Test;\n{ never closed\nbegin end;", K::Syntax, 2, 1, "Незакрытый комментарий"},
    {"stray character", "function Test;\nbegin\n  Result := 1 ? 2\nend;", K::Syntax, 3, 15, "Недопустимый символ '?'"},
    {"missing expression", "function Test;\nbegin\n  Result := ;\nend;", K::Syntax, 3, 13, "Ожидается выражение"},
    {"missing end", "function Test;\nbegin\n  Result := 1;\n", K::Syntax, 4, 1, "Ожидается 'end'"},
    {"expression as statement", "function Test;\nvar X;\nbegin\n  X;\nend;", K::Syntax, 4, 4, "Ожидается ':='"},
    {"assignment to a constant", "const C = 1;\nfunction Test;\nbegin\n  C := 2\nend;", K::Syntax, 4, 3, "нельзя присвоить"},
    {"assignment to a const parameter", "procedure P(const A);\nbegin\n  A := 2\nend;\nfunction Test; begin end;", K::Syntax, 3, 3, "нельзя присвоить"},
    {"break outside a loop", "function Test;\nbegin\n  break\nend;", K::Syntax, 3, 3, "break вне цикла"},
    {"raise without object outside a handler", "function Test;\nbegin\n  raise;\nend;", K::Syntax, 3, 3, "raise без объекта"},
    {"argument count", "procedure P(A, B); begin end;\nfunction Test;\nbegin\n  P(1)\nend;", K::Syntax, 4, 3, "Неверное число параметров при вызове P"},
    {"argument count of a routine written later", "function Test;\nbegin\n  Later(1, 2)\nend;\nprocedure Later(A); begin end;", K::Syntax, 3, 3, "Неверное число параметров при вызове Later"},
    {"var argument that is no variable", "procedure P(var A); begin end;\nfunction Test;\nbegin\n  P(1 + 2)\nend;", K::Syntax, 4, 3, "требует переменную"},
    {"built-in var argument", "function Test;\nbegin\n  Inc(5)\nend;", K::Syntax, 3, 3, "требует переменную"},
    {"duplicate name", "var A;\nvar A;\nfunction Test; begin end;", K::Syntax, 2, 5, "Идентификатор A уже объявлен"},
    {"routine defined twice", "procedure P; begin end;\nprocedure P; begin end;\nfunction Test; begin end;", K::Syntax, 2, 11, "уже определена"},
    {"interface routine without body", "unit U;\ninterface\nprocedure P;\nimplementation\nend.", K::Syntax, 3, 11, "не реализована"},
    {"unit without implementation", "unit U;\ninterface\nend.", K::Syntax, 3, 1, "Ожидается 'implementation', найдено 'end'"},
    {"too deep nesting", nullptr, K::Syntax, 1, 0, "Слишком глубокая вложенность"},
    {"unknown name", "function Test;\nbegin\n  Result := 1 + Nowhere\nend;", K::Runtime, 3, 17, "Неизвестный идентификатор: Nowhere"},
    {"division by zero", "function Test;\nvar Z;\nbegin\n  Z := 0;\n  Result := 10 div Z\nend;", K::Runtime, 5, 16, "Division by zero"},
    {"conversion in a built-in", "function Test;\nbegin\n  Result := StrToInt('x1')\nend;", K::Runtime, 3, 13, "'x1' is not a valid integer value"},
    {"error of a host routine", "function Test;\nbegin\n  Fail('host said no')\nend;", K::Runtime, 3, 3, "host said no"},
    {"error inside a called routine", "procedure Inner;\nvar A;\nbegin\n  A := VarArrayOf([1]);\n  A[5] := 1\nend;\nfunction Test; begin Inner end;", K::Runtime, 5, 4, ""},
    {"element read outside the bounds", "function Test;\nvar A;\nbegin\n  A := VarArrayOf([1]);\n  Result := A[1]\nend;", K::Runtime, 5, 14, ""},
    {"condition that is no Boolean", "function Test;\nbegin\n  if 'abc' then Result := 1\nend;", K::Runtime, 3, 6, ""},
    {"member of nil", "function Test;\nvar O;\nbegin\n  O := nil;\n  Result := O.Name\nend;", K::Runtime, 5, 15, "nil"},
    {"stack overflow", "function Down(N); begin Result := Down(N + 1) end;\nfunction Test; begin Result := Down(0) end;", K::Runtime, 1, 35, "Переполнение стека"},
    {"error kept through finally", "function Test;\nvar X;\nbegin\n  try\n    X := 1 div 0;\n  finally\n    X := 2;\n  end;\nend;", K::Runtime, 5, 12, "Division by zero"},
    {"raised by the script", "function Test;\nbegin\n  raise EConvertError.Create('Нет данных')\nend;", K::Raised, 3, 3, "Нет данных"},
};

class ErrorTest : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ErrorTest, NamesItsPlace) {
    const ErrorCase& c = GetParam();
    QString source = c.source ? QString::fromUtf8(c.source) : QString();
    if (!c.source)  // parentheses deeper than any script needs
        source = QStringLiteral("const X = ") + QString(500, QLatin1Char('(')) + QStringLiteral("1") +
                 QString(500, QLatin1Char(')')) + QStringLiteral(";");
    const EScriptError e = ErrorOf(source);
    EXPECT_EQ(e.Kind(), c.kind) << c.name << ": " << e.what();
    EXPECT_EQ(e.Line(), c.line) << c.name << ": " << e.what();
    // A column of 0 in the row means the column is not compared.
    if (c.col) {
        EXPECT_EQ(e.Column(), c.col) << c.name << ": " << e.what();
    }
    // ErrorText is searched for a part, so a row need not repeat the whole wording. The literals
    // hold Cyrillic letters as UTF-8 bytes and would not match if read as Latin-1.
    EXPECT_TRUE(e.ErrorText().contains(QString::fromUtf8(c.text))) << c.name << ": " << e.what();
}

INSTANTIATE_TEST_SUITE_P(Errors, ErrorTest, ::testing::ValuesIn(kErrors),
                         [](const ::testing::TestParamInfo<ErrorCase>& info) {
                             // GoogleTest accepts letters, digits and underscores in these names
                             // and needs them unique, so "missing semicolon" becomes
                             // missing_semicolon. Two rows that differ only in punctuation would
                             // collide.
                             std::string name;
                             for (const char* c = info.param.name; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

TEST(ErrorMessage, CarriesUnitLineAndColumn) {
    const EScriptError e = ErrorOf(QStringLiteral("unit Calc;\ninterface\nfunction Test;\nimplementation\nfunction Test;\nbegin\n  Result := Missing\nend;\nend."));
    EXPECT_EQ(e.UnitName(), QStringLiteral("Calc"));
    EXPECT_EQ(e.ErrorClass(), QStringLiteral("EScriptError"));
    // The prefix carries unit, line and column; ErrorText would give the part after it. Missing
    // stands on the seventh line after two spaces and "Result := ", which makes column 13.
    EXPECT_EQ(e.Message(), QStringLiteral("Ошибка в скрипте Calc (строка 7, позиция 13): Неизвестный идентификатор: Missing"));
}

TEST(ErrorMessage, RaisedByScriptKeepsItsTextAndClass) {
    const EScriptError e = ErrorOf(QStringLiteral("function Test; begin raise ETestError.Create('Отказ') end;"));
    // No prefix with unit and position is added to a text the script raised itself.
    EXPECT_EQ(e.Message(), QStringLiteral("Отказ"));
    EXPECT_EQ(e.ErrorClass(), QStringLiteral("ETestError"));
}

TEST(ErrorMessage, HostExceptionClassesJoinTheHierarchy) {
    // ETestError is known only to the host, which names EConvertError as its parent.
    EXPECT_EQ(RunTest(QStringLiteral(
                  "function Test; begin try raise ETestError.Create('t') except on E: EConvertError do Result := 'ok' end end;")),
              QStringLiteral("ok"));
}

}  // namespace
