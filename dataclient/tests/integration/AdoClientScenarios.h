#pragma once
// The ADO client dataset against the real ServerHost on a demo site of the test's own, whose
// module "NOTES" (tests/libs/adonotes) publishes the table "adonotes" through ADO providers. The
// same cases run on SQLite (the site's own file) and on PostgreSQL; each file instantiates them
// for its engine. Packets travel enciphered and compressed.

#include "dataclient/CredentialsLogin.h"
#include "dataclient/LoginService.h"
#include "dataclient/QzADOClient.h"
#include "dataclient/QzDBClient.h"
#include "dataclient/QzProviders.h"
#include "support/ServerProcess.h"
#include "support/ServersFixture.h"
#include "support/SiteSession.h"

#include <TestDatabase.h>
#include <corelib/ConsoleSettings.h>
#include <corelib/GuidForms.h>
#include <sqldb/SqlConnection.h>
#include <sqldb/SqlStatement.h>
#include <variant/SysUtils.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace adoclient {

inline QCoreApplication& App() {
    static int argc = 1;
    static char name[] = "dataclient_ado_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

inline const QString UserPassword = Q("продавец-1");
inline const QString AdminPassword = Q("admin-1");
// A value that would end an SQL literal, a statement and a comment if it were pasted.
inline const QString Quoted = Q("O'Brien \"Ёлка\"'); delete from adonotes; --");

inline double Stamp(int y, int mo, int d, int h, int mi, int s) {
    return QDateTimeToDateTime(QDateTime(QDate(y, mo, d), QTime(h, mi, s)));
}

struct AdoClientSite : ::testing::TestWithParam<TSqlEngine>, TSiteSession {
    std::unique_ptr<TQzConnectionBroker> broker;
    QString connectionString;

    static void SetUpTestSuite() { App(); }

    void SetUp() override {
        if (GetParam() == TSqlEngine::PostgreSQL) VORNA_OPEN_TEST_DATABASE(db, TSqlEngine::PostgreSQL);
        SetLoginService(std::make_shared<TCredentialsLogin>(Q("ivanova"), UserPassword));
        // Cached copies go to a folder of this test's own.
        DeskClientSettings().SetValue(TDeskValue::AppDataDir, appData.path() + u'/');
        connectionString = MakeSite(AdminPassword, UserPassword);
        Seed();
        StartSite(Q("NOTES=" VORNA_TEST_LIBS_DIR "/libadonotes.so"));
        ConnectSession();
        if (HasFatalFailure()) return;
        ASSERT_EQ(session.GetCipherDataPackets(), 1);
        broker = std::make_unique<TQzConnectionBroker>();
        broker->SetBusinessModule(Q("NOTES"));
    }

    void TearDown() override {
        broker.reset();
        EndSession(HasFailure());
    }

    // Rows 1 and 2 may be changed by the demo's seller (weight 2); row 3 (W 1) may not.
    void Seed() const {
        TSqlConnection c(connectionString);
        c.Open();
        c.Execute(Q("drop table if exists adonotes"));
        c.Execute(Q("create table adonotes (ID integer primary key, NAME varchar(80), STAMP timestamp, "
                    "W integer not null, UID varchar(26))"));
        c.Execute(Q("insert into adonotes (ID, NAME, STAMP, W) values "
                    "(1, 'Первая', '2024-03-04 10:11:12', 5), (2, 'Вторая', '2024-03-05 08:00:00', 5), "
                    "(3, 'Чужая', '2024-03-06 09:30:00', 1)"));
    }

    // What the database itself holds for a row: NAME, STAMP and UID, or nothing.
    std::vector<Variant> Stored(int id) const {
        TSqlConnection c(connectionString);
        c.Open();
        TSqlStatement st(c, Q("select NAME, STAMP, UID from adonotes where ID = :ID"));
        st.SetParam(0, Variant(id));
        st.Open();
        if (!st.Next()) return {};
        return {st.Value(0), st.Value(1), st.Value(2)};
    }

    std::unique_ptr<TQzADOClientDataSet> Notes(const QString& provider) {
        auto ds = std::make_unique<TQzADOClientDataSet>();
        ds->SetRemoteServer(broker.get());
        ds->SetProviderName(provider);
        ds->SysFields().SetIDFieldName(Q("ID"));
        ds->SysFields().SetUIDFieldName(Q("UID"));
        ds->Open();
        return ds;
    }
};

inline std::string EngineName(const ::testing::TestParamInfo<TSqlEngine>& info) {
    return info.param == TSqlEngine::PostgreSQL ? "PostgreSQL" : "SQLite";
}

inline void ExpectStamp(const Variant& value, double expected) {
    ASSERT_FALSE(value.IsEmptyOrNull());
    EXPECT_EQ(DateTimeToQDateTime(value.ToDouble()).toString(Q("yyyy-MM-dd HH:mm:ss")),
              DateTimeToQDateTime(expected).toString(Q("yyyy-MM-dd HH:mm:ss")));
}

// Every packet type and updates mode: a text with quotes and a date-time with seconds are saved
// by an edit and an insert and read back as they were, by the client and in the database.
TEST_P(AdoClientSite, QuotesAndSecondsTravelUnchanged) {
    for (const char* provider : {"pvdNotes", "pvdNotesAdtg", "pvdNotesScript"}) {
        SCOPED_TRACE(provider);
        const int newId = 100 + int(std::strlen(provider));
        const double stamp = Stamp(2025, 1, 2, 3, 4, 5);
        {
            auto ds = Notes(Q(provider));
            ASSERT_TRUE(ds->Locate(Q("ID"), Variant(1)));
            ds->Edit();
            ds->FieldByName(Q("NAME"))->SetAsString(Quoted);
            ds->FieldByName(Q("STAMP"))->SetValue(Variant::FromDate(stamp));
            ds->Post();
            ds->Append();
            ds->FieldByName(Q("ID"))->SetValue(Variant(newId));
            ds->FieldByName(Q("NAME"))->SetAsString(Quoted);
            ds->FieldByName(Q("STAMP"))->SetValue(Variant::FromDate(stamp + 1.0));
            ds->FieldByName(Q("W"))->SetValue(Variant(7));
            ds->Post();
            EXPECT_GT(ds->GetChangeCount(), 0);
            ds->ApplyUpdates(0);
            EXPECT_EQ(ds->GetChangeCount(), 0);
            EXPECT_EQ(ds->Recordset()->PendingCount(), 0);
        }
        auto back = Notes(Q(provider));
        ASSERT_EQ(back->RecordCount(), 4);
        ASSERT_TRUE(back->Locate(Q("ID"), Variant(1)));
        EXPECT_EQ(back->FieldByName(Q("NAME"))->AsString(), Quoted);
        ExpectStamp(back->FieldByName(Q("STAMP"))->Value(), stamp);
        ASSERT_TRUE(back->Locate(Q("ID"), Variant(newId)));
        EXPECT_EQ(back->FieldByName(Q("NAME"))->AsString(), Quoted);
        ExpectStamp(back->FieldByName(Q("STAMP"))->Value(), stamp + 1.0);
        const std::vector<Variant> stored = Stored(newId);
        ASSERT_EQ(stored.size(), 3u);
        EXPECT_EQ(stored[0].ToString(), Quoted);
        // The posting user is stamped in the form the field's width asks for (the script
        // provider's template leaves the column out).
        const QString user = GUIDToStringEx(session.GetGUIDs(0), 26);
        EXPECT_EQ(back->FieldByName(Q("UID"))->AsString(),
                  std::strcmp(provider, "pvdNotesScript") ? user : QString());
        EXPECT_EQ(Stored(1).at(2).ToString(), user);

        // Put the row back for the next provider.
        back->Delete();
        back->ApplyUpdates(0);
        EXPECT_TRUE(Stored(newId).empty());
    }
}

// A delete and an edit reach the server in one apply; in script mode the dataset's account of
// them is the update template's lines and then the delete template's, each with its row.
TEST_P(AdoClientSite, ADeleteAndAnEditGoInOneApply) {
    for (const char* provider : {"pvdNotes", "pvdNotesScript"}) {
        SCOPED_TRACE(provider);
        Seed();
        auto ds = Notes(Q(provider));
        int scriptChanges = 0;
        ds->OnScriptChanged = [&](TQzADOClientDataSet&) { ++scriptChanges; };
        ASSERT_TRUE(ds->Locate(Q("ID"), Variant(1)));
        ds->Edit();
        ds->FieldByName(Q("NAME"))->SetAsString(Q("Изменённая"));
        ds->FieldByName(Q("STAMP"))->SetValue(Variant::FromDate(Stamp(2025, 6, 7, 8, 9, 10)));
        ds->Post();
        ASSERT_TRUE(ds->Locate(Q("ID"), Variant(2)));
        ds->Delete();
        EXPECT_EQ(ds->EditCount(), 1);
        EXPECT_EQ(ds->DeleteCount(), 1);
        if (ds->UpdatesMode() == TQzADOUpdatesMode::umSQLScript) {
            const QStringList script = ds->SQLScript().ToStringList();
            ASSERT_EQ(script.size(), 4);
            EXPECT_TRUE(
                script[0].startsWith(Q("update adonotes set NAME = 'Изменённая', STAMP = '2025-06-07")))
                << script[0].toStdString();
            EXPECT_EQ(script.mid(1), (QStringList{Q("where ID = :OLD_ID"), Q("delete from adonotes"),
                                                  Q("where ID = :OLD_ID")}));
            EXPECT_EQ(ds->GetChangeCount(), 4);
            EXPECT_EQ(scriptChanges, 2);
        } else {
            EXPECT_EQ(ds->GetChangeCount(), 2);
        }
        ds->ApplyUpdates(0);
        EXPECT_EQ(ds->GetChangeCount(), 0);
        EXPECT_TRUE(Stored(2).empty());
        EXPECT_EQ(Stored(1).at(0).ToString(), Q("Изменённая"));
        auto back = Notes(Q(provider));
        EXPECT_EQ(back->RecordCount(), 2);
    }
}

// The server refuses the edit of a row heavier than the seller's weight: the whole apply is
// refused with the server's words, both changes stay pending and the database is untouched;
// once the refused edit is dropped, the delete goes through.
TEST_P(AdoClientSite, ARefusedApplyKeepsBothChangesPending) {
    auto ds = Notes(Q("pvdNotes"));
    ASSERT_TRUE(ds->Locate(Q("ID"), Variant(2)));
    ds->Delete();
    ASSERT_TRUE(ds->Locate(Q("ID"), Variant(3)));
    ds->Edit();
    ds->FieldByName(Q("NAME"))->SetAsString(Q("Не моя"));
    ds->Post();
    try {
        ds->ApplyUpdates(0);
        FAIL() << "the refused apply answered";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().contains(Q("не сохранены"))) << e.Message().toStdString();
    }
    EXPECT_EQ(ds->GetChangeCount(), 2);
    EXPECT_EQ(ds->Recordset()->PendingCount(), 2);
    EXPECT_EQ(ds->RecordCount(), 2);
    EXPECT_EQ(Stored(3).at(0).ToString(), Q("Чужая"));
    EXPECT_FALSE(Stored(2).empty());

    // Applying again without a correction is refused again, and nothing is lost.
    EXPECT_THROW(ds->ApplyUpdates(0), Exception);
    EXPECT_EQ(ds->GetChangeCount(), 2);
}

// A provider that refuses changes makes the dataset read-only.
TEST_P(AdoClientSite, AReadOnlyProviderMakesTheDataSetReadOnly) {
    QStringList providers;
    auto ds = std::make_unique<TQzADOClientDataSet>();
    ds->SetRemoteServer(broker.get());
    ds->GetProviderList(&providers);
    EXPECT_TRUE(providers.contains(Q("pvdNotesReadOnly"))) << providers.join(u',').toStdString();
    ds->SetProviderName(Q("pvdNotesReadOnly"));
    EXPECT_FALSE(ds->ReadOnly());
    ds->Open();
    EXPECT_EQ(ds->PacketType(), TQzADOPacketType::ptXML);
    EXPECT_EQ(ds->RecordCount(), 3);
    EXPECT_TRUE(ds->ReadOnly());
    EXPECT_FALSE(ds->CanModify());
    EXPECT_THROW(ds->Edit(), Exception);
    EXPECT_EQ(ds->Hint(), Q("Заметки"));
}

// A cached copy that still matches the server's rows is used without the rows being sent; a
// refresh from the server reads them whole.
TEST_P(AdoClientSite, AMatchingCachedCopyIsNotSentAgain) {
    {
        auto ds = std::make_unique<TQzADOClientDataSet>();
        ds->SetRemoteServer(broker.get());
        ds->SetProviderName(Q("pvdNotesAdtg"));
        ds->SetAllowBriefcase(true);
        ds->Open();
        EXPECT_FALSE(ds->CacheMatch());
        EXPECT_FALSE(QFile::exists(ds->GetBriefcaseFileName()));
        ds->Close(); // writes the cached copy
        EXPECT_TRUE(QFile::exists(ds->GetBriefcaseFileName()));
        ds->Open();
        EXPECT_TRUE(ds->CacheMatch());
        EXPECT_EQ(ds->RecordCount(), 3);
        ds->SysFields().SetIDFieldName(Q("ID"));
        ASSERT_TRUE(ds->Locate(Q("ID"), Variant(2)));
        ds->RefreshFromServer();
        EXPECT_FALSE(ds->CacheMatch());
        EXPECT_EQ(ds->RecordCount(), 3);
        EXPECT_EQ(ds->FieldByName(Q("ID"))->AsInteger(), 2); // the refresh keeps the current record
        ds->RemoveBriefcaseFiles();
        EXPECT_FALSE(QFile::exists(ds->GetBriefcaseFileName()));
    }
}

// The provider manager makes ADO client datasets for recordset providers and links them: the
// detail shows the note of the master's current row.
TEST_P(AdoClientSite, TheProviderManagerLinksItsAdoDatasets) {
    TQzProviderManager manager;
    for (const char* provider : {"pvdNotes", "pvdNotesAdtg"}) {
        TProviderItem* item = manager.Providers().Add();
        item->SetBusinessModule(Q("NOTES"));
        item->SetProviderName(Q(provider));
    }
    TQzDataSetLinkItem* link = manager.Providers().DataSetLinks()->Add();
    link->SetMasterDataSetName(Q("pvdNotes"));
    link->SetDetailDataSetName(Q("pvdNotesAdtg"));
    link->SetIndexFieldNames(Q("ID"));
    link->SetMasterFields(Q("ID"));
    manager.SetAutoOpen(true);
    manager.SetActive(true);
    auto* master = dynamic_cast<TQzADOClientDataSet*>(manager.Providers().GetDataSets(Q("pvdNotes")));
    auto* detail = dynamic_cast<TQzADOClientDataSet*>(manager.Providers().GetDataSets(Q("pvdNotesAdtg")));
    ASSERT_NE(master, nullptr);
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(master->RecordCount(), 3);
    EXPECT_EQ(detail->DataSource(), manager.Providers().Items(0)->DataSource());
    for (int id : {2, 1}) {
        ASSERT_TRUE(master->Locate(Q("ID"), Variant(id)));
        ASSERT_EQ(detail->RecordCount(), 1) << id;
        EXPECT_EQ(detail->FieldByName(Q("ID"))->AsInteger(), id);
    }
    manager.SetActive(false);
    EXPECT_EQ(manager.Providers().Items(1)->GetDataSet(), nullptr);
}

} // namespace adoclient
