// A transit run broken off at each of its steps, then run again: every document reaches the
// target once, with its packet and file, and leaves the outbox once. The line to site B goes
// through a relay that breaks it where a case says; other faults are refusals of the databases
// and of B's Public folder.

#include "support/CuttingRelay.h"
#include "support/TransitSites.h"

#include <QDir>
#include <functional>
#include <gmock/gmock.h>

namespace {

QString Q(const char* text) {
    return QString::fromUtf8(text);
}

} // namespace

// Each case has a document, a customer row and a file of its own on the same two sites: a first
// run with the fault in place, a check of both databases, the mending, a second run and a check of
// the final state. The rows stay between cases, so the count at the end covers them all.
TEST_P(TransitSites, EveryDocumentArrivesOnceWhicheverStepARunBreaksOffAt) {
    TCuttingRelay relay(m_portB);
    ReachBThrough(relay.Port());
    const bool pg = GetParam() == TSqlEngine::PostgreSQL;
    // A trigger that refuses every update of `table` on `site`, and its removal.
    const auto refuseUpdates = [&](TServerProcess& site, const QString& table) {
        // PostgreSQL needs a function for the trigger to call, and create or replace lets a later
        // case define it again. In SQLite the body stands in the trigger itself.
        if (pg) {
            Execute(site, QStringLiteral(
                              "create or replace function fault_refuse() returns trigger language plpgsql "
                              "as $$ begin raise exception 'отказ'; end $$"));
            Execute(site,
                    QStringLiteral("create trigger fault_refuse before update on %1 for each row execute "
                                   "procedure fault_refuse()")
                        .arg(table));
        } else {
            Execute(site, QStringLiteral(
                              "create trigger fault_refuse before update on %1 begin select raise(abort, "
                              "'отказ'); end")
                              .arg(table));
        }
    };
    const auto allowUpdates = [&](TServerProcess& site, const QString& table) {
        Execute(site, pg ? QStringLiteral("drop trigger fault_refuse on %1").arg(table)
                         : QStringLiteral("drop trigger fault_refuse"));
    };
    const auto file = [](int i) { return QStringLiteral("docs/file%1.txt").arg(i); };
    const auto content = [](int i) { return QStringLiteral("attached-%1-content").arg(i); };

    struct TCase {
        const char* name;
        std::function<void(int)> inject;
        std::function<void(int)> mend;
        // Rows the first run must leave in B's inbox for this document, 0 or 1; with 1 the packet
        // has also changed the customer row.
        int appliedByTheFirstRun;
        bool lineBroken;
    };
    // marker and kind are copied because the returned function is called after these arguments are
    // gone.
    const auto cut = [&](const QString& marker, TCuttingRelay::TCut kind) {
        return [&relay, marker, kind](int) { relay.CutAt(marker, kind); };
    };
    const auto nothing = [](int) {};
    // The cases follow the order of a delivery. A call holding MD_ExecSQL is the packet, one
    // holding TRANSIT/ the upload of the packet file. The refusal on customers hits the packet's
    // own update, so the inbox row of the same transaction goes too and 0 is expected. A folder
    // made under the attached file's name keeps that file from being written. From the lost packet
    // answer on, the packet is already applied in the first run, so 1 is expected.
    const std::vector<TCase> cases = {
        {"line broken before the packet", cut(QStringLiteral("MD_ExecSQL"), TCuttingRelay::TCut::BeforeCall),
         nothing, 0, true},
        {"packet refused after its inbox row",
         [&](int) { refuseUpdates(m_siteB, QStringLiteral("customers")); },
         [&](int) { allowUpdates(m_siteB, QStringLiteral("customers")); }, 0, false},
        {"answer to the packet lost", cut(QStringLiteral("MD_ExecSQL"), TCuttingRelay::TCut::AfterAnswer),
         nothing, 1, true},
        {"line broken before the packet file",
         cut(QStringLiteral("TRANSIT/"), TCuttingRelay::TCut::BeforeCall), nothing, 1, true},
        {"answer to the packet file lost", cut(QStringLiteral("TRANSIT/"), TCuttingRelay::TCut::AfterAnswer),
         nothing, 1, true},
        {"answer to the attached file lost",
         [&](int i) { relay.CutAt(content(i), TCuttingRelay::TCut::AfterAnswer); }, nothing, 1, true},
        {"attached file refused by the target",
         [&](int i) { QDir().mkpath(m_siteB.Path(QStringLiteral("Public/") + file(i))); },
         [&](int i) { QDir(m_siteB.Path(QStringLiteral("Public/") + file(i))).removeRecursively(); }, 1,
         false},
        {"outbox not updated", [&](int) { refuseUpdates(m_siteA, QStringLiteral("TRANSIT")); },
         [&](int) { allowUpdates(m_siteA, QStringLiteral("TRANSIT")); }, 1, false},
    };

    // Looked up by PRNAME because the inbox row has a key of its own, not the ID of the outbox
    // row.
    const QString inboxOf = QStringLiteral("select ID from TRANSIT where PARTITION = 'INBOX' and PRNAME = ?");
    const QString phoneOf = QStringLiteral("select PHONE from customers where ID = ?");
    for (int i = 0; i < int(cases.size()); ++i) {
        const TCase& step = cases[size_t(i)];
        SCOPED_TRACE(step.name);
        // Case 0 gets an ID ending in E0, case 7 one ending in E7; toUpper is for the hex digits,
        // which arg writes in lower case.
        const QString id =
            QStringLiteral("{00000000-0000-0000-0000-0000000000%1}").arg(0xE0 + i, 2, 16).toUpper();
        const QString name = Q("Документ %1").arg(i);
        // Appending makes a repeat visible: applied once PHONE is +, twice it would be ++.
        const QString packet =
            QStringLiteral("update customers set PHONE = PHONE || '+' where ID = %1;").arg(400 + i);
        Execute(m_siteB, QStringLiteral("insert into customers (ID, NAME, PHONE) values (?, ?, '')"),
                {Variant(400 + i), Variant(name)});
        m_siteA.Write(QStringLiteral("Public/") + file(i), content(i).toUtf8());
        Queue(id, name, QStringLiteral("B"), packet, file(i));

        // Comes before inject, since it would disarm a marker already set; it also clears the
        // HasCut of the case before.
        relay.PassAll();
        step.inject(i);
        const auto broken = RunSync();
        ASSERT_EQ(broken.exitCode, 0) << broken.out.toStdString();
        EXPECT_EQ(relay.HasCut(), step.lineBroken) << broken.out.toStdString();
        // The source as it was; the target has the packet whole or not at all.
        EXPECT_EQ(Column(m_siteA,
                         QStringLiteral("select PARTITION || ':' || FROMTO from TRANSIT where ID = ?"),
                         {Variant(id)}),
                  QStringList{QStringLiteral("OUTBOX:B")})
            << broken.out.toStdString();
        EXPECT_EQ(Column(m_siteB, inboxOf, {Variant(name)}).size(), step.appliedByTheFirstRun);
        EXPECT_EQ(Column(m_siteB, phoneOf, {Variant(400 + i)}),
                  QStringList{step.appliedByTheFirstRun ? QStringLiteral("+") : QString()});
        // The cut cases have nothing to mend: the relay disarmed itself at the marked call.
        step.mend(i);

        const auto next = RunSync();
        ASSERT_EQ(next.exitCode, 0) << next.out.toStdString();
        // The second run sends the packet again; B recognises its key and refuses it, and the run
        // goes on to the files.
        if (step.appliedByTheFirstRun)
            EXPECT_THAT(next.out.toStdString(), ::testing::HasSubstr("уже применен"));
        EXPECT_THAT(next.out.toStdString(),
                    ::testing::HasSubstr(QString(Q("Отправлено ") + name).toStdString()));
        EXPECT_EQ(
            Column(m_siteA, QStringLiteral("select PARTITION from TRANSIT where ID = ?"), {Variant(id)}),
            QStringList{QStringLiteral("SENTITEMS")});
        const QStringList inbox = Column(m_siteB, inboxOf, {Variant(name)});
        // Must hold before inbox.front() gives the name of the packet file below.
        ASSERT_EQ(inbox.size(), 1) << next.out.toStdString();
        EXPECT_EQ(Column(m_siteB, phoneOf, {Variant(400 + i)}), QStringList{QStringLiteral("+")});
        EXPECT_EQ(m_siteB.Read(QStringLiteral("Public/TRANSIT/") + inbox.front() + QStringLiteral(".sql")),
                  packet.toUtf8());
        EXPECT_EQ(m_siteB.Read(QStringLiteral("Public/") + file(i)), content(i).toUtf8());
    }
    // Nothing is left to send, and a further run sends nothing again.
    const auto last = RunSync();
    EXPECT_THAT(last.out.toStdString(), ::testing::HasSubstr("Нет новых документов"));
    // 8 documents, 8 rows: the repeated deliveries added none.
    EXPECT_EQ(Column(m_siteB, QStringLiteral("select count(*) from TRANSIT where PARTITION = 'INBOX'")),
              QStringList{QString::number(cases.size())});
}
