// The export step of a transit run: N small documents queued for one target site, delivered by
// the run (packet, inbox row, packet upload, outbox row written back, a log line each), timed per
// document against a bare baseline in the same run: the same packet, inbox row and upload per
// document made through the broker by a plain loop on one session. The ratio is what the run's
// bookkeeping costs over the server calls it cannot avoid.
//
//   bench_sync [documents (1000)]
//
// The target is the real ServerHost on a demo site of its own; this process is that site's sync
// machine (the site's folder is its install root, the site's database its local database). The
// run's log lines go to the standard output: send it to /dev/null to time the run alone.

#include "common/DemoSiteServer.h"

#include "SyncSettings.h"
#include "TransitLog.h"
#include "TransitLogin.h"
#include "TransitRun.h"

#include <adokit/QzADOConnection.h>
#include <dataclient/QzADOClient.h>
#include <dataclient/QzDBClient.h>
#include <sqldb/SqlStatement.h>
#include <variant/SysUtils.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

using Clock = std::chrono::steady_clock;

const QString AdminPassword = QStringLiteral("admin-bench-1");
const QString Target = QStringLiteral("T");

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void WriteFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    TDemoSiteServer::Require(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size(),
                             "cannot write " + path.toStdString());
    file.close();
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
}

QString Packet(int id) {
    return QStringLiteral("insert into customers (ID, NAME) values (%1, 'Документ %1');").arg(id);
}

// The baseline: per document the packet, the inbox row and the upload, on one session.
double BareLoop(const TDemoSiteServer& site, int documents) {
    TSiteCredentials credentials;
    credentials.Login = QStringLiteral("admin");
    credentials.Pass = AdminPassword;
    SetLoginService(std::make_shared<TTransitLogin>(credentials, Target));
    TDemoSiteServer::Require(!DoConnect(true, Target, QString()).IsEmptyOrNull(), "no session");
    const auto start = Clock::now();
    {
        TQzConnectionBroker broker;
        broker.SetBusinessModule(TransitBusinessModule);
        TQzADOClientDataSet inbox;
        inbox.SetRemoteServer(&broker);
        inbox.SetProviderName(TransitInboxProvider);
        inbox.Open();
        const QString local = site.Path(QStringLiteral("Public/TRANSIT/bare.sql"));
        for (int i = 0; i < documents; ++i) {
            WriteFile(local, Packet(200000 + i).toUtf8());
            TParams call;
            call.CreateParam(TFieldType::ftString, QStringLiteral("_ExecSQL_"), TParamType::ptInput)
                ->SetAsString(Packet(200000 + i));
            call.CreateParam(TFieldType::ftString, QStringLiteral("_DBConnection_"), TParamType::ptInput)
                ->SetAsString(QStringLiteral("DEMO"));
            Variant answer;
            TDemoSiteServer::Require(ExecAppServerProc(TransitSystemModule, TransitExecSQLProc, &call, answer),
                                     "packet: " + VarToStr(answer).toStdString());
            const QString id = GUIDToString(NewGUID());
            inbox.Append();
            inbox.FieldByName(QStringLiteral("ID"))->SetAsString(id);
            inbox.FieldByName(QStringLiteral("PARTITION"))->SetAsString(QStringLiteral("INBOX"));
            inbox.FieldByName(QStringLiteral("POSTDATE"))
                ->SetValue(Variant::FromDate(QDateTimeToDateTime(QDateTime::currentDateTime())));
            inbox.FieldByName(QStringLiteral("PRNAME"))->SetAsString(QStringLiteral("bare"));
            inbox.FieldByName(QStringLiteral("FROMTO"))->SetAsString(QStringLiteral("S"));
            inbox.Post();
            inbox.ApplyUpdates(0);
            TDemoSiteServer::Require(broker.SavePublicFile(local, QStringLiteral("TRANSIT/") + id + QStringLiteral(".sql")),
                                     "upload");
        }
    }
    const double ms = MsSince(start);
    DoDisconnect();
    return ms;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const int documents = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
    try {
        TDemoSiteServer site(QStringLiteral(VORNA_DEMOSITE_EXE), QStringLiteral(VORNA_SERVERHOST_EXE),
                             QStringLiteral("bench-1"), 1000);
        // This process works in the site's folders, with the site's hives.
        for (const QString& name : site.Environment().keys())
            if (name.startsWith(QLatin1String("VORNA_")) || name.startsWith(QLatin1String("XDG_")))
                qputenv(name.toUtf8().constData(), site.Environment().value(name).toUtf8());
        WriteFile(site.Path(QStringLiteral("Bin/appserver.ini")),
                  QStringLiteral("[%1]\nConnectionType=2\nHost=localhost\nPort=%2\nTlsCaFile=%3\nQzDB=DEMO\n")
                      .arg(Target)
                      .arg(site.Port())
                      .arg(site.Path(QStringLiteral("Bin/ServerHost.crt")))
                      .toUtf8());
        WriteFile(site.Path(QStringLiteral("Bin/SyncServer.ini")),
                  QStringLiteral("[SRCDATA]\nIniSection=DEMO\nSender=S\n[SENDER]\nSection=S\n[%1]\nLogin=admin\nPass=%2\n")
                      .arg(Target, AdminPassword)
                      .toUtf8());
        const TSyncSettings settings = TSyncSettings::Load(site.Path(QStringLiteral("Bin/SyncServer.ini")));
        const auto local = CreateQzADOConnection(QStringLiteral("DEMO"));
        local->Open();
        for (int i = 0; i < documents; ++i) {
            const QString id = GUIDToString(NewGUID());
            WriteFile(site.Path(QStringLiteral("Public/TRANSIT/") + id + QStringLiteral(".sql")), Packet(100000 + i).toUtf8());
            TSqlStatement queue(*local, QStringLiteral("insert into TRANSIT (ID, PARTITION, POSTDATE, PRNAME, FROMTO, "
                                                       "LOGIN, FPATH) values (?, 'OUTBOX', ?, ?, ?, 'admin', '')"));
            queue.SetParams({Variant(id), Variant::FromDate(QDateTimeToDateTime(QDateTime::currentDateTime())),
                             Variant(QStringLiteral("Документ %1").arg(i)), Variant(Target)});
            queue.Execute();
        }

        TTransitLog log;
        TTransitRun run(settings, *local, log);
        auto start = Clock::now();
        run.Export();
        const double runMs = MsSince(start);
        {
            // Closed before the baseline: an open read of the site's database would hold off the
            // server's writes to it.
            TSqlStatement sent(*local, QStringLiteral("select count(*) from TRANSIT where PARTITION = 'SENTITEMS'"));
            sent.Open();
            sent.Next();
            TDemoSiteServer::Require(sent.Value(0).ToInt() == documents, "not every document was delivered");
        }

        const double bareMs = BareLoop(site, documents);
        std::fprintf(stderr,
                     "documents %d\nrun export   %.3f ms per document\nbare loop    %.3f ms per document\n"
                     "ratio        %.2f\n",
                     documents, runMs / documents, bareMs / documents, runMs / bareMs);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_sync: %s\n", e.what());
        return 1;
    }
}
