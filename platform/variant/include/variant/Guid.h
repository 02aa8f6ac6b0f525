#pragma once
// The platform's GUID: 16 bytes in memory order (Data1 and Data2/Data3 little-endian, Data4 as
// bytes), its braced text "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" and a fresh random GUID.
// The system's other text forms live in corelib (GuidForms.h).

#include <QByteArray>
#include <QString>
#include <array>
#include <compare>
#include <cstdint>
#include <functional>
#include <string_view>

struct TGUID {
    std::uint32_t Data1 = 0;
    std::uint16_t Data2 = 0;
    std::uint16_t Data3 = 0;
    std::array<std::uint8_t, 8> Data4{};

    bool operator==(const TGUID&) const = default;

    // Compile-time GUID from its braced text, for interface identifiers:
    //   static constexpr TGUID IID = TGUID::Parse("{6A1F...}");
    // A malformed literal fails the compilation.
    static constexpr TGUID Parse(std::string_view text);

    // The 16 bytes in memory order, and back (exactly 16 bytes, else the null GUID).
    QByteArray ToBytes() const;
    static TGUID FromBytes(const char* bytes16);
    static TGUID FromBytes(const QByteArray& bytes);

private:
    static constexpr int HexValue(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        throw "invalid hexadecimal digit in GUID";
    }
    static constexpr std::uint64_t HexField(std::string_view text, std::size_t from, std::size_t digits) {
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < digits; ++i) v = v * 16 + HexValue(text[from + i]);
        return v;
    }
};

constexpr TGUID TGUID::Parse(std::string_view t) {
    if (t.size() != 38 || t[0] != '{' || t[9] != '-' || t[14] != '-' || t[19] != '-' || t[24] != '-' ||
        t[37] != '}')
        throw "malformed GUID literal";
    TGUID g;
    g.Data1 = static_cast<std::uint32_t>(HexField(t, 1, 8));
    g.Data2 = static_cast<std::uint16_t>(HexField(t, 10, 4));
    g.Data3 = static_cast<std::uint16_t>(HexField(t, 15, 4));
    g.Data4[0] = static_cast<std::uint8_t>(HexField(t, 20, 2));
    g.Data4[1] = static_cast<std::uint8_t>(HexField(t, 22, 2));
    for (int i = 0; i < 6; ++i) g.Data4[2 + i] = static_cast<std::uint8_t>(HexField(t, 25 + 2 * i, 2));
    return g;
}

inline constexpr TGUID GUID_NULL{};

// A new random (version 4) GUID.
TGUID NewGUID();
// The braced upper-case text of 38 characters.
QString GUIDToString(const TGUID& guid);
// Parses the braced text (hex digits in either case); raises EConvertError otherwise.
TGUID StringToGUID(const QString& text);
// The same without raising: false for anything but a well-formed braced text.
bool TryStringToGUID(const QString& text, TGUID& guid);

template <>
struct std::hash<TGUID> {
    std::size_t operator()(const TGUID& g) const noexcept;
};
