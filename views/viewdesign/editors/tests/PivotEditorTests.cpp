// The pivot-table editor: its add, move and remove rules as one table, the enabled buttons, the
// property tags, the calculated field, a dataset missing or lacking a field, and the session
// that writes the wrapper only when the user finishes.

#include "EditorFixture.h"
#include "support/ModalDriver.h"

#include <viewdesign/WrapperEditors.h>
#include <viewdesign/frmQzDCubeEd.h>

#include <coreui/QzDialogAnswers.h>
#include <pivotlib/QzDCubeFieldItems.h>
#include <variant/Exceptions.h>

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <functional>

namespace {

// Appends an item, so the order of calls is the order of the collection. The caption is the name
// in lower case, which lets a test tell whether a control shows the name or the caption.
void Place(TQzDCubeWrapper& wrapper, const QString& name, TQzDCubeFieldOrientation orientation,
           bool calculated = false) {
    TQzDCubeFieldItem* item = wrapper.FieldItems()->Add();
    item->SetFieldName(name);
    item->SetCaption(name.toLower());
    item->SetOrientation(orientation);
    item->SetCalculated(calculated);
}

// "Строки: A B | Столбцы: | Страница: | Данные: C" as the inspector shows it.
QString Layout(const TfrmQzDCubeEd& editor) {
    QStringList parts;
    for (int i = 0; i < editor.Inspector()->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* category = editor.Inspector()->topLevelItem(i);
        QStringList names;
        for (int j = 0; j < category->childCount(); ++j)
            names << category->child(j)->text(0);
        // The space follows the colon just when there are names, so an empty category reads
        // "Страница:" and the expected strings carry no doubled spaces.
        parts << (category->text(0) + QStringLiteral(":") +
                  (names.isEmpty() ? QString() : QStringLiteral(" ")) + names.join(QLatin1Char(' ')));
    }
    return parts.join(QStringLiteral(" | "));
}

// "NAME/orientation" of every field item in collection order.
QString Items(const TQzDCubeWrapper& wrapper) {
    // Indexed by the orientation's enum value, so the order of these words must match the enum.
    static const char* names[] = {"hidden", "column", "row", "data", "page"};
    QStringList parts;
    for (int i = 0; i < wrapper.FieldItems()->Count(); ++i) {
        const TQzDCubeFieldItem* item = wrapper.FieldItems()->GetItem(i);
        parts << item->FieldName() + QLatin1Char('/') + QLatin1String(names[item->Orientation()]);
    }
    return parts.join(QLatin1Char(' '));
}

// Keeps the order of the list, which the tests rely on: returned names go to its end.
QString Available(const TfrmQzDCubeEd& editor) {
    QStringList names;
    for (int i = 0; i < editor.AvailableFields()->count(); ++i)
        names << editor.AvailableFields()->item(i)->text();
    return names.join(QLatin1Char(' '));
}

// Searches the first column at every depth and returns the first match, or null when the name has
// no row. Some tests use the null as the expected result.
QTreeWidgetItem* Row(const TfrmQzDCubeEd& editor, const QString& name) {
    const auto found = editor.Inspector()->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

// Returns void because a fatal gtest check needs that. Such a check leaves just this helper; the
// calling test goes on.
void SelectEntry(TfrmQzDCubeEd& editor, const QString& name) {
    const auto found = editor.AvailableFields()->findItems(name, Qt::MatchExactly);
    ASSERT_FALSE(found.isEmpty()) << name.toStdString();
    editor.AvailableFields()->setCurrentItem(found.first());
}

// Starts every test with four items that differ in kind: an ordinary row field, a column field the
// dataset lacks, a data field and a calculated one. Of the dataset's four fields, CUSTOMER and
// AMOUNT are in use, so REGION and YEAR are left to offer.
class PivotEditorRules : public EditorFixture {
protected:
    PivotEditorRules() {
        node.SetReportKind(rkDCube);
        Place(wrapper, QStringLiteral("CUSTOMER"), foRow);
        Place(wrapper, QStringLiteral("GHOST"), foColumn);
        Place(wrapper, QStringLiteral("AMOUNT"), foData);
        Place(wrapper, QStringLiteral("AMOUNT*2"), foData, true);
    }
    TQzDCubeWrapper wrapper;
};

TEST_F(PivotEditorRules, AddMoveAndRemoveAsOneTable) {
    using Act = std::function<void(TfrmQzDCubeEd&)>;
    // An action and the three views expected after it: the rows on screen, the items in the
    // wrapper and the names still on offer. Comparing all three catches a change that reaches the
    // tree but not the collection, or the reverse.
    struct Case {
        const char* name;
        Act act;
        const char* layout;
        const char* items;
        const char* available;
    };
    // Returns an action with the orientation captured by value, since the inner function runs
    // after the outer call has ended.
    const auto focus = [](TQzDCubeFieldOrientation o) {
        return [o](TfrmQzDCubeEd& e) { e.Inspector()->setCurrentItem(e.CategoryRow(o)); };
    };
    // The expected strings also fix the order of work. "'<<'" goes from the last item to the
    // first: AMOUNT*2 is calculated and is dropped, then AMOUNT, GHOST and CUSTOMER are appended
    // to REGION YEAR.
    const Case cases[] = {
        {"the wrapper as it opens", [](TfrmQzDCubeEd&) {},
         "Строки: CUSTOMER | Столбцы: GHOST | Страница: | Данные: AMOUNT AMOUNT*2",
         "CUSTOMER/row GHOST/column AMOUNT/data AMOUNT*2/data", "REGION YEAR"},
        {"'>' adds the selected entry to the focused row's category",
         [&](TfrmQzDCubeEd& e) {
             // The button needs both a focused row, which gives the category, and a selected
             // entry, which gives the name. The new item is last in the collection although its
             // row is in the second category.
             focus(foColumn)(e);
             SelectEntry(e, QStringLiteral("REGION"));
             e.AddButton()->click();
         },
         "Строки: CUSTOMER | Столбцы: GHOST REGION | Страница: | Данные: AMOUNT AMOUNT*2",
         "CUSTOMER/row GHOST/column AMOUNT/data AMOUNT*2/data REGION/column", "YEAR"},
        {"'>>' adds every entry, the last first",
         [&](TfrmQzDCubeEd& e) {
             focus(foPage)(e);
             // Entries are taken from the end of the list, so REGION YEAR becomes YEAR REGION both
             // in the category and in the collection.
             e.AddAllButton()->click();
         },
         "Строки: CUSTOMER | Столбцы: GHOST | Страница: YEAR REGION | Данные: AMOUNT AMOUNT*2",
         "CUSTOMER/row GHOST/column AMOUNT/data AMOUNT*2/data YEAR/page REGION/page", ""},
        {"a drop on a field row adds to that row's category",
         [](TfrmQzDCubeEd& e) { e.AddField(QStringLiteral("YEAR"), Row(e, QStringLiteral("AMOUNT"))); },
         "Строки: CUSTOMER | Столбцы: GHOST | Страница: | Данные: AMOUNT AMOUNT*2 YEAR",
         "CUSTOMER/row GHOST/column AMOUNT/data AMOUNT*2/data YEAR/data", "REGION"},
        {"a name the dataset lacks adds nothing",
         [](TfrmQzDCubeEd& e) { e.AddField(QStringLiteral("NOSUCH"), e.CategoryRow(foRow)); },
         "Строки: CUSTOMER | Столбцы: GHOST | Страница: | Данные: AMOUNT AMOUNT*2",
         "CUSTOMER/row GHOST/column AMOUNT/data AMOUNT*2/data", "REGION YEAR"},
        {"'<' returns the name to the list",
         [](TfrmQzDCubeEd& e) {
             // The removed name is appended to the list and not put back at its place in the
             // dataset, hence CUSTOMER after YEAR.
             e.Inspector()->setCurrentItem(Row(e, QStringLiteral("CUSTOMER")));
             e.RemoveButton()->click();
         },
         "Строки: | Столбцы: GHOST | Страница: | Данные: AMOUNT AMOUNT*2",
         "GHOST/column AMOUNT/data AMOUNT*2/data", "REGION YEAR CUSTOMER"},
        {"a name the dataset lacks returns to the list too",
         [](TfrmQzDCubeEd& e) { e.RemoveRow(Row(e, QStringLiteral("GHOST"))); },
         "Строки: CUSTOMER | Столбцы: | Страница: | Данные: AMOUNT AMOUNT*2",
         "CUSTOMER/row AMOUNT/data AMOUNT*2/data", "REGION YEAR GHOST"},
        {"a calculated field does not",
         [](TfrmQzDCubeEd& e) { e.RemoveRow(Row(e, QStringLiteral("AMOUNT*2"))); },
         "Строки: CUSTOMER | Столбцы: GHOST | Страница: | Данные: AMOUNT",
         "CUSTOMER/row GHOST/column AMOUNT/data", "REGION YEAR"},
        {"category rows are never removed", [](TfrmQzDCubeEd& e) { e.RemoveRow(e.CategoryRow(foRow)); },
         "Строки: CUSTOMER | Столбцы: GHOST | Страница: | Данные: AMOUNT AMOUNT*2",
         "CUSTOMER/row GHOST/column AMOUNT/data AMOUNT*2/data", "REGION YEAR"},
        {"'<<' removes every field row", [](TfrmQzDCubeEd& e) { e.RemoveAllButton()->click(); },
         "Строки: | Столбцы: | Страница: | Данные:", "", "REGION YEAR AMOUNT GHOST CUSTOMER"},
        {"dropped on a category: its last row, with its orientation",
         [](TfrmQzDCubeEd& e) { e.MoveRow(Row(e, QStringLiteral("CUSTOMER")), e.CategoryRow(foColumn)); },
         "Строки: | Столбцы: GHOST CUSTOMER | Страница: | Данные: AMOUNT AMOUNT*2",
         "GHOST/column CUSTOMER/column AMOUNT/data AMOUNT*2/data", "REGION YEAR"},
        {"dropped on a field row: before it",
         [](TfrmQzDCubeEd& e) {
             // A move, unlike an addition, also places the item within the collection: AMOUNT
             // comes before CUSTOMER there too and takes the row orientation from its target.
             e.MoveRow(Row(e, QStringLiteral("AMOUNT")), Row(e, QStringLiteral("CUSTOMER")));
         },
         "Строки: AMOUNT CUSTOMER | Столбцы: GHOST | Страница: | Данные: AMOUNT*2",
         "AMOUNT/row CUSTOMER/row GHOST/column AMOUNT*2/data", "REGION YEAR"},
        {"dropped below all rows: the last data row",
         [](TfrmQzDCubeEd& e) { e.MoveRow(Row(e, QStringLiteral("GHOST")), nullptr); },
         "Строки: CUSTOMER | Столбцы: | Страница: | Данные: AMOUNT AMOUNT*2 GHOST",
         "CUSTOMER/row AMOUNT/data AMOUNT*2/data GHOST/data", "REGION YEAR"},
        {"a calculated field moves only onto a data field row",
         [](TfrmQzDCubeEd& e) {
             // Even the field's own category is refused as a target, as are a row field and the
             // space below the rows. The three refusals change nothing, so the expected layout is
             // the result of the last move alone.
             EXPECT_FALSE(e.MoveRow(Row(e, QStringLiteral("AMOUNT*2")), e.CategoryRow(foData)));
             EXPECT_FALSE(e.MoveRow(Row(e, QStringLiteral("AMOUNT*2")), Row(e, QStringLiteral("CUSTOMER"))));
             EXPECT_FALSE(e.MoveRow(Row(e, QStringLiteral("AMOUNT*2")), nullptr));
             EXPECT_TRUE(e.MoveRow(Row(e, QStringLiteral("AMOUNT*2")), Row(e, QStringLiteral("AMOUNT"))));
         },
         "Строки: CUSTOMER | Столбцы: GHOST | Страница: | Данные: AMOUNT*2 AMOUNT",
         "CUSTOMER/row GHOST/column AMOUNT*2/data AMOUNT/data", "REGION YEAR"},
        {"a category row is not dragged",
         [](TfrmQzDCubeEd& e) { EXPECT_FALSE(e.MoveRow(e.CategoryRow(foRow), e.CategoryRow(foData))); },
         "Строки: CUSTOMER | Столбцы: GHOST | Страница: | Данные: AMOUNT AMOUNT*2",
         "CUSTOMER/row GHOST/column AMOUNT/data AMOUNT*2/data", "REGION YEAR"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each case keeps one action from affecting the next. It is declared
        // before the editor that works on it and so is destroyed after it.
        TQzDCubeWrapper copy;
        copy.Assign(wrapper);
        TfrmQzDCubeEd editor(nullptr, copy, node, &design);
        c.act(editor);
        EXPECT_EQ(Layout(editor), QString::fromUtf8(c.layout));
        EXPECT_EQ(Items(copy), QString::fromUtf8(c.items));
        EXPECT_EQ(Available(editor), QString::fromUtf8(c.available));
    }
}

TEST_F(PivotEditorRules, AddedItemsTakeTheDisplayLabelAndTheNewRowIsFocused) {
    TfrmQzDCubeEd editor(nullptr, wrapper, node, &design);
    // CUSTOMER is already placed, so it is removed first. Adding it again makes a new item, and
    // the caption "customer" given by the fixture must not come back.
    editor.RemoveRow(Row(editor, QStringLiteral("CUSTOMER")));
    QTreeWidgetItem* row = editor.AddField(QStringLiteral("CUSTOMER"), editor.CategoryRow(foPage));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(editor.Inspector()->currentItem(), row);
    const TQzDCubeFieldItem* item = TfrmQzDCubeEd::RowItem(row);
    EXPECT_EQ(item->Caption(), QStringLiteral("Клиент"));
    // A string field of the dataset gives an alphabetic item.
    EXPECT_EQ(item->DataType(), fdtAlphabetic);
    EXPECT_EQ(row->text(1), QStringLiteral("Клиент"));
    // Editing the row's value sets the caption.
    row->setText(1, QStringLiteral("Покупатель"));
    EXPECT_EQ(item->Caption(), QStringLiteral("Покупатель"));
}

// Goes through the states in an order where each step changes one condition: first nothing to add
// or remove singly, then a selected entry, then a focused field row, then an empty list and at
// last no items.
TEST_F(PivotEditorRules, ButtonsFollowTheSelectionAndTheItems) {
    TfrmQzDCubeEd editor(nullptr, wrapper, node, &design);
    editor.Inspector()->setCurrentItem(editor.CategoryRow(foRow));
    // Adding depends on a selected entry, while adding everything needs just a list that is not
    // empty; the two buttons differ here for that reason.
    editor.AvailableFields()->clearSelection();
    EXPECT_FALSE(editor.AddButton()->isEnabled());
    EXPECT_TRUE(editor.AddAllButton()->isEnabled());
    EXPECT_FALSE(editor.RemoveButton()->isEnabled());
    EXPECT_TRUE(editor.RemoveAllButton()->isEnabled());
    EXPECT_FALSE(editor.FieldProperties()->isEnabled());
    SelectEntry(editor, QStringLiteral("YEAR"));
    EXPECT_TRUE(editor.AddButton()->isEnabled());
    editor.Inspector()->setCurrentItem(Row(editor, QStringLiteral("GHOST")));
    EXPECT_TRUE(editor.RemoveButton()->isEnabled());
    EXPECT_TRUE(editor.FieldProperties()->isEnabled());
    // Takes the last names off the list, which leaves nothing for the button to add.
    editor.AddAll();
    EXPECT_FALSE(editor.AddAllButton()->isEnabled());
    // With the field rows gone, neither a single removal nor a full one has anything to work on.
    editor.RemoveAll();
    EXPECT_FALSE(editor.RemoveAllButton()->isEnabled());
    EXPECT_FALSE(editor.RemoveButton()->isEnabled());
}

TEST_F(PivotEditorRules, WithoutADataSetNothingIsOfferedOrAdded) {
    TfrmQzDCubeEd editor(nullptr, wrapper, node, nullptr);
    EXPECT_EQ(editor.AvailableFields()->count(), 0);
    // The name is looked up in the dataset before an item is made; without a dataset the result is
    // null and the four items of the fixture stay as they are.
    EXPECT_EQ(editor.AddField(QStringLiteral("REGION"), editor.CategoryRow(foRow)), nullptr);
    EXPECT_EQ(wrapper.FieldItems()->Count(), 4);
    // The stored rows still show, and a removed one returns to the (otherwise empty) list.
    editor.RemoveRow(Row(editor, QStringLiteral("CUSTOMER")));
    EXPECT_EQ(Available(editor), QStringLiteral("CUSTOMER"));
}

TEST_F(PivotEditorRules, HiddenItemsKeepTheirPlaceAndAreNotOfferedAgain) {
    // A hidden item counts as a use of its field though it has no row. YEAR is therefore missing
    // both from the tree and from the offered names.
    Place(wrapper, QStringLiteral("YEAR"), foHidden);
    TfrmQzDCubeEd editor(nullptr, wrapper, node, &design);
    EXPECT_EQ(Row(editor, QStringLiteral("YEAR")), nullptr);
    EXPECT_EQ(Available(editor), QStringLiteral("REGION"));
    // Removal goes by the rows on screen, so the hidden item is the one that remains.
    editor.RemoveAll();
    EXPECT_EQ(Items(wrapper), QStringLiteral("YEAR/hidden"));
}

TEST_F(PivotEditorRules, CalculatedFieldComesFromTheFormulaBox) {
    TfrmQzDCubeEd editor(nullptr, wrapper, node, &design);
    // Prepared before the click, since the formula box is modal and the click does not return
    // until it is closed.
    WhenModal([](QWidget* w) {
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Вычисляемые данные"));
        Find<QLineEdit>(w)->setText(QStringLiteral("AMOUNT/YEAR"));
        QTest::keyClick(w, Qt::Key_Return);
    });
    editor.CalculatedButton()->click();
    // The new row takes the focus, so it can be read as the current item.
    QTreeWidgetItem* row = editor.Inspector()->currentItem();
    ASSERT_NE(TfrmQzDCubeEd::RowItem(row), nullptr);
    const TQzDCubeFieldItem* item = TfrmQzDCubeEd::RowItem(row);
    EXPECT_EQ(item->FieldName(), QStringLiteral("AMOUNT/YEAR"));
    // The caption starts as a fixed placeholder and is not derived from the formula.
    EXPECT_EQ(item->Caption(), QStringLiteral("<описание>"));
    EXPECT_TRUE(item->Calculated());
    EXPECT_EQ(item->Orientation(), foData);
    EXPECT_EQ(row->parent(), editor.CategoryRow(foData));

    // An empty formula still makes an item, with an empty name; a cancelled box makes none.
    WhenModal([](QWidget* w) { QTest::keyClick(w, Qt::Key_Return); });
    editor.AddCalculated();
    // Four items from the fixture, one from the first formula and one from the empty one make 6;
    // the last has index 5. The cancelled box below must leave the count there.
    EXPECT_EQ(wrapper.FieldItems()->Count(), 6);
    EXPECT_TRUE(wrapper.FieldItems()->GetItem(5)->FieldName().isEmpty());
    WhenModal([](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
    editor.AddCalculated();
    EXPECT_EQ(wrapper.FieldItems()->Count(), 6);
}

// Tag, the row focused, what the control shows and whether it is enabled, then a change.
TEST_F(PivotEditorRules, PropertyTagsShowEnableAndWrite) {
    // One editor serves the whole test, so focusing another row has to reload all seven controls,
    // and values written for one field must not reach the next.
    TfrmQzDCubeEd editor(nullptr, wrapper, node, &design);
    // The casts here are unchecked: tags 2, 3, 5 and 6 are lists, and 1, 4 and 7 are line edits.
    const auto combo = [&](int tag) { return static_cast<QComboBox*>(editor.PropertyControl(tag)); };
    const auto edit = [&](int tag) { return static_cast<QLineEdit*>(editor.PropertyControl(tag)); };
    for (int tag = 1; tag <= 7; ++tag)
        EXPECT_EQ(editor.PropertyControl(tag)->property("tag").toInt(), tag);

    // A row field: totals from the short list, sorting enabled, data-only controls disabled.
    editor.Inspector()->setCurrentItem(Row(editor, QStringLiteral("CUSTOMER")));
    TQzDCubeFieldItem* customer = TfrmQzDCubeEd::RowItem(editor.Inspector()->currentItem());
    // The list of totals depends on the orientation: four entries for a row field and six for a
    // data field, so the same index may mean different things in the two.
    EXPECT_EQ(combo(2)->count(), 4);
    EXPECT_EQ(combo(2)->currentText(), QStringLiteral("нет"));
    EXPECT_FALSE(edit(1)->isEnabled());
    EXPECT_FALSE(combo(3)->isEnabled());
    EXPECT_FALSE(edit(4)->isEnabled());
    EXPECT_TRUE(combo(5)->isEnabled());
    EXPECT_FALSE(combo(6)->isEnabled());
    EXPECT_FALSE(edit(7)->isEnabled());
    combo(2)->setCurrentIndex(3);
    EXPECT_EQ(customer->GroupFooterType(), gfCount);
    // Setting a sort order is what enables the choice of the data field to sort by; that list was
    // disabled a few lines above.
    combo(5)->setCurrentIndex(1);
    EXPECT_EQ(customer->RankStyle(), rsDescending);
    ASSERT_TRUE(combo(6)->isEnabled());
    EXPECT_EQ(combo(6)->count(), 2); // the captions of the data fields
    EXPECT_EQ(combo(6)->itemText(1), QStringLiteral("amount*2"));
    // The position among the data fields is stored, not a name: amount is 0 and amount*2 is 1.
    combo(6)->setCurrentIndex(1);
    EXPECT_EQ(customer->RankOn(), 1);

    // A data field: six totals, "по умолчанию" while the extended type is off.
    editor.Inspector()->setCurrentItem(Row(editor, QStringLiteral("AMOUNT")));
    TQzDCubeFieldItem* amount = TfrmQzDCubeEd::RowItem(editor.Inspector()->currentItem());
    EXPECT_EQ(combo(2)->count(), 6);
    EXPECT_EQ(combo(2)->currentIndex(), 0);
    EXPECT_FALSE(edit(1)->isEnabled()); // not calculated
    EXPECT_TRUE(combo(3)->isEnabled());
    EXPECT_TRUE(edit(4)->isEnabled());
    EXPECT_FALSE(combo(5)->isEnabled());
    EXPECT_FALSE(edit(7)->isEnabled());
    // The last entry sets the option bit and the total type together and opens the expression
    // field. Going back to entry 0 clears the bit again.
    combo(2)->setCurrentIndex(5); // "Формула"
    EXPECT_TRUE(amount->Options() & fopUseGroupFooterTypeEx);
    EXPECT_EQ(amount->GroupFooterType(), gfCalculated);
    EXPECT_TRUE(edit(7)->isEnabled());
    edit(7)->setText(QStringLiteral("Sum(AMOUNT)"));
    EXPECT_EQ(amount->SummaryExpr(), QStringLiteral("Sum(AMOUNT)"));
    combo(2)->setCurrentIndex(0);
    EXPECT_FALSE(amount->Options() & fopUseGroupFooterTypeEx);
    combo(3)->setCurrentIndex(3);
    EXPECT_EQ(amount->AggregateFunc(), agfMax);
    edit(4)->setText(QStringLiteral("#,##0.00"));
    EXPECT_EQ(amount->NumberFormat(), QStringLiteral("#,##0.00"));

    // A calculated data field: its name is editable and renames the row.
    editor.Inspector()->setCurrentItem(Row(editor, QStringLiteral("AMOUNT*2")));
    ASSERT_TRUE(edit(1)->isEnabled());
    // The change must reach the row's text as well as item 3 of the collection, which is where the
    // fixture put the calculated field.
    edit(1)->setText(QStringLiteral("AMOUNT*3"));
    EXPECT_NE(Row(editor, QStringLiteral("AMOUNT*3")), nullptr);
    EXPECT_EQ(wrapper.FieldItems()->GetItem(3)->FieldName(), QStringLiteral("AMOUNT*3"));

    // A value the lists cannot show selects their first entry.
    amount->SetAggregateFunc(agfVarP);
    editor.Inspector()->setCurrentItem(Row(editor, QStringLiteral("CUSTOMER")));
    // Filling the list selects entry 0 for a value it does not have. If that selection were
    // treated as a user's choice, the stored function would be overwritten just by focusing the
    // row.
    editor.Inspector()->setCurrentItem(Row(editor, QStringLiteral("AMOUNT")));
    EXPECT_EQ(combo(3)->currentIndex(), 0);
    EXPECT_EQ(amount->AggregateFunc(), agfVarP); // showing writes nothing
}

TEST_F(PivotEditorRules, AnotherWrapperClassIsAnInvalidCast) {
    TQzChartWrapper chart;
    EXPECT_THROW(TfrmQzDCubeEd(nullptr, chart, node, &design), EInvalidCast);
}

// Compares stored bytes around a session that is dropped and around one that is finished, so a
// change to any stored property would be noticed, not just one in the items.
TEST_F(PivotEditorRules, TheWrapperChangesOnlyWhenTheUserFinishes) {
    const QByteArray before = Blob(wrapper);
    {
        // The session ends with this block and is not finished, so clearing the items and adding
        // YEAR must both be discarded.
        TWrapperEditSession session(nullptr, wrapper, node, &design);
        auto* editor = dynamic_cast<TfrmQzDCubeEd*>(session.Editor());
        ASSERT_NE(editor, nullptr);
        editor->RemoveAll();
        editor->AddField(QStringLiteral("YEAR"), editor->CategoryRow(foRow));
    }
    EXPECT_EQ(Blob(wrapper), before);

    TWrapperEditSession session(nullptr, wrapper, node, &design);
    auto* editor = static_cast<TfrmQzDCubeEd*>(session.Editor());
    editor->RemoveAll();
    editor->AddField(QStringLiteral("YEAR"), editor->CategoryRow(foRow));
    // The same edits are still pending at this point; Finish is what carries them over.
    EXPECT_EQ(Blob(wrapper), before);
    session.Finish();
    // The four fixture items are gone and the new one is alone, so Finish replaces the collection
    // and does not merge into it.
    EXPECT_EQ(Items(wrapper), QStringLiteral("YEAR/row"));
}

TEST_F(PivotEditorRules, TheModalEditorWritesOnGotovoAndNotOnCancel) {
    const QByteArray before = Blob(wrapper);
    // The same edit is made in both dialogs and just the button differs, so the outcome can be put
    // down to the button.
    WhenModal([](QWidget* w) {
        Find<TfrmQzDCubeEd>(w)->RemoveAll();
        PressButton(w, QStringLiteral("Отмена"));
    });
    EXPECT_FALSE(ExecuteWrapperEditor(nullptr, wrapper, node, &design));
    EXPECT_EQ(Blob(wrapper), before);

    WhenModal([](QWidget* w) {
        Find<TfrmQzDCubeEd>(w)->RemoveAll();
        PressButton(w, QStringLiteral("Готово"));
    });
    EXPECT_TRUE(ExecuteWrapperEditor(nullptr, wrapper, node, &design));
    // An emptied table is a valid result: accepting the dialog stores no items and does not keep
    // the old ones.
    EXPECT_EQ(wrapper.FieldItems()->Count(), 0);
}

} // namespace
