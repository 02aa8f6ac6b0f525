// The tree of the shop's categories as the seller ivanova keeps it, on SQLite and on PostgreSQL:
// opened from the catalog, its branches opened one by one and their names read whole as the tree
// shows them (names, never the keys the server stores); a category renamed in the record form
// beside the tree and saved, moved up among its siblings, and a sub-category added under
// "Бумага", named and saved. What the server holds is read back after each step: each category
// by its last name, under its parent, in its place among the siblings.

#include "support/JourneyConsole.h"
#include "support/JourneyTexts.h"
#include "support/ShownTree.h"
#include "support/SiteJourney.h"

#include <testing/ItemViews.h>
#include <testing/JourneyRecord.h>
#include <testing/ModalWindows.h>
#include <testing/UserScreen.h>
#include <testing/UserSteps.h>

#include <QKeySequence>
#include <QTreeView>
#include <gtest/gtest.h>

using namespace journey;

namespace {

const QString Categories = S("Категории товаров");

// The category `name` as the server holds it: "parent's name/place among its siblings"; empty
// when the server has no such category.
QString StoredPlace(TJourneySite& site, const QString& name) {
    const QStringList rows = site.Rows(Categories, {S("ID"), S("PARENTID"), S("NAME"), S("SORTNO")});
    QString parent, place;
    for (const QString& row : rows) {
        const QStringList fields = row.split(u'|');
        if (fields.value(2) == name) parent = fields.value(1), place = fields.value(3);
    }
    if (place.isEmpty()) return {};
    for (const QString& row : rows)
        if (row.section(u'|', 0, 0) == parent) return row.section(u'|', 2, 2) + u'/' + place;
    return S("<без родителя>/") + place;
}

using TreeJourney = TSiteJourney;

TEST_P(TreeJourney, ASellerAddsMovesAndRenamesACategoryInTheTree) {
    TJourneyConsole console(*site, S("ivanova"));
    QWidget* window = console.Open(S("Магазин/Справочники/Дерево категорий"));
    QTreeView* tree = TreeStartingWith(window, S("Канцелярия"));

    // The branches as she opens them: the names, whole.
    EXPECT_EQ(ShownNames(tree), (QStringList{S("Канцелярия"), S("Бумага"), S("Оргтехника")}));
    EXPECT_EQ(ShownNames(tree, NamedItem(tree, {S("Бумага")})),
              (QStringList{S("Тетради"), S("Бумага для принтеров"), S("Бумага для заметок")}));
    EXPECT_EQ(
        ShownNames(tree, NamedItem(tree, {S("Канцелярия"), S("Письменные принадлежности"), S("Ручки")})),
        (QStringList{S("Шариковые ручки"), S("Гелевые ручки")}));

    // "Бумага для заметок" renamed in the record form beside the tree and saved.
    Click(tree, NamedItem(tree, {S("Бумага"), S("Бумага для заметок")}));
    TypeInto(window, S("Наименование"), S("Бумага для записей"));
    PressKeys(window, QKeySequence(Qt::CTRL | Qt::Key_S));
    EXPECT_EQ(StoredPlace(*site, S("Бумага для записей")), S("Бумага/2"));
    EXPECT_EQ(StoredPlace(*site, S("Бумага для заметок")), QString());

    // Moved one place up: saved at once, the sibling it passed takes its place.
    Click(tree, NamedItem(tree, {S("Бумага"), S("Бумага для записей")}));
    Trigger(window, S("Переместить выше"));
    EXPECT_EQ(StoredPlace(*site, S("Бумага для записей")), S("Бумага/1"));
    EXPECT_EQ(StoredPlace(*site, S("Бумага для принтеров")), S("Бумага/2"));
    const QStringList paper{S("Тетради"), S("Бумага для записей"), S("Бумага для принтеров")};
    EXPECT_EQ(ShownNames(tree, NamedItem(tree, {S("Бумага")})), paper);

    // A sub-category of "Бумага", named in the record form and saved: last among its siblings.
    const auto addUnderPaper = [&] {
        Click(tree, NamedItem(tree, {S("Бумага")}));
        Trigger(window, S("Подчиненная запись"));
        TypeInto(window, S("Наименование"), S("Бумага А3"));
        PressKeys(window, QKeySequence(Qt::CTRL | Qt::Key_S));
        EXPECT_EQ(StoredPlace(*site, S("Бумага А3")), S("Бумага/3"));
        EXPECT_EQ(ShownNames(tree, NamedItem(tree, {S("Бумага")})), paper + QStringList{S("Бумага А3")});
    };
    if (GetParam() == TSqlEngine::PostgreSQL)
        KnownFault(137, S("новой категории не дается ключ: «Поле 'Код' должно иметь значение»"),
                   addUnderPaper);
    else
        addUnderPaper();

    // Closed; what the server refused is dropped.
    AnswerIfAsked(S("Нет"), [&] { console.Close(window); });
}

INSTANTIATE_TEST_SUITE_P(, TreeJourney, ShopEngines(), ShopEngineName);

} // namespace
