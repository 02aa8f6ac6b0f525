// The forms editor's windows on a screen of 1024x768 and on the test's own: the node edit dialog
// with the editor of each kind (every page of it, the inspectors' names whole), a new table form
// with the line about undescribed tables, the pickers of tables and fields, the posting procedures
// window, the expression editor and the pick-list values editor. Nothing clipped, nothing off the
// screen (support/WindowLayoutCheck.h says what is looked at). The screen of 1024x768 is the one
// of a copy of this program run with that screen.

#include "FormEditSite.h"

#include "formedit/PickListValues.h"
#include "formedit/frmMDColumnsPage.h"
#include "formedit/frmBatchProcUnit.h"
#include "formedit/frmEditMDNodeUnit.h"
#include "formedit/frmExprEditor.h"
#include "formedit/frmMDTableEdUnit.h"

#include "support/WindowLayoutCheck.h"

#include <DemoCatalog.h>
#include <catalog/MDTrees.h>
#include <catalog/QzContentsRoot.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

const char* const ScreenVariable = "VORNA_LAYOUT_SCREEN";

class FormEditWindowLayout : public FormEditSite {};

// The problems of the window, one a line.
std::string Problems(QWidget* window) {
    return CheckWindowLayout(window).join(u'\n').toStdString();
}

TEST_F(FormEditWindowLayout, NothingIsClipped) {
    const auto catalog = MakeDemoCatalog();
    auto* external = static_cast<TMDExternalViewNode*>(
        catalog->GetRootNode()->AddDocumentNode(nullptr, &TMDExternalViewNode::StaticClass(),
                                                QStringLiteral("Остатки на складах поставщика"), QString()));
    const struct {
        const char* name;
        TGUID node;
    } nodes[] = {{"table", DemoReceiptsNode},
                 {"view", DemoOrdersJournalNode},
                 {"procedure", DemoRepriceNode},
                 {"external view", external->ID()}};
    for (const auto& n : nodes) {
        SCOPED_TRACE(n.name);
        auto* node = dynamic_cast<TCustomMDDocumentNode*>(catalog->GetRootNode()->GetNodeByID(n.node));
        ASSERT_NE(node, nullptr);
        auto copy = std::unique_ptr<TCustomMDDocumentNode>(dynamic_cast<TCustomMDDocumentNode*>(
            GetClassByMDDocType(node->GetMDDocType())->Create().release()));
        TfrmEditMDNode dialog(catalog.get(), node, std::move(copy));
        dialog.Prepare();
        EXPECT_EQ(Problems(&dialog), "");
        dialog.hide();
    }

    auto* receipts = dynamic_cast<TMDTableNode*>(catalog->GetRootNode()->GetNodeByID(DemoReceiptsNode));
    ASSERT_NE(receipts, nullptr);
    TfrmEditMDNode dialog(catalog.get(), receipts, std::make_unique<TMDTableNode>());
    dialog.Prepare();
    auto* editor = qobject_cast<TfrmMDTableEd*>(dialog.Editor());
    ASSERT_NE(editor, nullptr);
    TfrmBatchProc procedures(editor, editor->GetTableNode(), nullptr);
    EXPECT_EQ(Problems(&procedures), "") << "TfrmBatchProc";

    TfrmExprEditor expressions(TfrmExprEditor::emSQL, nullptr, receipts->Params(), {});
    EXPECT_EQ(Problems(&expressions), "") << "TfrmExprEditor";
    TfrmEditPickListValues pickList;
    EXPECT_EQ(Problems(&pickList), "") << "TfrmEditPickListValues";

    // The pickers of the table and of a column's field.
    auto* goods = dynamic_cast<TMDTableNode*>(catalog->GetRootNode()->GetNodeByID(DemoGoodsNode));
    TfrmEditMDNode goodsDialog(catalog.get(), goods, std::make_unique<TMDTableNode>());
    goodsDialog.Prepare();
    auto* goodsEditor = qobject_cast<TfrmMDTableEd*>(goodsDialog.Editor());
    ASSERT_NE(goodsEditor, nullptr);
    EXPECT_EQ(CheckModalWindowLayout([&] { goodsEditor->PickDBTable(); }).join(u'\n').toStdString(), "")
        << "frmDBTables";
    goodsEditor->tshColumns()->SetCurrentIndex(2);
    EXPECT_EQ(CheckModalWindowLayout([&] {
                  goodsEditor->tshColumns()->RowButtonClick(
                      *goodsEditor->tshColumns()->Row(QStringLiteral("SQLExpression")), 0);
              }).join(u'\n').toStdString(),
              "")
        << "frmDBFields";

    // A new table form, the line about what the dictionary does not describe under its table.
    TfrmEditMDNode added(catalog.get(), nullptr, std::make_unique<TMDTableNode>());
    added.Prepare();
    EXPECT_EQ(Problems(&added), "") << "a new table form";
}

// The same windows in a copy of this program whose one screen is 1024x768.
TEST(FormEditWindowLayoutScreens, NothingIsClippedAt1024x768) {
    if (!qEnvironmentVariable(ScreenVariable).isEmpty()) GTEST_SKIP() << "the copy itself";
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("screen.json"));
    QFile file(config);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"screens": [{"name": "layout", "x": 0, "y": 0, "width": 1024, "height": 768, "logicalDpi": 96}]})");
    file.close();
    QProcess copy;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + config);
    env.insert(QString::fromLatin1(ScreenVariable), QStringLiteral("1024x768"));
    copy.setProcessEnvironment(env);
    copy.setProcessChannelMode(QProcess::MergedChannels);
    copy.start(QCoreApplication::applicationFilePath(),
               {QStringLiteral("--gtest_filter=FormEditWindowLayout.NothingIsClipped"), QStringLiteral("--gtest_brief=1")});
    ASSERT_TRUE(copy.waitForStarted()) << copy.errorString().toStdString();
    // A bound against a hang, not a measure.
    const bool ended = copy.waitForFinished(10 * 60 * 1000);
    const QString output = QString::fromUtf8(copy.readAll());
    ASSERT_TRUE(ended) << "the copy did not end\n" << output.toStdString();
    EXPECT_EQ(copy.exitCode(), 0) << output.toStdString();
}

} // namespace
