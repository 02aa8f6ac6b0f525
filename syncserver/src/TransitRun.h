#pragma once
// One transit run: three steps, always in this order.
//
//   1. Export: every document of the local table TRANSIT in PARTITION 'OUTBOX' (by POSTDATE) is
//      delivered to each target site its FROMTO names (comma-separated site names, compared
//      ignoring case). For one document and one target, in this order:
//        - its SQL packet "Public/TRANSIT/<ID>.sql" runs on the target's server ("MD_SYSTEM"/
//          "MD_ExecSQL", on the database connection the target's server description names as its
//          alias "QzDB") in one transaction with the row it leaves in that database's TRANSIT
//          (PARTITION 'INBOX', FROMTO the Sender of this site). The row's ID is the packet's
//          identity (TransitInboxID): a packet the target already has is refused there as a whole,
//          recognised through the target's journal ("TransitJournal") and not applied again;
//        - the packet and the attached file FPATH are uploaded to the target's Public folder
//          ("TRANSIT/<inbox ID>.sql", FPATH), replacing what an interrupted run left;
//        - only then is the target taken out of FROMTO; with none left PARTITION becomes
//          'SENTITEMS'.
//      A failure at any point leaves the outbox row as it was; the next run finishes the rest.
//      The target must publish its inbox ("TInboxZero") to the session. When TAGPRNAME names a
//      provider, the packet is for that provider's documents: the target must publish it.
//   2. Tasks: every active row of TRANSITTASK (ST=1) runs its SQL TASKCMD on the own site's
//      server once per record of its provider SRCPROVIDER; TAGPARAMS pairs Name=FieldName give
//      ":Name" the record's value of FieldName as a bound parameter (never pasted into the text).
//   3. Notifications: the due rows of TRANSITMSG (TRANSMODE=1, MST=0, SHEDDATE not later than
//      now) are mailed through the SMTP settings of this machine's "ServerHost.ini"; a mailed row
//      gets MST=1 and SDATE, a failed one stays MST=0.
//
// Local and target tables: TRANSIT (ID, PARTITION, POSTDATE, PRNAME, FROMTO, LOGIN, FPATH and
// optionally TAGPRNAME), TRANSITTASK (ST, SRCPROVIDER, TASKCMD, TAGPARAMS), TRANSITMSG (ID,
// TRANSMODE, MST, SHEDDATE, sendto, subj, mtext, SDATE).
//
// The run is unattended: a login that fails is logged and its site skipped; a packet the target
// refuses (only sessions allowed to run SQL, administrators today, may send one) is logged and
// its row stays. Servers are reached through the process's broker; server descriptions of the
// DCOM kind are not supported here and are skipped with a line.

#include "SyncSettings.h"
#include "TransitLog.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class TParams;
class TQzADOClientDataSet;
class TQzADOConnection;
class TQzConnectionBroker;

// The common module and procedure that run SQL on a server.
inline const QString TransitSystemModule = QStringLiteral("MD_SYSTEM");
inline const QString TransitExecSQLProc = QStringLiteral("MD_ExecSQL");
inline const QString TransitBusinessModule = QStringLiteral("MDBROWSER");
inline const QString TransitInboxProvider = QStringLiteral("TInboxZero");
inline const QString TransitJournalProvider = QStringLiteral("TransitJournal");

class TTransitRun {
public:
    // `localConnection` holds the local tables (already open); not owned.
    TTransitRun(const TSyncSettings& settings, TQzADOConnection& localConnection, TTransitLog& log);
    ~TTransitRun();

    // Export, tasks, notifications; each step logs its own failures.
    void Run();
    void Export();
    void Tasks();
    void Notifications();

    // The server settings whose section SMTP sends the notifications ("ServerHost.ini" of the
    // Bin folder by default).
    void SetServerSettingsFile(const QString& fileName) { m_serverSettingsFile = fileName; }

private:
    struct TOutboxRow;
    void ExportTo(const QString& section);
    void DeliverDocument(const QString& section, TOutboxRow& row, const QString& connectionAlias,
                         TQzConnectionBroker& broker);
    // Whether the target's TRANSIT has the row `inboxID` (false also when its journal cannot be read).
    bool InboxHolds(TQzConnectionBroker& broker, const QString& inboxID);
    // Connects the process's session to `section`; the reason when it could not.
    QString Connect(const QString& section, const TSiteCredentials& credentials);
    void Disconnect();
    void RunTask(TQzADOClientDataSet& source, const QString& command, const QString& tagParams);

    const TSyncSettings& m_settings;
    TQzADOConnection& m_local;
    TTransitLog& m_log;
    QString m_serverSettingsFile;
};

// The parameters that run `command` for one record: for each pair Name=FieldName of `tagParams`
// whose field `fieldValue` knows (it answers false for a field the record lacks), a string
// parameter Name with the value, then "_ExecSQL_" = command and "_DBConnection_" = `section`
// (when not empty). The command text is sent as it stands.
void BuildTaskParams(const QString& command, const QString& tagParams, const QString& section,
                     const std::function<bool(const QString& field, QString& value)>& fieldValue, TParams& params);

// The key of the inbox row a document of `outboxID` sent by the site `sender` gets on a target:
// the same for every delivery of that document, different for any other document or sender.
QString TransitInboxID(const QString& sender, const QString& outboxID);

// The local file of `relative` inside the Public folder `publicDir`; empty when the name is
// absolute, climbs out with "..", or leads out of the folder through a link.
QString ConfinedPublicPath(const QString& publicDir, const QString& relative);
