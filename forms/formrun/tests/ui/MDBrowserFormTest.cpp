// The browser form over rows of its own (no server): the journal menu follows the node's journals
// and the user's rights, the record form's column list "_Cols_" picks and captions the columns,
// the additional caption goes to the header or the window's title, run parameters that hold
// objects stay out of the master's, and the read-only and grid-edit options reach the grid.

#include "formrun/DocFormView.h"
#include "formrun/frmMDBrowser.h"

#include <DemoCatalog.h>
#include <catalog/MDTrees.h>
#include <catalog/QzContents.h>
#include <catalog/QzContentsRoot.h>
#include <ctrlkit/QzDBGrid.h>
#include <dataclient/QzADOClient.h>
#include <dataset/Fields.h>
#include <sqldb/ADORecordset.h>
#include <widgets/BarManager.h>

#include <QAction>
#include <QLabel>
#include <gtest/gtest.h>

namespace {

// The literals, Cyrillic ones among them, are decoded as UTF-8 whatever the system's code page, so
// they compare equal to the captions the window returns.
QString Q(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Each test gets a fixture and a catalog of its own, so options, rights or captions changed on a
// node do not reach the next test. Within one test the cases of a loop share the same nodes and
// have to set again whatever an earlier case changed.
class MDBrowserForm : public ::testing::Test {
protected:
    MDBrowserForm() : catalog(MakeDemoCatalog()) {}

    // The cast is unchecked and the result is dereferenced at once: the id must be that of a table
    // node present in the catalog.
    TMDTableNode& Node(const TGUID& id) {
        return *static_cast<TMDTableNode*>(catalog->GetRootNode()->GetNodeByID(id));
    }

    // The receipts' rows, made here and given to the window as its provider gives them.
    static void FillReceipts(TfrmMDBrowser& form) {
        TQzADOClientDataSet rows;
        rows.SetAppServerMode(false);
        rows.FieldDefs().Add(Q("ID"), TFieldType::ftInteger);
        rows.FieldDefs().Add(Q("GOODS"), TFieldType::ftInteger);
        rows.FieldDefs().Add(Q("QTY"), TFieldType::ftInteger);
        rows.FieldDefs().Add(Q("OWNER"), TFieldType::ftString, 40);
        rows.FieldDefs().Add(Q("POSTID"), TFieldType::ftString, 38);
        rows.CreateDataSet();
        // The values go by position, in the order the fields were added above.
        rows.AppendRecord({Variant(1), Variant(2), Variant(10), Variant(Q("ivanova")), Variant(Q(""))});
        form.cdsMDBrowser().SetAppServerMode(false);
        // The rows pass through a marshalled packet, so the window gets a recordset built anew and
        // does not depend on the local data set, which ends with this method.
        form.cdsMDBrowser().SetRecordset(TADORecordset::Unmarshal(rows.Recordset()->Marshal(false)));
    }

    std::unique_ptr<TQzContents> catalog;
};

TEST_F(MDBrowserForm, TheJournalMenuFollowsTheJournalsAndTheRights) {
    const TUserRights all = AllUserRights;
    // Shown is the complete list: a command left out of it must be hidden. An open journal adds
    // three commands to the nine (properties, delete, close), making twelve. Without the posting
    // rights the four post and unpost commands go, leaving eight. Read-only also leaves eight, but
    // drops adding to a journal and making, deleting or closing one.
    const struct {
        const char* Case;
        bool Postings;
        TUserRights Rights;
        bool ReadOnly;
        bool JournalOpen;
        std::vector<TMDJournalCommand> Shown;
    } cases[] = {
        {"no journals: no menu", false, all, false, false, {}},
        {"every right, no journal open",
         true,
         all,
         false,
         false,
         {jcNewRecords, jcPost, jcPostAll, jcUnpostAll, jcRepostAll, jcSetOwner, jcOpenJournal,
          jcAddToJournal, jcNewJournal}},
        {"every right, a journal open",
         true,
         all,
         false,
         true,
         {jcNewRecords, jcPost, jcPostAll, jcUnpostAll, jcRepostAll, jcSetOwner, jcOpenJournal,
          jcAddToJournal, jcNewJournal, jcJournalProps, jcDeleteJournal, jcCloseJournal}},
        {"no posting rights",
         true,
         urtEdit | urtInsert | urtDelete,
         false,
         true,
         {jcNewRecords, jcSetOwner, jcOpenJournal, jcAddToJournal, jcNewJournal, jcJournalProps,
          jcDeleteJournal, jcCloseJournal}},
        {"read-only: nothing added",
         true,
         all,
         true,
         true,
         {jcNewRecords, jcPost, jcPostAll, jcUnpostAll, jcRepostAll, jcSetOwner, jcOpenJournal,
          jcJournalProps}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        TMDTableNode& receipts = Node(DemoReceiptsNode);
        // Both settings are written in every case because the node is shared by them all, and
        // before SetupNodeForm because the window works on its own copy of the node.
        receipts.SetUseOptions(c.Postings ? (usePostings | usePermissions) : usePermissions);
        receipts.SetUserRights(c.Rights);
        TfrmMDBrowser form;
        TMDNodeFormSetup setup;
        setup.ReadOnly = c.ReadOnly;
        form.SetupNodeForm(receipts, *receipts.Params(), setup);
        FillReceipts(form);
        // A post ID that is set is what stands for an open journal here. It has to be in place
        // before the menu is updated, as the update decides what shows.
        if (c.JournalOpen) form.Items().SetPostID(Q("{A3C52E10-7F4B-4D2A-9B61-5E0C8D7F1F01}"));
        form.Actions().UpdatePopupMenu();
        // The menu itself depends on the node's postings alone: it stays for a user without
        // posting rights and in a read-only window.
        EXPECT_EQ(form.Actions().JournalMenu()->IsShown(), c.Postings);
        // The loop casts the numbers from 0 up to the count, so a command added to the enumeration
        // is checked too and is expected hidden until a case lists it.
        for (int i = 0; i < MDJournalCommandCount; ++i) {
            const bool expected =
                std::find(c.Shown.begin(), c.Shown.end(), TMDJournalCommand(i)) != c.Shown.end();
            EXPECT_EQ(form.Actions().JournalAction(TMDJournalCommand(i))->isVisible(), expected)
                << form.Actions().JournalAction(TMDJournalCommand(i))->text().toStdString();
        }
        EXPECT_EQ(form.cdsMDBrowser().ReadOnly(), c.ReadOnly);
        EXPECT_EQ(form.dgrMDBrowser()->EditingEnabled(), !c.ReadOnly);
    }
}

TEST_F(MDBrowserForm, TheColumnListPicksAndCaptionsTheRecordFormsColumns) {
    TMDTableNode& goods = Node(DemoGoodsNode);
    TMDColumnItem& name = *goods.Columns()->ItemByName(Q("NAME"));
    TMDColumnItem& price = *goods.Columns()->ItemByName(Q("PRICE"));
    // A name counts only with an equals sign after it, in any letter case: "name=Товар" finds NAME
    // and renames it, "PRICE=" shows the column under its own caption. "NAME=" leaves PRICE out
    // and so hides it, while "NAME,PRICE" picks neither. With no parameter at all both columns
    // show.
    const struct {
        const char* Cols;
        bool NameShown;
        QString NameCaption;
        bool PriceShown;
    } cases[] = {
        {nullptr, true, name.Caption(), true},
        {"name=Товар,PRICE=", true, Q("Товар"), true},
        {"NAME=", true, name.Caption(), false},
        {"NAME,PRICE", false, name.Caption(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Cols ? c.Cols : "none");
        TQzParams params;
        // The list is added to a copy, so one case's "_Cols_" does not stay in the node's
        // parameters for the next.
        params.Assign(*goods.Params());
        if (c.Cols)
            params
                .CreateParamEx(TFieldType::ftString, Q("_Cols_"), QString(), QString(), poHidden,
                               TParamType::ptInput)
                ->SetAsString(Q(c.Cols));
        TfrmMDBrowser form;
        form.SetupNodeForm(goods, params, {});
        form.ApplyEnteredParams();
        EXPECT_EQ(form.CheckVisCond(&name), c.NameShown);
        EXPECT_EQ(form.GetColCaption(&name), c.NameCaption);
        EXPECT_EQ(form.CheckVisCond(&price), c.PriceShown);
    }
}

TEST_F(MDBrowserForm, TheAdditionalCaptionGoesToTheHeaderOrTheTitle) {
    TMDTableNode& goods = Node(DemoGoodsNode);
    {
        // The node does not show a header yet, so the addition goes before the window's caption
        // with a hyphen; clearing it must take the hyphen away too.
        TfrmMDBrowser form;
        TMDNodeFormSetup setup;
        setup.Caption = Q("Товары");
        form.SetupNodeForm(goods, *goods.Params(), setup);
        form.SetAdditionalCaption(Q("Ручка"));
        EXPECT_EQ(form.windowTitle(), Q("Ручка-Товары"));
        form.SetAdditionalCaption(QString());
        EXPECT_EQ(form.windowTitle(), Q("Товары"));
    }
    // The flag is added to the options already set, and before the second window takes its copy of
    // the node.
    goods.SetTableOptions(goods.TableOptions() | tnoShowHeader);
    TfrmMDBrowser form;
    form.SetupNodeForm(goods, *goods.Params(), {});
    // The window is never shown, so isVisible would be false for every child; isHidden tells the
    // widget's own state.
    EXPECT_FALSE(form.RecordForm().HeaderPanel()->isHidden());
    EXPECT_EQ(form.RecordForm().HeaderTitle()->text(), goods.GetText());
    EXPECT_TRUE(form.RecordForm().HeaderSubtitle()->isHidden());
    form.SetAdditionalCaption(Q("Ручка"));
    EXPECT_FALSE(form.RecordForm().HeaderSubtitle()->isHidden());
    EXPECT_EQ(form.RecordForm().HeaderSubtitle()->text(), Q("Ручка"));
    EXPECT_EQ(form.windowTitle(), goods.GetText());
}

TEST_F(MDBrowserForm, ObjectsInTheRunParametersNeverReachTheMaster) {
    TMDTableNode& goods = Node(DemoGoodsNode);
    TQzParams params;
    params.CreateParam(TFieldType::ftInteger, Q("LIMIT"), TParamType::ptInput)->SetAsInteger(5);
    // Declared before the form, the object outlives the window that is handed a parameter
    // referring to it.
    TQzParams items;
    params.CreateParam(TFieldType::ftUnknown, Q("_MDBrowserItems_"), TParamType::ptInput)
        ->SetValue(Variant::FromObject(&items));
    TfrmMDBrowser form;
    form.SetupNodeForm(goods, params, {});
    // LIMIT is the control: an ordinary parameter must get through, or the absence of the other
    // would prove nothing.
    EXPECT_NE(form.cdsMDBrowser().Params().FindParam(Q("LIMIT")), nullptr);
    EXPECT_EQ(form.cdsMDBrowser().Params().FindParam(Q("_MDBrowserItems_")), nullptr);
    EXPECT_NE(form.EnterParams().FindParam(Q("LIMIT")), nullptr);
    EXPECT_EQ(form.EnterParams().FindParam(Q("_MDBrowserItems_")), nullptr);
}

TEST_F(MDBrowserForm, TheGridTakesItsColumnsFromTheWindowsOwnCopyOfTheNode) {
    TMDTableNode& goods = Node(DemoGoodsNode);
    TfrmMDBrowser form;
    form.SetupNodeForm(goods, *goods.Params(), {});
    // The catalog's node changes after the window took its copy; the window's columns stay.
    goods.Columns()->ItemByName(Q("NAME"))->SetCaption(Q("Изменено в каталоге"));
    // The rows arrive only after the catalog's caption has changed, so a grid that looked in the
    // catalog when filled would show the new caption.
    TQzADOClientDataSet rows;
    rows.SetAppServerMode(false);
    for (const char* name : {"ID", "CATEGORY", "QTY", "W"})
        rows.FieldDefs().Add(Q(name), TFieldType::ftInteger);
    rows.FieldDefs().Add(Q("NAME"), TFieldType::ftString, 80);
    rows.FieldDefs().Add(Q("UNIT"), TFieldType::ftString, 10);
    rows.FieldDefs().Add(Q("PRICE"), TFieldType::ftFloat);
    rows.FieldDefs().Add(Q("PHOTO"), TFieldType::ftBlob);
    rows.CreateDataSet();
    // The four integers come first (ID 1, CATEGORY 1, QTY 5, W 2), then name, unit and price, and
    // a null photo.
    rows.AppendRecord({Variant(1), Variant(1), Variant(5), Variant(2), Variant(Q("Ручка")), Variant(Q("шт")),
                       Variant(10.5), Variant::Null()});
    form.cdsMDBrowser().SetAppServerMode(false);
    form.cdsMDBrowser().SetRecordset(TADORecordset::Unmarshal(rows.Recordset()->Marshal(false)));

    const TQzDBGrid& grid = *form.dgrMDBrowser();
    const int name = grid.ColumnOfField(Q("NAME"));
    // A negative index means the grid has no such column, so the test stops before using it.
    ASSERT_GE(name, 0);
    EXPECT_EQ(grid.Column(name).Caption, Q("Наименование"));
    const int photo = grid.ColumnOfField(Q("PHOTO"));
    EXPECT_TRUE(photo < 0 || !grid.Column(photo).Visible) << "the photo shows in the record form only";
}

TEST_F(MDBrowserForm, GridEditingFollowsTheDisableGridEditOption) {
    TMDTableNode& receipts = Node(DemoReceiptsNode);
    TfrmMDBrowser form;
    TMDNodeFormSetup setup;
    setup.DisableGridEdit = true;
    form.SetupNodeForm(receipts, *receipts.Params(), setup);
    FillReceipts(form);
    EXPECT_FALSE(form.cdsMDBrowser().ReadOnly()) << "the record form still edits";
    EXPECT_FALSE(form.dgrMDBrowser()->EditingEnabled());
    // Setting the field does not by itself update the grid; CheckDisableGridEdit applies the new
    // value to the window already open.
    form.DisableGridEdit = false;
    form.Saving().CheckDisableGridEdit();
    EXPECT_TRUE(form.dgrMDBrowser()->EditingEnabled());
}

} // namespace
