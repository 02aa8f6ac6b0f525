// The browser's runs over many rows of the goods' window, on rows of the test's own (no server):
// a replacement and an import show their progress every 100 rows, and an import into the script
// window writes a readable INSERT statement for each row whose key the window has not got, with
// its texts quoted, keeps the window's rows as they were, and adds the rows themselves only when
// the script is applied; a key comes in once, whatever its kind in the source; an import that
// fails part-way leaves none of its rows.

#include "formrun/frmMDBrowser.h"

#include <DemoCatalog.h>
#include <catalog/MDTrees.h>
#include <catalog/QzContents.h>
#include <catalog/QzContentsRoot.h>
#include <coreui/QzDialogAnswers.h>
#include <dataclient/QzADOClient.h>
#include <dataset/Fields.h>
#include <sqldb/ADORecordset.h>

#include <functional>
#include <gtest/gtest.h>

namespace {

QString Q(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Goods of IDs from..to with the goods' stock fields; `name` names each.
void FillGoods(TQzADOClientDataSet& rows, int from, int to, const std::function<QString(int)>& name) {
    rows.SetAppServerMode(false);
    rows.FieldDefs().Add(Q("ID"), TFieldType::ftInteger);
    rows.FieldDefs().Add(Q("CATEGORY"), TFieldType::ftInteger);
    rows.FieldDefs().Add(Q("NAME"), TFieldType::ftString, 80);
    rows.FieldDefs().Add(Q("UNIT"), TFieldType::ftString, 10);
    rows.FieldDefs().Add(Q("PRICE"), TFieldType::ftFloat);
    rows.FieldDefs().Add(Q("QTY"), TFieldType::ftInteger);
    rows.FieldDefs().Add(Q("W"), TFieldType::ftInteger);
    rows.CreateDataSet();
    for (int id = from; id <= to; ++id)
        rows.AppendRecord({Variant(id), Variant(id % 9 + 1), Variant(name(id)), Variant(Q("шт")),
                           Variant(10.0 + id), Variant(id % 50), Variant(2)});
}

QString Plain(int id) {
    return Q("Товар %1").arg(id);
}

class MDBrowserRowRuns : public ::testing::Test {
protected:
    MDBrowserRowRuns() : catalog(MakeDemoCatalog()) {
        auto& goods = *static_cast<TMDTableNode*>(catalog->GetRootNode()->GetNodeByID(DemoGoodsNode));
        form.SetupNodeForm(goods, *goods.Params(), {});
        form.Import().OnReplaceProgress = [this](const QString& caption) { captions << caption; };
    }

    // The window shows goods from..to.
    void Show(int from, int to) {
        TQzADOClientDataSet rows;
        FillGoods(rows, from, to, Plain);
        // As a provider sends them: rows the database holds, none of them pending.
        rows.UpdateBatch();
        form.cdsMDBrowser().SetAppServerMode(false);
        form.cdsMDBrowser().SetRecordset(TADORecordset::Unmarshal(rows.Recordset()->Marshal(false)));
    }

    std::unique_ptr<TQzContents> catalog;
    TfrmMDBrowser form;
    QStringList captions;
};

TEST_F(MDBrowserRowRuns, ReplaceAndImportShowTheirProgressEveryHundredRows) {
    Show(1, 250);
    form.Import().ReplaceValues().Formulas = {Q("QTY=QTY+1")};
    {
        TQzDialogAnswerScope answers({TQzDialogAnswer::Press(Q("Да"))});
        ASSERT_TRUE(form.Import().ReplaceItemValues(*form.Items().GetItem(0), afmFromBuffer, Q("Замена..."),
                                                    QString(), false));
    }
    EXPECT_EQ(captions,
              QStringList({Q("Обработано 100 записей из 250"), Q("Обработано 200 записей из 250")}));
    EXPECT_EQ(form.cdsMDBrowser().GetChangeCount(), 250);

    captions.clear();
    Show(1000, 1000);
    TQzADOClientDataSet source;
    FillGoods(source, 1, 250, Plain);
    EXPECT_EQ(form.Import().ImportSourceRows(form.cdsMDBrowser(), source, Q("Поставщик")), 250);
    // The import's caption has two blanks before the total.
    EXPECT_EQ(captions,
              QStringList({Q("Обработано 100 записей из  250"), Q("Обработано 200 записей из  250")}));
    EXPECT_EQ(form.cdsMDBrowser().RecordCount(), 251);
}

TEST_F(MDBrowserRowRuns, AnImportIntoTheScriptWritesStatementsForNewKeysOnly) {
    Show(1, 50);
    TQzADOClientDataSet source;
    FillGoods(source, 1, 150, [](int id) { return id == 51 ? Q("Ручка 'особая' 100%") : Plain(id); });
    TQzADOClientDataSet& goods = form.cdsMDBrowser();
    EXPECT_EQ(form.Import().ImportSourceRows(goods, source, Q("Поставщик"), impGenScript), 100);
    const QStringList& script = form.Import().ImportScript();
    ASSERT_EQ(script.size(), 100);
    EXPECT_EQ(script.front(), Q("insert into goods (ID, CATEGORY, NAME, UNIT, PRICE, QTY, W) "
                                "values (51, 7, 'Ручка ''особая'' 100%', 'шт', 61, 1, 2)"));
    EXPECT_TRUE(script.back().startsWith(
        Q("insert into goods (ID, CATEGORY, NAME, UNIT, PRICE, QTY, W) values (150,")))
        << script.back().toStdString();
    EXPECT_EQ(goods.RecordCount(), 50) << "the statements are for reading: the window's rows stay";
    EXPECT_EQ(goods.GetChangeCount(), 0);
    EXPECT_EQ(form.Import().ApplyFieldsMode, afmNone);

    // Applied, the rows themselves become new rows of the window, to go to the server as rows.
    EXPECT_EQ(form.Import().ApplyImportScript(), 100);
    EXPECT_TRUE(form.Import().ImportScript().isEmpty());
    EXPECT_EQ(goods.RecordCount(), 150);
    EXPECT_EQ(goods.GetChangeCount(), 100);
    ASSERT_TRUE(goods.Locate(Q("ID"), Variant(51)));
    EXPECT_EQ(goods.FieldByName(Q("NAME"))->AsString(), Q("Ручка 'особая' 100%"));
    EXPECT_EQ(form.Import().ApplyImportScript(), 0) << "applied once";
}

TEST_F(MDBrowserRowRuns, AKeyIsImportedOnceWhateverItsKindInTheSource) {
    TQzADOClientDataSet& goods = form.cdsMDBrowser();
    {
        SCOPED_TRACE("whole-number keys, 8 twice");
        Show(1, 5);
        TQzADOClientDataSet source;
        FillGoods(source, 4, 8, Plain);
        source.AppendRecord({Variant(8), Variant(1), Variant(Q("Повтор")), Variant(Q("шт")), Variant(1.0),
                             Variant(1), Variant(2)});
        EXPECT_EQ(form.Import().ImportSourceRows(goods, source, Q("Поставщик")), 3);
        ASSERT_TRUE(goods.Locate(Q("ID"), Variant(8)));
        EXPECT_EQ(goods.FieldByName(Q("NAME"))->AsString(), Plain(8));
    }
    {
        SCOPED_TRACE("text keys against whole numbers");
        Show(1, 5);
        TQzADOClientDataSet source;
        source.SetAppServerMode(false);
        source.FieldDefs().Add(Q("ID"), TFieldType::ftString, 10);
        source.FieldDefs().Add(Q("NAME"), TFieldType::ftString, 80);
        source.CreateDataSet();
        for (const char* id : {"3", "7", "7"})
            source.AppendRecord({Variant(Q(id)), Variant(Q("Новый"))});
        EXPECT_EQ(form.Import().ImportSourceRows(goods, source, Q("Поставщик")), 1);
        EXPECT_EQ(goods.RecordCount(), 6);
    }
}

TEST_F(MDBrowserRowRuns, AnImportThatFailsPartWayLeavesNoRowBehind) {
    Show(1000, 1000);
    TQzADOClientDataSet source;
    FillGoods(source, 1, 250, Plain);
    // The seventh row's quantity cannot be worked out.
    form.Items().GetItem(0)->CalcFields().Add(Q("QTY=QTY div (QTY - 7)"));
    TQzADOClientDataSet& goods = form.cdsMDBrowser();
    for (const bool editedBefore : {false, true}) {
        SCOPED_TRACE(editedBefore ? "an edit pending before" : "nothing pending before");
        if (editedBefore) {
            goods.Edit();
            goods.FieldByName(Q("NAME"))->SetAsString(Q("Переименован"));
            goods.Post();
        }
        const QByteArray pending = goods.ChangePacket();
        EXPECT_THROW(form.Import().ImportSourceRows(goods, source, Q("Поставщик")), Exception);
        EXPECT_EQ(goods.RecordCount(), 1);
        // What a save sends is what it sent before the import.
        EXPECT_EQ(goods.ChangePacket(), pending);
        if (!editedBefore) EXPECT_EQ(goods.GetChangeCount(), 0);
        EXPECT_EQ(goods.State(), TDataSetState::dsBrowse);
        EXPECT_EQ(form.Import().ApplyFieldsMode, afmNone);
    }
    EXPECT_EQ(goods.FieldByName(Q("NAME"))->AsString(), Q("Переименован")) << "the user's edit stays";
}

} // namespace
