#pragma once
// The dialog that prepares a role's (or a user's) catalog as a selection of an application's
// catalog. The left tree shows the application catalog (the source), the right tree the role's
// catalog (the target); the administrator adds folders and documents of the source to the
// target, arranges them in folders of the role's own and restricts forms-and-queries tables.
// A node of the target is the same as a node of the source when their GUIDs are equal.
//
// The dialog works on copies of both catalogs. Opening it drops the hidden folder of required
// nodes from the target copy and brings the copy in step with the source (ManagerUtils.h). On
// OK it puts every node that the chosen nodes use, and that the target lacks, into the hidden
// folder "System Info" (GUID RequiredNodesFolderID, not Visible, at the root level), pass after
// pass until nothing more is needed, and only then replaces the caller's target catalog.
//
// Right tree (the catalog tree frame): "Новая папка" (Ins) and "Переименовать" (F2) on a
// focused folder, "Новая папка в корне" (Ctrl+Ins), "Удалить" (Ctrl+Del) of the focused node,
// "Очистить" after a question, "Разрешения" of a focused table node. Left tree: "Добавить все",
// "Добавить" (the focused node with its subtree into the focused target folder, beside a focused
// document, or at the root). Both trees show hidden nodes in grey.
//
// Dragging into the right tree, from either tree, of the selected nodes (S: the focused node of
// the tree dragged from; T: the node under the cursor). Refused: without S, with S a catalog
// root or protected, with T inside S's subtree; above or below a protected T or a catalog file
// node; onto T when T is S, a document or protected. Above T goes before it, onto T as its last
// child, below T after it; nowhere: the root's last child from the left tree, nothing inside the
// right tree. With Ctrl the nodes are copied with their subtrees and every node of the copies
// gets a new GUID; without Ctrl a drag inside the right tree moves them and a drag from the left
// tree copies them keeping their GUIDs. A node of the right tree dragged onto the left tree is
// deleted from the target.

#include "catalogui/QzVirtualTree.h"

#include <ctrlkit/QzSchemeForm.h>
#include <variant/Guid.h>

#include <QString>
#include <memory>
#include <vector>

class QAction;
class QMenu;
class QSplitter;
class QToolBar;
class TCustomQzContentNode;
class TCustomQzContents;
class TQzButtonsPanel;
class TQzGroupBox;
class TfraTreeViewPage;

// The hidden folder of a role's catalog that holds the nodes its documents use.
inline constexpr TGUID RequiredNodesFolderID = TGUID::Parse("{061BAD35-A9DE-4A1D-8C55-914C1D6C848D}");
inline const QString RequiredNodesFolderCaption = QStringLiteral("System Info");
inline const QString RSClearContentsQuestion = QStringLiteral("Вы действительно хотите очистить содержание?");

class TfrmPrepareContents : public TQzSchemeForm {
    Q_OBJECT
public:
    enum TPrepareAction {
        // right tree
        actAddFolder,
        actAddRootFolder,
        actRenameNode,
        actDelNode,
        actClearTree,
        actPerm,
        // left tree
        actAssignFullTree,
        actAddToTarget
    };
    // The tree a drag comes from.
    enum TDragOrigin { doSourceTree, doTargetTree };

    // Shows the dialog over copies of `source` and `target`; on OK the required nodes are added
    // and `target` takes the prepared catalog (true). `extraText` is kept with the dialog.
    static bool Execute(TCustomQzContents* source, TCustomQzContents* target, const QString& caption,
                        const QString& extraText);

    explicit TfrmPrepareContents(QWidget* parent = nullptr);
    ~TfrmPrepareContents() override;

    // Copies both catalogs, takes the source's small icon and pictures, then Prepare.
    void ReadData(const TCustomQzContents& source, const TCustomQzContents& target);
    // AddRequiredNodes, then `target` becomes the target copy.
    void WriteData(TCustomQzContents& target);
    // Drops the hidden folder from the target copy, synchronises it with the source copy and
    // shows both afresh.
    void Prepare();
    void SyncronizeTrees();
    // The source nodes that target nodes use and that the target lacks, each once, in the order
    // found (the target's nodes in source tree order, each one's used nodes in tree order).
    void GetRequairedNodesList(std::vector<TCustomQzContentNode*>& list) const;
    // Fills the hidden folder (made afresh on first need) with copies of the required nodes,
    // pass after pass until none is missing.
    void AddRequiredNodes();
    void DelHiddenNode();
    // Iteration callback: a content node gets a new GUID.
    static void GenNewNodeID(TCustomQzTree& tree, TCustomQzNode& node, bool& abort);
    static QString GetIniSection() { return QStringLiteral("TfrmPrepareContents"); }

    TCustomQzContents& SourceContents() const { return *m_source; }
    TCustomQzContents& TargetContents() const { return *m_target; }
    TQzVirtualTree* SourceTree() const { return m_sourceTree; }
    TfraTreeViewPage* TargetFrame() const { return m_targetFrame; }
    TQzVirtualTree* TargetTree() const;
    QAction* Action(TPrepareAction action) const { return m_actions[action]; }
    QMenu* SourceMenu() const { return m_sourceMenu; }
    QMenu* TargetMenu() const { return m_targetMenu; }
    TQzButtonsPanel* ButtonsPanel() const { return m_buttons; }
    const QString& ExtraText() const { return m_extraText; }

    // The actions' work.
    void AddFolder();
    void AddRootFolder();
    void RenameNode();
    void DelNode();
    void ClearTree();
    // The table node permissions dialog over the focused target node.
    void EditPermissions();
    void AssignFullTree();
    void AddToTarget();
    // Enables the actions for the focused nodes and the target's content.
    void UpdateActions();

    // Dragging (see the top of this file); `target` is the target node under the cursor.
    bool CanDropOnTarget(TDragOrigin origin, TCustomQzNode* target, TQzDropMode mode) const;
    void DropOnTarget(TDragOrigin origin, TCustomQzNode* target, TQzDropMode mode, bool copy);
    bool CanDropOnSource(TDragOrigin origin) const;
    void DropOnSource();

private:
    QAction* NewAction(TPrepareAction action, const char* name, const QString& caption);
    TQzVirtualTree* TreeOf(TDragOrigin origin) const;
    // The origin of a drag by the widget it came from; false for any other widget.
    bool OriginOf(QObject* source, TDragOrigin& origin) const;
    // The selected nodes of the tree in tree order, less those inside another selected node.
    std::vector<TCustomQzNode*> DraggedNodes(TDragOrigin origin) const;
    void ShowTarget(TCustomQzNode* focus);

    std::unique_ptr<TCustomQzContents> m_source;
    std::unique_ptr<TCustomQzContents> m_target;
    QString m_extraText;

    QSplitter* m_splitter;
    TQzGroupBox* m_sourceGroup;
    TQzGroupBox* m_targetGroup;
    QToolBar* m_sourceBar;
    QToolBar* m_targetBar;
    TQzVirtualTree* m_sourceTree;
    TfraTreeViewPage* m_targetFrame;
    QMenu* m_sourceMenu;
    QMenu* m_targetMenu;
    TQzButtonsPanel* m_buttons;
    QAction* m_actions[actAddToTarget + 1] = {};
};
