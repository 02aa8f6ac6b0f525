#pragma once
// The editor of external view nodes: a data source that other documents use by its provider
// name and SQL text. It adds to the base editor (frmMDBaseEdUnit.h), whose "Общие" shows the
// provider name (checked for clashes on OK as every published provider name), the page "Скрипт"
// with the node's SQL text, highlighted. The text reaches the working copy at WriteData only; the
// node's other values (its source flag, its further text) are left as they are.

#include "formedit/frmMDBaseEdUnit.h"

class TMDExternalViewNode;

class TfrmMDExtViewEd : public TfrmMDBaseEd {
    Q_OBJECT
public:
    TfrmMDExtViewEd(TfrmEditMDNode* dialog, TCustomQzContents* contents, TCustomMDDocumentNode* editNode,
                    TCustomMDDocumentNode* sourceNode);

    void ReadData() override;
    void WriteData() override;

    TMDExternalViewNode* GetViewNode() const;
    QWidget* tshScript() const { return m_scriptPage; }
    QPlainTextEdit* memScript() const { return m_script; }

private:
    QWidget* m_scriptPage;
    QPlainTextEdit* m_script;
};
