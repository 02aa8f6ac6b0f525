#pragma once
// The variant encoding of data blocks. All integers are 32-bit little-endian; every variant
// begins with its type word (bits 0-11 the type, 0x2000 array, 0x4000 by reference):
//   Empty, Null               type word only
//   OleStr (8)                length in characters, then the UTF-16LE characters
//   Dispatch (9)              the number under which the sending side keeps the object
//   variant by reference      0x4000 alone, then the referenced variant in full
//   Smallint 2, Integer 4, Single 4, Double 8, Currency 8, Date 8, Error 4, Boolean 2 (-1 true),
//   ShortInt 1, Byte 1, Word 2, LongWord 4, Int64 8   the value's bytes
//   arrays                    dimension count, the low bounds, the high bounds; for fixed-size
//                             elements the byte count and the raw elements (first index
//                             fastest, as they lie in memory), else each element as a variant
//                             with the last index changing fastest; an element of a variant
//                             array may come by reference (either form above) and is read as
//                             the value it refers to.
// Interface pointers (13), a bare variant type (12), object references and every other type
// are refused. Reading checks every length against the bytes that remain before it allocates,
// and anything that does not add up is an EDataBlockError.
//
// Reading also bounds what it builds, not only what it reads: a few bytes on the wire may stand
// for far more in memory (an empty variant is 4 bytes there and a whole variant here), so every
// string, array and object is counted, as the memory it will take, before it is built. One
// block may build kDecodedFloor plus kDecodedPerByte times its own size, never more than
// kDecodedMost (or than the memory budget given to the reader); past kDecodedFree the count is
// taken from that budget, and given back when the reader goes.

#include "rpc/Dispatch.h"
#include "rpc/MemoryBudget.h"

#include <QByteArray>
#include <memory>

// A block or value that cannot be read.
VORNA_EXCEPTION(EDataBlockError, Exception)
// A block (or what it builds) the server's memory budget has no room for.
VORNA_EXCEPTION(EBlockBudgetError, EDataBlockError)
// A block whose values would take more memory than it may build (see above).
VORNA_EXCEPTION(EDecodedSizeError, EDataBlockError)
// A variant type the encoding refuses; the text names the type word (4 hexadecimal digits).
class EVariantBadVarTypeError : public EVariantError {
public:
    explicit EVariantBadVarTypeError(quint32 typeWord);
    QString ClassName() const override { return QStringLiteral("EVariantBadVarTypeError"); }
};

// How dispatch values cross: the sending side keeps the object under a number, the receiving
// side gets a proxy that calls back through the same connection.
class IObjectMarshal {
public:
    virtual ~IObjectMarshal() = default;
    virtual int ExportObject(const std::shared_ptr<IDispatch>& object) = 0;
    virtual std::shared_ptr<IDispatch> ImportObject(int id) = 0;
};

class TVariantWriter {
public:
    explicit TVariantWriter(IObjectMarshal* marshal = nullptr) : m_marshal(marshal) {}

    void WriteVariant(const Variant& v);
    // A reference to a whole variant: 0x4000, then the variant.
    void WriteVariantRef(const Variant& v);
    // A reference to a value of its own type: the type word with 0x4000, then the value.
    void WriteTypedRef(const Variant& v);
    void WriteInteger(qint32 v) { WriteVariant(Variant(int(v))); }

    const QByteArray& Data() const noexcept { return m_data; }
    QByteArray Take() { return std::move(m_data); }

private:
    void WriteValue(const Variant& v, quint32 refBit, int depth);
    void WriteArray(const Variant& v, quint32 refBit, int depth);
    void PutInt32(qint32 v);
    void PutRaw(const void* p, int size) { m_data.append(static_cast<const char*>(p), size); }

    IObjectMarshal* m_marshal;
    QByteArray m_data;
};

// What one block may build when read, in bytes of memory (see above).
inline constexpr qint64 kDecodedFloor = 1024 * 1024;
inline constexpr qint64 kDecodedPerByte = 8;
inline constexpr qint64 kDecodedMost = 1024LL * 1024 * 1024;
// What a reader builds without taking it from the memory budget.
inline constexpr qint64 kDecodedFree = 64 * 1024;

class TVariantReader {
public:
    // With a `budget`, what the values take beyond kDecodedFree is taken from it while the
    // reader lives, and a block may never build more than the whole budget.
    explicit TVariantReader(const QByteArray& data, IObjectMarshal* marshal = nullptr,
                            std::shared_ptr<TRpcMemoryBudget> budget = nullptr);
    ~TVariantReader();
    TVariantReader(const TVariantReader&) = delete;
    TVariantReader& operator=(const TVariantReader&) = delete;

    Variant ReadVariant();
    // Also tells whether the value came by reference, and the type of the reference
    // (varVariant for a reference to a whole variant).
    Variant ReadVariant(bool& byRef, TVarType& refType);
    // A variant that must hold an integer (any integer type) or a Boolean.
    qint32 ReadInteger();
    bool ReadBoolean();
    QString ReadString();

    bool AtEnd() const noexcept { return m_pos >= m_data.size(); }
    qsizetype Remaining() const noexcept { return m_data.size() - m_pos; }

    // Counts `bytes` of memory that the caller is about to build from the block; raises
    // EDecodedSizeError past the block's bound and EBlockBudgetError when the budget has no
    // room, before anything is built.
    void Charge(qint64 bytes);
    qint64 Decoded() const noexcept { return m_decoded; }
    qint64 DecodedBound() const noexcept { return m_bound; }

private:
    Variant ReadValue(bool& byRef, TVarType& refType, int depth);
    Variant ReadScalar(quint32 type);
    Variant ReadArray(quint32 elementType, int depth);
    quint32 GetUInt32();
    qint32 GetInt32() { return qint32(GetUInt32()); }
    const char* Take(qsizetype size);

    const QByteArray& m_data;
    IObjectMarshal* m_marshal;
    qsizetype m_pos = 0;
    std::shared_ptr<TRpcMemoryBudget> m_budget;
    qint64 m_bound = 0;
    qint64 m_decoded = 0;  // memory counted for what was built
    qint64 m_reserved = 0; // of it, taken from the budget
};

// Nesting deeper than this (arrays of arrays, references) is refused as corrupt.
inline constexpr int kMaxVariantDepth = 32;
