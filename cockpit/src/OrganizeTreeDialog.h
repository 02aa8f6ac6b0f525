#pragma once
// "Упорядочить": rearranging a catalog by hand. While the dialog runs, the catalog's nodes hang
// under one synthetic top folder (TQzFavRootFolderNode) that stands for the catalog root, so that
// the top level can take new folders and drops like any folder; closing the dialog puts them back
// at the top level. The catalog is changed in place: whoever shows it elsewhere lets go of it for
// the length of the dialog.
//
// Folders are made, renamed and deleted with the buttons; nodes are moved by dragging them, and
// copied by dragging them with Ctrl held: a copy and every node below it get new identifiers.
// Protected nodes (a catalog root's answer) are not dragged, renamed or deleted, and take no drops;
// catalog roots are not dragged; catalog file nodes (the applications catalog) are not deleted
// and take no neighbours. The top level takes no neighbours and is neither renamed nor closed.
// The size of the dialog is kept in the user layout file.

#include <catalog/QzContentNodes.h>
#include <catalogui/QzVirtualTree.h>
#include <coreui/ImgList.h>
#include <ctrlkit/QzSchemeForm.h>

#include <vector>

class QMenu;
class TCatalogEditTree;
class TCustomQzContents;
class TQzButtonsPanel;

inline const QString OrganizeNewFolderText = QStringLiteral("Новая папка");
inline const QString OrganizeSizeSection = QStringLiteral("TMemIniFile");

// The top folder of the catalog while it is organised; protected in an applications catalog.
class TQzFavRootFolderNode : public TQzFolderNode {
    VORNA_PERSISTENT(TQzFavRootFolderNode)

    bool IsProtected() const override { return m_protected; }
    void SetProtected(bool value) { m_protected = value; }

private:
    bool m_protected = false;
};

class TfrmOrganizeTree : public TQzSchemeForm {
    Q_OBJECT
public:
    enum TButton { btnNewFolder, btnRename, btnDelete, btnClose };

    TfrmOrganizeTree();
    // Puts the catalog back (RestoreContents) if that has not been done.
    ~TfrmOrganizeTree() override;

    // Shows `contents` (which must outlive the dialog) under the synthetic top folder.
    void SetContents(TCustomQzContents* contents);
    // Puts the nodes back at the catalog's top level and drops the synthetic folder; writes the
    // dialog's size. Runs once; closing the dialog does it.
    void RestoreContents();
    void UpdateButtons();

    // The buttons' commands.
    void NewFolder();
    void RenameNode();
    void DeleteNode();

    // Dragging (the tree's OnDragOver and OnDragDrop, for drags of its own rows): the selected nodes
    // in tree order, whether they may be dragged, whether they may be dropped at `mode` of
    // `target`, and the drop itself (`copy`: Ctrl was held).
    std::vector<TCustomQzNode*> DraggedNodes() const;
    bool CanDrag(const std::vector<TCustomQzNode*>& nodes) const;
    bool CanDrop(const std::vector<TCustomQzNode*>& nodes, TCustomQzNode* target, TQzDropMode mode) const;
    void DropNodes(const std::vector<TCustomQzNode*>& nodes, TCustomQzNode* target, TQzDropMode mode,
                   bool copy);

    void done(int result) override;

    TCatalogEditTree* VT() const { return m_tree; }
    TQzButtonsPanel* ButtonsPanel() const { return m_buttons; }
    TQzFavRootFolderNode* SyntheticRoot() const { return m_root; }
    bool IsApplicationsCatalog() const { return m_applications; }
    bool ButtonEnabled(TButton button) const;

private:
    bool IsProtected(const TCustomQzNode* node) const;
    bool IsTopLevel(const TCustomQzNode* node) const;

    TCustomQzContents* m_contents = nullptr;
    TQzFavRootFolderNode* m_root = nullptr;
    bool m_applications = false;
    TCatalogEditTree* m_tree;
    TQzButtonsPanel* m_buttons;
    QMenu* m_popup;
    TCustomImageList m_imlNodes;
};

// The organize dialog over `contents`, shown modally; the catalog is back in its shape (with the
// user's changes) when it returns.
void ExecuteOrganizeTree(TCustomQzContents* contents);
