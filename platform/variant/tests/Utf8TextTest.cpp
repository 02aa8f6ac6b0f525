// Driver and packet text is decoded by a reader of our own for the common letters; it must agree
// with Qt's decoder on everything.

#include <variant/Utf8Text.h>

#include <gtest/gtest.h>

namespace {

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
                                QByteArray("ABCDEFG\xD0")};
    for (const QByteArray& text : texts) {
        const QString decoded = Utf8Text(text.constData(), text.size());
        EXPECT_EQ(decoded, QString::fromUtf8(text)) << text.toHex().toStdString();
        EXPECT_EQ(decoded.isNull(), QString::fromUtf8(text).isNull()) << text.toHex().toStdString();
    }
}

}  // namespace
