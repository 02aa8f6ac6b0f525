/*
 * Scrambles bytes in place by XOR with a key that changes after every byte. Encryption and
 * decryption share one template and differ only in which byte feeds the next key; the string
 * versions work on a copy and call the buffer versions.
 */
#include "corelib/SimpleCrypt.h"

#include "corelib/CodePages.h"
#include "corelib/Crc.h"

namespace {

inline std::uint8_t Mask(std::uint32_t key) { return static_cast<std::uint8_t>(key >> 8); }

// The next key is made from the plain byte in both directions, which keeps the two key sequences
// equal. With key 0x1234 the mask is 0x12, so 0x41 becomes 0x53 and back, and both sides then call
// step(0x1275). The returned key lets a following block carry on the sequence.
template <bool Encrypt, class Step>
std::uint32_t Scramble(std::uint32_t key, void* buffer, std::uint32_t count, const Step& step) {
    auto* p = static_cast<std::uint8_t*>(buffer);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t in = p[i];
        const std::uint8_t out = in ^ Mask(key);
        p[i] = out;
        key = step(key ^ (Encrypt ? in : out));
    }
    return key;
}

inline std::uint32_t CrcStep(std::uint32_t x) { return UpdateCrc32(x, 0); }

} // namespace

std::uint32_t EncryptBuffer(std::uint32_t Key, void* Buffer, std::uint32_t Count) {
    return Scramble<true>(Key, Buffer, Count, CrcStep);
}

std::uint32_t DecryptBuffer(std::uint32_t Key, void* Buffer, std::uint32_t Count) {
    return Scramble<false>(Key, Buffer, Count, CrcStep);
}

std::uint32_t EncryptBufferEx(std::uint32_t Key, void* Buffer, std::uint32_t Count,
                              const TScrambleKeyUpdate& Update) {
    return Scramble<true>(Key, Buffer, Count, Update);
}

std::uint32_t DecryptBufferEx(std::uint32_t Key, void* Buffer, std::uint32_t Count,
                              const TScrambleKeyUpdate& Update) {
    return Scramble<false>(Key, Buffer, Count, Update);
}

QByteArray EncryptString(std::uint32_t Key, const QByteArray& S) {
    QByteArray result(S);
    if (!result.isEmpty()) EncryptBuffer(Key, result.data(), static_cast<std::uint32_t>(result.size()));
    return result;
}

QByteArray DecryptString(std::uint32_t Key, const QByteArray& S) {
    QByteArray result(S);
    if (!result.isEmpty()) DecryptBuffer(Key, result.data(), static_cast<std::uint32_t>(result.size()));
    return result;
}

// The scrambled bytes are themselves returned as Windows-1251 text, so DecryptString must turn
// them back through the same code page.
QString EncryptString(std::uint32_t Key, const QString& S) {
    return Cp1251ToStr(EncryptString(Key, StrToCp1251(S)));
}

QString DecryptString(std::uint32_t Key, const QString& S) {
    return Cp1251ToStr(DecryptString(Key, StrToCp1251(S)));
}
