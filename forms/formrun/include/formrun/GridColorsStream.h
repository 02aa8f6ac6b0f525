#pragma once
// The stored form of a grid's colour rules (GridColors.h): what the settings file keeps under
// "<grid>_Colors" / "RecordsInfo" and what a node's designer-defined rules are. Little-endian:
//
//   4 bytes   "QZGC"
//   uint16    version (1)
//   uint32    number of rules (at most MaxGridColorRules)
//   per rule:
//     uint8   flags: bit 0 active, bit 1 read-only
//     uint8   use options (TRecordSetStyleOptions)
//     uint8   font styles (TRecordSetFontStyles)
//     int32   background colour, int32 font colour (TColor)
//     3 texts name, condition, field list; each a uint32 byte count (at most
//             MaxGridColorTextBytes) followed by that many bytes of UTF-8
//
// Nothing may follow. Empty bytes are an empty rule set. Anything else raises EReadError
// "Сохраненные правила раскраски повреждены" and leaves the rules as they were.

#include <QByteArray>

class TGridColors;

inline constexpr int MaxGridColorRules = 1000;
inline constexpr int MaxGridColorTextBytes = 64 * 1024;

QByteArray SaveGridColorRules(const TGridColors& rules);
void LoadGridColorRules(const QByteArray& bytes, TGridColors& rules);
