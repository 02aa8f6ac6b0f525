// Two administration windows where a change the user turned down or switched off must read as
// such. In "Профили" a membership taken away and refused with "Нет" on closing is gone when the
// window opens again, and it does not travel to the server with the next save; the window asks
// with the console's own closing question too. In the scenario editor a step of "Закрытие дня"
// switched off by a click on its "Выполнить" box shows a cleared box and a greyed name, is off
// on the server after the save, and switched on again reads as before. Both read back from the
// server of a demo site.

#include "support/DemoClient.h"
#include "support/JourneyConsole.h"
#include "support/SiteJourney.h"

#include <catalog/QzActTree.h>
#include <catalog/QzContents.h>
#include <dataclient/QzClientDataSet.h>
#include <dataset/Fields.h>
#include <rpc/Dispatch.h>
#include <srvcore/SecurityDefs.h>
#include <testing/ItemViews.h>
#include <testing/ModalWindows.h>
#include <testing/UserScreen.h>
#include <testing/UserSteps.h>

#include <QAbstractItemView>
#include <QHash>
#include <QImage>
#include <QStyle>
#include <QTreeView>
#include <gtest/gtest.h>

using namespace journey;
using namespace Qt::StringLiterals;

namespace {

const QString SaveQuestion = u"Сохранить произведенные изменения?"_s;
const QString Shop = u"Демо-магазин"_s;
const QString Sellers = u"Продавцы"_s;

// ---- what the server holds

Variant SecurityTable(TDemoClient& admin, TSecurityType type, int subType) {
    return DispatchCall(admin.Session().Server(), u"GetSecurityData"_s,
                        {TDispArg(Variant(int(type))), TDispArg(Variant(subType))});
}

// The memberships the server keeps, each "role: user", in the server's order.
QStringList Memberships(TJourneySite& site) {
    TDemoClient admin(site.Server());
    admin.LoginOnOwnLine(u"admin"_s, TJourneySite::AdminPassword, false);
    const auto names = [&](TSecurityType type) {
        TQzClientDataSet table;
        table.SetData(SecurityTable(admin, type, 0));
        QHash<QString, QString> byID;
        for (table.First(); !table.Eof(); table.Next())
            byID.insert(table.FieldByName(u"ID"_s)->AsString().toUpper(),
                        table.FieldByName(u"Name"_s)->AsString());
        return byID;
    };
    const QHash<QString, QString> users = names(TSecurityType::stUser);
    const QHash<QString, QString> roles = names(TSecurityType::stRole);
    TQzClientDataSet links;
    links.SetData(SecurityTable(admin, TSecurityType::stUser, 1));
    QStringList members;
    for (links.First(); !links.Eof(); links.Next())
        members << roles.value(links.FieldByName(u"RRole"_s)->AsString().toUpper(), u"?"_s) + u": "_s +
                       users.value(links.FieldByName(u"RUser"_s)->AsString().toUpper(), u"?"_s);
    return members;
}

// ---- the profiles window as the user sees it

QWidget* OpenProfiles(TJourneyConsole& console) {
    PickInCombo(console.Window(), u"Раздел"_s, u"Сервер Приложений"_s);
    return console.Open(u"Демо/Профили"_s);
}

// The role chosen in the tree and the page of its users shown; the users' list.
QAbstractItemView* MembersOf(QWidget* profiles, const QString& role) {
    QAbstractItemView* tree = VisibleViews(profiles).value(0);
    Click(tree, FindItem(tree, {Shop, role}));
    OpenTab(profiles, u"Пользователи"_s);
    return FindGridWithColumns(profiles, {u"Имя"_s, u"Примечание"_s});
}

bool Ticked(QAbstractItemView* members, const QString& user) {
    const int row = RowWhere(members, u"Имя"_s, user);
    if (row < 0) Fail(u"В списке пользователей нет «%1»"_s.arg(user), members->window());
    return members->model()->index(row, 0).data(Qt::CheckStateRole).toInt() == Qt::Checked;
}

// The user's box flipped: a click in its cell, and Space where the click fell beside the box.
void FlipMembership(QAbstractItemView* members, const QString& user) {
    const bool before = Ticked(members, user);
    Click(members, members->model()->index(RowWhere(members, u"Имя"_s, user), 0));
    if (Ticked(members, user) == before) PressKeys(members, QKeySequence(Qt::Key_Space));
}

class AdminRefusalsJourney : public ::testing::Test {
protected:
    void TearDown() override {
        if (HasFailure()) std::cerr << "ServerHost:\n" << site.Output().toStdString();
    }

    TJourneySite site;
};

TEST_F(AdminRefusalsJourney, AProfileChangeRefusedWithNoIsThrownAwayAndNeverSentLater) {
    const QString kept = Sellers + u": smirnov"_s;
    ASSERT_TRUE(Memberships(site).contains(kept)) << Memberships(site).join(u'\n').toStdString();
    TJourneyConsole console(site, u"admin"_s);
    QWidget* profiles = OpenProfiles(console);
    QAbstractItemView* members = MembersOf(profiles, Sellers);
    EXPECT_FALSE(IsEnabled(profiles, u"Сохранить..."_s)) << "нечего сохранять";
    ASSERT_TRUE(Ticked(members, u"smirnov"_s));

    // Smirnov taken out of the sellers, then the window closed with "Нет".
    FlipMembership(members, u"smirnov"_s);
    EXPECT_FALSE(Ticked(members, u"smirnov"_s));
    EXPECT_TRUE(IsEnabled(profiles, u"Сохранить..."_s));
    // The enterprise looked at meanwhile: the change is still the window's to save or to drop.
    QAbstractItemView* tree = VisibleViews(profiles).value(0);
    Click(tree, FindItem(tree, {Shop}));
    members = MembersOf(profiles, Sellers);
    EXPECT_FALSE(Ticked(members, u"smirnov"_s));
    EXPECT_TRUE(IsEnabled(profiles, u"Сохранить..."_s)) << "изменение перестало считаться несохраненным";
    EXPECT_EQ(AnswerBox(u"Нет"_s, [&] { Trigger(console.Window(), u"Окна/Закрыть"_s); }), SaveQuestion);

    // Opened again, the window shows what the server holds, with nothing to save.
    profiles = OpenProfiles(console);
    members = MembersOf(profiles, Sellers);
    EXPECT_TRUE(Ticked(members, u"smirnov"_s)) << "отказанное изменение показано как сделанное";
    EXPECT_FALSE(IsEnabled(profiles, u"Сохранить..."_s));
    EXPECT_TRUE(Memberships(site).contains(kept));

    // A change the user wants: a new role with ivanova in it, saved. The refused one does not go
    // with it.
    InModal(
        [](QWidget* dialog) {
            TypeInto(dialog, u"Заголовок"_s, u"Кассиры"_s);
            TypeInto(dialog, u"Примечание"_s, u"Кассы магазина"_s);
            Press(dialog, u"OK"_s);
        },
        [&] { Trigger(profiles, u"Новый профиль..."_s); });
    members = MembersOf(profiles, u"Кассиры"_s);
    FlipMembership(members, u"ivanova"_s);
    EXPECT_TRUE(Ticked(members, u"ivanova"_s));
    Trigger(profiles, u"Сохранить..."_s);
    EXPECT_FALSE(IsEnabled(profiles, u"Сохранить..."_s));
    QStringList onServer = Memberships(site);
    EXPECT_TRUE(onServer.contains(kept))
        << "отказанное изменение ушло на сервер: " << onServer.join(u'\n').toStdString();
    EXPECT_TRUE(onServer.contains(u"Кассиры: ivanova"_s)) << onServer.join(u'\n').toStdString();

    // Left unsaved when the console closes: it asks after its own question; "Нет" drops it.
    members = MembersOf(profiles, u"Кассиры"_s);
    FlipMembership(members, u"ivanova"_s);
    const QStringList asked = console.Exit(u"Нет"_s);
    ASSERT_EQ(asked.size(), 2) << asked.join(u'\n').toStdString();
    EXPECT_EQ(asked[1], SaveQuestion);
    onServer = Memberships(site);
    EXPECT_TRUE(onServer.contains(u"Кассиры: ivanova"_s)) << onServer.join(u'\n').toStdString();
    EXPECT_TRUE(onServer.contains(kept));
}

// ---- the scenario editor as the user sees it

// The pixels of a cell as the view draws them.
QImage CellPixels(QAbstractItemView* view, const QModelIndex& index) {
    return view->viewport()->grab(view->visualRect(index)).toImage();
}

// The size of what is drawn in a cell over its background (the colour of its corners).
QSize DrawnSize(const QImage& cell) {
    const QRgb background = cell.pixel(0, 0);
    int left = cell.width(), right = -1, top = cell.height(), bottom = -1;
    for (int y = 0; y < cell.height(); ++y)
        for (int x = 0; x < cell.width(); ++x)
            if (cell.pixel(x, y) != background) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    return right < 0 ? QSize() : QSize(right - left + 1, bottom - top + 1);
}

// The darkest grey of a row's name (its picture left out): 0 for black letters, higher as they
// are greyed.
int NameGrey(QAbstractItemView* view, const QModelIndex& name) {
    const QImage cell = CellPixels(view, name);
    const int icon = view->iconSize().isValid()
                         ? view->iconSize().width()
                         : view->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, view);
    const int from = icon + 8;
    int darkest = 255;
    for (int y = 0; y < cell.height(); ++y)
        for (int x = from; x < cell.width(); ++x)
            darkest = std::min(darkest, qGray(cell.pixel(x, y)));
    return darkest;
}
constexpr int Greyed = 0x60;

// The "Выполнить" flag of the step `step` of "Закрытие дня" as the server keeps the shop's catalog.
bool StepEnabledOnServer(TJourneySite& site, const QString& step) {
    const std::unique_ptr<TQzContents> catalog = site.Session()->Catalog(u"Shop.svr"_s);
    if (!catalog) Fail(u"Сервер не отдал каталог магазина"_s);
    const std::function<TQzExecActionsNode*(TCustomQzNode*)> find =
        [&](TCustomQzNode* parent) -> TQzExecActionsNode* {
        for (TCustomQzNode* node = parent->GetFirstChild(); node; node = node->GetNextSibling()) {
            auto* scenario = dynamic_cast<TQzExecActionsNode*>(node);
            if (scenario && scenario->GetText() == u"Закрытие дня") return scenario;
            if (TQzExecActionsNode* inside = find(node)) return inside;
        }
        return nullptr;
    };
    if (TQzExecActionsNode* scenario = find(catalog->GetRootNode()))
        for (TCustomQzActionNode* action = scenario->Actions()->GetFirst(); action;
             action = scenario->Actions()->GetNext(action))
            if (action->Name() == step)
                if (auto* executable = dynamic_cast<TQzActionNode*>(action)) return executable->Enabled();
    Fail(u"На сервере нет шага «%1» сценария «Закрытие дня»"_s.arg(step));
}

// The scenario's editor opened from the catalog editor's tree, `steps` run on its page of steps,
// closed with OK and the catalog saved with Ctrl+S.
void EditDayClose(QAbstractItemView* catalog,
                  const std::function<void(QWidget*, QAbstractItemView*)>& steps) {
    InModal(
        [&](QWidget* editor) {
            EXPECT_EQ(TitleOf(editor), u"Настройка сценария"_s);
            OpenTab(editor, u"Действия"_s);
            steps(editor, FindGridWithColumns(editor, {u"Действие"_s, u"Выполнить"_s, u"Игнор. ошибки"_s}));
            Press(editor, u"OK"_s);
        },
        [&] {
            ChooseInItemMenu(catalog, FindItem(catalog, {u"Сервис"_s, u"Закрытие дня"_s}), u"Свойства..."_s);
        });
    PressKeys(catalog, QKeySequence(Qt::CTRL | Qt::Key_S));
}

TEST_F(AdminRefusalsJourney, AScenarioStepSwitchedOffAndOnShowsItsStateAndTheServerKeepsIt) {
    const QString step = u"Подтверждение"_s;
    ASSERT_TRUE(StepEnabledOnServer(site, step));
    TJourneyConsole console(site, u"admin"_s);
    QWidget* pane = console.OpenInCatalogEditor(u"SHOP.SVR"_s);
    QAbstractItemView* catalog = VisibleViews(pane).last();

    // A click on the step's "Выполнить" switches it off: the box is drawn, cleared now, and the
    // name reads greyed once the user's click moved on; the other steps stay as they were.
    EditDayClose(catalog, [&](QWidget*, QAbstractItemView* steps) {
        const QModelIndex name = FindItem(steps, {step});
        const QModelIndex run = name.siblingAtColumn(1);
        const QModelIndex first = FindItem(steps, {u"Начало закрытия дня"_s});
        const QModelIndex later = FindItem(steps, {u"Переоценка товаров"_s});
        Click(steps, first);
        const QImage ticked = CellPixels(steps, run);
        EXPECT_GE(DrawnSize(ticked).width(), 8) << "вместо флажка точка";
        EXPECT_GE(DrawnSize(ticked).height(), 8) << "вместо флажка точка";
        EXPECT_LT(NameGrey(steps, name), Greyed);
        Click(steps, run);
        EXPECT_EQ(run.data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
        Click(steps, first);
        const QImage cleared = CellPixels(steps, run);
        EXPECT_NE(cleared, ticked) << "флажок выглядит как прежде";
        EXPECT_GE(DrawnSize(cleared).width(), 8) << "снятый флажок не виден";
        EXPECT_GE(NameGrey(steps, name), Greyed) << "выключенный шаг не выделен";
        EXPECT_LT(NameGrey(steps, later), Greyed);
        EXPECT_EQ(later.siblingAtColumn(1).data(Qt::CheckStateRole).toInt(), Qt::Checked);
    });
    EXPECT_FALSE(StepEnabledOnServer(site, step));
    EXPECT_TRUE(StepEnabledOnServer(site, u"Переоценка товаров"_s));

    // Opened again it reads as switched off; a click switches it on, as the user sees.
    EditDayClose(catalog, [&](QWidget*, QAbstractItemView* steps) {
        const QModelIndex name = FindItem(steps, {step});
        const QModelIndex run = name.siblingAtColumn(1);
        const QModelIndex first = FindItem(steps, {u"Начало закрытия дня"_s});
        Click(steps, first);
        EXPECT_EQ(run.data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
        EXPECT_GE(NameGrey(steps, name), Greyed) << "выключенный шаг не выделен";
        const QImage cleared = CellPixels(steps, run);
        Click(steps, run);
        Click(steps, first);
        EXPECT_EQ(run.data(Qt::CheckStateRole).toInt(), Qt::Checked);
        EXPECT_NE(CellPixels(steps, run), cleared);
        EXPECT_LT(NameGrey(steps, name), Greyed);
    });
    EXPECT_TRUE(StepEnabledOnServer(site, step));
}

} // namespace
