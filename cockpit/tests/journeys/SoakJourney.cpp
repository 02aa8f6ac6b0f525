// A long day of the seller ivanova in one console session, on SQLite and on PostgreSQL, walked on
// the sanitized build to find what a short journey does not: every node of her catalog opened in
// turn, its window left open among others and closed later; the goods' price edited and saved,
// an edit refused by the document, an edit dropped with "Нет"; messages to a colleague; the
// windows switched and arranged. The steps follow each other in an order drawn from a seed, for
// as long as VORNA_SOAK_MINUTES says (a short walk when it is not set, as CI runs it); every
// kind of step comes at least once. A crash or a sanitizer's report ends the program; a step that
// goes wrong fails the journey with what the user saw. The walk's report (minutes, steps by kind,
// findings) is printed at the end.
//
// VORNA_SOAK_SEED draws another order (137 unless set).

#include "support/DemoClient.h"
#include "support/JourneyConsole.h"
#include "support/SiteJourney.h"

#include <rpc/Dispatch.h>
#include <testing/ItemViews.h>
#include <testing/JourneyRecord.h>
#include <testing/ModalWindows.h>
#include <testing/UserScreen.h>
#include <testing/UserSteps.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QMdiSubWindow>
#include <QPointer>
#include <QSet>
#include <QTextEdit>
#include <QTimer>
#include <deque>
#include <gtest/gtest.h>
#include <iostream>
#include <map>
#include <random>

using namespace journey;
using namespace Qt::StringLiterals;

namespace {

constexpr char MinutesVariable[] = "VORNA_SOAK_MINUTES";
constexpr char SeedVariable[] = "VORNA_SOAK_SEED";
// The walk CI takes: a first round of every kind of step, then steps until this many seconds.
constexpr double ShortWalkSeconds = 15;
// Windows the seller keeps open at once before she closes the oldest.
constexpr int KeptWindows = 4;
// The colleague reads his messages after this many: the server keeps at most 200 unread.
constexpr int ReadEvery = 100;

const QString Colleague = u"Смирнов Алексей Петрович, продавец"_s;
const QString GoodsNode = u"Справочники/Товары"_s;
const QString Pen = u"Ручка шариковая синяя"_s;
const QString SaveQuestion = u"Сохранить произведенные изменения?"_s;

qint64 WalkMs() {
    bool given = false;
    const double minutes = qEnvironmentVariable(MinutesVariable).replace(u',', u'.').toDouble(&given);
    return qint64((given && minutes > 0 ? minutes * 60 : ShortWalkSeconds) * 1000);
}

quint32 Seed() {
    bool given = false;
    const quint32 seed = qEnvironmentVariable(SeedVariable).toUInt(&given);
    // One order unless told otherwise, so that a walk and its findings repeat.
    return given ? seed : 137u;
}

enum class TStep { Node, EditPrice, RefusedKeys, DroppedEdit, Message, SwitchWindows, CloseWindow };

const std::map<TStep, const char*> StepNames = {
    {TStep::Node, "узел открыт"},
    {TStep::EditPrice, "цена изменена и сохранена"},
    {TStep::RefusedKeys, "запрещенные клавиши"},
    {TStep::DroppedEdit, "правка отменена ответом «Нет»"},
    {TStep::Message, "сообщение коллеге"},
    {TStep::SwitchWindows, "переключение и расстановка окон"},
    {TStep::CloseWindow, "окно закрыто"},
};

// Answers the dialogs a node asks while it lives, as a seller who wants to look, not to change:
// parameters and queries with "OK", questions with "Нет", boxes with "OK"; what it saw is kept.
class TNodeAnswers {
public:
    TNodeAnswers() {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Look(); });
        m_timer.start(20);
    }

    qint64 LastAnsweredMs() const { return m_lastAnswered.isValid() ? m_lastAnswered.elapsed() : -1; }
    const QStringList& Seen() const { return m_seen; }

private:
    static bool HasButton(QWidget* dialog, const QString& caption) {
        for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
            if (button->isVisible() && Plain(button->text()) == caption) return true;
        return false;
    }

    void Look() {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog || !dialog->isVisible() || dialog == m_last) return;
        m_last = dialog;
        m_lastAnswered.start();
        // Runs in the event loop of the window: nothing may leave it.
        try {
            const QString title = TitleOf(dialog);
            m_seen << u"«%1»: %2"_s.arg(title, BoxText(dialog).simplified().left(120));
            const bool asksToLook = title == u"Введите параметры"_s || title.contains(u"Запрос"_s);
            if (!asksToLook && HasButton(dialog, u"Нет"_s))
                Press(dialog, u"Нет"_s);
            else if (HasButton(dialog, u"OK"_s))
                Press(dialog, u"OK"_s);
            else
                CloseWindow(dialog);
        } catch (const std::exception& e) {
            m_seen << QString::fromUtf8(e.what());
            if (m_last && m_last->isVisible()) CloseWindow(m_last);
        }
    }

    QTimer m_timer;
    QPointer<QWidget> m_last;
    QElapsedTimer m_lastAnswered;
    QStringList m_seen;
};

// The messages waiting for `user` on the server, taken from its queue as his console takes them.
int TakeMessages(TDemoClient& user) {
    int count = 0;
    for (;;) {
        std::vector<TDispArg> args{TDispArg::ByRef(Variant(QString())),
                                   TDispArg::ByRef(Variant(QString())),
                                   TDispArg::ByRef(Variant::FromDate(0)),
                                   TDispArg::ByRef(Variant(0)),
                                   TDispArg::ByRef(Variant()),
                                   TDispArg(Variant(true))};
        if (DispatchCall(user.Session().Server(), u"ReceiveData"_s, args).ToInt() == 0) return count;
        ++count;
    }
}

class TSoak {
public:
    TSoak(TJourneySite& site, TJourneyConsole& console, quint32 seed)
        : m_site(site), m_console(console), m_random(seed) {}

    // The nodes of her catalog as the pane shows them, under the application's caption. The movie
    // is left out: the every-node journey plays it in a copy of its program, as the web engine
    // it starts may end a process.
    void ListNodes() {
        for (const QString& path : m_console.LeafPaths(u"Магазин/"_s + GoodsNode))
            if (!path.startsWith(u"Ролики/"_s)) m_nodes << path;
        ASSERT_GT(m_nodes.size(), 20) << m_nodes.join(u'\n').toStdString();
    }

    void Run(TStep step) {
        const int failuresBefore = Failures();
        try {
            switch (step) {
            case TStep::Node:
                VisitNode();
                break;
            case TStep::EditPrice:
                EditPrice();
                break;
            case TStep::RefusedKeys:
                RefusedKeys();
                break;
            case TStep::DroppedEdit:
                DroppedEdit();
                break;
            case TStep::Message:
                Message();
                break;
            case TStep::SwitchWindows:
                SwitchWindows();
                break;
            case TStep::CloseWindow:
                CloseOldest();
                break;
            }
        } catch (const std::exception& e) {
            ADD_FAILURE() << StepNames.at(step) << ": " << e.what();
        }
        ++m_steps[step];
        if (Failures() == failuresBefore) return;
        // What the failed step left up is dismissed, so that the day goes on.
        for (int i = 0; i < 5 && QApplication::activeModalWidget(); ++i) {
            CloseWindow(QApplication::activeModalWidget());
            Settle();
        }
        m_findings << u"шаг %1 («%2»): см. сообщения выше"_s.arg(Total()).arg(
            QString::fromUtf8(StepNames.at(step)));
    }

    TStep Draw() {
        // Nodes most of the time, as a seller spends her day in the documents.
        static const TStep weighted[] = {TStep::Node,          TStep::Node,       TStep::Node,
                                         TStep::Node,          TStep::EditPrice,  TStep::RefusedKeys,
                                         TStep::DroppedEdit,   TStep::Message,    TStep::SwitchWindows,
                                         TStep::SwitchWindows, TStep::CloseWindow};
        return weighted[std::uniform_int_distribution<size_t>(0, std::size(weighted) - 1)(m_random)];
    }

    // Every window she still has open closed, answering "Нет" to anything unsaved.
    void CloseAll() {
        while (!m_kept.empty())
            CloseOldest();
    }

    int Total() const {
        int total = 0;
        for (const auto& [step, count] : m_steps)
            total += count;
        return total;
    }

    void Report(const char* engine, qint64 walkedMs) const {
        std::cout << "Обход под нагрузкой (" << engine << "): " << walkedMs / 60000.0 << " мин, шагов "
                  << Total() << ", узлов открыто " << m_nodesOpened << " из " << m_nodes.size()
                  << " (кругов по каталогу: " << m_nextNode / std::max<qsizetype>(1, m_nodes.size())
                  << "), сообщений " << m_messages << '\n';
        for (const auto& [step, count] : m_steps)
            std::cout << "  " << StepNames.at(step) << ": " << count << '\n';
        std::cout << "  окна и сообщения по пути: " << m_dialogsSeen << '\n';
        std::cout << "  находки: " << (m_findings.isEmpty() ? "нет" : m_findings.join(u"; "_s).toStdString())
                  << std::endl;
    }

    int MessagesSent() const { return m_messages; }
    int MessagesRead() const { return m_read; }
    qsizetype Findings() const { return m_findings.size(); }

private:
    static int Failures() {
        const ::testing::TestResult* result =
            ::testing::UnitTest::GetInstance()->current_test_info()->result();
        int failed = 0;
        for (int i = 0; i < result->total_part_count(); ++i)
            if (result->GetTestPartResult(i).failed()) ++failed;
        return failed;
    }

    // The pane's view whose current item is the node `caption`.
    QAbstractItemView* PaneView(const QString& caption) {
        for (QWidget* window : VisibleWindows())
            for (QAbstractItemView* view : VisibleViews(window))
                if (view->currentIndex().isValid() &&
                    Plain(view->currentIndex().data().toString()) == caption)
                    return view;
        Fail(u"Узел «%1» не выбран"_s.arg(caption), m_console.Window());
    }

    // `window`, opened from `from` (a node's path), stays open for a while.
    void Keep(const QString& from, QWidget* window) {
        m_kept.push_back({from, window});
        while (int(m_kept.size()) > KeptWindows)
            CloseOldest();
    }

    void CloseWindowOf(QWidget* window) {
        if (!window || !window->isVisible()) return;
        // A window left with an edit asks; the seller drops it.
        AnswerIfAsked(u"Нет"_s, [&] {
            if (qobject_cast<QMdiSubWindow*>(window->parentWidget()))
                m_console.Close(window);
            else
                CloseWindow(window);
        });
    }

    void CloseOldest() {
        while (!m_kept.empty() && !m_kept.front().second)
            m_kept.pop_front();
        if (m_kept.empty()) return;
        const QPointer<QWidget> window = m_kept.front().second;
        m_kept.pop_front();
        CloseWindowOf(window);
    }

    // Closes the window she keeps from `from`: the console brings an open document to the front
    // instead of opening it twice.
    void CloseKept(const QString& from) {
        for (auto it = m_kept.begin(); it != m_kept.end();) {
            if (it->first == from) {
                const QPointer<QWidget> window = it->second;
                it = m_kept.erase(it);
                CloseWindowOf(window);
            } else {
                ++it;
            }
        }
    }

    void VisitNode() {
        const QString path = m_nodes.at(m_nextNode++ % m_nodes.size());
        const QString caption = path.section(u'/', -1);
        CloseKept(path);
        QSet<QWidget*> before;
        for (QWidget* window : TitledWindows())
            before.insert(window);
        TNodeAnswers answers;
        m_console.Select(u"Магазин/"_s + path);
        QAbstractItemView* pane = PaneView(caption);
        QElapsedTimer since;
        since.start();
        DoubleClick(pane, pane->currentIndex());
        QPointer<QWidget> opened;
        // A window, or a procedure that has run with its boxes answered and none following.
        WaitUntil(
            [&] {
                for (QWidget* window : TitledWindows())
                    if (!before.contains(window) && window != m_console.Window() && !window->isModal() &&
                        window->isVisible())
                        opened = window;
                const qint64 answered = answers.LastAnsweredMs();
                return opened || (since.elapsed() > 1500 && (answered < 0 || answered > 1500));
            },
            6000);
        Settle();
        m_dialogsSeen += answers.Seen().size();
        ++m_nodesOpened;
        if (opened) Keep(path, opened);
    }

    QWidget* OpenGoods() {
        CloseKept(GoodsNode);
        return m_console.Open(u"Магазин/"_s + GoodsNode);
    }

    QString PriceOnServer() {
        return m_site.Value(TJourneySite::ProviderOf(u"Товары"_s), u"NAME"_s, Pen, u"PRICE"_s);
    }

    static double Number(const QString& text) { return QString(text).replace(u',', u'.').toDouble(); }

    void EditPrice() {
        QWidget* goods = OpenGoods();
        QAbstractItemView* grid = FindGridWithColumns(goods, {u"Наименование"_s, u"Цена"_s});
        SelectRow(grid, u"Наименование"_s, Pen);
        OpenTab(goods, u"Форма"_s);
        const int cents = std::uniform_int_distribution<int>(2000, 4000)(m_random);
        TypeInto(goods, u"Цена"_s,
                 QString::number(cents / 100) + u',' + QString::number(cents % 100).rightJustified(2, u'0'));
        PressKeys(goods, QKeySequence(Qt::CTRL | Qt::Key_S));
        EXPECT_DOUBLE_EQ(Number(PriceOnServer()), cents / 100.0) << "цена не сохранилась";
        OpenTab(goods, u"Обзор"_s);
        Keep(GoodsNode, goods);
    }

    void RefusedKeys() {
        QWidget* goods = OpenGoods();
        QAbstractItemView* grid = FindGridWithColumns(goods, {u"Наименование"_s, u"Цена"_s});
        SelectRow(grid, u"Наименование"_s, Pen);
        const QString told = AnswerBox(u"OK"_s, [&] { PressKeys(grid, QKeySequence(Qt::Key_Insert)); });
        EXPECT_EQ(told, u"Добавление записей в документ «Товары» запрещено."_s);
        Keep(GoodsNode, goods);
    }

    void DroppedEdit() {
        const QString stored = PriceOnServer();
        QWidget* goods = OpenGoods();
        QAbstractItemView* grid = FindGridWithColumns(goods, {u"Наименование"_s, u"Цена"_s});
        SelectRow(grid, u"Наименование"_s, Pen);
        OpenTab(goods, u"Форма"_s);
        TypeInto(goods, u"Цена"_s, u"99,99"_s);
        const QString asked = AnswerBox(u"Нет"_s, [&] { m_console.Close(goods); });
        EXPECT_EQ(asked, SaveQuestion);
        EXPECT_EQ(PriceOnServer(), stored) << "отказанная правка сохранена";
    }

    void Message() {
        QWidget* pane = WaitForWindow(u"Содержание"_s);
        // The pane may stand behind her documents: its button on the window bar brings it forward.
        const auto toFront = [&] {
            Press(m_console.Window(), TitleOf(pane));
            Settle();
        };
        toFront();
        PickInCombo(pane, u"Раздел"_s, u"Обмен сообщениями"_s);
        QAbstractItemView* users = VisibleViews(pane).last();
        const QModelIndex colleague = Awaited([&] {
            return FindItem(users, {u"Пользователи"_s, Colleague});
        });
        Click(users, colleague);
        DoubleClick(users, colleague);
        QWidget* chat = WaitForWindow(Colleague);
        QTextEdit* box = nullptr;
        for (QTextEdit* edit : chat->findChildren<QTextEdit*>())
            if (edit->isVisible() && !edit->isReadOnly()) box = edit;
        if (!box) Fail(u"В окне переписки нет поля для текста"_s, chat);
        TypeText(box, u"Сообщение %1 со смены"_s.arg(m_messages + 1));
        Press(chat, u"Отправить"_s);
        // Only what went counts: the queue on the server is read back at the end.
        if (WaitUntil([&] { return box->toPlainText().isEmpty(); }))
            ++m_messages;
        else
            ADD_FAILURE() << "сообщение не ушло";
        if (m_messages - m_read >= ReadEvery) {
            TDemoClient colleague(m_site.Server());
            colleague.LoginOnOwnLine(u"smirnov"_s, TJourneySite::SellerPassword);
            m_read += TakeMessages(colleague);
        }
        // Sometimes she keeps the chat open while she works on.
        if (std::bernoulli_distribution(0.5)(m_random))
            Keep(Colleague, chat);
        else
            CloseWindowOf(chat);
        toFront();
        PickInCombo(pane, u"Раздел"_s, u"Магазин"_s);
    }

    // Windows switched and arranged side by side or in rows for a look, then put back in a
    // cascade beside the catalog pane, where five windows have room to work in.
    void SwitchWindows() {
        static const QString switching[] = {u"Окна/Следующее окно"_s, u"Окна/Предыдущее окно"_s};
        static const QString arranging[] = {u"Окна/Упорядочить по горизонтали"_s,
                                            u"Окна/Упорядочить по вертикали"_s};
        const auto pick = [&](const auto& commands) {
            return commands[std::uniform_int_distribution<size_t>(0, std::size(commands) - 1)(m_random)];
        };
        for (int i = 0; i < 3; ++i) {
            const QString& command = pick(switching);
            if (IsEnabled(m_console.Window(), command)) Trigger(m_console.Window(), command);
            Settle();
        }
        const QString& arrange = pick(arranging);
        if (IsEnabled(m_console.Window(), arrange)) Trigger(m_console.Window(), arrange);
        Settle();
        if (IsEnabled(m_console.Window(), u"Окна/Выстроить каскадом"_s))
            Trigger(m_console.Window(), u"Окна/Выстроить каскадом"_s);
        Settle();
    }

    TJourneySite& m_site;
    TJourneyConsole& m_console;
    std::mt19937 m_random;
    QStringList m_nodes;
    qsizetype m_nextNode = 0;
    int m_nodesOpened = 0;
    int m_messages = 0;
    int m_read = 0;
    qsizetype m_dialogsSeen = 0;
    std::deque<std::pair<QString, QPointer<QWidget>>> m_kept;
    std::map<TStep, int> m_steps;
    QStringList m_findings;
};

using SoakJourney = TSiteJourney;

TEST_P(SoakJourney, TheSellersLongDayEndsWithoutACrashOrASanitizersReport) {
    const quint32 seed = Seed();
    const qint64 walkMs = WalkMs();
    const char* engine = GetParam() == TSqlEngine::PostgreSQL ? "PostgreSQL" : "SQLite";
    std::cout << "Обход под нагрузкой (" << engine << "): " << walkMs / 60000.0 << " мин, " << SeedVariable
              << "=" << seed << std::endl;
    QElapsedTimer clock;
    int messages = 0;
    {
        TJourneyConsole console(*site, u"ivanova"_s);
        TSoak soak(*site, console, seed);
        soak.ListNodes();
        ASSERT_FALSE(HasFatalFailure());
        clock.start();
        // Every kind of step once, then the day goes on in the seed's order.
        for (TStep step : {TStep::Node, TStep::EditPrice, TStep::RefusedKeys, TStep::Message, TStep::Node,
                           TStep::DroppedEdit, TStep::SwitchWindows, TStep::CloseWindow})
            soak.Run(step);
        // A walk that keeps failing has said what it had to.
        while (clock.elapsed() < walkMs && !HasFatalFailure() && soak.Findings() < 5)
            soak.Run(soak.Draw());
        soak.CloseAll();
        soak.Report(engine, clock.elapsed());
        messages = soak.MessagesSent() - soak.MessagesRead();
    }
    // What she sent and he has not read yet waits in the colleague's queue on the server.
    TDemoClient smirnov(site->Server());
    smirnov.LoginOnOwnLine(u"smirnov"_s, TJourneySite::SellerPassword);
    EXPECT_EQ(TakeMessages(smirnov), messages);
}

INSTANTIATE_TEST_SUITE_P(, SoakJourney, ShopEngines(), ShopEngineName);

} // namespace
