#pragma once
// Picks a document node of a catalog tree: the tree with every node (hidden ones too) fully
// expanded, the current node focused, OK enabled only on a document node; a double click on
// one confirms it.

#include <coreui/Forms.h>

class QTreeWidget;
class QTreeWidgetItem;
class TCustomQzContents;
class TCustomQzDocumentNode;
class TQzButtonsPanel;

class TDocumentNodePicker : public TForm {
    Q_OBJECT
public:
    TDocumentNodePicker(QWidget* owner, const QString& caption, TCustomQzContents* tree,
                        TCustomQzDocumentNode* current);

    QTreeWidget* Tree() const { return m_list; }
    // The document node of the focused line; nullptr when none.
    TCustomQzDocumentNode* SelectedNode() const;

    // The chosen node, or nullptr when the picker was cancelled.
    static TCustomQzDocumentNode* Pick(QWidget* owner, const QString& caption, TCustomQzContents* tree,
                                       TCustomQzDocumentNode* current);

private:
    void UpdateButtons();

    QTreeWidget* m_list;
    TQzButtonsPanel* m_buttons;
};
