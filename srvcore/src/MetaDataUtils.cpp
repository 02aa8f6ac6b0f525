/*
 * Puts the current values of a dataset's fields into SQL text, in place of macros written as a
 * colon and the field name. The text is held as a list of pieces: each field in turn searches the
 * pieces that are still the caller's text, splits them at a match and puts a finished SQL literal
 * between the parts. Literals are marked, so a value that itself holds a colon and a name is not
 * expanded by a later field. At the end the pieces are joined in order.
 */
#include "srvcore/MetaDataUtils.h"

#include <corelib/StringLists.h>
#include <dataset/DataSet.h>
#include <dataset/SqlQuoting.h>
#include <variant/SysUtils.h>

#include <optional>
#include <vector>

namespace {

// A stretch of the text being worked on: either as the caller wrote it, or a literal put in
// for a macro, which is never searched again.
struct Piece {
    QString text;
    bool literal = false;
};

// Folds a to z only, so 'b' (98) becomes 'B' (66); other letters, Cyrillic included, must match
// exactly.
char16_t FoldLatin(char16_t c) {
    return (c >= u'a' && c <= u'z') ? char16_t(c - (u'a' - u'A')) : c;
}

// Plain scan from `from`. If the text is shorter than the macro, `last` is negative, the loop does
// not run and -1 comes back.
qsizetype FindMacro(const QString& text, const QString& macro, qsizetype from) {
    const qsizetype last = text.size() - macro.size();
    for (qsizetype i = from; i <= last; ++i) {
        qsizetype k = 0;
        while (k < macro.size() && FoldLatin(text[i + k].unicode()) == FoldLatin(macro[k].unicode()))
            ++k;
        if (k == macro.size()) return i;
    }
    return -1;
}

// A character right after a macro that makes it part of a longer name.
bool ContinuesName(QChar c) {
    // Digits and everything from 'A' up count, which takes in '_' and all non-Latin letters. So
    // ":ID" is not a macro inside ":ID_2", while a comma, a bracket ")" or another colon ends the
    // name.
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || u >= u'A';
}

// The character that follows the end of piece `index` in the whole text, if any.
std::optional<QChar> CharAfter(const std::vector<Piece>& pieces, std::size_t index) {
    // Empty pieces are skipped because a split leaves them wherever a macro stood at the very
    // start or end of its piece.
    for (std::size_t i = index + 1; i < pieces.size(); ++i)
        if (!pieces[i].text.isEmpty()) return pieces[i].text.front();
    return std::nullopt;
}

// Cuts tabs, line ends and other control characters as well as spaces. Text of blanks alone gives
// an empty string.
QString TrimBlanks(const QString& s) {
    qsizetype b = 0, e = s.size();
    while (b < e && s[b].unicode() <= u' ')
        ++b;
    while (e > b && s[e - 1].unicode() <= u' ')
        --e;
    return s.mid(b, e - b);
}

// A decimal comma would read as a list separator in SQL, so 1,5 becomes 1.5.
QString FloatLiteral(double value) {
    return FloatToStr(value).replace(u',', u'.');
}

// Bytes 0A FF give 0x0AFF; an empty array gives a bare 0x.
QString HexLiteral(const QByteArray& bytes) {
    return QStringLiteral("0x") + QString::fromLatin1(bytes.toHex().toUpper());
}

// The order of the tests matters: NULL comes first, unquoted, then the declared field type
// decides, and the value's own type is asked only when the field type settles nothing.
QString FieldLiteral(const TField& field, bool keepBlanks, const QString& dateFormat,
                     const QString& timeFormat) {
    const Variant value = field.Value();
    if (value.IsEmptyOrNull()) return QStringLiteral("NULL");
    const TFieldType type = field.DataType();
    if (IsTextFieldType(type)) {
        const QString text = value.ToString();
        return SqlQuotedString(keepBlanks ? text : TrimBlanks(text));
    }
    // Every binary value is written in hex: raw bytes must never become SQL text.
    if (IsBinaryFieldType(type)) return HexLiteral(field.AsBytes());
    if (IsIntegerFieldType(type)) return IntToStr(value.ToInt64());
    switch (type) {
    case TFieldType::ftBoolean:
        return value.ToBool() ? QStringLiteral("1") : QStringLiteral("0");
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftBCD:
    case TFieldType::ftFMTBcd:
        return FloatLiteral(value.ToDouble());
    case TFieldType::ftDate:
    case TFieldType::ftDateTime:
    case TFieldType::ftTimeStamp:
        // Plain dates and date-times share one format, so a time of day survives only if that
        // format writes it.
        return SqlQuotedString(FormatDateTime(dateFormat, value.ToDate()));
    case TFieldType::ftTime:
        return SqlQuotedString(FormatDateTime(timeFormat, value.ToDate()));
    default:
        break;
    }
    // Fields of no fixed type (variants and the rest): numbers as numbers, anything else quoted,
    // so that no value is pasted into the text as it stands.
    if (value.VarType() == varBoolean) return value.ToBool() ? QStringLiteral("1") : QStringLiteral("0");
    // Ordinals are taken before the general numeric case, so whole numbers do not pass through a
    // double and lose digits.
    if (value.IsOrdinal()) return IntToStr(value.ToInt64());
    if (value.IsNumeric()) return FloatLiteral(value.ToDouble());
    if (value.IsByteArray()) return HexLiteral(value.Bytes());
    return SqlQuotedString(VarToStr(value));
}

// With ID = 7, "a = :ID and b" becomes "a = ", the literal "7" and " and b"; the search then goes
// on in the last piece.
void ReplaceFieldMacros(std::vector<Piece>& pieces, const TField& field, bool keepBlanks,
                        const QString& dateFormat, const QString& timeFormat) {
    const QString macro = QLatin1Char(':') + field.FieldName();
    std::optional<QString> literal;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (pieces[i].literal) continue;
        const qsizetype pos = FindMacro(pieces[i].text, macro, 0);
        if (pos < 0) continue;
        const qsizetype end = pos + macro.size();
        const std::optional<QChar> next =
            end < pieces[i].text.size() ? std::optional<QChar>(pieces[i].text[end]) : CharAfter(pieces, i);
        if (next && ContinuesName(*next)) return;
        // Built at the first match and reused, so a field the text does not mention is not
        // converted.
        if (!literal) literal = FieldLiteral(field, keepBlanks, dateFormat, timeFormat);
        // The tail must be copied before the truncation below cuts it off.
        Piece rest{pieces[i].text.mid(end), false};
        pieces[i].text.truncate(pos);
        pieces.insert(pieces.begin() + std::ptrdiff_t(i) + 1, {Piece{*literal, true}, std::move(rest)});
        // The loop goes on with the rest, after the literal.
        ++i;
    }
}

} // namespace

// Without a dataset or fields the text comes back untouched. Empty formats fall back to the short
// formats of the settings.
QString MDParseDataSetSQLStr(TDataSet* dataSet, const QString& sql, bool keepBlanks,
                             const QString& dateFormat, const QString& timeFormat, QChar separator) {
    Q_UNUSED(separator);
    if (!dataSet || dataSet->FieldCount() == 0) return sql;
    const QString dateFmt = dateFormat.isEmpty() ? FormatSettings().ShortDateFormat : dateFormat;
    const QString timeFmt = timeFormat.isEmpty() ? FormatSettings().ShortTimeFormat : timeFormat;
    std::vector<Piece> pieces{Piece{sql, false}};
    for (int f = 0; f < dataSet->FieldCount(); ++f)
        ReplaceFieldMacros(pieces, *dataSet->Fields(f), keepBlanks, dateFmt, timeFmt);
    QString result;
    for (const Piece& piece : pieces)
        result += piece.text;
    return result;
}

// Lines are handled one by one, so a macro cannot run over a line end. Results are added to what
// `target` already holds; it must not be the same list as `source`, which would then grow as fast
// as it is read.
void MDParseDataSetSQL(TDataSet* dataSet, const TStrings& source, TStrings& target, bool keepBlanks,
                       const QString& dateFormat, const QString& timeFormat, QChar separator) {
    for (int i = 0; i < source.Count(); ++i)
        target.Add(
            MDParseDataSetSQLStr(dataSet, source.Get(i), keepBlanks, dateFormat, timeFormat, separator));
}

QString MDParseDataSetSQLStrDef(TDataSet* dataSet, const QString& sql) {
    return MDParseDataSetSQLStr(dataSet, sql, false, QString(), QString(), u'.');
}

void MDParseDataSetSQLDef(TDataSet* dataSet, const TStrings& source, TStrings& target) {
    MDParseDataSetSQL(dataSet, source, target, false, QString(), QString(), u'.');
}
