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
    Variant Get(int offset) const;
    void Set(int offset, const Variant& value);
    void Resize(int count);

    static const Variant::Storage& Data(const Variant& v) noexcept { return v.m_data; }
};
