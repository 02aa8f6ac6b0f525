#pragma once
// Unit QzBits: integers as sets of bit numbers and back. Bit n of the number is member Bitn of
// the set, for every width; the sets are std::bitset of 8, 16, 32 and 64 members indexed by Bits.

#include <QtGlobal>
#include <bitset>

enum Bits : int {
    Bit0 = 0,
    Bit1,
    Bit2,
    Bit3,
    Bit4,
    Bit5,
    Bit6,
    Bit7,
    Bit8,
    Bit9,
    Bit10,
    Bit11,
    Bit12,
    Bit13,
    Bit14,
    Bit15,
    Bit16,
    Bit17,
    Bit18,
    Bit19,
    Bit20,
    Bit21,
    Bit22,
    Bit23,
    Bit24,
    Bit25,
    Bit26,
    Bit27,
    Bit28,
    Bit29,
    Bit30,
    Bit31,
    Bit32,
    Bit33,
    Bit34,
    Bit35,
    Bit36,
    Bit37,
    Bit38,
    Bit39,
    Bit40,
    Bit41,
    Bit42,
    Bit43,
    Bit44,
    Bit45,
    Bit46,
    Bit47,
    Bit48,
    Bit49,
    Bit50,
    Bit51,
    Bit52,
    Bit53,
    Bit54,
    Bit55,
    Bit56,
    Bit57,
    Bit58,
    Bit59,
    Bit60,
    Bit61,
    Bit62,
    Bit63,
};

using TByteBits = std::bitset<8>;
using TWordBits = std::bitset<16>;
using TLongBits = std::bitset<32>;
using TInt64Bits = std::bitset<64>;

inline TByteBits ValToByteBits(quint8 value) {
    return TByteBits(value);
}
inline TWordBits ValToWordBits(quint16 value) {
    return TWordBits(value);
}
inline TLongBits ValToLongBits(qint32 value) {
    return TLongBits(quint32(value));
}
inline TInt64Bits ValToInt64Bits(qint64 value) {
    return TInt64Bits(quint64(value));
}

inline quint8 BitsToByte(const TByteBits& bits) {
    return quint8(bits.to_ulong());
}
inline quint16 BitsToWord(const TWordBits& bits) {
    return quint16(bits.to_ulong());
}
inline qint32 BitsToInteger(const TLongBits& bits) {
    return qint32(quint32(bits.to_ulong()));
}
inline qint64 BitsToInt64(const TInt64Bits& bits) {
    return qint64(bits.to_ullong());
}
