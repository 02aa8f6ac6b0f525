#include "dataset/RowOrder.h"

#include "variant/Exceptions.h"

namespace {

template <class T> int Sign(const T& x, const T& y) {
    return x < y ? -1 : (x > y ? 1 : 0);
}

int Sign(int c) {
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

bool IsNumber(const Variant& v) {
    return v.IsOrdinal() || v.IsFloatType();
}

} // namespace

int CompareStoredValues(const Variant& a, const Variant& b, bool caseInsensitive) {
    const bool an = a.IsEmptyOrNull(), bn = b.IsEmptyOrNull();
    if (an || bn) return an == bn ? 0 : (an ? -1 : 1);
    if (a.IsString() && b.IsString())
        return Sign(
            a.ToString().compare(b.ToString(), caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive));
    if (a.IsByteArray() && b.IsByteArray()) return Sign(a.Bytes().compare(b.Bytes()));
    if (IsNumber(a) && IsNumber(b)) {
        if (a.IsOrdinal() && b.IsOrdinal()) return Sign(a.ToInt64(), b.ToInt64());
        return Sign(a.ToDouble(), b.ToDouble());
    }
    try {
        switch (a.Compare(b)) {
        case TVariantRelationship::vrLessThan:
            return -1;
        case TVariantRelationship::vrGreaterThan:
            return 1;
        case TVariantRelationship::vrEqual:
            return 0;
        case TVariantRelationship::vrNotEqual:
            break;
        }
    } catch (const Exception&) {
        // Values the variant comparison cannot relate are ordered by their type codes below.
    }
    return Sign(a.VarType(), b.VarType());
}

int TRowOrder::Compare(std::span<const Variant> a, std::span<const Variant> b) const {
    for (const Key& k : m_keys) {
        const auto c = std::size_t(k.column);
        const int result = CompareStoredValues(a[c], b[c], k.caseInsensitive);
        if (result) return k.descending ? -result : result;
    }
    return 0;
}
