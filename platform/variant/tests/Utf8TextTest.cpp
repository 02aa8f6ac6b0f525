// Driver and packet text is decoded by a reader of our own for the common letters; it must agree
// with Qt's decoder on everything.

#include <variant/Utf8Check.h>
#include <variant/Utf8Codec.h>
#include <variant/Utf8Text.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// Whether every character of well-formed `text` is one our own reader decodes: one or two bytes,
// or three below U+F000.
bool OnlyLetters(const QByteArray& text, const QString& decoded) {
    if (decoded.toUtf8() != text) return false; // malformed bytes came out as replacements
    return std::all_of(decoded.begin(), decoded.end(),
                       [](QChar c) { return c.unicode() < 0xF000 && !c.isSurrogate(); });
}

// A reader's kept string over the texts of a test, each read in the memory of the one before where
// nobody holds that any more; every other text is held until the next has been read.
struct KeptReads {
    TKeptText kept;
    QString held;
    QString heldAsRead;
    bool holdNext = false;
};

// Both encoders write what Qt's encoder writes, into room of exactly those bytes, and leave a
// text with a surrogate to Qt's encoder.
void ExpectEncodedAsQt(const QString& text) {
    const auto* units = reinterpret_cast<const char16_t*>(text.constData());
    const bool surrogates = std::any_of(text.begin(), text.end(), [](QChar c) { return c.isSurrogate(); });
    const QByteArray expected = text.toUtf8();
    for (auto encode : {&EncodeUtf8Units, &EncodeUtf8UnitsPlain}) {
        const std::unique_ptr<std::uint8_t[]> out(new std::uint8_t[std::size_t(expected.size()) + 1]);
        const std::uint8_t* end = encode(units, text.size(), out.get());
        if (surrogates) {
            EXPECT_EQ(end, nullptr) << text.toStdString();
            continue;
        }
        ASSERT_NE(end, nullptr) << text.toStdString();
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(out.get()), end - out.get()), expected)
            << text.toStdString();
    }
}

void ExpectDecodedAsQt(const QByteArray& text, KeptReads& reads) {
    const std::string hex = text.toHex().toStdString();
    // The bytes alone, without the room and the NUL a QByteArray keeps after them, so that the
    // address sanitizer sees any read past them.
    const std::unique_ptr<char[]> bytes(new char[std::size_t(text.size())]);
    std::copy(text.begin(), text.end(), bytes.get());
    const QString decoded = Utf8Text(bytes.get(), text.size());
    const QString expected = QString::fromUtf8(text);
    EXPECT_EQ(decoded, expected) << hex;
    EXPECT_EQ(decoded.isNull(), expected.isNull()) << hex;
    // A NUL after the units, as every string keeps; a short text of letters, which our own
    // reader decodes, in a string no larger than a copy of its units makes.
    EXPECT_EQ(decoded.utf16()[decoded.size()], u'\0') << hex;
    {
        const QString read = reads.kept.Read(bytes.get(), text.size());
        EXPECT_EQ(read, expected) << hex;
        EXPECT_EQ(read.isNull(), expected.isNull()) << hex;
        EXPECT_EQ(read.utf16()[read.size()], u'\0') << hex;
        EXPECT_LE(read.capacity(), read.size() + std::max<qsizetype>(read.size(), 16)) << hex;
        EXPECT_EQ(reads.held, reads.heldAsRead) << hex;
        reads.held = reads.holdNext ? read : QString();
        reads.heldAsRead = reads.holdNext ? expected : QString();
        reads.holdNext = !reads.holdNext;
    }
    constexpr qsizetype kShortText = 256;
    if (text.size() <= kShortText && OnlyLetters(text, expected)) {
        EXPECT_EQ(decoded.capacity(), QString(decoded.constData(), decoded.size()).capacity()) << hex;
    }
    // Bytes that come back as they are from the string are copied into packets as they are.
    EXPECT_EQ(IsPlainUtf8(bytes.get(), text.size()), expected.toUtf8() == text) << hex;

    // Into a caller's buffer: letters only, never past the room of one unit per byte.
    constexpr char16_t Guard = 0xFFFF;
    std::vector<char16_t> buffer(std::size_t(text.size()) + 1, Guard);
    std::vector<char16_t> plainBuffer(buffer);
    const char16_t* end = DecodeUtf8Letters(bytes.get(), text.size(), buffer.data());
    const char16_t* plainEnd = DecodeUtf8LettersPlain(bytes.get(), text.size(), plainBuffer.data());
    EXPECT_EQ(buffer.back(), Guard) << hex;
    EXPECT_EQ(plainBuffer.back(), Guard) << hex;
    ExpectEncodedAsQt(expected);
    if (!OnlyLetters(text, expected)) {
        EXPECT_EQ(end, nullptr) << hex;
        EXPECT_EQ(plainEnd, nullptr) << hex;
        return;
    }
    ASSERT_NE(end, nullptr) << hex;
    ASSERT_NE(plainEnd, nullptr) << hex;
    EXPECT_EQ(QStringView(buffer.data(), end - buffer.data()), expected) << hex;
    EXPECT_EQ(QStringView(plainBuffer.data(), plainEnd - plainBuffer.data()), expected) << hex;
}

TEST(Utf8Text, DecodesAsQt) {
    // Two-byte letters and most three-byte characters are decoded by our own reader; every other sequence,
    // malformed ones included, must still come out as Qt's decoder makes it.
    const QByteArray texts[] = {
        QByteArray(""), QByteArray("Contractor 17"), QByteArray("Контрагент 17"),
        QByteArray("Ёлка «ёж» Ünïcödé"), QByteArray("тире — и €"),
        // Three bytes: the first and last taken, overlong, cut short.
        QByteArray("Счёт № 17 «итог»"), QByteArray("\xE0\xA0\x80 \xED\x9F\xBF \xEE\x80\x80 \xEE\xBF\xBF"),
        QByteArray("\xE0\x80\x80 \xE0\x9F\xBF overlong"),
        QByteArray("\xEF\xBF\xBF \xEF\xBF\xBE \xEF\xA4\x80"), QByteArray("обрыв \xE2\x84"),
        QByteArray("\xE2\x84\x96\xE2\x84"), QByteArray("смайл \xF0\x9F\x98\x80"),
        QByteArray("\xEF\xBB\xBFс меткой"), QByteArray("обрыв \xD0"), QByteArray("\xD0\xD0\x9F"),
        QByteArray("лишнее \x80\xBF"), QByteArray("длинная \xC0\x80 \xC1\xBF"), QByteArray("\xFF\xFE"),
        QByteArray("\xED\xA0\x80 encoded surrogate"), QByteArray("нуль\0внутри", 21),
        QByteArray("ж").repeated(128), QByteArray("ж").repeated(129), QByteArray("ж").repeated(127) + "\xD0",
        // Runs of eight bytes, read together, and what breaks them.
        QByteArray("абвгдежз"), QByteArray("ABCDEFGHабвг 12345"),
        QByteArray("\xC2\x80\xDF\xBF\xC2\xA0\xD0\x81"), QByteArray("аб\xC1\xBFвгде"),
        QByteArray("аб\xC0\x80вгде"),
        QByteArray("абв\xD0"
                   "Aгдеж"),
        QByteArray("абвгдеё€"), QByteArray("\x80\xBF\x80\xBF\x80\xBF\x80\xBF"),
        QByteArray("\xD0\xD0\xD0\xD0\xD0\xD0\xD0\xD0"), QByteArray("абвгдеж\xD0"), QByteArray("ABCDEFG\xD0"),
        // Runs of four, and what breaks them.
        QByteArray("аб"), QByteArray("абвгд 12"), QByteArray("абвгдеж\xC1\xBF\xD0\x90"),
        QByteArray("ABCDEFGH\xD0\x90\xC0\x80"), QByteArray("12345678\x80\xBF\x80\xBF"),
        QByteArray("abcdefgh\xD0\x90\xD0")};
    KeptReads reads;
    for (const QByteArray& text : texts)
        ExpectDecodedAsQt(text, reads);
}

TEST(Utf8Text, DecodesEveryLengthAsQt) {
    // Bytes are read eight, four or one at a time: every cut of a mixed text, through a
    // character or not, ends it at another place in those steps.
    const QByteArray mixed("Ab жЁ1€xё\xD0\x80 ДлИнНаЯ — z\xC2 \xF0\x9F\x98\x80 конец");
    KeptReads reads;
    for (qsizetype size = 0; size <= mixed.size(); ++size)
        ExpectDecodedAsQt(mixed.first(size), reads);
}

TEST(Utf8Text, DecodesRunsAndBadBytesAtEveryPlaceAsQt) {
    // Bytes are read sixteen at a time where they are all of one kind, by words where they mix,
    // and a text's last sixteen together where they are letters followed by ASCII: runs that
    // start and end at every place, even and odd, through texts of up to 40 bytes cut at every
    // length, and a bad byte at every place of them.
    const QByteArray ascii("0123456789 ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmn");
    const QByteArray letters("абвгдежзийклмнопрстуфхцчшщъыьэюя");
    std::vector<QByteArray> texts;
    for (qsizetype lead = 0; lead <= 17; ++lead) {
        texts.push_back(QByteArray(ascii.first(lead) + letters + ascii).first(40));
        texts.push_back(QByteArray(letters.first(2 * lead) + ascii.first(5) + letters).first(40));
    }
    const char badBytes[] = {'\x80', '\xBF', '\xC0', '\xC1', '\xC2', '\xDF', '\xE0', '\xF0', '\xFF'};
    KeptReads reads;
    for (const QByteArray& text : texts) {
        for (qsizetype size = 0; size <= text.size(); ++size)
            ExpectDecodedAsQt(text.first(size), reads);
        for (qsizetype at = 0; at < text.size(); ++at)
            for (const char bad : badBytes) {
                QByteArray broken = text;
                broken[at] = bad;
                ExpectDecodedAsQt(broken, reads);
                ExpectDecodedAsQt(broken.first(at + 1), reads);
            }
    }
}

} // namespace
