// The files of the allowed catalogs, brought up to date from the real ServerHost after every
// rebuild of the catalog services: fetched with their form companions when the server's copy
// differs, left alone when it does not, skipped when flagged, and never written where a name (or
// a link standing under it) leads out of the client's folder.

#include "support/ContentsDesk.h"

#include "dataclient/CredentialsLogin.h"
#include "dataclient/LoginService.h"
#include "dataclient/QzDBClient.h"
#include "support/ServerProcess.h"
#include "support/ServersFixture.h"

#include <corelib/ConsoleSettings.h>
#include <corelib/Files.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QString UserName = Q("ivanova");
const QString UserPassword = Q("продавец-1");
const QString AdminPassword = Q("admin-1");

// Lists the catalogs' files whenever the services rebuild, as the applications page does.
class FilesProducer : public TCustomContentsProducer {
public:
    std::vector<std::pair<QString, TQzContentsFileFlags>> files;
    void InitGroups() override {
        TQzFileList& list = dynamic_cast<TContentsServices&>(*ContentsInterface).ApplicationFiles();
        for (const auto& [name, flags] : files)
            list.SetFileFlags(list.Add(name, fdReports), flags);
    }
};

QByteArray Content(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<нет файла>");
}

class ApplicationFiles : public ::testing::Test {
protected:
    void SetUp() override {
        m_savedReports = DeskClientSettings().Value(TDeskValue::ReportsDir);
        DeskClientSettings().SetValue(TDeskValue::ReportsDir, reports.path());
        site.InstallDemo(AdminPassword, UserPassword);
        QString ini = QString::fromUtf8(site.Read(Q("Bin/ServerHost.ini")));
        site.Write(Q("Bin/ServerHost.ini"), (ini + Q("\n[CT_BROKER]\nSHOP=libDemoShop.so\n")).toUtf8());
        const quint16 port = site.StartOnFreePort();
        servers.Write({Q("[Демо]"), Q("ConnectionType=2"), Q("Host=localhost"), Q("Port=%1").arg(port),
                       Q("TlsCaFile=") + site.Path(Q("Bin/ServerHost.crt")), Q("ConnectName=CT_BROKER"),
                       Q("SHOP_DB=DEMO")});
        SetLoginService(std::make_shared<TCredentialsLogin>(UserName, UserPassword));
        TIntrConnectionBroker& session = *GetBrokerEntry();
        session.SetIniSection(QString());
        session.SetIniSection(Q("Демо"));
        session.GetDispatchConnection().SetCallTimeoutMs(300000);
        ASSERT_FALSE(DoConnect(true, Q("Демо"), QString()).IsEmptyOrNull()) << site.Output().toStdString();
    }

    void TearDown() override {
        try {
            DoDisconnect();
        } catch (const std::exception& e) {
            ADD_FAILURE() << "disconnect: " << e.what();
        }
        SetLoginService(nullptr);
        CloseServerConnections();
        DeskClientSettings().SetValue(TDeskValue::ReportsDir, m_savedReports);
        if (HasFailure()) std::cerr << "ServerHost:\n" << site.Output().toStdString();
    }

    QString Local(const QString& name) const { return reports.filePath(name); }

    QTemporaryDir reports;
    QTemporaryDir outside;
    TServerProcess site;
    TServersFile servers;

private:
    QString m_savedReports;
};

TEST_F(ApplicationFiles, FetchedOnceAndAgainOnlyWhenTheServersCopyChanges) {
    site.Write(Q("Reports/price.frf"), "прайс 1");
    site.Write(Q("Reports/price.dfm"), "форма 1");
    site.Write(Q("Reports/skip.frf"), "не нужен");
    ContentsDesk d;
    FilesProducer files;
    files.files = {{Q("price.frf"), 0}, {Q("skip.frf"), cfExcludeFromInstall}, {Q("gone.frf"), 0}};
    d.contents->RebuildGroups();
    EXPECT_EQ(Content(Local(Q("price.frf"))), QByteArray("прайс 1"));
    EXPECT_EQ(Content(Local(Q("price.dfm"))), QByteArray("форма 1"));
    // The server's date, to the two seconds its file dates keep.
    EXPECT_LE(std::abs(QFileInfo(Local(Q("price.frf")))
                           .lastModified()
                           .secsTo(QFileInfo(site.Path(Q("Reports/price.frf"))).lastModified())),
              2);
    EXPECT_FALSE(QFileInfo::exists(Local(Q("skip.frf"))));
    EXPECT_FALSE(QFileInfo::exists(Local(Q("gone.frf"))));
    EXPECT_EQ(d.desk.services->ProgressDepth(), 0);

    // Unchanged: nothing is fetched (the companion removed here stays away).
    ASSERT_TRUE(QFile::remove(Local(Q("price.dfm"))));
    d.contents->RebuildGroups();
    EXPECT_FALSE(QFileInfo::exists(Local(Q("price.dfm"))));
    EXPECT_EQ(Content(Local(Q("price.frf"))), QByteArray("прайс 1"));

    // The server's copy changes: both come again.
    site.Write(Q("Reports/price.frf"), "прайс 2");
    d.contents->RebuildGroups();
    EXPECT_EQ(Content(Local(Q("price.frf"))), QByteArray("прайс 2"));
    EXPECT_EQ(Content(Local(Q("price.dfm"))), QByteArray("форма 1"));
}

TEST_F(ApplicationFiles, NamesThatLeaveTheClientsFolderAreRefused) {
    // The server has a file under each name; the client must write none of them outside its
    // folder: not through a sub-folder, not up, not to an absolute place, not through a link.
    site.Write(Q("Reports/sub/inner.frf"), "вложенный");
    site.Write(Q("Reports/link.frf"), "по ссылке");
    site.Write(Q("Reports/plain.frf"), "обычный");
    ASSERT_TRUE(QFile::link(outside.filePath(Q("link.frf")), Local(Q("link.frf"))));
    ContentsDesk d;
    FilesProducer files;
    files.files = {
        {Q("sub/inner.frf"), 0},  {Q("../escape.frf"), 0}, {outside.filePath(Q("absolute.frf")), 0},
        {Q("sub\\inner.frf"), 0}, {Q("link.frf"), 0},      {Q("plain.frf"), 0}};
    d.contents->RebuildGroups();
    EXPECT_FALSE(QFileInfo::exists(Local(Q("sub/inner.frf"))));
    EXPECT_FALSE(QFileInfo::exists(Local(Q("sub\\inner.frf"))));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(reports.path()).path() + Q("/escape.frf")));
    EXPECT_EQ(QDir(outside.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
    // The refusals stop nothing else.
    EXPECT_EQ(Content(Local(Q("plain.frf"))), QByteArray("обычный"));
}

} // namespace
