/*
 * Implements the routines and constants that scripts can use without declaring them, and the
 * look-ups that find them by name. A routine here is a plain function over an array of variants:
 * it converts the arguments it needs, returns its result, and hands changes back by assigning into
 * the array, which takes effect for the script when the table's varArgs mask names that argument.
 * The functions index the array without checking its size, so callers must enforce minArgs and
 * maxArgs from kBuiltins first. The look-up tables are built on first use and then only read,
 * which lets engines on several threads share them.
 */
#include "Builtins.h"

#include "Runtime.h"
#include "Values.h"

#include <variant/SysUtils.h>

#include <QHash>
#include <cmath>

namespace script {

namespace {

QString Str(const Variant& v) { return VarToStr(v); }

int Int(const Variant& v) { return v.ToInt(); }

Variant Text(const QString& s) { return Variant(s); }

// ---- strings -----------------------------------------------------------------------------------

Variant Length(Runtime&, Variant* a, int) {
    // An array is measured along its first dimension: bounds 0..4 give 5, and 1..0 gives 0. Other
    // values are measured as text, in UTF-16 units, so Length(123) is 3.
    if (a[0].IsArray()) return Variant(a[0].HighBound(1) - a[0].LowBound(1) + 1);
    return Variant(static_cast<int>(a[0].ToString().size()));
}

// Copy(S, Index, Count) with the runtime's clamping: an index before the text starts at 1, a
// count past the end stops there.
Variant Copy(Runtime&, Variant* a, int n) {
    const QString s = a[0].ToString();
    // Index and count are held in 64 bits so that very large script values can be compared with
    // the size before anything is narrowed.
    qint64 index = a[1].ToInt64();
    qint64 count = n > 2 ? a[2].ToInt64() : s.size();
    // Moving the index up to 1 does not shorten the count: Copy('abc', 0, 2) gives 'ab'.
    if (index < 1) index = 1;
    if (index > s.size() || count <= 0) return Text(QString());
    // With 'hello', index 4 and count 10, the count becomes min(10, 5 - 4 + 1) = 2 and the result
    // is 'lo'.
    count = std::min<qint64>(count, s.size() - index + 1);
    return Text(s.mid(index - 1, count));
}

Variant Pos(Runtime&, Variant* a, int) {
    const QString sub = a[0].ToString();
    // An empty substring has to be answered here: indexOf would find it at 0, and the script would
    // see position 1 instead of "not found".
    if (sub.isEmpty()) return Variant(0);
    // The shift to 1-based positions also turns indexOf's -1 into 0, the script's "not found".
    return Variant(static_cast<int>(a[1].ToString().indexOf(sub)) + 1);
}

// Changes the first argument in place. Unlike Copy, an index below 1 is not clamped: with an index
// outside the text or a count of 0 or less, nothing is removed.
Variant Delete(Runtime&, Variant* a, int) {
    QString s = a[0].ToString();
    const qint64 index = a[1].ToInt64();
    const qint64 count = a[2].ToInt64();
    if (index >= 1 && index <= s.size() && count > 0) s.remove(index - 1, std::min<qint64>(count, s.size() - index + 1));
    a[0] = Variant(s);
    return Variant();
}

// The text that changes is the second argument, hence mask 2 in the table; the first is what gets
// inserted.
Variant Insert(Runtime&, Variant* a, int) {
    QString s = a[1].ToString();
    qint64 index = a[2].ToInt64();
    // The upper limit is size + 1, one past the last character, so that a large index appends: for
    // 'abc' an index of 9 becomes 4.
    index = std::clamp<qint64>(index, 1, s.size() + 1);
    s.insert(index - 1, a[0].ToString());
    a[1] = Variant(s);
    return Variant();
}

Variant UpperCase(Runtime&, Variant* a, int) { return Text(a[0].ToString().toUpper()); }
Variant LowerCase(Runtime&, Variant* a, int) { return Text(a[0].ToString().toLower()); }
// Strips every character with a code up to that of the space, so tabs, line breaks and other
// control characters go too, while a no-break space (U+00A0) stays. The second loop stops at b,
// which keeps the length at 0 or more for text that is all blanks.
Variant Trim(Runtime&, Variant* a, int) {
    QString s = a[0].ToString();
    qsizetype b = 0, e = s.size();
    while (b < e && s.at(b).unicode() <= ' ') ++b;
    while (e > b && s.at(e - 1).unicode() <= ' ') --e;
    return Text(s.mid(b, e - b));
}
Variant TrimLeft(Runtime&, Variant* a, int) {
    const QString s = a[0].ToString();
    qsizetype b = 0;
    while (b < s.size() && s.at(b).unicode() <= ' ') ++b;
    return Text(s.mid(b));
}
Variant TrimRight(Runtime&, Variant* a, int) {
    const QString s = a[0].ToString();
    qsizetype e = s.size();
    while (e > 0 && s.at(e - 1).unicode() <= ' ') --e;
    return Text(s.left(e));
}

// The first argument must be exactly one UTF-16 unit, and this is checked even when the count is 0
// or negative and the result is empty.
Variant StringOfChar(Runtime& rt, Variant* a, int) {
    const QString c = a[0].ToString();
    const int count = Int(a[1]);
    if (c.size() != 1) rt.Fail(QStringLiteral("StringOfChar: ожидается один символ"));
    return Text(count > 0 ? QString(count, c.at(0)) : QString());
}

Variant SetLength(Runtime& rt, Variant* a, int) {
    const int length = Int(a[1]);
    if (length < 0) rt.Fail(QStringLiteral("SetLength: отрицательная длина"));
    if (a[0].IsArray()) {
        // Redim takes an upper bound, not a length, so the lower bound is added back: length 3
        // gives 0..2 for an array starting at 0 and 1..3 for one starting at 1.
        a[0].Redim(a[0].LowBound(1) + length - 1);
    } else if (a[0].IsEmpty() || a[0].IsString()) {
        // A variable that was never assigned counts as an empty string here, so a script can size
        // it straight away. Growing pads with spaces, shrinking cuts the end.
        QString s = a[0].IsEmpty() ? QString() : a[0].ToString();
        s.resize(length, QLatin1Char(' '));
        a[0] = Variant(s);
    } else {
        rt.Fail(QStringLiteral("SetLength: ожидается строка или массив"));
    }
    return Variant();
}

// Makes one UTF-16 unit, which is why the code must lie in 0..0xFFFF; a character beyond that
// range takes two calls, one for each surrogate.
Variant Chr(Runtime& rt, Variant* a, int) {
    const qint64 code = a[0].ToInt64();
    if (code < 0 || code > 0xFFFF) rt.Fail(QStringLiteral("Chr: недопустимый код символа %1").arg(code));
    return Text(QString(QChar(static_cast<char16_t>(code))));
}

// A string is taken as a character, never parsed as a number: Ord('7') is 55, and Ord('12') fails
// because it has two characters. Strings are therefore tested before the numeric conversion at the
// end.
Variant Ord(Runtime& rt, Variant* a, int) {
    if (a[0].IsString()) {
        const QString s = a[0].ToString();
        if (s.size() != 1) rt.Fail(QStringLiteral("Ord: ожидается один символ"));
        return Variant(static_cast<int>(s.at(0).unicode()));
    }
    // Booleans are mapped by hand, so True gives 1 whatever number the variant's own conversion
    // would produce.
    if (a[0].VarType() == varBoolean) return Variant(a[0].ToBool() ? 1 : 0);
    return IntValue(a[0].ToInt64());
}

// Doubles the quotes inside before adding the outer ones, so it's becomes 'it''s', a valid script
// literal.
Variant QuotedStr(Runtime&, Variant* a, int) {
    QString s = a[0].ToString();
    s.replace(QLatin1Char('\''), QLatin1String("''"));
    return Text(QLatin1Char('\'') + s + QLatin1Char('\''));
}

Variant SameText(Runtime&, Variant* a, int) {
    return Variant(a[0].ToString().compare(a[1].ToString(), Qt::CaseInsensitive) == 0);
}
// Scripts may rely on the sign of the result only, not on its size. The order follows character
// codes, not the rules of a locale, and the same holds for CompareStr.
Variant CompareText(Runtime&, Variant* a, int) {
    return Variant(a[0].ToString().compare(a[1].ToString(), Qt::CaseInsensitive));
}
Variant CompareStr(Runtime&, Variant* a, int) { return Variant(a[0].ToString().compare(a[1].ToString())); }

// ---- conversions -------------------------------------------------------------------------------

Variant IntToStrFn(Runtime&, Variant* a, int) { return Text(IntToStr(a[0].ToInt64())); }
Variant IntToHexFn(Runtime&, Variant* a, int) { return Text(IntToHex(a[0].ToInt64(), Int(a[1]))); }
Variant StrToIntFn(Runtime&, Variant* a, int) { return IntValue(StrToInt64(a[0].ToString())); }
// Text that does not parse is no error here. The default comes back exactly as passed, without
// conversion, so it need not be an integer.
Variant StrToIntDefFn(Runtime&, Variant* a, int) {
    qint64 v = 0;
    return TryStrToInt64(a[0].ToString(), v) ? IntValue(v) : a[1];
}
Variant FloatToStrFn(Runtime&, Variant* a, int) { return Text(FloatToStr(a[0].ToDouble())); }
Variant StrToFloatFn(Runtime&, Variant* a, int) { return Variant(StrToFloat(a[0].ToString())); }
Variant FormatFloatFn(Runtime&, Variant* a, int) { return Text(FormatFloat(a[0].ToString(), a[1].ToDouble())); }
// The values normally come as an array; a single bare value is wrapped into a list of one, so
// Format('%d', 5) works like Format('%d', [5]).
Variant FormatFn(Runtime&, Variant* a, int) {
    const Variant& list = a[1];
    return Text(Format(a[0].ToString(), list.IsArray() ? list.ToVector() : std::vector<Variant>{list}));
}
Variant VarToStrFn(Runtime&, Variant* a, int) { return Text(Str(a[0])); }

// Ordinals are returned untouched, because a trip through double would lose digits of integers
// beyond 2^53. Other values use the current floating-point rounding mode, by default to the
// nearest with ties to even: 2.5 gives 2 and 3.5 gives 4.
Variant Round(Runtime&, Variant* a, int) {
    if (a[0].IsOrdinal()) return a[0];
    const double v = std::nearbyint(a[0].ToDouble());
    return IntValue(Variant(v).ToInt64());
}
// Cuts toward zero, so -2.7 gives -2. Ordinals skip the double for the same reason as in Round.
Variant Trunc(Runtime&, Variant* a, int) {
    if (a[0].IsOrdinal()) return a[0];
    return IntValue(Variant(std::trunc(a[0].ToDouble())).ToInt64());
}
// Registered as Int. It drops the fraction as Trunc does but stays a floating-point value, so
// results outside the integer range remain possible.
Variant IntPart(Runtime&, Variant* a, int) { return Variant(std::trunc(a[0].ToDouble())); }
// The fraction keeps the sign of the value: -2.75 gives -0.75, and Int(x) + Frac(x) gives x again.
Variant Frac(Runtime&, Variant* a, int) {
    const double v = a[0].ToDouble();
    return Variant(v - std::trunc(v));
}
Variant Abs(Runtime&, Variant* a, int) {
    if (a[0].IsOrdinal()) {
        const qint64 v = a[0].ToInt64();
        // The 64-bit copy only decides the sign; the variant itself is negated, which leaves the
        // type of the result to the variant's operator.
        return v < 0 ? -a[0] : a[0];
    }
    return Variant(std::fabs(a[0].ToDouble()));
}
Variant Sqrt(Runtime&, Variant* a, int) { return Variant(std::sqrt(a[0].ToDouble())); }
// Testing the lowest bit also works for negative numbers, where a remainder would be -1: Odd(-3)
// is True.
Variant Odd(Runtime&, Variant* a, int) { return Variant((a[0].ToInt64() & 1) != 0); }

// ---- ordinals ----------------------------------------------------------------------------------

Variant Inc(Runtime&, Variant* a, int n) {
    a[0] = a[0] + (n > 1 ? a[1] : Variant(1));
    return Variant();
}
Variant Dec(Runtime&, Variant* a, int n) {
    a[0] = a[0] - (n > 1 ? a[1] : Variant(1));
    return Variant();
}
Variant Succ(Runtime&, Variant* a, int) { return a[0] + Variant(1); }
Variant Pred(Runtime&, Variant* a, int) { return a[0] - Variant(1); }
// For text the bounds are 1 and the length, matching the 1-based string routines; an empty string
// gives Low 1 and High 0, so a loop between them does not run.
Variant Low(Runtime&, Variant* a, int) {
    if (a[0].IsArray()) return Variant(a[0].LowBound(1));
    return Variant(1);
}
Variant High(Runtime&, Variant* a, int) {
    if (a[0].IsArray()) return Variant(a[0].HighBound(1));
    return Variant(static_cast<int>(a[0].ToString().size()));
}
Variant Assigned(Runtime&, Variant* a, int) { return Variant(!IsNilValue(a[0])); }

// ---- dates -------------------------------------------------------------------------------------

Variant NowFn(Runtime&, Variant*, int) { return Variant::FromDate(Now()); }
Variant DateFn(Runtime&, Variant*, int) { return Variant::FromDate(Date()); }
Variant TimeFn(Runtime&, Variant*, int) { return Variant::FromDate(Time()); }
Variant EncodeDateFn(Runtime&, Variant* a, int) { return Variant::FromDate(EncodeDate(Int(a[0]), Int(a[1]), Int(a[2]))); }
Variant EncodeTimeFn(Runtime&, Variant* a, int) {
    return Variant::FromDate(EncodeTime(Int(a[0]), Int(a[1]), Int(a[2]), Int(a[3])));
}
// The parts go out through arguments 1 to 3, which is mask 14 in the table (2 + 4 + 8); argument 0
// is only read.
Variant DecodeDateFn(Runtime&, Variant* a, int) {
    int y = 0, m = 0, d = 0;
    DecodeDate(a[0].ToDate(), y, m, d);
    a[1] = Variant(y);
    a[2] = Variant(m);
    a[3] = Variant(d);
    return Variant();
}
Variant DecodeTimeFn(Runtime&, Variant* a, int) {
    int h = 0, n = 0, s = 0, ms = 0;
    DecodeTime(a[0].ToDate(), h, n, s, ms);
    a[1] = Variant(h);
    a[2] = Variant(n);
    a[3] = Variant(s);
    a[4] = Variant(ms);
    return Variant();
}
Variant DayOfWeekFn(Runtime&, Variant* a, int) { return Variant(DayOfWeek(a[0].ToDate())); }
Variant DateToStrFn(Runtime&, Variant* a, int) { return Text(DateToStr(a[0].ToDate())); }
Variant TimeToStrFn(Runtime&, Variant* a, int) { return Text(TimeToStr(a[0].ToDate())); }
Variant DateTimeToStrFn(Runtime&, Variant* a, int) { return Text(DateTimeToStr(a[0].ToDate())); }
Variant StrToDateFn(Runtime&, Variant* a, int) { return Variant::FromDate(StrToDate(a[0].ToString())); }
Variant StrToDateTimeFn(Runtime&, Variant* a, int) { return Variant::FromDate(StrToDateTime(a[0].ToString())); }
Variant FormatDateTimeFn(Runtime&, Variant* a, int) { return Text(FormatDateTime(a[0].ToString(), a[1].ToDate())); }

// ---- variants ----------------------------------------------------------------------------------

Variant VarArrayOfFn(Runtime&, Variant* a, int) {
    return Variant::ArrayOf(a[0].IsArray() ? a[0].ToVector() : std::vector<Variant>{a[0]});
}
// The first argument is a flat list of low and high bounds, one pair for each dimension: [0, 4, 1,
// 3] makes dimensions of 5 elements from 0 and 3 elements from 1. An empty list or an odd number
// of bounds fails.
Variant VarArrayCreateFn(Runtime& rt, Variant* a, int) {
    const Variant& bounds = a[0];
    if (!bounds.IsArray() || bounds.ElementCount() % 2 != 0 || bounds.ElementCount() == 0)
        rt.Fail(QStringLiteral("VarArrayCreate: ожидаются пары границ"));
    const std::vector<Variant> b = bounds.ToVector();
    std::vector<TVarArrayBound> dims;
    for (size_t i = 0; i < b.size(); i += 2) {
        const int low = b[i].ToInt();
        // Computed in 64 bits, since high - low + 1 can exceed an int even when both bounds fit
        // one.
        const qint64 count = b[i + 1].ToInt64() - low + 1;
        // A high bound one below the low one gives 0 elements and is accepted. The upper limit of
        // 16777216 holds for each dimension separately and keeps the cast to int below exact.
        if (count < 0 || count > 16 * 1024 * 1024) rt.Fail(QStringLiteral("VarArrayCreate: недопустимые границы"));
        dims.push_back({low, static_cast<int>(count)});
    }
    return Variant::CreateArray(dims, static_cast<TVarType>(Int(a[1])));
}
Variant VarArrayLowBoundFn(Runtime&, Variant* a, int) { return Variant(a[0].LowBound(Int(a[1]))); }
Variant VarArrayHighBoundFn(Runtime&, Variant* a, int) { return Variant(a[0].HighBound(Int(a[1]))); }
Variant VarArrayDimCountFn(Runtime&, Variant* a, int) { return Variant(a[0].DimCount()); }
// Takes the new upper bound, where SetLength takes a length: 4 on an array starting at 0 leaves 5
// elements.
Variant VarArrayRedimFn(Runtime&, Variant* a, int) {
    a[0].Redim(Int(a[1]));
    return Variant();
}
Variant VarIsNullFn(Runtime&, Variant* a, int) { return Variant(a[0].IsNull()); }
Variant VarIsEmptyFn(Runtime&, Variant* a, int) { return Variant(a[0].IsEmpty()); }
Variant VarIsArrayFn(Runtime&, Variant* a, int) { return Variant(a[0].IsArray()); }
Variant VarTypeFn(Runtime&, Variant* a, int) { return Variant(static_cast<int>(a[0].VarType())); }
Variant VarAsTypeFn(Runtime&, Variant* a, int) { return a[0].AsType(static_cast<TVarType>(Int(a[1]))); }

// ---- host --------------------------------------------------------------------------------------

Variant ShowMessageFn(Runtime& rt, Variant* a, int) {
    rt.host.ShowMessage(Str(a[0]));
    return Variant();
}

// Fields are name, least and most arguments, var mask, function. The mask must cover every
// argument the function assigns to, or the script's variable keeps its old value: 1 is argument 0,
// 2 is argument 1, 30 (2 + 4 + 8 + 16) is arguments 1 to 4.
const Builtin kBuiltins[] = {
    {"Length", 1, 1, 0, Length},
    {"Copy", 2, 3, 0, Copy},
    {"Pos", 2, 2, 0, Pos},
    {"Delete", 3, 3, 1u, Delete},
    {"Insert", 3, 3, 2u, Insert},
    {"UpperCase", 1, 1, 0, UpperCase},
    {"LowerCase", 1, 1, 0, LowerCase},
    {"AnsiUpperCase", 1, 1, 0, UpperCase},
    {"AnsiLowerCase", 1, 1, 0, LowerCase},
    {"Trim", 1, 1, 0, Trim},
    {"TrimLeft", 1, 1, 0, TrimLeft},
    {"TrimRight", 1, 1, 0, TrimRight},
    {"StringOfChar", 2, 2, 0, StringOfChar},
    {"SetLength", 2, 2, 1u, SetLength},
    {"Chr", 1, 1, 0, Chr},
    {"Ord", 1, 1, 0, Ord},
    {"QuotedStr", 1, 1, 0, QuotedStr},
    {"SameText", 2, 2, 0, SameText},
    {"CompareText", 2, 2, 0, CompareText},
    {"CompareStr", 2, 2, 0, CompareStr},
    {"IntToStr", 1, 1, 0, IntToStrFn},
    {"IntToHex", 2, 2, 0, IntToHexFn},
    {"StrToInt", 1, 1, 0, StrToIntFn},
    {"StrToIntDef", 2, 2, 0, StrToIntDefFn},
    {"FloatToStr", 1, 1, 0, FloatToStrFn},
    {"StrToFloat", 1, 1, 0, StrToFloatFn},
    {"FormatFloat", 2, 2, 0, FormatFloatFn},
    {"Format", 2, 2, 0, FormatFn},
    {"VarToStr", 1, 1, 0, VarToStrFn},
    {"Round", 1, 1, 0, Round},
    {"Trunc", 1, 1, 0, Trunc},
    {"Int", 1, 1, 0, IntPart},
    {"Frac", 1, 1, 0, Frac},
    {"Abs", 1, 1, 0, Abs},
    {"Sqrt", 1, 1, 0, Sqrt},
    {"Odd", 1, 1, 0, Odd},
    {"Inc", 1, 2, 1u, Inc},
    {"Dec", 1, 2, 1u, Dec},
    {"Succ", 1, 1, 0, Succ},
    {"Pred", 1, 1, 0, Pred},
    {"Low", 1, 1, 0, Low},
    {"High", 1, 1, 0, High},
    {"Assigned", 1, 1, 0, Assigned},
    {"Now", 0, 0, 0, NowFn},
    {"Date", 0, 0, 0, DateFn},
    {"Time", 0, 0, 0, TimeFn},
    {"EncodeDate", 3, 3, 0, EncodeDateFn},
    {"EncodeTime", 4, 4, 0, EncodeTimeFn},
    {"DecodeDate", 4, 4, 14u, DecodeDateFn},
    {"DecodeTime", 5, 5, 30u, DecodeTimeFn},
    {"DayOfWeek", 1, 1, 0, DayOfWeekFn},
    {"DateToStr", 1, 1, 0, DateToStrFn},
    {"TimeToStr", 1, 1, 0, TimeToStrFn},
    {"DateTimeToStr", 1, 1, 0, DateTimeToStrFn},
    {"StrToDate", 1, 1, 0, StrToDateFn},
    {"StrToDateTime", 1, 1, 0, StrToDateTimeFn},
    {"FormatDateTime", 2, 2, 0, FormatDateTimeFn},
    {"VarArrayOf", 1, 1, 0, VarArrayOfFn},
    {"VarArrayCreate", 2, 2, 0, VarArrayCreateFn},
    {"VarArrayLowBound", 2, 2, 0, VarArrayLowBoundFn},
    {"VarArrayHighBound", 2, 2, 0, VarArrayHighBoundFn},
    {"VarArrayDimCount", 1, 1, 0, VarArrayDimCountFn},
    {"VarArrayRedim", 2, 2, 1u, VarArrayRedimFn},
    {"VarIsNull", 1, 1, 0, VarIsNullFn},
    {"VarIsEmpty", 1, 1, 0, VarIsEmptyFn},
    {"VarIsArray", 1, 1, 0, VarIsArrayFn},
    {"VarType", 1, 1, 0, VarTypeFn},
    {"VarAsType", 2, 2, 0, VarAsTypeFn},
    {"ShowMessage", 1, 1, 0, ShowMessageFn},
};

}  // namespace

// The key must already be in lower case, as the table's keys are; an unknown name gives nullptr.
// The returned pointer refers to an element of kBuiltins and stays valid for the whole run of the
// program.
const Builtin* FindBuiltin(const QString& key) {
    static const QHash<QString, const Builtin*> table = [] {
        QHash<QString, const Builtin*> t;
        for (const Builtin& b : kBuiltins) t.insert(QString::fromLatin1(b.name).toLower(), &b);
        return t;
    }();
    return table.value(key, nullptr);
}

// Expects a lower-case key, like FindBuiltin. Plain constants are tried before exception classes,
// and value is left alone when neither matches.
bool FindBuiltinConstant(const QString& key, Variant& value) {
    static const QHash<QString, Variant> constants = [] {
        QHash<QString, Variant> c;
        c.insert(QStringLiteral("true"), Variant(true));
        c.insert(QStringLiteral("false"), Variant(false));
        c.insert(QStringLiteral("null"), Variant::Null());
        c.insert(QStringLiteral("unassigned"), Variant());
        c.insert(QStringLiteral("maxint"), Variant(2147483647));
        const std::pair<const char*, TVarType> types[] = {
            {"varEmpty", varEmpty}, {"varNull", varNull}, {"varSmallint", varSmallint},
            {"varInteger", varInteger}, {"varSingle", varSingle}, {"varDouble", varDouble},
            {"varCurrency", varCurrency}, {"varDate", varDate}, {"varOleStr", varOleStr},
            {"varDispatch", varDispatch}, {"varError", varError}, {"varBoolean", varBoolean},
            {"varVariant", varVariant}, {"varUnknown", varUnknown}, {"varShortInt", varShortInt},
            {"varByte", varByte}, {"varWord", varWord}, {"varLongWord", varLongWord},
            {"varInt64", varInt64}, {"varString", varString}, {"varTypeMask", varTypeMask},
            {"varArray", varArray}, {"varByRef", varByRef},
        };
        // The codes are stored as plain integers, the form VarType returns, so scripts can compare
        // the two directly.
        for (const auto& [name, code] : types) c.insert(QString::fromLatin1(name).toLower(), Variant(static_cast<int>(code)));
        return c;
    }();
    const auto it = constants.constFind(key);
    if (it != constants.cend()) {
        value = *it;
        return true;
    }
    QString className;
    if (FindExceptionClass(key, className)) {
        value = Variant::FromInterface(std::make_shared<ExceptionClass>(className));
        return true;
    }
    return false;
}

}  // namespace script
