#pragma once
// The dialog in which the user picks one node of a tree (mostly a catalog): the tree in a
// resizable window half the screen's size, OK enabled only on a valid node, Enter or a double
// click on a valid node confirming it. A valid node is any focused node except a catalog file
// node and, in a catalog, a folder. A context menu expands or collapses the whole tree.
//
// Pictures (with AddDocImages): folders and catalog file nodes show the closed (0) or the open
// folder (1), a document the picture of its document type (ConsoleDocTypes, after the three
// folder pictures), other nodes none.
//
// SelectProviderManagerSourceEx lets the user pick a data source among all catalogs of the
// console (the nodes that offer IDbSourceItem) and configures a provider manager for it.

#include <coreui/QzWinControlDlg.h>
#include <variant/Guid.h>
#include <variant/TObject.h>

#include <QString>
#include <memory>

class QAction;
class QMenu;
class TCustomImageList;
class TCustomQzNode;
class TCustomQzTree;
class TQzProviderManager;
class TQzVirtualTree;

class TQzSelectFromTreeDlgForm : public TQzWinControlDlgForm {
    Q_OBJECT
public:
    explicit TQzSelectFromTreeDlgForm(QWidget* owner = nullptr);
    ~TQzSelectFromTreeDlgForm() override;

    TQzVirtualTree* Tree() const;
    TCustomImageList& Images() const noexcept { return *m_images; }
    // The form's pictures become a copy of `images`.
    void SetDocImages(const TCustomImageList& images);
    QMenu* PopupMenu() const noexcept { return m_popup; }
    QAction* mniFullExpand() const noexcept { return m_fullExpand; }
    QAction* mniFullCollapse() const noexcept { return m_fullCollapse; }

    bool IsValidNode(const TCustomQzNode* node) const;

    void AfterConstruction() override;
    // Half the screen's width and height, and resizable.
    void PrepareSize() override;

protected:
    TWinControlClass GetWinControlClass() const override;
    // OK only on a valid node.
    void SetButtons() override;

private:
    // The menu items are told apart by their names.
    void MenuItemClick(QAction* item);

    std::unique_ptr<TCustomImageList> m_images;
    QMenu* m_popup = nullptr;
    QAction* m_fullExpand = nullptr;
    QAction* m_fullCollapse = nullptr;
};

class TQzSelectFromTreeDlg : public TCustomQzModalDialog {
    Q_OBJECT
public:
    explicit TQzSelectFromTreeDlg(QObject* owner = nullptr);
    ~TQzSelectFromTreeDlg() override;

    TCustomQzTree* SourceTree() const noexcept { return m_sourceTree; }
    // Another tree forgets SelectedNode.
    void SetSourceTree(TCustomQzTree* tree);
    // Focused when the dialog opens; after Execute the node chosen, or nullptr when the dialog
    // was not confirmed.
    TCustomQzNode* SelectedNode() const noexcept { return m_selectedNode; }
    void SetSelectedNode(TCustomQzNode* node) { m_selectedNode = node; }
    bool AddDocImages() const noexcept { return m_addDocImages; }
    void SetAddDocImages(bool value) { m_addDocImages = value; }
    bool FullExpand() const noexcept { return m_fullExpand; }
    void SetFullExpand(bool value) { m_fullExpand = value; }
    // Nodes that are not Visible show too.
    bool ShowHidden() const noexcept { return m_showHidden; }
    void SetShowHidden(bool value) { m_showHidden = value; }

    // The dialog form while Execute runs, else nullptr.
    TQzSelectFromTreeDlgForm* DialogForm() const;

protected:
    TQzDialogFormClass GetDialogClass() const override;
    TQzBaseDialog* DoCreateDialog(QObject* owner) override;
    void DoExecute(int& modalResult, QObject* owner) override;

private:
    TCustomQzTree* m_sourceTree = nullptr;
    TCustomQzNode* m_selectedNode = nullptr;
    bool m_addDocImages = true;
    bool m_fullExpand = true;
    bool m_showHidden = false;
};

// Builds the current user's catalog through the console's contents service (false without
// one), keeps of it only the data sources and the folders and catalogs that lead to them, and
// lets the user pick one under `caption`. True when the dialog is confirmed. When the node
// chosen is a data source: `sourceCaption` becomes its caption, `flag` false, `nodeID` its
// GUID, and the manager's descriptors and parameters are replaced by one descriptor of the
// node's provider in its business module, with the node's source parameters (each grouped
// under its own name). Cancelling changes nothing.
bool SelectProviderManagerSourceEx(const QString& caption, TQzProviderManager& manager,
                                   QString& sourceCaption, bool& flag, TGUID& nodeID);
bool SelectProviderManagerSource(const QString& caption, TQzProviderManager& manager, QString& sourceCaption,
                                 bool& flag);
