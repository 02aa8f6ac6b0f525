// The form stream: round trips of the text and binary forms, the binary bytes as the filer
// writes them, and damaged forms reported with their place and never half read.

#include "FormFixture.h"

#include <designer/FormStream.h>

#include <gtest/gtest.h>

#include <ostream>

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the global namespace,
// where QString lives, and not move into the unnamed one below. The quotes make empty texts and
// outer spaces visible in a failure.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace {

// Checks the parsed objects before the written text, since a reader and writer with matching
// mistakes could still return the same text.
TEST(FormStream, TextReadsToObjectsAndWritesBackTheSameText) {
    const TFormObject form = ReadFormText(kFormFixture);
    EXPECT_EQ(form.className, "TForm");
    EXPECT_EQ(form.name, "Form1");
    ASSERT_EQ(form.children.size(), 1u);
    ASSERT_EQ(form.children[0].children.size(), 1u);
    const TFormObject& button = form.children[0].children[0].children.at(0);
    EXPECT_EQ(button.name, "Button1");
    // The fixture spells it `OnClick`; the lookup must ignore case.
    EXPECT_EQ(button.Find("onclick")->text, "Button1Click");

    // `#9` in the fixture becomes a tab and each doubled quote inside the literal becomes a single
    // one.
    EXPECT_EQ(form.Find("Caption")->text, QStringLiteral("Счёт \t№1 'копия'"));
    EXPECT_EQ(form.Find("Top")->integer, -200);
    // Too large for 32 bits, so a narrower integer anywhere on the way would show here.
    EXPECT_EQ(form.Find("Big")->integer, 5000000000LL);
    EXPECT_EQ(form.Find("Price")->kind, TFormValue::TKind::Currency);
    // Currency is held as a whole number of ten-thousandths: 12.5 × 10000 = 125000.
    EXPECT_EQ(form.Find("Price")->integer, 125000);
    EXPECT_EQ(form.Find("Scale")->kind, TFormValue::TKind::Single);
    EXPECT_EQ(form.Find("Font.Style")->names, QStringList({"fsBold", "fsItalic"}));
    const TFormValue& columns = *form.Find("Columns");
    ASSERT_EQ(columns.collection.size(), 2u);
    // A plain `item` must stay distinct from a numbered one such as `item [3]`, or the writer
    // could not give back the same text.
    EXPECT_FALSE(columns.collection[0].order.has_value());
    EXPECT_EQ(columns.collection[1].order, 3);
    EXPECT_EQ(columns.collection[1].properties.at(0).value.text, QStringLiteral("Имя"));
    // The fixture's first hex line holds 32 bytes and the second 8.
    EXPECT_EQ(form.Find("Picture.Data")->bytes.size(), 40);

    EXPECT_EQ(WriteFormText(form), kFormFixture);
}

TEST(FormStream, TextAndBinaryConvertBothWaysExactly) {
    const QByteArray binary = FormTextToBinary(kFormFixture);
    EXPECT_TRUE(IsFormBinary(binary));
    EXPECT_EQ(FormBinaryToText(binary), kFormFixture);
    EXPECT_EQ(FormTextToBinary(FormBinaryToText(binary)), binary);
    // Either form loads to the same objects.
    EXPECT_EQ(WriteFormText(ReadForm(binary)), WriteFormText(ReadForm(kFormFixture.toUtf8())));
}

// Compares against bytes spelled out by hand, so an error shared by the binary reader and writer
// cannot hide as it could in a round trip.
TEST(FormStream, BinaryBytesAreTheFilersComponentStream) {
    TFormObject form;
    form.className = "TForm";
    form.name = "F";
    form.properties = {{"A", FormInteger(10)},
                       {"B", FormInteger(300)},
                       {"C", FormString(QStringLiteral("Да"))},
                       {"D", FormIdent("True")},
                       {"E", FormIdent("alTop")},
                       {"G", FormBinary(QByteArray("\x01\x02", 2))}};
    TFormObject child;
    child.className = "TButton";
    child.name = "B1";
    form.children.push_back(child);
    // Explicit lengths keep the embedded zero bytes, and literals are split so that a hex escape
    // does not swallow the next letter. 300 is 0x012C, stored low byte first as 2C 01. `True` is a
    // lone kind byte, while `alTop` carries its length and text. After the child come two zeros,
    // ending its properties and its children; the final zero ends the root's children.
    const QByteArray expected = QByteArray("TPF0\x05TForm\x01" "F", 12) +
                                QByteArray("\x01" "A\x02\x0A", 4) + QByteArray("\x01" "B\x03\x2C\x01", 5) +
                                QByteArray("\x01" "C\x06\x02\xC4\xE0", 6) + QByteArray("\x01" "D\x09", 3) +
                                QByteArray("\x01" "E\x07\x05" "alTop", 9) +
                                QByteArray("\x01" "G\x0A\x02\x00\x00\x00\x01\x02", 9) + QByteArray("\x00", 1) +
                                QByteArray("\x07TButton\x02" "B1\x00\x00", 13) + QByteArray("\x00", 1);
    EXPECT_EQ(WriteFormBinary(form).toHex(), expected.toHex());
}

// Sends each text through both forms and also checks which kind of string the binary writer
// picked. The 300 letters cannot be counted by the single length byte that kind 6 uses, so they
// need another kind.
TEST(FormStream, TextsKeepEveryCharacter) {
    const struct {
        QString text;
        char binaryKind; // the kind byte of the text in the binary form
    } cases[] = {
        {QStringLiteral("обычный текст"), 6},
        {QString(300, u'ж'), 12},
        {QStringLiteral("日本 ✓"), 20},
        {QString(QChar(0xD800)) + QStringLiteral("x"), 18}, // a lone surrogate: UTF-16 only
        {QStringLiteral("a\r\nb\x01'"), 6},
        {QString(), 6},
    };
    for (const auto& c : cases) {
        TFormObject form;
        form.className = "TLabel";
        form.properties = {{"Caption", FormString(c.text)}};
        const QString text = WriteFormText(form);
        EXPECT_EQ(ReadFormText(text).Find("Caption")->text, c.text) << text.toStdString();
        const QByteArray binary = WriteFormBinary(form);
        // Offset of the kind byte: 4 for the signature, 7 for `TLabel` with its length byte, 1 for
        // the empty name's length, 8 for `Caption` with its length byte, which makes 20.
        EXPECT_EQ(binary.at(4 + 7 + 1 + 8), c.binaryKind);
        EXPECT_EQ(ReadFormBinary(binary).Find("Caption")->text, c.text);
    }
}

TEST(FormStream, DamagedTextIsAnErrorWithItsLine) {
    const struct {
        const char* text;
        int line;
    } cases[] = {
        {"object F: TForm\n  Caption = 'open\nend\n", 2},
        {"object F: TForm\n  Left = 1\n", 3},
        {"object F: TForm\n  Data = {\n    0A0}\nend\n", 3},
        {"object F: TForm\n\n  Left = 99999999999999999999\nend\n", 3},
        {"object F: TForm\n  Left 5\nend\n", 2},
        {"object F: TForm\n  S = [a b]\nend\n", 2},
        {"object F: TForm\n  C = #70000\nend\n", 2},
        {"object F: TForm\n  P = 1.23456c\nend\n", 2},
        {"object F: TForm\nend\nobject G: TForm\nend\n", 3},
        {"inherited F: TForm\nend\n", 1},
    };
    for (const auto& c : cases) {
        try {
            ReadFormText(QString::fromUtf8(c.text));
            // Reached when no exception came. It marks the test as failed without leaving the
            // loop, so the remaining cases still run.
            ADD_FAILURE() << "read: " << c.text;
        } catch (const EReadError& e) {
            EXPECT_TRUE(e.Message().contains(QStringLiteral("строка %1:").arg(c.line))) << e.what();
        }
    }
}

TEST(FormStream, NestingBeyondTheLimitIsRefused) {
    QString deep;
    // `<=` opens one level more than `kFormMaxDepth`, and the second loop closes them all, which
    // leaves depth as the sole fault of this text.
    for (int i = 0; i <= kFormMaxDepth; ++i)
        deep += QStringLiteral("object P%1: TPanel\n").arg(i);
    for (int i = 0; i <= kFormMaxDepth; ++i)
        deep += QStringLiteral("end\n");
    EXPECT_THROW(ReadFormText(deep), EReadError);
    // Lists nest too, so the reader has to bound the depth of values as well as of objects.
    EXPECT_THROW(ReadFormText(QStringLiteral("object F: T\n  L = ") + QString(200, u'(') + QString(200, u')') +
                              QStringLiteral("\nend\n")),
                 EReadError);
}

TEST(FormStream, DamagedBinaryIsAnErrorNeverPartOfAForm) {
    const QByteArray binary = FormTextToBinary(kFormFixture);
    // Every cut of a good form is an error (nothing read from bytes that are not there).
    for (qsizetype size = 0; size < binary.size(); ++size)
        EXPECT_THROW(ReadFormBinary(binary.left(size)), EReadError) << size;
    // A complete form followed by one extra byte is refused too.
    EXPECT_THROW(ReadFormBinary(binary + '\0'), EReadError);

    // Lengths that claim more than the stream holds are refused before anything is allocated.
    const QByteArray head = QByteArray("TPF0\x01T\x00\x01P", 9);
    for (const QByteArray& value : {QByteArray("\x0A\xFF\xFF\xFF\xFF", 5), QByteArray("\x0C\xFF\xFF\xFF\x7F", 5),
                                    QByteArray("\x12\xFF\xFF\xFF\xFF", 5), QByteArray("\x14\x00\x00\x00\x40", 5),
                                    QByteArray("\x63", 1)})
        EXPECT_THROW(ReadFormBinary(head + value + QByteArray(2, '\0')), EReadError) << value.toHex().data();

    QByteArray deep = "TPF0";
    // Each level is class `T`, an empty name and a zero ending its properties, so the next level
    // is read as its child. The zeros appended later close every level, leaving depth as the
    // fault.
    for (int i = 0; i <= kFormMaxDepth; ++i)
        deep += QByteArray("\x01T\x00\x00", 4);
    deep += QByteArray(kFormMaxDepth + 1, '\0');
    EXPECT_THROW(ReadFormBinary(deep), EReadError);
}

TEST(FormStream, OlderStreamsReadTheirExtendedFloats) {
    // 1.5 as an 80-bit float: mantissa 0xC000000000000000, exponent 16383.
    const QByteArray form = QByteArray("TPF0\x01T\x00\x01R\x05", 10) +
                            QByteArray("\x00\x00\x00\x00\x00\x00\x00\xC0\xFF\x3F", 10) + QByteArray(2, '\0');
    const TFormObject read = ReadFormBinary(form);
    const TFormValue& ratio = *read.Find("R");
    EXPECT_EQ(ratio.kind, TFormValue::TKind::Float);
    // That mantissa is 1.5 × 2^63 and 16383 is the exponent's bias, meaning 2^0. The value is
    // exact in a double, so plain equality is right.
    EXPECT_EQ(ratio.number, 1.5);
}

} // namespace
