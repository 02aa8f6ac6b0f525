// A seller writes to a colleague in the console's messenger: "Обмен сообщениями" → the colleague
// → a chat window. A text pasted from elsewhere, longer than the server takes, is refused with
// the server's reason in Russian and stays in the box for another try; a short message then goes,
// and the colleague's own session takes it from the server's queue.

#include "support/DemoClient.h"
#include "support/JourneyConsole.h"
#include "support/SiteJourney.h"

#include <rpc/Dispatch.h>
#include <testing/ItemViews.h>
#include <testing/ModalWindows.h>
#include <testing/UserScreen.h>
#include <testing/UserSteps.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QTextEdit>
#include <gtest/gtest.h>

using namespace journey;
using namespace Qt::StringLiterals;

namespace {

const QString Colleague = u"Смирнов Алексей Петрович, продавец"_s;

// The chat's send box: the one text box of the window the user can write in.
QTextEdit* SendBox(QWidget* chat) {
    for (QTextEdit* box : chat->findChildren<QTextEdit*>())
        if (box->isVisible() && !box->isReadOnly()) return box;
    Fail(u"В окне переписки нет поля для текста"_s, chat);
}

// The messages waiting for `user` on the server, taken from its queue as his console takes them.
QStringList TakeMessages(TDemoClient& user) {
    QStringList subjects;
    for (;;) {
        std::vector<TDispArg> args{TDispArg::ByRef(Variant(QString())), TDispArg::ByRef(Variant(QString())),
                                   TDispArg::ByRef(Variant::FromDate(0)), TDispArg::ByRef(Variant(0)),
                                   TDispArg::ByRef(Variant()),             TDispArg(Variant(true))};
        if (DispatchCall(user.Session().Server(), u"ReceiveData"_s, args).ToInt() == 0) return subjects;
        subjects << args[1].value.ToString() + u": "_s + args[0].value.ToString();
    }
}

using MessengerJourney = TSiteJourney;

TEST_P(MessengerJourney, ATooLongMessageIsRefusedInRussianAndAShortOneReachesTheColleague) {
    TJourneyConsole console(*site, u"ivanova"_s);
    QWidget* pane = WaitForWindow(u"Содержание"_s);
    PickInCombo(pane, u"Раздел"_s, u"Обмен сообщениями"_s);
    QAbstractItemView* users = VisibleViews(pane).last();
    const QModelIndex colleague = Awaited([&] { return FindItem(users, {u"Пользователи"_s, Colleague}); });
    Click(users, colleague);
    DoubleClick(users, colleague);
    QWidget* chat = WaitForWindow(Colleague);
    QTextEdit* box = SendBox(chat);

    // A whole document pasted into the box: more than the site's 16384 characters.
    const QString pasted = QString(16385, u'ж');
    QApplication::clipboard()->setText(pasted);
    box->setFocus(Qt::MouseFocusReason);
    PressKeys(box, QKeySequence::Paste);
    ASSERT_EQ(box->toPlainText().size(), pasted.size());
    const QString told = AnswerBox(u"OK"_s, [&] { Press(chat, u"Отправить"_s); });
    EXPECT_EQ(told, u"Сообщение слишком длинное (знаков: 16385, допустимо не больше 16384). Разделите его на "
                    u"части."_s);
    EXPECT_EQ(box->toPlainText().size(), pasted.size()) << "the text stays for another try";

    box->clear();
    TypeText(box, u"Алексей, зайдите на склад"_s);
    Press(chat, u"Отправить"_s);
    EXPECT_TRUE(WaitUntil([&] { return box->toPlainText().isEmpty(); })) << "the message was not sent";

    TDemoClient smirnov(site->Server());
    smirnov.LoginOnOwnLine(u"smirnov"_s, TJourneySite::SellerPassword);
    EXPECT_EQ(TakeMessages(smirnov), QStringList{u"ivanova: Алексей, зайдите на склад"_s});
    EXPECT_TRUE(site->Output().contains(u"SendData: ivanova: Сообщение слишком длинное"_s)) << "the log names the user";
}

INSTANTIATE_TEST_SUITE_P(, MessengerJourney, ShopEngines(), ShopEngineName);

} // namespace
