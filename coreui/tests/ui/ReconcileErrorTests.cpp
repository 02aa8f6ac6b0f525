// Rows a server refuses while a client dataset applies its changes, settled through the real
// reconcile error dialog on the offscreen platform.

#include "support/ModalDriver.h"

#include "coreui/QzDialogAnswers.h"
#include "coreui/QzDialogs.h"
#include "coreui/QzRecErrDlg.h"
#include "coreui/QzRecErrHandler.h"
#include "support/DataSetFixture.h"

#include <dataset/Fields.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The kind of pending change TRefusedApply prepares; it also decides which record the server
// refuses.
enum class TChange { Modify, Insert, Delete };

const QString SName = QStringLiteral("NAME");

// One pending change of the table of the dataset fixture, refused by the server. A refused
// change or delete of record 1 comes back with the server's NAME "Сервер" when asked.
struct TRefusedApply {
    std::unique_ptr<TClientDataSet> ds = MakeTable();
    std::shared_ptr<TFakeAppServer> server = std::make_shared<TFakeAppServer>();
    // How a refused row is answered. By default the call opens the real dialog; the handler tests
    // replace it before Apply() to go through a TReconcileErrorHandler instead.
    std::function<TReconcileAction(TDataSet&, TUpdateKind, EReconcileError&)> handle =
        [](TDataSet& d, TUpdateKind kind, EReconcileError& e) { return HandleReconcileError(&d, kind, &e); };
    // Collects one answer per refused row, which lets Apply() check that the event was raised
    // exactly once.
    std::vector<TReconcileAction> answered;

    // The event handler set below captures this, so the object has to stay where it was built. The
    // constructor only makes the change; nothing is sent until Apply().
    explicit TRefusedApply(TChange change, bool serverValues = true) {
        ds->SetAppServer(server);
        ds->SetProviderName(QStringLiteral("pvdTest"));
        // An insert adds record 4, while the other two changes work on record 1. The server
        // compares this id with the first old value of each row it gets.
        const int id = change == TChange::Insert ? 4 : 1;
        server->Refuse = [id](const TPacketRow& r) { return r.OldValues()[0].ToInt() == id; };
        server->Describe = [serverValues, change](const TPacketRow&, TRowError& e) {
            // Only an insert brings its own message. For the other kinds the text is left as the
            // server prepared it, and the tests below see it in the dialog.
            if (change == TChange::Insert) e.Message = QStringLiteral("Нарушение уникального ключа");
            e.Context = QStringLiteral("Таблица CLIENTS");
            if (!serverValues) return;
            // The values and their flags run in parallel, one entry for each of 14 columns. Only
            // column 1, NAME, is flagged as sent; the flag is what tells a value that was not sent
            // from one that is null.
            e.CurValues.assign(14, Variant());
            e.CurAssigned.assign(14, false);
            e.CurValues[1] = Variant(QStringLiteral("Сервер"));
            e.CurAssigned[1] = true;
        };
        // The answer goes back through the reference parameter; the copy in answered is for the
        // test.
        ds->OnReconcileError = [this](TCustomClientDataSet& d, EReconcileError& e, TUpdateKind kind,
                                      TReconcileAction& action) {
            action = handle(d, kind, e);
            answered.push_back(action);
        };
        switch (change) {
        case TChange::Modify:
            ds->First();
            ds->Edit();
            // Two fields change, NAME from Иванов to Клиент and QTY from 5 to 6, but the server
            // sends a value for NAME alone. The tests can thus tell a changed field from a
            // conflicting one.
            ds->FieldByName(SName)->SetAsString(QStringLiteral("Клиент"));
            ds->FieldByName(QStringLiteral("QTY"))->SetAsInteger(6);
            ds->Post();
            break;
        case TChange::Insert:
            AddRow(*ds, 4, QStringLiteral("Новый"));
            break;
        case TChange::Delete:
            ds->First();
            ds->Delete();
            break;
        }
    }

    // The action the dialog answered for the one refused row.
    TReconcileAction Apply() {
        // The refusal is handled inside this call, modal dialog included, so WhenModal has to be
        // set up before Apply() is called.
        ds->ApplyUpdates(-1);
        EXPECT_EQ(answered.size(), 1u);
        // back() on an empty vector is undefined, so a missing answer yields a filler value; the
        // test has already failed at the line above.
        return answered.empty() ? TReconcileAction::raSkip : answered.back();
    }

    QString NameOf(int id) {
        // Locate also moves the cursor, and callers rely on it to read further fields of the same
        // record. When the record is missing, the placeholder makes the comparison fail instead of
        // returning the name of whichever row is current.
        if (!ds->Locate(QStringLiteral("ID"), Variant(id))) return QStringLiteral("(нет записи)");
        return ds->FieldByName(SName)->AsString();
    }
};

TQzReconcileErrorDlg* Dialog(QWidget* window) {
    // The cast checks the window's real class, so a different dialog popping up is reported as
    // such.
    auto* dialog = qobject_cast<TQzReconcileErrorDlg*>(window);
    if (!dialog) ADD_FAILURE() << "the modal window is no reconcile error dialog";
    return dialog;
}

QStringList RowCells(const TQzReconcileErrorDlg* d, int row) {
    // Cells takes the column first and the row second. Column 0 holds the field's name, so index 1
    // of the result is the first value.
    QStringList cells;
    for (int col = 0; col < d->ColCount(); ++col)
        cells << d->Cells(col, row);
    return cells;
}

// The grid row of a field; -1 when it is not shown.
int RowOf(const TQzReconcileErrorDlg* d, const QString& field) {
    // Row 0 holds the headings, so the search starts below it. The result depends on the filters:
    // the same field can change its row, or lose it, after a click on one of the check boxes.
    for (int row = 1; row < d->RowCount(); ++row)
        if (d->Cells(0, row) == field) return row;
    return -1;
}

QStringList ActionCaptions(const TQzReconcileErrorDlg* d) {
    QStringList captions;
    for (QRadioButton* item : d->ActionGroup()->findChildren<QRadioButton*>())
        captions << item->text();
    return captions;
}

void Choose(TQzReconcileErrorDlg* d, const QString& caption) {
    // click() goes through the same signals as a user's click, which is what makes the dialog
    // refill its grid. The return ends the search, so reaching the last line means that no caption
    // matched.
    for (QRadioButton* item : d->ActionGroup()->findChildren<QRadioButton*>())
        if (item->text() == caption) return item->click();
    ADD_FAILURE() << "no action " << caption.toStdString();
}

void Press(QWidget* window, const QString& caption) {
    // Hidden buttons are passed over, since a user could not press them.
    for (TCustomQzButton* button : window->findChildren<TCustomQzButton*>())
        if (button->text() == caption && button->isVisible()) return button->click();
    ADD_FAILURE() << "no button " << caption.toStdString();
}

// Types `text` into a cell as a user does (F2, the text, Enter); false when no editor opens.
bool Edit(TQzReconcileErrorDlg* d, int row, int col, const QString& text) {
    QTableWidget* grid = d->UpdateData();
    // The dialog counts its heading as row 0, the table widget does not: row 1 of Cells is row 0
    // here.
    grid->setCurrentCell(row - 1, col);
    QTest::keyClick(grid, Qt::Key_F2);
    QLineEdit* editor = nullptr;
    // An editor closed earlier may still be waiting for its deletion, so only a visible one
    // counts. With none, the cell is read-only and the function answers false.
    for (QLineEdit* e : grid->viewport()->findChildren<QLineEdit*>())
        if (e->isVisible()) editor = e;
    if (!editor) return false;
    editor->setText(text);
    QTest::keyClick(editor, Qt::Key_Return);
    // Qt's item delegate queues the commit after Return, so the events must run before the cell is
    // read or the next one is edited. A result of true means that an editor opened, not that the
    // text was accepted.
    QCoreApplication::processEvents();
    return true;
}

TEST(ReconcileErrorDialog, RefusedModifyShowsTheRowWithServerValues) {
    TRefusedApply apply(TChange::Modify);
    // The dialog is gone once Apply() returns, so the callback copies what it sees into these
    // locals and the checks follow afterwards.
    QString caption, updateType, message;
    QStringList headings, conflicts, price, data, any, changed, refreshed, refreshedQty, merged, cancelled;
    std::vector<TReconcileAction> actions;
    bool conflictsOnly = false;
    WhenModal([&](QWidget* w) {
        TQzReconcileErrorDlg* d = Dialog(w);
        caption = d->windowTitle();
        updateType = d->UpdateType()->text();
        message = d->ErrorMsg()->toPlainText();
        headings = RowCells(d, 0);
        actions = d->ReconcileActions();
        conflictsOnly = d->ConflictsOnly()->isChecked();
        // The row count is appended as one more entry: 2 stands for the heading and a single
        // conflicting field.
        conflicts = RowCells(d, 1) << QString::number(d->RowCount());

        // The box is checked at first, so this click switches the filter off and brings in the
        // fields without a conflict.
        d->ConflictsOnly()->click();
        price = RowCells(d, RowOf(d, QStringLiteral("PRICE")));
        data = RowCells(d, RowOf(d, QStringLiteral("DATA")));
        any = RowCells(d, RowOf(d, QStringLiteral("ANY")));
        // With this filter on, only NAME and QTY should remain, the two fields the fixture edited.
        // It stays on for the choices below, which must not hide a row when its new value is
        // dropped.
        d->ChangedOnly()->click();
        for (int row = 1; row < d->RowCount(); ++row)
            changed << d->Cells(0, row);

        // Each choice previews its outcome in the grid before anything is confirmed. They are
        // tried in turn in one dialog, so each must start from the row's real values and not from
        // the previous preview: Объеденить has to bring back the new value that Обновить dropped.
        Choose(d, QStringLiteral("Обновить"));
        refreshed = RowCells(d, RowOf(d, SName));
        refreshedQty = RowCells(d, RowOf(d, QStringLiteral("QTY")));
        Choose(d, QStringLiteral("Объеденить"));
        merged = RowCells(d, RowOf(d, SName));
        Choose(d, QStringLiteral("Отменить"));
        cancelled = RowCells(d, RowOf(d, SName));
        // Whatever radio button is selected, this button aborts.
        Press(w, QStringLiteral("Отмена"));
    });
    EXPECT_EQ(apply.Apply(), TReconcileAction::raAbort);

    EXPECT_EQ(caption, QStringLiteral("Ошибка обновления - cdsTable"));
    EXPECT_EQ(updateType, QStringLiteral("Изменение"));
    EXPECT_EQ(message, QStringLiteral("Запись изменена другим пользователем\nТаблица CLIENTS"));
    EXPECT_EQ(headings,
              (QStringList{QStringLiteral("Имя поля"), QStringLiteral("Изменение Значение"),
                           QStringLiteral("Конфликтное значение"), QStringLiteral("Оригинальное значение")}));
    // A refused change with server values offers all five actions; the insert test further down
    // shows the shorter choice.
    EXPECT_EQ(actions, (std::vector<TReconcileAction>{
                           TReconcileAction::raSkip, TReconcileAction::raCancel, TReconcileAction::raCorrect,
                           TReconcileAction::raRefresh, TReconcileAction::raMerge}));
    EXPECT_TRUE(conflictsOnly);
    // Only the field the server sent a value for, then every data field.
    EXPECT_EQ(conflicts, (QStringList{SName, QStringLiteral("Клиент"), QStringLiteral("Сервер"),
                                      QStringLiteral("Иванов"), QStringLiteral("2")}));
    // PRICE was neither edited nor sent by the server, so both middle cells show the marker for no
    // value. Its original value is left out of the comparison.
    EXPECT_EQ(price.mid(0, 3), (QStringList{QStringLiteral("PRICE"), SNoValue, SNoValue}));
    EXPECT_EQ(data, (QStringList{QStringLiteral("DATA"), SNoValue, SNoValue, SBinary}));
    // The ANY field holds an array, which VarToStr refuses to convert. The expected text is taken
    // from that same exception, so the test does not repeat its wording.
    QString arrayError;
    try {
        VarToStr(Variant::ArrayOf({Variant(1)}));
    } catch (const Exception& e) {
        arrayError = e.Message();
    }
    // Without an exception the text would be empty and could match an empty or missing cell by
    // accident.
    ASSERT_FALSE(arrayError.isEmpty());
    EXPECT_EQ(any.value(3), arrayError);
    EXPECT_EQ(changed, (QStringList{SName, QStringLiteral("QTY")}));
    // Обновить and Объеденить show the server's value as the original one; Обновить and
    // Отменить drop the new value.
    EXPECT_EQ(refreshed, (QStringList{SName, SNoValue, QStringLiteral("Сервер"), QStringLiteral("Сервер")}));
    // A field the server sent nothing for keeps its original value.
    EXPECT_EQ(refreshedQty, (QStringList{QStringLiteral("QTY"), SNoValue, SNoValue, QStringLiteral("5")}));
    EXPECT_EQ(merged, (QStringList{SName, QStringLiteral("Клиент"), QStringLiteral("Сервер"),
                                   QStringLiteral("Сервер")}));
    EXPECT_EQ(cancelled, (QStringList{SName, SNoValue, QStringLiteral("Сервер"), QStringLiteral("Иванов")}));
    // The aborted apply keeps the change.
    EXPECT_EQ(apply.ds->ChangeCount(), 1);
    EXPECT_EQ(apply.NameOf(1), QStringLiteral("Клиент"));
}

TEST(ReconcileErrorDialog, EachChoiceSettlesTheRowItsWay) {
    struct Case {
        QString choice; // empty: the window is closed; "Отмена" is the button
        TReconcileAction action;
        QString name; // NAME of record 1 afterwards
        int changes;  // pending changes afterwards
    };
    // Cancel and refresh settle the row and leave nothing pending, with the old name or the
    // server's. The other answers keep the user's name and the change, so it can be sent again.
    const Case cases[] = {
        {QStringLiteral("Пропустить"), TReconcileAction::raSkip, QStringLiteral("Клиент"), 1},
        {QStringLiteral("Отменить"), TReconcileAction::raCancel, QStringLiteral("Иванов"), 0},
        {QStringLiteral("Корректировать"), TReconcileAction::raCorrect, QStringLiteral("Клиент"), 1},
        {QStringLiteral("Обновить"), TReconcileAction::raRefresh, QStringLiteral("Сервер"), 0},
        {QStringLiteral("Объеденить"), TReconcileAction::raMerge, QStringLiteral("Клиент"), 1},
        {QStringLiteral("Отмена"), TReconcileAction::raAbort, QStringLiteral("Клиент"), 1},
        {QString(), TReconcileAction::raAbort, QStringLiteral("Клиент"), 1},
    };
    for (const Case& c : cases) {
        // Each case builds its own dataset and server, since the answer before may have removed
        // the pending change.
        TRefusedApply apply(TChange::Modify);
        WhenModal([&](QWidget* w) {
            // close() returns a bool and Press nothing; the cast gives the lambda a single return
            // type.
            if (c.choice.isEmpty()) return void(w->close());
            if (c.choice == QStringLiteral("Отмена")) return Press(w, c.choice);
            Choose(Dialog(w), c.choice);
            Press(w, QStringLiteral("OK"));
        });
        EXPECT_EQ(apply.Apply(), c.action) << c.choice.toStdString();
        EXPECT_EQ(apply.NameOf(1), c.name) << c.choice.toStdString();
        EXPECT_EQ(apply.ds->ChangeCount(), c.changes) << c.choice.toStdString();
    }
}

TEST(ReconcileErrorDialog, CorrectedValuesAreSentAgain) {
    TRefusedApply apply(TChange::Modify);
    // The one prepared answer is for the message box that the refused quantity raises further
    // down.
    TQzDialogAnswerScope answers({TQzDialogAnswer::Enter()});
    // Each flag starts as the opposite of what is expected, so a callback that did not run would
    // fail the test.
    bool editedBeforeCorrect = true, editedServerValue = true, editedOriginal = true, editedName = false;
    bool editedQty = false, editedPrice = false;
    QString qtyShown;
    WhenModal([&](QWidget* w) {
        TQzReconcileErrorDlg* d = Dialog(w);
        // QTY and PRICE are not in conflict and have rows only with this filter off.
        d->ConflictsOnly()->click();
        const int name = RowOf(d, SName);
        const int qty = RowOf(d, QStringLiteral("QTY"));
        // The new value can be edited only once Корректировать is chosen. Before that no editor
        // opens, and the server's and original columns stay closed even afterwards.
        editedBeforeCorrect = Edit(d, name, d->NewColumn(), QStringLiteral("Рано"));
        Choose(d, QStringLiteral("Корректировать"));
        editedServerValue = Edit(d, name, d->CurColumn(), QStringLiteral("Чужое"));
        editedOriginal = Edit(d, name, d->OldColumn(), QStringLiteral("Старое"));
        editedName = Edit(d, name, d->NewColumn(), QStringLiteral("Исправлено"));
        // An empty text clears a field that does not hold text.
        editedPrice = Edit(d, RowOf(d, QStringLiteral("PRICE")), d->NewColumn(), QString());
        // A text the field cannot take is refused with the conversion error.
        editedQty = Edit(d, qty, d->NewColumn(), QStringLiteral("много"));
        // The refused text must not stay in the grid: the cell returns to 6, the value from before
        // the edit.
        qtyShown = d->Cells(d->NewColumn(), qty);
        Press(w, QStringLiteral("OK"));
    });
    EXPECT_EQ(apply.Apply(), TReconcileAction::raCorrect);
    EXPECT_FALSE(editedBeforeCorrect);
    EXPECT_FALSE(editedServerValue);
    EXPECT_FALSE(editedOriginal);
    EXPECT_TRUE(editedName);
    EXPECT_TRUE(editedQty);
    EXPECT_TRUE(editedPrice);
    EXPECT_EQ(qtyShown, QStringLiteral("6"));
    // Exactly one message: the quantity raised it, while clearing PRICE with an empty text went
    // through without one.
    ASSERT_EQ(answers.Requests().size(), 1u);
    EXPECT_EQ(answers.Requests()[0].Caption, RSError);
    EXPECT_TRUE(answers.Requests()[0].Text.contains(QStringLiteral("много")))
        << answers.Requests()[0].Text.toStdString();

    // NameOf also places the cursor on record 1, and the next two checks read their fields from
    // there.
    EXPECT_EQ(apply.NameOf(1), QStringLiteral("Исправлено"));
    EXPECT_EQ(apply.ds->FieldByName(QStringLiteral("QTY"))->AsInteger(), 6);
    EXPECT_TRUE(apply.ds->FieldByName(QStringLiteral("PRICE"))->IsNull());
    // With no refusal set the server takes the row. The correction was only stored in the pending
    // change, so a second ApplyUpdates is needed to send it.
    apply.server->Refuse = nullptr;
    EXPECT_EQ(apply.ds->ApplyUpdates(-1), 0);
    // The name and quantity edits and the correction made in the dialog arrive as one row, with
    // the corrected name in column 1.
    ASSERT_EQ(apply.server->LastDelta.Data.Rows.size(), 1u);
    EXPECT_EQ(apply.server->LastDelta.Data.Rows[0].Values[1].ToString(), QStringLiteral("Исправлено"));
    EXPECT_EQ(apply.ds->ChangeCount(), 0);
}

TEST(ReconcileErrorDialog, RefusedInsertWithoutServerValues) {
    TRefusedApply apply(TChange::Insert, false);
    QStringList headings, actions, name;
    QString updateType, message;
    bool conflictsOnly = true;
    WhenModal([&](QWidget* w) {
        TQzReconcileErrorDlg* d = Dialog(w);
        headings = RowCells(d, 0);
        actions = ActionCaptions(d);
        name = RowCells(d, RowOf(d, SName));
        updateType = d->UpdateType()->text();
        message = d->ErrorMsg()->toPlainText();
        conflictsOnly = d->ConflictsOnly()->isChecked();
        // Escape must count as an abort, just like the button and closing the window.
        QTest::keyClick(w, Qt::Key_Escape);
    });
    EXPECT_EQ(apply.Apply(), TReconcileAction::raAbort);
    // A new row has no original values, and this server sent none of its own, so one value column
    // remains.
    EXPECT_EQ(headings, (QStringList{QStringLiteral("Имя поля"), QStringLiteral("Вставка Значение")}));
    // Обновить and Объеденить are built on the server's values and are not offered without them.
    EXPECT_EQ(actions, (QStringList{QStringLiteral("Пропустить"), QStringLiteral("Отменить"),
                                    QStringLiteral("Корректировать")}));
    EXPECT_EQ(name, (QStringList{SName, QStringLiteral("Новый")}));
    EXPECT_EQ(updateType, QStringLiteral("Вставка"));
    EXPECT_EQ(message, QStringLiteral("Нарушение уникального ключа\nТаблица CLIENTS"));
    EXPECT_FALSE(conflictsOnly);
}

TEST(ReconcileErrorDialog, RefusedDeleteShowsTheOriginalValues) {
    for (const bool serverValues : {false, true}) {
        TRefusedApply apply(TChange::Delete, serverValues);
        QStringList headings, name;
        WhenModal([&](QWidget* w) {
            TQzReconcileErrorDlg* d = Dialog(w);
            headings = RowCells(d, 0);
            if (serverValues) d->ConflictsOnly()->click();
            name = RowCells(d, RowOf(d, SName));
            Choose(d, QStringLiteral("Отменить"));
            Press(w, QStringLiteral("OK"));
        });
        EXPECT_EQ(apply.Apply(), TReconcileAction::raCancel);
        // For a delete the original value comes before the conflicting one, the reverse of the
        // order for a change. Index 1 is therefore the original value in both runs.
        QStringList expected{QStringLiteral("Имя поля"), QStringLiteral("Оригинальное значение")};
        if (serverValues) expected << QStringLiteral("Конфликтное значение");
        EXPECT_EQ(headings, expected);
        EXPECT_EQ(name.value(1), QStringLiteral("Иванов"));
        // Отменить brings the deleted record back.
        EXPECT_EQ(apply.ds->RecordCount(), 3);
        EXPECT_EQ(apply.NameOf(1), QStringLiteral("Иванов"));
    }
}

TEST(ReconcileErrorDialog, WithoutADatasetNoRowsAndTheUsersAnswer) {
    QStringList row;
    int rows = 0;
    // Starts at 1 so that the 0 checked below has to come from the dialog.
    std::size_t actions = 1;
    WhenModal([&](QWidget* w) {
        TQzReconcileErrorDlg* d = Dialog(w);
        rows = d->RowCount();
        row = RowCells(d, 1);
        actions = d->ReconcileActions().size();
        Press(w, QStringLiteral("OK"));
    });
    // Without a dataset and an error there is nothing to choose from, yet the dialog still opens.
    // OK then means skip, the button Отмена abort.
    EXPECT_EQ(HandleReconcileError(nullptr, TUpdateKind::ukModify, nullptr), TReconcileAction::raSkip);
    // The heading and one row with the placeholder text.
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(row.value(0), QStringLiteral("<Нет записей>"));
    EXPECT_EQ(actions, 0u);
    // The callback is set again for the second dialog.
    WhenModal([](QWidget* w) { Press(w, QStringLiteral("Отмена")); });
    EXPECT_EQ(HandleReconcileError(nullptr, TUpdateKind::ukModify, nullptr), TReconcileAction::raAbort);
}

TEST(ReconcileErrorHandler, WithoutTheDialogWarnsAndAborts) {
    struct Case {
        TChange change;
        QString warning; // empty: no message
    };
    // A refused delete has no warning of its own: the handler aborts silently.
    const Case cases[] = {{TChange::Modify, RSRecDeleteAnotherUser},
                          {TChange::Insert, RSRecInsertKeyViolate},
                          {TChange::Delete, QString()}};
    for (const Case& c : cases) {
        TReconcileErrorHandler handler;
        EXPECT_EQ(handler.DlgImage(), diExclamation);
        EXPECT_FALSE(handler.ExtendedDialog());
        TRefusedApply apply(c.change);
        // The lambda refers to the handler declared above, which outlives the fixture that calls
        // it.
        apply.handle = [&](TDataSet& d, TUpdateKind kind, EReconcileError& e) {
            return handler.HandleReconcileError(&d, kind, &e);
        };
        // An answer is prepared for the delete as well, where no message may ask for it; the empty
        // request list proves that.
        TQzDialogAnswerScope answers({TQzDialogAnswer::Enter()});
        EXPECT_EQ(apply.Apply(), TReconcileAction::raAbort);
        if (c.warning.isEmpty()) {
            EXPECT_TRUE(answers.Requests().empty());
        } else {
            ASSERT_EQ(answers.Requests().size(), 1u);
            EXPECT_EQ(answers.Requests()[0].Caption, RSWarning);
            EXPECT_EQ(answers.Requests()[0].Text, c.warning);
        }
        // Aborting keeps the pending change, with or without a warning.
        EXPECT_EQ(apply.ds->ChangeCount(), 1);
    }
}

TEST(ReconcileErrorHandler, ExtendedDialogAnswersTheChosenAction) {
    // The second round, with an empty caption, checks which title takes its place.
    for (const QString& caption : {QStringLiteral("Сверка данных"), QString()}) {
        TReconcileErrorHandler handler;
        handler.SetExtendedDialog(true);
        handler.SetCaption(caption);
        // The setter accepts a text, but the getter stays empty: the value is not kept.
        handler.SetCaptionUser(QStringLiteral("не хранится"));
        EXPECT_TRUE(handler.CaptionUser().isEmpty());
        QString createdWith, shownCaption;
        // The event has to come after the dialog is filled, since the kind of update is already
        // readable in it. The cast relies on this handler creating a TQzReconcileErrorDlg.
        handler.OnCreate = [&](QObject*, TQzBaseDialog* form) {
            createdWith = static_cast<TQzReconcileErrorDlg*>(form)->UpdateType()->text();
        };
        TRefusedApply apply(TChange::Modify);
        apply.handle = [&](TDataSet& d, TUpdateKind kind, EReconcileError& e) {
            return handler.HandleReconcileError(&d, kind, &e);
        };
        WhenModal([&](QWidget* w) {
            shownCaption = w->windowTitle();
            Choose(Dialog(w), QStringLiteral("Обновить"));
            Press(w, QStringLiteral("OK"));
        });
        EXPECT_EQ(apply.Apply(), TReconcileAction::raRefresh);
        EXPECT_EQ(handler.Action(), TReconcileAction::raRefresh);
        EXPECT_EQ(createdWith, QStringLiteral("Изменение"));
        // An empty caption gives the application's title, not the one with the dataset's name that
        // the dialog shows when it is opened without a handler.
        EXPECT_EQ(shownCaption, caption.isEmpty() ? ApplicationTitle() : caption);
        EXPECT_EQ(apply.NameOf(1), QStringLiteral("Сервер"));
        // The dialog is gone after the call, so the handler must not keep a pointer to it; the
        // chosen action remains readable.
        EXPECT_EQ(handler.Form(), nullptr);
    }
}

} // namespace
