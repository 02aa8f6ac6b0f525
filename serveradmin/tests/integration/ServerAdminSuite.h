#pragma once
// The administration windows against the real ServerHost of a demo site of the test's own, its
// shop database on the engine of the parameter, the process's session logged in as the demo's
// administrator (or a seller where a test says so), the windows on the offscreen platform.
// Included once by the SQLite and once by the PostgreSQL test program.

#include "serveradmin/DataDictionary.h"
#include "serveradmin/ServerAdminTree.h"
#include "serveradmin/fmLockList.h"
#include "serveradmin/fmXMLTables.h"
#include "serveradmin/dmProfile.h"
#include "serveradmin/frmNumeratorsUnit.h"
#include "serveradmin/frmProfilesUnit.h"
#include "serveradmin/frmUsersUnit.h"

#include <QComboBox>
#include "serveradmin/frmFramesUnit.h"

#include "support/SecondSession.h"
#include "support/SiteSession.h"

#include <catalog/QzContents.h>
#include <catalog/QzContentsRoot.h>
#include <catalogui/fmUserDialog.h>
#include <corelib/QzTreeProfiles.h>
#include <catalogui/frDBIni.h>
#include <srvcore/SecurityDefs.h>
#include <coreui/QzDialogAnswers.h>
#include <dataclient/QzClientDataSet.h>
#include <dataclient/ServerConnections.h>
#include <ctrlkit/QzDBGrid.h>
#include <dataset/Fields.h>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QCheckBox>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSet>
#include <QSpinBox>
#include <QTreeWidget>
#include <srvcore/ServerIntf.h>
#include <rpc/Dispatch.h>
#include <script/DCScripter.h>
#include <srvcore/CounterRules.h>

#include <map>
#include <thread>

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
    void TearDown() override {
        // The shared security tables belong to this test's server.
        FreeProfileData();
        EndSession(HasFailure());
    }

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

    // A counter call of the process's session.
    static QString CounterOnServer(const QString& method, const QString& code) {
        const auto server = GetBrokerEntry()->GetAppServer().ToInterface<IDispatch>();
        return VarToStr(DispatchCall(*server, method, {TDispArg(Variant(code))}));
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
    // One released meanwhile: the list is just reloaded.
    window.cdsLockList()->Last();
    ASSERT_TRUE(otherAdmin.Unlock(Q("КАТАЛОГ-3")));
    window.ReleaseCurrentLock();
    EXPECT_EQ(names(), (QStringList{Q("КАТАЛОГ-2")}));
    // The administrator releases a seller's lock as well, and she may take it again.
    window.cdsLockList()->First();
    window.ReleaseCurrentLock();
    EXPECT_EQ(names(), QStringList());
    EXPECT_TRUE(seller.Lock(Q("КАТАЛОГ-2")));
    ASSERT_EQ(answers.Requests().size(), 3u);
    EXPECT_EQ(answers.Requests()[0].Text, Q("Снять блокировку КАТАЛОГ-1?"));
}

// The lock list opened by one who does not administer the server (a catalog node may name its
// class): another user's lock stays, her own lock of another session goes.
TEST_P(ServerAdminOnServer, TheLockListOfASellerReleasesOnlyHerOwnLocks) {
    LogIn(Q("ivanova"), UserPassword);
    TSecondSession admin(Q("admin"), AdminPassword);
    TSecondSession sellersOther(Q("ivanova"), UserPassword);
    ASSERT_TRUE(admin.Lock(Q("КАТАЛОГ-1")));
    ASSERT_TRUE(sellersOther.Lock(Q("КАТАЛОГ-2")));
    TfrmLockList window;
    TQzDialogAnswerScope answers({TQzDialogAnswer::Enter(), TQzDialogAnswer::Enter()});
    window.cdsLockList()->First();
    window.ReleaseCurrentLock();
    EXPECT_EQ(window.cdsLockList()->RecordCount(), 2);
    window.cdsLockList()->Last();
    window.ReleaseCurrentLock();
    ASSERT_EQ(window.cdsLockList()->RecordCount(), 1);
    EXPECT_EQ(window.cdsLockList()->FieldByName(Q("Name"))->AsString(), Q("КАТАЛОГ-1"));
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
    // Oracle's listing names no table on this engine: the user is told, the dictionary stays.
    {
        TQzDialogAnswerScope oracle({TQzDialogAnswer::Enter(), TQzDialogAnswer::Enter()});
        window.ImportFromDB(Q("GetORATableNames"));
        ASSERT_EQ(oracle.Requests().size(), 2u);
        EXPECT_EQ(oracle.Requests()[1].Text, Q("База данных не назвала ни одной таблицы: каталог не изменен."));
    }
    EXPECT_EQ(tables.ChangeCount(), 0);
    EXPECT_EQ(tables.RecordCount(), count);

    // The server's file reads back as the window wrote it.
    TClientDataSet stored;
    stored.LoadFromFile(site->Path(Q("DB/DEMO.xml")));
    EXPECT_EQ(stored.RecordCount(), count);
}

// Each described table of the dictionary with its description, key and options, and its fields in
// NUM order with caption, type and format: what the administrator wrote there.
std::map<QString, QStringList> Descriptions(TCustomClientDataSet& tables) {
    std::map<QString, QStringList> described;
    TDataSet& fields = *DictionaryFields(tables);
    const auto text = [](TDataSet& row, std::initializer_list<const char*> names) {
        QStringList values;
        for (const char* name : names)
            values << row.FieldByName(QString::fromLatin1(name))->AsString();
        return values.join(u'|');
    };
    for (tables.First(); !tables.Eof(); tables.Next()) {
        QStringList& lines = described[tables.FieldByName(Q("NAME"))->AsString()];
        lines << text(tables, {"DESCR", "KEYFIELD", "USEGUIDKEY", "USEPARTITIONS", "USEPERMISSIONS", "USEPOSTING"});
        std::map<int, QString> byNumber;
        for (fields.First(); !fields.Eof(); fields.Next())
            byNumber[fields.FieldByName(Q("NUM"))->AsInteger()] =
                text(fields, {"NAME", "CAPTION", "TYPE", "DDLTYPE", "DBTABLES_NAME"});
        for (const auto& [number, line] : byNumber)
            lines << QString::number(number) + u' ' + line;
    }
    return described;
}

// The demo's dictionary synchronised with the shop's database, whose engine may spell the names
// in its own letter case (PostgreSQL folds them to lower case), keeps every table's description,
// key and options and every field's caption, type and format; a field the database lacks is
// named in a question, and "Нет" keeps it.
TEST_P(ServerAdminOnServer, TheDemoDictionaryKeepsItsDescriptionsThroughASync) {
    // The site's dictionary describes a field the database does not have.
    {
        TClientDataSet demo;
        demo.LoadFromFile(site->Path(Q("DB/DEMO.xml")));
        ASSERT_TRUE(demo.Locate(Q("NAME"), Variant(Q("goods"))));
        TDataSet& fields = *DictionaryFields(demo);
        const int last = fields.RecordCount();
        fields.Append();
        fields.FieldByName(Q("NAME"))->SetAsString(Q("GHOST"));
        fields.FieldByName(Q("DBTABLES_NAME"))->SetAsString(Q("goods"));
        fields.FieldByName(Q("NUM"))->SetAsInteger(last + 1);
        fields.FieldByName(Q("CAPTION"))->SetAsString(Q("Призрак"));
        fields.Post();
        demo.MergeChangeLog();
        demo.SaveToFile(site->Path(Q("DB/DEMO.xml")), TDataPacketFormat::dfXML);
    }
    LogIn(Q("admin"), AdminPassword);
    TfrmXMLTables window;
    // The page opens on the site's only shop connection, its dictionary loaded.
    EXPECT_EQ(window.DBList()->currentText(), Q("DEMO"));
    EXPECT_EQ(window.ConnectionName(), Q("DEMO"));
    EXPECT_EQ(window.FileName(), Q("DEMO.xml"));
    TQzClientDataSet& tables = *window.cdsTables();
    const std::map<QString, QStringList> before = Descriptions(tables);
    ASSERT_EQ(before.count(Q("MDDOCS")), 1u);
    ASSERT_EQ(before.at(Q("goods")).size(), 11) << before.at(Q("goods")).join(u'\n').toStdString();

    TQzDialogAnswerScope answers({TQzDialogAnswer::Enter(), TQzDialogAnswer::Press(Q("Нет")),
                                  TQzDialogAnswer::Enter(), TQzDialogAnswer::Enter(), TQzDialogAnswer::Press(Q("Нет"))});
    window.ImportFromDB(Q("GetTableNames"));
    ASSERT_EQ(answers.Requests().size(), 2u);
    const QString question = answers.Requests()[1].Text;
    EXPECT_TRUE(question.contains(Q("в таблице «goods»: GHOST"))) << question.toStdString();
    EXPECT_EQ(question.count(u'«'), 2) << question.toStdString();
    ASSERT_TRUE(window.SaveXML());

    // The file the server holds now describes all it described before, as it did.
    TClientDataSet stored;
    stored.LoadFromFile(site->Path(Q("DB/DEMO.xml")));
    const std::map<QString, QStringList> after = Descriptions(stored);
    for (const auto& [table, lines] : before) {
        ASSERT_EQ(after.count(table), 1u) << table.toStdString();
        EXPECT_EQ(after.at(table).join(u'\n').toStdString(), lines.join(u'\n').toStdString());
    }
    // Once more with the same answer: nothing to save.
    window.ImportFromDB(Q("GetTableNames"));
    EXPECT_EQ(tables.ChangeCount(), 0);
    EXPECT_EQ(answers.Requests().size(), 5u);

    // A save the server refuses says why and keeps the edit for the next save.
    ASSERT_TRUE(tables.Locate(Q("NAME"), Variant(Q("goods"))));
    tables.Edit();
    tables.FieldByName(Q("DESCR"))->SetAsString(Q("Товары магазина"));
    tables.Post();
    const QString serverFile = site->Path(Q("DB/DEMO.xml"));
    ASSERT_TRUE(QFile::remove(serverFile));
    ASSERT_TRUE(QDir().mkdir(serverFile));
    TQzDialogAnswerScope refusal({TQzDialogAnswer::Enter(), TQzDialogAnswer::Enter(), TQzDialogAnswer::Enter()});
    EXPECT_FALSE(window.SaveXML());
    ASSERT_EQ(refusal.Requests().size(), 2u);
    EXPECT_TRUE(refusal.Requests()[1].Text.startsWith(Q("Файл \"DEMO.xml\" не записан на сервер: ")))
        << refusal.Requests()[1].Text.toStdString();
    EXPECT_FALSE(refusal.Requests()[1].Text.contains(site->Path(QString()))) << refusal.Requests()[1].Text.toStdString();
    EXPECT_FALSE(QString(refusal.Requests()[1].Text).remove(Q("DEMO.xml")).contains(QRegularExpression(Q("[A-Za-z]{2,}"))))
        << refusal.Requests()[1].Text.toStdString();
    EXPECT_GT(tables.ChangeCount(), 0);
    ASSERT_TRUE(QDir().rmdir(serverFile));
    ASSERT_TRUE(window.SaveXML());
    TClientDataSet saved;
    saved.LoadFromFile(serverFile);
    ASSERT_TRUE(saved.Locate(Q("NAME"), Variant(Q("goods"))));
    EXPECT_EQ(saved.FieldByName(Q("DESCR"))->AsString(), Q("Товары магазина"));
}

// The demo's numerator module steps its counters on the server: each step one transaction under
// one lock, so sessions stepping at once never share a value.
TEST_P(ServerAdminOnServer, TwoSessionsSteppingOneCounterGetDistinctValues) {
    LogIn(Q("admin"), AdminPassword);
    constexpr int Steps = 1000;
    QStringList issued[2];
    std::string failures[2];
    const auto stepper = [&](int which) {
        try {
            TSecondSession own(which == 0 ? Q("admin") : Q("ivanova"), which == 0 ? AdminPassword : UserPassword);
            for (int i = 0; i < Steps; ++i)
                issued[which] << own.Call(Q("NextCounter"), {Q("ORDER")});
        } catch (const std::exception& e) {
            failures[which] = e.what();
        }
    };
    std::thread first(stepper, 0);
    std::thread second(stepper, 1);
    first.join();
    second.join();
    ASSERT_EQ(failures[0], std::string());
    ASSERT_EQ(failures[1], std::string());
    QSet<QString> values;
    for (const QStringList& list : issued)
        for (const QString& value : list)
            values.insert(value);
    EXPECT_EQ(values.size(), 2 * Steps);
    EXPECT_FALSE(values.contains(QString()));
    EXPECT_EQ(CounterOnServer(Q("GetCounter"), Q("ORDER")), QString::number(2 * Steps));
    // The series built on it takes the next value.
    EXPECT_EQ(session.NextNumerator(Q("ORDERNO")), Q("З-%1").arg(2 * Steps + 1));
}

TEST_P(ServerAdminOnServer, TheCountersEditorShowsWhatTheServerIssues) {
    LogIn(Q("admin"), AdminPassword);
    TNumeratorScriptFunctions functions;
    const auto script = [](const QString& expression) {
        TDCScripter engine;
        return engine.Evaluate(expression).ToString();
    };
    // No editor open: the script functions give "".
    EXPECT_EQ(script(Q("NextCounter('ORDER')")), QString());
    EXPECT_EQ(script(Q("GetCounter('ORDER')")), QString());
    {
        TfrmNumerators window;
        TQzClientDataSet& counters = *window.cdsCounters();
        ASSERT_TRUE(counters.Locate(CounterFields::Code, Variant(Q("ORDER"))));
        EXPECT_EQ(window.NextCounter(Q("ORDER")), Q("1"));
        EXPECT_EQ(script(Q("NextCounter('ORDER')")), Q("2"));
        EXPECT_EQ(script(Q("GetCounter('ORDER')")), Q("2"));
        // The copy only shows the issued values: nothing is pending.
        EXPECT_EQ(counters.ChangeCount(), 0);
        EXPECT_EQ(window.GetCounter(Q("ORDER")), Q("2"));
        EXPECT_EQ(window.NextNumerator(Q("ORDERNO")), Q("З-3"));

        // A system counter is neither listed nor found.
        counters.Append();
        window.sfmCounter()->edCode->setText(Q("SYS"));
        window.sfmCounter()->edName->setText(Q("Системный"));
        window.sfmCounter()->edCurrentValue->setText(Q("41"));
        window.sfmCounter()->seIncrement->setValue(1);
        window.sfmCounter()->cbSystem->setChecked(true);
        window.EditPostCounter(*window.sfmCounter());
        ASSERT_TRUE(window.SaveData());
        EXPECT_FALSE(counters.Locate(CounterFields::Code, Variant(Q("SYS"))));
        EXPECT_EQ(window.NextCounter(Q("SYS")), QString());
        EXPECT_EQ(window.GetCounter(Q("SYS")), QString());
        EXPECT_EQ(script(Q("GetCounter('SYS')")), QString());
        EXPECT_EQ(CounterOnServer(Q("NextCounter"), Q("SYS")), QString());
        EXPECT_EQ(CounterOnServer(Q("GetCounter"), Q("ORDER")), Q("3"));

        // A save of a table the server changed since it was loaded is refused; the changes stay.
        ASSERT_TRUE(counters.Locate(CounterFields::Code, Variant(Q("ORDER"))));
        counters.Edit();
        counters.FieldByName(CounterFields::Name)->SetAsString(Q("Заказы"));
        counters.Post();
        TSecondSession seller(Q("ivanova"), UserPassword);
        EXPECT_EQ(seller.Call(Q("NextCounter"), {Q("ORDER")}), Q("4"));
        TQzDialogAnswerScope answers({TQzDialogAnswer::Escape()});
        EXPECT_FALSE(window.SaveData());
        ASSERT_EQ(answers.Requests().size(), 1u);
        EXPECT_TRUE(answers.Requests()[0].Text.contains(Q("изменена на сервере"))) <<
            answers.Requests()[0].Text.toStdString();
        EXPECT_GT(counters.ChangeCount(), 0);
        // The counter was not set back by the refused save.
        EXPECT_EQ(CounterOnServer(Q("GetCounter"), Q("ORDER")), Q("4"));
        window.LoadData();
        EXPECT_EQ(window.GetCounter(Q("ORDER")), Q("4"));
        EXPECT_EQ(counters.ChangeCount(), 0);
    }
    EXPECT_EQ(script(Q("NextCounter('ORDER')")), QString());
}

// A step changes the counters table on the server. Asked for while edits are pending, it offers
// to save them first: No steps nothing and keeps them, Yes saves and then steps; either way the
// next save is taken and no edit is lost.
TEST_P(ServerAdminOnServer, SteppingWithPendingEditsSavesThemFirst) {
    LogIn(Q("admin"), AdminPassword);
    TfrmNumerators window;
    TQzClientDataSet& counters = *window.cdsCounters();
    const auto rename = [&](const QString& name) {
        ASSERT_TRUE(counters.Locate(CounterFields::Code, Variant(Q("ORDER"))));
        counters.Edit();
        counters.FieldByName(CounterFields::Name)->SetAsString(name);
        counters.Post();
    };
    const auto nameOnServer = [&] {
        TfrmNumerators reader;
        reader.cdsCounters()->Locate(CounterFields::Code, Variant(Q("ORDER")));
        return reader.cdsCounters()->FieldByName(CounterFields::Name)->AsString();
    };
    rename(Q("Заказы магазина"));
    {
        TQzDialogAnswerScope answers({TQzDialogAnswer::Press(Q("Нет"))});
        window.Action(Q("actGetCounter"))->trigger();
        ASSERT_EQ(answers.Requests().size(), 1u);
        EXPECT_TRUE(answers.Requests()[0].Text.contains(Q("несохраненные изменения")))
            << answers.Requests()[0].Text.toStdString();
    }
    EXPECT_EQ(CounterOnServer(Q("GetCounter"), Q("ORDER")), QString());
    EXPECT_GT(counters.ChangeCount(), 0);
    {
        TQzDialogAnswerScope answers({TQzDialogAnswer::Press(Q("Да")), TQzDialogAnswer::Enter()});
        window.Action(Q("actGetCounter"))->trigger();
        ASSERT_EQ(answers.Requests().size(), 2u);
        EXPECT_EQ(answers.Requests()[1].Text, Q("Новое значение счетчика «Заказы магазина»: 1."));
    }
    EXPECT_EQ(CounterOnServer(Q("GetCounter"), Q("ORDER")), Q("1"));
    EXPECT_EQ(nameOnServer(), Q("Заказы магазина"));
    EXPECT_EQ(counters.ChangeCount(), 0);
    EXPECT_EQ(window.GetCounter(Q("ORDER")), Q("1"));

    // The series steps counters too; then an edit after the step is saved, not refused.
    rename(Q("Заказы"));
    {
        TQzDialogAnswerScope answers({TQzDialogAnswer::Press(Q("Да")), TQzDialogAnswer::Enter()});
        window.grdNumerators()->setFocus();
        window.Action(Q("actGetNumerator"))->trigger();
        ASSERT_EQ(answers.Requests().size(), 2u);
        EXPECT_TRUE(answers.Requests()[1].Text.endsWith(Q("З-2."))) << answers.Requests()[1].Text.toStdString();
    }
    rename(Q("Заказы за год"));
    TQzDialogAnswerScope none(std::vector<TQzDialogAnswer>{});
    ASSERT_TRUE(window.SaveData());
    EXPECT_TRUE(none.Requests().empty());
    EXPECT_EQ(nameOnServer(), Q("Заказы за год"));
    EXPECT_EQ(CounterOnServer(Q("GetCounter"), Q("ORDER")), Q("2"));
}

TEST_P(ServerAdminOnServer, TheUsersWindowKeepsPasswordsOnTheServer) {
    LogIn(Q("admin"), AdminPassword);
    TfrmUsers window;
    TQzClientDataSet& users = *ProfileData().cdsUsers();
    ASSERT_TRUE(users.Active());
    // The administrator's table carries no password values.
    for (users.First(); !users.Eof(); users.Next())
        EXPECT_TRUE(users.FieldByName(Q("Password"))->IsNull()) << users.FieldByName(Q("Name"))->AsString().toStdString();

    // A new user: weight -1, every day; the typed password reaches the server as a hash.
    TUserParams shown;
    window.ShowDialog = [&](TUserParams& params, bool isAdmin) {
        shown = params;
        EXPECT_FALSE(isAdmin);
        params.Name = Q("petrov");
        params.Password = Q("петров-1");
        params.PasswordChanged = true;
        return true;
    };
    window.Action(Q("actNewUser"))->trigger();
    EXPECT_EQ(shown.Weight, -1);
    EXPECT_EQ(shown.DayFlags, 127);
    EXPECT_TRUE(shown.Password.isEmpty());
    ASSERT_TRUE(window.SaveUsers());
    EXPECT_NO_THROW(TSecondSession(Q("petrov"), Q("петров-1")));

    // An edit without a typed password keeps the stored one; the dialog shows none.
    ASSERT_TRUE(users.Locate(Q("Name"), Variant(Q("ivanova"))));
    window.ShowDialog = [&](TUserParams& params, bool) {
        shown = params;
        params.Hint = Q("Продавец зала");
        params.PasswordChanged = false;
        return true;
    };
    window.Action(Q("actEditUser"))->trigger();
    EXPECT_TRUE(shown.Password.isEmpty());
    ASSERT_TRUE(window.SaveUsers());
    EXPECT_NO_THROW(TSecondSession(Q("ivanova"), UserPassword));
    window.RefreshUsers();
    ASSERT_TRUE(users.Locate(Q("Name"), Variant(Q("ivanova"))));
    EXPECT_EQ(users.FieldByName(Q("Hint"))->AsString(), Q("Продавец зала"));

    // The built-in administrator cannot be deleted; editing him stores no day restriction.
    for (users.First(); !users.Eof() && !TfrmUsers::IsAdmin(); users.Next()) {
    }
    ASSERT_TRUE(TfrmUsers::IsAdmin());
    EXPECT_FALSE(window.Action(Q("actDeleteUser"))->isEnabled());
    window.ShowDialog = [](TUserParams& params, bool isAdmin) {
        EXPECT_TRUE(isAdmin);
        params.DayFlags = 3;
        return true;
    };
    window.Action(Q("actEditUser"))->trigger();
    EXPECT_TRUE(users.FieldByName(Q("DayFlags"))->IsNull());
    ASSERT_TRUE(window.SaveUsers());
    EXPECT_NO_THROW(TSecondSession(Q("admin"), AdminPassword));
}

// Changes not yet on the server show as such (rows in italics, the note, the caption, the save
// command), and every way out settles them: "Нет" drops them (the shared table shows what the
// server holds), "Отмена" keeps them, "Да" saves; a new login with changes pending offers to save
// them instead of loading over them.
TEST_P(ServerAdminOnServer, TheUsersWindowShowsAndSettlesWhatIsNotSaved) {
    LogIn(Q("admin"), AdminPassword);
    TfrmUsers window;
    TQzClientDataSet& users = *ProfileData().cdsUsers();
    QAction* save = window.Action(Q("actSave"));
    const auto italic = [&](const QString& name) {
        TDataSetModel* model = window.Grid()->Model();
        for (int row = 0; row < model->rowCount(); ++row) {
            if (model->Value(row, 0).ToString() != name) continue;
            TQzDrawCellArgs args;
            args.Node = row;
            args.ColumnIndex = 1;
            window.Grid()->DoDrawCell(args);
            return args.Font.italic();
        }
        ADD_FAILURE() << "no row " << name.toStdString();
        return false;
    };
    EXPECT_FALSE(save->isEnabled());
    EXPECT_TRUE(window.PendingNote()->isHidden());
    EXPECT_EQ(window.windowTitle(), Q("Пользователи"));

    bool passwordStored = true;
    window.ShowDialog = [&](TUserParams& params, bool) {
        passwordStored = params.PasswordStored;
        params.Name = Q("petrov");
        params.Password = Q("петров-1");
        params.PasswordChanged = true;
        return true;
    };
    window.Action(Q("actNewUser"))->trigger();
    EXPECT_FALSE(passwordStored) << "a new account has no password to keep";
    ASSERT_TRUE(users.Locate(Q("Name"), Variant(Q("ivanova"))));
    window.ShowDialog = [](TUserParams& params, bool) {
        params.Hint = Q("Старший продавец");
        return true;
    };
    window.Action(Q("actEditUser"))->trigger();
    ASSERT_TRUE(users.Locate(Q("Name"), Variant(Q("smirnov"))));
    {
        TQzDialogAnswerScope answers({TQzDialogAnswer::Press(Q("Да"))});
        window.Action(Q("actDeleteUser"))->trigger();
    }
    EXPECT_EQ(window.PendingUsers(), (QStringList{Q("изменен «ivanova»"), Q("новый «petrov»"), Q("удален «smirnov»")}));
    EXPECT_TRUE(save->isEnabled());
    EXPECT_FALSE(window.PendingNote()->isHidden());
    EXPECT_TRUE(window.PendingNote()->text().contains(Q("новый «petrov»"))) << window.PendingNote()->text().toStdString();
    EXPECT_EQ(window.windowTitle(), Q("Пользователи (изменения не сохранены)"));
    EXPECT_TRUE(italic(Q("petrov")));
    EXPECT_TRUE(italic(Q("ivanova")));
    EXPECT_FALSE(italic(Q("admin")));

    // "Отмена" stays with the changes; "Нет" drops them.
    {
        TQzDialogAnswerScope answers({TQzDialogAnswer::Press(Q("Отмена"))});
        EXPECT_FALSE(window.SettleUnsavedWork());
        ASSERT_EQ(answers.Requests().size(), 1u);
        EXPECT_EQ(answers.Requests()[0].Text, Q("Сохранить произведенные изменения?"));
    }
    EXPECT_TRUE(window.HasChanges());
    {
        TQzDialogAnswerScope answers({TQzDialogAnswer::Press(Q("Нет"))});
        EXPECT_TRUE(window.SettleUnsavedWork());
    }
    EXPECT_FALSE(window.HasChanges());
    EXPECT_FALSE(users.Locate(Q("Name"), Variant(Q("petrov"))));
    ASSERT_TRUE(users.Locate(Q("Name"), Variant(Q("smirnov"))));
    ASSERT_TRUE(users.Locate(Q("Name"), Variant(Q("ivanova"))));
    EXPECT_NE(users.FieldByName(Q("Hint"))->AsString(), Q("Старший продавец"));
    EXPECT_FALSE(save->isEnabled());
    EXPECT_EQ(window.windowTitle(), Q("Пользователи"));

    // Pending when the session is made again: offered, and saved on "Да".
    window.ShowDialog = [](TUserParams& params, bool) {
        params.Name = Q("petrov");
        params.Password = Q("петров-1");
        params.PasswordChanged = true;
        return true;
    };
    window.Action(Q("actNewUser"))->trigger();
    {
        TQzDialogAnswerScope answers({TQzDialogAnswer::Press(Q("Да"))});
        LogIn(Q("admin"), AdminPassword);
        QCoreApplication::processEvents();
        ASSERT_EQ(answers.Requests().size(), 1u);
        EXPECT_TRUE(answers.Requests()[0].Text.contains(Q("новый «petrov»"))) << answers.Requests()[0].Text.toStdString();
    }
    EXPECT_FALSE(window.HasChanges());
    EXPECT_NO_THROW(TSecondSession(Q("petrov"), Q("петров-1")));
    ASSERT_TRUE(users.Locate(Q("Name"), Variant(Q("petrov"))));

    // A save that cannot reach the server (it stopped) is told, and keeps the changes and the
    // user where he is.
    window.ShowDialog = [](TUserParams& params, bool) {
        params.Name = Q("kozlov");
        return true;
    };
    window.Action(Q("actNewUser"))->trigger();
    ASSERT_EQ(site->Stop(), 0);
    {
        TQzDialogAnswerScope answers({TQzDialogAnswer::Press(Q("Да")), TQzDialogAnswer::Enter()});
        EXPECT_FALSE(window.SettleUnsavedWork());
        EXPECT_EQ(answers.Requests().size(), 2u);
    }
    EXPECT_EQ(window.PendingUsers(), QStringList{Q("новый «kozlov»")});
}

TEST_P(ServerAdminOnServer, TheProfilesWindowTicksMembersOfARoleAndKeepsItsCatalogs) {
    LogIn(Q("admin"), AdminPassword);
    TfrmProfiles window;
    ASSERT_GT(window.UserRowCount(), 0);
    int seller = -1;
    for (int row = 0; row < window.UserRowCount(); ++row) {
        EXPECT_NE(window.UserRowName(row), Q("admin")) << "the built-in administrator is not offered";
        if (window.UserRowName(row) == Q("ivanova")) seller = row;
    }
    ASSERT_GE(seller, 0);
    // No role selected: nothing can be ticked.
    window.SelectNode(nullptr);
    EXPECT_EQ(window.UserRowState(seller), Qt::PartiallyChecked);
    EXPECT_FALSE(window.SetUserRowChecked(seller, true));
    auto* enterprise = dynamic_cast<TQzProfileNode*>(window.ProfilesTree().GetFirst());
    ASSERT_NE(enterprise, nullptr);
    // The store's own enterprise reads in Russian, as every enterprise the tree shows.
    QStringList enterprises;
    for (int i = 0; i < window.ProfilesView()->topLevelItemCount(); ++i)
        enterprises << window.ProfilesView()->topLevelItem(i)->text(0);
    EXPECT_TRUE(enterprises.contains(Q("Домен VORNA"))) << enterprises.join(u'|').toStdString();
    EXPECT_FALSE(enterprises.contains(Q("VORNA Domain"))) << enterprises.join(u'|').toStdString();
    window.SelectNode(enterprise);
    EXPECT_FALSE(window.SetUserRowChecked(seller, true));
    EXPECT_FALSE(window.ContentsView()->isEnabled());

    // A new role of the enterprise: the seller's membership is ticked and saved.
    window.ShowProfileDialog = [](QString& title, QString& hint) {
        title = Q("Кассиры");
        hint = Q("Кассы магазина");
        return true;
    };
    window.NewProfile();
    TQzProfileNode* role = window.GetRoleNode();
    ASSERT_NE(role, nullptr);
    EXPECT_EQ(role->GetText(), Q("Кассиры"));
    EXPECT_EQ(role->GetParent(), enterprise);
    window.SelectNode(role);
    EXPECT_TRUE(window.ContentsView()->isEnabled());
    const auto linksOfRole = [&] {
        TQzClientDataSet links;
        links.SetData(LoadSecurityTable(int(TSecurityType::stUser), 1));
        int count = 0;
        for (links.First(); !links.Eof(); links.Next()) {
            TGUID linked;
            if (TryStringToGUID(links.FieldByName(Q("RRole"))->AsString(), linked) && linked == role->GUID()) ++count;
        }
        return count;
    };
    const int before = linksOfRole();
    const bool member = window.UserRowState(seller) == Qt::Checked;
    ASSERT_TRUE(window.SetUserRowChecked(seller, !member));
    EXPECT_EQ(window.UserRowState(seller), member ? Qt::Unchecked : Qt::Checked);
    EXPECT_TRUE(window.HasChanges());
    ASSERT_TRUE(window.SaveData());
    EXPECT_FALSE(window.HasChanges());
    EXPECT_EQ(linksOfRole(), before + (member ? -1 : 1));

    // A catalog prepared for the role gets its record; emptied, it loses it.
    ASSERT_FALSE(window.Catalogs().empty());
    const QString roleID = GUIDToString(role->GUID());
    const QString fileName = window.Catalogs().front().FileName;
    window.PrepareContents = [](TCustomQzContents&, TCustomQzContents& target, const QString&) {
        target.GetRootNode()->AddFolder(nullptr, Q("Папка роли"), QString());
        return true;
    };
    window.EditContents(0);
    EXPECT_TRUE(window.RoleHasCatalog(0));
    EXPECT_TRUE(window.LocateContent(roleID, fileName));
    window.PrepareContents = [](TCustomQzContents&, TCustomQzContents& target, const QString&) {
        target.Clear();
        return true;
    };
    window.EditContents(0);
    EXPECT_FALSE(window.RoleHasCatalog(0));
    EXPECT_FALSE(window.LocateContent(roleID, fileName));
    ASSERT_TRUE(window.SaveData());
}

// A membership change of "Профили" refused with "Нет" is thrown away: the shared tables hold
// what the server holds, a later save does not carry it, and a window opened again shows it as
// stored. The change stays pending across a change of the selected profile, and the console's
// closing question (SettleUnsavedWork) asks about it; a new login with it pending offers to save.
TEST_P(ServerAdminOnServer, AProfileChangeRefusedWithNoIsThrownAwayAndNeverSent) {
    LogIn(Q("admin"), AdminPassword);
    const auto members = [] {
        TQzClientDataSet links;
        links.SetData(LoadSecurityTable(int(TSecurityType::stUser), 1));
        return links.RecordCount();
    };
    const int stored = members();
    const auto sellers = [](TfrmProfiles& window) -> TQzProfileNode* {
        auto* enterprise = dynamic_cast<TQzProfileNode*>(window.ProfilesTree().GetFirst());
        for (; enterprise; enterprise = enterprise->GetNextSibling())
            for (TQzProfileNode* role = enterprise->GetFirstChild(); role; role = role->GetNextSibling())
                if (role->GetText() == Q("Продавцы")) return role;
        return nullptr;
    };
    const auto rowOf = [](TfrmProfiles& window, const QString& name) {
        for (int row = 0; row < window.UserRowCount(); ++row)
            if (window.UserRowName(row) == name) return row;
        return -1;
    };
    {
        TfrmProfiles window;
        window.SelectNode(sellers(window));
        ASSERT_NE(window.GetRoleNode(), nullptr);
        const int smirnov = rowOf(window, Q("smirnov"));
        ASSERT_GE(smirnov, 0);
        ASSERT_EQ(window.UserRowState(smirnov), Qt::Checked);
        ASSERT_TRUE(window.SetUserRowChecked(smirnov, false));
        // Another selection and back: still pending.
        window.SelectNode(window.GetCurrentEnterpriseNode());
        window.SelectNode(sellers(window));
        EXPECT_TRUE(window.HasChanges());
        EXPECT_TRUE(window.Action(Q("actSave"))->isEnabled());
        EXPECT_EQ(window.UserRowState(smirnov), Qt::Unchecked);
        // A role added and the membership refused together, at the console's closing question.
        window.ShowProfileDialog = [](QString& title, QString&) {
            title = Q("Кассиры");
            return true;
        };
        window.NewProfile();
        {
            TQzDialogAnswerScope answers({TQzDialogAnswer::Press(Q("Отмена"))});
            EXPECT_FALSE(window.SettleUnsavedWork());
            ASSERT_EQ(answers.Requests().size(), 1u);
            EXPECT_EQ(answers.Requests()[0].Text, Q("Сохранить произведенные изменения?"));
        }
        EXPECT_TRUE(window.HasChanges());
        {
            TQzDialogAnswerScope answers({TQzDialogAnswer::Press(Q("Нет"))});
            EXPECT_TRUE(window.SettleUnsavedWork());
        }
        // The window stays with what the server holds.
        EXPECT_FALSE(window.HasChanges());
        EXPECT_FALSE(window.Action(Q("actSave"))->isEnabled());
        QStringList roles;
        for (TQzProfileNode* node = dynamic_cast<TQzProfileNode*>(window.ProfilesTree().GetFirst()); node;
             node = node->GetNextSibling())
            for (TQzProfileNode* role = node->GetFirstChild(); role; role = role->GetNextSibling())
                roles << role->GetText();
        EXPECT_FALSE(roles.contains(Q("Кассиры"))) << roles.join(u'|').toStdString();
        window.SelectNode(sellers(window));
        EXPECT_EQ(window.UserRowState(smirnov), Qt::Checked);
    }
    {
        // Opened again: as stored.
        TfrmProfiles window;
        window.SelectNode(sellers(window));
        const int smirnov = rowOf(window, Q("smirnov"));
        EXPECT_EQ(window.UserRowState(smirnov), Qt::Checked);
        EXPECT_FALSE(window.HasChanges());

        // Pending when the session is made again: offered, and "Нет" keeps it pending.
        ASSERT_TRUE(window.SetUserRowChecked(smirnov, false));
        {
            TQzDialogAnswerScope answers({TQzDialogAnswer::Press(Q("Нет"))});
            LogIn(Q("admin"), AdminPassword);
            QCoreApplication::processEvents();
            ASSERT_EQ(answers.Requests().size(), 1u);
            EXPECT_TRUE(answers.Requests()[0].Text.contains(Q("Сохранить их сейчас?")))
                << answers.Requests()[0].Text.toStdString();
        }
        EXPECT_TRUE(window.HasChanges());
        {
            TQzDialogAnswerScope answers({TQzDialogAnswer::Press(Q("Нет"))});
            EXPECT_TRUE(window.SettleUnsavedWork());
        }
        EXPECT_EQ(window.UserRowState(smirnov), Qt::Checked);

        // A wanted change saved does not carry the refused ones.
        window.ShowProfileDialog = [](QString& title, QString&) {
            title = Q("Кассиры");
            return true;
        };
        window.NewProfile();
        ASSERT_TRUE(window.SetUserRowChecked(rowOf(window, Q("ivanova")), true));
        ASSERT_TRUE(window.SaveData());
    }
    EXPECT_EQ(members(), stored + 1);
}

} // namespace
