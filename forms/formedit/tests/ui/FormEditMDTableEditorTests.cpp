// The table node editor on a demo site: option rows written to the node and read back equal, the
// rows that follow the table, the scripts and conditions pages with protection, and what OK
// refuses.

#include "FormEditSite.h"
#include "support/ModalDriver.h"

#include "formedit/frmEditMDNodeUnit.h"
#include "formedit/frmMDColumnsPage.h"
#include "formedit/frmMDTableEdUnit.h"

#include <DemoCatalog.h>
#include <catalog/MDTrees.h>
#include <catalog/QzContentsRoot.h>
#include <ctrlkit/QzPropertyGrid.h>

#include <widgets/FilterBuilder.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>

#include <functional>

namespace {

struct TRowValue {
    const char* row;
    const char* value;
};

// Every row the editor writes, with a value other than the demo's.
const TRowValue RowValues[] = {
    {"foViewStyle", "2"},       {"foFormCaption", "'Товар: ' + NAME"}, {"foOvrCaption", "Список"},
    {"foGridEdit", "1"},        {"foShowHeader", "1"},                 {"foGroupCols", "CATEGORY,UNIT"},
    {"foTaskPanel", "2"},       {"foPagesStyle", "3"},                 {"foTabs", "1"},
    {"foMulti", "1"},           {"foRunModal", "1"},                   {"foLookup", "1"},
    {"foHandler", "Goods2.pas"}, {"foHelp", "MD.chm:210"},             {"foAutoRefresh", "1"},
    {"foReadOnly", "1"},        {"foPerms", "1"},                      {"foEditRec", "0"},
    {"foInsRec", "1"},          {"foDelRec", "0"},                     {"foPostRec", "1"},
    {"foUndoPostRec", "1"},     {"foImpBind", "CATEGORY=ID"},          {"foCopyFrom", "1"},
    {"foCopySet", "NAME=NAME\nPRICE=PRICE"}, {"foKeyField", "ID"},    {"foIDField", "1"},
    {"edPartitionName", "Склад 'А'"}, {"foAllowBatches", "0"},
};

class MDTableEditor : public FormEditSite {
protected:
    void SetUp() override {
        FormEditSite::SetUp();
        catalog = MakeDemoCatalog();
    }

    TMDTableNode* Table(const TGUID& id) {
        return dynamic_cast<TMDTableNode*>(catalog->GetRootNode()->GetNodeByID(id));
    }

    // The dialog on a node as Edit opens it, without showing it.
    std::unique_ptr<TfrmEditMDNode> Open(TMDTableNode* node) {
        auto dialog = std::make_unique<TfrmEditMDNode>(catalog.get(), node, std::make_unique<TMDTableNode>());
        dialog->Prepare();
        return dialog;
    }

    static TfrmMDTableEd* EditorOf(TfrmEditMDNode& dialog) {
        auto* editor = qobject_cast<TfrmMDTableEd*>(dialog.Editor());
        if (!editor) ADD_FAILURE() << "not the table editor";
        return editor;
    }

    std::unique_ptr<TQzContents> catalog;
};

TEST_F(MDTableEditor, OptionRowsWrittenToTheNodeAndReadBackAreEqual) {
    TMDTableNode* goods = Table(DemoGoodsNode);
    ASSERT_NE(goods, nullptr);
    goods->SetTableOptions(goods->TableOptions() | tnoCustomForm);
    {
        auto dialog = Open(goods);
        TfrmMDTableEd* editor = EditorOf(*dialog);
        ASSERT_NE(editor, nullptr);
        for (const TRowValue& r : RowValues)
            editor->Row(QLatin1String(r.row))->SetText(QString::fromUtf8(r.value));
        dialog->WriteData();
    }
    EXPECT_EQ(goods->ViewStyle(), tvsGridOnly);
    EXPECT_EQ(goods->PagesStyle(), tpsRight);
    EXPECT_EQ(goods->LinksBar(), lnsRight);
    EXPECT_EQ(goods->TableOptions(), tnoDisableGridEdit | tnoShowHeader | tnoNavPages | tnoRefreshAfterSave |
                                         tnoReadOnly | tnoCopyToRecMode)
        << "no tnoCustomForm";
    EXPECT_EQ(goods->GetRunMode(), drmModal);
    EXPECT_TRUE(goods->GetAllowMultiInstance());
    EXPECT_EQ(goods->UseOptions(), useAsDictionary | usePermissions);
    EXPECT_EQ(goods->UserRights(), urtInsert | urtPost | urtUndoPost);
    EXPECT_EQ(goods->ScriptFile(), QStringLiteral("Goods2.pas"));
    EXPECT_EQ(goods->GetHelpReference(), QStringLiteral("MD.chm:210"));
    EXPECT_EQ(goods->GetStrProp(tsCaptionExpr), QStringLiteral("'Товар: ' + NAME"));
    EXPECT_EQ(goods->GetStrProp(tsPartition), QStringLiteral("Склад 'А'"));
    EXPECT_EQ(goods->GetStrProp(tsSecondField), QStringLiteral("ID")) << "the identifier is the key";
    EXPECT_EQ(goods->GroupFields(), QStringLiteral("CATEGORY,UNIT"));
    EXPECT_EQ(goods->ImportBindMap(), QStringLiteral("CATEGORY=ID"));
    EXPECT_EQ(goods->CopyFieldMap()->Count(), 2);
    // The statements came with the write.
    EXPECT_TRUE(goods->CommandText().startsWith(QStringLiteral("SELECT \r\n  D.ID "))) << goods->CommandText().toStdString();
    EXPECT_FALSE(goods->CommandText().contains(QStringLiteral("PARTITION"))) << "goods has no partitions";
    EXPECT_EQ(goods->GetStrProp(tsDeleteSQL), QStringLiteral("DELETE FROM goods  WHERE ID = :ID;"));

    auto again = Open(goods);
    TfrmMDTableEd* editor = EditorOf(*again);
    ASSERT_NE(editor, nullptr);
    for (const TRowValue& r : RowValues)
        EXPECT_EQ(QString(editor->Row(QLatin1String(r.row))->Text()).replace(QStringLiteral("\r\n"), QStringLiteral("\n")),
                  QString::fromUtf8(r.value))
            << r.row;

    // Unchecking the copy switch clears the targets; unchecking the identifier clears string 3.
    editor->Row(QStringLiteral("foCopyFrom"))->SetText(QStringLiteral("0"));
    editor->Row(QStringLiteral("foIDField"))->SetText(QStringLiteral("0"));
    again->WriteData();
    EXPECT_EQ(goods->CopyFieldMap()->Count(), 0);
    EXPECT_TRUE(goods->GetStrProp(tsSecondField).isEmpty());
}

TEST_F(MDTableEditor, TheRowsFollowTheTable) {
    TMDTableNode* goods = Table(DemoGoodsNode);
    goods->SetStrProp(tsKeyField, QString());
    goods->SetUseOptions(usePostings);
    goods->SetUserRights(urtEdit);
    auto dialog = Open(goods);
    TfrmMDTableEd* editor = EditorOf(*dialog);
    ASSERT_NE(editor, nullptr);
    // goods: no posting, key ID. The posting rows are hidden and store "no journals, may post".
    EXPECT_EQ(editor->Row(QStringLiteral("foKeyField"))->Text(), QStringLiteral("ID")) << "an empty key is filled";
    EXPECT_TRUE(editor->Row(QStringLiteral("foKeyField"))->Values().contains(QStringLiteral("PRICE")));
    for (const char* row : {"foAllowBatches", "foBatchProc", "foPostRec", "foUndoPostRec"})
        EXPECT_FALSE(editor->Row(QLatin1String(row))->Visible()) << row;
    dialog->WriteData();
    EXPECT_EQ(goods->UseOptions() & usePostings, 0);
    EXPECT_EQ(goods->UserRights(), urtEdit | urtPost | urtUndoPost);

    // receipts: posting and a GUID key; a key already set stays.
    editor->Row(QStringLiteral("foKeyField"))->SetText(QStringLiteral("GOODS"));
    editor->edtDbTableName()->setCurrentText(QStringLiteral("receipts"));
    EXPECT_EQ(static_cast<TMDTableNode*>(dialog->EditNode())->GetStrProp(tsDBTable), QStringLiteral("receipts"));
    EXPECT_EQ(editor->Row(QStringLiteral("foKeyField"))->Text(), QStringLiteral("GOODS"));
    EXPECT_EQ(editor->Row(QStringLiteral("foIDField"))->Text(), QStringLiteral("1"));
    for (const char* row : {"foAllowBatches", "foBatchProc", "foPostRec", "foUndoPostRec"})
        EXPECT_TRUE(editor->Row(QLatin1String(row))->Visible()) << row;
    EXPECT_TRUE(editor->Row(QStringLiteral("foKeyField"))->Values().contains(QStringLiteral("POSTID")));

    // A table the list does not hold leaves the rows as they were.
    editor->edtDbTableName()->setCurrentText(QStringLiteral("nosuch"));
    EXPECT_TRUE(editor->Row(QStringLiteral("foAllowBatches"))->Visible());
    EXPECT_TRUE(editor->Row(QStringLiteral("foKeyField"))->Values().contains(QStringLiteral("POSTID")));

    // The picker "Таблицы БД" sets the field and string 0.
    TfrmMDTableEd::PickDBTableHook = [](const QStringList& names) { return int(names.indexOf(QStringLiteral("customers"))); };
    editor->PickDBTable();
    TfrmMDTableEd::PickDBTableHook = nullptr;
    EXPECT_EQ(editor->edtDbTableName()->currentText(), QStringLiteral("customers"));
    EXPECT_EQ(goods->GetStrProp(tsDBTable), QStringLiteral("goods")) << "the catalog node waits for OK";
    EXPECT_EQ(static_cast<TMDTableNode*>(dialog->EditNode())->GetStrProp(tsDBTable), QStringLiteral("customers"));
}

TEST_F(MDTableEditor, ScriptsAndConditionsPagesGenerateAndProtectionKeepsAHandEdit) {
    TMDTableNode* goods = Table(DemoGoodsNode);
    auto dialog = Open(goods);
    TfrmMDTableEd* editor = EditorOf(*dialog);
    ASSERT_NE(editor, nullptr);

    // A select condition with a literal holding a quote.
    editor->PageControl()->setCurrentWidget(editor->tshConditions());
    TFilterCondition begins;
    begins.FieldName = QStringLiteral("D.NAME");
    begins.Template = ftTextBegins;
    begins.Value = QStringLiteral("д'А");
    editor->FltBld().AddItem();
    editor->FltBld().SetItem(0, begins);

    // The scripts page shown first shows the SELECT, freshly generated with the condition.
    editor->PageControl()->setCurrentWidget(editor->tshScripts());
    EXPECT_EQ(editor->ScriptKind(), 0);
    EXPECT_TRUE(editor->lblScriptProblem()->isHidden()) << editor->lblScriptProblem()->text().toStdString();
    const QString select = editor->memScript()->toPlainText();
    EXPECT_TRUE(select.contains(QStringLiteral("FROM   goods D"))) << select.toStdString();
    EXPECT_TRUE(select.contains(QStringLiteral("WHERE (D.NAME LIKE 'д''А%')"))) << select.toStdString();
    EXPECT_TRUE(select.endsWith(QStringLiteral("ORDER BY  D.NAME ASC"))) << select.toStdString();

    // A hand edit of the UPDATE, protected, survives the next generation; the others follow.
    editor->cmbScriptType()->setCurrentIndex(2);
    EXPECT_TRUE(editor->memScript()->toPlainText().startsWith(QStringLiteral("UPDATE goods SET   CATEGORY = :CATEGORY")));
    const QString hand = QStringLiteral("UPDATE goods SET QTY = :QTY WHERE ID = :ID;");
    editor->memScript()->setPlainText(hand);
    editor->chbProtectScript()->setChecked(true);
    editor->PageControl()->setCurrentWidget(editor->tshOptions());
    EXPECT_EQ(dialog->HelpContext(), 205);
    dialog->WriteData();
    EXPECT_EQ(goods->GetStrProp(tsUpdateSQL), hand);
    EXPECT_EQ(goods->ProtectSQLKinds(), pskUpdate);
    EXPECT_EQ(QString(goods->CommandText()).remove(u'\r'), select) << "generated again alike";
    EXPECT_FALSE(goods->ConditionsData().isEmpty());
    EXPECT_TRUE(goods->UpdConditionsData().isEmpty());

    // The conditions come back with the node.
    auto again = Open(goods);
    EXPECT_EQ(EditorOf(*again)->FltBld().Items().size(), 1u);
    EXPECT_EQ(EditorOf(*again)->FltBld().Items()[0].Value, QStringLiteral("д'А"));
}

// "Сгенерировать", "Применить" and OK refuse a missing setting with one message, which shows the
// page of the setting, and nothing is written.
TEST_F(MDTableEditor, AMissingSettingIsRefusedAlikeByGenerateApplyAndOk) {
    const QByteArray before = CatalogBytes(*catalog);
    const struct {
        const char* what;
        std::function<void(TfrmMDTableEd&)> change;
        QString message;
        const char* page;
    } cases[] = {
        {"no key field",
         [](TfrmMDTableEd& editor) { editor.Row(QStringLiteral("foKeyField"))->SetText(QString()); },
         QStringLiteral("Укажите ключевое поле таблицы."), "tshOptions"},
        {"a key field the table has not",
         [](TfrmMDTableEd& editor) { editor.Row(QStringLiteral("foKeyField"))->SetText(QStringLiteral("NOPE")); },
         QStringLiteral("Ключевое поле \"NOPE\" не найдено в таблице \"goods\"."), "tshOptions"},
        {"a table the connection has not",
         [](TfrmMDTableEd& editor) { editor.edtDbTableName()->setCurrentText(QStringLiteral("nosuch")); },
         QStringLiteral("Таблица \"nosuch\" не найдена в базе данных \"DEMO\"."), "tshGeneral"},
        {"a lookup without its key",
         [](TfrmMDTableEd& editor) {
             editor.tshColumns()->SetCurrentIndex(1);
             editor.tshColumns()->Row(QStringLiteral("LookupKeyField"))->SetText(QString());
         },
         QStringLiteral("Колонка \"Категория\": не указано ключевое поле источника строк \"Категории товаров\"."),
         "tshColumns"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TQzDialogAnswerScope answers({TQzDialogAnswer::Enter(), TQzDialogAnswer::Enter(), TQzDialogAnswer::Enter(),
                                      TQzDialogAnswer::Enter()});
        bool stayedOpen = false;
        QString shown;
        QString shownOnPage;
        WhenModal([&c, &stayedOpen, &shown, &shownOnPage](QWidget* window) {
            auto* dialog = qobject_cast<TfrmEditMDNode*>(window);
            if (!dialog) return;
            auto* editor = qobject_cast<TfrmMDTableEd*>(dialog->Editor());
            c.change(*editor);
            editor->Row(QStringLiteral("foReadOnly"))->SetText(QStringLiteral("1"));
            editor->PageControl()->setCurrentWidget(editor->tshScripts());
            // Showing the page asks nothing: the page itself says why its statements are old.
            shownOnPage =
                editor->lblScriptProblem()->isVisible() ? editor->lblScriptProblem()->text() : QString();
            editor->GenerateScripts();
            PressButton(window, QStringLiteral("Применить"));
            PressButton(window, QStringLiteral("OK"));
            QCoreApplication::sendPostedEvents(window, QEvent::MetaCall);
            stayedOpen = window->isVisible();
            shown = editor->PageControl()->currentWidget()->objectName();
            PressButton(window, QStringLiteral("Отмена"));
        });
        EXPECT_FALSE(TfrmEditMDNode::Edit(Table(DemoGoodsNode)));
        EXPECT_TRUE(stayedOpen);
        EXPECT_EQ(shown, QLatin1String(c.page));
        QStringList texts;
        for (const auto& request : answers.Requests())
            texts << request.Text;
        EXPECT_EQ(shownOnPage.toStdString(),
                  QString(QStringLiteral("Скрипты не сгенерированы: ") + c.message).toStdString());
        // "Сгенерировать", "Применить" and OK.
        ASSERT_EQ(texts.size(), 3) << texts.join(u'|').toStdString();
        for (const QString& text : texts)
            EXPECT_EQ(text.toStdString(), c.message.toStdString());
        EXPECT_EQ(CatalogBytes(*catalog), before);
    }
}

} // namespace
