#pragma once
// Variant: the platform's self-describing value. It keeps the type codes that stored formats and
// the wire use, Null apart from Empty, error values with their code, and variant arrays with low
// and high bounds per dimension (byte arrays keep their bytes contiguous). Arrays are values:
// copying a variant shares the array until one copy changes it.
//
// Conversions follow the platform: Empty reads as 0, "" or False; Null refuses every conversion
// but the explicit text helpers (VarToStr); text converts to numbers with the decimal separator of
// the process-wide format settings (SysUtils.h) and also accepts '.'; Boolean True is -1 as a
// number; a double converts to an integer by rounding half to even.

#include "variant/Guid.h"
#include "variant/TObject.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <new>
#include <variant>
#include <vector>

using TVarType = std::uint16_t;

inline constexpr TVarType varEmpty = 0x0000;
inline constexpr TVarType varNull = 0x0001;
inline constexpr TVarType varSmallint = 0x0002;  // 16-bit signed
inline constexpr TVarType varInteger = 0x0003;   // 32-bit signed
inline constexpr TVarType varSingle = 0x0004;
inline constexpr TVarType varDouble = 0x0005;
inline constexpr TVarType varCurrency = 0x0006;  // 64-bit fixed point, 4 decimals
inline constexpr TVarType varDate = 0x0007;      // double: days since 1899-12-30
inline constexpr TVarType varOleStr = 0x0008;
inline constexpr TVarType varDispatch = 0x0009;
inline constexpr TVarType varError = 0x000A;     // 32-bit error code
inline constexpr TVarType varBoolean = 0x000B;
inline constexpr TVarType varVariant = 0x000C;   // element type of variant arrays
inline constexpr TVarType varUnknown = 0x000D;
inline constexpr TVarType varShortInt = 0x0010;  // 8-bit signed
inline constexpr TVarType varByte = 0x0011;
inline constexpr TVarType varWord = 0x0012;
inline constexpr TVarType varLongWord = 0x0013;
inline constexpr TVarType varInt64 = 0x0014;
inline constexpr TVarType varObject = 0x0023;    // object reference within one process
inline constexpr TVarType varString = 0x0100;    // 8-bit string of the platform (kept as text here)
inline constexpr TVarType varTypeMask = 0x0FFF;
inline constexpr TVarType varArray = 0x2000;
inline constexpr TVarType varByRef = 0x4000;

// Error codes carried by varError values.
inline constexpr std::uint32_t VAR_PARAM_NOT_FOUND = 0x80020004u;  // an omitted optional argument

enum class TVariantRelationship { vrEqual, vrLessThan, vrGreaterThan, vrNotEqual };

struct TVarArrayBound {
    int LowBound = 0;
    int ElementCount = 0;
    // The last index; an array's bounds always have it within int (CreateArray checks), even
    // where LowBound + ElementCount alone would not be.
    int HighBound() const noexcept { return static_cast<int>(qint64(LowBound) + ElementCount - 1); }
};

class VarArray;

class Variant {
public:
    Variant() noexcept : m_int(0) {}  // Empty
    Variant(bool v) noexcept : m_type(varBoolean), m_slot(Slot::Int), m_int(v ? 1 : 0) {}
    Variant(int v) noexcept : m_type(varInteger), m_slot(Slot::Int), m_int(v) {}
    Variant(unsigned v) noexcept : m_type(varLongWord), m_slot(Slot::Int), m_int(v) {}
    Variant(long v) noexcept : m_type(varInt64), m_slot(Slot::Int), m_int(v) {}
    Variant(long long v) noexcept : m_type(varInt64), m_slot(Slot::Int), m_int(v) {}
    Variant(unsigned long v);      // varInt64 (raises EVariantOverflowError above the signed range)
    Variant(unsigned long long v); // varInt64 (likewise)
    Variant(float v) noexcept : m_type(varSingle), m_slot(Slot::Dbl), m_dbl(v) {}
    Variant(double v) noexcept : m_type(varDouble), m_slot(Slot::Dbl), m_dbl(v) {}
    Variant(const QString& v) : m_type(varOleStr), m_slot(Slot::Str), m_str(v) {}
    Variant(QString&& v) noexcept : m_type(varOleStr), m_slot(Slot::Str), m_str(std::move(v)) {}
    Variant(const char* utf8);     // varOleStr
    Variant(const TGUID&) = delete; // a GUID travels as text or as a tagged variant (corelib)

    // Scalars are copied as they stand; only text, arrays and references take the slow path.
    Variant(const Variant& other) : m_type(other.m_type), m_slot(other.m_slot) {
        if (m_slot < Slot::Str) CopyScalar(other);
        else CopyHeld(other);
    }
    // The source is left Empty when it held text, an array or a reference.
    Variant(Variant&& other) noexcept : m_type(other.m_type), m_slot(other.m_slot) {
        if (m_slot < Slot::Str) CopyScalar(other);
        else MoveHeld(other);
    }
    Variant& operator=(const Variant& other) {
        if (m_slot < Slot::Str && other.m_slot < Slot::Str) {
            m_type = other.m_type;
            m_slot = other.m_slot;
            CopyScalar(other);
            return *this;
        }
        return AssignHeld(Variant(other));
    }
    // A variant that holds nothing of its own takes the new value in place: no old one to free,
    // and `other` cannot live inside it.
    Variant& operator=(Variant&& other) noexcept {
        if (m_slot < Slot::Str) {
            m_type = other.m_type;
            m_slot = other.m_slot;
            if (m_slot < Slot::Str)
                CopyScalar(other);
            else
                MoveHeld(other);
            return *this;
        }
        if (this == &other) return *this;
        return AssignHeld(std::move(other));
    }
    // Text, what most held values are, is released in place.
    ~Variant() {
        if (m_slot == Slot::Str)
            m_str.~QString();
        else if (m_slot > Slot::Str)
            ReleaseHeld();
    }

    static Variant Null() noexcept {
        Variant v;
        v.m_type = varNull;
        return v;
    }
    // A value of an ordinal type (Smallint, Integer, ShortInt, Byte, Word, LongWord, Int64,
    // Boolean, Error), wrapped to the width of the type the way the platform stores it.
    static Variant OfOrdinal(TVarType type, qint64 value);
    static Variant FromDate(double dateTime) noexcept { return OfDouble(varDate, dateTime); }
    static Variant FromCurrency(double value);        // rounded to 4 decimals
    static Variant FromCurrencyScaled(qint64 scaled) noexcept { return OfInt(varCurrency, scaled); }  // value * 10000
    static Variant FromError(std::uint32_t code);
    static Variant EmptyParam() { return FromError(VAR_PARAM_NOT_FOUND); }
    static Variant FromString(const QString& v, TVarType type = varOleStr);  // varOleStr or varString
    // One-dimensional byte array (element type varByte) holding these bytes.
    static Variant FromBytes(const QByteArray& bytes, int lowBound = 0);
    // Object references: guarded (the variant reads nullptr once the object is gone).
    static Variant FromObject(TObject* object);
    static Variant FromQObject(QObject* object);
    // An interface value (varUnknown or varDispatch), held by reference count.
    static Variant FromInterface(std::shared_ptr<IInterface> intf, TVarType type = varUnknown);

    // Arrays. Elements of typed arrays are converted to the element type when stored.
    static Variant CreateArray(int lowBound, int highBound, TVarType elementType);
    static Variant CreateArray(const std::vector<TVarArrayBound>& bounds, TVarType elementType);
    static Variant ArrayOf(std::initializer_list<Variant> items);   // varVariant array, low bound 0
    static Variant ArrayOf(const std::vector<Variant>& items);

    TVarType VarType() const noexcept { return m_type; }
    TVarType BaseType() const noexcept { return m_type & varTypeMask; }
    bool IsEmpty() const noexcept { return m_type == varEmpty; }
    bool IsNull() const noexcept { return m_type == varNull; }
    bool IsEmptyOrNull() const noexcept { return m_type == varEmpty || m_type == varNull; }
    bool IsArray() const noexcept { return (m_type & varArray) != 0; }
    bool IsByteArray() const noexcept { return m_type == (varArray | varByte); }
    bool IsString() const noexcept { return m_type == varOleStr || m_type == varString; }
    bool IsOrdinal() const noexcept { return m_type == varBoolean || IsIntegerCode(m_type); }  // integer types and Boolean
    bool IsFloatType() const noexcept {  // Single, Double, Currency, Date
        return m_type == varSingle || m_type == varDouble || m_type == varCurrency || m_type == varDate;
    }
    bool IsNumeric() const noexcept { return IsIntegerCode(m_type) || IsFloatType(); }  // ordinal or float type (Boolean excluded)
    bool IsObject() const noexcept { return m_type == varObject; }
    bool IsError() const noexcept { return m_type == varError; }

    // Conversions of the platform; raise EVariantTypeCastError where the platform refuses
    // (Null, arrays, objects, text that is not a number) and EVariantOverflowError on overflow.
    // Integer, Int64, Double and Boolean, a date from a date or a double and a currency from a
    // currency take an inline path; the rest is in the library.
    bool ToBool() const {
        if (m_type == varBoolean || m_type == varInteger || m_type == varInt64) return m_int != 0;
        return ToBoolOther();
    }
    int ToInt() const {
        if (m_type == varInteger) return static_cast<int>(m_int);
        return ToIntOther();
    }
    qint64 ToInt64() const {
        if (m_type == varInteger || m_type == varInt64) return m_int;
        return ToInt64Other();
    }
    double ToDouble() const {
        if (m_type == varDouble) return m_dbl;
        if (m_type == varInteger || m_type == varInt64) return static_cast<double>(m_int);
        return ToDoubleOther();
    }
    double ToDate() const {
        if (m_type == varDate || m_type == varDouble) return m_dbl;
        return ToDateOther();
    }
    qint64 ToCurrencyScaled() const {
        if (m_type == varCurrency) return m_int;
        return ToCurrencyScaledOther();
    }
    QString ToString() const;
    // The string itself of a text value (varOleStr, varString), null for other values; no copy.
    const QString* Text() const noexcept { return m_slot == Slot::Str ? &m_str : nullptr; }
    std::uint32_t ErrorCode() const;  // the code of a varError value, else 0
    // The value converted to another type (VarAsType); the result's type is `type`.
    Variant AsType(TVarType type) const;

    // Arrays: bounds are per dimension, dimensions numbered from 1.
    int DimCount() const noexcept;
    int LowBound(int dim = 1) const;
    int HighBound(int dim = 1) const;
    int ElementCount() const;            // all elements of all dimensions
    TVarType ElementType() const;
    Variant GetElement(int index) const;                   // one-dimensional arrays
    void SetElement(int index, const Variant& value);
    // The element itself of a one-dimensional array of variants, for reading or changing it in
    // place (the mutable one unshares the array first); null for other values and outside the
    // bounds, where GetElement and SetElement raise the platform's error.
    const Variant* VariantElement(int index) const noexcept;
    Variant* MutableVariantElement(int index);
    Variant GetElement(const std::vector<int>& indices) const;
    void SetElement(const std::vector<int>& indices, const Variant& value);
    void Redim(int highBound);                             // last dimension, keeps the contents
    // The contiguous data of a byte array (empty for other values); no copy.
    const QByteArray& Bytes() const noexcept;
    // The raw element data of an array of fixed-size elements (byte arrays as they stand,
    // integers little-endian at their width); raises for arrays of variants or strings.
    QByteArray RawArrayData() const;
    int ElementSize() const;  // byte width of one element of a fixed-size array, 0 otherwise
    // The elements of a one-dimensional array in index order.
    std::vector<Variant> ToVector() const;

    // Object and interface references.
    TObject* ToObject() const noexcept;  // nullptr unless varObject with a live TObject
    QObject* ToQObject() const noexcept;
    std::shared_ptr<IInterface> ToInterface() const noexcept;
    template <class T>
    std::shared_ptr<T> ToInterface() const {
        return std::dynamic_pointer_cast<T>(ToInterface());
    }
    template <class T>
    T* ToObjectAs() const noexcept {
        if (auto* o = ToObject()) return dynamic_cast<T*>(o);
        if (auto* q = ToQObject()) return dynamic_cast<T*>(q);
        return nullptr;
    }

    // The platform's comparison: Null equals only Null and is less than any other value; Empty
    // compares as 0 or ""; text against a number compares as numbers; text against text is
    // case-sensitive; raises EVariantTypeCastError for values that cannot be compared.
    TVariantRelationship Compare(const Variant& other) const;
    friend bool operator==(const Variant& a, const Variant& b);
    friend bool operator!=(const Variant& a, const Variant& b) { return !(a == b); }
    friend bool operator<(const Variant& a, const Variant& b);
    friend bool operator>(const Variant& a, const Variant& b) { return b < a; }
    friend bool operator<=(const Variant& a, const Variant& b) { return !(b < a); }
    friend bool operator>=(const Variant& a, const Variant& b) { return !(a < b); }
    // True when both hold the same type and the same value (arrays element by element).
    bool Identical(const Variant& other) const;

    // A scalar (a number, a date, a Boolean or an error code: no text, array or reference) as the
    // 8 bytes it keeps, and back from them and its type code: how values packed by type are kept.
    bool IsScalar() const noexcept { return m_slot == Slot::Int || m_slot == Slot::Dbl; }
    std::uint64_t ScalarBits() const noexcept {
        std::uint64_t bits;
        std::memcpy(&bits, &m_int, sizeof bits);
        return bits;
    }
    // Moves the text of a text value out, leaving the variant Empty; false for other values.
    bool TakeText(QString& text) noexcept {
        if (m_slot != Slot::Str) return false;
        text = std::move(m_str);
        m_str.~QString();
        m_type = varEmpty;
        m_slot = Slot::None;
        m_int = 0;
        return true;
    }
    // `type` is that of a scalar, as IsScalar says.
    static Variant FromScalarBits(TVarType type, std::uint64_t bits) noexcept {
        Variant v;
        v.m_type = type;
        v.m_slot = type == varSingle || type == varDouble || type == varDate ? Slot::Dbl : Slot::Int;
        std::memcpy(&v.m_int, &bits, sizeof bits);
        return v;
    }

private:
    struct ObjectRef {
        std::shared_ptr<TObjectGuard> guard;
        QPointer<QObject> qobject;
        std::shared_ptr<IInterface> intf;
    };
    // What the value slot holds; the type code alone decides it, and scalars come first.
    enum class Slot : std::uint8_t { None, Int, Dbl, Str, Arr, Ref };

    static Variant OfInt(TVarType type, qint64 value) noexcept {
        Variant v;
        v.m_type = type;
        v.m_slot = Slot::Int;
        v.m_int = value;
        return v;
    }
    static Variant OfDouble(TVarType type, double value) noexcept {
        Variant v;
        v.m_type = type;
        v.m_slot = Slot::Dbl;
        v.m_dbl = value;
        return v;
    }
    static Variant OfText(TVarType type, QString value) noexcept;
    static Variant OfArray(TVarType type, std::shared_ptr<VarArray> array) noexcept;
    static Variant OfRef(TVarType type, std::shared_ptr<const ObjectRef> ref) noexcept;
    static constexpr bool IsIntegerCode(TVarType t) noexcept {
        return (t >= varSmallint && t <= varInteger) || (t >= varShortInt && t <= varInt64);
    }

    void CopyScalar(const Variant& other) noexcept { std::memcpy(&m_int, &other.m_int, sizeof m_int); }
    void CopyHeld(const Variant& other);
    void MoveHeld(Variant& other) noexcept {  // leaves `other` Empty
        switch (m_slot) {
        case Slot::Str:
            new (&m_str) QString(std::move(other.m_str));
            other.m_str.~QString();
            break;
        case Slot::Arr:
            new (&m_arr) std::shared_ptr<VarArray>(std::move(other.m_arr));
            other.m_arr.~shared_ptr();
            break;
        default:
            new (&m_ref) std::shared_ptr<const ObjectRef>(std::move(other.m_ref));
            other.m_ref.~shared_ptr();
            break;
        }
        other.m_type = varEmpty;
        other.m_slot = Slot::None;
        other.m_int = 0;
    }
    Variant& AssignHeld(Variant&& other) noexcept;
    void ReleaseHeld() noexcept;

    bool ToBoolOther() const;
    int ToIntOther() const;
    qint64 ToInt64Other() const;
    double ToDoubleOther() const;
    double ToDateOther() const;
    qint64 ToCurrencyScaledOther() const;

    VarArray& MutableArray();
    void StoreElement(int offset, const Variant& value); // at a checked position
    const VarArray& Array() const;

    TVarType m_type = varEmpty;
    Slot m_slot = Slot::None;
    union {
        qint64 m_int;
        double m_dbl;
        QString m_str;
        std::shared_ptr<VarArray> m_arr;
        std::shared_ptr<const ObjectRef> m_ref;
    };

    friend class VarArray;
};

// Arithmetic and logic of the platform's variant operators (script expressions use them).
// Null in an operand gives Null; text + text concatenates, text with a number adds numbers;
// and/or/xor on two Booleans are logical, otherwise bitwise on integers.
Variant operator+(const Variant& a, const Variant& b);
Variant operator-(const Variant& a, const Variant& b);
Variant operator*(const Variant& a, const Variant& b);
Variant operator/(const Variant& a, const Variant& b);  // always a float division
Variant operator-(const Variant& a);
Variant VarIntDiv(const Variant& a, const Variant& b);  // div
Variant VarMod(const Variant& a, const Variant& b);     // mod
Variant VarAnd(const Variant& a, const Variant& b);
Variant VarOr(const Variant& a, const Variant& b);
Variant VarXor(const Variant& a, const Variant& b);
Variant VarNot(const Variant& a);
Variant VarShl(const Variant& a, const Variant& b);
Variant VarShr(const Variant& a, const Variant& b);

// The platform's free helpers under their usual names.
inline TVarType VarType(const Variant& v) { return v.VarType(); }
inline bool VarIsNull(const Variant& v) { return v.IsNull(); }
inline bool VarIsEmpty(const Variant& v) { return v.IsEmpty(); }
inline bool VarIsClear(const Variant& v) { return v.IsEmpty(); }
inline bool VarIsArray(const Variant& v) { return v.IsArray(); }
inline bool VarIsStr(const Variant& v) { return v.IsString(); }
inline bool VarIsOrdinal(const Variant& v) { return v.IsOrdinal(); }
inline bool VarIsNumeric(const Variant& v) { return v.IsNumeric(); }
// Text of the value; "" for Null (and Empty). Raises like ToString for arrays and objects.
QString VarToStr(const Variant& v);
// Text of the value, or `nullText` for Null.
QString VarToStrDef(const Variant& v, const QString& nullText);
Variant VarAsType(const Variant& v, TVarType type);
Variant VarArrayOf(const std::vector<Variant>& items);
Variant VarArrayCreate(int lowBound, int highBound, TVarType elementType);
inline int VarArrayLowBound(const Variant& v, int dim) { return v.LowBound(dim); }
inline int VarArrayHighBound(const Variant& v, int dim) { return v.HighBound(dim); }
inline int VarArrayDimCount(const Variant& v) { return v.DimCount(); }
// The name of a type code as the platform prints it ("Integer", "OleStr", "Array Byte").
QString VarTypeAsText(TVarType type);
