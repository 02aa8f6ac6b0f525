#pragma once
// How the records of a row store are ordered and compared: one comparison of stored values, and
// the keys of an order over the columns (each ascending or descending, comparing texts with or
// without regard to case).

#include "dataset/StoredValues.h"
#include "variant/LargeBlocks.h"
#include "variant/Variant.h"

#include <cstdint>
#include <span>
#include <vector>

// Orders two stored values: Empty and Null first; then texts (ignoring case when asked), byte
// arrays, numbers, and other values as the variant comparison orders them; values of no common
// kind by their type codes. Answers -1, 0 or 1.
int CompareStoredValues(const Variant& a, const Variant& b, bool caseInsensitive = false);
int CompareStoredValues(const TStoredValue& a, const TStoredValue& b, bool caseInsensitive = false);
int CompareStoredValues(const TStoredValue& a, const Variant& b, bool caseInsensitive = false);

class TRowOrder {
public:
    struct Key {
        int column;
        bool descending;
        bool caseInsensitive;
    };

    TRowOrder() = default;
    explicit TRowOrder(std::vector<Key> keys) : m_keys(std::move(keys)) {}

    bool Empty() const noexcept { return m_keys.empty(); }
    const std::vector<Key>& Keys() const noexcept { return m_keys; }
    // -1, 0 or 1 by the key columns of two rows' values (stored ones or variants).
    int Compare(std::span<const Variant> a, std::span<const Variant> b) const;
    int Compare(const TRowValues& a, const TRowValues& b) const;
    int Compare(const TRowValues& a, std::span<const Variant> b) const;
    // The positions of `rows` (each a row's values) in the order of the keys, rows
    // of equal keys in the order given, as a stable sort by Compare puts them. Where every value
    // of the first key column is of one kind (whole numbers, other numbers or texts, and Null),
    // that column is compared as those native values, not value by value through Compare.
    using Positions = std::vector<std::uint32_t, TLargeAllocator<std::uint32_t>>;
    Positions Sorted(std::span<const std::span<const Variant>> rows) const;
    Positions Sorted(std::span<const TRowValues> rows) const;

private:
    std::vector<Key> m_keys;
};
