// Every construct of the language in a small program, with the result it must give.

#include "support/ScriptTesting.h"

#include <variant/SysUtils.h>

#include <gtest/gtest.h>

namespace {

// Runs small scripts through RunTest and compares the result of their function Test with an
// expected text. Each row is a whole program, with any helper routines, constants and globals it
// needs next to Test, and becomes one parameterized test. Many rows join several partial results
// into one string, so a single comparison covers several rules and the position of a wrong
// character tells which one failed. A new language rule is covered by adding a row; the test body
// stays as it is.
struct Program {
    // Serves twice: as the message of a failed comparison and, with other characters replaced, as
    // part of the test's name. It has to stay unique after that replacement.
    const char* name;
    // Raw literals keep the script's quotes and line breaks as they are. The comments row uses an
    // ordinary literal with \n, since its line comment must end at a line break for begin to be
    // seen.
    const char* source;
    // Results are compared as text, whatever their type: a Boolean reads True, and a fraction has
    // a decimal comma, as in -4,5 for -7 / 2 + -(1). In the sets row the first seven digits of
    // 10111114 are single checks, with 0 for the removed element 4, and the last digit is the
    // length of the set 1, 3, 5, 9.
    const char* expected;
};

// Some results worked out. Precedence: 10 div 3 mod 2 is 3 mod 2, so 2 + 12 - 1 gives 13. Loops: 1
// to 10 sums to 55, downto appends 3, 2, 1 for 55321, and 5 to 1 does not run. Break through
// finally: the pass that breaks still counts, so 3. Re-raise: a bare raise passes on the text
// inner, although the handler had appended to E.Message. Appended terms: '1' + '2' is joined to
// '12', then adding the number 3 gives 15; in the Grab row S is read before Grab changes it, hence
// old++.
const Program kPrograms[] = {
    {"precedence", R"(function Test; begin Result := 2 + 3 * 4 - 10 div 3 mod 2 end;)", "13"},
    {"real division and unary minus", R"(function Test; begin Result := -7 / 2 + -(1) end;)", "-4,5"},
    {"boolean operators", R"(function Test; begin Result := (not (1 > 2)) and (True xor False) or False end;)", "True"},
    {"bitwise operators", R"(function Test; begin Result := (6 and 3) + (4 or 1) * 10 + (1 shl 4) + (256 shr 8) + (5 xor 1) end;)", "73"},
    {"comparisons", R"(function Test; begin Result := IntToStr(Ord(1 <> 2)) + IntToStr(Ord('a' < 'b')) + IntToStr(Ord(3 >= 4)) + IntToStr(Ord(2 <= 2)) end;)", "1101"},
    {"string literals", R"(function Test; begin Result := 'It''s' + #32 + #$41#66 + '''' end;)", "It's AB'"},
    {"comments", "function Test;\n// line comment\nbegin { brace\ncomment } Result := (* paren *) 1 {$R+} end;", "1"},
    {"case-insensitive names", R"(FUNCTION Test; VAR AbC: Integer; BEGIN abc := 5; Result := ABC END;)", "5"},
    {"if else chain", R"(
function Classify(N); begin
  if N < 0 then Result := 'neg' else if N = 0 then Result := 'zero' else Result := 'pos'
end;
function Test; begin Result := Classify(-1) + Classify(0) + Classify(9) end;)", "negzeropos"},
    {"dangling else", R"(function Test; begin Result := 0; if True then if False then Result := 1 else Result := 2 end;)", "2"},
    {"case", R"(
function Kind(X); begin
  case X of
    1, 2: Result := 'a';
    3..5: Result := 'b';
    'x': Result := 'c';
  else
    Result := 'd';
  end;
end;
function Test; begin Result := Kind(2) + Kind(4) + Kind('x') + Kind(9) end;)", "abcd"},
    {"for to and downto", R"(
function Test; var I, S: Integer; begin
  for I := 1 to 10 do S := S + I;
  for I := 3 downto 1 do S := S * 10 + I;
  for I := 5 to 1 do S := 0;
  Result := S
end;)", "55321"},
    {"for over characters", R"(function Test; var C, S; begin S := ''; for C := 'a' to 'e' do S := S + C; Result := S end;)", "abcde"},
    {"while, break, continue", R"(
function Test; var I, S: Integer; begin
  I := 0;
  while True do begin
    Inc(I);
    if I mod 2 = 0 then continue;
    if I > 9 then break;
    S := S + I
  end;
  Result := S
end;)", "25"},
    {"repeat until", R"(function Test; var I: Integer; begin repeat I := I + 3 until I > 10; Result := I end;)", "12"},
    {"exit", R"(function Test; begin Result := 1; if True then exit; Result := 2 end;)", "1"},
    {"function name as result", R"(function Test: string; begin Test := 'named' end;)", "named"},
    {"recursion", R"(
function Fact(N: Integer): Integer; begin if N <= 1 then Result := 1 else Result := N * Fact(N - 1) end;
function Test; begin Result := Fact(10) end;)", "3628800"},
    {"routine declared after its caller", R"(function Test; begin Result := Later(4) end; function Later(X); begin Result := X * X end;)", "16"},
    {"var parameters", R"(
procedure Swap(var A, B); var T; begin T := A; A := B; B := T end;
function Test; var X, Y; begin X := 'x'; Y := 'y'; Swap(X, Y); Result := X + Y end;)", "yx"},
    {"var parameter into an array element", R"(
procedure Bump(var V: Integer); begin V := V + 100 end;
function Test; var A; begin A := VarArrayOf([1, 2, 3]); Bump(A[1]); Result := A[1] end;)", "102"},
    {"const and value parameters", R"(
function AddTo(const A: Integer; B: Integer): Integer; begin B := B + A; Result := B end;
function Test; var N; begin N := 1; Result := AddTo(N, N) + N end;)", "3"},
    {"globals and constants", R"(
const Base = 40; Greeting = 'hi';
var Counter: Integer; Name: string = 'x';
procedure Step; begin Counter := Counter + 1 end;
function Test; begin Step; Step; Result := Greeting + Name + IntToStr(Base + Counter) end;)", "hix42"},
    {"typed defaults", R"(function Test; var I: Integer; S: string; B: Boolean; D: Double; V; begin Result := IntToStr(I) + '[' + S + ']' + VarToStr(B) + FloatToStr(D) + IntToStr(VarType(V)) end;)", "0[]False00"},
    {"local constants", R"(function Test; const K = 3; L = K * 2; begin Result := L + K end;)", "9"},
    {"try except with on", R"(
function Test; begin
  try
    StrToInt('abc');
    Result := 'no';
  except
    on E: EVariantError do Result := 'variant';
    on E: EConvertError do Result := E.ClassName + ': ' + E.Message;
  end;
end;)", "EConvertError: 'abc' is not a valid integer value"},
    {"try except without on", R"(function Test; var X; begin X := 0; try Result := 1 div X except Result := 'caught' end end;)", "caught"},
    {"except else part", R"(function Test; begin try raise Exception.Create('x') except on E: EConvertError do Result := 1; else Result := 2 end end;)", "2"},
    {"raise and re-raise", R"(
function Test; begin
  try
    try
      raise EConvertError.Create('inner');
    except
      on E: Exception do begin E.Message := E.Message + '!'; raise; end;
    end;
  except
    on E: EConvertError do Result := E.Message;
  end;
end;)", "inner"},
    {"raise CreateFmt", R"(function Test; begin try raise Exception.CreateFmt('%d-%s', [7, 'a']) except on E: Exception do Result := E.Message end end;)", "7-a"},
    {"try finally runs on exit and on error", R"(
var Log: string;
procedure Leave; begin try exit finally Log := Log + 'f1' end end;
procedure Boom; begin try raise Exception.Create('b') finally Log := Log + 'f2' end end;
function Test; begin Leave; try Boom except Log := Log + 'e' end; Result := Log end;)", "f1f2e"},
    {"break through finally", R"(function Test; var I, S: Integer; begin for I := 1 to 5 do try if I = 3 then break finally S := S + 1 end; Result := S end;)", "3"},
    {"is on exceptions", R"(function Test; begin try raise EVariantTypeCastError.Create('c') except on E: Exception do Result := (E is EVariantError) and not (E is EConvertError) end end;)", "True"},
    {"sets", R"(
function Test; var S; begin
  S := [1, 3..5] + [9] - [4];
  Result := IntToStr(Ord(3 in S)) + IntToStr(Ord(4 in S)) + IntToStr(Ord(9 in S)) +
            IntToStr(Ord('c' in ['a'..'f'])) + IntToStr(Ord(7 in [1..5, 7])) +
            IntToStr(Ord([1, 2] * [2, 3] = [2])) + IntToStr(Ord([1] <= [1, 2])) + IntToStr(Length(S))
end;)", "10111114"},
    {"variant arrays", R"(
function Test; var A, M; begin
  A := VarArrayOf([10, 'b', 2.5]);
  A[0] := A[0] + 1;
  M := VarArrayCreate([1, 2, 1, 2], varVariant);
  M[2, 1] := 'm';
  Result := VarToStr(A[0]) + A[1] + FloatToStr(A[2]) + M[2, 1] + IntToStr(VarArrayHighBound(A, 1)) + IntToStr(VarArrayDimCount(M))
end;)", "11b2,5m22"},
    {"array values are copied on assignment", R"(
function Test; var A, B; begin
  A := VarArrayOf([1, 2]);
  B := A;
  B[0] := 5;
  A[1] := A[0];
  Result := IntToStr(A[0]) + IntToStr(A[1]) + IntToStr(B[0]) + IntToStr(B[1])
end;)", "1152"},
    {"static and dynamic arrays", R"(
function Test; var A: array[1..3] of Integer; D: array of string; I: Integer; begin
  for I := Low(A) to High(A) do A[I] := A[I] + I * I;
  SetLength(D, 2);
  D[1] := 'z';
  Result := IntToStr(A[1] + A[2] + A[3]) + D[1] + IntToStr(Length(D))
end;)", "14z2"},
    {"dynamic arrays of typed elements", R"(
function Test; var A: array of Boolean; N: array of Integer; I, C: Integer; begin
  SetLength(A, 10);
  for I := 2 to 9 do A[I] := True;
  A[4] := False;
  for I := 0 to High(A) do if A[I] then C := C + 1;
  SetLength(N, 3);
  N[2] := N[0] + 5;
  SetLength(N, 4);
  Result := IntToStr(C) + IntToStr(Length(A)) + IntToStr(N[2] + N[3]) + IntToStr(Low(N)) + IntToStr(Length(N));
  SetLength(A, 0);
  Result := Result + IntToStr(Length(A))
end;)", "7105040"},
    {"string indexing", R"(function Test; var S: string; begin S := 'abc'; S[2] := 'X'; Result := S + S[3] + IntToStr(Length(S)) end;)", "aXcc3"},
    {"string routines", R"(
function Test; var S: string; begin
  S := '  Hello, World  ';
  S := Trim(S);
  Delete(S, 6, 1);
  Insert('!', S, Length(S) + 1);
  Result := UpperCase(Copy(S, 1, 5)) + LowerCase(Copy(S, 7, 100)) + IntToStr(Pos('World', S)) + Format('|%s=%d|', ['n', 5])
end;)", "HELLOworld!7|n=5|"},
    {"inc and dec", R"(function Test; var I: Integer; begin Inc(I); Inc(I, 10); Dec(I, 3); Result := I end;)", "8"},
    {"null and empty", R"(function Test; var V; begin Result := IntToStr(Ord(VarIsEmpty(V))) + IntToStr(Ord(VarIsNull(Null))) + IntToStr(Ord(Null = Null)) + VarToStr(Null + 1) end;)", "111"},
    {"nil and assigned", R"(function Test; var O; begin O := nil; Result := (O = nil) and not Assigned(O) end;)", "True"},
    {"short-circuit evaluation", R"(function Test; var X: Integer; begin X := 0; Result := (X <> 0) and (10 div X > 1) or (X = 0) end;)", "True"},
    {"main block of a plain file", R"(var G; function Test; begin Result := G end; begin G := 'set by main' end.)", ""},
    {"nested with over a host object", R"(
function Test; var L; begin
  L := NewList;
  with L do begin
    Add('a'); Add('b');
    Caption := 'cap';
    Items[1] := 'B';
  end;
  Result := L.Caption + IntToStr(L.Count) + L[0] + L.Items[1]
end;)", "cap2aB"},
    {"members named like reserved words", R"(function Test; var L; begin L := NewList; L.Add('x'); Result := L.Count; try L.End except Result := Result + 1 end end;)", "2"},
    {"texts appended to a variable others hold", R"(
function Test; var I; S, T: string; begin
  S := '';
  for I := 1 to 5 do begin
    S := S + IntToStr(I) + ',';
    if I = 3 then T := S;
  end;
  S := S + S + 'x';
  Result := T + '|' + S
end;)", "1,2,3,|1,2,3,4,5,1,2,3,4,5,x"},
    {"an appended term of another kind adds as the operators do", R"(function Test; var S; begin S := '1'; S := S + '2' + 3; Result := S end;)", "15"},
    {"an appended term that changes the variable", R"(
function Grab(var V); begin V := 'new'; Result := '+' end;
function Test; var S; begin S := 'old'; S := S + Grab(S) + Grab(S); Result := S end;)", "old++"},
    {"as and is on host objects", R"(function Test; var L; begin L := NewList; Result := (L is TTestList) and not (L is TOther) and ((L as TObject).Count = 0) end;)", "True"},
};

// Carries the row and adds no set-up of its own. The row's pointers refer to string literals,
// which live as long as the program.
class LanguageTest : public ::testing::TestWithParam<Program> {};

TEST_P(LanguageTest, GivesItsResult) {
    const Program& p = GetParam();
    // Both sides are decoded from UTF-8 before the comparison. The row's name is added to a
    // failure because the two texts alone rarely show which construct is meant.
    EXPECT_EQ(RunTest(QString::fromUtf8(p.source)), QString::fromUtf8(p.expected)) << p.name;
}

INSTANTIATE_TEST_SUITE_P(Programs, LanguageTest, ::testing::ValuesIn(kPrograms),
                         [](const ::testing::TestParamInfo<Program>& info) {
                             // Builds the part of the test name that follows the slash. Spaces and
                             // punctuation become underscores, because GoogleTest rejects other
                             // characters: "while, break, continue" turns into
                             // while__break__continue, with two underscores for each comma and
                             // space.
                             std::string name;
                             // The cast matters because std::isalnum is undefined for negative
                             // values, and a plain char may be signed.
                             for (const char* c = info.param.name; *c; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

}  // namespace
