// ClientBind loaded as programs load it (the package loader, a real dlopen), with scripts run
// offscreen over real forms: a form with an event handler and two client datasets on a SQLite
// provider (its handled actions, its questions answered through the dialog service, a closed
// form's handler), property schemes saved and loaded by scripts, a chart drawn by the form
// script of a fixture, the speed form, and the package's withdrawal.

#include <bindings/testing/PackageScripts.h>

#include "support/ClientSite.h"

#include <bindings/ObjectHandles.h>
#include <clientkit/QzChartCanvas.h>
#include <clientkit/QzChartEx.h>
#include <clientkit/QzFormEventHandler.h>
#include <clientkit/QzGroupBox.h>
#include <clientkit/QzScheme.h>
#include <clientkit/SpeedForm.h>
#include <coreui/ModalResults.h>
#include <coreui/QzDialogAnswers.h>
#include <dataset/DataSource.h>

#include <QAbstractBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QFile>
#include <QLineEdit>
#include <QSaveFile>
#include <gtest/gtest.h>

namespace {

const QString kPackage = QStringLiteral(CLIENTBIND_PACKAGE);

QString Fixture(const char* name) {
    // The fixture folder is a macro that must expand to a string literal, since it is joined to
    // the slash at compile time.
    return QStringLiteral(CLIENTBIND_FIXTURES "/") + QString::fromLatin1(name);
}

// The answer names a button by its caption, so the tests pass the Russian texts that the dialogs
// show.
TQzDialogAnswer Press(const char* caption) {
    return TQzDialogAnswer::Press(U(caption));
}

// A script set crosses as an array of ordinals; they are kept in the order received, so callers
// that compare with a list must expect that order.
std::vector<int> Ints(const Variant& set) {
    std::vector<int> members;
    for (const Variant& v : set.ToVector())
        members.push_back(v.ToInt());
    return members;
}

// Every test gets the package freshly loaded and withdrawn again. A derived fixture has to call
// this SetUp before its own work and this TearDown after it, because its scripts need the
// registered classes in between.
class ClientBind : public TPackageScriptTest<> {
protected:
    void SetUp() override { LoadScriptPackage(kPackage); }
    void TearDown() override { UnloadScriptPackage(); }
    // Serves objects that are a TObject themselves; widgets are given to scripts through HandleOf
    // instead.
    void Give(const QString& name, TObject* object) { m_scripter.AddObjectToScript(ScriptObject(object), name); }
    // The routine's result for one argument; a failure of the routine fails the test.
    Variant CallWith(const char* routine, const Variant& arg) {
        // DispatchMethod takes the arguments as a vector it can write to, hence the local copy.
        std::vector<Variant> args{arg};
        Variant result;
        try {
            EXPECT_TRUE(m_scripter.DispatchMethod(QString::fromLatin1(routine), args, result)) << routine;
        } catch (const EScriptError& e) {
            // ADD_FAILURE does not stop the test: the caller goes on with an empty result, so
            // later checks may fail as well.
            ADD_FAILURE() << routine << ": " << e.ErrorText().toStdString();
        }
        return result;
    }
};

// The package registers what it is meant to offer, by the counts of each kind.
TEST_F(ClientBind, RegistersTheClientComponents) {
    // The tally is fetched by symbol name from the loaded library, so it holds what the package
    // itself counted while registering.
    const TBindingTally& t = PackageTallyOf(m_handle, "ClientBindTally");
    // The names come in the order of the package's table of units; moving a unit there changes
    // this list.
    EXPECT_EQ(t.Units, QStringList({"QzFormEventHandler_imp", "QzGroupBox_imp", "SpeedForm_imp", "QzScheme_imp",
                                    "QzChartEx_imp"}));
    // The counts here and below are exact, so a class, method, property or constant added to a
    // unit needs its number raised here.
    EXPECT_EQ(t.Classes.size(), 16);
    EXPECT_EQ(t.Routines, QStringList({"GetAppDataDir", "GetDatabaseDir", "GetPublicDir", "GetReportsDir",
                                       "GetTempDir", "GetUnitsDir", "GetFormEventHandler",
                                       "HandledToConsoleActions", "SetComponentScheme"}));
    // The exception class's constructor Create (message) is the engine's own.
    EXPECT_EQ(t.Methods.size(), 48);
    // removeDuplicates works in place and returns how many names it took out, hence the copy; 0
    // means that no method was registered twice.
    EXPECT_EQ(QStringList(t.Methods).removeDuplicates(), 0);
    EXPECT_EQ(t.Properties.size(), 19);
    EXPECT_EQ(t.Constants.size(), 44);
    EXPECT_EQ(t.EventTypes, QStringList({"TQzAddToFavoritiesEvent", "TQzAfterActionExecuteEvent",
                                         "TQzBeforeActionExecuteEvent", "TQzGetDataSourceEvent",
                                         "TQzRunUnitEvent"}));
    EXPECT_TRUE(t.Records.isEmpty());
    EXPECT_TRUE(t.Variables.isEmpty());

    // One script reads constants that come from several units, so a constant missing from its unit
    // shows up as a script error or a wrong text.
    Script(QStringLiteral(
        "function Texts; begin Result := RSConfirmDataSetDelete + '|' + RSConfirmDataSetClear + '|' +\n"
        "  RSNotFoundInDataSetsOrder + '|' + RSSaveBeforeRefresh + '|' + RSConfirmDataSetSaveData + '|' +\n"
        "  RSConfirmDataSetCancel + '|' + RSFileLoadSaveFilter + '|' + RSClassNotSupported + '|' +\n"
        "  SCHEME_COMPONENT_NAME + '|' + QzSchemeVersion end;\n"
        "function Ordinals; begin Result := [dsoOpenAfterConnect, haSendAsAttachment, haLoadData, opRefresh,\n"
        "  flmAppendOrReplace, dsIcon, dsWindow, styLine, styArea] end;\n"
        "function Folder; begin Result := GetAppDataDir end;\n"
        "function FolderOfName; begin Result := GetAppDataDir('../etc') end;\n"));
    EXPECT_EQ(Call("Texts").ToString(),
              U("Удалить выбранную запись ?|Очистить набор данных ?|Набор данных %s не найден в порядке наборов "
                "(DataSetsOrder)!|"
                "Сохранить произведенные изменения перед обновлением ?|Сохранить произведенные изменения ?|"
                "Вы действительно хотите отменить все изменения ?|Данные в формате XML|*.xml|Данные в двоичном "
                "формате|*.bin|Класс %s не поддерживается!|__QzScheme|1.01"));
    // Nine names give nine ordinals in the order written: dsIcon and dsWindow, the sixth and
    // seventh, give 0 and 1, their places in the list that registers TSpeedFormStyle.
    EXPECT_EQ(Ints(Call("Ordinals")), (std::vector<int>{4, 16, 12, 2, 2, 0, 1, 0, 3}));
    EXPECT_EQ(Call("Folder").ToString(), DeskFolders::GetAppDataDir());
    EXPECT_FALSE(Error("FolderOfName").isEmpty()); // a folder routine takes no part of a path

    // Loading a loaded library again returns the same handle and only adds a reference. The method
    // count stays 48, so nothing was registered twice, and the matching unload leaves the package
    // registered for TearDown to withdraw.
    void* again = LoadPackage(kPackage);
    EXPECT_EQ(again, m_handle);
    EXPECT_EQ(PackageTallyOf(m_handle, "ClientBindTally").Methods.size(), 48);
    UnloadPackage(again);
    EXPECT_TRUE(ScriptRegistry().IsPackageRegistered(QStringLiteral("ClientBind")));
}

// A form with its event handler and two client datasets over a SQLite provider, the handler and
// the datasets given to the scripts by name.
class HandlerScripts : public ClientBind {
protected:
    // The order matters: the package first, then the handler's Loaded, then one control per
    // dataset on the data source the handler gives for it. The form is shown before the focus is
    // set, because a control really receives the focus only in a shown window. Focus on the first
    // grid makes cdsPersons the current dataset.
    void SetUp() override {
        ClientBind::SetUp();
        form->setObjectName(QStringLiteral("frmPersons"));
        handler->Loaded();
        personsGrid = new TDataControl(form.get(), handler->GetExistsDataSource(persons.get()));
        othersGrid = new TDataControl(form.get(), handler->GetExistsDataSource(others.get()));
        form->show();
        personsGrid->setFocus();
        Give(QStringLiteral("Handler"), handler);
        Give(QStringLiteral("cdsPersons"), persons.get());
        Give(QStringLiteral("cdsOthers"), others.get());
    }
    // The script is stopped before the objects it uses go. The form takes the handler and the
    // grids with it while the datasets still exist, and the package leaves last. A test that has
    // already closed the form is fine, as resetting an empty pointer does nothing.
    void TearDown() override {
        m_scripter.Stop();
        form.reset();
        ClientBind::TearDown();
    }
    // Leaves the cursor on the renamed record and one pending change in the dataset. ASSERT_TRUE
    // returns only from this helper, so the calling test carries on after a failed Locate.
    void Rename(int id, const QString& name) {
        ASSERT_TRUE(persons->Locate(U("ID"), Variant(id)));
        persons->Edit();
        persons->FieldByName(U("NAME"))->SetAsString(name);
        persons->Post();
    }

    // Members are initialised from top to bottom: the site opens the datasets, the form owns the
    // handler, and the order items need both. Destruction runs backwards, so the site outlives the
    // datasets opened from it.
    TSqliteSite site;
    std::unique_ptr<TClientDataSet> persons = site.OpenPersons(QStringLiteral("cdsPersons"));
    std::unique_ptr<TClientDataSet> others = site.OpenPersons(QStringLiteral("cdsOthers"));
    std::unique_ptr<QWidget> form = std::make_unique<QWidget>();
    TQzFormEventHandler* handler = new TQzFormEventHandler(form.get());
    // The first item has a caption of its own; the second has none, and its DisplayName is
    // expected to be the dataset's name.
    TQzDataSetsOrderItem* personsItem = handler->DataSetsOrder().AddEx(
        persons.get(), DefaultDSOItemOptions, DefaultDSOHandledActions, U("Сотрудники"));
    TQzDataSetsOrderItem* othersItem =
        handler->DataSetsOrder().AddEx(others.get(), DefaultDSOItemOptions, DefaultDSOHandledActions, QString());
    TDataControl* personsGrid = nullptr;
    TDataControl* othersGrid = nullptr;
};

TEST_F(HandlerScripts, HandledActionsOfOneDataSet) {
    // The scripts reach the order both as Handler.DataSetsOrder[1] and through Items[0], so the
    // default index and the named one are both exercised.
    Script(QStringLiteral(
        "function Narrow; var Order; begin Order := Handler.DataSetsOrder;\n"
        "  Order.SetHandledActions(cdsOthers, [haInsert, haNavigation]);\n"
        "  Result := Order.GetHandledActions(cdsOthers) end;\n"
        "function Persons; begin Result := Handler.DataSetsOrder.GetHandledActions(cdsPersons) end;\n"
        "function Position; begin Result := IntToStr(Handler.DataSetsOrder.IndexOf(cdsOthers)) + '/' +\n"
        "  Handler.DataSetsOrder[1].DisplayName + '/' + Handler.DataSetsOrder.Items[0].DisplayName + '/' +\n"
        "  IntToStr(Handler.DataSetsOrder.Count) end;\n"
        "function Stranger(D); begin\n"
        "  try Handler.DataSetsOrder.GetHandledActions(D);\n"
        "  except on E: ENotFoundInDataSetsOrder do Result := 'not listed: ' + E.Message end end;\n"
        "function BadKind; begin Handler.DataSetsOrder.SetHandledActions(cdsOthers, [17]) end;\n"));
    EXPECT_EQ(Ints(Call("Narrow")), (std::vector<int>{haInsert, haNavigation}));
    // What the script set is visible on the C++ item of that dataset, and the next check shows
    // that the other dataset's item kept its defaults.
    EXPECT_EQ(othersItem->HandledActions(), HandledAction(haInsert) | HandledAction(haNavigation));
    EXPECT_EQ(personsItem->HandledActions(), DefaultDSOHandledActions);
    // Read as a set, the default actions are the ordinals 0 to 7, ascending.
    EXPECT_EQ(Ints(Call("Persons")), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    // The parts are the index of cdsOthers, the display name of item 1, that of item 0, and the
    // count of items.
    EXPECT_EQ(Call("Position").ToString(), U("1/cdsOthers/Сотрудники/2"));

    // The other dataset, once current, leaves every action but its own to the console.
    othersGrid->setFocus();
    // The answer depends on the focus: with cdsOthers current, the handler reports the console
    // actions outside its two remaining kinds.
    EXPECT_EQ(handler->GetNotHandledActions(),
              HandledToConsoleActions(HandledAction(haInsert) | HandledAction(haNavigation), true));
    // Back on cdsPersons, navigation is still handled, so "go to last" moves to the last of the
    // four records, whose ID is 4.
    personsGrid->setFocus();
    handler->DoActionExecute(actGotoLast);
    EXPECT_EQ(persons->FieldByName(U("ID"))->AsInteger(), 4);

    // This dataset is not in the order. It is named because the message quotes the name, and the
    // prefix "not listed" can come only from the handler for ENotFoundInDataSetsOrder, so the
    // script recognised the exception by its class.
    TClientDataSet stranger;
    stranger.SetName(QStringLiteral("cdsStranger"));
    EXPECT_EQ(CallWith("Stranger", ScriptObject(&stranger)).ToString(), U("not listed: Набор данных cdsStranger не найден в порядке наборов (DataSetsOrder)!"));
    // 17 is one above haSendAsAttachment, which is 16. The set is refused as a whole: the item
    // still holds the two kinds set before.
    EXPECT_FALSE(Error("BadKind").isEmpty());
    EXPECT_EQ(othersItem->HandledActions(), HandledAction(haInsert) | HandledAction(haNavigation));
}

TEST_F(HandlerScripts, HandledToConsoleActionsWithTheSetAloneAndWithFalseAlike) {
    Script(QStringLiteral(
        "function Alone; begin Result := HandledToConsoleActions([haDelete, haFilter, haSort]) end;\n"
        "function WithFalse; begin Result := HandledToConsoleActions([haDelete, haFilter, haSort], False) end;\n"
        "function WithTrue; begin Result := HandledToConsoleActions([haDelete, haFilter, haSort], True) end;\n"));
    const TQzDSOItemHandledActions kinds = HandledAction(haDelete) | HandledAction(haFilter) | HandledAction(haSort);
    // Three kinds spread into five console actions: deleting gives one, sorting two, filtering
    // two. They are listed by kind here, while a set is read in ascending order, so a sorted copy
    // is what gets compared.
    const std::vector<int> expected{actDelRecord, actSort, actSortCancel, actApplyFilter, actDelFilter};
    std::vector<int> sorted = expected;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(Ints(Call("Alone")), sorted);
    EXPECT_EQ(Ints(Call("WithFalse")), sorted);
    const TConsoleActions others = HandledToConsoleActions(kinds, true);
    // True turns the choice round, to the actions outside the three kinds. Only the number of
    // actions is compared with the C++ result here.
    EXPECT_EQ(Ints(Call("WithTrue")).size(), others.count());
}

// DoCancelUpdates without its argument asks as with True; the question is the script's constant
// RSConfirmDataSetCancel, answered through the dialog service.
TEST_F(HandlerScripts, DoCancelUpdatesWithAndWithoutTheArgumentAlike) {
    TConnectedSession session;
    Script(QStringLiteral("procedure Plain; begin Handler.DoCancelUpdates end;\n"
                          "procedure WithTrue; begin Handler.DoCancelUpdates(True) end;\n"
                          "procedure WithFalse; begin Handler.DoCancelUpdates(False) end;\n"
                          "function Question; begin Result := RSConfirmDataSetCancel end;\n"));
    // The expected text is read through the script, so the check ties the dialog's question to the
    // constant scripts see.
    const QString question = Call("Question").ToString();
    // Both routines run through the same steps, which shows that a missing argument counts as
    // True. Each pass ends with no pending change, so the next starts from the same state.
    for (const char* routine : {"Plain", "WithTrue"}) {
        SCOPED_TRACE(routine);
        Rename(2, U("Петрова"));
        {
            // The scope supplies the answers and records the questions. Its own block ends it
            // before the second scope opens. After "Нет" the question was asked once and the
            // change is still pending.
            TQzDialogAnswerScope answers({Press("Нет")});
            Call(routine);
            ASSERT_EQ(answers.Requests().size(), 1u);
            EXPECT_EQ(answers.Requests()[0].Text, question);
            EXPECT_EQ(persons->ChangeCount(), 1);
        }
        // After "Да" the change is dropped: the count falls from 1 to 0 and record 2 has its
        // former name again, Петров instead of Петрова.
        TQzDialogAnswerScope answers({Press("Да")});
        Call(routine);
        EXPECT_EQ(answers.Requests().size(), 1u);
        EXPECT_EQ(persons->ChangeCount(), 0);
        ASSERT_TRUE(persons->Locate(U("ID"), Variant(2)));
        EXPECT_EQ(persons->FieldByName(U("NAME"))->AsString(), U("Петров"));
    }
    Rename(2, U("Петрова"));
    // No answers are prepared, and the scope still records questions, so an empty list at the end
    // shows that False asked nothing.
    TQzDialogAnswerScope none(std::vector<TQzDialogAnswer>{});
    Call("WithFalse");
    EXPECT_EQ(persons->ChangeCount(), 0);
    EXPECT_TRUE(none.Requests().empty());
}

TEST_F(HandlerScripts, ConfirmationTextsReachTheDialogService) {
    Script(QStringLiteral("procedure Delete; begin Handler.DoDataSetDelete end;\n"
                          "procedure DeleteUnasked; begin Handler.DoDataSetDelete(False) end;\n"
                          "procedure Clear; begin Handler.DoDataSetClear end;\n"
                          "function DeleteText; begin Result := RSConfirmDataSetDelete end;\n"
                          "function Current; begin Result := Handler.DataSet = cdsPersons end;\n"));
    // The calls below work on the current dataset, so it is first made sure that this is
    // cdsPersons.
    EXPECT_TRUE(Call("Current").ToBool());
    {
        // Answers are used up in order: the first call gets "Нет" and leaves 4 records, the second
        // gets "Да" and leaves 3.
        TQzDialogAnswerScope answers({Press("Нет"), Press("Да")});
        Call("Delete");
        EXPECT_EQ(persons->RecordCount(), 4);
        Call("Delete");
        EXPECT_EQ(persons->RecordCount(), 3);
        ASSERT_EQ(answers.Requests().size(), 2u);
        EXPECT_EQ(answers.Requests()[0].Text, Call("DeleteText").ToString());
    }
    {
        // With False the record goes without a question: 3 records become 2, and no answer was
        // prepared for a dialog.
        TQzDialogAnswerScope none(std::vector<TQzDialogAnswer>{});
        Call("DeleteUnasked");
        EXPECT_EQ(persons->RecordCount(), 2);
    }
    TQzDialogAnswerScope answers({Press("Да")});
    Call("Clear");
    ASSERT_EQ(answers.Requests().size(), 1u);
    // The question names the dataset by the caption of its order item, so it differs from the
    // plain constant RSConfirmDataSetClear, which has no name in it.
    EXPECT_EQ(answers.Requests()[0].Text, U("Очистить набор данных \"Сотрудники\"?"));
    EXPECT_TRUE(persons->IsEmpty());
}

// A script routine bound to a handler event decides about an action; the handler's properties
// read and write through the script.
TEST_F(HandlerScripts, EventsAndProperties) {
    // Before and Favorite give their decisions back through var parameters. Seen gathers the
    // action numbers, so the test can tell which actions reached the event, and in what order.
    Script(QStringLiteral(
        "var Seen;\n"
        "procedure Before(Sender, Action, Params; var Allow); begin\n"
        "  Seen := Seen + IntToStr(Action) + ';'; Allow := Action <> 5 { actDelRecord } end;\n"
        "procedure Favorite(Sender; var Caption); begin Caption := Caption + ' (избранное)' end;\n"
        "procedure Hook; begin Handler.OnBeforeActionExecute := 'Before'; Handler.OnAddToFavorities := 'Favorite' end;\n"
        "function Bound; begin Result := Handler.OnBeforeActionExecute + '/' + Seen end;\n"
        "function Properties; var Caption; begin\n"
        "  Handler.InitialDir := '/srv/отчёты'; Handler.StatusText := 'Готово'; Caption := 'Сотрудники';\n"
        "  Handler.DoAddToFavorities(Caption);\n"
        "  Result := Caption + '/' + IntToStr(Ord(Assigned(Handler.Form))) + '/' +\n"
        "    IntToStr(Ord(Assigned(Handler.ActiveControl))) + '/' + IntToStr(Ord(Handler.IsDataSetsModified)) +\n"
        "    '/' + IntToStr(Ord(Handler.LocalMode)) end;\n"
        "function Params; begin Result := Handler.OleParams end;\n"
        "procedure SetParams(P); begin Handler.OleParams := P end;\n"
        "function MustBeForm; begin Result := GetFormEventHandler(Handler.Form) = Handler end;\n"
        "function Actions; var Enabled, Visible; begin Enabled := [1]; Visible := [];\n"
        "  Handler.DoUpdateActions(Enabled, Visible); Result := Enabled end;\n"));
    // Events are bound by the name of a routine, and reading the property back gives that name.
    Call("Hook");
    {
        TQzDialogAnswerScope none(std::vector<TQzDialogAnswer>{});
        // The routine sets Allow to False for this action, so the record stays and no answer has
        // to be ready for a confirmation.
        handler->DoActionExecute(actDelRecord);
    }
    EXPECT_EQ(persons->RecordCount(), 4);
    // Any other action is let through: the cursor moves from the first record to the one with ID
    // 2.
    handler->DoActionExecute(actGotoNext);
    EXPECT_EQ(persons->FieldByName(U("ID"))->AsInteger(), 2);
    // The refused action is in the list as well as the allowed one, since the event comes before
    // the decision takes effect.
    EXPECT_EQ(Call("Bound").ToString(), QStringLiteral("Before/%1;%2;").arg(int(actDelRecord)).arg(int(actGotoNext)));

    // The caption was changed through its var parameter; then follow 1 for a form, 1 for an active
    // control, 0 for no modified dataset and 0 for local mode.
    EXPECT_EQ(Call("Properties").ToString(), U("Сотрудники (избранное)/1/1/0/0"));
    EXPECT_EQ(handler->InitialDir(), U("/srv/отчёты"));
    EXPECT_EQ(handler->StatusText(), U("Готово"));
    // A parameter travels out through the script's read of OleParams into a second handler, and
    // then back from there through the script's write.
    handler->Params().CreateParam(TFieldType::ftString, U("Отдел"), TParamType::ptInput)->SetValue(Variant(U("Склад")));
    QWidget otherForm;
    // Declared after its form and so destroyed before it: the handler takes itself off the form,
    // which would otherwise try to delete an object on the stack.
    TQzFormEventHandler other(&otherForm);
    other.SetOleParams(Call("Params"));
    EXPECT_EQ(other.Params().ParamByName(U("Отдел"))->AsString(), U("Склад"));
    // Cleared first, so the value found afterwards can only have come through SetParams.
    handler->Params().Clear();
    CallWith("SetParams", other.OleParams());
    EXPECT_EQ(handler->Params().ParamByName(U("Отдел"))->AsString(), U("Склад"));
    EXPECT_TRUE(Call("MustBeForm").ToBool());
    // A C++ handler adds one action to the set it receives. The script passes [1] and gets 1 and
    // actRefresh back, so the sets cross in both directions.
    handler->OnUpdateActions = [](TObject*, TConsoleActions& enabled, TConsoleActions&) { enabled.set(actRefresh); };
    EXPECT_EQ(Ints(Call("Actions")), (std::vector<int>{1, actRefresh}));

    // Withdrawing the package takes its routines off the handler, which lives on.
    UnloadScriptPackage();
    // Unregistering releases the event hooks first, so the handler holds no call into a library
    // that is gone.
    EXPECT_FALSE(handler->OnBeforeActionExecute);
    EXPECT_FALSE(handler->OnAddToFavorities);
    // TearDown unloads the package through this handle, so it has to be loaded again after the
    // test's own unload.
    m_handle = LoadPackage(kPackage);
}

// A script that keeps the handler, an item of its order or its form after the form closed gets
// an error, not a dangling object.
TEST_F(HandlerScripts, AClosedFormsHandlerIsAnErrorNotACrash) {
    // The three variables are global, so they keep the references between one call and the next,
    // across the closing of the form.
    Script(QStringLiteral("var H, F, Item;\n"
                          "procedure Keep; begin H := Handler; F := Handler.Form; Item := H.DataSetsOrder[0] end;\n"
                          "procedure UseHandler; begin H.DoCancelUpdates end;\n"
                          "function UseItem; begin Result := Item.DisplayName end;\n"
                          "function FindHandler; begin Result := GetFormEventHandler(F) end;\n"));
    Call("Keep");
    // The form owns the handler, and the handler its items, so all three references are dead from
    // here on.
    form.reset();
    // A call on a dead object names the member in its message, as the next check does with
    // DisplayName; a dead object passed as an argument gives the message without a name.
    EXPECT_EQ(Error("UseHandler"), U("Объект уже уничтожен: DoCancelUpdates"));
    EXPECT_EQ(Error("UseItem"), U("Объект уже уничтожен: DisplayName"));
    EXPECT_EQ(Error("FindHandler"), U("Объект уже уничтожен"));
}

// Two forms, each with a caption group box; the first form's scheme is saved by a script and
// loaded into the second form's scheme, which lays it over the second box.
class SchemeScripts : public ClientBind {
protected:
    // The source box gets values to recognise later; the target keeps its defaults. The two
    // schemes can share one object name because each sits on its own form.
    void SetUp() override {
        ClientBind::SetUp();
        scheme->setObjectName(SCHEME_COMPONENT_NAME);
        other->setObjectName(SCHEME_COMPONENT_NAME);
        first.setObjectName(QStringLiteral("frmFirst"));
        second.setObjectName(QStringLiteral("frmSecond"));
        source->setObjectName(QStringLiteral("gbSource"));
        target->setObjectName(QStringLiteral("gbTarget"));
        source->SetCaption(U("Реквизиты"));
        source->SetCaptionColor(0x00C08040);
        // This colour differs from the caption colour above, so the two cannot be mixed up without
        // a check failing.
        source->HighlightOptions().SetCaptionColor(0x000000FF);
        Give(QStringLiteral("Scheme"), scheme);
        Give(QStringLiteral("Other"), other);
        // The boxes are widgets, so scripts get them as handles together with the class name they
        // are to appear under.
        m_scripter.AddObjectToScript(HandleOf(source, QStringLiteral("TQzGroupBox")), QStringLiteral("Source"));
        m_scripter.AddObjectToScript(HandleOf(target, QStringLiteral("TQzGroupBox")), QStringLiteral("Target"));
    }
    void TearDown() override {
        m_scripter.Stop();
        ClientBind::TearDown();
    }

    // The schemes and boxes are children of these two forms and are freed with them after
    // TearDown, when the script has stopped and the package is withdrawn.
    QWidget first;
    QWidget second;
    TQzScheme* scheme = new TQzScheme(&first);
    TQzScheme* other = new TQzScheme(&second);
    TQzGroupBox* source = new TQzGroupBox(&first);
    TQzGroupBox* target = new TQzGroupBox(&second);
    QTemporaryDir dir;
};

TEST_F(SchemeScripts, ASavedSchemeLoadedBackAppliesTheSameProperties) {
    // Save clears the scheme first, so it holds one entry made from the three named properties.
    // ByStream empties the second scheme before loading, so what it then finds came from the byte
    // array.
    Script(QStringLiteral(
        "procedure Save(FileName); begin Scheme.Clear;\n"
        "  Scheme.AddFromArray(['Caption', 'CaptionColor', 'HighlightOptions'], Source, '', nil);\n"
        "  Scheme.Descriptions[0] := 'Синие заголовки'; Scheme.SaveToFile(FileName) end;\n"
        "function Load(FileName); begin Other.LoadPreviews := True; Other.LoadFromFile(FileName);\n"
        "  Result := IntToStr(Other.Count) + '/' + Other.ClassNames[0] + '/' + Other.Descriptions[0] + '/' +\n"
        "    IntToStr(Other.IndexOf('tqzgroupbox')) end;\n"
        "procedure Apply; begin SetComponentScheme(Target) end;\n"
        "function ByStream; var S; begin Scheme.SaveToStream(S); Other.Clear; Other.LoadFromStream(S);\n"
        "  Result := VarArrayHighBound(Other.StreamScheme[0], 1) + 1 end;\n"
        "function Published; begin Result := Target.Caption + '/' + IntToStr(Target.CaptionColor) end;\n"));
    const Variant file(dir.filePath(U("Синие.qzf")));
    CallWith("Save", file);
    // One entry, known by its class name and not by the name of the source box. The lookup in
    // lower case still finds it at index 0, so case does not matter.
    EXPECT_EQ(CallWith("Load", file).ToString(), U("1/TQzGroupBox/Синие заголовки/0"));
    // Only the box is passed: the scheme used is the one on the target's form, just loaded from
    // the file. It fits gbTarget although it was taken from gbSource, because the class is the
    // same.
    Call("Apply");
    EXPECT_EQ(target->Caption(), U("Реквизиты"));
    EXPECT_EQ(target->CaptionColor(), source->CaptionColor());
    // HighlightOptions was saved as one property, yet the colour inside it has to arrive too.
    EXPECT_EQ(target->HighlightOptions().CaptionColor(), 0x000000FF);
    EXPECT_EQ(Call("Published").ToString(), QStringLiteral("%1/%2").arg(U("Реквизиты")).arg(0x00C08040));
    // The script returns the high bound of the byte array plus one, its length, which must equal
    // the size of the saved entry.
    EXPECT_EQ(Call("ByStream").ToInt(), scheme->GetStreamScheme(0).size());
}

// A damaged scheme file is an error for the script, and the scheme it was loaded into is empty.
TEST_F(SchemeScripts, ADamagedSchemeFileIsAnError) {
    Script(QStringLiteral("procedure Save(FileName); begin Scheme.AddFromArray(['Caption'], Source, '', nil);\n"
                          "  Scheme.SaveToFile(FileName) end;\n"
                          "procedure Load(FileName); begin Other.LoadFromFile(FileName) end;\n"
                          "function Count; begin Result := Other.Count end;\n"));
    const QString file = dir.filePath(QStringLiteral("scheme.qzf"));
    CallWith("Save", Variant(file));
    QFile whole(file);
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    // A sound file is read once and serves as the raw material for two of the damaged ones below.
    const QByteArray bytes = whole.readAll();
    whole.close();

    const struct {
        const char* title;
        QByteArray bytes;
        // Null where only some error is required and its text is left open.
        const char* error;
    } cases[] = {
        {"cut inside its entry", bytes.left(bytes.indexOf("TQzGroupBox") + 14), nullptr},
        {"no scheme", QByteArray("\x06\x05Other\x06\x04" "1.01", 13), "Invalid scheme signature!"},
        {"unknown version", QByteArray(bytes).replace("1.01", "9.99"), "Unknown scheme version: 9.99!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        CallWith("Save", Variant(file));
        QFile damaged(file);
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
        damaged.write(c.bytes);
        // Closed before the script loads the file, so that all the bytes are written out by then.
        damaged.close();
        std::vector<Variant> args{Variant(file)};
        Variant result;
        // Called on the spot: gives the script error's text, or an empty string when the load went
        // through. Another kind of exception is not caught and fails the test.
        const QString error = [&] {
            try {
                m_scripter.DispatchMethod(QStringLiteral("Load"), args, result);
            } catch (const EScriptError& e) {
                return e.ErrorText();
            }
            return QString();
        }();
        EXPECT_FALSE(error.isEmpty());
        if (c.error) {
            EXPECT_EQ(error, QString::fromUtf8(c.error));
        }
        // The scheme is empty in every case, also where the file broke off after a good beginning,
        // so nothing half-read is left behind.
        EXPECT_EQ(Call("Count").ToInt(), 0);
    }
}

// The fixture form script SalesChartForm.pas builds the form's chart from its dataset when the
// form is shown.
TEST_F(ClientBind, AFormScriptDrawsAChartFromADataSet) {
    // Held by a pointer because the test destroys the dataset on purpose before its end.
    auto sales = std::make_unique<TClientDataSet>();
    TFieldDefs& defs = sales->FieldDefs();
    defs.Add(QStringLiteral("SHOP"), TFieldType::ftString, 20);
    defs.Add(QStringLiteral("MONTH"), TFieldType::ftInteger);
    defs.Add(QStringLiteral("MONTH_NAME"), TFieldType::ftString, 10);
    defs.Add(QStringLiteral("QTY"), TFieldType::ftFloat);
    sales->CreateDataSet();
    // Two shops over three months make six pairs but only five rows: Юг has none for month 3.
    const struct {
        const char* shop;
        int month;
        const char* name;
        double qty;
    } rows[] = {{"Север", 1, "янв", 10}, {"Юг", 1, "янв", 4}, {"Север", 2, "фев", 12}, {"Юг", 2, "фев", 9},
                {"Север", 3, "мар", 7}};
    for (const auto& r : rows) {
        sales->Append();
        sales->FieldByName(QStringLiteral("SHOP"))->SetAsString(U(r.shop));
        sales->FieldByName(QStringLiteral("MONTH"))->SetAsInteger(r.month);
        sales->FieldByName(QStringLiteral("MONTH_NAME"))->SetAsString(U(r.name));
        sales->FieldByName(QStringLiteral("QTY"))->SetAsFloat(r.qty);
        sales->Post();
    }
    // Appending leaves the cursor on the last row, so the script is given the dataset at its first
    // one.
    sales->First();

    QWidget form;
    IQzChartCanvas* canvas = CreateChartCanvas(&form);
    auto* view = qobject_cast<QChartView*>(canvas->Widget());
    // Fatal on purpose, as the view is used through this pointer all the way down.
    ASSERT_NE(view, nullptr);
    // A fixed size, so that the count of coloured pixels at the end does not depend on a default
    // layout.
    view->resize(480, 320);
    QChart* chart = view->chart();
    auto* charts = new TQzChartTemplates(&form);
    charts->setObjectName(QStringLiteral("Charts"));
    charts->SetCanvas(canvas);
    Give(QStringLiteral("Charts"), charts);
    Give(QStringLiteral("cdsSales"), sales.get());
    m_scripter.SetFileName(Fixture("SalesChartForm.pas"));
    // The script has to run once before its routines can be called, so a failure here ends the
    // test.
    ASSERT_TRUE(m_scripter.Run());
    // The form's show routine is called directly, with the chart component as its argument; the
    // test never shows the form.
    CallWith("FormShow", ScriptObject(charts));
    EXPECT_EQ(Call("ShownTemplate").ToString(), QStringLiteral("QTY/1/1"));

    // One bar series holds a bar set per shop, in the order in which the shops first appear in the
    // rows.
    ASSERT_EQ(chart->series().size(), 1);
    auto* bars = qobject_cast<QAbstractBarSeries*>(chart->series().front());
    ASSERT_NE(bars, nullptr);
    ASSERT_EQ(bars->count(), 2);
    EXPECT_EQ(bars->barSets()[0]->label(), U("Север"));
    EXPECT_EQ(bars->barSets()[1]->label(), U("Юг"));
    const QList<qreal> north{10, 12, 7};
    const QList<qreal> south{4, 9, 0}; // no sale in March: a zero bar
    // The index is the month: at 0 the sets hold 10 and 4, at 2 they hold 7 and 0. Every set needs
    // a value for each month, or the later bars would slide to the wrong place.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(bars->barSets()[0]->at(i), north[i]);
        EXPECT_EQ(bars->barSets()[1]->at(i), south[i]);
    }
    EXPECT_EQ(chart->title(), U("Продажи по месяцам"));

    // Each series is drawn: the picture holds the colour of each bar set.
    const QImage image = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(image.isNull());
    for (QBarSet* set : bars->barSets()) {
        // A bar set's colour is compared without its alpha byte; the mask leaves the three colour
        // bytes on both sides.
        const QRgb colour = set->color().rgb();
        int found = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                found += (image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
        // More than 50 pixels must match exactly, out of the 153,600 in a view of 480 by 320, so a
        // stray pixel or two is not enough.
        EXPECT_GT(found, 50) << set->label().toStdString();
    }

    // The dataset goes while the chart's template still names it: the template forgets it.
    sales.reset();
    // The redraw runs with the dataset already gone, so it would reach freed memory if the
    // template had kept its pointer.
    Script(QStringLiteral("procedure Redraw; begin Charts.UpdateChart end;\n"));
    Call("Redraw");
    EXPECT_EQ(charts->Templates().Items(0)->Dataset(), nullptr);
}

TEST_F(ClientBind, ChartPartsMadeByAScript) {
    // Stands alone, without a form or a canvas: the parts are tested as plain objects.
    TQzChartTemplates charts;
    Give(QStringLiteral("Charts"), &charts);
    // Make joins five checks: each of the four parts made by Create has the owner passed to it,
    // and the separate list holds one item after Add. Fields and List are global because later
    // routines use them again.
    Script(QStringLiteral(
        "var Fields, List;\n"
        "function Make; var T; begin T := Charts.Templates.Add;\n"
        "  Fields := TQzChartDataFields.Create(T); Fields.YValues := 'QTY';\n"
        "  List := TQzChartTemplatesItems.Create(Charts); List.Add; List[0] := T;\n"
        "  Result := (Fields.Owner = T) and (List.Owner = Charts) and (TQzChartLegend.Create(T).Owner = T) and\n"
        "    (TQzChartMarks.Create(T).Owner = T) and (List.Count = 1) end;\n"
        "function BadStyle; begin Charts.Templates[0].Style := 9 end;\n"
        "function BadIndex; begin Result := List[3] end;\n"

        "function Orphan; begin Fields.XValues := 'X'; Result := not Assigned(Fields.Owner) end;\n"));
    EXPECT_TRUE(Call("Make").ToBool());
    EXPECT_FALSE(Error("BadStyle").isEmpty());
    // The list holds one item, so index 3 is out of range, and the script sees the list's own
    // message with the index in it.
    EXPECT_EQ(Error("BadIndex"), QStringLiteral("List index out of bounds (3)"));
    // The template a script's data fields belong to goes: they live on without an owner.
    charts.Templates().Delete(0);
    // The script can still write to the fields object, and its owner reads as nil instead of
    // pointing to the deleted template.
    EXPECT_TRUE(Call("Orphan").ToBool());
}

TEST_F(ClientBind, SpeedFormRunsModallyAndShowsItsWindow) {
    QWidget form;
    auto* speed = new TSpeedForm(&form);
    // The edit is placed in the speed form's scroll box, as a control laid out on the dialog would
    // be, so it can be focused once the window is shown.
    auto* edit = new QLineEdit(speed->ScrollBox());
    m_scripter.AddObjectToScript(HandleOf(speed, QStringLiteral("TSpeedForm")), QStringLiteral("SpeedForm1"));
    // A Qt line edit has no script class of its own here, so it is presented as a general window
    // control.
    m_scripter.AddObjectToScript(HandleOf(edit, QStringLiteral("TWinControl")), QStringLiteral("Edit1"));
    Script(QStringLiteral(
        "function Run; begin SpeedForm1.Caption := 'Выбор'; Result := SpeedForm1.ShowModal end;\n"
        "function Shown; var Picture; begin SpeedForm1.Show; Picture := SpeedForm1.GetFormImage;\n"
        "  Result := (VarArrayHighBound(Picture, 1) > 0) and SpeedForm1.SetFocusedControl(Edit1) and\n"
        "    (SpeedForm1.Form.ClassName = 'TTaskBarForm') and (SpeedForm1.Style = dsWindow); SpeedForm1.Close end;\n"
        "function Hidden; begin SpeedForm1.Print; Result := VarIsEmpty(SpeedForm1.GetFormImage) and\n"
        "  not SpeedForm1.SetFocusedControl(Edit1) end;\n"));
    // Prepared before the call, because ShowModal returns only when the dialog ends; setting the
    // result from inside is what ends it.
    WhenModal([speed](QWidget*) { speed->SetModalResult(mrOk); });
    EXPECT_EQ(Call("Run").ToInt(), mrOk);
    // The caption that the script set stays on the speed form after its window has closed.
    EXPECT_EQ(speed->Caption(), U("Выбор"));
    // While the window is open, its picture has bytes, the edit accepts the focus, and Form reads
    // as a TTaskBarForm. The routine then closes the window itself.
    EXPECT_TRUE(Call("Shown").ToBool());
    // The window exists only while the form is shown: after Close there is none to return.
    EXPECT_EQ(speed->Form(), nullptr);
    // Without a window, Print passes without an error, the picture is empty and the focus call
    // returns False.
    EXPECT_TRUE(Call("Hidden").ToBool());
}

// The package named in the demo site's console ini is loaded and registered from there.
TEST_F(ClientBind, TheDemoSiteConsoleLoadsThePackage) {
    // The fixture has already loaded the package, so it is withdrawn first; otherwise the
    // registration checked below could be the fixture's and not the ini file's.
    UnloadScriptPackage();
    QFile file(QStringLiteral(VORNA_DEMO_SITE "/Bin/Cockpit.ini"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    TQzIniFile ini;
    ini.SetStrings(QString::fromUtf8(file.readAll()).split(u'\n'));
    ini.Initialize(false);
    ini.LoadPackages();
    bool found = false;
    for (const TPackageItem& item : ini.Packages())
        found = found || item.Name.contains(QLatin1String("clientbind"), Qt::CaseInsensitive);
    // The name is matched in part and without regard to case, so a file prefix or extension in the
    // ini does not matter.
    EXPECT_TRUE(found);
    EXPECT_TRUE(ScriptRegistry().IsPackageRegistered(QStringLiteral("ClientBind")));
    ini.UnLoadPackages();
    // Unloading through the ini must withdraw the package completely, which holds only because no
    // other reference to it is open at this point.
    EXPECT_FALSE(ScriptRegistry().IsPackageRegistered(QStringLiteral("ClientBind")));
    // Gives TearDown a loaded package to unload again.
    m_handle = LoadPackage(kPackage);
}

} // namespace
