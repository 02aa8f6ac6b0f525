// The messenger's manager against a broker of the test's own: one table of the edge cases of
// users, presence, batching and putting messages, each case a scenario on the same users.

#include "support/MessengerFixture.h"

#include "messenger/MessengerHistory.h"

#include <QFileInfo>
#include <functional>

namespace {

// OwnID and NamesakeID differ in the last digit alone, so leaving out the own user needs a
// comparison of the whole GUID.
const TGUID OwnID = TGUID::Parse("{11111111-0000-0000-0000-000000000001}");
const TGUID NamesakeID = TGUID::Parse("{11111111-0000-0000-0000-000000000002}");
const TGUID PetrovID = TGUID::Parse("{22222222-0000-0000-0000-000000000003}");
const TGUID SidorovID = TGUID::Parse("{33333333-0000-0000-0000-000000000004}");

struct TEdgeCase {
    // Becomes the last part of the test's name, so it must be unique and hold only letters, digits
    // and underscores.
    const char* Name;
    // The word class here declares ManagerEdgeCases ahead of its definition. The cases are plain
    // lambdas and not members, so the helpers they call are public.
    std::function<void(class ManagerEdgeCases&)> Run;
};

class ManagerEdgeCases : public MessengerTest, public ::testing::WithParamInterface<TEdgeCase> {
protected:
    void SetUp() override {
        MessengerTest::SetUp();
        broker->ownID = OwnID;
        broker->ownName = Q("ivanova");
        // The own user, another user of the same name, and two peers; "Hint" orders them.
        broker->users = {{OwnID, Q("ivanova"), Q("Б Иванова")},
                         {PetrovID, Q("petrov"), Q("В Петров")},
                         {NamesakeID, Q("Ivanova"), Q("А Иванова-тезка")},
                         {SidorovID, Q("sidorov"), Q("Г Сидоров")}};
        SetOwnUser();
        // Registered before any case calls Initialize(), so the status notices of that first
        // update are heard too.
        Manager().RegisterEventer(log.GetInterface());
    }

public:
    QStringList Users() {
        QStringList names;
        for (IUserIteratorPtr it = Manager().CreateUsersIterator(); !it->IsDone(); it->Next())
            names << it->GetCurrentItem()->GetUserName() + u' ' + GUIDToString(it->GetCurrentItem()->GetUserID());
        return names;
    }
    IUserDataPtr Peer(const TGUID& id) { return Manager().GetUserByID(id); }
    int CacheCount(const TGUID& id) {
        auto cache = std::dynamic_pointer_cast<TInterfaceListHistory>(Manager().GetUserCache(Peer(id)));
        // -1 tells a missing cache, or one of another class, from an empty cache with 0.
        return cache ? cache->Count() : -1;
    }
    bool HistoryFileExists(const TGUID& id) { return QFileInfo::exists(LogFolder() + GUIDToString(id) + Q(".xml")); }

    struct TLog : TNoticeLog {
        std::shared_ptr<IMessengerEventer> GetInterface() {
            // The pointer has no owner and never deletes the log, which is a member of the
            // fixture. It doesn't keep the log alive either, so the log must outlive its use by
            // the manager.
            return std::shared_ptr<IMessengerEventer>(std::shared_ptr<void>(), this);
        }
    } log;
};

TEST_P(ManagerEdgeCases, Case) {
    GetParam().Run(*this);
}

const TEdgeCase EdgeCases[] = {
    {"OwnUserSkippedByExactIDNamesakeKept",
     [](ManagerEdgeCases& t) {
         t.Manager().Initialize();
         EXPECT_EQ(t.Users(), (QStringList{Q("Ivanova ") + GUIDToString(NamesakeID),
                                           Q("petrov ") + GUIDToString(PetrovID),
                                           Q("sidorov ") + GUIDToString(SidorovID)}));
         // The name matches whatever its case, and finds the namesake because the own user isn't
         // in the list.
         EXPECT_EQ(t.Manager().GetUserByName(Q("IVANOVA"))->GetUserID(), NamesakeID);
         EXPECT_EQ(t.Manager().GetUserByID(OwnID), nullptr);
     }},
    {"NoConnectionEmptyListNoServerCall",
     [](ManagerEdgeCases& t) {
         t.broker->connected = false;
         t.Manager().Initialize();
         EXPECT_TRUE(t.Users().isEmpty());
         EXPECT_EQ(t.broker->serverCalls, 0);
         EXPECT_TRUE(t.log.notices.isEmpty());
         try {
             // The list is empty offline, so the peer is made by hand instead of being looked up.
             t.Manager().PutMessage(std::make_shared<TUserData>(PetrovID, Q("petrov"), QString()),
                                    t.Message(Q("привет"), mtOutBound), false);
             ADD_FAILURE() << "put offline";
         } catch (const EMessengerError& e) {
             EXPECT_EQ(e.Message(), SMsgNeedsConnection);
         }
         EXPECT_EQ(t.broker->serverCalls, 0);
     }},
    {"ForceOfflineNotifiesEveryone",
     [](ManagerEdgeCases& t) {
         t.broker->online = {Q("petrov")};
         t.Manager().Initialize();
         // Only the change to online is told; users who stay offline give no notice. Take() also
         // empties the log, so the next check starts afresh.
         EXPECT_EQ(t.log.Take(), QStringList{Q("status petrov 1")});
         // true puts everyone offline although the broker still has petrov online, and tells it
         // even for the two who were offline already.
         t.Manager().UpdateUsersStatus(true);
         EXPECT_EQ(t.log.Take(), (QStringList{Q("status Ivanova 0"), Q("status petrov 0"), Q("status sidorov 0")}));
         EXPECT_FALSE(t.Manager().IsUserOnline(PetrovID));
     }},
    {"TwoMessagesInOneUpdateOneCacheNotice",
     [](ManagerEdgeCases& t) {
         t.Manager().Initialize();
         t.log.Take();
         t.Manager().BeginUpdate();
         t.Manager().PutMessage(t.Peer(PetrovID), t.Message(Q("раз"), mtInBound), true);
         t.Manager().PutMessage(t.Peer(PetrovID), t.Message(Q("два"), mtInBound), true);
         // Put notices come at once, inside the update; the cache notice waits for EndUpdate() and
         // comes once for both messages. notices is read without Take(), so the two puts appear
         // again in the next list.
         EXPECT_EQ(t.log.notices, (QStringList{Q("put petrov раз"), Q("put petrov два")}));
         t.Manager().EndUpdate();
         EXPECT_EQ(t.log.Take(), (QStringList{Q("put petrov раз"), Q("put petrov два"), Q("cache petrov")}));
         EXPECT_EQ(t.CacheCount(PetrovID), 2);
     }},
    {"HandledCacheNoticeEmptiesTheCache",
     [](ManagerEdgeCases& t) {
         t.Manager().Initialize();
         t.log.handle = true;
         t.Manager().PutMessage(t.Peer(PetrovID), t.Message(Q("раз"), mtInBound), true);
         // 0 and not -1: the cache is still there, but its message is gone once the notice was
         // handled.
         EXPECT_EQ(t.CacheCount(PetrovID), 0);
     }},
    {"NullGuidUserNeitherSentStoredNorCachedButHeard",
     [](ManagerEdgeCases& t) {
         t.Manager().Initialize();
         t.log.Take();
         TNoticeLog second;
         t.Manager().RegisterEventer(std::shared_ptr<IMessengerEventer>(std::shared_ptr<void>(), &second));
         // Initialize() may have called the server, so the count is compared with this value and
         // not with 0.
         const int calls = t.broker->serverCalls;
         const auto nobody = std::make_shared<TUserData>(TGUID{}, Q("group"), QString());
         t.Manager().PutMessage(nobody, t.Message(Q("всем"), mtOutBound), true);
         EXPECT_EQ(t.broker->serverCalls, calls);
         EXPECT_TRUE(t.broker->sent.empty());
         EXPECT_EQ(t.Manager().GetUserHistory(nobody), nullptr);
         EXPECT_FALSE(QFileInfo::exists(t.LogFolder()));
         EXPECT_EQ(t.log.Take(), QStringList{Q("put group всем")});
         EXPECT_EQ(second.notices, QStringList{Q("put group всем")});
         // second is a local that the manager doesn't own, so it has to be unregistered before the
         // case ends. This is a new pointer without an owner; only the address it holds can
         // identify the eventer.
         t.Manager().UnRegisterEventer(std::shared_ptr<IMessengerEventer>(std::shared_ptr<void>(), &second));
     }},
    {"InBoundStoresAndCachesWithoutServerCall",
     [](ManagerEdgeCases& t) {
         t.Manager().Initialize();
         const int calls = t.broker->serverCalls;
         t.Manager().PutMessage(t.Peer(SidorovID), t.Message(Q("входящее"), mtInBound), true);
         EXPECT_EQ(t.broker->serverCalls, calls);
         EXPECT_TRUE(t.HistoryFileExists(SidorovID));
         EXPECT_EQ(t.CacheCount(SidorovID), 1);
     }},
    {"OutBoundGoesToTheServerByLoginName",
     [](ManagerEdgeCases& t) {
         t.Manager().Initialize();
         t.Manager().PutMessage(t.Peer(PetrovID), t.Message(Q("исходящее"), mtOutBound), false);
         ASSERT_EQ(t.broker->sent.size(), 1u);
         // The text travels as Subject, and the address is the login name petrov, not the
         // displayed "В Петров".
         EXPECT_EQ(t.broker->sent[0].Subject, Q("исходящее"));
         EXPECT_EQ(t.broker->sent[0].Recipient, Q("petrov"));
         EXPECT_TRUE(t.HistoryFileExists(PetrovID));
     }},
    {"RefusedSendRecordsNothing",
     [](ManagerEdgeCases& t) {
         t.Manager().Initialize();
         t.log.Take();
         t.broker->sendFailure = Q("Очередь сообщений недоступна");
         try {
             t.Manager().PutMessage(t.Peer(PetrovID), t.Message(Q("не дойдет"), mtOutBound), true);
             ADD_FAILURE() << "a refused send was recorded";
         } catch (const Exception& e) {
             EXPECT_EQ(e.Message(), Q("Очередь сообщений недоступна"));
         }
         // History, cache and even the put notice stay untouched, so sending has to come before
         // any recording.
         EXPECT_FALSE(t.HistoryFileExists(PetrovID));
         EXPECT_EQ(t.CacheCount(PetrovID), 0);
         EXPECT_TRUE(t.log.notices.isEmpty());
     }},
    {"UnknownUserAndUnknownTypeRaise",
     [](ManagerEdgeCases& t) {
         t.Manager().Initialize();
         const auto stranger = std::make_shared<TUserData>(NewGUID(), Q("chuzhoy"), QString());
         try {
             t.Manager().PutMessage(stranger, t.Message(Q("?"), mtOutBound), false);
             ADD_FAILURE();
         } catch (const EMessengerError& e) {
             EXPECT_EQ(e.Message(), SMsgUserNotFound.arg(Q("chuzhoy")));
         }
         try {
             // petrov is known, so only the type can be refused here; the error text carries the
             // number 7.
             t.Manager().PutMessage(t.Peer(PetrovID), t.Message(Q("?"), TMsgType(7)), false);
             ADD_FAILURE();
         } catch (const EMessengerError& e) {
             EXPECT_EQ(e.Message(), SMsgTypeNotSupported.arg(Q("7")));
         }
         EXPECT_TRUE(t.broker->sent.empty());
         EXPECT_FALSE(t.HistoryFileExists(PetrovID));
     }},
    {"OnlineByNameIgnoresCaseAndOnlineIteratorYieldsEveryone",
     [](ManagerEdgeCases& t) {
         t.broker->online = {Q("PETROV")};
         t.Manager().Initialize();
         EXPECT_TRUE(t.Manager().IsUserOnline(Q("petrov")));
         EXPECT_TRUE(t.Manager().IsUserOnline(PetrovID));
         EXPECT_FALSE(t.Manager().IsUserOnline(SidorovID));
         EXPECT_FALSE(t.Manager().IsUserOnline(OwnID)); // not a known user
         // Only petrov is online, yet this iterator counts all three known users.
         EXPECT_EQ(t.Manager().CreateUsersOnlineIterator()->GetCount(), 3);
     }},
    {"IteratorPastTheEndRaises",
     [](ManagerEdgeCases& t) {
         t.Manager().Initialize();
         IUserIteratorPtr it = t.Manager().CreateUsersIterator();
         // Four users less the own one leave three, so three steps pass the last user.
         for (int i = 0; i < 3; ++i)
             it->Next();
         EXPECT_TRUE(it->IsDone());
         EXPECT_THROW(it->GetCurrentItem(), EIteratorOutOfBounds);
         it->First();
         EXPECT_EQ(it->GetCurrentItem()->GetUserName(), Q("Ivanova"));
     }},
    {"StatusNoticesWaitForTheEndOfAnUpdate",
     [](ManagerEdgeCases& t) {
         t.Manager().Initialize();
         t.log.Take();
         t.Manager().BeginUpdate();
         // Updates nest: the first EndUpdate() closes only the inner one and releases no held
         // notices.
         t.Manager().BeginUpdate();
         t.broker->online = {Q("sidorov"), Q("petrov")};
         t.Manager().UpdateUsersStatus(false);
         t.Manager().PutMessage(t.Peer(SidorovID), t.Message(Q("м"), mtInBound), true);
         t.Manager().EndUpdate();
         EXPECT_EQ(t.log.notices, QStringList{Q("put sidorov м")});
         t.Manager().EndUpdate();
         // Held notices come with the cache first, then the statuses in the order of the user
         // list, petrov before sidorov, though the broker named sidorov first. Ivanova didn't
         // change and gives none.
         EXPECT_EQ(t.log.Take(), (QStringList{Q("put sidorov м"), Q("cache sidorov"), Q("status petrov 1"),
                                              Q("status sidorov 1")}));
     }},
};

INSTANTIATE_TEST_SUITE_P(Messenger, ManagerEdgeCases, ::testing::ValuesIn(EdgeCases),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
