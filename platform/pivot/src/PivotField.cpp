/*
 * Turns a field's source values into dense integer ids and keeps, for each distinct value, its
 * text, number and visibility. Intern reduces a value to a key and looks it up in a hash table;
 * the id it returns indexes the value list as well as the table's keys and hashes. The display
 * order is a separate list of ids, sorted on first demand and marked stale by a new value, a
 * changed text or a changed data type. Property setters invalidate the cube through Changed, but
 * Intern and ClearValues leave that to their caller.
 */
#include "pivot/PivotField.h"

#include "pivot/PivotCube.h"

#include <variant/SysUtils.h>

#include <QHashFunctions>
#include <algorithm>
#include <cstring>

namespace {

// The kind is part of a value's identity: the text "3", the number 3 and a boolean never share an
// id.
enum TKeyKind : std::uint8_t { kNull, kNumber, kText, kBool };

// Number serves both numbers and booleans, Text serves texts alone. A null keeps the defaults of
// both, so all nulls compare equal and share one id.
struct TKey {
    TKeyKind Kind = kNull;
    double Number = 0.0;
    QString Text;
};

// Booleans are tested before numbers so that true keeps its own kind. Numeric types meet in
// double, so an integer 4 and a 4.0 give the same key.
TKey KeyOf(const Variant& value) {
    TKey key;
    if (value.IsEmptyOrNull()) return key;
    if (value.VarType() == varBoolean) {
        key.Kind = kBool;
        key.Number = value.ToBool() ? 1.0 : 0.0;
    } else if (value.IsNumeric()) {
        key.Kind = kNumber;
        key.Number = value.ToDouble();
    } else {
        key.Kind = kText;
        key.Text = VarToStr(value);
    }
    return key;
}

// Keys that Equal accepts must hash alike, which is why the sign of zero is dropped before the
// bits are read.
std::size_t HashOf(const TKey& key) {
    if (key.Kind == kText) return qHash(key.Text) ^ 0x5bd1e995u;
    std::uint64_t bits = 0;
    const double n = key.Number == 0.0 ? 0.0 : key.Number; // -0 and +0 alike
    std::memcpy(&bits, &n, sizeof bits);
    // Small whole numbers have only zeros in the low bits of a double, so 1.0 and 2.0 would share
    // a slot if masked directly. The multiplication mixes the bits upwards and the shift brings
    // higher product bits down to where the mask reads them.
    return std::size_t((bits ^ (bits >> 29) ^ key.Kind) * 0x9E3779B97F4A7C15ULL >> 20);
}

} // namespace

// Open addressing with linear probing. A slot holds an id or -1 for free, and keys and hashes are
// indexed by that id. The slot count stays a power of two so that mask can replace a modulo.
// Single entries are never removed, so a probe may stop at the first free slot.
struct TPivotField::Dictionary {
    std::vector<std::int32_t> slots = std::vector<std::int32_t>(64, -1);
    std::vector<TKey> keys;
    std::vector<std::size_t> hashes;
    std::size_t mask = 63;

    bool Equal(const TKey& a, const TKey& b) const {
        return a.Kind == b.Kind && (a.Kind == kText ? a.Text == b.Text : a.Number == b.Number);
    }
    // Doubles the table and places each id again from its stored hash. Keys are already distinct,
    // so only a free slot is sought and nothing is compared. Slot indexes computed before the call
    // are void after it.
    void Grow() {
        std::vector<std::int32_t> grown(slots.size() * 2, -1);
        mask = grown.size() - 1;
        for (std::size_t id = 0; id < keys.size(); ++id) {
            std::size_t i = hashes[id] & mask;
            while (grown[i] >= 0)
                i = (i + 1) & mask;
            grown[i] = std::int32_t(id);
        }
        slots.swap(grown);
    }
};

// The text form is made on first use and cached. This also sets the display text to the name, so
// it must happen before a caller's own text is stored.
const QString& TPivotFieldValue::Name() const {
    if (!m_named) {
        m_name = m_isNull ? QString() : VarToStr(m_value);
        m_text = m_name;
        m_named = true;
    }
    return m_name;
}

const QString& TPivotFieldValue::Text() const {
    Name();
    return m_text;
}

void TPivotFieldValue::SetText(const QString& text) {
    // Calling Text() here also forces the name to be cached; otherwise a later Name() would
    // overwrite the new text.
    if (Text() == text) return;
    m_text = text;
    m_field->ValueChanged(false, false);
}

void TPivotFieldValue::SetVisible(bool visible) {
    if (m_visible == visible) return;
    // The early return above matters to the field's hidden count, which moves by one per call and
    // must follow real changes only.
    m_visible = visible;
    m_field->ValueChanged(true, !visible);
}

int TPivotFieldValues::Count() const {
    return m_field->Orientation() == TPivotOrientation::Data || m_field->Calculated() ? 0
                                                                                      : m_field->ValueCount();
}

// The index is a place in the sorted order, not an id, so it can mean another value after a text
// or data type change. Out of range gives null.
TPivotFieldValue* TPivotFieldValues::Item(int index) const {
    if (index < 0 || index >= Count()) return nullptr;
    return m_field->m_values[std::size_t(m_field->SortedIds()[std::size_t(index)])].get();
}

TPivotField::TPivotField(TPivotCube* cube, const QString& sourceName, const QString& caption,
                         TPivotOrientation orientation)
    : m_cube(cube), m_sourceName(sourceName), m_caption(caption), m_orientation(orientation),
      m_dict(std::make_unique<Dictionary>()) {}

// Defaulted here because the unique_ptr needs the complete Dictionary type to delete it.
TPivotField::~TPivotField() = default;

int TPivotField::Index() const {
    for (int i = 0; i < m_cube->FieldCount(); ++i)
        if (m_cube->Field(i) == this) return i;
    return -1;
}

int TPivotField::Position() const {
    return m_position;
}

void TPivotField::Changed() {
    m_cube->Invalidate();
}

void TPivotField::SetCaption(const QString& caption) {
    if (m_caption == caption) return;
    m_caption = caption;
    Changed();
}

// Moves the field and renumbers both areas from 0 without gaps. With A, B, C at 0, 1, 2, moving A
// to position 1 in the same area first gives B 0 and C 1, then B 0, A 1, C 2.
void TPivotField::SetOrientation(TPivotOrientation orientation, int position) {
    const auto others = [this](TPivotOrientation o) {
        std::vector<TPivotField*> list;
        for (int i = 0; i < m_cube->FieldCount(); ++i)
            if (TPivotField* f = m_cube->Field(i); f != this && f->m_orientation == o) list.push_back(f);
        std::stable_sort(list.begin(), list.end(), [](const TPivotField* a, const TPivotField* b) {
            return a->m_position < b->m_position;
        });
        return list;
    };
    // The field itself is left out of the list, so this closes the gap it leaves. It has to run
    // while m_orientation still names the old area.
    const std::vector<TPivotField*> left = others(m_orientation);
    for (std::size_t i = 0; i < left.size(); ++i)
        left[i]->m_position = int(i);
    std::vector<TPivotField*> joined = others(orientation);
    // A negative position or one past the end means append.
    if (position < 0 || position > int(joined.size())) position = int(joined.size());
    joined.insert(joined.begin() + position, this);
    for (std::size_t i = 0; i < joined.size(); ++i)
        joined[i]->m_position = int(i);
    m_orientation = orientation;
    Changed();
}

void TPivotField::SetNumberFormat(const QString& format) {
    if (m_numberFormat == format) return;
    m_numberFormat = format;
    Changed();
}

void TPivotField::SetDataType(TPivotDataType type) {
    if (m_dataType == type) return;
    m_dataType = type;
    m_sortedValid = false;
    Changed();
}

void TPivotField::SetGroupFooterType(TPivotFooterType type) {
    if (m_footerType == type) return;
    m_footerType = type;
    Changed();
}

void TPivotField::SetGroupFooterCaption(const QString& caption) {
    if (m_footerCaption == caption) return;
    m_footerCaption = caption;
    Changed();
}

void TPivotField::SetGroupFooterTypeFor(const QString& dataFieldName, TPivotFooterType type) {
    m_footerFor.insert(dataFieldName, type);
    Changed();
}

// Falls back to the field's general footer type when the data field has no entry of its own.
TPivotFooterType TPivotField::GroupFooterTypeFor(const QString& dataFieldName) const {
    return m_footerFor.value(dataFieldName, m_footerType);
}

void TPivotField::SetAggregateFunc(TPivotAggregate aggregate) {
    if (m_aggregate == aggregate) return;
    m_aggregate = aggregate;
    Changed();
}

void TPivotField::SetCalculated(bool calculated) {
    if (m_calculated == calculated) return;
    m_calculated = calculated;
    Changed();
}

void TPivotField::SetSummaryExpr(const QString& expression) {
    if (m_summaryExpr == expression) return;
    m_summaryExpr = expression;
    Changed();
}

void TPivotField::SetRankStyle(TPivotRankStyle style) {
    if (m_rankStyle == style) return;
    m_rankStyle = style;
    Changed();
}

void TPivotField::SetRankOn(int index) {
    if (m_rankOn == index) return;
    m_rankOn = index;
    Changed();
}

void TPivotField::SetDisplayMode(int mode) {
    if (m_displayMode == mode) return;
    m_displayMode = mode;
    Changed();
}

void TPivotField::SetVisible(bool visible) {
    if (m_visible == visible) return;
    m_visible = visible;
    Changed();
}

Variant TPivotField::CurrentValue() const {
    const int row = m_cube->CurrentRow();
    const int col = m_cube->CurrentCol();
    if (row < 0 || col < 0 || row >= m_cube->RowCount() || col >= m_cube->ColCount()) return Variant::Null();
    if (m_orientation == TPivotOrientation::Data) return m_cube->CellValue(row, col, this);
    return m_cube->MemberValue(row, col, this);
}

// Returns the id of an equal value already known, or adds the value under the next id. The probe
// ends either on a match or on the free slot that the new id will take.
int TPivotField::Intern(const Variant& value) {
    TKey key = KeyOf(value);
    const std::size_t hash = HashOf(key);
    Dictionary& d = *m_dict;
    std::size_t i = hash & d.mask;
    while (d.slots[i] >= 0) {
        const std::int32_t id = d.slots[i];
        // Comparing the stored hash first spares most text comparisons.
        if (d.hashes[std::size_t(id)] == hash && d.Equal(d.keys[std::size_t(id)], key)) return id;
        i = (i + 1) & d.mask;
    }
    const auto id = std::int32_t(m_values.size());
    auto v = std::make_unique<TPivotFieldValue>();
    v->m_field = this;
    v->m_value = value;
    v->m_isNull = key.Kind == kNull;
    if (key.Kind == kNumber || key.Kind == kBool) {
        v->m_isNumber = true;
        v->m_number = key.Number;
    } else if (key.Kind == kText) {
        // A text that reads as a number keeps its text key but can be sorted by its numeric value.
        v->m_isNumber = TryStrToFloat(key.Text, v->m_number);
    }
    m_values.push_back(std::move(v));
    // A value whose name was hidden before the last ClearValues comes back hidden. The name is not
    // formatted when there is nothing to look for.
    if (TPivotFieldValue& added = *m_values.back();
        !m_hiddenNames.isEmpty() && m_hiddenNames.contains(added.Name())) {
        added.m_visible = false;
        ++m_hiddenCount;
    }
    // The slot must be filled before Grow, since i belongs to the present table size.
    d.slots[i] = id;
    d.keys.push_back(std::move(key));
    d.hashes.push_back(hash);
    // Keeps the table at most half full, so a probe always meets a free slot. With 64 slots the
    // 33rd key doubles it to 128.
    if (d.keys.size() * 2 > d.slots.size()) d.Grow();
    m_sortedValid = false;
    return id;
}

// Forgets the values and their ids but remembers the names of hidden ones for Intern. The names
// have to be gathered before m_values is emptied; the count restarts at 0 and grows again as those
// values return.
void TPivotField::ClearValues() {
    m_hiddenNames.clear();
    if (m_hiddenCount > 0)
        for (const auto& v : m_values)
            if (!v->Visible()) m_hiddenNames.insert(v->Name());
    m_values.clear();
    m_dict = std::make_unique<Dictionary>();
    m_column.clear();
    m_sorted.clear();
    m_sortedValid = false;
    m_hiddenCount = 0;
}

// Nulls come first. For numeric data numbers follow in numeric order, then other texts: null, "9",
// "10", "abc". Equal numbers and non-numeric cases go on to the text comparison.
int TPivotField::CompareValues(int idA, int idB) const {
    if (idA == idB) return 0;
    const TPivotFieldValue& a = *m_values[std::size_t(idA)];
    const TPivotFieldValue& b = *m_values[std::size_t(idB)];
    if (a.m_isNull != b.m_isNull) return a.m_isNull ? -1 : 1;
    if (m_dataType == TPivotDataType::Numeric) {
        if (a.m_isNumber && b.m_isNumber) {
            if (a.m_number != b.m_number) return a.m_number < b.m_number ? -1 : 1;
        } else if (a.m_isNumber != b.m_isNumber) {
            return a.m_isNumber ? -1 : 1;
        }
    }
    int c = a.Text().compare(b.Text(), Qt::CaseInsensitive);
    // Case decides only between texts that are otherwise equal.
    if (c == 0) c = a.Text().compare(b.Text(), Qt::CaseSensitive);
    // The id settles full ties, so distinct ids never compare equal and std::sort gives a
    // repeatable order.
    if (c == 0) return idA < idB ? -1 : 1;
    return c < 0 ? -1 : 1;
}

const std::vector<int>& TPivotField::SortedIds() const {
    if (!m_sortedValid) {
        m_sorted.resize(m_values.size());
        for (std::size_t i = 0; i < m_sorted.size(); ++i)
            m_sorted[i] = int(i);
        std::sort(m_sorted.begin(), m_sorted.end(), [this](int a, int b) { return CompareValues(a, b) < 0; });
        m_sortedValid = true;
    }
    return m_sorted;
}

// A visibility change moves the hidden count and leaves the order valid; a text change does the
// opposite, as texts take part in sorting. nowHidden is read only in the first case.
void TPivotField::ValueChanged(bool visibilityChanged, bool nowHidden) {
    if (visibilityChanged)
        m_hiddenCount += nowHidden ? 1 : -1;
    else
        m_sortedValid = false;
    Changed();
}
