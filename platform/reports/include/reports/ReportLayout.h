#pragma once
// The band-report layout file: the design of a report (pages, bands, objects, the variable
// dictionary) as bytes, for the view nodes that keep it and the server's ".frf" files. Every
// number is little-endian; a reader refuses what it does not understand.
//
//   file      = magic "VRBL" (4 bytes)  version:u16  flags:u16  report
//               version 1 is written; a higher version, or any flag bit, is refused.
//   report    = title:str  copies:u16 (1..999)  variables:list<variable>  pages:list<page>
//   variable  = name:str  value:value           (a name opening with a blank is a category)
//   value     = kind:u8 then   0 Empty | 1 Null | 2 Boolean u8 (0, 1) | 3 Integer i32
//                              | 4 Double f64 | 5 Currency i64 (value x 10000) | 6 Date f64
//                              | 7 Text str (an expression; see TfrVariables) | 8 Int64 i64
//               (integers of fewer bits are kept as Integer, Single as Double)
//   page      = kind:u8 (0 report page, 1 dialog page)  name:str  width:mm  height:mm
//               margins: left:mm top:mm right:mm bottom:mm  bands:list<band>  controls:list<object>
//               (a report page holds bands and no controls; a dialog page controls and no bands)
//   band      = type:u8 (TfrBandType, 0..7)  name:str  height:mm  flags:u8 (bit 0 stretched,
//               bit 1 new page before)  dataSet:str  condition:str  objects:list<object>
//   object    = class:str  size:u32  payload (size bytes, read by the class registered under
//               that name, which must take exactly those bytes)
//
//   The payload of the built-in classes begins with the part every object has:
//   view      = name:str  left:mm  top:mm  width:mm  height:mm  tag:str
//   "TfrMemoView"    = view  text:str  font  frame  fill:color  align:u8  flags:u8
//                      displayFormat:str
//                      align: bits 0-1 horizontal (0 left, 1 right, 2 centre, 3 justify),
//                      bits 2-3 vertical (0 top, 1 centre, 2 bottom); flags: bit 0 word wrap,
//                      bit 1 stretched
//   "TfrLineView"    = view  width:mm  color:color
//   "TfrPictureView" = view  picture:bytes  source:str  flags:u8 (bit 0 keep aspect,
//                      bit 1 stretch)  frame
//   font      = family:str  size:f64 (points, 1..500)  style:u8 (bit 0 bold, 1 italic,
//               2 underline, 3 strike-out)  color:color
//   frame     = lines:u8 (bit 0 left, 1 top, 2 right, 3 bottom)  width:mm (0..20)  color:color
//
//   str       = u32 byte count, then that many bytes of well-formed UTF-8 (at most 16 MiB)
//   bytes     = u32 byte count, then the bytes (at most 64 MiB)
//   list<T>   = u32 count, then the items; a count that the bytes left cannot hold is refused
//   mm        = f64 millimetres, finite, within -10000..10000 (sizes not negative)
//   color     = u32 ARGB; alpha 0 is "none"
//   Bits a field does not define, and values outside the ranges above, are refused.
//
// Readers check every length and count against the bytes left before they allocate, and raise
// ELayoutError with a Russian text naming what was wrong; the caller's report stays as it was.

#include "reports/ReportErrors.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QColor>
#include <QString>
#include <cstdint>

class TfrDataOwner;

namespace reports {
inline constexpr char kLayoutMagic[4] = {'V', 'R', 'B', 'L'};
inline constexpr std::uint16_t kLayoutVersion = 1;
inline constexpr std::uint32_t kMaxLayoutString = 16u << 20;
inline constexpr std::uint32_t kMaxLayoutBytes = 64u << 20;
inline constexpr double kMaxLayoutMm = 10000.0;
} // namespace reports

// Writes the primitives of the layout file; objects of add-in classes write their payload with it.
class TfrLayoutWriter {
public:
    void WriteU8(std::uint8_t value);
    void WriteU16(std::uint16_t value);
    void WriteU32(std::uint32_t value);
    void WriteInt64(qint64 value);
    void WriteDouble(double value);
    void WriteBool(bool value) { WriteU8(value ? 1 : 0); }
    void WriteString(const QString& value);
    void WriteBytes(const QByteArray& value);
    void WriteColor(const QColor& value);
    void WriteRaw(QByteArrayView bytes) { m_data.append(bytes); }

    const QByteArray& Data() const noexcept { return m_data; }
    qsizetype Size() const noexcept { return m_data.size(); }
    // Overwrites a u32 written earlier at `offset` (the size of an object once its payload is out).
    void PatchU32(qsizetype offset, std::uint32_t value);

private:
    QByteArray m_data;
};

// Reads the primitives of the layout file from bytes in memory, checking each against the bytes
// left. `what` names the value in the error text.
class TfrLayoutReader {
public:
    explicit TfrLayoutReader(QByteArrayView bytes, TfrDataOwner* dataOwner = nullptr)
        : m_bytes(bytes), m_dataOwner(dataOwner) {}

    // The data owner of the report being read: controls name its datasets.
    TfrDataOwner* DataOwner() const noexcept { return m_dataOwner; }

    std::uint8_t ReadU8();
    std::uint16_t ReadU16();
    std::uint32_t ReadU32();
    qint64 ReadInt64();
    double ReadDouble();
    bool ReadBool();
    QString ReadString();
    QByteArray ReadBytes();
    QColor ReadColor();
    // A millimetre value: a position (-10000..10000) or, with `size`, 0..10000.
    double ReadMm(bool size = false);
    // A number of items of which each takes at least `minItemBytes`.
    std::uint32_t ReadCount(std::uint32_t minItemBytes);
    // A byte of bits, refused when a bit outside `allowed` is set.
    std::uint8_t ReadBits(std::uint8_t allowed, const char* what);
    // The next `size` bytes, for a reader of their own.
    QByteArrayView ReadSpan(std::uint32_t size);

    qsizetype Remaining() const noexcept { return m_bytes.size() - m_pos; }
    bool AtEnd() const noexcept { return m_pos == m_bytes.size(); }
    // Raises when bytes are left that nobody read.
    void ExpectEnd(const QString& what) const;

    [[noreturn]] static void Fail(const QString& text);

private:
    const char* Take(qsizetype size);
    QByteArrayView m_bytes;
    TfrDataOwner* m_dataOwner;
    qsizetype m_pos = 0;
};

// One text of an object's own data, as add-in objects write and read theirs.
inline void frWriteString(TfrLayoutWriter& writer, const QString& text) {
    writer.WriteString(text);
}
inline QString frReadString(TfrLayoutReader& reader) {
    return reader.ReadString();
}
