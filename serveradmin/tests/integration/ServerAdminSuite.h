#pragma once
// The administration windows against the real ServerHost of a demo site of the test's own, its
// shop database on the engine of the parameter, the process's session logged in as the demo's
// administrator (or a seller where a test says so), the windows on the offscreen platform.
// Included once by the SQLite and once by the PostgreSQL test program.

#include "serveradmin/DataDictionary.h"
#include "serveradmin/ServerAdminTree.h"
#include "serveradmin/fmLockList.h"
#include "serveradmin/fmXMLTables.h"

#include <QComboBox>
#include "serveradmin/frmFramesUnit.h"

#include "support/SecondSession.h"
#include "support/SiteSession.h"

#include <catalogui/frDBIni.h>
#include <coreui/QzDialogAnswers.h>
#include <dataclient/QzClientDataSet.h>
#include <dataclient/ServerConnections.h>
#include <dataset/Fields.h>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>

namespace {

const QString AdminPassword = Q("admin-1");
const QString UserPassword = Q("продавец-1");
// A second connection whose password the console must never see.
const QByteArray ArchiveSection = "[ARCHIVE]\nConnectionString=Provider=PostgreSQL;host=archive password=s3cret-pw "
                                  "dbname=old\nHint=Архив\n";

inline void EnsureApplication() {
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "serveradmin_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    Q_UNUSED(app);
}

struct ServerAdminOnServer : ::testing::TestWithParam<SqlEngineTraits>, TSiteSession {
    void SetUp() override {
        EnsureApplication();
        if (GetParam().Engine == TSqlEngine::PostgreSQL) VORNA_OPEN_TEST_DATABASE(db, TSqlEngine::PostgreSQL);
        MakeSite(AdminPassword, UserPassword);
        site->Write(Q("Bin/dbconnect.ini"), site->Read(Q("Bin/dbconnect.ini")) + '\n' + ArchiveSection);
        StartSite(Q("SHOP=libDemoShop.so"));
        DeskClientSettings().SetValue(TDeskValue::AppDataDir, appData.path());
    }
    void TearDown() override { EndSession(HasFailure()); }

    void LogIn(const QString& user, const QString& password) {
        SetLoginService(std::make_shared<TCredentialsLogin>(user, password));
        ConnectSession();
    }

    static QStringList NodeIDs(TQzIniFilesTree& tree) {
        QStringList ids;
        for (TCustomQzContentNode* node = tree.GetFirstChild(tree.FolderNode()); node; node = tree.GetNextSibling(node))
            ids << node->GetID();
        return ids;
    }

    // The database frame of the administrator's tree, as its node opens it.
    static TfmDBIni* OpenDatabaseFrame(TQzIniFilesTree& tree, TfrmFrames& window) {
        window.Initialize(Node(tree, cmtDB));
        return dynamic_cast<TfmDBIni*>(window.Frame());
    }

    static TQzCfgModuleNode* Node(TQzIniFilesTree& tree, TQzCfgModuleNodeType type) {
        for (TCustomQzContentNode* node = tree.GetFirstChild(tree.FolderNode()); node; node = tree.GetNextSibling(node))
            if (auto* module = dynamic_cast<TQzCfgModuleNode*>(node); module && module->GetNodeType() == type)
                return module;
        return nullptr;
    }
};

TEST_P(ServerAdminOnServer, TheTreeShowsWhatTheSessionMayAdminister) {
    LogIn(Q("ivanova"), UserPassword);
    {
        TQzIniFilesTree tree;
        EXPECT_EQ(tree.FolderNode()->GetText(), ConnectionsAdminFolderCaption);
        EXPECT_EQ(tree.GetFirstChild(tree.FolderNode())->GetText(), Q("Демо"));
        // A seller does not get the server's files.
        QBuffer stream;
        stream.open(QIODevice::ReadWrite);
        int age = 0;
        EXPECT_ANY_THROW(session.GetStream(fdBin, DBIniName, &stream, age));
        EXPECT_EQ(stream.size(), 0);
    }
    DoDisconnect();
    LogIn(Q("admin"), AdminPassword);
    TQzIniFilesTree tree;
    EXPECT_EQ(tree.FolderNode()->GetText(), Q(" Демо "));
    const QStringList ids = NodeIDs(tree);
    EXPECT_EQ(ids, (QStringList{Q("{7625AF26-5548-4961-8FC9-6A332B380B41}"), Q("{7625AF26-5548-4961-8FC9-6A332B380B42}"),
                                Q("{7625AF26-5548-4961-8FC9-6A332B380B43}"), Q("{7625AF26-5548-4961-8FC9-6A332B380B44}"),
                                Q("{7625AF26-5548-4961-8FC9-6A332B380B45}"), Q("{7625AF26-5548-4961-8FC9-6A332B380B46}")}));
    tree.Build();
    EXPECT_EQ(NodeIDs(tree), ids);
    // The administrator's copy of the connections holds no password.
    QStringList lines;
    tree.DBIni().GetStrings(lines);
    EXPECT_FALSE(lines.join(u'\n').contains(Q("s3cret-pw")));
    EXPECT_EQ(tree.DBIni().ReadString(Q("ARCHIVE"), Q("Hint"), QString()), Q("Архив"));
}

TEST_P(ServerAdminOnServer, TheDatabaseFrameSavesAHintAndKeepsThePassword) {
    LogIn(Q("admin"), AdminPassword);
    TQzIniFilesTree tree;
    TfrmFrames window;
    TfmDBIni* frame = OpenDatabaseFrame(tree, window);
    ASSERT_NE(frame, nullptr);
    auto entry = std::find_if(frame->Entries().begin(), frame->Entries().end(),
                              [](const TDBEntry& e) { return e.Name == Q("ARCHIVE"); });
    ASSERT_NE(entry, frame->Entries().end());
    entry->Hint = Q("Архив за прошлые годы");
    frame->DoChange(frame);
    ASSERT_TRUE(window.Unsaved());
    EXPECT_TRUE(window.DoSaveData());
    EXPECT_FALSE(window.Unsaved());
    const QString stored = QString::fromUtf8(site->Read(Q("Bin/dbconnect.ini")));
    EXPECT_TRUE(stored.contains(Q("Hint=Архив за прошлые годы"))) << stored.toStdString();
    EXPECT_TRUE(stored.contains(Q("password=s3cret-pw"))) << stored.toStdString();
    EXPECT_EQ(QFile::permissions(site->Path(Q("Bin/dbconnect.ini"))) &
                  (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions());

    // A seller's session is refused the file, and a write of it.
    DoDisconnect();
    LogIn(Q("ivanova"), UserPassword);
    QBuffer stream;
    stream.open(QIODevice::ReadWrite);
    int age = 0;
    EXPECT_ANY_THROW(session.GetStream(fdBin, DBIniName, &stream, age));
    stream.write("[X]\n");
    EXPECT_ANY_THROW(session.PutStream(fdBin, DBIniName, &stream));
    EXPECT_EQ(QString::fromUtf8(site->Read(Q("Bin/dbconnect.ini"))), stored);
}

TEST_P(ServerAdminOnServer, ARefusedSaveKeepsTheChanges) {
    LogIn(Q("admin"), AdminPassword);
    TQzIniFilesTree tree;
    TfrmFrames window;
    TfmDBIni* frame = OpenDatabaseFrame(tree, window);
    ASSERT_NE(frame, nullptr);
    frame->Entries().front().Hint = Q("не дойдет");
    frame->DoChange(frame);
    QStringList before;
    tree.DBIni().GetStrings(before);
    // The server's file cannot be replaced: a folder stands in its place now (whoever runs the
    // test, root included).
    const QString file = site->Path(Q("Bin/dbconnect.ini"));
    ASSERT_TRUE(QFile::remove(file));
    ASSERT_TRUE(QDir().mkdir(file));
    TQzDialogAnswerScope answers({TQzDialogAnswer::Enter()});
    const bool saved = window.DoSaveData();
    EXPECT_FALSE(saved);
    EXPECT_TRUE(window.Unsaved());
    ASSERT_EQ(answers.Requests().size(), 1u);
    EXPECT_TRUE(answers.Requests()[0].Text.startsWith(Q("Изменения не сохранены на сервере"))) <<
        answers.Requests()[0].Text.toStdString();
    QStringList after;
    tree.DBIni().GetStrings(after);
    EXPECT_EQ(after, before);
}

TEST_P(ServerAdminOnServer, LocksAreListedAndReleased) {
    LogIn(Q("admin"), AdminPassword);
    TSecondSession otherAdmin(Q("admin"), AdminPassword);
    TSecondSession seller(Q("ivanova"), UserPassword);
    ASSERT_TRUE(otherAdmin.Lock(Q("КАТАЛОГ-1")));
    ASSERT_TRUE(seller.Lock(Q("КАТАЛОГ-2")));
    ASSERT_TRUE(otherAdmin.Lock(Q("КАТАЛОГ-3")));
    TfrmLockList window;
    const auto names = [&] {
        QStringList listed;
        TQzClientDataSet& locks = *window.cdsLockList();
        for (locks.First(); !locks.Eof(); locks.Next())
            listed << locks.FieldByName(Q("Name"))->AsString();
        return listed;
    };
    EXPECT_EQ(names(), (QStringList{Q("КАТАЛОГ-1"), Q("КАТАЛОГ-2"), Q("КАТАЛОГ-3")}));
    TQzDialogAnswerScope answers({TQzDialogAnswer::Enter(), TQzDialogAnswer::Enter(), TQzDialogAnswer::Enter()});
    // A lock of the administrator's other session goes.
    window.cdsLockList()->First();
    window.ReleaseCurrentLock();
    EXPECT_EQ(names(), (QStringList{Q("КАТАЛОГ-2"), Q("КАТАЛОГ-3")}));
    // A seller's lock stays.
    window.cdsLockList()->First();
    window.ReleaseCurrentLock();
    EXPECT_EQ(names(), (QStringList{Q("КАТАЛОГ-2"), Q("КАТАЛОГ-3")}));
    // One released meanwhile: the list is just reloaded.
    window.cdsLockList()->Last();
    ASSERT_TRUE(otherAdmin.Unlock(Q("КАТАЛОГ-3")));
    window.ReleaseCurrentLock();
    EXPECT_EQ(names(), (QStringList{Q("КАТАЛОГ-2")}));
    ASSERT_EQ(answers.Requests().size(), 3u);
    EXPECT_EQ(answers.Requests()[0].Text, Q("Снять блокировку КАТАЛОГ-1?"));
}

TEST_P(ServerAdminOnServer, TheDictionarySyncsWithTheDatabaseAndIsWrittenOnTheServer) {
    LogIn(Q("admin"), AdminPassword);
    TQzDialogAnswerScope answers({TQzDialogAnswer::Enter(), TQzDialogAnswer::Enter(), TQzDialogAnswer::Enter()});
    // The connection's dictionary file: none on the server yet (the demo site brings one for the
    // forms editor).
    QFile::remove(site->Path(Q("DB/DEMO.xml")));
    TfrmXMLTables window;
    window.DBList()->setCurrentText(Q("DEMO"));
    window.btDBListChange();
    EXPECT_EQ(window.FileName(), Q("DEMO.xml"));
    EXPECT_TRUE(window.cdsTables()->IsEmpty());
    window.ImportFromDB(Q("GetTableNames"));
    TQzClientDataSet& tables = *window.cdsTables();
    const int count = tables.RecordCount();
    EXPECT_GT(count, 0);
    // The shop's tables are there with their fields in the database's order.
    ASSERT_TRUE(tables.Locate(Q("NAME"), Variant(Q("GOODS")), TLocateOptions(loCaseInsensitive)));
    EXPECT_FALSE(DictionaryFieldNames(tables).isEmpty());
    ASSERT_TRUE(window.SaveXML());
    EXPECT_EQ(tables.ChangeCount(), 0);
    // Twice changes nothing.
    window.ImportFromDB(Q("GetTableNames"));
    EXPECT_EQ(tables.ChangeCount(), 0);
    EXPECT_EQ(tables.RecordCount(), count);

    // The server's file reads back as the window wrote it.
    TClientDataSet stored;
    stored.LoadFromFile(site->Path(Q("DB/DEMO.xml")));
    EXPECT_EQ(stored.RecordCount(), count);
}

} // namespace
