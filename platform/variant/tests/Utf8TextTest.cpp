// Driver and packet text is decoded by a reader of our own for the common letters; it must agree
// with Qt's decoder on everything.

#include <variant/Utf8Text.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// Whether every character of well-formed `text` takes one or two bytes.
bool OnlyLetters(const QByteArray& text, const QString& decoded) {
    if (decoded.toUtf8() != text) return false; // malformed bytes came out as replacements
    return std::all_of(decoded.begin(), decoded.end(), [](QChar c) { return c.unicode() < 0x800; });
}

void ExpectDecodedAsQt(const QByteArray& text) {
    const std::string hex = text.toHex().toStdString();
    const QString decoded = Utf8Text(text.constData(), text.size());
    const QString expected = QString::fromUtf8(text);
    EXPECT_EQ(decoded, expected) << hex;
    EXPECT_EQ(decoded.isNull(), expected.isNull()) << hex;

    // Into a caller's buffer: letters only, never past the room of one unit per byte.
    constexpr char16_t Guard = 0xFFFF;
    std::vector<char16_t> buffer(std::size_t(text.size()) + 1, Guard);
    const char16_t* end = DecodeUtf8Letters(text.constData(), text.size(), buffer.data());
    EXPECT_EQ(buffer.back(), Guard) << hex;
    if (!OnlyLetters(text, expected)) {
        EXPECT_EQ(end, nullptr) << hex;
        return;
    }
    ASSERT_NE(end, nullptr) << hex;
    EXPECT_EQ(QStringView(buffer.data(), end - buffer.data()), expected) << hex;
}

TEST(Utf8Text, DecodesAsQt) {
    // Two-byte letters are decoded by our own reader; every other sequence, malformed ones
    // included, must still come out as Qt's decoder makes it.
    const QByteArray texts[] = {QByteArray(""),
                                QByteArray("Contractor 17"),
                                QByteArray("Контрагент 17"),
                                QByteArray("Ёлка «ёж» Ünïcödé"),
                                QByteArray("тире — и €"),
                                QByteArray("смайл \xF0\x9F\x98\x80"),
                                QByteArray("\xEF\xBB\xBFс меткой"),
                                QByteArray("обрыв \xD0"),
                                QByteArray("\xD0\xD0\x9F"),
                                QByteArray("лишнее \x80\xBF"),
                                QByteArray("длинная \xC0\x80 \xC1\xBF"),
                                QByteArray("\xFF\xFE"),
                                QByteArray("\xED\xA0\x80 encoded surrogate"),
                                QByteArray("нуль\0внутри", 21),
                                QByteArray("ж").repeated(128),
                                QByteArray("ж").repeated(129),
                                QByteArray("ж").repeated(127) + "\xD0",
                                // Runs of eight bytes, read together, and what breaks them.
                                QByteArray("абвгдежз"),
                                QByteArray("ABCDEFGHабвг 12345"),
                                QByteArray("\xC2\x80\xDF\xBF\xC2\xA0\xD0\x81"),
                                QByteArray("аб\xC1\xBFвгде"),
                                QByteArray("аб\xC0\x80вгде"),
                                QByteArray("абв\xD0" "Aгдеж"),
                                QByteArray("абвгдеё€"),
                                QByteArray("\x80\xBF\x80\xBF\x80\xBF\x80\xBF"),
                                QByteArray("\xD0\xD0\xD0\xD0\xD0\xD0\xD0\xD0"),
                                QByteArray("абвгдеж\xD0"),
                                QByteArray("ABCDEFG\xD0"),
                                // Runs of four, and what breaks them.
                                QByteArray("аб"),
                                QByteArray("абвгд 12"),
                                QByteArray("абвгдеж\xC1\xBF\xD0\x90"),
                                QByteArray("ABCDEFGH\xD0\x90\xC0\x80"),
                                QByteArray("12345678\x80\xBF\x80\xBF"),
                                QByteArray("abcdefgh\xD0\x90\xD0")};
    for (const QByteArray& text : texts) ExpectDecodedAsQt(text);
}

TEST(Utf8Text, DecodesEveryLengthAsQt) {
    // Bytes are read eight, four or one at a time: every cut of a mixed text, through a
    // character or not, ends it at another place in those steps.
    const QByteArray mixed("Ab жЁ1€xё\xD0\x80 ДлИнНаЯ — z\xC2 \xF0\x9F\x98\x80 конец");
    for (qsizetype size = 0; size <= mixed.size(); ++size) ExpectDecodedAsQt(mixed.first(size));
}

}  // namespace
