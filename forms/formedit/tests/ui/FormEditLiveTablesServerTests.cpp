// The table node editor on a demo site whose database holds a table and a column the data
// dictionary does not describe: both are offered at once (the table in the picker, the fields to
// "Добавить все" and to the key field), the line under the table says what is not described, and
// the statements are made over them.

#include "FormEditSite.h"

#include "formedit/frmEditMDNodeUnit.h"
#include "formedit/frmMDColumnsPage.h"
#include "formedit/frmMDTableEdUnit.h"

#include <DemoCatalog.h>
#include <catalog/MDColumns.h>
#include <catalog/MDTrees.h>
#include <ctrlkit/QzPropertyGrid.h>
#include <dataclient/QzDBClient.h>
#include <dataset/Params.h>

#include <QComboBox>
#include <QLabel>
#include <algorithm>

namespace {

class FormEditLiveTables : public FormEditSite {
protected:
    void SetUp() override {
        FormEditSite::SetUp();
        if (HasFatalFailure()) return;
        Exec("create table suppliers (ID integer primary key, NAME varchar(80), CATEGORY integer)");
        Exec("alter table goods add BARCODE varchar(20)");
        catalog = MakeDemoCatalog();
    }

    // SQL of the administrator's, run by the server on the shop's connection.
    void Exec(const char* sql) {
        TParams params;
        params.CreateParam(TFieldType::ftString, QStringLiteral("_ExecSQL_"), TParamType::ptInput)
            ->SetAsString(QString::fromLatin1(sql));
        params.CreateParam(TFieldType::ftString, QStringLiteral("_DbConnection_"), TParamType::ptInput)
            ->SetAsString(QStringLiteral("DEMO"));
        Variant answer;
        ASSERT_TRUE(ExecAppServerProc(QStringLiteral("MD_SYSTEM"), QStringLiteral("MD_ExecSQL"), &params, answer))
            << answer.ToString().toStdString();
    }

    std::unique_ptr<TQzContents> catalog;
};

QStringList Items(const QComboBox& box) {
    QStringList items;
    for (int i = 0; i < box.count(); ++i)
        items << box.itemText(i);
    return items;
}

TEST_F(FormEditLiveTables, ATableAndAColumnTheDictionaryDoesNotDescribeAreOfferedAtOnce) {
    TfrmEditMDNode dialog(catalog.get(), nullptr, std::make_unique<TMDTableNode>());
    dialog.Prepare();
    auto* editor = qobject_cast<TfrmMDTableEd*>(dialog.Editor());
    ASSERT_NE(editor, nullptr);
    dialog.show();

    const QStringList tables = Items(*editor->edtDbTableName());
    EXPECT_TRUE(tables.contains(QStringLiteral("suppliers"), Qt::CaseInsensitive)) << tables.join(u' ').toStdString();
    EXPECT_EQ(std::count_if(tables.begin(), tables.end(),
                            [](const QString& t) { return t.compare(QStringLiteral("goods"), Qt::CaseInsensitive) == 0; }),
              1)
        << "a described table is listed once";
    EXPECT_TRUE(editor->lblUndescribed()->isVisible());
    EXPECT_TRUE(editor->lblUndescribed()->text().contains(QStringLiteral("\"suppliers\"")))
        << editor->lblUndescribed()->text().toStdString();

    // Another connection and back: the lists come again, and no table is chosen on the way (nor
    // its key taken).
    editor->edtDbConnection()->setCurrentText(QStringLiteral("NOSUCH"));
    editor->edtDbConnection()->setCurrentText(QStringLiteral("DEMO"));
    EXPECT_TRUE(editor->edtDbTableName()->currentText().isEmpty());
    EXPECT_TRUE(editor->Row(QStringLiteral("foKeyField"))->Text().isEmpty());
    EXPECT_TRUE(Items(*editor->edtDbTableName()).contains(QStringLiteral("suppliers"), Qt::CaseInsensitive));

    // "Добавить все" without a table, or with one the database has not, says so and adds nothing.
    {
        TQzDialogAnswerScope answers({TQzDialogAnswer::Enter(), TQzDialogAnswer::Enter()});
        editor->tshColumns()->AddAllColumns();
        editor->edtDbTableName()->setCurrentText(QStringLiteral("nosuch"));
        editor->tshColumns()->AddAllColumns();
        ASSERT_EQ(answers.Requests().size(), 2u);
        EXPECT_EQ(answers.Requests()[0].Text, QStringLiteral("Укажите таблицу БД."));
        EXPECT_EQ(answers.Requests()[1].Text, QStringLiteral("Таблица \"nosuch\" не найдена в базе данных \"DEMO\"."));
        EXPECT_EQ(editor->GetTableNode()->Columns()->Count(), 0);
    }

    // The new table: its fields for the key and for "Добавить все", the line about it.
    editor->edtDbTableName()->setCurrentText(tables.filter(QStringLiteral("suppliers"), Qt::CaseInsensitive).value(0));
    EXPECT_TRUE(editor->lblUndescribed()->text().startsWith(QStringLiteral("Таблица \"suppliers\" не описана")))
        << editor->lblUndescribed()->text().toStdString();
    QStringList keys = editor->Row(QStringLiteral("foKeyField"))->Values();
    for (QString& key : keys)
        key = key.toUpper();
    EXPECT_EQ(keys, (QStringList{QStringLiteral("ID"), QStringLiteral("NAME"), QStringLiteral("CATEGORY")}));
    editor->tshColumns()->AddAllColumns();
    const TMDColumns& columns = *editor->GetTableNode()->Columns();
    ASSERT_EQ(columns.Count(), 3);
    EXPECT_EQ(columns.Item(1)->Name().toUpper(), QStringLiteral("NAME"));
    EXPECT_EQ(columns.Item(1)->Caption(), columns.Item(1)->Name()) << "no caption described: the name";

    // OK needs the key; with it the statements go over the new table.
    editor->edtName()->setText(QStringLiteral("Поставщики"));
    editor->edtProviderName()->setText(QStringLiteral("Postavshiki"));
    EXPECT_EQ(editor->SettingsProblem().value_or(TTableScriptProblem{}).Message,
              QStringLiteral("Укажите ключевое поле таблицы."));
    editor->Row(QStringLiteral("foKeyField"))->SetText(editor->Row(QStringLiteral("foKeyField"))->Values().value(0));
    EXPECT_TRUE(editor->CloseQuery());
    EXPECT_TRUE(editor->GetTableNode()->CommandText().contains(QStringLiteral("suppliers"), Qt::CaseInsensitive));

    // A described table with a column of its own since: the column is offered, the line names it.
    editor->edtDbTableName()->setCurrentText(QStringLiteral("goods"));
    EXPECT_TRUE(editor->lblUndescribed()->text().contains(QStringLiteral("таблицы \"goods\"")))
        << editor->lblUndescribed()->text().toStdString();
    EXPECT_TRUE(editor->lblUndescribed()->text().contains(QStringLiteral("BARCODE"), Qt::CaseInsensitive));
    EXPECT_TRUE(editor->Row(QStringLiteral("foKeyField"))->Values().contains(QStringLiteral("BARCODE"), Qt::CaseInsensitive));

    // A described table as the dictionary has it: nothing is said.
    editor->edtDbTableName()->setCurrentText(QStringLiteral("categories"));
    EXPECT_FALSE(editor->lblUndescribed()->isVisible()) << editor->lblUndescribed()->text().toStdString();
    dialog.hide();
}

} // namespace
