/*
 * Moves values between script records and the C++ structures that library routines take. Both
 * readers work alike: they get the record behind a Variant, compare its type name without regard
 * to case, and return false before touching the output if it does not match. Fields are fetched by
 * name, so the literals here must agree with the field lists given where the record types are
 * registered. TConvertParams also travels back into the script's record, while TVarRec is only
 * read.
 */
#include "Records.h"

#include <corelib/Strings.h>

// VType decides which field is read: a boolean comes from VBoolean and is kept as 1 or 0 in
// VInteger, and a kind without its own case falls to VInteger.
bool VarRecOfRecord(const Variant& value, TVarRec& rec) {
    const auto r = ScriptRecordOf(value);
    if (!r || r->TypeName().compare(kTVarRec, Qt::CaseInsensitive) != 0) return false;
    // Clears what the caller's variable held, so the members that the chosen case does not set
    // keep their defaults.
    rec = TVarRec();
    rec.VType = static_cast<TVarRec::Kind>(r->Get(QStringLiteral("VType")).ToInt());
    switch (rec.VType) {
    case TVarRec::vtBoolean:
        rec.VInteger = r->Get(QStringLiteral("VBoolean")).ToBool() ? 1 : 0;
        break;
    case TVarRec::vtChar:
        rec.VText = r->Get(QStringLiteral("VChar")).ToString().left(1);
        break;
    case TVarRec::vtWideChar:
        rec.VText = r->Get(QStringLiteral("VWideChar")).ToString().left(1);
        break;
    case TVarRec::vtObject:
        rec.VObject = r->Get(QStringLiteral("VObject")).ToObject();
        break;
    default:
        rec.VInteger = r->Get(QStringLiteral("VInteger")).ToInt64();
        break;
    }
    return true;
}

namespace {
// An empty text gives the null QChar, and CharText turns that back into an empty text, so an unset
// separator survives the trip both ways.
QChar FirstChar(const Variant& v) {
    const QString s = v.ToString();
    return s.isEmpty() ? QChar() : s.at(0);
}
QString CharText(QChar c) {
    return c.isNull() ? QString() : QString(c);
}
} // namespace

bool ConvertParamsOfRecord(const Variant& value, TConvertParams& p) {
    const auto r = ScriptRecordOf(value);
    if (!r || r->TypeName().compare(kTConvertParams, Qt::CaseInsensitive) != 0) return false;
    p.CurrencyString = r->Get(QStringLiteral("CurrencyString")).ToString();
    p.CurrencyFormat = r->Get(QStringLiteral("CurrencyFormat")).ToInt();
    p.NegCurrFormat = r->Get(QStringLiteral("NegCurrFormat")).ToInt();
    p.ThousandSeparator = FirstChar(r->Get(QStringLiteral("ThousandSeparator")));
    p.DecimalSeparator = FirstChar(r->Get(QStringLiteral("DecimalSeparator")));
    p.CurrencyDecimals = r->Get(QStringLiteral("CurrencyDecimals")).ToInt();
    p.DateSeparator = FirstChar(r->Get(QStringLiteral("DateSeparator")));
    p.ShortDateFormat = r->Get(QStringLiteral("ShortDateFormat")).ToString();
    p.LongDateFormat = r->Get(QStringLiteral("LongDateFormat")).ToString();
    p.TimeSeparator = FirstChar(r->Get(QStringLiteral("TimeSeparator")));
    p.TimeAMString = r->Get(QStringLiteral("TimeAMString")).ToString();
    p.TimePMString = r->Get(QStringLiteral("TimePMString")).ToString();
    p.ShortTimeFormat = r->Get(QStringLiteral("ShortTimeFormat")).ToString();
    p.LongTimeFormat = r->Get(QStringLiteral("LongTimeFormat")).ToString();
    return true;
}

// Writes through to the record the script itself holds, which is why a const Variant is enough. A
// value with no record is left alone without an error.
void ConvertParamsToRecord(const TConvertParams& p, const Variant& value) {
    const auto r = ScriptRecordOf(value);
    if (!r) return;
    r->Set(QStringLiteral("CurrencyString"), Variant(p.CurrencyString));
    r->Set(QStringLiteral("CurrencyFormat"), Variant(p.CurrencyFormat));
    r->Set(QStringLiteral("NegCurrFormat"), Variant(p.NegCurrFormat));
    r->Set(QStringLiteral("ThousandSeparator"), Variant(CharText(p.ThousandSeparator)));
    r->Set(QStringLiteral("DecimalSeparator"), Variant(CharText(p.DecimalSeparator)));
    r->Set(QStringLiteral("CurrencyDecimals"), Variant(p.CurrencyDecimals));
    r->Set(QStringLiteral("DateSeparator"), Variant(CharText(p.DateSeparator)));
    r->Set(QStringLiteral("ShortDateFormat"), Variant(p.ShortDateFormat));
    r->Set(QStringLiteral("LongDateFormat"), Variant(p.LongDateFormat));
    r->Set(QStringLiteral("TimeSeparator"), Variant(CharText(p.TimeSeparator)));
    r->Set(QStringLiteral("TimeAMString"), Variant(p.TimeAMString));
    r->Set(QStringLiteral("TimePMString"), Variant(p.TimePMString));
    r->Set(QStringLiteral("ShortTimeFormat"), Variant(p.ShortTimeFormat));
    r->Set(QStringLiteral("LongTimeFormat"), Variant(p.LongTimeFormat));
}
