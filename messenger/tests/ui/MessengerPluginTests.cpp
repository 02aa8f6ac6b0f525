// The messenger's plug-ins in the real console (offline) over a broker of the test's own: the poll
// interval, the users page with unread counts, what each notification mode opens, the blinking
// status item and its click, the end of a connection, the action sets of the page, document
// links, and polls that fail: a message is never lost, a failure is shown once, an unknown sender
// is kept until the users are read again.

#include "ui/MessengerConsole.h"

#include "messenger/MsgRunner.h"
#include "messenger/frmMessengerForms.h"
#include "messenger/plgMessenger.h"

#include <catalog/QzContentNodes.h>
#include <catalogui/QzVirtualTree.h>
#include <catalogui/fraTreeViewPageUnit.h>
#include <clientkit/ClientIni.h>
#include <corelib/ConsoleSettings.h>
#include <corelib/ContentsIntf.h>
#include <coreui/QzDialogAnswers.h>
#include <modkit/ConsoleModules.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextEdit>

namespace {

const TGUID NovikovID = TGUID::Parse("{55555555-0000-0000-0000-000000000005}");

class MessengerPlugin : public MessengerConsole {
protected:
    void SetUp() override {
        MessengerConsole::SetUp();
        ContentsInterface->RebuildGroups();
        ASSERT_NE(Plugin(), nullptr);
        ASSERT_NE(Page(), nullptr);
        Settings().SetNotificationMode(nmPassive);
        Settings().SetFlashInStatusBar(false);
    }

    static TMessengerPlugin* Plugin() { return ::MessengerPlugin(); }
    static TMessengerPage* Page() { return Plugin()->GetMessengerPage(); }
    static std::shared_ptr<IContentsPage> PageIntf() { return Plugin()->Pages().GetItem(0)->Page(); }
    static IMessengerSettings& Settings() { return MessengerManagerInstance().GetSettings(); }
    static TMSGUserNode* Node(const TGUID& id) { return Page()->GetContentsTree().GetUserNodeByID(id); }
    static TfrmMsgView* Chat(const TGUID& id) {
        TCustomQzModule* module = ConsoleModulesList().GetModules(UserModuleName(id));
        return module ? qobject_cast<TfrmMsgView*>(module->GetForm()) : nullptr;
    }
    static int CacheCount(const TGUID& id) {
        TMessengerManager& manager = MessengerManagerInstance();
        return std::dynamic_pointer_cast<TInterfaceListHistory>(manager.GetUserCache(manager.GetUserByID(id)))
            ->Count();
    }
    static QString HistoryFile(const TGUID& peer) {
        return MessengerManagerInstance().GetSettingsFolder() + Q("Log/") + GUIDToString(OwnID) + u'/' +
               GUIDToString(peer) + Q(".xml");
    }
    // The texts of the peer's stored history.
    static QStringList Stored(const TGUID& peer) {
        QStringList texts;
        TMessengerManager& manager = MessengerManagerInstance();
        IMsgIteratorPtr it = manager.GetUserHistory(manager.GetUserByID(peer))->CreateIterator();
        for (it->First(); !it->IsDone(); it->Next())
            texts << it->GetCurrentItem()->GetMsgText();
        return texts;
    }

};

TEST_F(MessengerPlugin, ThePollIntervalComesFromTheConsoleIni) {
    const std::pair<const char*, int> cases[] = {{"", 2000}, {"ICQTiming=0\n", 2000}, {"ICQTiming=1\n", 2000},
                                                 {"ICQTiming=10\n", 10000}};
    for (const auto& [line, interval] : cases) {
        QFile ini(DeskClientSettings().GetBinPath() + ClientIniFileName);
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(QByteArray("[MAIN]\n") + line);
        ini.close();
        TMessengerPlugin plugin;
        EXPECT_EQ(plugin.tmrICQ->interval(), interval) << line;
    }
    EXPECT_EQ(PollIntervalMs(3), 3000);
    EXPECT_EQ(Plugin()->tmrFlash->interval(), 800);
}

TEST_F(MessengerPlugin, ANewMessageShowsAsABoldCountAndTheModesDecideWhatOpens) {
    EXPECT_EQ(Page()->GetCaption(), MessengerPageCaption);
    broker->online = {Q("petrov")};
    broker->Queue(Q("petrov"), Q("Привет"));
    Plugin()->tmrICQTimer();
    EXPECT_TRUE(broker->queue.empty()); // taken from the server once stored
    EXPECT_EQ(Stored(PetrovID), QStringList{Q("Привет")});
    ASSERT_NE(Node(PetrovID), nullptr);
    EXPECT_TRUE(Node(PetrovID)->Online);
    EXPECT_EQ(Node(PetrovID)->GetTreeCaption(), Q("Петров П. (1)"));
    ContentsInterface->SetActivePage(PageIntf());
    auto* frame = qobject_cast<TfraTreeViewPage*>(Page()->GetDisplayControl());
    ASSERT_NE(frame, nullptr);
    TQzVirtualTree* view = frame->Tree();
    const QModelIndex row = view->NodeByQzNode(Node(PetrovID));
    ASSERT_TRUE(row.isValid());
    EXPECT_EQ(view->Model().data(row).toString(), Q("Петров П. (1)"));
    EXPECT_TRUE(view->Model().data(row, Qt::FontRole).value<QFont>().bold());
    EXPECT_FALSE(view->Model().data(view->NodeByQzNode(Node(SidorovID)), Qt::FontRole).value<QFont>().bold());
    // Passive: nothing opens, and without flashing the status item shows the user.
    EXPECT_EQ(Chat(PetrovID), nullptr);
    EXPECT_EQ(Plugin()->CurUserImage(), itCurUser);
    EXPECT_FALSE(Plugin()->tmrFlash->isActive());
    // With flashing the item alternates between the empty and the message picture.
    Settings().SetFlashInStatusBar(true);
    Plugin()->CheckFlashTimer();
    EXPECT_EQ(Plugin()->CurUserImage(), itEmpty);
    EXPECT_TRUE(Plugin()->tmrFlash->isActive());
    Plugin()->CheckFlashTimer();
    EXPECT_EQ(Plugin()->CurUserImage(), itMessage);
    Plugin()->CheckFlashTimer();
    EXPECT_EQ(Plugin()->CurUserImage(), itEmpty);

    // Normal opens nothing either.
    Settings().SetNotificationMode(nmNormal);
    broker->Queue(Q("sidorov"), Q("Добрый день"));
    Plugin()->tmrICQTimer();
    EXPECT_EQ(Chat(SidorovID), nullptr);
    EXPECT_EQ(CacheCount(SidorovID), 1);

    // Aggressive opens the chat, which takes the cache; a chat open already comes forward.
    Settings().SetNotificationMode(nmAgressive);
    broker->Queue(Q("kozlov"), Q("Срочно"));
    Plugin()->tmrICQTimer();
    TfrmMsgView* chat = Chat(KozlovID);
    ASSERT_NE(chat, nullptr);
    EXPECT_EQ(chat->fraMsgLog->MessageCount(), 1);
    EXPECT_EQ(CacheCount(KozlovID), 0);
    broker->Queue(Q("kozlov"), Q("Ещё"));
    Plugin()->tmrICQTimer();
    EXPECT_EQ(Chat(KozlovID), chat);
    EXPECT_EQ(chat->fraMsgLog->MessageCount(), 2);
    EXPECT_EQ(Node(KozlovID)->GetTreeCaption(), Q("kozlov"));
}

TEST_F(MessengerPlugin, TheStatusItemOpensEveryChatWithUnreadMessages) {
    for (const char* sender : {"petrov", "sidorov", "kozlov"})
        broker->Queue(Q(sender), Q("сообщение"));
    Settings().SetFlashInStatusBar(true);
    Plugin()->tmrICQTimer();
    ASSERT_NE(Plugin()->CurUserItem(), nullptr);
    EXPECT_TRUE(Plugin()->tmrFlash->isActive());
    Plugin()->CurUserItem()->Click();
    for (const TGUID& id : {PetrovID, SidorovID, KozlovID}) {
        EXPECT_NE(Chat(id), nullptr);
        EXPECT_EQ(CacheCount(id), 0);
    }
    EXPECT_FALSE(Plugin()->tmrFlash->isActive());
    EXPECT_EQ(Plugin()->CurUserImage(), itCurUser);
}

TEST_F(MessengerPlugin, TheEndOfTheConnectionMarksEveryoneOffline) {
    broker->online = {Q("petrov"), Q("sidorov")};
    Plugin()->AppServerConnectEvent();
    EXPECT_TRUE(Plugin()->tmrICQ->isActive());
    Plugin()->tmrICQTimer();
    EXPECT_TRUE(Node(PetrovID)->Online);
    EXPECT_TRUE(Node(SidorovID)->Online);
    broker->connected = false;
    Plugin()->AppServerDisconnectEvent();
    EXPECT_FALSE(Plugin()->tmrICQ->isActive());
    for (const TGUID& id : {PetrovID, SidorovID, KozlovID})
        EXPECT_FALSE(Node(id)->Online);
    EXPECT_FALSE(MessengerManagerInstance().IsUserOnline(PetrovID));
}

TEST_F(MessengerPlugin, TheMultiSendCommandShowsOnlyOnThePage) {
    const int command = Plugin()->GetCommandNames(MultiSendCommand)->ActionID();
    ASSERT_GE(command, 0);
    EXPECT_EQ(ConsoleInterface->FindActionByName(MultiSendCommand)->text(), Q("Выборочная отправка"));
    TConsoleActions enabled, visible;
    ContentsInterface->SetActivePage(nullptr);
    enabled.set();
    visible.set();
    Plugin()->UpdateActionsState(enabled, visible);
    EXPECT_FALSE(visible.test(size_t(command)));
    EXPECT_TRUE(visible.test(actSort));

    ContentsInterface->SetActivePage(PageIntf());
    enabled.set();
    visible.set();
    Plugin()->UpdateActionsState(enabled, visible);
    EXPECT_TRUE(visible.test(size_t(command)));
    for (TConsoleAction hidden : {actAutoFill, actSendAsAttachment, actSort, actSortCancel, actGotoFirst,
                                  actGotoPrev, actGotoNext, actGotoLast, actPostData}) {
        EXPECT_FALSE(visible.test(hidden)) << hidden;
        EXPECT_FALSE(enabled.test(hidden)) << hidden;
    }
}

TEST_F(MessengerPlugin, DocumentLinksGoToTheGroupSendBoxExceptFromAMessengerWindow) {
    ContentsInterface->RunNode(Node(PetrovID), nullptr, mfsDefault, rpmDefault);
    TCustomQzModule* chat = ConsoleModulesList().GetModules(UserModuleName(PetrovID));
    ASSERT_NE(chat, nullptr);
    EXPECT_FALSE(SendDocumentLink(chat));
    EXPECT_EQ(ConsoleModulesList().GetModules(UserModuleName(TGUID{})), nullptr);

    TCustomQzDocumentNode document;
    document.SetID(TGUID::Parse("{A3C52E10-7F4B-4D2A-9B61-5E0C8D7F1A20}"));
    document.SetText(Q("Приход товара"));
    const auto module = TCustomQzModule::Create(ModuleClassOf<TCustomQzModule>(Q("TCustomQzModule")), &document,
                                                QString(), drmMDIChild, nullptr, rpmDefault);
    EXPECT_TRUE(SendDocumentLink(module.get()));
    EXPECT_TRUE(SendDocumentLink(module.get()));
    TCustomQzModule* group = ConsoleModulesList().GetModules(UserModuleName(TGUID{}));
    ASSERT_NE(group, nullptr);
    const QString link = DocumentLinkFormat.arg(Q("{A3C52E10-7F4B-4D2A-9B61-5E0C8D7F1A20}"));
    EXPECT_EQ(qobject_cast<TfrmMsgGrpSendView*>(group->GetForm())->rchSend->toPlainText(), link + u'\n' + link);
    EXPECT_TRUE(broker->sent.empty());
}

TEST_F(MessengerPlugin, APollThatFailsAfterTheServerHandedOutAMessageLosesNothing) {
    broker->Queue(Q("petrov"), Q("важное"));
    // The history cannot be written: the name of the own user's log folder is taken by a file.
    const QString folder = QFileInfo(HistoryFile(PetrovID)).absolutePath();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(folder).absolutePath()));
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    {
        TQzDialogAnswerScope answers({TQzDialogAnswer::Enter()});
        Plugin()->tmrICQTimer();
        Plugin()->tmrICQTimer(); // the same failure is not shown again
        EXPECT_EQ(answers.Requests().size(), 1u);
    }
    EXPECT_EQ(broker->queue.size(), 1u);
    EXPECT_EQ(CacheCount(PetrovID), 0);
    ASSERT_TRUE(QFile::remove(folder));
    Plugin()->tmrICQTimer();
    EXPECT_TRUE(broker->queue.empty());
    EXPECT_EQ(Stored(PetrovID), QStringList{Q("важное")});
    EXPECT_EQ(CacheCount(PetrovID), 1);
}

TEST_F(MessengerPlugin, AFailingServerIsReportedOnceUntilAPollSucceeds) {
    broker->onlineFailure = Q("Сервер не отвечает");
    {
        TQzDialogAnswerScope answers({TQzDialogAnswer::Enter()});
        for (int tick = 0; tick < 3; ++tick)
            Plugin()->tmrICQTimer();
        ASSERT_EQ(answers.Requests().size(), 1u);
        EXPECT_EQ(answers.Requests()[0].Text, Q("Сервер не отвечает"));
    }
    broker->onlineFailure.clear();
    Plugin()->tmrICQTimer();
    broker->onlineFailure = Q("Сервер не отвечает");
    TQzDialogAnswerScope again({TQzDialogAnswer::Enter()});
    Plugin()->tmrICQTimer();
    EXPECT_EQ(again.Requests().size(), 1u);
}

TEST_F(MessengerPlugin, ASenderAddedAfterTheUsersWereReadIsKeptUntilTheNextPoll) {
    broker->Queue(Q("novikov"), Q("Я новенький"));
    Plugin()->tmrICQTimer();
    EXPECT_TRUE(broker->queue.empty());
    const IUserDataPtr transient = MessengerManagerInstance().GetUserByName(Q("novikov"));
    ASSERT_NE(transient, nullptr);
    EXPECT_EQ(Stored(transient->GetUserID()), QStringList{Q("Я новенький")});
    TMSGUserNode* node = Page()->GetContentsTree().GetUserNodeByID(transient->GetUserID());
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->GetTreeCaption(), Q("novikov (1)"));

    // The server lists him now: the next poll reads the users again and hands his message over.
    broker->users.push_back({NovikovID, Q("novikov"), Q("Новиков Н.")});
    Plugin()->tmrICQTimer();
    EXPECT_EQ(MessengerManagerInstance().GetUserByName(Q("novikov"))->GetUserID(), NovikovID);
    ASSERT_NE(Node(NovikovID), nullptr);
    EXPECT_EQ(Node(NovikovID)->GetTreeCaption(), Q("Новиков Н. (1)"));
    EXPECT_EQ(Page()->GetContentsTree().GetUserNodeByID(transient->GetUserID()), nullptr);
}

} // namespace
