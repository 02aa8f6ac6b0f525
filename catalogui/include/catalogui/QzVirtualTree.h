#pragma once
// The tree view of the tree base (corelib/QzTree.h): TQzTreeModel shows a TCustomQzTree as an item
// model, read on demand, so that tests and other views read it without widgets; TQzVirtualTree is
// the control over it.
//
// Rows. The children of the current folder node (the tree's root unless set) form the first
// level, each node's children the level below. A node offering IContentsVisibility whose Visible
// is off is left out unless ShowHidden is on. In single-folder mode only the first level shows
// (no node has rows below it) and, when the current folder is not the root, a back item ("..",
// bold, no node) comes first; running the back item shows the folder above, running a node that
// has children shows its children.
//
// The model does not own the tree. Whoever changes the tree tells the model: a node appended as
// the last child of its parent through NodeAppended, a removal through DeleteNode, anything else
// through ResyncTree.
//
// Drops. A view whose OnDragOver is set takes drags itself: while a drag moves over it, it asks
// OnDragOver with the widget the drag came from (nullptr from another program), the node under
// the cursor and where the drop would go relative to it (the top quarter of a row above it, the
// bottom quarter below it, the rest onto it; outside every row nowhere), shows the mark of that
// place and, on the drop, calls OnDragDrop. Ctrl held asks for a copy (the copy cursor).

#include <corelib/QzTree.h>

#include <coreui/ImgList.h>

#include <QAbstractItemModel>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSet>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <functional>
#include <optional>
#include <vector>

enum TQzVirtualTreeOption { voSingleFolderMode, voRunOnClick, voShowHidden };
// A column after the first: a check box, drawn centred, on the rows OnGetCheck answers for (none
// on the others); a click in such a cell hands the flipped value to OnSetCheck.
struct TQzCheckColumn {
    QString Caption;
    std::function<std::optional<bool>(const TCustomQzNode* node)> OnGetCheck;
    std::function<void(TCustomQzNode* node, bool checked)> OnSetCheck;
};
enum TQzDropMode { dmNowhere, dmAbove, dmOnNode, dmBelow };
// How nodes dropped at `mode` of a row attach to it: above and below as its siblings, onto it as
// its last children; a drop on no row adds them to the root.
TQzNodeAttachMode DropAttachMode(TQzDropMode mode);
// The dragged `nodes` without those inside another of them: such a node travels with its ancestor.
std::vector<TCustomQzNode*> OutermostQzNodes(std::vector<TCustomQzNode*> nodes);
// Bit (1 << option) per option.
using TQzVirtualTreeOptions = unsigned;

class TQzTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit TQzTreeModel(QObject* parent = nullptr);

    TCustomQzTree* GetSourceTree() const { return m_tree; }
    // Shows `tree` (nullptr: nothing) from its root.
    void SetSourceTree(TCustomQzTree* tree);
    // The node whose children form the first level; the root for nullptr or a node of another tree.
    TCustomQzNode* GetCurFolderNode() const;
    void SetCurFolderNode(TCustomQzNode* node);
    bool ShowHidden() const { return m_showHidden; }
    void SetShowHidden(bool value);
    bool SingleFolderMode() const { return m_singleFolder; }
    void SetSingleFolderMode(bool value);
    // Hints as tool tips.
    bool ShowHints() const { return m_showHints; }
    void SetShowHints(bool value) { m_showHints = value; }
    // A two-state check box on every node row, each node's mark kept here (unchecked at first);
    // the user's clicks set it and are reported by NodeCheckChanged.
    bool CheckBoxes() const { return m_checkBoxes; }
    void SetCheckBoxes(bool value);
    bool IsChecked(const TCustomQzNode* node) const { return m_checked.contains(node); }
    void SetChecked(const TCustomQzNode* node, bool checked);
    // The header caption of the first column (the header shows only when the view shows it).
    void SetFirstColumnCaption(const QString& caption);
    // Check-box columns after the first; none at first.
    void SetCheckColumns(std::vector<TQzCheckColumn> columns);
    int CheckColumnCount() const { return int(m_checkColumns.size()); }
    // Whether the row of `node` shows a box in check column `column` (1-based like the model's).
    bool HasColumnCheck(const TCustomQzNode* node, int column) const;
    // Whether the text of a node may be edited now (the view starts editing on request only).
    bool EditingAllowed() const { return m_editingAllowed; }
    void SetEditingAllowed(bool value) { m_editingAllowed = value; }

    // Rows rebuilt from the tree (the check marks forgotten: the nodes may be others now).
    void ResyncTree();
    // `node` was just added as the last child of its parent.
    void NodeAppended(TCustomQzNode* node);
    // Removes and frees `node` with its subtree, the views told.
    void DeleteNode(TCustomQzNode* node);

    // The row of `node`; invalid when it does not show (hidden, or outside the current folder).
    QModelIndex NodeIndex(const TCustomQzNode* node) const;
    // The node of a row; nullptr for the back item and an invalid index.
    TCustomQzNode* GetQzNode(const QModelIndex& index) const;
    bool IsBackItem(const QModelIndex& index) const;
    // Whether the node would show, its ancestors expanded.
    bool IsShown(const TCustomQzNode* node) const;
    // The shown children of `node` (nullptr: of the current folder).
    std::vector<TCustomQzNode*> ShownChildren(const TCustomQzNode* node) const;

    // The picture of a node, opened or not, as an index into Images (below 0: none).
    std::function<int(TCustomQzNode* node, bool opened)> OnGetImageIndex;
    std::function<QString(TCustomQzNode* node)> OnGetHint;
    // The text shown for a node (the text node's text without it) and whether it shows in bold.
    std::function<QString(TCustomQzNode* node)> OnGetText;
    std::function<bool(TCustomQzNode* node)> OnIsBold;
    // Whether the node's text shows greyed, as a hidden node's does (a node that is switched off).
    std::function<bool(const TCustomQzNode* node)> OnIsGreyed;
    // Whether the view shows the node opened (the model has no such state of its own).
    std::function<bool(const TCustomQzNode* node)> OnIsExpanded;
    TCustomImageList* Images() const { return m_images; }
    void SetImages(TCustomImageList* images);

    // QAbstractItemModel
    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // A text node's new text, through NodeTextEdited; the tree itself is not changed here.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Rows are dragged as copies or moves; what a drop does is the receiving view's business.
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction | Qt::MoveAction; }

Q_SIGNALS:
    // The user typed a new text for the node (editing ends; EditingAllowed goes off first).
    void NodeTextEdited(TCustomQzNode* node, const QString& text);
    // The user checked or unchecked the node's box.
    void NodeCheckChanged(TCustomQzNode* node, bool checked);

private:
    bool HasBackItem() const;
    bool Shows(const TCustomQzNode* node) const;
    TCustomQzNode* ParentOf(const TCustomQzNode* node) const;
    int RowOf(const TCustomQzNode* node) const;

    TCustomQzTree* m_tree = nullptr;
    TCustomQzNode* m_curFolder = nullptr;
    QPointer<TCustomImageList> m_images;
    bool m_showHidden = false;
    bool m_singleFolder = false;
    bool m_showHints = false;
    bool m_editingAllowed = false;
    bool m_checkBoxes = false;
    QSet<const TCustomQzNode*> m_checked;
    QString m_firstColumnCaption;
    std::vector<TQzCheckColumn> m_checkColumns;
};

class TQzVirtualTree : public QTreeView {
    Q_OBJECT
public:
    explicit TQzVirtualTree(QWidget* parent = nullptr);

    TQzTreeModel& Model() { return m_model; }
    const TQzTreeModel& Model() const { return m_model; }

    TCustomQzTree* GetSourceTree() const { return m_model.GetSourceTree(); }
    void SetSourceTree(TCustomQzTree* tree);
    TCustomQzNode* GetCurFolderNode() const { return m_model.GetCurFolderNode(); }
    void SetCurFolderNode(TCustomQzNode* node);
    // Rows rebuilt from the tree; the nodes that were expanded and still show stay expanded.
    void ResyncTree();

    TCustomQzNode* GetFocusedQzNode() const;
    // Focuses and selects the row of `node` (nothing when it does not show); nullptr: no focus.
    void SetFocusedQzNode(TCustomQzNode* node);
    // Expands the ancestors of `node`, then focuses its row and scrolls to it.
    void FocusByQzNode(TCustomQzNode* node);
    QModelIndex NodeByQzNode(const TCustomQzNode* node) const { return m_model.NodeIndex(node); }
    TCustomQzNode* GetQzNode(const QModelIndex& index) const { return m_model.GetQzNode(index); }
    // The model's check columns, each drawn by a delegate that centres the box in the cell.
    void SetCheckColumns(std::vector<TQzCheckColumn> columns);

    bool IsSingleFolderMode() const { return m_model.SingleFolderMode(); }
    // Every shown node with shown children is expanded (true for a tree without such nodes).
    bool IsFullExpanded() const;
    // No shown node is expanded.
    bool IsFullCollapsed() const;
    bool IsExpandedNode(const TCustomQzNode* node) const;
    void SetExpandedNode(const TCustomQzNode* node, bool expanded);
    // `node` and every node below it (nullptr: the whole tree).
    void FullExpand(const TCustomQzNode* node = nullptr);
    void FullCollapse(const TCustomQzNode* node = nullptr);
    // Repainting held off inside the bracket; brackets nest.
    void BeginUpdate();
    void EndUpdate();

    TQzVirtualTreeOptions GetOptionsEx() const { return m_options; }
    void SetOptionsEx(TQzVirtualTreeOptions options);
    bool HasOptionEx(TQzVirtualTreeOption option) const { return m_options & (1u << option); }
    // Expands a node when it gets the focus.
    bool AutoExpand() const { return m_autoExpand; }
    void SetAutoExpand(bool value) { m_autoExpand = value; }
    // Hand cursor over a row.
    bool HotTrack() const { return m_hotTrack; }
    void SetHotTrack(bool value);

    // Starts editing the text of the focused row (EditingAllowed on).
    void EditFocusedNode();
    // Drags the selected rows (their texts as the data), as a copy or a move.
    void StartNodeDrag() { startDrag(Qt::CopyAction | Qt::MoveAction); }
    // Runs the row as the user would (double click, Enter, or a click with voRunOnClick).
    void RunItem(const QModelIndex& index);

    // Incremental search: each typed text looks, from the focused node on and then from the top,
    // through every node of the tree (also below collapsed ones) for the first that
    // OnIncrementalSearch accepts, and focuses it. Typing after a pause starts a new search.
    void keyboardSearch(const QString& search) override;
    void EndIncrementalSearch();
    bool IsSearching() const { return m_searching; }
    const QString& SearchText() const { return m_searchText; }

    std::function<void(TCustomQzNode* node)> OnRunNode;
    // 0 when the node matches the text.
    std::function<int(TCustomQzNode* node, const QString& text)> OnIncrementalSearch;
    // Incremental searching started (true) or ended (false).
    std::function<void(bool searching)> OnSearchStateChange;
    std::function<void(TCustomQzNode* node)> OnFocusChanged;
    std::function<void(TCustomQzNode* node, bool expanded)> OnExpandedCollapsed;
    // Whether a drag from `source` may drop at `mode` of `target` (nullptr with dmNowhere).
    std::function<bool(QObject* source, TCustomQzNode* target, TQzDropMode mode)> OnDragOver;
    // The drop; `copy` while Ctrl is held.
    std::function<void(QObject* source, TCustomQzNode* target, TQzDropMode mode, bool copy)> OnDragDrop;
    // Where a drop at `pos` of the viewport would go: the node under it (nullptr: none) and the
    // place relative to it.
    TQzDropMode DropModeAt(const QPoint& pos, TCustomQzNode** target) const;

    // Copies the tree into a persistent object (its Assign from a tree).
    static void AssignToPersistent(const TCustomQzTree& tree, TPersistent& target) { target.Assign(tree); }

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // Asks OnDragOver about the place under the drag and marks it; false when refused.
    bool DragOverAt(QDropEvent* event);

    void Walk(const TCustomQzNode* start, const std::function<bool(const TCustomQzNode*)>& visit) const;

    TQzTreeModel m_model;
    TQzVirtualTreeOptions m_options = 0;
    bool m_autoExpand = false;
    bool m_hotTrack = false;
    int m_updateCount = 0;
    bool m_searching = false;
    QString m_searchText;
    int m_searchTimer = 0;
    // The drop place shown: a line above or below a row, a frame around it.
    QRect m_dropMark;
    TQzDropMode m_dropMarkMode = dmNowhere;
    QStyledItemDelegate* m_checkDelegate = nullptr;
};
