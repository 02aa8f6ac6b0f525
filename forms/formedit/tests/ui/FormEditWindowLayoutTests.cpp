// The forms editor's windows on the offscreen screen: the node edit dialog with the editor of each
// kind (every page of it), the posting procedures window, the expression editor and the pick-list
// values editor. Nothing clipped, nothing off the screen (support/WindowLayoutCheck.h says what is
// looked at).

#include "FormEditSite.h"

#include "formedit/PickListValues.h"
#include "formedit/frmBatchProcUnit.h"
#include "formedit/frmEditMDNodeUnit.h"
#include "formedit/frmExprEditor.h"
#include "formedit/frmMDTableEdUnit.h"

#include "support/WindowLayoutCheck.h"

#include <DemoCatalog.h>
#include <catalog/MDTrees.h>
#include <catalog/QzContentsRoot.h>

namespace {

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
}

} // namespace
