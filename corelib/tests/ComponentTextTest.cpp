/*
 * Checks the conversion of component streams between their binary and text forms. Tests build a
 * binary with TWriter, turn it into text with ObjectBinaryToText, and where the form allows it go
 * back through ObjectTextToBinary and compare bytes. A component in the binary is its class, its
 * name, a property list and a child list, each list closed by an end mark. Errors come as
 * EParserError for text and EReadError for binary.
 */
#include "corelib/ComponentText.h"
#include "corelib/Filer.h"
#include "corelib/QzParams.h"
#include "support/StreamBytes.h"

#include <functional>
#include <gtest/gtest.h>
#include <limits>

namespace {

// A component stream of one component "Sample: TSample" whose one property "P" is what
// `value` writes.
QByteArray WithValue(const std::function<void(TWriter&)>& value) {
    return Written([&](TWriter& w) {
        w.WriteSignature();
        w.WriteStr("TSample");
        w.WriteStr("Sample");
        w.WriteStr("P");
        value(w);
        // The first list end closes the properties, the second the empty list of children.
        w.WriteListEnd();
        w.WriteListEnd();
    });
}

// The text that goes with WithValue, so a case states just the value part.
QString TextWithValue(const QString& value) {
    return QStringLiteral("object Sample: TSample\n  P = %1\nend\n").arg(value);
}

struct ValueCase {
    const char* name;
    std::function<void(TWriter&)> write;
    QString text;
};

TEST(ComponentText, EveryValueKindHasItsTextAndComesBackByteForByte) {
    // Suffixes and points keep number kinds apart on the way back: 0.25s is a single, 12.3400c a
    // currency, 45000.25d a date, and 3.0 stays a double where 3 would be an integer. Currency is
    // passed in ten-thousandths, so 123400 gives 12.3400 and -5 gives -0.0005.
    const ValueCase cases[] = {
        {"small integer", [](TWriter& w) { w.WriteInteger(-7); }, "-7"},
        {"32-bit integer", [](TWriter& w) { w.WriteInteger(100000); }, "100000"},
        {"64-bit integer", [](TWriter& w) { w.WriteInteger(std::numeric_limits<qint64>::min()); },
         "-9223372036854775808"},
        {"double", [](TWriter& w) { w.WriteFloat(1.5); }, "1.5"},
        {"whole double keeps a point", [](TWriter& w) { w.WriteFloat(3); }, "3.0"},
        {"negative zero", [](TWriter& w) { w.WriteFloat(-0.0); }, "-0.0"},
        {"large double", [](TWriter& w) { w.WriteFloat(1e20); }, "1e+20"},
        {"denormal double", [](TWriter& w) { w.WriteFloat(5e-324); }, "5e-324"},
        {"infinity", [](TWriter& w) { w.WriteFloat(-std::numeric_limits<double>::infinity()); }, "-inf"},
        {"single", [](TWriter& w) { w.WriteSingle(0.25f); }, "0.25s"},
        {"currency", [](TWriter& w) { w.WriteCurrency(123400); }, "12.3400c"},
        {"negative currency", [](TWriter& w) { w.WriteCurrency(-5); }, "-0.0005c"},
        {"lowest currency", [](TWriter& w) { w.WriteCurrency(std::numeric_limits<qint64>::min()); },
         "-922337203685477.5808c"},
        {"date", [](TWriter& w) { w.WriteDate(45000.25); }, "45000.25d"},
        {"empty text", [](TWriter& w) { w.WriteString(""); }, "''"},
        {"text with quote and line break", [](TWriter& w) { w.WriteString("It's\r\nok"); },
         "'It''s'#13#10'ok'"},
        {"Cyrillic text", [](TWriter& w) { w.WriteString(QStringLiteral("Заказы")); }, "'Заказы'"},
        {"text beyond code page 1251", [](TWriter& w) { w.WriteString(QStringLiteral("a\u4e2d")); }, "'a\u4e2d'"},
        {"long text", [](TWriter& w) { w.WriteString(QString(300, u'x')); }, "'" + QString(300, u'x') + "'"},
        {"unpaired surrogate", [](TWriter& w) { w.WriteString(QString(QChar(0xD800))); }, "#55296"},
        {"identifier", [](TWriter& w) { w.WriteIdent("Form1.Orders"); }, "Form1.Orders"},
        {"Boolean", [](TWriter& w) { w.WriteBoolean(true); }, "True"},
        {"nil", [](TWriter& w) { w.WriteValue(vaNil); }, "nil"},
        {"Null", [](TWriter& w) { w.WriteValue(vaNull); }, "Null"},
        {"set", [](TWriter& w) {
             w.WriteValue(vaSet);
             w.WriteStr("ocwZoom");
             w.WriteStr("ocwWrap");
             // An empty string ends the names of a set.
             w.WriteStr("");
         },
         "[ocwZoom, ocwWrap]"},
        {"empty set", [](TWriter& w) {
             w.WriteValue(vaSet);
             w.WriteStr("");
         },
         "[]"},
        {"binary", [](TWriter& w) { w.WriteBinary(QByteArray::fromHex("00ff10")); }, "{\n    00FF10}"},
        {"empty binary", [](TWriter& w) { w.WriteBinary({}); }, "{}"},
        {"list with a Null identifier", [](TWriter& w) {
             w.WriteListBegin();
             w.WriteInteger(1);
             w.WriteValue(vaIdent);
             // Inside the list Null stands as an identifier; reading it back as vaNull would give
             // other bytes.
             w.WriteStr("Null");
             w.WriteString("x");
             w.WriteListEnd();
         },
         "(\n    1\n    Null\n    'x')"},
        {"collection", [](TWriter& w) {
             w.WriteValue(vaCollection);
             // An item without an order number starts straight with its list and is written as
             // plain item.
             w.WriteListBegin();
             w.WriteStr("Name");
             w.WriteString("A");
             w.WriteListEnd();
             w.WriteInteger(5); // an order number
             w.WriteListBegin();
             // A property may bear the name of a keyword; here end is both the property and the
             // word that closes the item.
             w.WriteStr("end");
             w.WriteInteger(2);
             w.WriteListEnd();
             // Closes the collection; the end above it closed the second item.
             w.WriteListEnd();
         },
         "<\n    item\n      Name = 'A'\n    end\n    item [5]\n      end = 2\n    end>"},
    };
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray binary = WithValue(c.write);
        const QString text = ObjectBinaryToText(binary);
        EXPECT_EQ(text, TextWithValue(c.text));
        EXPECT_EQ(ObjectTextToBinary(text).toHex(), binary.toHex());
    }
}

TEST(ComponentText, ChildrenDottedPropertiesAndUnnamedComponents) {
    const QByteArray binary = Written([](TWriter& w) {
        w.WriteSignature();
        w.WriteStr("TxlReport");
        // An empty name drops the name and the colon from the text, giving object TxlReport.
        w.WriteStr("");
        w.WriteStr("Legend.Visible");
        w.WriteBoolean(false);
        // Ends the outer properties, so what follows is read as a child component.
        w.WriteListEnd();
        w.WriteStr("TChild");
        w.WriteStr("object"); // a name that is also a keyword
        w.WriteListEnd();
        w.WriteListEnd();
        // The child needed two ends, for its properties and its own children; this one ends the
        // outer list of children.
        w.WriteListEnd();
    });
    const QString text = ObjectBinaryToText(binary);
    EXPECT_EQ(text, "object TxlReport\n  Legend.Visible = False\n  object object: TChild\n  end\nend\n");
    EXPECT_EQ(ObjectTextToBinary(text), binary);
}

TEST(ComponentText, TextIsReadFreelyLaidOut) {
    // One line, mixed-case keywords and odd spacing must give the same bytes as the usual layout.
    // Adjacent pieces join into one text: 'a'#65 is aA.
    const QString loose = "OBJECT Sample : TSample P=( 1 'a'#65 ) Q = < item [ 3 ] X = 1 END > End";
    const QByteArray binary = Written([](TWriter& w) {
        w.WriteSignature();
        w.WriteStr("TSample");
        w.WriteStr("Sample");
        w.WriteStr("P");
        w.WriteListBegin();
        w.WriteInteger(1);
        w.WriteString("aA");
        w.WriteListEnd();
        w.WriteStr("Q");
        w.WriteValue(vaCollection);
        // The order number comes before the item's list, as written by item [ 3 ].
        w.WriteInteger(3);
        w.WriteListBegin();
        w.WriteStr("X");
        w.WriteInteger(1);
        w.WriteListEnd();
        w.WriteListEnd();
        w.WriteListEnd();
        w.WriteListEnd();
    });
    EXPECT_EQ(ObjectTextToBinary(loose).toHex(), binary.toHex());
}

TEST(ComponentText, MalformedTextsNameTheirLine) {
    // The currency 922337203685477.5808 is one ten-thousandth above what a signed 64-bit integer
    // holds, though its negative is valid. 1.23456c has a fifth decimal, and 70 brackets exceed
    // the nesting limit of 64.
    const std::pair<QString, const char*> cases[] = {
        {"", "строка 1: ожидается \"object\""},
        {"object A: TA\n  P = 'open\nend", "строка 2: текст не закрыт"},
        {"object A: TA\n  P = 1x\nend", "строка 2: недопустимое целое"},
        {"object A: TA\n  P = 99999999999999999999\nend", "строка 2: недопустимое целое"},
        {"object A: TA\n  P = 1.5.5\nend", "строка 2: недопустимое число"},
        {"object A: TA\n  P = 1.23456c\nend", "строка 2: недопустимая денежная величина"},
        {"object A: TA\n  P = 922337203685477.5808c\nend", "строка 2: недопустимая денежная величина"},
        {"object A: TA\n  P = {0A1}\nend", "строка 2: нечётное число"},
        {"object A: TA\n  P = {0G}\nend", "строка 2: ожидается шестнадцатеричная цифра"},
        {"object A: TA\n  P = #70000\nend", "строка 2: недопустимый код символа"},
        {"object A: TA\n  P = (1\n", "строка 3: ожидается значение, а текст кончился"},
        {"object A: TA\n  P = ,\nend", "строка 2: ожидается значение"},
        {"object A: TA\nend\nend", "строка 3: текст после компонента"},
        {"object A: T\u4e2d\nend", "не записывается в поток"},
        {"object A: TA\n  P = " + QString(70, u'(') + "\nend", "вложенность больше 64"},
    };
    for (const auto& [text, message] : cases) {
        SCOPED_TRACE(text.toStdString());
        try {
            ObjectTextToBinary(text);
            ADD_FAILURE() << "no error";
        } catch (const EParserError& e) {
            // Looks for a part of the message, since two of the cases expect no line number.
            EXPECT_NE(e.Message().indexOf(QString::fromUtf8(message)), -1) << e.Message().toStdString();
        }
    }
}

// The cases break the stream's structure, its names, its value kinds or its depth; 70 nested lists
// are refused here as 70 nested brackets are in text.
TEST(ComponentText, BinaryWithoutATextFormIsAReadError) {
    const std::pair<const char*, QByteArray> cases[] = {
        {"no signature", QByteArray("TPX0")},
        {"cut short", WithValue([](TWriter& w) { w.WriteInteger(1); }).chopped(3)},
        {"bytes after the component", WithValue([](TWriter& w) { w.WriteInteger(1); }) + "x"},
        {"name that is no identifier", Written([](TWriter& w) {
             w.WriteSignature();
             w.WriteStr("T Sample");
             w.WriteStr("");
             w.WriteListEnd();
             w.WriteListEnd();
         })},
        {"identifier value that is no identifier", WithValue([](TWriter& w) {
             w.WriteValue(vaIdent);
             w.WriteStr("a b");
         })},
        {"unknown value kind", WithValue([](TWriter& w) { w.WriteValue(TValueType(40)); })},
        {"deep lists", WithValue([](TWriter& w) {
             for (int i = 0; i < 70; ++i)
                 w.WriteListBegin();
             for (int i = 0; i < 70; ++i)
                 w.WriteListEnd();
         })},
    };
    for (const auto& [name, binary] : cases) {
        SCOPED_TRACE(name);
        EXPECT_THROW(ObjectBinaryToText(binary), EReadError);
    }
}

// Identifiers that the writer turns into kinds of their own come back in those kinds, whatever
// their spelling; inside a list "Null" stays an identifier, as the list needs.
TEST(ComponentText, KindIdentifiersAreSpeltOneWay) {
    // TRUE as an identifier comes out as the Boolean True, so this case does not go back to its
    // first bytes and just the text is compared.
    const QByteArray spelt = WithValue([](TWriter& w) {
        w.WriteValue(vaIdent);
        w.WriteStr("TRUE");
    });
    EXPECT_EQ(ObjectBinaryToText(spelt), TextWithValue("True"));
    const QByteArray inList = WithValue([](TWriter& w) {
        w.WriteListBegin();
        w.WriteValue(vaIdent);
        // Kept in lower case: within a list the spelling is not changed, and the bytes survive the
        // round trip.
        w.WriteStr("null");
        w.WriteListEnd();
    });
    const QString text = ObjectBinaryToText(inList);
    EXPECT_EQ(text, TextWithValue("(\n    null)"));
    EXPECT_EQ(ObjectTextToBinary(text), inList);
}

} // namespace
