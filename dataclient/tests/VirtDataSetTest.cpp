// Virtual datasets fed by events over a table held by the test, and ini datasets over real
// files: counts, values fetched once per record, posting and deleting through the handlers,
// conversions and their errors, the master link, blob streams, and when an ini file reaches disk.

#include "dataclient/VirtDataSet.h"

#include <coreui/QzDialogAnswers.h>
#include <coreui/QzDialogs.h>
#include <corelib/IniFiles.h>
#include <dataset/ClientDataSet.h>
#include <dataset/DBErrors.h>
#include <variant/Guid.h>
#include <variant/SysUtils.h>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

namespace {

QString Q(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// A virtual dataset over rows of (ID, NAME) kept by the test, counting the handler's calls.
struct EventFed : ::testing::Test {
    std::vector<std::pair<int, QString>> rows{{1, Q("один")}, {2, Q("два")}, {3, Q("три")}};
    std::map<QString, int> asked;
    std::vector<int> posted, deleted;
    TQzVirtualDataset ds;

    void SetUp() override {
        ds.SetName(Q("vds"));
        ds.CreateField(Q("ID"), TFieldType::ftInteger);
        ds.CreateField(Q("NAME"), TFieldType::ftString, 20);
        ds.OnGetRecordCount = [this](TDataSet&, int& count) { count = int(rows.size()); };
        ds.OnGetFieldValue = [this](TDataSet&, TField* field, int index, Variant& value) {
            ++asked[field->FieldName()];
            const auto& row = rows.at(std::size_t(index));
            value = field->FieldName() == Q("ID") ? Variant(row.first) : Variant(row.second);
        };
        ds.OnPostData = [this](TDataSet& d, int index) {
            posted.push_back(index);
            const std::pair<int, QString> row{d.FieldByName(Q("ID"))->AsInteger(),
                                              d.FieldByName(Q("NAME"))->AsString()};
            if (index < 0)
                rows.push_back(row);
            else
                rows.at(std::size_t(index)) = row;
        };
        ds.OnDeleteRecord = [this](TDataSet&, int index) {
            deleted.push_back(index);
            rows.erase(rows.begin() + index);
        };
    }
};

TEST(VirtualDataset, WithoutCountHandlerReportsMinusOneAndOpensEmpty) {
    TQzVirtualDataset ds;
    ds.CreateField(Q("ID"), TFieldType::ftInteger);
    EXPECT_EQ(ds.RecordCount(), -1);
    ds.Open();
    EXPECT_TRUE(ds.IsEmpty());
    EXPECT_TRUE(ds.Eof());
    EXPECT_EQ(ds.Index(), -1);
}

TEST(VirtualDataset, WithoutPersistentFieldsIsRefused) {
    TQzVirtualDataset ds;
    ds.SetName(Q("vds"));
    try {
        ds.Open();
        FAIL();
    } catch (const EQzVirtualDatasetError& e) {
        EXPECT_EQ(e.Message(), Q("vds: Virtual dataset can only be used with persistent fields."));
    }
    EXPECT_FALSE(ds.Active());
}

TEST_F(EventFed, ValuesAreFetchedOncePerRecordAndEmptyBecomesNull) {
    int emptyAsked = 0;
    ds.OnGetFieldValue = [&](TDataSet&, TField* field, int index, Variant& value) {
        ++asked[field->FieldName()];
        if (field->FieldName() == Q("NAME") && index == 1) {
            ++emptyAsked;
            return; // left empty
        }
        const auto& row = rows.at(std::size_t(index));
        value = field->FieldName() == Q("ID") ? Variant(row.first) : Variant(row.second);
    };
    ds.Open();
    EXPECT_EQ(ds.RecordCount(), 3);
    EXPECT_EQ(ds.FieldByName(Q("NAME"))->AsString(), Q("один"));
    EXPECT_EQ(ds.FieldByName(Q("NAME"))->AsString(), Q("один"));
    EXPECT_EQ(asked[Q("NAME")], 1);
    ds.Next();
    EXPECT_TRUE(ds.FieldByName(Q("NAME"))->IsNull());
    EXPECT_TRUE(ds.FieldByName(Q("NAME"))->IsNull());
    EXPECT_EQ(emptyAsked, 1);
    EXPECT_EQ(ds.FieldByName(Q("ID"))->AsInteger(), 2);
}

TEST_F(EventFed, IndexAndRecNo) {
    ds.Open();
    ds.SetIndex(2);
    EXPECT_EQ(ds.RecNo(), 3);
    EXPECT_EQ(ds.FieldByName(Q("ID"))->AsInteger(), 3);
    try {
        ds.SetIndex(3);
        FAIL();
    } catch (const EQzVirtualDatasetError& e) {
        EXPECT_EQ(e.Message(), Q("vds: Index out of range"));
    }
    EXPECT_THROW(ds.SetIndex(-1), EQzVirtualDatasetError);
    ds.SetRecNo(0);
    EXPECT_EQ(ds.Index(), 0);
    EXPECT_EQ(ds.FieldByName(Q("ID"))->AsInteger(), 1);
}

TEST_F(EventFed, PostsAndDeletesGoToTheHandlers) {
    ds.Open();
    ds.Append();
    ds.FieldByName(Q("ID"))->SetAsInteger(4);
    ds.FieldByName(Q("NAME"))->SetAsString(Q("четыре"));
    ds.Post();
    EXPECT_EQ(ds.RecordCount(), 4);
    EXPECT_EQ(ds.FieldByName(Q("NAME"))->AsString(), Q("четыре"));

    ds.SetIndex(2);
    ds.Edit();
    ds.FieldByName(Q("NAME"))->SetAsString(Q("третья"));
    EXPECT_EQ(ds.FieldByName(Q("NAME"))->OldValue().ToString(), Q("три"));
    EXPECT_EQ(ds.FieldByName(Q("ID"))->OldValue().ToInt(), 3);
    ds.Post();
    EXPECT_EQ(posted, (std::vector<int>{-1, 2}));
    EXPECT_EQ(rows[2].second, Q("третья"));
    EXPECT_EQ(ds.Index(), 2);

    ds.SetIndex(1);
    ds.Delete();
    EXPECT_EQ(deleted, std::vector<int>{1});
    EXPECT_EQ(ds.RecordCount(), 3);
    EXPECT_EQ(ds.FieldByName(Q("NAME"))->AsString(), Q("третья"));
}

TEST_F(EventFed, ReadOnlyRefusesChanges) {
    ds.SetReadOnly(true);
    ds.Open();
    EXPECT_FALSE(ds.CanModify());
    EXPECT_THROW(ds.Edit(), EDatabaseError);
    EXPECT_TRUE(posted.empty());
}

TEST_F(EventFed, ValuesAreConvertedAndAFailedReadClosesTheDataset) {
    ds.OnGetFieldValue = [](TDataSet&, TField* field, int index, Variant& value) {
        if (field->FieldName() == Q("ID")) value = index == 0 ? Variant(Q("42")) : Variant(Q("сорок"));
    };
    ds.Open();
    EXPECT_EQ(ds.FieldByName(Q("ID"))->Value().VarType(), varInteger);
    EXPECT_EQ(ds.FieldByName(Q("ID"))->AsInteger(), 42);
    ds.Next();
    EXPECT_THROW(ds.FieldByName(Q("ID"))->Value(), EDatabaseError);
    EXPECT_FALSE(ds.Active());
}

TEST(VirtualDataset, UnsupportedFieldTypeIsNamed) {
    TQzVirtualDataset ds;
    ds.SetName(Q("vds"));
    ds.CreateField(Q("TS"), TFieldType::ftTimeStamp);
    ds.OnGetRecordCount = [](TDataSet&, int& count) { count = 1; };
    ds.Open();
    try {
        ds.FieldByName(Q("TS"))->Value();
        FAIL();
    } catch (const EQzVirtualDatasetError& e) {
        EXPECT_EQ(e.Message(), Q("vds: Unsupported field type (ftTimeStamp) in field TS."));
    }
    EXPECT_FALSE(ds.Active());
}

TEST(VirtualDataset, DetailFollowsItsMasterAndCircularLinksAreRefused) {
    TClientDataSet master;
    master.FieldDefs().Add(Q("N"), TFieldType::ftInteger);
    master.CreateDataSet();
    for (int n : {2, 5})
        master.AppendRecord({n});
    master.First();
    TDataSource masterSource(&master);

    TQzVirtualDataset detail;
    detail.CreateField(Q("V"), TFieldType::ftInteger);
    detail.OnGetRecordCount = [&](TDataSet&, int& count) { count = master.FieldByName(Q("N"))->AsInteger(); };
    detail.OnGetFieldValue = [](TDataSet&, TField*, int index, Variant& value) { value = index * 10; };
    detail.SetMasterSource(&masterSource);
    detail.Open();
    int visible = 0;
    for (detail.First(); !detail.Eof(); detail.Next())
        ++visible;
    EXPECT_EQ(visible, 2);
    master.Next();
    visible = 0;
    for (detail.First(); !detail.Eof(); detail.Next())
        ++visible;
    EXPECT_EQ(visible, 5);

    TDataSource detailSource(&detail);
    TQzVirtualDataset third;
    third.SetMasterSource(&detailSource);
    TDataSource thirdSource(&third);
    EXPECT_THROW(detail.SetMasterSource(&thirdSource), EDatabaseError);
    EXPECT_EQ(detail.MasterSource(), &masterSource);
}

TEST(VirtualDataset, BlobStreamsReadAndWriteTheCachedValue) {
    QByteArray stored = "abc";
    TQzVirtualDataset ds;
    ds.CreateField(Q("DATA"), TFieldType::ftBlob);
    ds.CreateField(Q("NOTE"), TFieldType::ftMemo)->SetReadOnly(true);
    ds.OnGetRecordCount = [](TDataSet&, int& count) { count = 1; };
    ds.OnGetFieldValue = [&](TDataSet&, TField* field, int, Variant& value) {
        value = field->FieldName() == Q("DATA") ? Variant::FromBytes(stored) : Variant(Q("текст"));
    };
    ds.OnPostData = [&](TDataSet& d, int) { stored = d.FieldByName(Q("DATA"))->AsBytes(); };
    ds.Open();
    {
        auto read = CreateBlobStream(ds.FieldByName(Q("NOTE")), TBlobStreamMode::bmRead);
        EXPECT_EQ(QString::fromUtf8(read->readAll()), Q("текст"));
    }
    EXPECT_THROW(CreateBlobStream(ds.FieldByName(Q("DATA")), TBlobStreamMode::bmWrite), EDatabaseError);
    ds.Edit();
    EXPECT_THROW(CreateBlobStream(ds.FieldByName(Q("NOTE")), TBlobStreamMode::bmReadWrite), EDatabaseError);
    {
        auto stream = CreateBlobStream(ds.FieldByName(Q("DATA")), TBlobStreamMode::bmReadWrite);
        stream->seek(3);
        stream->write("def");
    }
    EXPECT_TRUE(ds.Modified());
    EXPECT_EQ(ds.FieldByName(Q("DATA"))->AsBytes(), QByteArray("abcdef"));
    {
        auto stream = CreateBlobStream(ds.FieldByName(Q("DATA")), TBlobStreamMode::bmReadWrite);
        stream->SetSize(0);
    }
    EXPECT_TRUE(ds.FieldByName(Q("DATA"))->IsNull());
    {
        auto stream = CreateBlobStream(ds.FieldByName(Q("DATA")), TBlobStreamMode::bmWrite);
        EXPECT_EQ(stream->size(), 0);
        stream->write("xyz");
        stream->close();
    }
    ds.Post();
    EXPECT_EQ(stored, QByteArray("xyz"));
}

// ---- ini datasets over real files -------------------------------------------------------------

struct IniBacked : ::testing::Test {
    QTemporaryDir dir;
    QString path = dir.filePath(Q("form.ini"));

    void WriteFile(const QByteArray& text) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    QByteArray ReadFile() {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static void AddFields(TQzIniDataset& ds) {
        ds.CreateField(Q("Caption"), TFieldType::ftString, 40);
        ds.CreateField(Q("Width"), TFieldType::ftInteger);
        ds.CreateField(Q("Big"), TFieldType::ftLargeint);
        ds.CreateField(Q("Visible"), TFieldType::ftBoolean);
        ds.CreateField(Q("Rate"), TFieldType::ftFloat);
        ds.CreateField(Q("Started"), TFieldType::ftDate);
        ds.CreateField(Q("Key"), TFieldType::ftGuid);
        ds.CreateField(Q("Picture"), TFieldType::ftBlob);
    }
};

TEST_F(IniBacked, FieldsReadFromTheirSectionsWithDefaults) {
    WriteFile("[Main]\nCaption=Окно\nWidth=640\nBig=8589934592\n[Other]\nVisible=1\nRate=2.5\nCaption=чужое\n");
    TQzIniDataset ds;
    AddFields(ds);
    ds.SetIniFileName(path);
    ds.SetDefaultSection(Q("Other"));
    ds.SetIniSections({Q("[Main]"), Q("caption"), Q("WIDTH"), Q("Big")});
    ds.Open();
    EXPECT_EQ(ds.RecordCount(), 1);
    EXPECT_EQ(ds.FieldSection(Q("Caption")), Q("Other")); // no file open yet
    EXPECT_EQ(ds.FieldByName(Q("Caption"))->AsString(), Q("Окно"));
    EXPECT_EQ(ds.FieldByName(Q("Width"))->AsInteger(), 640);
    EXPECT_EQ(ds.FieldByName(Q("Big"))->AsLargeInt(), 8589934592LL);
    EXPECT_TRUE(ds.FieldByName(Q("Visible"))->AsBoolean());
    EXPECT_DOUBLE_EQ(ds.FieldByName(Q("Rate"))->AsFloat(), 2.5);
    EXPECT_DOUBLE_EQ(ds.FieldByName(Q("Started"))->AsDateTime(), Date());
    EXPECT_EQ(ds.FieldByName(Q("Key"))->AsString(), GUIDToString(TGUID()));
    EXPECT_TRUE(ds.FieldByName(Q("Picture"))->IsNull());
    EXPECT_EQ(ds.FieldSection(Q("Caption")), Q("Main"));
    EXPECT_EQ(ds.FieldSection(Q("Rate")), Q("Other"));
}

TEST_F(IniBacked, PostReachesDiskOnlyWhenTheFileIsWrittenBack) {
    WriteFile("[Main]\nCaption=Окно\n");
    const QByteArray before = ReadFile();
    {
        TQzIniDataset ds;
        AddFields(ds);
        ds.SetIniFileName(path);
        ds.SetDefaultSection(Q("Main"));
        ds.Open();
        ds.Edit();
        ds.FieldByName(Q("Caption"))->SetAsString(Q("Новое"));
        ds.FieldByName(Q("Big"))->SetAsLargeInt(-8589934592LL);
        ds.Post();
        EXPECT_EQ(ReadFile(), before);
        EXPECT_EQ(ds.FieldByName(Q("Caption"))->AsString(), Q("Новое"));
        ds.SetIniFileName(dir.filePath(Q("second.ini")));
        TMemIniFile disk(path);
        EXPECT_EQ(disk.ReadString(Q("Main"), Q("Caption"), {}), Q("Новое"));
        EXPECT_EQ(disk.ReadString(Q("Main"), Q("Big"), {}), Q("-8589934592"));
        EXPECT_EQ(disk.ReadString(Q("Main"), Q("Width"), {}), Q("0"));

        ds.Close();
        ds.Open();
        ds.Edit();
        ds.FieldByName(Q("Width"))->SetAsInteger(800);
        ds.Post();
        EXPECT_FALSE(QFile::exists(dir.filePath(Q("second.ini"))));
    }
    TMemIniFile second(dir.filePath(Q("second.ini")));
    EXPECT_EQ(second.ReadInteger(Q("Main"), Q("Width"), 0), 800);
}

TEST_F(IniBacked, AFailedWriteBackKeepsTheFileOpenAndIsReported) {
    const QString blocked = dir.filePath(Q("folder.ini"));
    ASSERT_TRUE(QDir(dir.path()).mkdir(Q("folder.ini")));
    TQzDialogAnswerScope answers([](const TQzDialogRequest&) { return TQzDialogAnswer::Enter(); });
    {
        TQzIniDataset ds;
        ds.SetName(Q("settings"));
        AddFields(ds);
        ds.SetIniFileName(blocked);
        ds.SetDefaultSection(Q("Main"));
        ds.Open();
        ds.Edit();
        ds.FieldByName(Q("Caption"))->SetAsString(Q("Не потерять"));
        ds.Post();
        EXPECT_THROW(ds.SetIniFileName(path), EWriteError);
        EXPECT_EQ(ds.IniFileName(), blocked);
        EXPECT_EQ(ds.FieldByName(Q("Caption"))->AsString(), Q("Не потерять"));
    }
    ASSERT_EQ(answers.Requests().size(), 1u);
    EXPECT_EQ(answers.Requests()[0].Caption, RSError);
    // The box names the file, never its folder.
    EXPECT_TRUE(answers.Requests()[0].Text.contains(Q("folder.ini")));
    EXPECT_FALSE(answers.Requests()[0].Text.contains(dir.path()));
}

TEST_F(IniBacked, InDesignModeNoFileIsOpened) {
    WriteFile("[Main]\nCaption=Окно\n");
    TQzIniDataset ds;
    ds.SetDesigning(true);
    AddFields(ds);
    ds.SetIniFileName(path);
    ds.SetDefaultSection(Q("Main"));
    ds.Open();
    EXPECT_TRUE(ds.FieldByName(Q("Caption"))->IsNull());
}

} // namespace
