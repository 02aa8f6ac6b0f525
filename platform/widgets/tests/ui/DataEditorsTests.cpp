// The in-place editors on the offscreen platform: one table of cases, each a column kind, the
// editor class the factory makes for it, what the user does in it and the value the field gets;
// then a value the field refuses, which keeps the editor open until Esc puts the record back,
// and the keys of a view that edits.

#include "support/PeopleTable.h"
#include "widgets/DataEditorDelegate.h"
#include "widgets/DataSetModel.h"
#include "widgets/DataViewEditing.h"

#include <dataset/DataSource.h>
#include <variant/SysUtils.h>

#include <QAction>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Takes the place of the messages a user would see. Errors are collected for comparison, and every
// deletion is confirmed at once, so the counter tells whether a key asked before it deleted.
struct RecordingFeedback : IDataEditFeedback {
    QStringList errors;
    int asked = 0;
    void EditError(const QString& message) override { errors << message; }
    bool ConfirmDelete(int) override {
        ++asked;
        return true;
    }
};

// A view that edits as the system's grids do.
class TEditingView : public QTableView {
public:
    TEditingView()
        : m_delegate(new TDataEditorDelegate(this)), m_editing(new TDataViewEditing(this, m_delegate)) {
        setItemDelegate(m_delegate);
        // Returns the columns in model order, and an empty list while the view has no model.
        m_editing->VisibleColumns = [this] {
            std::vector<int> columns;
            for (int c = 0; model() && c < model()->columnCount(); ++c)
                columns.push_back(c);
            return columns;
        };
    }
    TDataEditorDelegate* Delegate() const { return m_delegate; }
    TDataViewEditing* Editing() const { return m_editing; }

    // Moves to the dataset's current row and keeps the column. Without a current cell the column
    // is -1, which max turns into 0. A negative row, meaning no record, is ignored.
    void Follow(int row) {
        if (row >= 0) m_editing->Follow(model()->index(row, std::max(currentIndex().column(), 0)));
    }

protected:
    // The base handler is passed along as a callback, so the editing helper decides at what point
    // of the change the table view does its own part. Calling the base here as well would run it
    // twice.
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override {
        m_editing->CurrentChanged(current, previous,
                                  [this](const QModelIndex& now, const QModelIndex& before) {
                                      QTableView::currentChanged(now, before);
                                  });
    }
    // The helper sees each key first, and the table view gets just those it did not take.
    void keyPressEvent(QKeyEvent* event) override {
        if (!m_editing->KeyPress(event)) QTableView::keyPressEvent(event);
    }

private:
    // Declared before m_editing because the constructor passes it to that one, and members are
    // initialized in the order of their declaration.
    TDataEditorDelegate* m_delegate;
    TDataViewEditing* m_editing;
};

// A record of every kind of value, and a lookup table of two records.
struct Editors : ::testing::Test {
    // The order of these members matters: source takes the pointer from ds, and destruction runs
    // backwards, so the view and the model go before the source and the datasets they work on.
    std::unique_ptr<TClientDataSet> ds = std::make_unique<TClientDataSet>();
    std::unique_ptr<TClientDataSet> units = std::make_unique<TClientDataSet>();
    TDataSource source{ds.get()};
    TDataSetModel model;
    RecordingFeedback feedback;
    TEditingView view;

    void SetUp() override {
        TFieldDefs& d = ds->FieldDefs();
        d.Add(U("CODE"), TFieldType::ftString, 10);
        d.Add(U("KIND"), TFieldType::ftString, 5);
        d.Add(U("UNIT"), TFieldType::ftInteger);
        d.Add(U("FILE"), TFieldType::ftString, 40);
        d.Add(U("VIP"), TFieldType::ftInteger);
        d.Add(U("DAY"), TFieldType::ftDate);
        d.Add(U("AT"), TFieldType::ftDateTime);
        d.Add(U("NOTE"), TFieldType::ftMemo);
        d.Add(U("PRICE"), TFieldType::ftCurrency);
        d.Add(U("AMOUNT"), TFieldType::ftFloat);
        d.Add(U("PIC"), TFieldType::ftBlob);
        d.Add(U("QTY"), TFieldType::ftInteger);
        d.Add(U("TOTAL"), TFieldType::ftFloat);
        d.Add(U("ACTIVE"), TFieldType::ftBoolean);
        ds->CreateDataSet();
        // One value for the first field, CODE; the other fields stay Null, so most editors start
        // out empty.
        ds->AppendRecord({Variant(U("A-1"))});
        ds->MergeChangeLog();
        units->FieldDefs().Add(U("ID"), TFieldType::ftInteger);
        units->FieldDefs().Add(U("NAME"), TFieldType::ftString, 20);
        units->CreateDataSet();
        units->AppendRecord({Variant(10), Variant(U("штука"))});
        units->AppendRecord({Variant(20), Variant(U("пачка"))});
        model.SetDataSource(&source);
        model.SetEditFeedback(&feedback);
        view.setModel(&model);
        // Closes the loop between the two sides: when the dataset moves to another record, the
        // view's current cell follows it.
        QObject::connect(&model, &TDataSetModel::CurrentRowChanged, &view,
                         [this](int row) { view.Follow(row); });
        view.resize(900, 200);
        view.show();
    }
    // The editor of a column's cell in the first row.
    TDataEditor* Open(int column) {
        // edit() does not move the current cell, so that is done first; moving there also lets the
        // view finish with the cell it leaves. The result is null when no editor opened.
        view.setCurrentIndex(model.index(0, column));
        view.edit(model.index(0, column));
        return view.Delegate()->OpenEditor();
    }
    static void Enter(TDataEditor* editor) {
        // An editor made of several widgets passes its focus to an inner one, and that is where a
        // user's key press would arrive. Sending it to the outer widget could miss the handling
        // under test.
        QWidget* target = editor->focusProxy() ? editor->focusProxy() : editor;
        QTest::keyClick(target, Qt::Key_Enter);
    }
};

// One row of the table. `prepare` may be null, for a column that needs no settings beyond its kind
// and field; `act` and `check` are called without a test and must be given.
struct TEditorCase {
    const char* name;
    TDataColumnKind kind;
    const char* field;
    std::function<void(TDataColumn&)> prepare;
    const char* editorClass;
    std::function<void(TDataEditor*)> act;
    std::function<void(TField*)> check;
};

TEST_F(Editors, EachColumnKindEditsWithItsEditor) {
    // Starts at -1 because 0 is a real button index.
    int clicked = -1;
    const QImage red = [] {
        QImage image(4, 3, QImage::Format_RGB32);
        image.fill(Qt::red);
        return image;
    }();
    // The position of a case is also the number of its column in the model. CODE serves two cases,
    // so the second one starts from the "AB-12" that the first one stored.
    const std::vector<TEditorCase> cases = {
        {"text with a mask", dckText, "CODE", [](TDataColumn& c) { c.EditMask = U(">LL-00;1;_"); },
         "TDataTextEditor",
         [](TDataEditor* e) {
             auto* edit = static_cast<TDataTextEditor*>(e)->LineEdit();
             edit->setFocus();
             // In a masked line the typed letters land at the cursor, so it is put at the start.
             // The mask raises the case and supplies the dash: "ab12" becomes "AB-12".
             edit->setCursorPosition(0);
             QTest::keyClicks(edit, U("ab12"));
         },
         [](TField* f) { EXPECT_EQ(f->AsString(), U("AB-12")); }},
        // A text longer than the field stays whole in the line: the write refuses it, never a cut.
        {"text not cut to the field", dckText, "CODE", nullptr, "TDataTextEditor",
         [](TDataEditor* e) {
             auto* edit = static_cast<TDataTextEditor*>(e)->LineEdit();
             // Twelve characters for a field of ten. They are only looked at in the line and then
             // replaced by a value that fits, so that the post further down succeeds.
             edit->setText(U("ABCDEFGHIJKL"));
             EXPECT_EQ(edit->text(), U("ABCDEFGHIJKL"));
             edit->setText(U("Z-9"));
             // setText does not emit textEdited, which is what a user's typing does, so the signal
             // is sent by hand to make the editor count as modified.
             Q_EMIT edit->textEdited(edit->text());
         },
         [](TField* f) { EXPECT_EQ(f->AsString(), U("Z-9")); }},
        {"pick list", dckPickList, "KIND",
         [](TDataColumn& c) {
             // The two lists are paired by position: the user sees "Розница", and the field gets
             // "2".
             c.Values = {U("1"), U("2")};
             c.Descriptions = {U("Опт"), U("Розница")};
         },
         "TDataPickListEditor",
         [](TDataEditor* e) {
             QComboBox* combo = static_cast<TDataPickListEditor*>(e)->ComboBox();
             EXPECT_EQ(combo->itemText(1), U("Розница"));
             combo->setCurrentIndex(1);
             // Choosing an entry from code does not emit activated, the signal of a user's choice,
             // so it is emitted here.
             Q_EMIT combo->activated(1);
         },
         [](TField* f) { EXPECT_EQ(f->AsString(), U("2")); }},
        {"lookup", dckLookup, "UNIT",
         [this](TDataColumn& c) {
             c.SetLookupDataSet(units.get());
             // The field stores the ID while the list shows the NAME: picking "пачка" stores 20.
             c.LookupKeyField = U("ID");
             c.LookupListField = U("NAME");
         },
         "TDataLookupEditor",
         [](TDataEditor* e) {
             QComboBox* combo = static_cast<TDataLookupEditor*>(e)->ComboBox();
             const int packs = combo->findText(U("пачка"));
             combo->setCurrentIndex(packs);
             Q_EMIT combo->activated(packs);
         },
         [](TField* f) { EXPECT_EQ(f->AsInteger(), 20); }},
        {"buttons", dckButton, "FILE",
         [&clicked](TDataColumn& c) {
             c.Buttons = {TDataEditorButton{},
                          TDataEditorButton{TDataEditorButton::bkGlyph, QIcon(), U("Очистить")}};
             c.OnButtonClick = [&clicked](int button) { clicked = button; };
         },
         "TDataButtonEditor",
         [&clicked](TDataEditor* e) {
             auto* editor = static_cast<TDataButtonEditor*>(e);
             // The second button, index 1, is the one with the glyph. Its index reaches the
             // column's handler before the text is changed below.
             editor->Button(1)->click();
             EXPECT_EQ(clicked, 1);
             editor->LineEdit()->setText(U("отчёт.xlsx"));
             Q_EMIT editor->LineEdit()->textEdited(editor->LineEdit()->text());
         },
         [](TField* f) { EXPECT_EQ(f->AsString(), U("отчёт.xlsx")); }},
        {"check box", dckCheck, "VIP",
         [](TDataColumn& c) {
             // The checked and unchecked values are texts even though VIP is an integer field; the
             // write converts "1" to 1. The field starts as Null, and one click makes it checked.
             c.ValueChecked = U("1");
             c.ValueUnchecked = U("0");
         },
         "TDataCheckEditor", [](TDataEditor* e) { static_cast<TDataCheckEditor*>(e)->CheckBox()->click(); },
         [](TField* f) { EXPECT_EQ(f->AsInteger(), 1); }},
        {"date", dckDate, "DAY", nullptr, "TDataDateEditor",
         [](TDataEditor* e) { static_cast<TDataDateEditor*>(e)->DateEdit()->setDate(QDate(2024, 3, 5)); },
         [](TField* f) { EXPECT_DOUBLE_EQ(f->AsDateTime(), EncodeDate(2024, 3, 5)); }},
        {"date and time", dckDateTime, "AT", nullptr, "TDataDateTimeEditor",
         [](TDataEditor* e) {
             // The editor's class is TDataDateTimeEditor, so this cast relies on it being derived
             // from TDataDateEditor.
             static_cast<TDataDateEditor*>(e)->DateEdit()->setDateTime(
                 QDateTime(QDate(2024, 3, 5), QTime(14, 30, 15)));
         },
         [](TField* f) {
             // Compared as text to the second, because a time held as a fraction of a day need not
             // be exactly equal after conversion.
             EXPECT_EQ(FormatDateTime(U("yyyy-mm-dd hh:nn:ss"), f->AsDateTime()), U("2024-03-05 14:30:15"));
         }},
        {"memo", dckMemo, "NOTE", nullptr, "TDataMemoEditor",
         [](TDataEditor* e) {
             auto* memo = static_cast<TDataMemoEditor*>(e);
             memo->OpenPopup();
             // A failed ASSERT inside a lambda leaves the lambda alone; the loop that called it
             // goes on to its own checks.
             ASSERT_NE(memo->PopupText(), nullptr);
             memo->PopupText()->setPlainText(U("первая\nвторая"));
             // The argument true accepts the popup's text, so the edit is complete before Enter is
             // sent.
             memo->ClosePopup(true);
         },
         [](TField* f) { EXPECT_EQ(f->AsString(), U("первая\nвторая")); }},
        {"currency", dckCurrency, "PRICE", nullptr, "TDataNumberEditor",
         [](TDataEditor* e) {
             QLineEdit* edit = static_cast<TDataNumberEditor*>(e)->LineEdit();
             edit->setFocus();
             edit->selectAll();
             // The comma is taken as the decimal separator and the "x" is kept out of the line,
             // which leaves 1250.5.
             QTest::keyClicks(edit, U("1250,5x"));
         },
         [](TField* f) { EXPECT_DOUBLE_EQ(f->AsFloat(), 1250.5); }},
        {"number", dckNumber, "AMOUNT", nullptr, "TDataNumberEditor",
         [](TDataEditor* e) {
             QLineEdit* edit = static_cast<TDataNumberEditor*>(e)->LineEdit();
             edit->setText(U("-3.25"));
             Q_EMIT edit->textEdited(edit->text());
         },
         [](TField* f) { EXPECT_DOUBLE_EQ(f->AsFloat(), -3.25); }},
        {"picture", dckImage, "PIC", nullptr, "TDataImageEditor",
         [&red](TDataEditor* e) {
             auto* image = static_cast<TDataImageEditor*>(e);
             image->OpenPopup();
             image->SetImage(red);
             EXPECT_FALSE(image->Viewer()->pixmap().isNull());
         },
         [](TField* f) {
             QImage back;
             // The field holds an encoded image, so it is decoded again and checked by its size
             // and one pixel.
             ASSERT_TRUE(back.loadFromData(f->AsBytes()));
             EXPECT_EQ(back.size(), QSize(4, 3));
             EXPECT_EQ(back.pixelColor(0, 0), QColor(Qt::red));
         }},
        {"spin", dckSpin, "QTY",
         [](TDataColumn& c) {
             // With the range 0 to 10, setting 12 gives 10, and that is the value written to the
             // field.
             c.MinValue = 0;
             c.MaxValue = 10;
         },
         "TDataSpinEditor",
         [](TDataEditor* e) {
             QDoubleSpinBox* spin = static_cast<TDataSpinEditor*>(e)->SpinBox();
             spin->setValue(12); // beyond the range: its end
         },
         [](TField* f) { EXPECT_EQ(f->AsInteger(), 10); }},
        {"calculator", dckCalculator, "TOTAL", nullptr, "TDataCalculatorEditor",
         [](TDataEditor* e) {
             auto* calc = static_cast<TDataCalculatorEditor*>(e);
             calc->OpenPopup();
             // Pressing "=" gives 12 * 3 = 36, the calculation goes on from that result with +
             // 0,5, and OK finishes the pending addition before it hands over 36,5.
             for (const char* key : {"1", "2", "*", "3", "=", "+", "0", ",", "5", "OK"})
                 calc->Calculator()->Press(U(key));
             EXPECT_EQ(calc->LineEdit()->text(), U("36,5"));
         },
         [](TField* f) { EXPECT_DOUBLE_EQ(f->AsFloat(), 36.5); }},
        {"a Boolean field by its type", dckAuto, "ACTIVE", nullptr, "TDataCheckEditor",
         [](TDataEditor* e) { static_cast<TDataCheckEditor*>(e)->CheckBox()->click(); },
         [](TField* f) { EXPECT_TRUE(f->AsBoolean()); }},
    };
    std::vector<TDataColumn> columns;
    for (const TEditorCase& c : cases) {
        TDataColumn column;
        column.FieldName = U(c.field);
        column.Kind = c.kind;
        // The settings go into the column before it is copied to the list; a later change would
        // not reach the model.
        if (c.prepare) c.prepare(column);
        columns.push_back(column);
    }
    // All columns are set at once, before the first editor opens, so the loop can address them by
    // case number.
    model.SetColumns(columns);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const TEditorCase& c = cases[i];
        SCOPED_TRACE(c.name);
        TDataEditor* editor = Open(int(i));
        ASSERT_NE(editor, nullptr);
        EXPECT_STREQ(editor->metaObject()->className(), c.editorClass);
        c.act(editor);
        EXPECT_TRUE(editor->Modified());
        Enter(editor);
        EXPECT_EQ(view.Delegate()->OpenEditor(), nullptr) << "the edit ended";
        // Enter writes the value to the record being edited, and Post stores it. Posting in every
        // round lets the next case begin on a record with no pending changes, and a refused value
        // shows up under its own case.
        ASSERT_TRUE(model.Post());
        ASSERT_TRUE(feedback.errors.isEmpty()) << feedback.errors.join(u'\n').toStdString();
        c.check(ds->FieldByName(U(c.field)));
    }
}

TEST_F(Editors, ARefusedValueKeepsTheEditorOpenUntilEscPutsTheRecordBack) {
    std::vector<TDataColumn> columns(2);
    columns[0].FieldName = U("CODE");
    columns[1].FieldName = U("QTY");
    columns[1].Kind = dckText; // no validator: the field itself refuses
    model.SetColumns(columns);
    TDataEditor* code = Open(0);
    static_cast<TDataTextEditor*>(code)->LineEdit()->setText(U("B-2"));
    // The text was set from code, so the editor is told that it changed; otherwise Enter would
    // have nothing to write.
    code->SetModified(true);
    Enter(code);
    EXPECT_EQ(view.currentIndex().column(), 1) << "Enter goes on to the next column";
    TDataEditor* qty = Open(1);
    ASSERT_NE(qty, nullptr);
    static_cast<TDataTextEditor*>(qty)->LineEdit()->setText(U("много"));
    qty->SetModified(true);
    Enter(qty);
    ASSERT_EQ(feedback.errors, QStringList{U("'много' не является целым числом")});
    EXPECT_EQ(view.Delegate()->OpenEditor(), qty) << "the editor stays open";
    // CODE was accepted but not posted, so the record is still being edited and holds "B-2". The
    // refusal of QTY does not undo it; the Esc below does.
    EXPECT_EQ(ds->State(), TDataSetState::dsEdit);
    EXPECT_EQ(ds->FieldByName(U("CODE"))->AsString(), U("B-2"));
    QTest::keyClick(static_cast<TDataTextEditor*>(qty)->LineEdit(), Qt::Key_Escape);
    EXPECT_EQ(view.Delegate()->OpenEditor(), nullptr);
    EXPECT_EQ(ds->State(), TDataSetState::dsBrowse);
    EXPECT_EQ(ds->FieldByName(U("CODE"))->AsString(), U("A-1")) << "Esc put the whole record back";
}

// A key column shown by names (a dictionary's): the cell and its editor show the name, the
// editor takes the name or the key typed, and the names can come anew while a key shows.
TEST_F(Editors, AKeyShownByItsNameIsTypedByNameOrByKey) {
    int clicked = -1;
    std::vector<TDataColumn> columns(1);
    columns[0].FieldName = U("UNIT");
    columns[0].Kind = dckButton;
    columns[0].Values = {U("10"), U("20")};
    columns[0].Descriptions = {U("штука"), U("пачка")};
    columns[0].Buttons = {TDataEditorButton{}};
    columns[0].OnButtonClick = [&clicked](int button) { clicked = button; };
    model.SetColumns(columns);
    // Reads the cell through the model, as the view does, so it gives the name and not the key.
    const auto shown = [this] { return model.data(model.index(0, 0)).toString(); };
    ds->Edit();
    ds->FieldByName(U("UNIT"))->SetAsInteger(10);
    ds->Post();
    EXPECT_EQ(shown(), U("штука"));
    EXPECT_EQ(model.data(model.index(0, 0), Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignHorizontal_Mask,
              Qt::AlignLeft)
        << "a name, not a number";

    // Every case changes the stored key: it starts at 10, then goes to 20 by name, 10 by key and
    // 20 by key. A write that did nothing would therefore be noticed.
    const struct {
        const char* typed;
        int stored;
    } cases[] = {{"пачка", 20}, {"10", 10}, {"20", 20}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        auto* editor = static_cast<TDataButtonEditor*>(Open(0));
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->LineEdit()->text(), shown()) << "the editor opens on the name";
        editor->LineEdit()->setText(U(c.typed));
        Q_EMIT editor->LineEdit()->textEdited(editor->LineEdit()->text());
        Enter(editor);
        ASSERT_TRUE(model.Post());
        EXPECT_EQ(ds->FieldByName(U("UNIT"))->AsInteger(), c.stored);
    }
    EXPECT_EQ(shown(), U("пачка"));

    // F4 presses the first button, as a click on it does.
    auto* editor = static_cast<TDataButtonEditor*>(Open(0));
    QTest::keyClick(editor->LineEdit(), Qt::Key_F4);
    EXPECT_EQ(clicked, 0);

    // A key the names do not know shows as it is, until names that know it come.
    Enter(editor);
    // The editor was closed by Enter before this, so the key is changed directly in the dataset
    // with no editor holding an older text.
    ds->Edit();
    ds->FieldByName(U("UNIT"))->SetAsInteger(30);
    ds->Post();
    EXPECT_EQ(shown(), U("30"));
    editor = static_cast<TDataButtonEditor*>(Open(0));
    EXPECT_EQ(editor->LineEdit()->text(), U("30"));
    // The open editor and the model hold their names separately. This call renews the editor's
    // line at once, and the cell shows the new name after SetColumnNames.
    editor->SetNames({U("10"), U("20"), U("30")}, {U("штука"), U("пачка"), U("коробка")});
    EXPECT_EQ(editor->LineEdit()->text(), U("коробка"));
    model.SetColumnNames(0, {U("10"), U("20"), U("30")}, {U("штука"), U("пачка"), U("коробка")});
    EXPECT_EQ(shown(), U("коробка"));
}

// F4 opens what a cell's editor opens (here a dictionary behind the first button), from the
// view and from the open editor, ahead of the window's own command of that key; on a cell that
// opens nothing the key stays the window's.
TEST_F(Editors, FourOpensTheCellsDictionaryAheadOfTheWindowsCommand) {
    // Counts clicks, unlike the index kept in the test before, because F4 must press the button
    // exactly once each time.
    int clicked = 0;
    std::vector<TDataColumn> columns(2);
    columns[0].FieldName = U("CODE");
    columns[1].FieldName = U("UNIT");
    columns[1].Kind = dckButton;
    columns[1].Buttons = {TDataEditorButton{}};
    columns[1].OnButtonClick = [&clicked](int) { ++clicked; };
    model.SetColumns(columns);
    int commands = 0;
    QAction command(&view);
    command.setShortcut(Qt::Key_F4);
    QObject::connect(&command, &QAction::triggered, [&commands] { ++commands; });
    view.addAction(&command);
    // Shortcuts work only in an active window. Without this wait the window's command could never
    // run, and the checks that it stayed silent would prove nothing.
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    view.setFocus();

    view.setCurrentIndex(model.index(0, 1));
    // One key press does two things: it opens the cell's editor and presses its first button.
    QTest::keyClick(&view, Qt::Key_F4);
    QCoreApplication::processEvents();
    EXPECT_EQ(clicked, 1) << "from the view";
    ASSERT_NE(view.Delegate()->OpenEditor(), nullptr);
    QTest::keyClick(static_cast<TDataButtonEditor*>(view.Delegate()->OpenEditor())->LineEdit(), Qt::Key_F4);
    EXPECT_EQ(clicked, 2) << "from the open editor";
    EXPECT_EQ(commands, 0);

    // Closes the editor, so that the next F4 goes to the view and not to the button cell.
    Enter(view.Delegate()->OpenEditor());
    view.setCurrentIndex(model.index(0, 0));
    view.setFocus();
    QTest::keyClick(&view, Qt::Key_F4);
    EXPECT_EQ(commands, 1) << "a plain text cell leaves F4 to the window";
    EXPECT_EQ(clicked, 2);
}

// Alt+Backspace in an open cell editor is the window's "Отменить изменения", not the line's
// own undo of its text; the record goes back, and what the editor held goes with it (it does not
// come back into the record when the editor closes).
TEST_F(Editors, TheWindowsUndoRunsFromAnOpenEditorAndDropsWhatItHolds) {
    std::vector<TDataColumn> columns(2);
    columns[0].FieldName = U("CODE");
    columns[1].FieldName = U("KIND");
    model.SetColumns(columns);
    int undone = 0;
    QAction undo(&view);
    undo.setShortcut(QKeySequence(Qt::ALT | Qt::Key_Backspace));
    // The window's command just cancels the dataset's edit; it knows nothing of the open editor,
    // which has to notice the cancel and drop its own text.
    QObject::connect(&undo, &QAction::triggered, [&] {
        ++undone;
        ds->Cancel();
    });
    view.addAction(&undo);
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));

    TDataEditor* code = Open(0);
    QLineEdit* codeLine = static_cast<TDataTextEditor*>(code)->LineEdit();
    codeLine->setFocus();
    codeLine->selectAll();
    QTest::keyClicks(codeLine, U("B-2"));
    Enter(code);
    // "B-2" is in the record but not posted. This gives the cancel something to undo besides the
    // text still held by the second editor.
    ASSERT_EQ(ds->State(), TDataSetState::dsEdit);
    TDataEditor* kind = Open(1);
    ASSERT_NE(kind, nullptr);
    QLineEdit* kindLine = static_cast<TDataTextEditor*>(kind)->LineEdit();
    kindLine->setFocus();
    QTest::keyClicks(kindLine, U("opt"));
    ASSERT_TRUE(kind->Modified());

    QTest::keyClick(kindLine, Qt::Key_Backspace, Qt::AltModifier);
    EXPECT_EQ(undone, 1);
    EXPECT_EQ(ds->State(), TDataSetState::dsBrowse);
    EXPECT_EQ(ds->FieldByName(U("CODE"))->AsString(), U("A-1"));
    // The editor may close or stay open after the cancel. If it stays, it must be unmodified and
    // show the Null KIND as an empty line, so the Enter below writes nothing. kindLine is read
    // only in this branch, because it belongs to the editor.
    if (view.Delegate()->OpenEditor()) {
        EXPECT_FALSE(view.Delegate()->OpenEditor()->Modified());
        EXPECT_EQ(kindLine->text(), QString());
        Enter(view.Delegate()->OpenEditor());
    }
    EXPECT_EQ(ds->State(), TDataSetState::dsBrowse) << "nothing came back into the record";
    EXPECT_TRUE(ds->FieldByName(U("KIND"))->IsNull());
}

TEST_F(Editors, TheKeysOfAnEditingView) {
    auto people = MakePeople();
    TDataSource peopleSource(people.get());
    // The model switches to the table of people, while the view and the feedback object stay the
    // fixture's own.
    model.SetDataSource(&peopleSource);
    model.SetColumnFields({U("NAME"), U("QTY")});
    view.setCurrentIndex(model.index(1, 0));
    view.setFocus();
    // With the cursor on row 1 the new record appears in that row and the view stays on it.
    QTest::keyClick(&view, Qt::Key_Insert);
    EXPECT_EQ(people->State(), TDataSetState::dsInsert);
    EXPECT_TRUE(model.IsInsertingRow(1));
    EXPECT_EQ(view.currentIndex().row(), 1);
    // Ctrl+Delete on a new record only drops it.
    QTest::keyClick(&view, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(people->State(), TDataSetState::dsBrowse);
    EXPECT_EQ(feedback.asked, 0);
    view.setCurrentIndex(model.index(2, 0));
    // The dropped insert has restored the rows, so row 2 is Сидоров again. A stored record is
    // deleted only after the question, hence one call to ConfirmDelete.
    QTest::keyClick(&view, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(feedback.asked, 1);
    EXPECT_EQ(ShownNames(*people), (QStringList{U("Иванов"), U("Петров"), U("Орлов"), U("O'Brien")}));

    // A value in one row, then leaving the row posts it.
    view.setCurrentIndex(model.index(0, 1));
    QTest::keyClick(&view, Qt::Key_Return);
    TDataEditor* editor = view.Delegate()->OpenEditor();
    ASSERT_NE(editor, nullptr);
    QLineEdit* edit = editor->findChild<QLineEdit*>();
    edit->selectAll();
    QTest::keyClicks(edit, U("42"));
    // Leaving the row with an open editor writes its text and posts the record. The view counts
    // rows from 0 and RecNo from 1, so row 1 is record 2.
    view.setCurrentIndex(model.index(1, 1));
    EXPECT_EQ(people->State(), TDataSetState::dsBrowse);
    EXPECT_EQ(people->RecNo(), 2);
    // Reads the first record's value by position, without moving the dataset back to it.
    EXPECT_EQ(people->FieldValueAt(0, people->FieldByName(U("QTY"))).ToInt(), 42);
}

// A record form's graphic editor: the picture in the editor itself, read by the reader it is
// given, nothing for bytes the reader cannot read or for Null, and a pasted picture shown at once.
TEST(GraphicEditor, ShowsThePictureItselfAsItsReaderReadsIt) {
    // Makes the bytes such a field would hold: a plain green image of the given size, encoded as
    // PNG in memory.
    const auto png = [](const QSize& size) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::green);
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return buffer.data();
    };
    TDataColumn column;
    column.Kind = dckImage;
    TDataImageEditor editor(column, nullptr, nullptr);
    editor.SetValue(Variant::FromBytes(png(QSize(6, 2))), QString());
    EXPECT_TRUE(editor.InlinePicture().isNull()) << "a grid cell's editor shows a line";
    editor.ShowPictureInline();
    editor.resize(200, 100);
    // A child widget counts as visible only once its window is shown, so the checks of the picture
    // and the line need this call.
    editor.show();
    EXPECT_EQ(editor.InlinePicture().size(), QSize(6, 2));
    auto* picture = editor.findChild<QLabel*>(U("Picture"));
    ASSERT_NE(picture, nullptr);
    EXPECT_TRUE(picture->isVisible());
    EXPECT_FALSE(editor.findChild<QLineEdit*>(U("Line"))->isVisible());
    ASSERT_FALSE(picture->pixmap().isNull());
    // The picture of 6 by 2 is scaled until one side fills the label, and its ratio stays 6 / 2 =
    // 3. The tolerance of 0.1 covers rounding to whole pixels.
    const QSize shown = picture->pixmap().size();
    const QSize place = picture->contentsRect().size();
    EXPECT_TRUE(shown.width() == place.width() || shown.height() == place.height()) << "fitted to its place";
    EXPECT_NEAR(double(shown.width()) / shown.height(), 3.0, 0.1) << "its aspect kept";

    int read = 0;
    // Setting a reader makes the editor read its present bytes again at once: the counter rises
    // with no other call in between. An empty QImage means the reader could not read them.
    editor.SetPictureReader([&read](const QByteArray&) {
        ++read;
        return QImage();
    });
    EXPECT_GT(read, 0);
    EXPECT_TRUE(editor.InlinePicture().isNull()) << "bytes the reader cannot read show nothing";
    // Passing null removes the failing reader, so the empty picture below comes from the Null
    // value and not from the reader.
    editor.SetPictureReader(nullptr);
    editor.SetValue(Variant::Null(), QString());
    EXPECT_TRUE(editor.InlinePicture().isNull());

    QImage pasted(3, 5, QImage::Format_RGB32);
    pasted.fill(Qt::blue);
    // A picture set this way counts as the user's change, unlike one loaded through SetValue, and
    // replaces the empty picture left by Null.
    editor.SetImage(pasted);
    EXPECT_TRUE(editor.Modified());
    EXPECT_EQ(editor.InlinePicture().size(), QSize(3, 5));
}

} // namespace
