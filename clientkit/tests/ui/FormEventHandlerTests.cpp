// The form event handler on a form with real client datasets over a SQLite provider: which
// dataset actions reach, the event protocol around an action, the server operations of the
// datasets order with their questions (a session to a stand-in server on a loopback port makes
// the handler consider itself connected), closing with unsaved changes, and files.

#include "clientkit/QzFormEventHandler.h"
#include "support/ClientSite.h"

#include <dataclient/QzADOClient.h>

#include <coreui/ModalResults.h>
#include <coreui/QzDialogAnswers.h>
#include <coreui/QzDialogs.h>
#include <dataset/DBErrors.h>
#include <widgets/DataControls.h>

#include <QFileInfo>
#include <QLineEdit>
#include <gtest/gtest.h>

namespace {

// The case tables below keep captions as plain UTF-8 literals; this turns one into the answer that
// presses the button of that caption.
TQzDialogAnswer Press(const char* caption) {
    return TQzDialogAnswer::Press(QString::fromUtf8(caption));
}

// Two datasets of the same persons, each with a control of its own on the form. Every test starts
// with `persons` current, so an action that reaches the wrong dataset shows in the record or the
// count of the other. `others` is listed without a caption on purpose, which its display name
// later depends on.
struct HandlerForm : ::testing::Test {
    TSqliteSite site;
    std::unique_ptr<TClientDataSet> persons = site.OpenPersons(QStringLiteral("cdsPersons"));
    std::unique_ptr<TClientDataSet> others = site.OpenPersons(QStringLiteral("cdsOthers"));
    QWidget form;
    TQzFormEventHandler* handler = new TQzFormEventHandler(&form);
    TQzDataSetsOrderItem* personsItem = handler->DataSetsOrder().AddEx(
        persons.get(), DefaultDSOItemOptions, DefaultDSOHandledActions, U("Сотрудники"));
    TQzDataSetsOrderItem* othersItem = handler->DataSetsOrder().AddEx(others.get(), DefaultDSOItemOptions,
                                                                      DefaultDSOHandledActions, QString());
    TDataControl* personsGrid = nullptr;
    TDataControl* othersGrid = nullptr;

    void SetUp() override {
        form.setObjectName(QStringLiteral("frmPersons"));
        // Comes before the data sources are asked for, since the controls below are made on the
        // sources the handler gives out.
        handler->Loaded();
        personsGrid = new TDataControl(&form, handler->GetExistsDataSource(persons.get()));
        othersGrid = new TDataControl(&form, handler->GetExistsDataSource(others.get()));
        form.show();
        // Focus decides which dataset the actions go to, so it is set last, on a form already
        // shown.
        personsGrid->setFocus();
    }

    // Leaves one posted change that is not yet on the server. A failed assertion here ends the
    // helper only, and the calling test goes on.
    void Rename(TDataSet& ds, int id, const QString& name) {
        ASSERT_TRUE(ds.Locate(U("ID"), Variant(id)));
        ds.Edit();
        ds.FieldByName(U("NAME"))->SetAsString(name);
        ds.Post();
    }
    static int Id(TDataSet& ds) { return ds.FieldByName(U("ID"))->AsInteger(); }
};

TEST(HandledActions, MapKindsToConsoleActions) {
    EXPECT_TRUE(HandledToConsoleActions(0, false).none());
    EXPECT_EQ(HandledToConsoleActions(0, true).count(), 24u);
    // With the second argument set the mask does not matter: an empty mask gives the same 24
    // actions as one with all 17 bits set.
    EXPECT_EQ(HandledToConsoleActions(0, true), HandledToConsoleActions(0x1FFFF, false));
    const TConsoleActions navigation = HandledToConsoleActions(HandledAction(haNavigation), false);
    for (TConsoleAction a : {actGotoFirst, actGotoPrev, actGotoNext, actGotoLast, actHdrNext, actHdrPrior})
        EXPECT_TRUE(navigation.test(a)) << int(a);
    EXPECT_EQ(navigation.count(), 6u);
}

TEST_F(HandlerForm, OneHandlerPerFormAndItsFolders) {
    EXPECT_EQ(GetFormEventHandler(&form), handler);
    EXPECT_EQ(GetFormEventHandler(nullptr), nullptr);
    try {
        // The constructor throws, so no second object remains and the form keeps its first
        // handler. The message names the form by its object name, which is why SetUp sets one.
        new TQzFormEventHandler(&form);
        FAIL() << "a second handler was made";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), U("Component TQzFormEventHandler already exists on frmPersons!"));
    }
    EXPECT_TRUE(DeskFolders::GetAppDataDir().endsWith(QLatin1Char('/')));
    EXPECT_EQ(handler->Form(), &form);
}

TEST_F(HandlerForm, PropertiesAndEventsReachTheForm) {
    int changed = 0;
    int propertyChanged = 0;
    handler->OnChanged = [&](TQzFormEventHandler&) { ++changed; };
    handler->OnPropertyChanged = [&](TQzFormEventHandler&) { ++propertyChanged; };
    handler->SetStatusText(U("Готово"));
    // The same text again, on purpose: the three setter calls together may raise each of the two
    // events only once.
    handler->SetStatusText(U("Готово"));
    handler->SetAllowStayOnTop(true);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(propertyChanged, 1);
    EXPECT_EQ(handler->GetStatusText(), U("Готово"));
    EXPECT_TRUE(handler->GetAllowStayOnTop());

    handler->Params()
        .CreateParam(TFieldType::ftString, U("Отдел"), TParamType::ptInput)
        ->SetValue(Variant(U("Склад")));
    QWidget otherForm;
    auto* other = new TQzFormEventHandler(&otherForm);
    // The second handler gets its parameters through this value alone, so both the name and the
    // value have to travel in it.
    other->SetOleParams(handler->OleParams());
    EXPECT_EQ(other->Params().ParamByName(U("Отдел"))->AsString(), U("Склад"));

    int heard = 0;
    // The answer goes back through the references: the listener overwrites `params` and sets
    // `handled`, and the caller sees both after DoUserEvent.
    handler->OnUserEventExecute = [&](TObject*, quint32 event, Variant& params, bool& handled) {
        heard = int(event);
        params = Variant(U("ответ"));
        handled = true;
    };
    Variant params;
    bool handled = false;
    handler->DoUserEvent(handler, 42, params, handled);
    EXPECT_EQ(heard, 42);
    EXPECT_TRUE(handled);
    EXPECT_EQ(params.ToString(), U("ответ"));
    QString caption = U("Сотрудники");
    // The listener edits the caption in place, so the caller's own string changes.
    handler->OnAddToFavorities = [](TQzFormEventHandler&, QString& c) { c += U(" (избранное)"); };
    handler->DoAddToFavorities(caption);
    EXPECT_EQ(caption, U("Сотрудники (избранное)"));
}

TEST_F(HandlerForm, ActionsGoToTheFocusedConsoleHandledDataSet) {
    // Takes one option bit away and leaves the rest, so `others` stays in the order but focus no
    // longer makes it current.
    othersItem->SetOptions(DefaultDSOItemOptions & ~DSOOption(dsoConsoleHandled));
    EXPECT_EQ(handler->GetDataset(), persons.get());
    // A control of a dataset that is listed but not console-handled keeps the previous dataset.
    othersGrid->setFocus();
    EXPECT_EQ(handler->ActiveControl(), othersGrid);
    EXPECT_EQ(handler->GetDataset(), persons.get());
    // Focus is on the control of `others`, yet `persons` has to move from record 1 to 4 while
    // `others` stays on 1.
    handler->DoActionExecute(actGotoLast);
    EXPECT_EQ(Id(*persons), 4);
    EXPECT_EQ(Id(*others), 1);
    // The form may name the data source itself.
    TDataSource own(others.get());
    handler->OnGetDataSource = [&own](TQzFormEventHandler&, TDataSource*& source) { source = &own; };
    // A source named by the event wins over focus and over the missing console option.
    EXPECT_EQ(handler->GetDataset(), others.get());

    // Asked while `others` is current through the event. The two sets are compared whole, so an
    // action too many fails as surely as one missing.
    const TConsoleActions notHandled = handler->GetNotHandledActions();
    TConsoleActions expected;
    for (TConsoleAction a : {actLoadData, actCopyRecord, actSendAsAttachment, actPostData, actAutoFilter,
                             actSaveToFile, actLoadFromFile, actImportFromTable, actExportToTable})
        expected.set(a);
    EXPECT_EQ(notHandled, expected);
    EXPECT_EQ(handler->DataSetsOrder().GetHandledActions(others.get()), DefaultDSOHandledActions);
    TClientDataSet stranger;
    // A dataset that is not in the order is an error, whereas no dataset at all simply has no
    // handled actions.
    EXPECT_THROW(handler->DataSetsOrder().GetHandledActions(&stranger), ENotFoundInDataSetsOrder);
    EXPECT_EQ(handler->DataSetsOrder().GetHandledActions(nullptr), 0u);
}

TEST_F(HandlerForm, AVetoedActionStillFiresItsChangeEvent) {
    int changed = 0;
    int after = 0;
    bool veto = true;
    int activeChanges = 0;
    handler->OnChanged = [&](TQzFormEventHandler&) { ++changed; };
    handler->OnAfterActionExecute = [&](TQzFormEventHandler&, TConsoleAction, Variant&) { ++after; };
    // Only the new-record action is vetoed. `veto` is captured by reference, so clearing it
    // further down lets the same listener allow the action.
    handler->OnBeforeActionExecute = [&](TQzFormEventHandler&, TConsoleAction action, Variant&, bool& allow) {
        if (action == actNewRecord) allow = !veto;
    };
    handler->OnActiveDataChange = [&](TQzFormEventHandler&, TField*) { ++activeChanges; };

    handler->DoActionExecute(actNewRecord);
    EXPECT_EQ(persons->State(), TDataSetState::dsBrowse);
    // A veto stops the action and its after-event, but the change event has already been counted
    // once by the next check.
    EXPECT_EQ(after, 0);
    EXPECT_EQ(changed, 1);

    veto = false;
    handler->DoActionExecute(actNewRecord);
    EXPECT_EQ(persons->State(), TDataSetState::dsInsert);
    EXPECT_EQ(after, 1);
    EXPECT_EQ(changed, 2);
    // Only that it fired matters; an insert may report the active data more than once.
    EXPECT_GT(activeChanges, 0);
    // Leaves the insert state, so the read-only part starts from browsing.
    persons->Cancel();

    // A read-only dataset is not put in edit state, nor asked about deleting.
    persons->SetReadOnly(true);
    // No answers are prepared, since a read-only dataset must not get as far as a question.
    TQzDialogAnswerScope none(std::vector<TQzDialogAnswer>{});
    handler->DoActionExecute(actEditRecord);
    handler->DoActionExecute(actDelRecord);
    EXPECT_EQ(persons->State(), TDataSetState::dsBrowse);
    EXPECT_EQ(persons->RecordCount(), 4);
    EXPECT_TRUE(handler->GetReadOnly());
}

TEST_F(HandlerForm, RefreshReturnsOnlyFilteredDataSetsToTheirRecord) {
    // Refreshing is a server operation, which the handler carries out only while it considers
    // itself connected.
    TConnectedSession session;
    persons->SetFilter(U("QTY > 2"));
    persons->SetFiltered(true);
    // Not in the datasets order, so the handler leaves it alone. It is refreshed directly and
    // shows where a bare refresh ends up.
    auto plain = site.OpenPersons(QStringLiteral("cdsPlain"));
    for (TDataSet* ds : {static_cast<TDataSet*>(persons.get()), static_cast<TDataSet*>(others.get()),
                         static_cast<TDataSet*>(plain.get())})
        ASSERT_TRUE(ds->Locate(U("ID"), Variant(3)));
    // Removing the first row shifts the others up, so a dataset that only kept its position would
    // no longer stand on ID 3.
    site.Execute(U("delete from person where ID = 1"));
    site.Execute(U("update person set NAME = 'Сидорова' where ID = 3"));

    TQzDialogAnswerScope none(std::vector<TQzDialogAnswer>{});
    handler->DoActionExecute(actRefresh);
    plain->Refresh();
    // The test means something only if a bare refresh loses the record; were it still on 3, the
    // next check would prove nothing.
    ASSERT_NE(Id(*plain), 3);
    EXPECT_EQ(Id(*persons), 3);
    EXPECT_EQ(persons->FieldByName(U("NAME"))->AsString(), U("Сидорова"));
    // Compared with `plain` rather than a fixed ID: an unfiltered dataset gets no help in finding
    // its record again.
    EXPECT_EQ(Id(*others), Id(*plain)); // where the refresh left it
    EXPECT_EQ(others->RecordCount(), 3);
    EXPECT_TRUE(none.Requests().empty());
}

TEST_F(HandlerForm, RefreshAsksAboutPendingChangesOnce) {
    TConnectedSession session;
    // "Нет" drops the change, "Отмена" keeps it pending and "Да" stores it. "Да" stands last
    // because it alone alters the database, and the cases before it expect the original names.
    const struct {
        const char* answer;
        QStringList stored;
        int changesLeft;
    } cases[] = {{"Нет", {U("Иванов"), U("Петров"), U("Сидоров"), U("Орлов")}, 0},
                 {"Отмена", {U("Иванов"), U("Петров"), U("Сидоров"), U("Орлов")}, 1},
                 {"Да", {U("Иванов"), U("Петрова"), U("Сидоров"), U("Орлов")}, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        Rename(*persons, 2, U("Петрова"));
        TQzDialogAnswerScope answers({Press(c.answer)});
        handler->DoActionExecute(actRefresh);
        ASSERT_EQ(answers.Requests().size(), 1u);
        EXPECT_EQ(answers.Requests()[0].Text, RSSaveBeforeRefresh);
        EXPECT_EQ(persons->ChangeCount(), c.changesLeft);
        EXPECT_EQ(site.StoredNames(), c.stored);
        // After "Отмена" the change is still pending. It is dropped here so that the next case
        // again starts from exactly one.
        if (persons->ChangeCount() > 0) persons->CancelUpdates();
    }
}

TEST_F(HandlerForm, CheckSaveKeepsTheFormOpenWhileChangesRemain) {
    TConnectedSession session;
    const QStringList unsaved = site.StoredNames();
    {
        // Without changes the form may close at once, and no question is expected.
        TQzDialogAnswerScope none(std::vector<TQzDialogAnswer>{});
        EXPECT_TRUE(handler->DoCheckSaveData());
    }
    // One change serves all the cases: each of them ends with it still pending, and only the final
    // "Да" saves it.
    Rename(*persons, 1, U("Иванова"));
    // Agreeing to save is not enough to close. If local mode or a veto keeps the save from
    // happening, a second box says so and the form stays open. "Нет" lets it close although the
    // change is still there.
    const struct {
        const char* title;
        std::function<void()> arrange;
        std::vector<TQzDialogAnswer> answers;
        bool mayClose;
        bool errorShown;
    } cases[] = {
        {"skipped in local mode",
         [&] { handler->SetLocalMode(true); },
         {Press("Да"), Press("OK")},
         false,
         true},
        {"vetoed",
         [&] {
             // The save asked for by the closing check goes through the same before-event as an
             // action started by the user, so it can be vetoed in the same way.
             handler->OnBeforeActionExecute = [](TQzFormEventHandler&, TConsoleAction a, Variant&,
                                                 bool& allow) {
                 if (a == actSaveData) allow = false;
             };
         },
         {Press("Да"), Press("OK")},
         false,
         true},
        {"cancelled", [] {}, {Press("Отмена")}, false, false},
        {"not saved on purpose", [] {}, {Press("Нет")}, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        // Undoes what the previous case arranged before this one arranges its own.
        handler->SetLocalMode(false);
        handler->OnBeforeActionExecute = nullptr;
        c.arrange();
        TQzDialogAnswerScope answers(c.answers);
        EXPECT_EQ(handler->DoCheckSaveData(), c.mayClose);
        // Fatal, because the second request is read below and exists only if two boxes were shown.
        ASSERT_EQ(answers.Requests().size(), c.answers.size());
        EXPECT_EQ(answers.Requests()[0].Text, RSConfirmDataSetSaveData);
        if (c.errorShown) EXPECT_EQ(answers.Requests()[1].Text, RSDataNotSaved);
        EXPECT_EQ(persons->ChangeCount(), 1);
        EXPECT_EQ(site.StoredNames(), unsaved);
    }
    handler->SetLocalMode(false);
    handler->OnBeforeActionExecute = nullptr;
    // With nothing in the way, one answer is enough: the data are saved and no error box follows.
    TQzDialogAnswerScope answers({Press("Да")});
    EXPECT_TRUE(handler->DoCheckSaveData());
    EXPECT_EQ(persons->ChangeCount(), 0);
    EXPECT_EQ(site.StoredNames().first(), U("Иванова"));
}

TEST_F(HandlerForm, OnlyDataSetsThatSaveOrCancelCountAsModified) {
    // Keeps only console handling and refreshing. Without saving or cancelling, the change made
    // next in `others` does not count as a modification.
    othersItem->SetOptions(DSOOption(dsoConsoleHandled) | DSOOption(dsoRefresh));
    Rename(*others, 1, U("Иванова"));
    EXPECT_FALSE(handler->IsDataSetsModified());
    // Left in edit state without a post, so the question below has a pending edit to deal with.
    persons->Edit();
    persons->FieldByName(U("QTY"))->SetAsInteger(5);
    // A pending edit is posted when asked.
    EXPECT_TRUE(handler->IsDataSetsModified());
    EXPECT_EQ(persons->State(), TDataSetState::dsBrowse);
    // Cancelling without a connection does nothing.
    handler->DoActionExecute(actUndoData);
    EXPECT_EQ(persons->ChangeCount(), 1);
    // From here the handler is connected, so the action that did nothing above now works.
    TConnectedSession session;
    handler->DoActionExecute(actUndoData);
    EXPECT_EQ(persons->ChangeCount(), 0);
    // Its options do not include cancelling, so undoing passes it by.
    EXPECT_EQ(others->ChangeCount(), 1);
}

// A record the dataset refuses to post (a required value missing) is never posted on the way:
// "Отменить изменения" takes it back, and the refresh's "Нет" drops it.
TEST_F(HandlerForm, ARecordThatIsRefusedIsUndoneAndRefreshedWithoutPostingIt) {
    const QStringList stored = site.StoredNames();
    // An empty name makes any post throw. Both actions below would therefore fail visibly if they
    // tried to post the record on their way.
    persons->BeforePost = [](TDataSet& ds) {
        if (ds.FieldByName(U("NAME"))->AsString().isEmpty())
            throw EDatabaseError(U("Поле 'NAME' должно иметь значение"));
    };
    const QString name = persons->FieldByName(U("NAME"))->AsString();
    // Brings the dataset to the state under test: the post has failed and the record is still
    // being edited with its name empty.
    const auto clearName = [&] {
        persons->Edit();
        persons->FieldByName(U("NAME"))->SetAsString(QString());
        EXPECT_THROW(persons->Post(), EDatabaseError);
        ASSERT_EQ(persons->State(), TDataSetState::dsEdit);
    };
    TConnectedSession session;
    clearName();
    // Must cancel the edit itself. There is no posted change to take back, since the record never
    // got that far.
    handler->DoActionExecute(actUndoData);
    EXPECT_EQ(persons->State(), TDataSetState::dsBrowse);
    EXPECT_EQ(persons->FieldByName(U("NAME"))->AsString(), name);
    EXPECT_EQ(persons->ChangeCount(), 0);

    clearName();
    {
        // The scope ends with the block, so its one answer serves this refresh only.
        TQzDialogAnswerScope answers({Press("Нет")});
        handler->DoActionExecute(actRefresh);
        ASSERT_EQ(answers.Requests().size(), 1u);
    }
    EXPECT_EQ(persons->State(), TDataSetState::dsBrowse);
    EXPECT_EQ(persons->FieldByName(U("NAME"))->AsString(), name);
    EXPECT_EQ(persons->ChangeCount(), 0);
    EXPECT_EQ(site.StoredNames(), stored);
}

TEST_F(HandlerForm, DeleteAndClearAskFirst) {
    {
        // Answers are used in order: the first delete is declined and leaves 4 records, the second
        // is confirmed and leaves 3.
        TQzDialogAnswerScope answers({Press("Нет"), Press("Да")});
        handler->DoActionExecute(actDelRecord);
        EXPECT_EQ(persons->RecordCount(), 4);
        handler->DoActionExecute(actDelRecord);
        EXPECT_EQ(persons->RecordCount(), 3);
        EXPECT_EQ(answers.Requests()[0].Text, RSConfirmDataSetDelete);
    }
    int changed = 0;
    handler->OnChanged = [&](TQzFormEventHandler&) { ++changed; };
    TQzDialogAnswerScope answers({Press("Да")});
    handler->DoActionExecute(actClearData);
    // The question quotes the caption given when the dataset was added to the order.
    EXPECT_EQ(answers.Requests()[0].Text, U("Очистить набор данных \"Сотрудники\"?"));
    EXPECT_TRUE(persons->IsEmpty());
    // A clear that left the controls disabled would stop the grid from following the dataset.
    EXPECT_FALSE(persons->ControlsDisabled());
    // The counter starts after the deletes, so both events belong to the single clear.
    EXPECT_EQ(changed, 2);
}

TEST_F(HandlerForm, SavesAndLoadsFiles) {
    auto files = std::make_shared<TAnsweringFiles>();
    // Set for the whole program and not for this fixture, so the last line of the test has to take
    // it back.
    SetQzFileDialogs(files);
    QTemporaryDir dir;
    handler->SetInitialDir(dir.path());
    // Given without an extension: with the second filter chosen, the handler has to add ".bin"
    // itself.
    files->Answer = dir.filePath(U("persons"));
    files->FilterIndex = 2;
    handler->DoActionExecute(actSaveToFile);
    ASSERT_EQ(files->Prompts.size(), 1u);
    EXPECT_EQ(files->Prompts[0].Filter, RSFileLoadSaveFilter);
    // The suggested name is the dataset's caption in the initial folder.
    EXPECT_EQ(files->Prompts[0].FileName, dir.filePath(U("Сотрудники")));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(U("persons.bin"))));
    EXPECT_EQ(handler->InitialDir(), QFileInfo(dir.path()).absoluteFilePath());

    othersGrid->setFocus();
    // Emptied first, so the 4 records counted after loading can only come from the file.
    others->EmptyDataSet();
    files->Answer = dir.filePath(U("persons.bin"));
    handler->SetFileLoadMode(flmLoadFromFile);
    handler->DoActionExecute(actLoadFromFile);
    EXPECT_EQ(others->RecordCount(), 4);
    // Appending the same file keeps the 4 rows already there, which makes 8; loading replaces
    // them.
    handler->SetFileLoadMode(flmAppendFromFile);
    handler->DoActionExecute(actLoadFromFile);
    EXPECT_EQ(others->RecordCount(), 8);
    EXPECT_FALSE(others->ControlsDisabled());

    // A dataset of a class the handler cannot save is refused with an error box.
    TADODataSet table;
    table.SetConnection(&site.Db());
    table.SetCommandText(U("select * from person"));
    table.Open();
    TDataSource tableSource(&table);
    // Listed like the others, so the refusal comes from its class and not from its absence in the
    // order.
    handler->DataSetsOrder().AddEx(&table, DefaultDSOItemOptions, DefaultDSOHandledActions, U("Таблица"));
    handler->OnGetDataSource = [&](TQzFormEventHandler&, TDataSource*& source) { source = &tableSource; };
    TQzDialogAnswerScope answers({Press("OK")});
    files->Answer = dir.filePath(U("table.xml"));
    handler->DoActionExecute(actSaveToFile);
    ASSERT_EQ(answers.Requests().size(), 1u);
    EXPECT_EQ(answers.Requests()[0].Text, U("Класс TADODataSet не поддерживается!"));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(U("table.xml"))));

    // An ADO client dataset saves its recordset in the ADO forms and loads one in place of its rows.
    TQzADOClientDataSet notes;
    notes.CloneCursor(table, TADOLockType::ltUnspecified);
    TDataSource notesSource(&notes);
    handler->OnGetDataSource = [&](TQzFormEventHandler&, TDataSource*& source) { source = &notesSource; };
    // For this class the first filter means XML and the second ADTG, whereas for the client
    // dataset above the second meant ".bin". The same index therefore depends on the dataset.
    for (const auto& [filterIndex, name] : {std::pair{1, "notes.xml"}, std::pair{2, "notes.adtg"}}) {
        files->FilterIndex = filterIndex;
        files->Answer = dir.filePath(U(name));
        handler->DoActionExecute(actSaveToFile);
        // Read back without the handler, so the file itself is checked and not just a save and
        // load that agree with each other.
        EXPECT_EQ(TADORecordset::LoadFromFile(dir.filePath(U(name)))->RecordCount(), 4) << name;
    }
    // Leaves 3 rows before loading. The answer is still "notes.adtg" from the loop, and 4 rows
    // afterwards show replacement; appending would give 7.
    notes.Delete();
    handler->SetFileLoadMode(flmLoadFromFile);
    handler->DoActionExecute(actLoadFromFile);
    EXPECT_EQ(notes.RecordCount(), 4);
    // Still the one box about the unsupported class: the ADO saves and the load asked nothing.
    EXPECT_EQ(answers.Requests().size(), 1u);
    SetQzFileDialogs(nullptr);
}

TEST_F(HandlerForm, ClearingTheFilterForgetsItsConditions) {
    persons->SetFilter(U("QTY > 2"));
    persons->SetFiltered(true);
    // Any bytes will do, since the test looks only at whether they are gone afterwards.
    personsItem->FilterStream() = QByteArray("saved");
    handler->DoActionExecute(actDelFilter);
    EXPECT_TRUE(persons->Filter().isEmpty());
    EXPECT_FALSE(persons->Filtered());
    EXPECT_TRUE(personsItem->FilterStream().isEmpty());
}

TEST_F(HandlerForm, ADestroyedDataSetLeavesTheOrderAndTheMaster) {
    handler->SetMasterDataSet(others.get());
    EXPECT_TRUE(handler->IsMasterDataSetActive());
    // Header actions go to the master dataset, so `others` moves to record 2 although focus is on
    // the control of `persons`.
    handler->DoActionExecute(actHdrNext);
    EXPECT_EQ(Id(*others), 2);
    // The handler and the order item must both let go of the dataset, but the item itself stays in
    // the list.
    others.reset();
    EXPECT_EQ(handler->MasterDataSet(), nullptr);
    EXPECT_EQ(othersItem->DataSet(), nullptr);
    // Looking for null must not find the item whose dataset has gone.
    EXPECT_EQ(handler->DataSetsOrder().IndexOf(nullptr), -1);
    // With neither caption nor dataset the name comes from the position counted from zero, so the
    // second item is "Item1".
    EXPECT_EQ(othersItem->DisplayName(), U("Item1"));
    // With no master left the action must do nothing, and the check after it must get past the
    // item without a dataset.
    handler->DoActionExecute(actHdrPrior);
    EXPECT_FALSE(handler->IsDataSetsModified());
}

} // namespace
