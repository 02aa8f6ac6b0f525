#pragma once
// The body of a variant array, shared between copies of a variant until one of them writes,
// and the implementation files' access to a variant's storage.

#include "variant/Variant.h"

#include <QByteArray>
#include <vector>

class VarArray {
public:
    TVarType elementType = varVariant;
    std::vector<TVarArrayBound> bounds;
    QByteArray bytes;            // the elements of a byte array, contiguous
    std::vector<Variant> items;  // the elements of every other array

    int Count() const;
    // Position of the element in storage order (the first index varies fastest);
    // raises EVariantBadIndexError outside the bounds.
    int Offset(const std::vector<int>& indices) const;
    int Offset(int index) const; // of a one-dimensional array
    Variant Get(int offset) const;
    void Set(int offset, const Variant& value);
    void Resize(int count);

    // The value slot of a variant, read as what its type code says it holds.
    static qint64 IntOf(const Variant& v) noexcept {
        Q_ASSERT(v.m_slot == Variant::Slot::Int);
        return v.m_int;
    }
    static double DoubleOf(const Variant& v) noexcept {
        Q_ASSERT(v.m_slot == Variant::Slot::Dbl);
        return v.m_dbl;
    }
    static const QString& TextOf(const Variant& v) noexcept {
        Q_ASSERT(v.m_slot == Variant::Slot::Str);
        return v.m_str;
    }
};
