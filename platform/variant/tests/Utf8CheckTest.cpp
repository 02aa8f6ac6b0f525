// Texts found well-formed are copied into packets as they are: the check must agree with what
// Qt's decoder and encoder make of the bytes, for every kind of sequence.

#include <variant/Utf8Check.h>

#include <QString>
#include <gtest/gtest.h>

#include <memory>

namespace {

void ExpectCheckedAsQt(const QByteArray& text) {
    // The bytes alone, without the NUL a QByteArray keeps after them, so that the address
    // sanitizer sees any read past them.
    const std::unique_ptr<char[]> bytes(new char[std::size_t(text.size())]);
    std::copy(text.begin(), text.end(), bytes.get());
    const bool keptByQt = QString::fromUtf8(text).toUtf8() == text;
    EXPECT_EQ(IsPlainUtf8(bytes.get(), text.size()), keptByQt) << text.toHex().toStdString();
}

TEST(Utf8Check, AgreesWithQtOnTexts) {
    const QByteArray texts[] = {QByteArray(""),
                                QByteArray("Contractor 17"),
                                QByteArray("Контрагент 17"),
                                QByteArray("Ёлка «ёж» Ünïcödé"),
                                QByteArray("тире — и € \xEF\xBF\xBF \xEF\xB7\x90"),
                                QByteArray("смайл \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF"),
                                QByteArray("\xEF\xBB\xBFс меткой"),
                                QByteArray("\xEF\xBB"),
                                QByteArray("метка \xEF\xBB\xBF внутри"),
                                QByteArray("нуль\0внутри", 21),
                                QByteArray("обрыв \xD0"),
                                QByteArray("\xD0\xD0\x9F"),
                                QByteArray("лишнее \x80\xBF"),
                                QByteArray("длинная \xC0\x80 \xC1\xBF \xE0\x9F\xBF \xF0\x8F\xBF\xBF"),
                                QByteArray("за пределом \xF4\x90\x80\x80 \xF5\x80\x80\x80"),
                                QByteArray("\xFF\xFE"),
                                QByteArray("\xED\xA0\x80 encoded surrogate \xED\xBF\xBF"),
                                QByteArray("\xED\x9F\xBF last before the surrogates"),
                                QByteArray("абвгдежзийклмнопрстуфхцчшщъыьэюя") + QByteArray("x").repeated(40),
                                QByteArray("ж").repeated(200) + "\xD0",
                                QByteArray("тире — и € в строке \xF0\x9F\x98\x80").repeated(5),
                                QByteArray("тире — и € в строке \xF0\x9F\x98").repeated(5)};
    for (const QByteArray& text : texts)
        ExpectCheckedAsQt(text);
}

// Cuts and bad bytes at every place of runs of ASCII and letters are checked on the decoder's
// texts (Utf8TextTest).

TEST(Utf8Check, AgreesWithQtOnEverySequence) {
    // Every lead byte with every second byte, and with the bytes that bound the ranges after it.
    const char bounds[] = {'\x00', '\x7F', '\x80', '\x8F', '\x90', '\x9F', '\xA0', '\xBF', '\xC0', '\xFF'};
    for (int lead = 0x80; lead <= 0xFF; ++lead)
        for (int second = 0; second <= 0xFF; ++second) {
            const QByteArray pair{char(lead), char(second)};
            ExpectCheckedAsQt(pair);
            if (lead < 0xE0 || second < 0x80 || second > 0xBF) continue;
            for (char third : bounds) {
                ExpectCheckedAsQt(pair + third);
                for (char fourth : bounds)
                    ExpectCheckedAsQt(pair + third + fourth);
            }
        }
}

} // namespace
