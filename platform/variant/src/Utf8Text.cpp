#include "variant/Utf8Text.h"

QString Utf8Text(const char* text, qsizetype size) {
    // Longer texts are left to Qt's decoder, which reads runs of ASCII many bytes at a time.
    constexpr qsizetype kShortText = 256;
    if (size == 0 || size > kShortText) return QString::fromUtf8(text, size);
    const auto* bytes = reinterpret_cast<const uchar*>(text);
    char16_t wide[kShortText];
    qsizetype length = 0;
    for (qsizetype i = 0; i < size; ++length) {
        const uchar c = bytes[i];
        if (c < 0x80) {
            wide[length] = c;
            ++i;
        } else if (c >= 0xC2 && c <= 0xDF && i + 1 < size && (bytes[i + 1] & 0xC0) == 0x80) {
            wide[length] = char16_t((c & 0x1F) << 6 | (bytes[i + 1] & 0x3F));
            i += 2;
        } else {
            return QString::fromUtf8(text, size);
        }
    }
    return QString(reinterpret_cast<const QChar*>(wide), length);
}
