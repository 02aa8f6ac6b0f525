#include "Records.h"

#include <corelib/GuidForms.h>
#include <corelib/Strings.h>
#include <corelib/TaggedVariants.h>

#include <map>
#include <memory>
#include <mutex>

namespace {

// The GUID behind each TGUID record handed out, found again by the record's identity.
struct GuidStore {
    std::mutex lock;
    std::map<const TScriptRecord*, std::pair<std::weak_ptr<TScriptRecord>, std::shared_ptr<TGUID>>> guids;
};
GuidStore& Store() {
    static GuidStore store;
    return store;
}

Variant Field(const TGUID& g, int field) {
    switch (field) {
    case 0:
        return Variant(static_cast<qint64>(g.Data1));
    case 1:
        return Variant(static_cast<int>(g.Data2));
    default:
        return Variant(static_cast<int>(g.Data3));
    }
}
void SetField(TGUID& g, int field, const Variant& v) {
    switch (field) {
    case 0:
        g.Data1 = static_cast<quint32>(v.ToInt64());
        break;
    case 1:
        g.Data2 = static_cast<quint16>(v.ToInt());
        break;
    default:
        g.Data3 = static_cast<quint16>(v.ToInt());
        break;
    }
}

Variant Bind(std::shared_ptr<TGUID> storage) {
    TGUID* target = storage.get();
    const Variant value = ScriptRecordBind(
        kTGUID, [target](int f) { return Field(*target, f); },
        [target](int f, const Variant& v) { SetField(*target, f, v); });
    const auto record = ScriptRecordOf(value);
    auto& s = Store();
    std::lock_guard guard(s.lock);
    std::erase_if(s.guids, [](const auto& item) { return item.second.first.expired(); });
    s.guids[record.get()] = {record, std::move(storage)};
    return value;
}

TGUID* GuidPtr(const Variant& value) {
    const auto record = ScriptRecordOf(value);
    if (!record) return nullptr;
    auto& s = Store();
    std::lock_guard guard(s.lock);
    const auto it = s.guids.find(record.get());
    if (it == s.guids.end() || it->second.first.lock() != record) return nullptr;
    return it->second.second.get();
}

} // namespace

Variant NewGuidRecord(const TGUID& guid) {
    return Bind(std::make_shared<TGUID>(guid));
}

bool GuidOfRecord(const Variant& value, TGUID& guid) {
    if (const TGUID* g = GuidPtr(value)) {
        guid = *g;
        return true;
    }
    return false;
}

TGUID GuidArg(const Variant& value) {
    TGUID guid;
    if (GuidOfRecord(value, guid)) return guid;
    if (VarIsGUID(value)) return VarToGUID(value);
    const QString text = value.ToString();
    return text.startsWith(u'{') ? BracedStringToGUID(text) : StringToGUIDEx(text);
}

bool VarRecOfRecord(const Variant& value, TVarRec& rec) {
    const auto r = ScriptRecordOf(value);
    if (!r || r->TypeName().compare(kTVarRec, Qt::CaseInsensitive) != 0) return false;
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

void ReleaseRecords() {
    auto& s = Store();
    std::lock_guard guard(s.lock);
    s.guids.clear();
}
