// Templates filled from a record: the placeholder rules in one table, values escaped in RTF, and
// the component that appends one mail blob per record (modes, cancel, compression, its errors).

#include "doctempl/MailBlob.h"
#include "doctempl/RTFDocTemplates.h"

#include "support/MailTables.h"

#include <corelib/CodePages.h>
#include <dataset/DataSource.h>

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Template text is turned into code page 1251 bytes before filling, and the result stays in bytes,
// so Cyrillic expectations must pass through StrToCp1251 too.
QByteArray Fill(const QString& text, TDataSet* dataSet, TTemplateValues values = TTemplateValues::tvPlain) {
    return FillTemplate(StrToCp1251(text), dataSet, values);
}

TEST(TemplateText, PlaceholdersFollowTheirRules) {
    auto people = People({{QStringLiteral("Ivan"), QString()}});
    const struct {
        const char* text;
        const char* filled;
    } cases[] = {
        {"^Name", "Ivan"},
        {"^Nope", "???"},
        {"^Name1", "Ivan1"},
        {"^Name_x", "Ivan_x"},
        {"a^1", "a^1"},
        {"a^^Name", "a^Ivan"},
        {"x^", "x^"},
        {"Dear ^}Mr. Name, hi", "Dear }Mr. Ivan, hi"},
        {"^}Mr.", "^}Mr."},
        {"^}to: ^Name", "^}to: Ivan"},
        {"[^}Note: Note]", "[}Note: ]"},
        {"^name!", "Ivan!"},
        {"no caret", "no caret"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Fill(QString::fromUtf8(c.text), people.get()), QByteArray(c.filled)) << c.text;
    // Without a dataset the name itself stands; Cyrillic letters of code page 1251 make names.
    EXPECT_EQ(Fill(QStringLiteral("^Имя1 ^}п: Ёж"), nullptr), StrToCp1251(QStringLiteral("Имя1 }п: Ёж")));
    // The field is declared with a capital letter and the template names it in lower case, so this
    // checks that the match ignores case for Cyrillic as well. The full stop ends the name and is
    // kept.
    auto cyrillic = std::make_unique<TClientDataSet>();
    cyrillic->FieldDefs().Add(QStringLiteral("Фамилия"), TFieldType::ftString, 20);
    cyrillic->CreateDataSet();
    cyrillic->AppendRecord({Variant(QStringLiteral("Петров"))});
    EXPECT_EQ(Fill(QStringLiteral("^фамилия."), cyrillic.get()), StrToCp1251(QStringLiteral("Петров.")));
}

// With tvRtf, braces and backslashes in the value gain a backslash, a line feed becomes "\par ",
// and letters beyond ASCII become hex escapes of their code page 1251 byte: Ж is c6, € is 88. The
// template's own braces and "\rtf1" pass unchanged, since only values are escaped.
TEST(TemplateText, ValuesCannotChangeAnRtfDocument) {
    auto people = People({{QStringLiteral("}{\\par\\b X Ж€\n"), QString()}});
    EXPECT_EQ(Fill(QStringLiteral("{\\rtf1 ^Name}"), people.get(), TTemplateValues::tvRtf),
              QByteArray("{\\rtf1 \\}\\{\\\\par\\\\b X \\'c6\\'88\\par }"));
    // U+2713 has no byte in code page 1251, so it is written as the decimal Unicode escape 10003
    // followed by "?" as the fallback character.
    EXPECT_EQ(Fill(QStringLiteral("^Name"), People({{QStringLiteral("✓"), QString()}}).get(), TTemplateValues::tvRtf),
              QByteArray("\\u10003?"));
    // In plain text the value goes as it is.
    EXPECT_EQ(Fill(QStringLiteral("^Name"), people.get()), StrToCp1251(QStringLiteral("}{\\par\\b X Ж€\n")));
}

// ParseText writes at the device's current position, so the "<" put there first must survive.
// ParseRTFFile escapes values as tvRtf does, which is why Анна arrives as the bytes c0 ed ed e0.
TEST(TemplateText, ParseTextAndParseRtfFile) {
    auto people = People({{QStringLiteral("Анна"), QString()}});
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    buffer.write("<");
    ParseText(QStringLiteral("Здравствуйте, ^Name!"), people.get(), buffer);
    EXPECT_EQ(buffer.data(), "<" + StrToCp1251(QStringLiteral("Здравствуйте, Анна!")));

    QTemporaryDir dir;
    QFile in(dir.filePath(QStringLiteral("in.rtf")));
    ASSERT_TRUE(in.open(QIODevice::WriteOnly));
    in.write("{\\rtf1 ^Name}");
    in.close();
    ParseRTFFile(in.fileName(), people.get(), dir.filePath(QStringLiteral("out.rtf")));
    QFile out(dir.filePath(QStringLiteral("out.rtf")));
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    EXPECT_EQ(out.readAll(), QByteArray("{\\rtf1 \\'c0\\'ed\\'ed\\'e0}"));
    EXPECT_ANY_THROW(ParseRTFFile(dir.filePath(QStringLiteral("none.rtf")), people.get(), out.fileName()));
}

class DocTemplate : public ::testing::Test {
protected:
    // The three attachments cover the three cases: an .rtf template to be filled, a file that is
    // copied although it holds "^Name", and a path at which no file is created.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        rtf = dir.filePath(QStringLiteral("Письмо.rtf"));
        bin = dir.filePath(QStringLiteral("logo.bin"));
        Write(rtf, "{\\rtf1 ^Name}");
        Write(bin, "^Name");
        templ.SetDataSource(&sourceLink);
        templ.SetTargetSource(&targetLink);
        templ.SetTargetField(QStringLiteral("Blob"));
        templ.SetBodyText({QStringLiteral("Здравствуйте, ^Name!"), QStringLiteral("Ваш счет во вложении.")});
        templ.SetAttachedFiles({rtf, bin, dir.filePath(QStringLiteral("missing.txt"))});
    }
    // A failed ASSERT_TRUE leaves only this helper, and the calling test goes on. The file is
    // closed when the QFile goes out of scope, so the bytes are on disk before templ reads them.
    static void Write(const QString& path, const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // Moves the queue's cursor to the record, counted from 1, and unpacks its blob; a compressed
    // one needs no other call.
    TMailBlob Blob(int recNo) {
        queue->SetRecNo(recNo);
        return ReadMailBlob(queue->FieldByName(QStringLiteral("Blob"))->AsBytes());
    }

    QTemporaryDir dir;
    QString rtf;
    QString bin;
    // Declaration order matters from here on: the data sources take pointers to the two tables, so
    // the tables must be built first, and templ, declared last, is destroyed before anything it is
    // linked to.
    std::unique_ptr<TClientDataSet> people =
        People({{QStringLiteral("Иван"), {}}, {QStringLiteral("Анна"), {}}, {QStringLiteral("Олег"), {}}, {QStringLiteral("Вера"), {}}});
    std::unique_ptr<TClientDataSet> queue = MailQueue();
    TDataSource sourceLink{people.get()};
    TDataSource targetLink{queue.get()};
    TRTFDocTemplate templ;
};

// Starting from the last record shows that Execute goes through the whole source wherever the
// cursor stands. Each body line, the last included, ends with CR LF, and a missing file keeps its
// path in the list with empty content.
TEST_F(DocTemplate, EveryRecordGetsItsBlob) {
    people->Last();
    templ.Execute();
    ASSERT_EQ(queue->RecordCount(), 4);
    const TMailBlob second = Blob(2);
    EXPECT_EQ(second.BodyText(), QStringLiteral("Здравствуйте, Анна!\r\nВаш счет во вложении.\r\n"));
    EXPECT_EQ(second.Paths(), (QStringList{rtf, bin, dir.filePath(QStringLiteral("missing.txt"))}));
    EXPECT_EQ(second.Files[0].Content, QByteArray("{\\rtf1 \\'c0\\'ed\\'ed\\'e0}"));
    EXPECT_EQ(second.Files[1].Content, QByteArray("^Name")); // only templates are filled
    EXPECT_TRUE(second.Files[2].Content.isEmpty());
    EXPECT_FALSE(people->ControlsDisabled());
    EXPECT_FALSE(queue->ControlsDisabled());
}

TEST_F(DocTemplate, ModesCancelAndCompression) {
    // Record 3 is Олег; current-record mode must write a blob for that record alone.
    people->SetRecNo(3);
    templ.SetProcessMode(TQzProcessTemplatesMode::ptmCurrentRecord);
    templ.SetUseCompression(true);
    templ.Execute();
    ASSERT_EQ(queue->RecordCount(), 1);
    EXPECT_TRUE(queue->FieldByName(QStringLiteral("Blob"))->AsBytes().startsWith("LZH"));
    EXPECT_TRUE(Blob(1).BodyText().startsWith(QStringLiteral("Здравствуйте, Олег!")));

    int calls = 0;
    templ.SetProcessMode(TQzProcessTemplatesMode::ptmWholeDataSet);
    templ.SetUseCompression(false);
    // The third call sets cancel, which stops the run before that record is written. Records 1 and
    // 2 are added to the one already queued, making 3.
    templ.BeforeProcessRecord = [&](TRTFDocTemplate&, bool& cancel) { cancel = ++calls == 3; };
    templ.Execute();
    EXPECT_EQ(queue->RecordCount(), 1 + 2);

    // An empty body gives a body length of 0; an empty source appends nothing.
    templ.BeforeProcessRecord = nullptr;
    templ.SetBodyText({});
    templ.SetAttachedFiles({});
    auto none = People({});
    sourceLink.SetDataSet(none.get());
    templ.Execute();
    EXPECT_EQ(queue->RecordCount(), 3);
}

// The bare component has no source and fails on that; templ has a valid source but an unknown
// target field, so the second check answers. Both come before any record is appended.
TEST_F(DocTemplate, SettingsErrorsComeFirst) {
    TRTFDocTemplate bare;
    try {
        bare.Execute();
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Invalid Source Settings."));
    }
    templ.SetTargetField(QStringLiteral("NoSuchField"));
    try {
        templ.Execute();
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Invalid Target Settings."));
    }
    EXPECT_EQ(queue->RecordCount(), 0);
}

TEST_F(DocTemplate, AFailingRecordIsCancelledAndTheEarlierOnesStay) {
    int calls = 0;
    // The first record is posted while Subject is still optional. The second call makes it
    // required, and since the component leaves it unset, that record fails; it must be cancelled,
    // returning the queue to browse state with 1 record.
    templ.BeforeProcessRecord = [&](TRTFDocTemplate&, bool&) {
        if (++calls == 2) queue->FieldByName(QStringLiteral("Subject"))->SetRequired(true);
    };
    EXPECT_ANY_THROW(templ.Execute());
    EXPECT_EQ(queue->State(), TDataSetState::dsBrowse);
    EXPECT_EQ(queue->RecordCount(), 1);
}

// Templates naming fields the source lacks are refused before any mail is prepared; the message
// names each field and where it stands (a non-template file is never read for names).
TEST_F(DocTemplate, UnknownFieldsAreNamedAndNothingIsWritten) {
    // Body fields are reported before those of the files. City appears twice in the file but is
    // named once, and "^Phone1" is reported as Phone because the digit ends the name.
    Write(rtf, "{\\rtf1 ^Name ^City ^}x ^Phone1 ^City}");
    templ.SetBodyText({QStringLiteral("Здравствуйте, ^Name ^Отчество!")});
    try {
        templ.Execute();
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("В шаблоне есть поля, которых нет в источнике данных: Отчество (текст "
                                              "письма), City (Письмо.rtf), Phone (Письмо.rtf). Письма не подготовлены."));
    }
    EXPECT_EQ(queue->RecordCount(), 0);
    EXPECT_FALSE(people->ControlsDisabled());
}

} // namespace
