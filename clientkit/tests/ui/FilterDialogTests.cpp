// The filter dialog on the offscreen platform, opened by the form event handler's filter action:
// applying while the dialog stays open, cancelling after applying, the saved conditions of the
// datasets order, the not-equal texts, and named filters kept in "filters.ini".

#include "clientkit/QzFilterDialog.h"
#include "clientkit/QzFormEventHandler.h"
#include "support/ClientSite.h"

#include <dataclient/QzADOClient.h>

#include <coreui/ModalResults.h>
#include <coreui/QzButton.h>
#include <coreui/QzDialogAnswers.h>

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Finds a button by its exact caption and passes over hidden ones, so a caption shared with a
// button that is not on show still finds the right one.
TCustomQzButton* Button(QWidget* window, const QString& caption) {
    for (TCustomQzButton* b : window->findChildren<TCustomQzButton*>())
        if (b->text() == caption && b->isVisible()) return b;
    ADD_FAILURE() << "no button " << caption.toStdString();
    return nullptr;
}

// The value is in lower case while the stored name is "Петров". With cfoIgnoreCase the condition
// leaves out that person and 3 of 4 remain; without it the two texts differ and all 4 stay.
TFilterCondition NotPetrov(std::uint8_t options = 0) {
    TFilterCondition c;
    c.FieldName = U("NAME");
    c.Template = ftTextNotEqual;
    c.Value = U("петров");
    c.Options = options;
    return c;
}

// Replaces whatever the builder holds. AddItem appends an entry and SetItem then fills the last
// index, so the order of the list is kept; an empty list just clears the builder.
void SetConditions(TQzFormFilterDialog* dialog, const std::vector<TFilterCondition>& items) {
    TFilterBuilder& builder = dialog->PSCFltBld();
    builder.ClearItems();
    for (const TFilterCondition& c : items) {
        builder.AddItem();
        builder.SetItem(int(builder.Items().size()) - 1, c);
    }
}

struct FilterForm : ::testing::Test {
    TOwnAppData appData;
    TSqliteSite site;
    // Members are destroyed in reverse order, so the form goes before this dataset, and the
    // dataset before the site that serves it.
    std::unique_ptr<TClientDataSet> persons = site.OpenPersons(QStringLiteral("cdsPersons"));
    QWidget form;
    TQzFormEventHandler* handler = new TQzFormEventHandler(&form);
    TQzDataSetsOrderItem* item = handler->DataSetsOrder().AddEx(persons.get(), DefaultDSOItemOptions,
                                                                DefaultDSOHandledActions, U("Сотрудники"));
    TADODataSet table;
    TDataSource notesSource;

    void SetUp() override {
        handler->Loaded();
        TDataSource* source = handler->GetExistsDataSource(persons.get());
        // No data control on this form could tell the handler its dataset, so the event names the
        // source. The pointer is captured by value because the local variable ends with SetUp.
        handler->OnGetDataSource = [source](TQzFormEventHandler&, TDataSource*& s) { s = source; };
    }

    // Opens the dialog through the filter action and runs `inDialog` in it.
    void InDialog(const std::function<void(TQzFormFilterDialog*)>& inDialog) {
        // Registered before the action runs, because the action opens the modal dialog and does
        // not return until it is closed.
        WhenModal([&](QWidget* w) {
            auto* dialog = qobject_cast<TQzFormFilterDialog*>(w);
            if (!dialog) {
                ADD_FAILURE() << "not the filter dialog";
                // An unexpected window is closed as well, or its modal loop would keep the test
                // waiting.
                w->close();
                return;
            }
            inDialog(dialog);
            // A body that pressed neither OK nor Cancel leaves the dialog open; closing it here
            // lets the action return.
            if (dialog->ModalResult() == mrNone) dialog->close();
        });
        handler->DoActionExecute(actApplyFilter);
    }
    // Saves the dialog's conditions under a name typed into the name prompt.
    static void SaveAs(TQzFormFilterDialog* dialog, const QString& name) {
        // The name prompt is modal too, so its answer is prepared before the click that opens it.
        WhenModal(
            [name](QWidget* prompt) {
                prompt->findChild<QLineEdit*>()->setText(name);
                Button(prompt, U("OK"))->click();
            },
            dialog);
        dialog->sbSaveAs()->click();
    }
    // Makes `notes` an ADO client dataset of the persons' provider and the form's current dataset.
    void ShowAdoPersons(TQzADOClientDataSet& notes) {
        // The clone is taken from an open table. The table and the data source are fixture members
        // and outlive `notes`, which belongs to the calling test.
        table.SetConnection(&site.Db());
        table.SetCommandText(U("select * from person"));
        table.Open();
        notes.CloneCursor(table, TADOLockType::ltUnspecified);
        notes.SetProviderName(U("pvdPerson"));
        notesSource.SetDataSet(&notes);
        // Takes the place of the event set in SetUp, so the next dialog opens on `notes` instead
        // of `persons`.
        handler->OnGetDataSource = [this](TQzFormEventHandler&, TDataSource*& s) { s = &notesSource; };
    }
    QStringList PickList(TQzFormFilterDialog* dialog) {
        QStringList names;
        for (int i = 0; i < dialog->edFltSelect()->count(); ++i)
            names << dialog->edFltSelect()->itemText(i);
        return names;
    }
};

TEST_F(FilterForm, ApplyKeepsTheDialogOpenAndCancelKeepsTheFilter) {
    bool openAfterApply = false;
    int shownAfterApply = 0;
    QByteArray savedAfterApply;
    InDialog([&](TQzFormFilterDialog* dialog) {
        EXPECT_EQ(dialog->windowTitle(), U("Настройка фильтра"));
        SetConditions(dialog, {NotPetrov(cfoIgnoreCase)});
        Button(dialog, U("Применить"))->click();
        // The state is copied out while the dialog is open; the checks on it come after the action
        // has returned.
        openAfterApply = dialog->isVisible();
        shownAfterApply = persons->RecordCount();
        savedAfterApply = item->FilterStream();
        // Emptying the conditions before cancelling gives Cancel something to throw away. The
        // filter and the saved stream must both stay as Apply left them.
        SetConditions(dialog, {});
        Button(dialog, U("Отмена"))->click();
    });
    EXPECT_TRUE(openAfterApply);
    EXPECT_EQ(shownAfterApply, 3);
    EXPECT_FALSE(savedAfterApply.isEmpty());
    EXPECT_TRUE(persons->Filtered());
    EXPECT_EQ(persons->Filter(), U("UPPER(NAME) <> UPPER('петров')"));
    EXPECT_EQ(persons->RecordCount(), 3);
    EXPECT_EQ(item->FilterStream(), savedAfterApply);
}

TEST_F(FilterForm, TheDialogReopensWithTheConditionsStillApplied) {
    InDialog([&](TQzFormFilterDialog* dialog) {
        SetConditions(dialog, {NotPetrov()});
        Button(dialog, U("OK"))->click();
    });
    EXPECT_EQ(persons->Filter(), U("NAME <> 'петров'"));
    // Starts at 0, and at 1 for the second round below, so a dialog that never opened cannot pass
    // for the expected count.
    size_t reopened = 0;
    InDialog([&](TQzFormFilterDialog* dialog) { reopened = dialog->PSCFltBld().Items().size(); });
    EXPECT_EQ(reopened, 1u);

    handler->DoActionExecute(actDelFilter);
    reopened = 1;
    InDialog([&](TQzFormFilterDialog* dialog) { reopened = dialog->PSCFltBld().Items().size(); });
    EXPECT_EQ(reopened, 0u);
}

TEST_F(FilterForm, NotEqualOnTextsFollowsIgnoreCaseAndTheSourceFlags) {
    TFilterCondition c = NotPetrov();
    EXPECT_EQ(StringFieldNotEqualText(c, 0), U(":Field <> :Value"));
    // The source flag alone changes nothing. It only picks the function name, UCASE instead of
    // UPPER, once the condition ignores case.
    EXPECT_EQ(StringFieldNotEqualText(c, FilterSourceUCaseFlag), U(":Field <> :Value"));
    c.Options = cfoIgnoreCase;
    EXPECT_EQ(StringFieldNotEqualText(c, 0), U("UPPER(:Field) <> UPPER(:Value)"));
    EXPECT_EQ(StringFieldNotEqualText(c, FilterSourceUCaseFlag), U("UCASE(:Field) <> UCASE(:Value)"));

    QString text;
    InDialog([&](TQzFormFilterDialog* dialog) {
        // Set before the text is read, since the builder puts the function name in according to
        // its source flags.
        dialog->PSCFltBld().SetSourceFlags(FilterSourceUCaseFlag);
        SetConditions(dialog, {c});
        text = dialog->PSCFltBld().FilterText();
        Button(dialog, U("OK"))->click();
    });
    EXPECT_EQ(text, U("UCASE(NAME) <> UCASE('петров')"));
    // The client dataset must understand UCASE as well: the filter written with it still leaves
    // out one of the 4 persons.
    EXPECT_EQ(persons->RecordCount(), 3);
}

TEST_F(FilterForm, NamedFiltersLiveInFiltersIni) {
    TQzADOClientDataSet notes;
    ShowAdoPersons(notes);
    const QString name = U("Без Петрова");
    QByteArray state;
    InDialog([&](TQzFormFilterDialog* dialog) {
        EXPECT_EQ(dialog->SectionName(), U("_flt_pvdPerson"));
        EXPECT_TRUE(PickList(dialog).isEmpty());
        SetConditions(dialog, {NotPetrov(cfoIgnoreCase)});
        // Taken before saving, to be compared with the value in the file, which holds these bytes
        // as upper-case hex, two digits a byte.
        state = dialog->PSCFltBld().SaveToBytes();
        SaveAs(dialog, name);
        // The second save under the same name must replace the first, leaving one entry in the
        // list.
        SaveAs(dialog, name);
        EXPECT_EQ(PickList(dialog), QStringList{name});
        EXPECT_EQ(dialog->edFltSelect()->currentText(), name);
    });
    TMemIniFile ini(FiltersIniPath());
    EXPECT_EQ(ini.ReadString(U("_flt_pvdPerson"), name, QString()),
              QString::fromLatin1(state.toHex().toUpper()));

    InDialog([&](TQzFormFilterDialog* dialog) {
        ASSERT_EQ(PickList(dialog), QStringList{name});
        dialog->sbClear()->click();
        EXPECT_TRUE(dialog->PSCFltBld().Items().empty());
        dialog->edFltSelect()->setCurrentIndex(0);
        // Setting the index from code does not drop the list down or close it, so the handler of
        // the closing list is called directly. The conditions cleared above must then be back in
        // the builder.
        dialog->edFltSelectCloseUp(0);
        EXPECT_EQ(dialog->PSCFltBld().FilterText(), U("UPPER(NAME) <> UPPER('петров')"));
        // A name that would break the file is refused.
        TQzDialogAnswerScope answers({TQzDialogAnswer::Press(U("OK"))});
        // In an ini line the equals sign ends the key, so this name could not be read back as it
        // was typed. One message box is expected, and the list stays as it was.
        SaveAs(dialog, U("a=b"));
        ASSERT_EQ(answers.Requests().size(), 1u);
        EXPECT_EQ(PickList(dialog), QStringList{name});
        dialog->edFltSelect()->setCurrentIndex(0);
        // Deleting takes away the saved entry but not the conditions loaded from it: OK still
        // applies them to `notes`, while the file no longer has the name.
        dialog->sbDelete()->click();
        EXPECT_TRUE(PickList(dialog).isEmpty());
        Button(dialog, U("OK"))->click();
    });
    EXPECT_EQ(notes.Filter(), U("UPPER(NAME) <> UPPER('петров')"));
    EXPECT_FALSE(TMemIniFile(FiltersIniPath()).ValueExists(U("_flt_pvdPerson"), name));
}

// Named filters are kept for the ADO client datasets of forms and queries only, and only for one
// bound to a provider.
TEST_F(FilterForm, OtherDataSetsHaveNoNamedFilters) {
    TQzADOClientDataSet notes;
    ShowAdoPersons(notes);
    // Without a provider name there is nothing to name the section after, so this ADO dataset is
    // treated like the plain client dataset beside it.
    notes.SetProviderName(QString());
    for (TDataSet* dataSet : {static_cast<TDataSet*>(persons.get()), static_cast<TDataSet*>(&notes)}) {
        TDataSource source(dataSet);
        // The event refers to a data source that lives for one pass of the loop, so it is set anew
        // in each pass and the dialog is run inside it.
        handler->OnGetDataSource = [&](TQzFormEventHandler&, TDataSource*& s) { s = &source; };
        InDialog([&](TQzFormFilterDialog* dialog) {
            EXPECT_TRUE(dialog->SectionName().isEmpty());
            SetConditions(dialog, {NotPetrov()});
            dialog->sbSaveAs()->click(); // no prompt: nothing to save to
            Button(dialog, U("OK"))->click();
        });
        EXPECT_EQ(dataSet->RecordCount(), 4); // "петров" differs from "Петров"
    }
    EXPECT_FALSE(QFile::exists(FiltersIniPath()));
}

} // namespace
