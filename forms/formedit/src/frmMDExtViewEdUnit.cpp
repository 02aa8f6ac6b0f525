/*
 * Extends the base node editor with a script page: the script is loaded from the edited node's
 * command text and stored back there, each time after the base class has handled its own data.
 */
#include "formedit/frmMDExtViewEdUnit.h"

#include <catalog/MDTrees.h>

#include <QPlainTextEdit>
#include <QTabWidget>

TfrmMDExtViewEd::TfrmMDExtViewEd(TfrmEditMDNode* dialog, TCustomQzContents* contents,
                                 TCustomMDDocumentNode* editNode, TCustomMDDocumentNode* sourceNode)
    : TfrmMDBaseEd(dialog, contents, editNode, sourceNode) {
    m_script = InsertScriptPage(1);
    m_scriptPage = m_script->parentWidget();
}

TMDExternalViewNode* TfrmMDExtViewEd::GetViewNode() const {
    return dynamic_cast<TMDExternalViewNode*>(EditNode());
}

void TfrmMDExtViewEd::ReadData() {
    TfrmMDBaseEd::ReadData();
    m_script->setPlainText(EditNode()->CommandText());
}

void TfrmMDExtViewEd::WriteData() {
    TfrmMDBaseEd::WriteData();
    EditNode()->SetCommandText(m_script->toPlainText());
}
