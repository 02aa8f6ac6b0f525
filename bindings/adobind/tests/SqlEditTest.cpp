// The SQL command text editor on the offscreen platform: the lists it fetches, the texts that
// adding tables and fields builds, quoting, and confirming or cancelling the dialog.

#include <adobind/SqlEdit.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <stdexcept>

namespace {

// The names stand out of alphabetical order, so a list that begins with "Clients" must have been
// sorted by the form. "ORDERS_1" and "Orders" give the quoting tests one name that needs no quotes
// and one that does.
const QStringList kTables = {QStringLiteral("ORDERS_1"), QStringLiteral("Orders"), QStringLiteral("Clients")};

void Tables(QStringList& list) {
    list = kTables;
}
// The first field carries the table's name, so a test can tell which table the form asked for:
// "Orders" gives "Orders_ID", "B", "C".
void Fields(const QString& table, QStringList& list) {
    list = {table + QStringLiteral("_ID"), QStringLiteral("B"), QStringLiteral("C")};
}

struct Editor {
    explicit Editor(const QString& tableName = QString(), const QString& quote = QString()) {
        form.SetTableNamesProc(Tables);
        form.SetFieldNamesProc(Fields);
        form.SetTableName(tableName);
        form.SetQuoteChar(quote);
        // Showing comes last because the form fetches its lists then; the providers, table name
        // and quote character have to be in place by that time.
        form.show();
    }
    void ChooseTable(const QString& name) {
        const auto items = form.TableList()->findItems(name, Qt::MatchExactly);
        // A failed ASSERT_EQ returns from this helper alone, and the calling test goes on. It also
        // needs a function returning void.
        ASSERT_EQ(items.size(), 1);
        form.TableList()->setCurrentItem(items[0]);
    }
    void ChooseFields(const QStringList& names) {
        // Selections add up in this list, so without clearing, fields chosen by an earlier call
        // would be added to the query again.
        form.FieldList()->clearSelection();
        for (const QString& n : names)
            for (QListWidgetItem* item : form.FieldList()->findItems(n, Qt::MatchExactly))
                item->setSelected(true);
    }
    int Caret() const { return form.Memo()->textCursor().position(); }
    TSQLEditForm form;
};

TEST(SqlEdit, ListsAreFetchedOnShow) {
    Editor chosen(QStringLiteral("Orders"));
    EXPECT_EQ(chosen.form.windowTitle(), QStringLiteral("CommandText Editor"));
    EXPECT_EQ(chosen.form.TableList()->item(0)->text(), QStringLiteral("Clients")); // sorted
    EXPECT_EQ(chosen.form.TableList()->currentItem()->text(), QStringLiteral("Orders"));
    // Three fields from the provider plus the "*" that the form puts in front.
    ASSERT_EQ(chosen.form.FieldList()->count(), 4);
    EXPECT_EQ(chosen.form.FieldList()->item(0)->text(), QStringLiteral("*"));
    EXPECT_EQ(chosen.form.FieldList()->item(1)->text(), QStringLiteral("Orders_ID"));

    // Without a table name the form picks the first table in sorted order and fetches its fields.
    Editor first;
    EXPECT_EQ(first.form.TableList()->currentItem()->text(), QStringLiteral("Clients"));
    EXPECT_EQ(first.form.FieldList()->item(1)->text(), QStringLiteral("Clients_ID"));

    Editor unknown(QStringLiteral("orders")); // exact comparison: nothing chosen
    EXPECT_EQ(unknown.form.TableList()->currentItem(), nullptr);
    EXPECT_EQ(unknown.form.FieldList()->count(), 0);

    // Providers that raise leave the lists as they are and the editor usable.
    TSQLEditForm failing;
    failing.SetTableNamesProc([](QStringList&) { throw std::runtime_error("нет связи"); });
    failing.show();
    EXPECT_EQ(failing.TableList()->count(), 0);
    // Null means that no override cursor is left on the stack, so the failed fetch must not leave
    // a busy cursor behind.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(SqlEdit, AddingTablesAndFieldsBuildsTheQuery) {
    Editor e;
    e.ChooseTable(QStringLiteral("ORDERS_1"));
    e.form.AddTableButton()->click();
    EXPECT_EQ(e.form.SQL(), QStringLiteral("select  from ORDERS_1"));
    // Position 7 lies between the two blanks of "select  from", where the field names are to be
    // typed.
    EXPECT_EQ(e.Caret(), 7);

    e.form.SetSQL(QStringLiteral("select"));
    // Fields go in at the caret, so the test places it explicitly after replacing the text.
    e.form.Memo()->moveCursor(QTextCursor::End);
    e.ChooseFields({QStringLiteral("B"), QStringLiteral("C")});
    e.form.AddFieldButton()->click();
    EXPECT_EQ(e.form.SQL(), QStringLiteral("select B, C"));

    // Fields right behind "select" take no comma, wherever that stands in the text.
    e.form.SetSQL(QStringLiteral("select  from ORDERS_1"));
    QTextCursor caret = e.form.Memo()->textCursor();
    // Position 6 is directly behind "select", before the first blank. The insertion brings its own
    // blank and keeps both existing ones, hence the two blanks before "from" in the result.
    caret.setPosition(6);
    e.form.Memo()->setTextCursor(caret);
    e.form.AddFields();
    EXPECT_EQ(e.form.SQL(), QStringLiteral("select B, C  from ORDERS_1"));
    // "select" counts only as a whole word: here it merely ends a longer one, so the fields are
    // treated as a continuation and get a leading comma. B and C are still selected from above.
    e.form.SetSQL(QStringLiteral("preselect"));
    e.form.Memo()->moveCursor(QTextCursor::End);
    e.form.AddFields();
    EXPECT_EQ(e.form.SQL(), QStringLiteral("preselect, B, C"));

    // Fields into an empty memo start the query; "*" takes no comma.
    e.form.SetSQL(QString());
    e.ChooseFields({QStringLiteral("*")});
    e.form.AddFields();
    EXPECT_EQ(e.form.SQL(), QStringLiteral("select *"));

    // A text that is no select takes the bare name at the caret, after a blank or "(".
    e.form.SetSQL(QStringLiteral("delete from"));
    e.form.Memo()->moveCursor(QTextCursor::End);
    e.form.AddTable();
    EXPECT_EQ(e.form.SQL(), QStringLiteral("delete from ORDERS_1"));
    e.form.SetSQL(QStringLiteral("count("));
    e.form.Memo()->moveCursor(QTextCursor::End);
    e.form.AddTable();
    EXPECT_EQ(e.form.SQL(), QStringLiteral("count(ORDERS_1"));
}

TEST(SqlEdit, NamesAreQuotedWhenTheyNeedIt) {
    const struct {
        const char* name;
        // Expected answer of the default test: capital Latin letters, digits and the underscore
        // pass without quotes, while small letters, blanks and Cyrillic letters ask for them.
        bool needs;
    } cases[] = {{"ORDERS_1", false}, {"Orders", true}, {"A B", true}, {"123", false}, {"ЗАКАЗЫ", true}};
    for (const auto& c : cases)
        EXPECT_EQ(DefaultReqQuoteChar(QString::fromUtf8(c.name)), c.needs) << c.name;

    Editor e(QString(), QStringLiteral("\""));
    e.ChooseTable(QStringLiteral("Orders"));
    e.form.AddTable();
    EXPECT_EQ(e.form.SQL(), QStringLiteral("select  from \"Orders\""));
    e.form.SetSQL(QString());
    // The quote character is still set, but this name does not need it and goes in bare.
    e.ChooseTable(QStringLiteral("ORDERS_1"));
    e.form.AddTable();
    EXPECT_EQ(e.form.SQL(), QStringLiteral("select  from ORDERS_1"));

    // A quote character inside a name is doubled, so the name cannot end the quotes.
    TSQLEditForm odd;
    odd.SetQuoteChar(QStringLiteral("\""));
    odd.SetTableNamesProc([](QStringList& l) { l = {QStringLiteral("a\"b")}; });
    odd.show();
    // No table is chosen by hand: the form has already made the single entry current on show. The
    // name a"b becomes "a""b" with its quotes.
    odd.AddTable();
    EXPECT_EQ(odd.SQL(), QStringLiteral("select  from \"a\"\"b\""));

    // A blank quote character or a test that says no leaves names as they are.
    Editor blank(QString(), QStringLiteral(" "));
    blank.ChooseTable(QStringLiteral("Orders"));
    blank.form.AddTable();
    EXPECT_EQ(blank.form.SQL(), QStringLiteral("select  from Orders"));
    Editor never(QString(), QStringLiteral("\""));
    // Replaces the default test after the form is shown, so the form has to consult it when the
    // table is added. "Orders" would otherwise be quoted.
    never.form.SetReqQuote([](const QString&) { return false; });
    never.ChooseTable(QStringLiteral("Orders"));
    never.form.AddTable();
    EXPECT_EQ(never.form.SQL(), QStringLiteral("select  from Orders"));
}

TEST(SqlEdit, MarkerShowsTheCaretWhileTheMemoHasNoFocus) {
    Editor e;
    e.form.AddTable();
    // isVisibleTo asks whether the marker would show if the memo did, so the answer does not
    // depend on the memo being on screen.
    EXPECT_TRUE(e.form.CaretMarker()->isVisibleTo(e.form.Memo()));
    e.form.activateWindow();
    e.form.Memo()->setFocus();
    QApplication::processEvents();
    // Focus arrives only if the platform activates the window, so the marker's hiding is checked
    // just when the memo really got it.
    if (e.form.Memo()->hasFocus()) {
        EXPECT_FALSE(e.form.CaretMarker()->isVisibleTo(e.form.Memo()));
    }
}

// Clicks the dialog's button with this text once the dialog runs.
void PressLater(const QString& caption, const std::function<void(TSQLEditForm&)>& before = {}) {
    // EditSQL blocks in the dialog's own event loop, so the click must be queued before the call;
    // the zero timer fires inside that loop. Caption and callback are captured by value because
    // they outlive this function's arguments.
    QTimer::singleShot(0, [caption, before] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* form = dynamic_cast<TSQLEditForm*>(w); form && form->isVisible()) {
                // The callback runs while the dialog is open and before the click closes it, so it
                // can check the form's state and change the text to be confirmed.
                if (before) before(*form);
                for (QPushButton* b : form->findChildren<QPushButton*>())
                    if (b->text() == caption) b->click();
            }
    });
}

TEST(SqlEdit, EditSQLGivesTheTextOnlyWhenConfirmed) {
    QString sql = QStringLiteral("select * from Clients");
    // The text is changed before cancelling, which proves that the edit is dropped and not merely
    // absent.
    PressLater(QStringLiteral("Отмена"), [](TSQLEditForm& f) { f.SetSQL(QStringLiteral("changed")); });
    EXPECT_FALSE(EditSQL(sql, QString(), QString(), {}, Fields, Tables));
    EXPECT_EQ(sql, QStringLiteral("select * from Clients"));

    PressLater(QStringLiteral("OK"), [](TSQLEditForm& f) {
        // The table name passed to EditSQL must already be the current entry when the dialog runs.
        EXPECT_EQ(f.TableList()->currentItem()->text(), QStringLiteral("Orders"));
        f.SetSQL(QStringLiteral("select ID\nfrom Orders"));
    });
    EXPECT_TRUE(EditSQL(sql, QStringLiteral("Orders"), QString(), {}, Fields, Tables));
    EXPECT_EQ(sql, QStringLiteral("select ID\nfrom Orders"));

    // The overload for lists joins the lines with line feeds for the memo and splits the confirmed
    // text again, so two lines go in and three come out.
    QStringList lines = {QStringLiteral("select *"), QStringLiteral("from Orders")};
    PressLater(QStringLiteral("OK"), [](TSQLEditForm& f) {
        EXPECT_EQ(f.SQL(), QStringLiteral("select *\nfrom Orders"));
        f.SetSQL(QStringLiteral("select A\nfrom B\nwhere C = 1"));
    });
    EXPECT_TRUE(EditSQL(lines, QString(), QString(), {}, Fields, Tables));
    EXPECT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[2], QStringLiteral("where C = 1"));
}

TEST(SqlEdit, PopulateThreadRunsItsMethodOnceAndSwallowsErrors) {
    int runs = 0;
    {
        // The counter is captured by reference and read after the scope closes, so the method must
        // have finished by the time the destructor returns.
        TPopulateThread thread([&] { ++runs; });
    }
    EXPECT_EQ(runs, 1);
    {
        // An exception leaving a thread's function would end the program, so reaching the end of
        // this scope is itself the check.
        TPopulateThread failing([] { throw std::runtime_error("сбой"); });
    }
}

} // namespace
