#include "corelib/Crc.h"

#include <zlib.h>

std::uint32_t UpdateCrc32Buf(std::uint32_t Crc, const void* Buffer, std::uint32_t Count) {
    // zlib's routine is the same update framed by an inversion on entry and on exit; undoing
    // both gives the bare update at zlib's speed.
    if (Count == 0) return Crc;
    return ~static_cast<std::uint32_t>(
        crc32(~Crc & 0xFFFFFFFFu, static_cast<const Bytef*>(Buffer), static_cast<uInt>(Count)));
}
