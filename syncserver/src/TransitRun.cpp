/*
 * Carries out one unattended run in three stages: it delivers queued documents to other sites,
 * executes tasks through the own site's server and mails the notices that are due. Each stage
 * first copies its rows from the local database into memory and then works through them. The first
 * two log in through Connect and leave the closing of the session to TSessionEnd. A failing
 * document, task or notice is logged and the loop goes on; documents and notices are marked as
 * done only after they went out, so the next run takes up the rest.
 */
#include "TransitRun.h"

#include "TransitLogin.h"

#include <adokit/QzADOConnection.h>
#include <corelib/ConsoleSettings.h>
#include <dataclient/QzADOClient.h>
#include <dataclient/QzDBClient.h>
#include <dataclient/ServerConnections.h>
#include <dataclient/ServersIniFile.h>
#include <mail/SmtpClient.h>
#include <sqldb/SqlStatement.h>
#include <srvcore/SvrIni.h>
#include <variant/ExceptionText.h>
#include <variant/Exceptions.h>
#include <variant/SysUtils.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QUuid>
#include <vector>

namespace {

Q_LOGGING_CATEGORY(lcSync, "vorna.syncserver")

const QString ExecSQLParam = QStringLiteral("_ExecSQL_");
const QString DbConnectionParam = QStringLiteral("_DBConnection_");
const QString PacketFolder = QStringLiteral("TRANSIT/");
const QString ConnectionAliasKey = QStringLiteral("QzDB");
// The row a delivered packet leaves in the target's TRANSIT, in the packet's own transaction.
const QString InboxRowStatement = QStringLiteral(
    "insert into TRANSIT (ID, PARTITION, POSTDATE, PRNAME, FROMTO, LOGIN, FPATH) values "
    "(:TRANSIT_ID, 'INBOX', :TRANSIT_POSTDATE, :TRANSIT_PRNAME, :TRANSIT_FROMTO, :TRANSIT_LOGIN, :TRANSIT_FPATH);");
// The name space of inbox keys: a key is made of the sending site's name and the outbox ID.
const QUuid InboxKeySpace = QUuid(QStringLiteral("{5B0E7F3A-2C41-4D8B-9A6E-1F0D3C7B8E24}"));

// A column the result does not have gives an empty string instead of an error, so the "select *"
// queries tolerate a table without it.
QString Text(const TSqlStatement& st, const QString& column) {
    const int index = st.ColumnIndex(column);
    return index < 0 ? QString() : VarToStr(st.Value(index));
}

// Blanks around names and empty parts are dropped: "North, ,South" gives North and South, and an
// empty text gives an empty list.
QStringList SplitSites(const QString& fromTo) {
    QStringList parts;
    for (const QString& part : fromTo.split(u','))
        if (!part.trimmed().isEmpty()) parts << part.trimmed();
    return parts;
}

// A document ID becomes a file name: it must be one plain name.
bool IsPlainName(const QString& name) {
    return !name.isEmpty() && !name.contains(u'/') && !name.contains(u'\\') && name != QLatin1String("..") &&
           name != QLatin1String(".");
}

void ProcessPendingEvents() {
    if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

// Tells the session it may let go of the server, whatever happened.
class TSessionEnd {
public:
    explicit TSessionEnd(TTransitLog& log) : m_log(log) {}
    // An exception that left a destructor would end the process, so a failed disconnect only
    // becomes a log line.
    ~TSessionEnd() {
        try {
            DoDisconnect();
        } catch (const std::exception& e) {
            m_log.Add(QStringLiteral("%1  %2").arg(TransitNow(), ExceptionText(e)));
        }
    }

private:
    TTransitLog& m_log;
};

} // namespace

// One outbox row copied as text. ExportTo fills it by position, so the order of the fields here
// must match the order of the columns there.
struct TTransitRun::TOutboxRow {
    QString ID, PrName, PostDate, FromTo, Login, FPath, TagPrName;
};

// --- Helpers --------------------------------------------------------------------------------------

void BuildTaskParams(const QString& command, const QString& tagParams, const QString& section,
                     const std::function<bool(const QString& field, QString& value)>& fieldValue, TParams& params) {
    // Each pair reads parameter=field: "P1=CODE, P2=TITLE" on a row with CODE 7 and TITLE Lamp
    // gives P1 = "7" and P2 = "Lamp".
    for (const QString& pair : tagParams.split(u',')) {
        const qsizetype eq = pair.indexOf(u'=');
        // A pair with no equals sign (-1) or with nothing before it (0) is skipped.
        if (eq <= 0) continue;
        const QString name = pair.left(eq).trimmed();
        const QString field = pair.mid(eq + 1).trimmed();
        QString value;
        // A field the source does not know leaves its parameter out altogether; it is not sent as
        // an empty text.
        if (name.isEmpty() || !fieldValue(field, value)) continue;
        // When a name comes twice, the existing parameter is reused and the last value wins.
        TParam* param = params.FindParam(name);
        if (!param) param = params.CreateParam(TFieldType::ftString, name, TParamType::ptInput);
        param->SetAsString(value);
    }
    // The statement and the connection section travel as parameters beside the values. With an
    // empty section no connection parameter is sent.
    params.CreateParam(TFieldType::ftString, ExecSQLParam, TParamType::ptInput)->SetAsString(command);
    if (!section.isEmpty())
        params.CreateParam(TFieldType::ftString, DbConnectionParam, TParamType::ptInput)->SetAsString(section);
}

// A version 5 UUID is a hash of the name space and the name, so the same sender and outbox ID give
// the same key in every run, and a repeated delivery can be recognised by it. The line break keeps
// the pair "A", "B1" apart from "AB", "1". Changing InboxKeySpace or this format would give
// packets already delivered new keys.
QString TransitInboxID(const QString& sender, const QString& outboxID) {
    return QUuid::createUuidV5(InboxKeySpace, sender + u'\n' + outboxID).toString(QUuid::WithBraces).toUpper();
}

// Turns a relative name into a path inside the Public folder, or returns an empty string when it
// would lead outside; callers must test for that. "\docs\a.txt" becomes docs/a.txt below the
// folder, while "docs/../../x" is refused. The file itself need not exist.
QString ConfinedPublicPath(const QString& publicDir, const QString& relative) {
    QString name = relative;
    // This has to come before the check for "..": on a Unix system "..\x" would otherwise count as
    // one harmless-looking name.
    name.replace(u'\\', u'/');
    // A leading separator means the top of the Public folder, as the queued names write it.
    while (name.startsWith(u'/'))
        name.remove(0, 1);
    // Whole parts are compared, so a name such as "a..b" passes.
    if (name.isEmpty() || name.split(u'/').contains(QStringLiteral(".."))) return QString();
    const QString folder = QDir::cleanPath(publicDir);
    const QString path = QDir::cleanPath(folder + u'/' + name);
    // Links may not lead out of the folder either: the nearest part that exists must lie inside.
    const QString realFolder = QFileInfo(folder).canonicalFilePath();
    // If the folder itself does not exist, there are no links below it to follow, and the check of
    // the text above decides.
    if (realFolder.isEmpty()) return path;
    // Walks up from the full path to the first part that exists. For /pub/a/b.sql with only /pub/a
    // present, the first step finds nothing and the second checks /pub/a. The length test ends the
    // walk at the folder itself.
    for (QString probe = path; probe.size() > folder.size(); probe = QFileInfo(probe).path()) {
        const QFileInfo info(probe);
        // For a link whose target is missing, exists() is false. Without this test the next line
        // would pass over the link and judge only its parent, although a write could follow it.
        if (info.isSymLink() && !info.exists()) return QString();
        if (!info.exists()) continue;
        const QString real = info.canonicalFilePath();
        // The added slash keeps a neighbour such as /pub2 from passing as part of /pub.
        return real == realFolder || real.startsWith(realFolder + u'/') ? path : QString();
    }
    return path;
}

// --- The run --------------------------------------------------------------------------------------

TTransitRun::TTransitRun(const TSyncSettings& settings, TQzADOConnection& localConnection, TTransitLog& log)
    : m_settings(settings), m_local(localConnection), m_log(log),
      m_serverSettingsFile(DeskClientSettings().GetBinPath() + QStringLiteral("ServerHost.ini")) {}

// The login service holds the last site's password.
TTransitRun::~TTransitRun() {
    SetLoginService(nullptr);
}

void TTransitRun::Run() {
    Export();
    ProcessPendingEvents();
    Tasks();
    ProcessPendingEvents();
    Notifications();
}

// Returns an empty string on success and the reason otherwise; it does not let a std::exception
// out. The login service is replaced first, so that the login uses this section's credentials and
// not those of the site before.
QString TTransitRun::Connect(const QString& section, const TSiteCredentials& credentials) {
    SetLoginService(std::make_shared<TTransitLogin>(credentials, section));
    try {
        if (DoConnect(true, section, QString()).IsEmptyOrNull())
            return QStringLiteral("сервер не ответил");
        return QString();
    } catch (const std::exception& e) {
        return ExceptionText(e);
    }
}

// Without the list of server descriptions there are no targets to find, so a read error ends this
// stage while the later ones still run.
void TTransitRun::Export() {
    QStringList descriptions;
    try {
        TServersIniFile servers(TServersIniFile::DefaultFileName());
        servers.ReadSections(descriptions);
    } catch (const std::exception& e) {
        m_log.Add(QStringLiteral("%1  %2").arg(TransitNow(), ExceptionText(e)));
        return;
    }
    for (const QString& section : m_settings.Targets(descriptions)) {
        ExportTo(section);
        ProcessPendingEvents();
    }
}

// Serves one target site from login to logout. The outbox is read afresh for each site, so a row
// that an earlier delivery shortened or moved to SENTITEMS is seen in its new state.
void TTransitRun::ExportTo(const QString& section) {
    m_log.Add(QStringLiteral("Экспорт: установка  %1").arg(section));
    QString alias;
    {
        TServersIniFile servers(TServersIniFile::DefaultFileName());
        if (servers.ReadConnectionType(section) == scDCOM) {
            m_log.Add(QStringLiteral("%1  Подключение DCOM (%2) не поддерживается: сайт пропущен")
                          .arg(TransitNow(), section));
            return;
        }
        // The alias comes from the target's description and goes along with each packet as the
        // connection to use there; when empty, it is left out of the call.
        alias = servers.ReadString(section, ConnectionAliasKey, QString()).trimmed();
    }
    const QString reason = Connect(section, m_settings.Credentials(section));
    // Declared before the reason is tested, so that a login that failed halfway is disconnected
    // too.
    TSessionEnd end(m_log);
    if (!reason.isEmpty()) {
        m_log.Add(QStringLiteral("%1  Вход на сервер %2 не выполнен: %3").arg(TransitNow(), section, reason));
        return;
    }
    try {
        m_log.Add(QStringLiteral("Соединение  %1 ").arg(section));
        std::vector<TOutboxRow> rows;
        {
            // The inner block ends this statement before any delivery starts, because
            // DeliverDocument updates the same table over the same connection.
            TSqlStatement outbox(m_local,
                                 QStringLiteral("select * from TRANSIT where PARTITION = 'OUTBOX' ORDER BY POSTDATE"));
            outbox.Open();
            while (outbox.Next())
                rows.push_back({Text(outbox, QStringLiteral("ID")), Text(outbox, QStringLiteral("PRNAME")),
                                Text(outbox, QStringLiteral("POSTDATE")), Text(outbox, QStringLiteral("FROMTO")),
                                Text(outbox, QStringLiteral("LOGIN")), Text(outbox, QStringLiteral("FPATH")),
                                Text(outbox, QStringLiteral("TAGPRNAME"))});
        }
        TQzConnectionBroker broker;
        broker.SetBusinessModule(TransitBusinessModule);
        // The target takes documents from other sites only when it publishes its inbox to this session.
        TQzADOClientDataSet inbox;
        inbox.SetRemoteServer(&broker);
        inbox.SetProviderName(TransitInboxProvider);
        inbox.SetOnlyStructure(true);
        // Opening is the test. If it throws, the outer handler logs the reason and no document
        // goes to this site in this run.
        inbox.Open();
        int found = 0;
        for (TOutboxRow& row : rows) {
            // FROMTO may name several sites: "North, South" matches the section "south", since
            // blanks and letter case do not count.
            if (!SplitSites(row.FromTo).contains(section, Qt::CaseInsensitive)) continue;
            try {
                DeliverDocument(section, row, alias, broker);
            } catch (const std::exception& e) {
                m_log.Add(QStringLiteral("%1  %2").arg(TransitNow(), ExceptionText(e)));
            }
            // Failed deliveries count as well, so the line about no new documents appears only
            // when no row was addressed to this site.
            ++found;
            ProcessPendingEvents();
        }
        if (found == 0) m_log.Add(QStringLiteral("%1  Нет новых документов").arg(TransitNow()));
        inbox.Close();
    } catch (const std::exception& e) {
        m_log.Add(QStringLiteral("%1  %2").arg(TransitNow(), ExceptionText(e)));
    }
}

// Sends one document to one site: it checks the local files, has the target apply the packet,
// copies the files over and only then updates the local row. An exception at any step leaves that
// row in the outbox for the next run, so every step must bear being repeated.
void TTransitRun::DeliverDocument(const QString& section, TOutboxRow& row, const QString& connectionAlias,
                                  TQzConnectionBroker& broker) {
    m_log.Add(QStringLiteral("Найден документ  %1 от %2").arg(row.PrName, row.PostDate));
    const QString publicDir = DeskClientSettings().GetPaths(fdPublic);
    // ConfinedPublicPath alone would accept an ID such as "a/b", since that still lies in Public;
    // this test keeps the packet directly in TRANSIT/.
    if (!IsPlainName(row.ID)) throw Exception(QStringLiteral("Недопустимый код документа \"%1\"").arg(row.ID));
    const QString packetPath = ConfinedPublicPath(publicDir, PacketFolder + row.ID + QStringLiteral(".sql"));
    QFile packetFile(packetPath);
    if (packetPath.isEmpty() || !packetFile.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Не удается прочитать пакет \"%1\": %2")
                            .arg(PacketFolder + row.ID + QStringLiteral(".sql"), packetFile.errorString()));
    const QString packet = QString::fromUtf8(packetFile.readAll());
    packetFile.close();
    QString attached;
    QString attachedName;
    if (!row.FPath.trimmed().isEmpty()) {
        // The same clean-up as in ConfinedPublicPath is done here because attachedName is also the
        // name on the target: "\docs\a.pdf" is stored there as docs/a.pdf.
        attachedName = QString(row.FPath.trimmed()).replace(u'\\', u'/');
        while (attachedName.startsWith(u'/'))
            attachedName.remove(0, 1);
        attached = ConfinedPublicPath(publicDir, attachedName);
        if (attached.isEmpty())
            throw Exception(QStringLiteral("Файл \"%1\" лежит вне папки Public").arg(row.FPath));
        // The attachment is checked before the packet is sent, so a missing file stops the
        // delivery while the target's database is still unchanged.
        if (!QFileInfo(attached).isFile())
            throw Exception(QStringLiteral("Не найден файл \"%1\"").arg(row.FPath));
    }

    // The packet is for the documents of that provider: the target must publish it to this session.
    if (!row.TagPrName.trimmed().isEmpty()) {
        TQzADOClientDataSet target;
        target.SetRemoteServer(&broker);
        target.SetProviderName(row.TagPrName.trimmed());
        target.SetOnlyStructure(true);
        target.Open();
        target.Close();
    }

    // The inbox row and the packet go in one transaction: the row's key is the packet's identity,
    // so a packet the target already took is refused there as a whole and never applied twice.
    const QString inboxID = TransitInboxID(m_settings.Sender(), row.ID);
    TParams call;
    call.CreateParam(TFieldType::ftString, ExecSQLParam, TParamType::ptInput)
        ->SetAsString(InboxRowStatement + u'\n' + packet);
    if (!connectionAlias.isEmpty())
        call.CreateParam(TFieldType::ftString, DbConnectionParam, TParamType::ptInput)->SetAsString(connectionAlias);
    call.CreateParam(TFieldType::ftString, QStringLiteral("TRANSIT_ID"), TParamType::ptInput)->SetAsString(inboxID);
    call.CreateParam(TFieldType::ftDateTime, QStringLiteral("TRANSIT_POSTDATE"), TParamType::ptInput)
        ->SetValue(Variant::FromDate(QDateTimeToDateTime(QDateTime::currentDateTime())));
    call.CreateParam(TFieldType::ftString, QStringLiteral("TRANSIT_PRNAME"), TParamType::ptInput)->SetAsString(row.PrName);
    call.CreateParam(TFieldType::ftString, QStringLiteral("TRANSIT_FROMTO"), TParamType::ptInput)
        ->SetAsString(m_settings.Sender());
    call.CreateParam(TFieldType::ftString, QStringLiteral("TRANSIT_LOGIN"), TParamType::ptInput)->SetAsString(row.Login);
    call.CreateParam(TFieldType::ftString, QStringLiteral("TRANSIT_FPATH"), TParamType::ptInput)->SetAsString(row.FPath);
    Variant answer;
    // A refusal alone does not tell a packet applied earlier from one that failed, so the target's
    // journal is searched for the key. If it is there, the code goes on to the files and the local
    // row; otherwise the refusal text is thrown.
    if (!ExecAppServerProc(TransitSystemModule, TransitExecSQLProc, &call, answer)) {
        const QString refusal = VarToStr(answer);
        if (!InboxHolds(broker, inboxID))
            throw Exception(QStringLiteral("Пакет не применен на %1, ошибок: 1. %2").arg(section, refusal));
        // An earlier run got this far and was cut off: what it left undone follows.
        m_log.Add(QStringLiteral("%1  Пакет %2 уже применен на %3").arg(TransitNow(), row.PrName, section));
    }

    // The remote file is named after the inbox key and not the outbox ID, so packets with equal
    // IDs from two sites do not overwrite each other.
    const QString remoteName = PacketFolder + inboxID + QStringLiteral(".sql");
    if (!broker.SavePublicFile(packetPath, remoteName))
        throw Exception(QStringLiteral("Файл \"%1\" не передан на %2").arg(remoteName, section));
    if (!attached.isEmpty() && !broker.SavePublicFile(attached, attachedName))
        throw Exception(QStringLiteral("Файл \"%1\" не передан на %2").arg(attachedName, section));

    // With FROMTO "North,South", a delivery to South leaves "North" and the row stays in the
    // outbox. After North nothing is left, and the row moves to SENTITEMS with its last FROMTO
    // unchanged.
    QStringList rest = SplitSites(row.FromTo);
    rest.removeIf([&](const QString& part) { return part.compare(section, Qt::CaseInsensitive) == 0; });
    TSqlStatement update(m_local, rest.isEmpty()
                                      ? QStringLiteral("update TRANSIT set PARTITION = 'SENTITEMS' where ID = :ID")
                                      : QStringLiteral("update TRANSIT set FROMTO = :FROMTO where ID = :ID"));
    // Only the second statement has the FROMTO parameter, so it is set under the same condition
    // that chose that statement.
    if (!rest.isEmpty()) update.SetParam(QStringLiteral("FROMTO"), Variant(rest.join(u',')));
    update.SetParam(QStringLiteral("ID"), Variant(row.ID));
    update.Execute();
    row.FromTo = rest.join(u',');
    m_log.Add(QStringLiteral("%1  Отправлено %2").arg(TransitNow(), row.PrName));
}

// Reads the target's journal row by row until the key turns up. A journal without an ID column
// counts as not holding it, so the caller throws and the document stays queued.
bool TTransitRun::InboxHolds(TQzConnectionBroker& broker, const QString& inboxID) {
    try {
        TQzADOClientDataSet journal;
        journal.SetRemoteServer(&broker);
        journal.SetProviderName(TransitJournalProvider);
        journal.Open();
        const TField* id = journal.FindField(QStringLiteral("ID"));
        if (!id) return false;
        for (journal.First(); !journal.Eof(); journal.Next())
            if (id->AsString().compare(inboxID, Qt::CaseInsensitive) == 0) return true;
        return false;
    } catch (const std::exception& e) {
        // Without the journal nothing says the packet is there: it stays to be sent again, and
        // the target refuses it as a whole should it have it after all.
        m_log.Add(QStringLiteral("%1  Журнал транзита не прочитан: %2").arg(TransitNow(), ExceptionText(e)));
        return false;
    }
}

// The list of tasks comes from the local database, their source rows from the own site's server. A
// task runs its command once for each row of its provider: three rows make three calls, and an
// empty source makes none.
void TTransitRun::Tasks() {
    const QString section = m_settings.SenderSection();
    m_log.Add(QStringLiteral("Задания: установка  %1").arg(section));
    const QString reason = Connect(section, m_settings.SenderCredentials());
    TSessionEnd end(m_log);
    if (!reason.isEmpty()) {
        // Nobody is there to answer a login dialog: the tasks wait for the next run.
        m_log.Add(QStringLiteral("%1  Вход на сервер %2 не выполнен: %3. Задания не выполнены")
                      .arg(TransitNow(), section, reason));
        return;
    }
    m_log.Add(QStringLiteral("Соединение  %1 .Выполнение заданий").arg(section));
    struct TTask {
        QString SrcProvider, Command, TagParams;
    };
    std::vector<TTask> tasks;
    try {
        // This stage does not write ST back, so a task is taken up again by each run for as long
        // as its ST is 1.
        TSqlStatement st(m_local, QStringLiteral("select * from TRANSITTASK where ST=1"));
        st.Open();
        while (st.Next())
            tasks.push_back({Text(st, QStringLiteral("SRCPROVIDER")), Text(st, QStringLiteral("TASKCMD")),
                             Text(st, QStringLiteral("TAGPARAMS"))});
    } catch (const std::exception& e) {
        m_log.Add(QStringLiteral("%1  %2").arg(TransitNow(), ExceptionText(e)));
        return;
    }
    TQzConnectionBroker broker;
    broker.SetBusinessModule(TransitBusinessModule);
    for (const TTask& task : tasks) {
        // An exception, for example from a provider that cannot be opened, gives up the remaining
        // rows of this task and moves on to the next one. A refused command does not come here:
        // RunTask logs it and the next row follows.
        try {
            TQzADOClientDataSet source;
            source.SetRemoteServer(&broker);
            source.SetProviderName(task.SrcProvider);
            source.Open();
            for (source.First(); !source.Eof(); source.Next())
                RunTask(source, task.Command, task.TagParams);
        } catch (const std::exception& e) {
            m_log.Add(QStringLiteral("%1  %2").arg(TransitNow(), ExceptionText(e)));
        }
        ProcessPendingEvents();
    }
}

void TTransitRun::RunTask(TQzADOClientDataSet& source, const QString& command, const QString& tagParams) {
    TParams params;
    // The section of the local connection is passed along, so the server is asked to run the
    // command on the database section that the local tables use.
    BuildTaskParams(command, tagParams, m_local.IniSection(),
                    [&source](const QString& field, QString& value) {
                        // Values are taken from the row on which the caller's loop stands, so
                        // RunTask must not move the dataset.
                        const TField* found = source.FindField(field);
                        if (!found) return false;
                        value = found->AsString();
                        return true;
                    },
                    params);
    m_log.Add(QStringLiteral("%1 ").arg(command));
    Variant answer;
    if (!ExecAppServerProc(TransitSystemModule, TransitExecSQLProc, &params, answer))
        m_log.Add(QStringLiteral("%1  %2").arg(TransitNow(), VarToStr(answer)));
}

// Mails the notices whose date has come, using the SMTP settings of the server's own settings
// file. That file is opened only when there is something to send.
void TTransitRun::Notifications() {
    struct TNotice {
        // The key stays a Variant, so the update below passes it back in the type in which it was
        // read.
        Variant ID;
        QString SendTo, Subject, Text;
    };
    std::vector<TNotice> notices;
    try {
        TSqlStatement st(m_local, QStringLiteral("select * from TRANSITMSG where TRANSMODE=1  and MST = 0 and "
                                                 "SHEDDATE <= :pDate"));
        st.SetParam(QStringLiteral("pDate"), Variant::FromDate(QDateTimeToDateTime(QDateTime::currentDateTime())));
        st.Open();
        while (st.Next())
            notices.push_back({st.Value(QStringLiteral("ID")), Text(st, QStringLiteral("sendto")),
                               Text(st, QStringLiteral("subj")), Text(st, QStringLiteral("mtext"))});
    } catch (const std::exception& e) {
        m_log.Add(QStringLiteral("%1  %2").arg(TransitNow(), ExceptionText(e)));
        return;
    }
    if (notices.empty()) {
        m_log.Add(QStringLiteral("Новых уведомлений нет."));
        return;
    }
    m_log.Add(QStringLiteral("Найдено %1 уведомлений").arg(notices.size()));
    TSmtpServer server;
    QString from;
    {
        TServerHostIni ini(m_serverSettingsFile);
        server.Host = ini.SMTP.Host;
        server.Port = ini.SMTP.Port;
        server.Login = ini.SMTP.Authentication;
        server.UserID = ini.SMTP.UserID;
        server.Password = ini.SMTP.UserPassword;
        ini.SMTP.UserPassword.fill(u'\0');
        from = ini.SMTP.FromAddress;
    }
    // The settings, with the password, are moved into the client, so the variable server must not
    // be read after this line. One client serves all notices.
    TSmtpClient client(std::move(server));
    m_log.Add(QStringLiteral("отправка"));
    for (const TNotice& notice : notices) {
        try {
            TMailMessage mail;
            mail.From = from;
            // Commas and semicolons both separate recipients, and empty parts are dropped: "ann;
            // bob,,eve" gives three.
            for (const QString& address : notice.SendTo.split(QRegularExpression(QStringLiteral("[,;]"))))
                if (!address.trimmed().isEmpty()) mail.To << address.trimmed();
            mail.Subject = notice.Subject;
            mail.Text = notice.Text;
            const TSmtpResult sent = client.Send(mail);
            if (!sent.Ok()) {
                // The full reason goes to the logging category, while the run's log gets a short
                // text for connection and login failures.
                qCWarning(lcSync) << "mail to" << notice.SendTo << "not sent:" << sent.Reason;
                // The handler of this same loop catches these exceptions, so even after a failed
                // connection the next notice is still tried.
                if (sent.Failure == TSmtpFailure::sfConnect) throw Exception(QStringLiteral("Ошибка соединения."));
                if (sent.Failure == TSmtpFailure::sfLogin) throw Exception(QStringLiteral("Ошибка авторизации."));
                throw Exception(sent.Reason);
            }
            m_log.Add(QStringLiteral("Отправлено %1: [%2] %3").arg(TransitNow(), notice.SendTo, notice.Subject));
            // Marking follows the sending, so a notice that was not sent keeps MST = 0 and is
            // selected again by the next run.
            TSqlStatement update(m_local, QStringLiteral("update TRANSITMSG set MST = 1, SDATE = :SDATE where ID = :ID"));
            update.SetParam(QStringLiteral("SDATE"),
                            Variant::FromDate(QDateTimeToDateTime(QDateTime::currentDateTime())));
            update.SetParam(QStringLiteral("ID"), notice.ID);
            update.Execute();
        } catch (const std::exception& e) {
            m_log.Add(QStringLiteral("%1  %2").arg(TransitNow(), ExceptionText(e)));
        }
    }
    client.Disconnect();
}
