#pragma once
// The rules of the tree browser (frmMDTreeBrowser.h) over its dataset, without widgets: every
// row names its parent row through a parent-key field; siblings stand in the order of an
// integer sort field (when the form has one), else in the dataset's order.
//
// The tree is read from the dataset's rows (Rebuild) by the rule of the tree list's model
// (widgets/DataSetTreeModel.h): a row whose parent key is empty or names no row is a root, and a
// chain of parents that comes back to itself is broken where it closes, that row becoming a root;
// each such chain is logged once per rebuild ("vorna.formkit").
//
// New rows: a sibling hangs under the current row's parent, a child under the current row, a
// row of an empty dataset at the top; the fields named as inherited take the parent row's values.
// With a sort field a new row goes last among its siblings.
//
// Moves (up, down, a level up, a level down) and the highlights change the rows and are saved in
// one apply of the store; with a sort field the siblings the move touched are renumbered from 0
// in the same apply. Changes pending before a move are saved first, in an apply of their own, so
// that a refused move can drop exactly its own changes: the tree is then as last saved and the
// store's reason is returned. A refused save of the earlier changes moves nothing and keeps them.
//
// Deleting a row deletes the rows under it too, children before their parent: a row left behind
// would name a parent that is gone (shown at the top, saved so, or refused by a parent key that
// refers to its table).

#include <variant/Variant.h>

#include <QColor>
#include <QHash>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <vector>

class TDataSet;

// The row actions of the tree browser, in the order of its bar.
enum TMDTreeAction {
    mtaNewRec,    // "Новая запись"
    mtaNewChild,  // "Подчиненная запись"
    mtaDecrLevel, // "На уровень выше"
    mtaIncLevel,  // "На уровень ниже"
    mtaMoveUp,    // "Переместить выше"
    mtaMoveDown,  // "Переместить ниже"
    mtaGreen,     // "Выделить зеленым"   state 2
    mtaYellow,    // "Выделить желтым"    state 1
    mtaRed,       // "Выделить красным"   state -1
    mtaClean      // "Очистить выделение" state 0
};
inline constexpr int MDTreeActionCount = 10;

struct TMDTreeOptions {
    QString KeyField = QStringLiteral("ID");
    QString ParentField = QStringLiteral("PARENTID");
    QString SortField;  // empty: no manual order
    QString StateField; // empty: no highlights
    QStringList InheritedFields;
    bool ReadOnly = false;
};

// Where the changes of a move go: the form's master dataset and its apply.
class IMDTreeStore {
public:
    virtual ~IMDTreeStore() = default;
    // Whether changes wait for an apply (an edit in progress counts).
    virtual bool HasPendingChanges() = 0;
    // Sends the pending changes in one apply; empty when saved, else the reason of the refusal
    // (the changes stay pending).
    virtual QString Apply() = 0;
    // Drops the pending changes: the rows as last saved.
    virtual void Revert() = 0;
};

struct TMDTreeMoveResult {
    bool Moved = false;
    QString Refusal; // why nothing was saved; empty when the move was saved or not possible
};

class TMDTreeController {
public:
    TMDTreeController(TDataSet& dataSet, TMDTreeOptions options);

    const TMDTreeOptions& Options() const noexcept { return m_options; }
    void SetReadOnly(bool readOnly) { m_options.ReadOnly = readOnly; }
    // Row actions stay off until the rows were opened once.
    void SetFirstOpenDone(bool done) { m_firstOpenDone = done; }
    // With smart loading the tree is read only for a change (new rows, moves, deleting): what is
    // enabled comes from the dataset's current record, a row with a parent key being below the
    // top level.
    void SetSmartLoad(bool smart) { m_smartLoad = smart; }

    // ---- the tree ----
    void Rebuild();
    // Rebuilds only when the dataset's rows changed since the last build.
    void RebuildIfChanged();
    int RowCount() const noexcept { return int(m_keys.size()); }
    // Rows are numbered as the dataset orders them; -1 is "none" (the parent of a root).
    QString KeyOf(int row) const;
    int RowOfKey(const QString& key) const { return key.isEmpty() ? -1 : m_rowOfKey.value(key, -1); }
    int ParentOf(int row) const;
    // The children of a row (the roots for -1), in the tree's order.
    const std::vector<int>& ChildrenOf(int row) const;
    int IndexAmongSiblings(int row) const;
    // 0 for a root.
    int LevelOf(int row) const;
    bool HasChildren(int row) const { return !ChildrenOf(row).empty(); }
    // The keys of the rows whose parents lead back to them, that the last rebuild put at the top.
    const QStringList& CycleRoots() const noexcept { return m_cycleRoots; }
    // The dataset's current row; -1 on an empty dataset or while a row is inserted.
    int CurrentRow() const;
    // The text of a key value as the tree compares keys.
    static QString KeyText(const Variant& value);

    // ---- what the user may do ----
    bool IsEnabled(TMDTreeAction action) const;

    // ---- new rows ----
    // The parent key of a new child (the current row's key) or sibling (the current row's
    // parent); Null on an empty dataset and for a sibling of a root.
    Variant ParentForNewRow(bool child) const;
    // The inherited fields' values of the parent row (Null where there is no parent or field).
    std::vector<Variant> InheritedValues(const Variant& parent) const;
    // Inserts the row and sets its parent, inherited fields and sort position; the row stays in
    // insert state for the user (the caller's own insert steps run around it as the dataset's
    // events).
    void InsertRow(bool child);

    // ---- moves and highlights (see top) ----
    TMDTreeMoveResult MoveUp(IMDTreeStore& store);
    TMDTreeMoveResult MoveDown(IMDTreeStore& store);
    TMDTreeMoveResult DecrLevel(IMDTreeStore& store);
    TMDTreeMoveResult IncLevel(IMDTreeStore& store);
    TMDTreeMoveResult ChangeState(IMDTreeStore& store, int state);
    // The state of each highlight action.
    static int StateOf(TMDTreeAction action);
    // The cell colour of a state value; invalid for the tree's own colour.
    static QColor StateColor(int state);

    // ---- deleting ----
    // The rows of the keys with every row under them, each after its descendants.
    QStringList WithSubtrees(const QStringList& keys) const;
    // Deletes the rows of the keys with their subtrees (pending until saved; children go before
    // their parent); the key of the row to show afterwards: the next sibling of the current row
    // left, else its parent when that stays, else the same for the parent; none when nothing
    // follows.
    QString DeleteRows(const QStringList& keys);

    // ---- images ----
    // The image of a row: none (-1) in the default paint style; in the standard one 1 for an
    // expanded or focused row with children, 0 for a collapsed one, 2 for a row without children;
    // with only folders every row 0 or 1 by the same rule.
    static int ImageIndex(bool standardPaint, bool onlyFolders, bool hasChildren, bool expandedOrFocused);

private:
    using TEdit = std::function<void()>;
    TMDTreeMoveResult RunMove(IMDTreeStore& store, const QString& key, const TEdit& edit);
    // Sets fields of the row of `key` (located, edited, posted).
    void SetRowValues(const QString& key, const std::vector<std::pair<QString, Variant>>& values);
    // With a sort field: the sort value of every child of `parent` becomes its position in
    // `order` (the children's keys in their new order).
    void Renumber(const QStringList& order);
    QStringList SiblingKeys(int parent) const;
    bool BelowTopLevel() const;
    Variant KeyValueOf(const QString& key) const;
    bool Locate(const QString& key) const;

    TDataSet& m_dataSet;
    TMDTreeOptions m_options;
    bool m_firstOpenDone = false;
    bool m_smartLoad = false;
    bool m_built = false;
    bool m_builtActive = false;
    std::uint64_t m_builtVersion = 0;
    std::vector<QString> m_keys;
    std::vector<Variant> m_keyValues;
    std::vector<int> m_parentOf;
    std::vector<std::vector<int>> m_children;
    std::vector<int> m_roots;
    std::vector<int> m_indexOf;
    QHash<QString, int> m_rowOfKey;
    QStringList m_cycleRoots;
};
