/*
 * Checks the binary format of a scheme, byte by byte, and the rules for its entries. Small helpers
 * build the expected bytes by hand, and Save and Load pass a scheme through memory buffers, so a
 * test can compare the two directly. A stream holds a signature, a version, a list of keys with
 * property streams and, in version 1.01, a list of descriptions with previews. TSchemeSample
 * provides properties of several kinds for the tests that turn an object into a property stream
 * and read it back.
 */
#include "clientkit/QzScheme.h"

#include "clientkit/PropertyRecords.h"
#include <coreui/Colors.h>

#include <corelib/CodePages.h>
#include <corelib/Filer.h>
#include <corelib/Persistent.h>

#include "testing/FileSizeLimit.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Bytes of the filer's encoding, put together by hand.
QByteArray Str(const QByteArray& text) {
    // The inner parentheses matter: they join the length to the text first, since adding two chars
    // would give an integer sum. The length takes one byte, so the text can have at most 255
    // bytes.
    return char(vaString) + (char(text.size()) + text);
}
// Property names and identifiers carry no type byte in front, only the length, unlike the strings
// made by Str.
QByteArray Name(const QByteArray& text) {
    return char(text.size()) + text;
}

// A property stream without properties.
const QByteArray EmptyProps("TPF0\x00", 5);

QByteArray Header(const QByteArray& version) {
    return Str("QzScheme") + Str(version);
}

QByteArray Save(const TQzScheme& scheme) {
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    scheme.SaveToStream(out);
    return out.data();
}

// The bytes are taken by value because QBuffer needs a modifiable array that lives until the load
// is over.
void Load(TQzScheme& scheme, QByteArray bytes) {
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    scheme.LoadFromStream(in);
}

// A non-visual component with a property of each kind a scheme writes itself.
class TSchemeSample : public QObject, public TPersistent {
    VORNA_PERSISTENT(TSchemeSample)
    int Count = 0;
    // The starting values of Count, Color, Kind, Flag and Marks equal the defaults declared in
    // StaticClass. The test of ordinals at their defaults relies on this, so change both places
    // together.
    TColor Color = clBtnFace;
    QChar Letter = u'A';
    int Kind = 0;
    bool Flag = false;
    qint64 Marks = 1;
    QString Caption;
};

const TClassInfo& TSchemeSample::StaticClass() {
    using T = TSchemeSample;
    static const TTypeInfo kinds = EnumTypeInfo("TKind", {"kNone", "kSome"});
    // The set is held as bits in the order of the names: 1 is mA and 2 is mB.
    static const TTypeInfo marks = SetTypeInfo("TMarks", {"mA", "mB"});
    static const TClassInfo info =
        TClassBuilder<T>("TSchemeSample", &TPersistent::StaticClass())
            .Property(
                "Count", TypeInfoOf<int>(), [](const T& t) { return t.Count; },
                [](T& t, int v) { t.Count = v; })
            .Default(0)
            .Property(
                "Color", ColorTypeInfo(), [](const T& t) { return t.Color; },
                [](T& t, int v) { t.Color = v; })
            .Default(clBtnFace)
            .Property(
                "Letter", TypeInfoOf<QChar>(), [](const T& t) { return t.Letter; },
                [](T& t, QChar v) { t.Letter = v; })
            .Property(
                "Kind", kinds, [](const T& t) { return t.Kind; }, [](T& t, int v) { t.Kind = v; })
            .Default(0)
            .Property(
                "Flag", TypeInfoOf<bool>(), [](const T& t) { return t.Flag; },
                [](T& t, bool v) { t.Flag = v; })
            .Default(0)
            .Property(
                "Marks", marks, [](const T& t) { return t.Marks; }, [](T& t, qint64 v) { t.Marks = v; })
            .Default(1)
            .Property(
                "Caption", TypeInfoOf<QString>(), [](const T& t) { return t.Caption; },
                [](T& t, QString v) { t.Caption = v; })
            .Build();
    return info;
}

TEST(SchemeStream, EmptySchemeHasBothListsAndTheClosingByte) {
    TQzScheme scheme;
    // Each list is an opening 01 and an ending 00, here with nothing between them; the fifth byte
    // closes the stream.
    EXPECT_EQ(Save(scheme), Header("1.01") + QByteArray("\x01\x00\x01\x00\x00", 5));
}

TEST(SchemeStream, WrittenAndReadBackByteForByte) {
    const QByteArray props(200, '\x07'); // a length over 127: a 16-bit integer
    const QByteArray longKey(300, 'K');  // over 255 characters: a long string
    // The 29 bytes are the 28 written characters and the literal's terminating zero. They match
    // the length 1D in the stream below.
    const QByteArray jpeg("\xFF\xD8 not decoded while loading", 29);
    // Lengths are little-endian: 2C 01 00 00 is 300 for the long key and C8 00 is 200 for its
    // properties. The 00 and 01 after the properties end the entry list and open the preview list,
    // whose items follow the order of the entries. The first preview has length 0; the last two
    // zeros end the list and the stream.
    const QByteArray bytes = Header("1.01") + '\x01' + Str("TQzGroupBox") + "\x02\x05" + EmptyProps +
                             char(vaLString) + QByteArray("\x2C\x01\x00\x00", 4) + longKey +
                             QByteArray("\x03\xC8\x00", 3) + props + '\x00' + '\x01' +
                             Str(StrToCp1251("Группа")) + QByteArray("\x02\x00", 2) +
                             Str(StrToCp1251("Длинный")) + "\x02\x1D" + jpeg + QByteArray("\x00\x00", 2);
    TQzScheme scheme;
    scheme.SetLoadPreviews(true);
    Load(scheme, bytes);
    ASSERT_EQ(scheme.GetCount(), 2);
    EXPECT_EQ(scheme.GetClassNames(0), "TQzGroupBox");
    EXPECT_EQ(scheme.GetStreamScheme(0), EmptyProps);
    EXPECT_EQ(scheme.GetClassNames(1).size(), 300);
    EXPECT_EQ(scheme.GetStreamScheme(1), props);
    EXPECT_EQ(scheme.GetDescriptions(0), "Группа");
    EXPECT_EQ(scheme.GetPreviewData(0), QByteArray());
    EXPECT_EQ(scheme.GetPreviewData(1), jpeg);
    EXPECT_EQ(Save(scheme), bytes);

    QTemporaryDir dir;
    const QString file = dir.filePath("Default.qzf");
    scheme.SaveToFile(file);
    TQzScheme fromFile;
    // The flag belongs to each scheme object. Without it the descriptions and the preview would be
    // skipped and the bytes saved below would differ.
    fromFile.SetLoadPreviews(true);
    fromFile.LoadFromFile(file);
    EXPECT_EQ(Save(fromFile), bytes);
}

TEST(SchemeStream, SaveThatRunsOutOfRoomKeepsTheOldFile) {
    QTemporaryDir dir;
    const QString file = dir.filePath("Default.qzf");
    TQzScheme scheme;
    // Puts a valid file of an empty scheme in place, which the failed save must leave as it was.
    scheme.SaveToFile(file);
    QByteArray props(4096, '\x01');
    QBuffer stream(&props);
    stream.open(QIODevice::ReadOnly);
    QObject keyHolder;
    ASSERT_EQ(scheme.AddFromStream(&stream, &keyHolder, "Big", nullptr), 0);
    {
        // The entry alone has 4096 bytes of properties, so a limit of 1024 makes the write fail
        // partway. The inner block lifts the limit before the file is read again.
        TFileSizeLimit limit(1024);
        EXPECT_THROW(scheme.SaveToFile(file), EWriteError);
    }
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), Save(TQzScheme()));
}

TEST(SchemeStream, OlderVersionAndPreviewsLeftUnread) {
    const QByteArray entries = QByteArray(1, '\x01') + Str("TQzPanel") + "\x02\x05" + EmptyProps + '\x00';
    TQzScheme scheme;
    scheme.SetLoadPreviews(true);
    // Version 1.00 goes from the end of the entries straight to the closing byte. With no
    // description to read, the key takes its place, and the next save writes it out in a 1.01
    // preview list with a preview of length 0.
    Load(scheme, Header("1.00") + entries + '\x00'); // no preview list
    ASSERT_EQ(scheme.GetCount(), 1);
    EXPECT_EQ(scheme.GetDescriptions(0), "TQzPanel");
    EXPECT_TRUE(scheme.GetPreviews(0).isNull());
    EXPECT_EQ(Save(scheme), Header("1.01") + entries + QByteArray("\x01", 1) + Str("TQzPanel") +
                                QByteArray("\x02\x00\x00\x00", 4));

    TQzScheme withoutPreviews; // LoadPreviews off: the preview list is not read
    // The stream does carry a description and three preview bytes, but with the flag off the
    // description stays equal to the key.
    Load(withoutPreviews, Header("1.01") + entries + '\x01' + Str(StrToCp1251("Панель")) + "\x02\x03" +
                              "JPG" + '\x00' + '\x00');
    EXPECT_EQ(withoutPreviews.GetDescriptions(0), "TQzPanel");
    EXPECT_EQ(withoutPreviews.GetPreviewData(0), QByteArray());
}

TEST(SchemeStream, FaultsLeaveTheSchemeEmpty) {
    // A case with a message expects EQzSchemeError with exactly that text; a case without one
    // expects EReadError.
    struct Case {
        const char* name;
        QByteArray bytes;
        QString message; // empty: a stream read error
    };
    // An unfinished entry: it announces 5 bytes of properties, and the case that uses it supplies
    // only the three of "TPF".
    const QByteArray entry = QByteArray(1, '\x01') + Str("A") + "\x02\x05";
    // The first three cases fail at the signature, even when the stream has no bytes at all. Later
    // ones break the structure: 05 stands where a list should open, FF read as a signed length is
    // -1, and one preview follows an empty entry list.
    const Case cases[] = {
        {"wrong signature", Str("QzSchema") + Str("1.01"), SInvalidSchemeSignature},
        {"no text at all", QByteArray("\x02\x05", 2), SInvalidSchemeSignature},
        {"empty", QByteArray(), SInvalidSchemeSignature},
        {"unknown version", Header("2.00"), QStringLiteral("Unknown scheme version: 2.00!")},
        {"no entry list", Header("1.01") + '\x05', {}},
        {"cut inside a property stream", Header("1.01") + entry + "TPF", {}},
        {"negative length", Header("1.01") + QByteArray(1, '\x01') + Str("A") + "\x02\xFF", {}},
        {"cut before the previews", Header("1.01") + QByteArray("\x01\x00", 2), {}},
        {"more previews than entries",
         Header("1.01") + QByteArray("\x01\x00\x01", 3) + Str("A") + QByteArray("\x02\x00\x00\x00", 4),
         {}},
    };
    for (const Case& c : cases) {
        TQzScheme scheme;
        scheme.SetLoadPreviews(true);
        // Loads one entry first, so that the final count of 0 proves the failed load cleared the
        // old contents and didn't merely add nothing.
        Load(scheme, Header("1.00") + QByteArray(1, '\x01') + Str("Old") + QByteArray("\x02\x00\x00\x00", 4));
        ASSERT_EQ(scheme.GetCount(), 1);
        try {
            Load(scheme, c.bytes);
            ADD_FAILURE() << c.name << ": loaded";
        } catch (const EQzSchemeError& e) {
            EXPECT_EQ(e.Message(), c.message) << c.name;
        } catch (const EReadError&) {
            EXPECT_TRUE(c.message.isEmpty()) << c.name;
        }
        EXPECT_EQ(scheme.GetCount(), 0) << c.name;
    }
}

TEST(SchemeEntries, KeysAreUniqueIgnoringCase) {
    TQzScheme scheme;
    TSchemeSample sample;
    QByteArray props = EmptyProps;
    QBuffer stream(&props);
    stream.open(QIODevice::ReadOnly);
    // The stream is left at byte 3 on purpose: AddFromStream must store it from its start, not
    // from the current position.
    stream.seek(3);
    EXPECT_EQ(scheme.AddFromStream(nullptr, &sample, {}, nullptr), -1);
    EXPECT_EQ(scheme.AddFromStream(&stream, nullptr, {}, nullptr), -1);
    EXPECT_EQ(scheme.AddFromStream(&stream, &sample, {}, nullptr), 0);
    EXPECT_EQ(scheme.GetClassNames(0), "TSchemeSample");
    EXPECT_EQ(scheme.GetStreamScheme(0), props); // the whole stream
    // An empty key falls back to the class name, so this one differs from entry 0 in case only and
    // is refused with -1.
    EXPECT_EQ(scheme.AddFromStream(&stream, &sample, "tschemesample", nullptr), -1);
    EXPECT_EQ(scheme.AddFromStream(&stream, &sample, "Тёмная", nullptr), 1);
    EXPECT_EQ(scheme.IndexOf("тёмная"), 1);
    // Renaming changes the key alone; the description keeps the text it got when the entry was
    // added.
    scheme.SetClassNames(1, "Светлая");
    EXPECT_EQ(scheme.GetDescriptions(1), "Тёмная");
    scheme.Delete(0);
    EXPECT_EQ(scheme.IndexOfName("Светлая"), 0);
    // One entry is left after the deletion, so index 1 is already out of range.
    EXPECT_THROW(scheme.Delete(1), EListError);
}

TEST(SchemeEntries, PropertyStreamCarriesOrdinalsAtTheirDefaults) {
    TSchemeSample sample;
    TQzScheme scheme;
    const QStringList names{"count", "Color", "Letter", "Kind", "Flag", "Marks", "Caption", "Nope"};
    EXPECT_EQ(scheme.AddFromStrings(nullptr, &sample, {}, nullptr), -1);
    ASSERT_EQ(scheme.AddFromStrings(&names, &sample, {}, nullptr), 0);
    // Names come out in their declared spelling, so "count" becomes "Count". The empty Caption and
    // the undeclared "Nope" leave no record. Of the two final zeros, the first ends the set and
    // the second ends the property list.
    const QByteArray expected =
        QByteArray("TPF0") + Name("Count") + QByteArray("\x02\x00", 2) + Name("Color") + char(vaIdent) +
        Name("clBtnFace") + Name("Letter") + Str("A") + Name("Kind") + char(vaIdent) + Name("kNone") +
        Name("Flag") + char(vaFalse) + Name("Marks") + char(vaSet) + Name("mA") + QByteArray(2, '\x00');
    EXPECT_EQ(scheme.GetStreamScheme(0), expected);

    // Each property in the stream gets a value other than its default. Reading can bring them back
    // only because the defaults were written out.
    TSchemeSample changed;
    changed.Count = 9;
    changed.Color = clRed;
    changed.Letter = u'Z';
    changed.Kind = 1;
    changed.Flag = true;
    changed.Marks = 2;
    QBuffer props(const_cast<QByteArray*>(&scheme.GetStreamScheme(0)));
    props.open(QIODevice::ReadOnly);
    TQzScheme::ReadPropsFromStream(changed, props);
    EXPECT_EQ(changed.Count, 0);
    EXPECT_EQ(changed.Color, clBtnFace);
    EXPECT_EQ(changed.Letter, u'A');
    EXPECT_EQ(changed.Kind, 0);
    EXPECT_FALSE(changed.Flag);
    EXPECT_EQ(changed.Marks, 1);
    // The reader has to consume the final zero too, or whatever follows in a larger stream would
    // be read from the wrong place.
    EXPECT_EQ(props.pos(), expected.size());
}

TEST(PropertyRecords, NamesAndNumbersOfColoursAndUnknownNamesSkipped) {
    // "Nothing" and "Caption.Deep" match no property that can be set, so their values must be read
    // past to reach the next record. "CLRED" shows that colour names ignore case. The text "after"
    // lies beyond the ending zero and must stay unread.
    const QByteArray stream = QByteArray("TPF0") + Name("Nothing") + Str("skipped") + Name("Color") +
                              char(vaIdent) + Name("CLRED") + Name("Count") + QByteArray("\x02\x05", 2) +
                              Name("Caption.Deep") + QByteArray("\x02\x01", 2) + '\x00' + "after";
    TSchemeSample sample;
    QBuffer in(const_cast<QByteArray*>(&stream));
    in.open(QIODevice::ReadOnly);
    ReadPropertyRecords(in, sample);
    EXPECT_EQ(sample.Color, clRed);
    EXPECT_EQ(sample.Count, 5);
    EXPECT_EQ(in.readAll(), "after");

    // An unknown property name is skipped, but an unknown identifier as the value of a known
    // property is an error.
    const QByteArray badIdent =
        QByteArray("TPF0") + Name("Color") + char(vaIdent) + Name("clNoSuch") + '\x00';
    QBuffer bad(const_cast<QByteArray*>(&badIdent));
    bad.open(QIODevice::ReadOnly);
    EXPECT_THROW(ReadPropertyRecords(bad, sample), EReadError);

    QByteArray noSignature("TPX0\x00", 5);
    QBuffer none(&noSignature);
    none.open(QIODevice::ReadOnly);
    EXPECT_THROW(ReadPropertyRecords(none, sample), EReadError);
}

} // namespace
