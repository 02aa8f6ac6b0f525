#pragma once
// CRC-32 of the reflected polynomial 0xEDB88320, as a table and two update routines.
//
// Neither routine applies the usual starting value 0xFFFFFFFF or the final inversion: callers
// that want the common CRC-32 value start from 0xFFFFFFFF and invert the result themselves.
// The byte scrambler (SimpleCrypt.h) runs on the same table.

#include <QtGlobal>
#include <array>
#include <cstdint>

namespace crc_detail {
constexpr std::array<std::uint32_t, 256> MakeCrc32Table() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}
} // namespace crc_detail

inline constexpr std::array<std::uint32_t, 256> Crc32Table = crc_detail::MakeCrc32Table();

// One byte: (Crc shr 8) xor Crc32Table[(Crc xor B) and 0xFF].
constexpr std::uint32_t UpdateCrc32(std::uint32_t Crc, std::uint8_t B) {
    return (Crc >> 8) ^ Crc32Table[(Crc ^ B) & 0xFF];
}

// UpdateCrc32 over Count bytes in order; Count 0 gives Crc back unchanged.
std::uint32_t UpdateCrc32Buf(std::uint32_t Crc, const void* Buffer, std::uint32_t Count);
