// A whole transit run between two real sites: delivery to each target in turn, what stays in the
// outbox and why, tasks with hostile values, notifications, and the single run at a time.

#include "support/TransitSites.h"

#include <service/InstanceLock.h>
#include <variant/SysUtils.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <gmock/gmock.h>

namespace {

const QString Delivered = QStringLiteral("{00000000-0000-0000-0000-0000000000D1}");
const QString Broken = QStringLiteral("{00000000-0000-0000-0000-0000000000D2}");
const QString Unknown = QStringLiteral("{00000000-0000-0000-0000-0000000000D3}");
const QString Own = QStringLiteral("{00000000-0000-0000-0000-0000000000D4}");
const QString SyncLock = QStringLiteral("{B4547772-9BA3-403C-8D5C-BB67F4D98595}");

QString Q(const char* text) {
    return QString::fromUtf8(text);
}

double Now(double days = 0) {
    return QDateTimeToDateTime(QDateTime::currentDateTime()) + days;
}

} // namespace

TEST_P(TransitSites, DocumentsReachEachTargetInTurnAndOnlyACleanDeliveryLeavesTheOutbox) {
    // Delivered to B and to C (site A's own server under another name), with an attached file.
    Queue(Delivered, Q("Прайс"), Q("B, C"), Q("insert into customers (ID, NAME) values (101, 'Из центра');"),
          Q("docs/прайс.txt"), 2);
    m_siteA.Write(QStringLiteral("Public/docs/прайс.txt"), "price list");
    // A packet whose second statement fails: nothing of it stays on B, the row stays for B.
    Queue(Broken, Q("Сломанный"), Q("B"),
          Q("insert into customers (ID, NAME) values (102, 'Половина');\ninsert into nosuchtable values (1);"),
          QString(), 1);
    // Nobody serves D (no section) or A (the own site).
    Queue(Unknown, Q("Для D"), Q("D"), Q("insert into customers (ID, NAME) values (103, 'D');"));
    Queue(Own, Q("Себе"), Q("A"), Q("insert into customers (ID, NAME) values (104, 'A');"));

    const auto run = RunSync();
    ASSERT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
    const std::string log = run.out.toStdString();
    EXPECT_THAT(log, ::testing::HasSubstr("Экспорт: установка  B"));
    EXPECT_THAT(log, ::testing::HasSubstr("Соединение  B "));
    EXPECT_THAT(log, ::testing::HasSubstr("Найден документ  Прайс от "));
    EXPECT_THAT(log, ::testing::HasSubstr("Отправлено Прайс"));
    EXPECT_THAT(log, ::testing::HasSubstr("ошибок: 1"));
    EXPECT_THAT(log, ::testing::Not(::testing::HasSubstr("установка  D")));
    EXPECT_THAT(log, ::testing::Not(::testing::HasSubstr("Экспорт: установка  A")));
    EXPECT_THAT(log, ::testing::Not(::testing::HasSubstr(TransitAdminPassword.toStdString())));

    const QString partitionOf = QStringLiteral("select PARTITION from TRANSIT where ID = ?");
    EXPECT_EQ(Column(m_siteA, partitionOf, {Variant(Delivered)}), QStringList{QStringLiteral("SENTITEMS")});
    for (const QString& kept : {Broken, Unknown, Own})
        EXPECT_EQ(Column(m_siteA, partitionOf, {Variant(kept)}), QStringList{QStringLiteral("OUTBOX")});
    EXPECT_EQ(Column(m_siteA, QStringLiteral("select FROMTO from TRANSIT where ID = ?"), {Variant(Broken)}),
              QStringList{QStringLiteral("B")});

    // B got the document once, from A, with its packet and file; C (site A's server) too.
    const QString inbox = QStringLiteral("select ID from TRANSIT where PARTITION = 'INBOX' and FROMTO = 'A'");
    const QStringList atB = Column(m_siteB, inbox);
    ASSERT_EQ(atB.size(), 1);
    EXPECT_EQ(m_siteB.Read(QStringLiteral("Public/TRANSIT/") + atB.front() + QStringLiteral(".sql")),
              Q("insert into customers (ID, NAME) values (101, 'Из центра');").toUtf8());
    EXPECT_EQ(m_siteB.Read(QStringLiteral("Public/docs/прайс.txt")), "price list");
    EXPECT_EQ(Column(m_siteA, inbox).size(), 1);
    const QString customer = QStringLiteral("select NAME from customers where ID = ?");
    EXPECT_EQ(Column(m_siteB, customer, {Variant(101)}), QStringList{Q("Из центра")});
    EXPECT_EQ(Column(m_siteA, customer, {Variant(101)}), QStringList{Q("Из центра")});
    for (int never : {102, 103, 104}) {
        EXPECT_TRUE(Column(m_siteB, customer, {Variant(never)}).isEmpty()) << never;
        EXPECT_TRUE(Column(m_siteA, customer, {Variant(never)}).isEmpty()) << never;
    }

    // A second run finds only what still waits, and delivers the delivered once only.
    const auto again = RunSync();
    ASSERT_EQ(again.exitCode, 0) << again.out.toStdString();
    EXPECT_THAT(again.out.toStdString(), ::testing::Not(::testing::HasSubstr("Найден документ  Прайс")));
    EXPECT_EQ(Column(m_siteB, inbox).size(), 1);
}

TEST_P(TransitSites, TasksBindTheirValuesAndNotificationsAreMarkedOnlyWhenMailed) {
    // Each customer's PHONE becomes its own ID: ":N" is not a part of ":NAME", and a name that
    // would widen the condition if pasted stays a value.
    Execute(m_siteA, QStringLiteral("insert into customers (ID, NAME) values (50, ?)"), {Variant(Q("x' or '1'='1"))});
    Execute(m_siteA,
            QStringLiteral("insert into TRANSITTASK (ID, ST, SRCPROVIDER, TASKCMD, TAGPARAMS) values (1, 1, ?, ?, ?)"),
            {Variant(QStringLiteral("Pokupateli")),
             Variant(QStringLiteral("update customers set PHONE = :N where NAME = :NAME")),
             Variant(QStringLiteral("N=ID,NAME=NAME,X=NOSUCHFIELD"))});
    // An inactive task does nothing.
    Execute(m_siteA,
            QStringLiteral("insert into TRANSITTASK (ID, ST, SRCPROVIDER, TASKCMD, TAGPARAMS) values (2, 0, ?, ?, '')"),
            {Variant(QStringLiteral("Pokupateli")), Variant(QStringLiteral("delete from customers"))});

    const QString insertMail = QStringLiteral(
        "insert into TRANSITMSG (ID, TRANSMODE, MST, SHEDDATE, sendto, subj, mtext) values (?, 1, 0, ?, ?, ?, ?)");
    Execute(m_siteA, insertMail,
            {Variant(1), Variant::FromDate(Now(-1)), Variant(QStringLiteral("boss@b.example")), Variant(Q("Отчет")),
             Variant(Q("Документы отправлены.\nВсе."))});
    Execute(m_siteA, insertMail,
            {Variant(2), Variant::FromDate(Now(+1)), Variant(QStringLiteral("later@b.example")), Variant(Q("Завтра")),
             Variant(Q("Еще рано"))});
    // No recipient: the server refuses the mail.
    Execute(m_siteA, insertMail,
            {Variant(3), Variant::FromDate(Now(-1)), Variant(QString()), Variant(Q("Никому")), Variant(Q("-"))});

    const auto run = RunSync();
    ASSERT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
    const std::string log = run.out.toStdString();
    EXPECT_THAT(log, ::testing::HasSubstr("Задания: установка  A"));
    EXPECT_THAT(log, ::testing::HasSubstr("Соединение  A .Выполнение заданий"));
    EXPECT_THAT(log, ::testing::HasSubstr("update customers set PHONE = :N where NAME = :NAME "));
    EXPECT_THAT(log, ::testing::HasSubstr("Найдено 2 уведомлений"));
    EXPECT_THAT(log, ::testing::HasSubstr("Отправлено "));

    EXPECT_EQ(Column(m_siteA, QStringLiteral("select ID || ':' || PHONE from customers order by ID")),
              (QStringList{QStringLiteral("1:1"), QStringLiteral("2:2"), QStringLiteral("3:3"),
                           QStringLiteral("50:50")}));

    ASSERT_TRUE(m_smtp.WaitForMail(1));
    const auto mail = m_smtp.Mail();
    ASSERT_EQ(mail.size(), 1u);
    EXPECT_EQ(mail.front().Recipients, QStringList{QStringLiteral("boss@b.example")});
    EXPECT_EQ(mail.front().Header("Subject"), Q("Отчет"));
    EXPECT_EQ(Column(m_siteA, QStringLiteral("select ID || ':' || MST from TRANSITMSG order by ID")),
              (QStringList{QStringLiteral("1:1"), QStringLiteral("2:0"), QStringLiteral("3:0")}));
    EXPECT_FALSE(Column(m_siteA, QStringLiteral("select SDATE from TRANSITMSG where ID = 1")).front().isEmpty());
}

TEST_P(TransitSites, OneRunAtATimeAndSettingsOthersMayReadAreRefused) {
    {
        TInstanceLock running(SyncLock, m_siteA.Runtime());
        ASSERT_EQ(running.Acquire(), TInstanceLockState::Acquired);
        const auto second = RunSync();
        EXPECT_EQ(second.exitCode, 3);
        EXPECT_TRUE(second.out.isEmpty());
    }
    WriteSyncSettings(true);
    const auto open = RunSync();
    EXPECT_EQ(open.exitCode, 1);
    EXPECT_THAT(open.out.toStdString(), ::testing::HasSubstr("chmod 600"));

    // A wrong password for the own site: the tasks wait, nothing else breaks, no password shows.
    WriteSyncSettings();
    QString text = QString::fromUtf8(m_siteA.Read(QStringLiteral("Bin/SyncServer.ini")));
    text.replace(QStringLiteral("[SENDER]\nSection=A\nLogin=admin\nPass=") + TransitAdminPassword,
                 QStringLiteral("[SENDER]\nSection=A\nLogin=admin\nPass=wrong-secret"));
    m_siteA.Write(QStringLiteral("Bin/SyncServer.ini"), text.toUtf8());
    QFile::setPermissions(m_siteA.Path(QStringLiteral("Bin/SyncServer.ini")), QFile::ReadOwner | QFile::WriteOwner);
    const auto refused = RunSync();
    EXPECT_EQ(refused.exitCode, 0) << refused.out.toStdString();
    EXPECT_THAT(refused.out.toStdString(), ::testing::HasSubstr("Задания не выполнены"));
    EXPECT_THAT(refused.out.toStdString(), ::testing::Not(::testing::HasSubstr("wrong-secret")));
    EXPECT_THAT(refused.out.toStdString(), ::testing::HasSubstr("Новых уведомлений нет."));
}
