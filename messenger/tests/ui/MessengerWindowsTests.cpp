// The messenger's windows offscreen in the real console (offline), the messenger's classes over
// a broker of the test's own: the chat shows and empties the peer's cache, a sent message shows
// once, an open history grows, the group send checks, sends and takes document links, the copy
// box, links that open and links that do not, and a bad history name.

#include "support/WindowLayoutCheck.h"
#include "ui/MessengerConsole.h"

#include "messenger/MessengerTree.h"
#include "messenger/MsgRunner.h"
#include "messenger/MsgUtils.h"
#include "messenger/frmMessengerForms.h"
#include "messenger/frmMsgSetupPageUnit.h"

#include <catalogui/QzVirtualTree.h>
#include <clientkit/ClientIni.h>
#include <corelib/ContentsIntf.h>
#include <coreui/QzDialogAnswers.h>
#include <modkit/ConsoleModules.h>

#include <QPushButton>
#include <QTest>
#include <QTextEdit>

namespace {

class MessengerWindows : public MessengerConsole {
protected:
    void SetUp() override {
        broker->online = {Q("petrov")};
        MessengerConsole::SetUp();
        Manager().SetCurrentUser(std::make_shared<TUserData>(OwnID, Q("ivanova"), QString()));
        Manager().Initialize();
        users.RecreateTree();
    }

    void TearDown() override {
        MessengerConsole::TearDown();
        SetUrlOpener(nullptr);
    }

    static IMessageDataPtr Received(const QString& text) {
        return std::make_shared<TMessageData>(45000.5, text, Variant::Null(), 0, mtInBound);
    }

    template <class Form> Form* Window(const QString& moduleName) {
        TCustomQzModule* module = ConsoleModulesList().GetModules(moduleName);
        return module ? qobject_cast<Form*>(module->GetForm()) : nullptr;
    }
    // The chat of a peer, opened as the users page opens it: its node run by the console.
    TfrmMsgView* OpenChat(const TGUID& peer) {
        ContentsInterface->RunNode(users.GetUserNodeByID(peer), nullptr, mfsDefault, rpmDefault);
        return Window<TfrmMsgView>(UserModuleName(peer));
    }
    int CacheCount(const TGUID& peer) {
        return std::dynamic_pointer_cast<TInterfaceListHistory>(Manager().GetUserCache(Manager().GetUserByID(peer)))
            ->Count();
    }
    static QStringList Texts(TfraMsgLog* log) {
        QStringList texts;
        for (int i = 0; i < log->MessageCount(); ++i)
            texts << log->Message(i)->GetMsgText();
        return texts;
    }

    TMSGUsersTree users;
};

TEST_F(MessengerWindows, TheChatShowsTheCacheAndASentMessageOnce) {
    for (const char* text : {"раз", "два", "три"})
        Manager().PutMessage(Manager().GetUserByID(PetrovID), Received(Q(text)), true);
    ASSERT_EQ(CacheCount(PetrovID), 3);

    TfrmMsgView* chat = OpenChat(PetrovID);
    ASSERT_NE(chat, nullptr);
    EXPECT_EQ(chat->windowTitle(), Q("Петров П.(petrov)"));
    EXPECT_EQ(Texts(chat->fraMsgLog), (QStringList{Q("раз"), Q("два"), Q("три")}));
    EXPECT_EQ(CacheCount(PetrovID), 0);
    EXPECT_TRUE(chat->btnHistory->isVisible());

    // Running the node again brings the same window forward.
    EXPECT_EQ(OpenChat(PetrovID), chat);

    chat->rchSend->setPlainText(Q("ответ\nвторая строка"));
    chat->actSend->trigger();
    ASSERT_EQ(broker->sent.size(), 1u);
    EXPECT_EQ(broker->sent[0].Subject, Q("ответ\r\nвторая строка"));
    EXPECT_EQ(broker->sent[0].Recipient, Q("petrov"));
    EXPECT_EQ(chat->fraMsgLog->MessageCount(), 4);
    EXPECT_EQ(chat->fraMsgLog->Message(3)->GetMsgType(), mtOutBound);
    EXPECT_EQ(chat->fraMsgLog->Message(3)->Renderer.BgColor, MessengerSettings().OutgoingBgColor());
    EXPECT_TRUE(chat->rchSend->toPlainText().isEmpty());
    EXPECT_EQ(CacheCount(PetrovID), 0);

    // A refused send is shown and keeps the text.
    broker->sendFailure = Q("Сервер не принял сообщение");
    chat->rchSend->setPlainText(Q("не дойдет"));
    {
        TQzDialogAnswerScope answers({TQzDialogAnswer::Enter()});
        chat->actSend->trigger();
        ASSERT_EQ(answers.Requests().size(), 1u);
        EXPECT_EQ(answers.Requests()[0].Text, Q("Сервер не принял сообщение"));
    }
    EXPECT_EQ(chat->rchSend->toPlainText(), Q("не дойдет"));
    EXPECT_EQ(chat->fraMsgLog->MessageCount(), 4);
    broker->sendFailure.clear();

    // Nothing typed, or only spaces and line breaks: nothing to send, the command waits.
    for (const char* blank : {"", "   ", "\n \n"}) {
        chat->rchSend->setPlainText(Q(blank));
        EXPECT_FALSE(chat->actSend->isEnabled()) << blank;
        EXPECT_FALSE(chat->btnSend->isEnabled()) << blank;
        chat->actSendExecute();
    }
    EXPECT_EQ(broker->sent.size(), 1u);
    EXPECT_EQ(chat->fraMsgLog->MessageCount(), 4);
    chat->rchSend->setPlainText(Q("снова"));
    EXPECT_TRUE(chat->btnSend->isEnabled());
}

TEST_F(MessengerWindows, AnOpenHistoryGrowsWithSentAndReceivedMessages) {
    Manager().PutMessage(Manager().GetUserByID(SidorovID), Received(Q("старое")), false);
    TfrmMsgView* chat = OpenChat(SidorovID);
    ASSERT_NE(chat, nullptr);
    chat->btnHistory->click();
    auto* history = Window<TfrmMsgHistory>(HistoryModuleName(SidorovID));
    ASSERT_NE(history, nullptr);
    EXPECT_EQ(history->windowTitle(), Q("Сидоров С.(sidorov): история сообщений"));
    EXPECT_EQ(Texts(history->fraMsgLog), QStringList{Q("старое")});

    chat->rchSend->setPlainText(Q("моё"));
    chat->actSend->trigger();
    Manager().PutMessage(Manager().GetUserByID(SidorovID), Received(Q("его")), true);
    EXPECT_EQ(Texts(history->fraMsgLog), (QStringList{Q("старое"), Q("моё"), Q("его")}));
    EXPECT_EQ(Texts(chat->fraMsgLog), (QStringList{Q("моё"), Q("его")}));
    // Another peer's messages stay out.
    Manager().PutMessage(Manager().GetUserByID(PetrovID), Received(Q("чужое")), true);
    EXPECT_EQ(history->fraMsgLog->MessageCount(), 3);

    try {
        ContentsInterface->RunModule(Q("hist_{не-идентификатор}.messenger"), QString(), drmMDIChild, nullptr);
        ADD_FAILURE() << "a bad history name opened";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), SBadHistoryName.arg(Q("hist_{не-идентификатор}.messenger")));
    }
}

TEST_F(MessengerWindows, TheGroupSendChecksSendsAndTakesDocumentLinks) {
    ShowGroupSendView();
    auto* group = Window<TfrmMsgGrpSendView>(UserModuleName(TGUID{}));
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->windowTitle(), GroupSendUserName);
    EXPECT_FALSE(group->btnHistory->isVisible());
    TMSGUsersTree& tree = group->UsersTree();
    TCustomQzNode* folder = tree.GetFirst();
    ASSERT_NE(folder, nullptr);
    QStringList checked;
    for (TCustomQzNode* node = tree.GetFirst(); node; node = tree.GetNext(node))
        if (group->IsChecked(node)) checked << static_cast<TQzTextNode*>(node)->GetText();
    EXPECT_EQ(checked, (QStringList{UsersFolderCaption, Q("kozlov"), Q("petrov"), Q("sidorov")}));
    EXPECT_TRUE(group->trvUsers->IsFullExpanded());
    TQzTreeModel& model = group->trvUsers->Model();
    EXPECT_EQ(model.data(group->trvUsers->NodeByQzNode(tree.GetUserNodeByID(PetrovID))).toString(), Q("Петров П."));

    // Unchecking the folder as the user does unchecks everyone; then two of them are checked.
    model.setData(group->trvUsers->NodeByQzNode(folder), Qt::Unchecked, Qt::CheckStateRole);
    for (TCustomQzNode* node = tree.GetFirst(); node; node = tree.GetNext(node))
        EXPECT_FALSE(group->IsChecked(node));
    for (const TGUID& id : {PetrovID, KozlovID})
        model.setData(group->trvUsers->NodeByQzNode(tree.GetUserNodeByID(id)), Qt::Checked, Qt::CheckStateRole);
    group->rchSend->setPlainText(Q("всем двоим"));
    group->actSend->trigger();
    QStringList recipients;
    for (const auto& sent : broker->sent)
        recipients << sent.Recipient;
    EXPECT_EQ(recipients, (QStringList{Q("kozlov"), Q("petrov")}));
    EXPECT_EQ(Texts(group->fraMsgLog), QStringList{Q("всем двоим")});
    EXPECT_EQ(CacheCount(PetrovID), 0);

    // A document link put for the null GUID becomes a line of the box, after what it holds.
    group->rchSend->setPlainText(Q("Посмотрите:"));
    const auto nobody = std::make_shared<TUserData>(TGUID{}, GroupSendUserName, QString());
    const QString link = Q("cockpit://RunDocument?DocId='{A3C52E10-7F4B-4D2A-9B61-5E0C8D7F1A20}'");
    Manager().PutMessage(nobody, std::make_shared<TMessageData>(45000.0, link, Variant::Null(), 0, mtInBound), false);
    Manager().PutMessage(nobody, std::make_shared<TMessageData>(45000.0, link, Variant::Null(), 0, mtInBound), false);
    EXPECT_EQ(group->rchSend->toPlainText(), Q("Посмотрите:\n") + link + u'\n' + link);
}

TEST_F(MessengerWindows, AGroupSendGoesPastRefusedUsersAndASecondSendReachesOnlyThem) {
    ShowGroupSendView();
    auto* group = Window<TfrmMsgGrpSendView>(UserModuleName(TGUID{}));
    ASSERT_NE(group, nullptr);
    const QString full = Q("Пользователь еще не прочитал прежние сообщения (в очереди: 4).");
    broker->refusedFor = {{Q("petrov"), full}, {Q("sidorov"), full}};
    group->rchSend->setPlainText(Q("собрание в три"));
    {
        TQzDialogAnswerScope answers({TQzDialogAnswer::Enter()});
        group->actSend->trigger();
        ASSERT_EQ(answers.Requests().size(), 1u);
        EXPECT_EQ(answers.Requests()[0].Text,
                  Q("Сообщение отправлено не всем: получившие его сняты с отметки.\nПетров П., Сидоров С.: ") + full);
    }
    QStringList recipients;
    for (const auto& sent : broker->sent)
        recipients << sent.Recipient;
    EXPECT_EQ(recipients, QStringList{Q("kozlov")});
    EXPECT_EQ(Texts(group->fraMsgLog), QStringList{Q("собрание в три")});
    EXPECT_EQ(group->rchSend->toPlainText(), Q("собрание в три"));
    TMSGUsersTree& tree = group->UsersTree();
    EXPECT_FALSE(group->IsChecked(tree.GetUserNodeByID(KozlovID)));
    EXPECT_TRUE(group->IsChecked(tree.GetUserNodeByID(PetrovID)));
    EXPECT_TRUE(group->IsChecked(tree.GetUserNodeByID(SidorovID)));

    // Their queues emptied, the same send reaches the two alone.
    broker->refusedFor.clear();
    group->actSend->trigger();
    recipients.clear();
    for (const auto& sent : broker->sent)
        recipients << sent.Recipient;
    EXPECT_EQ(recipients, (QStringList{Q("kozlov"), Q("petrov"), Q("sidorov")}));
    EXPECT_EQ(group->rchSend->toPlainText(), QString());
}

TEST_F(MessengerWindows, TheCopyBoxAndLinksThatOpenOrNot) {
    QList<QUrl> opened;
    SetUrlOpener([&](const QUrl& url) {
        opened << url;
        return true;
    });
    Manager().PutMessage(Manager().GetUserByID(PetrovID), Received(Q("см. https://a.b/c и \\\\s\\h\\f")), true);
    TfrmMsgView* chat = OpenChat(PetrovID);
    ASSERT_NE(chat, nullptr);
    chat->resize(600, 300);
    chat->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(chat));
    TMsgLogView* view = chat->fraMsgLog->VirtualLog;
    const QModelIndex row = view->LogModel().index(0);
    view->scrollTo(row);
    QCoreApplication::processEvents();
    const QRect rect = view->visualRect(row);
    ASSERT_TRUE(rect.isValid());
    view->viewport()->repaint();

    // Each token keeps where it was drawn in the row.
    const TMsgRenderer& renderer = chat->fraMsgLog->Message(0)->Renderer;
    const TToken* https = nullptr;
    const TToken* unc = nullptr;
    for (const auto& token : renderer.Tokens()) {
        if (dynamic_cast<const TLinkToken*>(token.get())) https = token.get();
        if (auto* text = dynamic_cast<const TTextToken*>(token.get()); text && text->Text.startsWith(Q("\\\\")))
            unc = token.get();
    }
    ASSERT_NE(https, nullptr);
    ASSERT_NE(unc, nullptr);
    const QPoint overLink = rect.topLeft() + QPoint(https->X + 2, https->Y + 2);
    QTest::mouseMove(view->viewport(), overLink);
    EXPECT_EQ(view->viewport()->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, overLink);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], QUrl(Q("https://a.b/c")));
    const QPoint overUnc = rect.topLeft() + QPoint(unc->X + 2, unc->Y + 2);
    QTest::mouseMove(view->viewport(), overUnc);
    EXPECT_NE(view->viewport()->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, overUnc);
    EXPECT_EQ(opened.size(), 1);

    // A double click opens the copy box once the edit timer has run; Esc closes it.
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, rect.center());
    EXPECT_TRUE(chat->fraMsgLog->tmrEdit->isActive());
    EXPECT_EQ(chat->fraMsgLog->tmrEdit->interval(), 50);
    QTRY_VERIFY(chat->fraMsgLog->EditBox() != nullptr);
    QPlainTextEdit* box = chat->fraMsgLog->EditBox();
    EXPECT_TRUE(box->isReadOnly());
    EXPECT_EQ(box->toPlainText(), TfraMsgLog::EditText(*chat->fraMsgLog->Message(0)));
    EXPECT_TRUE(box->toPlainText().endsWith(Q("] >> см. https://a.b/c и \\\\s\\h\\f")));
    EXPECT_EQ(box->textCursor().selectedText().size(), box->toPlainText().size());
    QTest::keyClick(box, Qt::Key_Escape);
    EXPECT_EQ(chat->fraMsgLog->EditBox(), nullptr);
}

TEST_F(MessengerWindows, EveryWindowShowsWholeOnTheScreen) {
    TfrmMsgView* chat = OpenChat(PetrovID);
    ASSERT_NE(chat, nullptr);
    chat->btnHistory->click();
    ShowGroupSendView();
    for (QWidget* window : {static_cast<QWidget*>(chat),
                            static_cast<QWidget*>(Window<TfrmMsgHistory>(HistoryModuleName(PetrovID))),
                            static_cast<QWidget*>(Window<TfrmMsgGrpSendView>(UserModuleName(TGUID{})))}) {
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(CheckWindowLayout(window), QStringList()) << window->objectName().toStdString();
    }
    TSetupPageItem page;
    page.Initialize();
    EXPECT_EQ(CheckWindowLayout(page.Form()), QStringList());
    page.Finalize();
}

} // namespace
