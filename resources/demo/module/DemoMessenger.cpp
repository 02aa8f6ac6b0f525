// The message queue of the demo site: the module that ServerHost.ini names as its messenger
// ("Messenger" in [MAIN]). Messages wait in the table "messages" of the shop's database (the
// connection DEMO), so that they outlive a restart of the server and work alike on SQLite and
// PostgreSQL; the table is made when the database has none.
//
// A message is queued for the user whose login name (ignoring case) the sender gave, with the
// sender's login name and the server's time; a recipient or sender that the security store does
// not know is refused with a Russian text. A user takes his messages oldest first; the count
// answered is how many wait, the one given included.
//
// The queue is bounded by the section Messenger of "ServerHost.ini": a sender whose messages wait
// unread MaxWaitingPerSender times, or a recipient for whom MaxWaitingPerRecipient wait, gets no
// more until some are read (the server itself bounds the length and the rate). A read message
// gives its space back: on SQLite the database keeps its free pages incremental-vacuumable and
// hands them back to the file system after each removal (a database made without that is
// converted once, by a VACUUM, the first time the queue opens it); PostgreSQL's own vacuum reuses
// the deleted rows.
//
// The server calls in from the threads of its sessions: one lock guards the connection. The users
// are read under the server's store lock, which is let go before the queue's statements run.

#include "DemoMessenger.h"

#include <adokit/QzADOConnection.h>
#include <corelib/BusinessModuleLibrary.h>
#include <corelib/Filer.h>
#include <corelib/StringLists.h>
#include <sqldb/SqlStatement.h>
#include <srvcore/QzAppServerManager.h>
#include <srvcore/QzAppServerSecurity.h>
#include <srvcore/QzDataModules.h>
#include <srvcore/SvrIni.h>
#include <variant/SysUtils.h>

#include <QLoggingCategory>
#include <mutex>

namespace {

Q_LOGGING_CATEGORY(lcDemoMessages, "vorna.demoshop.messages")

const char* const MessagesTable[] = {
    "create table if not exists messages (ID integer primary key, RECIPIENT_ID varchar(38) not null, "
    "SENDER varchar(64) not null, SENT double precision not null, FLAGS integer not null, SUBJECT text, "
    "OWNER_DATA text)",
    "create index if not exists messages_recipient on messages (RECIPIENT_ID, ID)",
    "create index if not exists messages_sender on messages (SENDER)",
};

// SQLite's auto_vacuum mode that lets the free pages be handed back on request.
constexpr int IncrementalVacuum = 2;

QString Text(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Owner data travels in the component filer's variant encoding, as base64 text.
QString EncodeOwnerData(const Variant& data) {
    if (data.IsEmptyOrNull()) return QString();
    TWriter writer;
    writer.WriteVariant(data);
    return QString::fromLatin1(writer.Data().toBase64());
}

Variant DecodeOwnerData(const Variant& text) {
    if (text.IsEmptyOrNull() || text.ToString().isEmpty()) return Variant::Null();
    TReader reader(QByteArray::fromBase64(text.ToString().toLatin1()));
    return reader.ReadVariant();
}

class TdmMessages : public TQzDataModule, public virtual IMessenger {
    VORNA_PERSISTENT(TdmMessages)

    TdmMessages() {
        SetAuthor(Text("VORNA"));
        SetHint(Text("Сообщения пользователей демо-сайта"));
        m_connection = CreateQzADOConnection(Text("DEMO"), Text("dbMessages"));
        m_limits = TServerHostIni(false, false).Messenger;
    }

    TGUID SendData(const TGUID& userID, const QString& recipientName, const QString& subject, int flags,
                   const Variant& ownerData) override {
        std::lock_guard guard(m_lock);
        const QStringList users = Users();
        const TGUID recipient = UserID(users, recipientName);
        if (recipient == TGUID{}) throw Exception(Text("Пользователь \"%1\" не найден.").arg(recipientName));
        Queue(users, userID, recipient, subject, flags, ownerData);
        return TGUID{};
    }

    TGUID SendData2(const TGUID& userID, const TGUID& recipientID, const QString& subject, int flags,
                    const Variant& ownerData) override {
        std::lock_guard guard(m_lock);
        const QStringList users = Users();
        if (UserName(users, recipientID).isEmpty())
            throw Exception(Text("Пользователь %1 не найден.").arg(GUIDToString(recipientID)));
        Queue(users, userID, recipientID, subject, flags, ownerData);
        return TGUID{};
    }

    int GetData(const TGUID& userID, QString& subject, QString& transmitter, double& time, int& flags,
                Variant& ownerData, bool canRemove) override {
        std::lock_guard guard(m_lock);
        PrepareTable();
        const Variant recipient(GUIDToString(userID));
        TSqlStatement count(*m_connection, Text("select count(*) from messages where RECIPIENT_ID = :R"));
        count.SetParam(Text("R"), recipient);
        count.Open();
        const int waiting = count.Next() ? count.Value(0).ToInt() : 0;
        count.Close();
        if (waiting == 0) return 0;
        TSqlStatement first(*m_connection, Text("select ID, SENDER, SENT, FLAGS, SUBJECT, OWNER_DATA from messages "
                                                "where RECIPIENT_ID = :R order by ID limit 1"));
        first.SetParam(Text("R"), recipient);
        first.Open();
        if (!first.Next()) return 0;
        const Variant id = first.Value(0);
        transmitter = first.Value(1).ToString();
        time = first.Value(2).ToDouble();
        flags = first.Value(3).ToInt();
        subject = first.Value(4).IsEmptyOrNull() ? QString() : first.Value(4).ToString();
        ownerData = DecodeOwnerData(first.Value(5));
        first.Close();
        if (canRemove) {
            TSqlStatement remove(*m_connection, Text("delete from messages where ID = :ID"));
            remove.SetParam(Text("ID"), id);
            remove.Execute();
            GiveSpaceBack();
        }
        return waiting;
    }

    // Messages are not known by a GUID here.
    bool RemoveData(const TGUID&) override { return false; }

private:
    void PrepareTable() {
        if (m_prepared) return;
        for (const char* statement : MessagesTable)
            m_connection->Execute(Text(statement));
        m_prepared = true;
        m_vacuumable = MakeVacuumable();
    }

    // Whether the SQLite database can hand its free pages back; turns that on once when not.
    bool MakeVacuumable() {
        if (m_connection->Engine() != TSqlEngine::SQLite) return false;
        if (AutoVacuumMode() == IncrementalVacuum) return true;
        try {
            m_connection->Execute(Text("PRAGMA auto_vacuum = INCREMENTAL"));
            m_connection->Execute(Text("VACUUM"));
        } catch (const std::exception& e) {
            // Another connection kept the database busy: the space of read messages is reused by
            // new ones meanwhile, and the next start of the server tries again.
            qCWarning(lcDemoMessages) << "The shop's database could not be made to give space back:" << e.what();
            return false;
        }
        return AutoVacuumMode() == IncrementalVacuum;
    }

    int AutoVacuumMode() {
        TSqlStatement mode(*m_connection, Text("PRAGMA auto_vacuum"));
        mode.Open();
        return mode.Next() ? mode.Value(0).ToInt() : 0;
    }

    void GiveSpaceBack() {
        if (m_vacuumable) m_connection->Execute(Text("PRAGMA incremental_vacuum"));
    }

    // Refuses a message over the bounds of waiting messages, in the words the sender reads.
    void CheckWaiting(const QString& sender, const TGUID& recipientID, const QString& recipientName) {
        if (m_limits.MaxWaitingPerSender > 0 &&
            Waiting(Text("SENDER"), Variant(sender)) >= m_limits.MaxWaitingPerSender)
            throw Exception(Text("Ваши сообщения еще не прочитаны (в очереди: %1). Новые можно будет "
                                 "отправить, когда получатели прочтут прежние.")
                                .arg(m_limits.MaxWaitingPerSender));
        if (m_limits.MaxWaitingPerRecipient > 0 &&
            Waiting(Text("RECIPIENT_ID"), Variant(GUIDToString(recipientID))) >= m_limits.MaxWaitingPerRecipient)
            throw Exception(Text("Пользователь \"%1\" еще не прочитал прежние сообщения (в очереди: %2). "
                                 "Новые для него не принимаются, пока он их не прочтет.")
                                .arg(recipientName)
                                .arg(m_limits.MaxWaitingPerRecipient));
    }

    // Messages waiting whose `column` (a name of this file's, never the client's) holds `value`.
    int Waiting(const QString& column, const Variant& value) {
        TSqlStatement count(*m_connection, Text("select count(*) from messages where %1 = :V").arg(column));
        count.SetParam(Text("V"), value);
        count.Open();
        return count.Next() ? count.Value(0).ToInt() : 0;
    }

    void Queue(const QStringList& users, const TGUID& senderID, const TGUID& recipientID, const QString& subject,
               int flags, const Variant& ownerData) {
        const QString sender = UserName(users, senderID);
        if (sender.isEmpty()) throw Exception(Text("Отправитель сообщения не найден."));
        PrepareTable();
        CheckWaiting(sender, recipientID, UserName(users, recipientID));
        TSqlStatement next(*m_connection, Text("select coalesce(max(ID), 0) + 1 from messages"));
        next.Open();
        const qint64 id = next.Next() ? next.Value(0).ToInt64() : 1;
        next.Close();
        TSqlStatement insert(*m_connection,
                             Text("insert into messages (ID, RECIPIENT_ID, SENDER, SENT, FLAGS, SUBJECT, OWNER_DATA) "
                                  "values (:ID, :R, :S, :T, :F, :SUBJECT, :DATA)"));
        insert.SetParams({Variant(id), Variant(GUIDToString(recipientID)), Variant(sender), Variant(Now()),
                          Variant(flags), Variant(subject), Variant(EncodeOwnerData(ownerData))});
        insert.Execute();
    }

    // The users of the security store, "<ID>=<Name>", read once a message.
    static QStringList Users() {
        TStringList users;
        std::lock_guard stores(AppServerStoresLock());
        if (TQzAppServerSecurity* security = AppServerSecurity()) security->GetUserListEx(&users);
        return users.ToStringList();
    }

    static TGUID UserID(const QStringList& users, const QString& name) {
        for (const QString& line : users) {
            const qsizetype equals = line.indexOf(u'=');
            TGUID id;
            if (equals > 0 && line.mid(equals + 1).compare(name, Qt::CaseInsensitive) == 0 &&
                TryStringToGUID(line.left(equals), id))
                return id;
        }
        return TGUID{};
    }

    static QString UserName(const QStringList& users, const TGUID& id) {
        const QString key = GUIDToString(id) + u'=';
        for (const QString& line : users)
            if (line.startsWith(key, Qt::CaseInsensitive)) return line.mid(key.size());
        return QString();
    }

    std::mutex m_lock;
    std::shared_ptr<TQzADOConnection> m_connection;
    TServerHostMessengerSettings m_limits;
    bool m_prepared = false;
    bool m_vacuumable = false;
};

const TClassInfo& TdmMessages::StaticClass() {
    static const TClassInfo info =
        TClassBuilder<TdmMessages>(Text("TdmMessages"), &TQzDataModule::StaticClass()).Build();
    return info;
}

} // namespace

std::shared_ptr<TObject> CreateDemoMessenger() {
    return MakeBusinessModule<TdmMessages>();
}
