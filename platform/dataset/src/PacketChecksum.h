#pragma once
// The check of a binary packet: zlib's CRC-32 of its bytes, reckoned with carry-less
// multiplication where the processor has it (a few times faster than zlib's tables on the
// megabytes of a large read), with zlib itself elsewhere.

#include <QtGlobal>
#include <cstdint>

namespace packet {

std::uint32_t Checksum(const char* data, qsizetype size);

} // namespace packet
