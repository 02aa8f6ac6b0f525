#include "formedit/frmMDExtViewEdUnit.h"

#include "SqlHighlighter.h"

#include <catalog/MDTrees.h>

#include <QFont>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QVBoxLayout>

TfrmMDExtViewEd::TfrmMDExtViewEd(TfrmEditMDNode* dialog, TCustomQzContents* contents,
                                 TCustomMDDocumentNode* editNode, TCustomMDDocumentNode* sourceNode)
    : TfrmMDBaseEd(dialog, contents, editNode, sourceNode) {
    m_scriptPage = new QWidget(PageControl());
    m_scriptPage->setObjectName(QStringLiteral("tshScript"));
    auto* layout = new QVBoxLayout(m_scriptPage);
    m_script = new QPlainTextEdit(m_scriptPage);
    m_script->setObjectName(QStringLiteral("memScript"));
    m_script->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::Monospace);
    m_script->setFont(font);
    new TSqlHighlighter(m_script->document(), ExtraKeywords());
    layout->addWidget(m_script);
    PageControl()->insertTab(1, m_scriptPage, QStringLiteral("Скрипт"));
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
