/*
 * Gives scripts TGUID records backed by GUIDs that this package stores. Bind makes a record whose
 * accessors work on a stored GUID and files that GUID under the record's address; GuidPtr finds it
 * again. A record not found there but typed TGUID is read and written through its own accessors,
 * as braced text under kWholeGuid. The store is shared by all calls and guarded by its lock.
 */
#include "bindings/GuidRecords.h"

#include <corelib/GuidForms.h>
#include <corelib/TaggedVariants.h>
#include <script/ScriptRecord.h>

#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace {

// The GUID behind each TGUID record handed out, found again by the record's identity.
struct GuidStore {
    std::mutex lock;
    // The weak half tells whether the record still lives without keeping it alive; the shared half
    // owns the GUID.
    std::map<const TScriptRecord*, std::pair<std::weak_ptr<TScriptRecord>, std::shared_ptr<TGUID>>> guids;
};
GuidStore& Store() {
    static GuidStore store;
    return store;
}

// The whole GUID travels under a field index no script can name, so that a record another
// binding package made (each package keeps its own storage) is read and written whole.
constexpr int kWholeGuid = -1;

Variant Field(const TGUID& g, int field) {
    switch (field) {
    case kWholeGuid:
        return Variant(GUIDToString(g));
    case 0:
        // Data1 is unsigned 32-bit: 4294967295 would not fit an int, so it goes out as 64-bit.
        return Variant(static_cast<qint64>(g.Data1));
    case 1:
        return Variant(static_cast<int>(g.Data2));
    default:
        return Variant(static_cast<int>(g.Data3));
    }
}
void SetField(TGUID& g, int field, const Variant& v) {
    switch (field) {
    case kWholeGuid:
        g = BracedStringToGUID(v.ToString());
        break;
    case 0:
        g.Data1 = static_cast<quint32>(v.ToInt64());
        break;
    case 1:
        g.Data2 = static_cast<quint16>(v.ToInt());
        break;
    default:
        // The cast keeps the low 16 bits, so 65537 is stored as 1.
        g.Data3 = static_cast<quint16>(v.ToInt());
        break;
    }
}

Variant Bind(std::shared_ptr<TGUID> storage) {
    // The accessors capture this bare pointer, and the store's entry is what keeps the GUID behind
    // it alive.
    TGUID* target = storage.get();
    const Variant value = ScriptRecordBind(
        kTGUID, [target](int f) { return Field(*target, f); },
        [target](int f, const Variant& v) { SetField(*target, f, v); });
    const auto record = ScriptRecordOf(value);
    auto& s = Store();
    std::lock_guard guard(s.lock);
    // Each new record sweeps out the entries of dead ones, so the map does not grow with every
    // GUID handed out.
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
    // A new record may get the address of a dead one; comparing the locked pointer keeps it from
    // being taken for the old entry's record.
    if (it == s.guids.end() || it->second.first.lock() != record) return nullptr;
    return it->second.second.get();
}

// A TGUID record of another package; nullptr for any other value.
std::shared_ptr<TScriptRecord> ForeignRecord(const Variant& value) {
    auto record = ScriptRecordOf(value);
    return record && record->TypeName().compare(kTGUID, Qt::CaseInsensitive) == 0 ? record : nullptr;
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
    const auto record = ForeignRecord(value);
    if (!record) return false;
    try {
        // Just out_of_range means "no whole GUID here"; other exceptions, such as one from parsing
        // the text, pass to the caller.
        guid = BracedStringToGUID(record->Get(kWholeGuid).ToString());
    } catch (const std::out_of_range&) { // a record of fields only, which no GUID routine makes
        return false;
    }
    return true;
}

bool SetGuidOfRecord(const Variant& value, const TGUID& guid) {
    if (TGUID* g = GuidPtr(value)) {
        *g = guid;
        return true;
    }
    const auto record = ForeignRecord(value);
    if (!record) return false;
    try {
        record->Set(kWholeGuid, Variant(GUIDToString(guid)));
    } catch (const std::out_of_range&) {
        return false;
    }
    return true;
}

TGUID GuidArg(const Variant& value) {
    TGUID guid;
    if (GuidOfRecord(value, guid)) return guid;
    if (VarIsGUID(value)) return VarToGUID(value);
    const QString text = value.ToString();
    // Text starting with a brace goes to the braced parser; all other text, the empty one
    // included, goes to StringToGUIDEx.
    return text.startsWith(u'{') ? BracedStringToGUID(text) : StringToGUIDEx(text);
}

void ReleaseGuidRecords() {
    auto& s = Store();
    std::lock_guard guard(s.lock);
    s.guids.clear();
}
