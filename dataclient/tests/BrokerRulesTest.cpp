// Rules of the session that need no server: the keep-alive period a server's disconnect time-out
// asks for, the lines of the updates a server offers, and the module registry and listeners of
// brokers while the session is offline.

#include "SessionLists.h"

#include "dataclient/DBClientErrors.h"
#include "dataclient/QzDBClient.h"
#include "support/ServersFixture.h"

#include <gtest/gtest.h>

namespace {

TEST(BrokerRules, TheKeepAlivePeriodIsAQuarterOfAShortServerTimeout) {
    const struct {
        const char* name;
        int timeout;
        int current;
        int period;
    } cases[] = {
        {"two minutes", 120000, 60000, 30000},
        {"ten minutes", 600000, 60000, 60000},
        {"four minutes exactly", 240000, 60000, 60000},
        {"just under four minutes", 239999, 60000, 59999},
        {"none sent", 0, 60000, 60000},
        {"a handler's period stays for a long time-out", 600000, 20000, 20000},
        {"a login after a handler's period", 120000, 20000, 30000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TIntrConnectionBroker::PeriodForTimeout(c.timeout, c.current), c.period) << c.name;
}

TEST(BrokerRules, AnUpdateLineSplitsIntoItsKeyAndVersion) {
    const QString guid = Q("{6C1D3A20-0B7E-4F55-8A9B-2D4E6F8A0B01}");
    const struct {
        const char* name;
        QString line;
        QString key;
        int version;
    } cases[] = {
        {"key and version", guid + Q("12"), guid, 12},
        {"a bare key", guid, guid, 0},
        {"a version that is no number", guid + Q("x1"), guid, 0},
        {"no brace at the 38th character", Q("an-update-named-without-a-guid-and-long-12"),
         Q("an-update-named-without-a-guid-and-long-12"), 0},
    };
    for (const auto& c : cases) {
        const TAppServerUpdate update = SplitUpdateLine(c.line);
        EXPECT_EQ(update.key, c.key) << c.name;
        EXPECT_EQ(update.version, c.version) << c.name;
    }
}

// Offline nothing is listed, yet the broker counts its module as asked for: it asks for nothing
// at the next connect until its module changes or a disconnect notice clears the mark.
TEST(BrokerRules, AModuleSetOfflineIsMarkedButNotListed) {
    TServersFile file;
    ASSERT_FALSE(IsGlobalAppServerConnected());
    TQzConnectionBroker form;
    form.SetBusinessModule(Q("SHOP"));
    EXPECT_TRUE(form.ModuleAdded());
    EXPECT_TRUE(SessionLists().modules.empty());
    form.AppServerDisconnectEvent();
    EXPECT_FALSE(form.ModuleAdded());
}

// A component made in code is no listener until it is loaded; the session never is one.
TEST(BrokerRules, OnlyALoadedComponentListens) {
    TQzConnectionBroker form;
    EXPECT_TRUE(SessionLists().hookers.empty());
    form.Loaded();
    ASSERT_EQ(SessionLists().hookers.size(), 1u);
    EXPECT_EQ(SessionLists().hookers.front(), static_cast<IConnectionHooker*>(&form));
    GetBrokerEntry()->DoAddToConnectionHooker();
    EXPECT_EQ(SessionLists().hookers.size(), 1u);
}

TEST(BrokerRules, OfflineServicesAnswerTheirNeutralValue) {
    TServersFile file;
    TQzConnectionBroker form;
    QStringList list{Q("kept")};
    form.GetBusinessModuleList(&list);
    form.GetUsers(&list);
    form.GetSubjects(&list);
    EXPECT_EQ(list, QStringList{Q("kept")});
    EXPECT_FALSE(form.CreateSubject(Q("Новости")));
    QString subject, sender;
    double time = 0;
    int flags = 0;
    Variant data;
    EXPECT_EQ(form.ReceiveData(subject, sender, time, flags, data, true), 0);
    EXPECT_FALSE(form.ChangePassword());
    Variant owner;
    EXPECT_FALSE(ExecAppServerProc(Q("SHOP"), Q("Proc"), nullptr, owner));
    EXPECT_FALSE(CheckAppServerUpdates(nullptr));
    EXPECT_TRUE(GetActiveProfileString().isEmpty());
    // The others need the server and say so.
    EXPECT_THROW(form.GetBusinessTree(), EDBClientError);
}

} // namespace
