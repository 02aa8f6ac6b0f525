// The UTF-8 reader and writer of driver and packet texts: the fast path of each must give what
// the plain path beside it gives, and both what Qt's decoder and encoder give.

#include <variant/Utf8Codec.h>

#include <QString>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void Check(bool holds) {
    if (!holds) std::abort();
}

// The input as UTF-8 bytes.
void CompareDecoders(const char* text, qsizetype size) {
    // Exactly one unit of room a byte, so that the address sanitizer sees any write past it.
    const std::size_t room = static_cast<std::size_t>(size);
    std::vector<char16_t> fast(room), plain(room);
    const char16_t* fastEnd = DecodeUtf8Letters(text, size, fast.data());
    const char16_t* plainEnd = DecodeUtf8LettersPlain(text, size, plain.data());
    Check((fastEnd == nullptr) == (plainEnd == nullptr));
    if (!plainEnd) return;
    const qsizetype units = plainEnd - plain.data();
    Check(fastEnd - fast.data() == units);
    Check(std::memcmp(fast.data(), plain.data(), std::size_t(units) * sizeof(char16_t)) == 0);
    Check(QStringView(plain.data(), units) == QString::fromUtf8(text, size));
}

// The input as UTF-16 units.
void CompareEncoders(const std::uint8_t* data, std::size_t size) {
    const qsizetype n = qsizetype(size / 2);
    std::vector<char16_t> units(static_cast<std::size_t>(n));
    if (n > 0) std::memcpy(units.data(), data, std::size_t(n) * sizeof(char16_t));
    constexpr std::size_t MostBytesPerUnit = 3;
    std::vector<std::uint8_t> fast(static_cast<std::size_t>(n) * MostBytesPerUnit), plain(fast.size());
    const std::uint8_t* fastEnd = EncodeUtf8Units(units.data(), n, fast.data());
    const std::uint8_t* plainEnd = EncodeUtf8UnitsPlain(units.data(), n, plain.data());
    Check((fastEnd == nullptr) == (plainEnd == nullptr));
    if (!plainEnd) return;
    const std::size_t bytes = std::size_t(plainEnd - plain.data());
    Check(std::size_t(fastEnd - fast.data()) == bytes);
    Check(std::memcmp(fast.data(), plain.data(), bytes) == 0);
    const QByteArray qt = QStringView(units.data(), n).toUtf8();
    Check(std::size_t(qt.size()) == bytes && std::memcmp(qt.constData(), plain.data(), bytes) == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CompareDecoders(reinterpret_cast<const char*>(data), qsizetype(size));
    CompareEncoders(data, size);
    return 0;
}
