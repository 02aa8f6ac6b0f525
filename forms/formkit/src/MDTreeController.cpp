/*
 * Builds a parent and child tree over a flat dataset and carries out inserts, moves, state changes
 * and deletions on it. Rebuild reads the records into vectors indexed by record number, and the
 * queries answer from that last build, so RebuildIfChanged is needed once the dataset has changed.
 * Row numbers go stale with any edit, while keys do not: the editing methods therefore collect
 * keys first and find each record by key. Moves and state changes pass through RunMove, which
 * applies or reverts them in the store and rebuilds the tree.
 */
#include "formkit/MDTreeController.h"

#include "FormKitLog.h"

#include <dataset/DataSet.h>
#include <dataset/Fields.h>
#include <variant/Exceptions.h>

#include <QScopeGuard>
#include <QSet>
#include <algorithm>
#include <limits>

namespace {

// ChildrenOf returns a reference, so the answer for a row past the end needs a vector that
// outlives the call.
const std::vector<int> NoRows;

bool SameValue(const Variant& a, const Variant& b) {
    // Two values without content are equal, and one without content differs from one that has it.
    // Otherwise the texts decide, so a number 5 equals the string "5".
    if (a.IsEmptyOrNull() || b.IsEmptyOrNull()) return a.IsEmptyOrNull() == b.IsEmptyOrNull();
    return TMDTreeController::KeyText(a) == TMDTreeController::KeyText(b);
}

// Sort values compare as numbers; a row without one comes first.
qint64 SortKey(const Variant& value) {
    if (value.IsEmptyOrNull()) return std::numeric_limits<qint64>::min();
    bool ok = false;
    const qint64 number = TMDTreeController::KeyText(value).toLongLong(&ok);
    // Text that is not a whole number, such as "1.5", sorts together with the empty values.
    return ok ? number : std::numeric_limits<qint64>::min();
}

// The value of a field in a record, read in place where the dataset keeps it.
Variant ValueAt(TDataSet& data, int record, const TField* field) {
    if (Variant stored; data.StoredValueAt(record, field, stored)) return stored;
    return data.FieldValueAt(record, field);
}

} // namespace

TMDTreeController::TMDTreeController(TDataSet& dataSet, TMDTreeOptions options)
    : m_dataSet(dataSet), m_options(std::move(options)) {}

// The text form lets a key and a parent reference match even if their fields have different types.
// Null becomes an empty string, which stands for no key.
QString TMDTreeController::KeyText(const Variant& value) {
    return value.IsEmptyOrNull() ? QString() : value.ToString();
}

void TMDTreeController::RebuildIfChanged() {
    // The open state is compared as well as the version, so closing or reopening the dataset also
    // leads to a new tree.
    if (!m_built || m_builtVersion != m_dataSet.ViewVersion() || m_builtActive != m_dataSet.Active())
        Rebuild();
}

// Works in passes that depend on each other: read the values, link parents, break circles, group
// children, sort them, and number the siblings last.
void TMDTreeController::Rebuild() {
    m_built = true;
    m_builtVersion = m_dataSet.ViewVersion();
    m_builtActive = m_dataSet.Active();
    m_keys.clear();
    m_keyValues.clear();
    m_parentOf.clear();
    m_children.clear();
    m_roots.clear();
    m_indexOf.clear();
    m_rowOfKey.clear();
    m_cycleRoots.clear();
    // The old tree is already cleared at this point, so a closed dataset leaves an empty tree that
    // still counts as built.
    if (!m_dataSet.Active()) return;
    const TField* key = m_dataSet.FindField(m_options.KeyField);
    const TField* parent = m_dataSet.FindField(m_options.ParentField);
    const TField* sort = m_options.SortField.isEmpty() ? nullptr : m_dataSet.FindField(m_options.SortField);
    const int count = m_dataSet.RecordCount();
    const auto n = std::size_t(std::max(count, 0));
    m_keys.resize(n);
    m_keyValues.resize(n);
    m_parentOf.assign(n, -1);
    m_children.assign(n, {});
    m_indexOf.assign(n, 0);
    std::vector<QString> parentKeys(n);
    std::vector<qint64> sortKeys(n, 0);
    for (int r = 0; r < count; ++r) {
        const auto at = std::size_t(r);
        if (key) {
            // The original value is kept beside its text: the text serves lookups in the tree, the
            // value is what gets written to parent fields and passed to the dataset's Locate.
            m_keyValues[at] = ValueAt(m_dataSet, r, key);
            m_keys[at] = KeyText(m_keyValues[at]);
        }
        if (parent) parentKeys[at] = KeyText(ValueAt(m_dataSet, r, parent));
        if (sort) sortKeys[at] = SortKey(ValueAt(m_dataSet, r, sort));
        // Of several records with the same key the first one holds it, and children attach to that
        // one. Blank keys are never entered.
        if (!m_keys[at].isEmpty() && !m_rowOfKey.contains(m_keys[at])) m_rowOfKey.insert(m_keys[at], r);
    }
    for (int r = 0; r < count; ++r) {
        // A parent key that no record holds gives a negative row, so the record appears at the top
        // level. So does a record that names itself as its parent, which is also reported.
        const int of = RowOfKey(parentKeys[std::size_t(r)]);
        m_parentOf[std::size_t(r)] = of == r ? -1 : of;
        if (of == r) m_cycleRoots << m_keys[std::size_t(r)];
    }
    // A chain of parents that comes back to itself is broken where it closes, as the tree list
    // breaks it.
    std::vector<std::uint8_t> state(n, 0); // 0 unseen, 1 on the walk, 2 done
    std::vector<int> walk;
    // Follows the parents from each record until the top, a finished row or a row of the same
    // walk. With 0 under 1, 1 under 2 and 2 under 0, the walk from 0 returns to 0 after 2; row 2
    // loses its parent, leaving 1 under 2 and 0 under 1.
    for (int r = 0; r < count; ++r) {
        walk.clear();
        int at = r;
        while (at >= 0 && state[std::size_t(at)] == 0) {
            state[std::size_t(at)] = 1;
            walk.push_back(at);
            at = m_parentOf[std::size_t(at)];
        }
        if (at >= 0 && state[std::size_t(at)] == 1) {
            m_parentOf[std::size_t(walk.back())] = -1;
            m_cycleRoots << m_keys[std::size_t(walk.back())];
        }
        // Later walks stop at a finished row, so each row is walked only once, however deep the
        // tree is.
        for (int w : walk)
            state[std::size_t(w)] = 2;
    }
    for (int r = 0; r < count; ++r) {
        const int p = m_parentOf[std::size_t(r)];
        (p < 0 ? m_roots : m_children[std::size_t(p)]).push_back(r);
    }
    if (sort) {
        // Equal sort numbers fall back to record order. std::sort does not keep the order of equal
        // elements, so without this siblings could change places between builds.
        const auto less = [&sortKeys](int a, int b) {
            const qint64 x = sortKeys[std::size_t(a)], y = sortKeys[std::size_t(b)];
            return x != y ? x < y : a < b;
        };
        std::sort(m_roots.begin(), m_roots.end(), less);
        for (std::vector<int>& children : m_children)
            std::sort(children.begin(), children.end(), less);
    }
    // Positions are taken after sorting, because the moves use them as indexes into the sibling
    // lists.
    for (std::size_t i = 0; i < m_roots.size(); ++i)
        m_indexOf[std::size_t(m_roots[i])] = int(i);
    for (const std::vector<int>& children : m_children)
        for (std::size_t i = 0; i < children.size(); ++i)
            m_indexOf[std::size_t(children[i])] = int(i);
    if (!m_cycleRoots.isEmpty())
        qCWarning(lcFormKit).noquote() << QStringLiteral("Строки %1: родители ведут по кругу, строки "
                                                         "показаны на верхнем уровне")
                                              .arg(m_cycleRoots.join(QStringLiteral(", ")));
}

QString TMDTreeController::KeyOf(int row) const {
    // A row outside the tree gives an empty key, and ParentOf and IndexAmongSiblings give -1, so a
    // -1 from CurrentRow can be passed on without a check.
    return row >= 0 && row < RowCount() ? m_keys[std::size_t(row)] : QString();
}

int TMDTreeController::ParentOf(int row) const {
    return row >= 0 && row < RowCount() ? m_parentOf[std::size_t(row)] : -1;
}

const std::vector<int>& TMDTreeController::ChildrenOf(int row) const {
    // A negative row stands for the top level, so ChildrenOf(ParentOf(row)) yields the siblings of
    // a root row too.
    if (row < 0) return m_roots;
    return row < RowCount() ? m_children[std::size_t(row)] : NoRows;
}

int TMDTreeController::IndexAmongSiblings(int row) const {
    return row >= 0 && row < RowCount() ? m_indexOf[std::size_t(row)] : -1;
}

int TMDTreeController::LevelOf(int row) const {
    int level = 0;
    // The parents were made acyclic by Rebuild; the bound guards against a stale tree.
    for (int at = ParentOf(row); at >= 0 && level <= RowCount(); at = ParentOf(at))
        ++level;
    return level;
}

int TMDTreeController::CurrentRow() const {
    // A record being inserted is not in the tree yet, so there is no current row until it is
    // posted and the tree is rebuilt.
    if (!m_dataSet.Active() || m_dataSet.State() == TDataSetState::dsInsert || m_dataSet.IsEmpty()) return -1;
    const TField* key = m_dataSet.FindField(m_options.KeyField);
    return key ? RowOfKey(KeyText(key->Value())) : -1;
}

bool TMDTreeController::BelowTopLevel() const {
    // With m_smartLoad set the record's own parent field decides, without looking for the parent
    // in the tree. Otherwise the level in the built tree does.
    if (!m_smartLoad) return LevelOf(CurrentRow()) >= 1;
    if (!m_dataSet.Active() || m_dataSet.State() == TDataSetState::dsInsert || m_dataSet.IsEmpty())
        return false;
    const TField* parent = m_dataSet.FindField(m_options.ParentField);
    return parent && !KeyText(parent->Value()).isEmpty();
}

bool TMDTreeController::IsEnabled(TMDTreeAction action) const {
    const bool newRec = m_firstOpenDone && !m_options.ReadOnly;
    if (action == mtaNewRec) return newRec;
    if (!newRec) return false;
    // With m_smartLoad set the rows are counted in the dataset and not in the tree.
    const int rows = m_smartLoad ? (m_dataSet.Active() ? m_dataSet.RecordCount() : 0) : RowCount();
    switch (action) {
    case mtaNewChild:
        return rows > 0;
    case mtaDecrLevel:
        return BelowTopLevel();
    case mtaIncLevel:
        // A coarse test: a second row must exist, but the current one may still be the first among
        // its siblings, in which case IncLevel does nothing.
        return rows > 1;
    case mtaMoveUp:
    case mtaMoveDown:
        return !m_options.SortField.isEmpty() && rows > 1;
    case mtaGreen:
    case mtaYellow:
    case mtaRed:
    case mtaClean:
        return !m_options.StateField.isEmpty() && rows > 0;
    case mtaNewRec:
        break;
    }
    return newRec;
}

// A child goes under the current row, a sibling under that row's parent. Without a current row, or
// beside a root row, the result is Null and the new row lands at the top level.
Variant TMDTreeController::ParentForNewRow(bool child) const {
    const int row = CurrentRow();
    if (row < 0) return Variant::Null();
    const int parent = child ? row : ParentOf(row);
    return parent < 0 ? Variant::Null() : m_keyValues[std::size_t(parent)];
}

std::vector<Variant> TMDTreeController::InheritedValues(const Variant& parent) const {
    // One entry per inherited field, in the same order, since InsertRow reads them by index.
    // Entries stay Null where the parent or the field is not found.
    std::vector<Variant> values(std::size_t(m_options.InheritedFields.size()), Variant::Null());
    const int row = RowOfKey(KeyText(parent));
    if (row < 0) return values;
    for (qsizetype i = 0; i < m_options.InheritedFields.size(); ++i)
        if (const TField* field = m_dataSet.FindField(m_options.InheritedFields[i]))
            values[std::size_t(i)] = m_dataSet.FieldValueAt(row, field);
    return values;
}

void TMDTreeController::InsertRow(bool child) {
    // All of this must be read before Append: in the insert state CurrentRow returns -1 and the
    // parent could no longer be found.
    const Variant parent = ParentForNewRow(child);
    const std::vector<Variant> inherited = InheritedValues(parent);
    const int position = int(ChildrenOf(RowOfKey(KeyText(parent))).size());
    m_dataSet.Append();
    m_dataSet.FieldByName(m_options.ParentField)->SetValue(parent.IsEmptyOrNull() ? Variant::Null() : parent);
    for (qsizetype i = 0; i < m_options.InheritedFields.size(); ++i) {
        const Variant& value = inherited[std::size_t(i)];
        if (value.IsEmptyOrNull()) continue;
        if (TField* field = m_dataSet.FindField(m_options.InheritedFields[i])) field->SetValue(value);
    }
    // The new row goes last: beside three children numbered 0 to 2 it gets 3. The record is left
    // in the insert state for the caller to post.
    if (!m_options.SortField.isEmpty())
        if (TField* sort = m_dataSet.FindField(m_options.SortField)) sort->SetValue(Variant(position));
}

Variant TMDTreeController::KeyValueOf(const QString& key) const {
    const int row = RowOfKey(key);
    return row < 0 ? Variant::Null() : m_keyValues[std::size_t(row)];
}

// Searches with the original key value and not its text. A key absent from the last build returns
// false without moving the dataset.
bool TMDTreeController::Locate(const QString& key) const {
    const Variant value = KeyValueOf(key);
    return !value.IsEmptyOrNull() && m_dataSet.Locate(m_options.KeyField, value);
}

QStringList TMDTreeController::SiblingKeys(int parent) const {
    QStringList keys;
    for (int row : ChildrenOf(parent))
        keys << KeyOf(row);
    return keys;
}

void TMDTreeController::SetRowValues(const QString& key,
                                     const std::vector<std::pair<QString, Variant>>& values) {
    // Inside RunMove this exception becomes the refusal text, and the whole move is reverted.
    if (!Locate(key)) throw Exception(QStringLiteral("Запись \"%1\" не найдена").arg(key));
    bool editing = false;
    for (const auto& [name, value] : values) {
        TField* field = m_dataSet.FieldByName(name);
        // Unchanged values are skipped, and Edit is called only before the first real change, so a
        // row that already fits is neither edited nor posted.
        if (SameValue(field->Value(), value)) continue;
        if (!editing) m_dataSet.Edit();
        editing = true;
        field->SetValue(value);
    }
    if (editing) m_dataSet.Post();
}

// Numbers the rows from 0 in the given order, writing only those that differ. If A, B, C hold 0,
// 1, 2 and the order is A, C, B, then C gets 1, B gets 2 and A is not touched. Without a sort
// field nothing happens, so the level changes can call it regardless.
void TMDTreeController::Renumber(const QStringList& order) {
    if (m_options.SortField.isEmpty()) return;
    for (qsizetype i = 0; i < order.size(); ++i)
        SetRowValues(order[i], {{m_options.SortField, Variant(int(i))}});
}

TMDTreeMoveResult TMDTreeController::RunMove(IMDTreeStore& store, const QString& key, const TEdit& edit) {
    // Earlier changes are applied first, so that they are not mixed with the move when it has to
    // be reverted. If the store refuses them, the move does not start.
    if (store.HasPendingChanges()) {
        const QString refusal = store.Apply();
        if (!refusal.isEmpty()) return {false, refusal};
    }
    QString refusal;
    try {
        m_dataSet.DisableControls();
        // The guard lives inside the try, so controls are enabled again on an exception too,
        // before the store applies or reverts.
        const auto enable = qScopeGuard([this] { m_dataSet.EnableControls(); });
        edit();
    } catch (const Exception& e) {
        refusal = e.Message();
    }
    // An empty refusal means success throughout. Changes are applied only if the edit itself went
    // through.
    if (refusal.isEmpty()) refusal = store.Apply();
    if (!refusal.isEmpty()) {
        qCWarning(lcFormKit).noquote()
            << QStringLiteral("Перемещение строки %1 не сохранено: %2").arg(key, refusal);
        store.Revert();
    }
    // Needed after success and failure alike, since a revert changes the records too. Renumbering
    // leaves the dataset on whichever row it wrote last, so the moved row is located again.
    Rebuild();
    Locate(key);
    return {refusal.isEmpty(), refusal};
}

TMDTreeMoveResult TMDTreeController::MoveUp(IMDTreeStore& store) {
    const int row = CurrentRow();
    const int index = IndexAmongSiblings(row);
    // The first sibling cannot go higher. Nothing is written then and the store is not called.
    if (row < 0 || m_options.SortField.isEmpty() || index <= 0) return {};
    QStringList order = SiblingKeys(ParentOf(row));
    // All the siblings are renumbered after the swap, not just the two, so gaps or equal numbers
    // among them disappear as well.
    order.swapItemsAt(index - 1, index);
    return RunMove(store, KeyOf(row), [this, order] { Renumber(order); });
}

TMDTreeMoveResult TMDTreeController::MoveDown(IMDTreeStore& store) {
    const int row = CurrentRow();
    const int index = IndexAmongSiblings(row);
    if (row < 0 || m_options.SortField.isEmpty()) return {};
    QStringList order = SiblingKeys(ParentOf(row));
    // The last sibling stays where it is; its index plus one equals the size of the list.
    if (index + 1 >= order.size()) return {};
    order.swapItemsAt(index, index + 1);
    return RunMove(store, KeyOf(row), [this, order] { Renumber(order); });
}

// Moves the row to its grandparent's level, at the end and not next to its former parent: with P
// and Q at the top and B under P, the new order is P, Q, B. Both sibling lists are then
// renumbered.
TMDTreeMoveResult TMDTreeController::DecrLevel(IMDTreeStore& store) {
    const int row = CurrentRow();
    const int parent = ParentOf(row);
    if (row < 0 || parent < 0) return {};
    const int grandParent = ParentOf(parent);
    const QString key = KeyOf(row);
    QStringList oldSiblings = SiblingKeys(parent);
    oldSiblings.removeAll(key);
    QStringList newSiblings = SiblingKeys(grandParent);
    newSiblings << key;
    const Variant newParent = grandParent < 0 ? Variant::Null() : m_keyValues[std::size_t(grandParent)];
    // The lambda holds keys and values, not row numbers, because the edits may reorder the records
    // before the tree is rebuilt.
    return RunMove(store, key, [this, key, newParent, oldSiblings, newSiblings] {
        SetRowValues(key, {{m_options.ParentField, newParent}});
        Renumber(newSiblings);
        Renumber(oldSiblings);
    });
}

// The row becomes the last child of the sibling just above it, so the first sibling cannot go
// deeper.
TMDTreeMoveResult TMDTreeController::IncLevel(IMDTreeStore& store) {
    const int row = CurrentRow();
    const int index = IndexAmongSiblings(row);
    if (row < 0 || index <= 0) return {};
    const QString key = KeyOf(row);
    QStringList oldSiblings = SiblingKeys(ParentOf(row));
    // Taken before the row's own key is removed from the list, while index still fits its
    // positions.
    const int newParent = RowOfKey(oldSiblings[index - 1]);
    oldSiblings.removeAll(key);
    QStringList newSiblings = SiblingKeys(newParent);
    newSiblings << key;
    const Variant parentValue = m_keyValues[std::size_t(newParent)];
    return RunMove(store, key, [this, key, parentValue, oldSiblings, newSiblings] {
        SetRowValues(key, {{m_options.ParentField, parentValue}});
        Renumber(newSiblings);
        Renumber(oldSiblings);
    });
}

// Uses RunMove for its applying, reverting and rebuilding, though the row keeps its place in the
// tree.
TMDTreeMoveResult TMDTreeController::ChangeState(IMDTreeStore& store, int state) {
    const int row = CurrentRow();
    if (row < 0 || m_options.StateField.isEmpty()) return {};
    const QString key = KeyOf(row);
    return RunMove(store, key, [this, key, state] {
        SetRowValues(key, {{m_options.StateField, Variant(state)}});
    });
}

// The numbers written to the state field, which StateColor turns back into colours. Actions
// without a colour, mtaClean among them, give 0.
int TMDTreeController::StateOf(TMDTreeAction action) {
    switch (action) {
    case mtaGreen:
        return 2;
    case mtaYellow:
        return 1;
    case mtaRed:
        return -1;
    default:
        return 0;
    }
}

QColor TMDTreeController::StateColor(int state) {
    switch (state) {
    case -1:
        return QColor(0xFF, 0xC6, 0xC6);
    case 1:
        return QColor(0xFF, 0xFF, 0xC6);
    case 2:
        return QColor(0xB3, 0xFF, 0xB3);
    default:
        // State 0 and unknown states give an invalid QColor, which a caller can tell from a real
        // colour with isValid.
        return QColor();
    }
}

QStringList TMDTreeController::WithSubtrees(const QStringList& keys) const {
    // Each row after its descendants: the store then removes children before their parent, which
    // a parent key referring to its table requires.
    QStringList ordered;
    QSet<QString> seen;
    std::vector<std::pair<int, bool>> stack; // row, children already pushed
    for (const QString& key : keys) {
        const int top = RowOfKey(key);
        // A key already taken in with an earlier subtree is skipped, so the rows come out once
        // even if both a parent and its child are given.
        if (top < 0 || seen.contains(key)) continue;
        stack.push_back({top, false});
        while (!stack.empty()) {
            // These names refer into the stack's own storage: a push may move it and a pop ends
            // the element. The key is therefore copied before pop_back, and neither name is used
            // after a push.
            auto& [row, expanded] = stack.back();
            if (expanded) {
                const QString rowKey = KeyOf(row);
                stack.pop_back();
                if (!seen.contains(rowKey)) {
                    seen.insert(rowKey);
                    ordered << rowKey;
                }
                continue;
            }
            expanded = true;
            const std::vector<int>& children = ChildrenOf(row);
            // Pushed from last to first, so the first child is taken off first. P with children A
            // and B comes out as A, B, P.
            for (auto child = children.rbegin(); child != children.rend(); ++child)
                if (!seen.contains(KeyOf(*child))) stack.push_back({*child, false});
        }
    }
    return ordered;
}

QString TMDTreeController::DeleteRows(const QStringList& keys) {
    // A row goes with the rows under it: left behind, they would name a parent that is gone.
    const QStringList doomed = WithSubtrees(keys);
    // The row to go to afterwards must be chosen now, while the tree still holds the doomed rows
    // and their siblings.
    const QSet<QString> gone(doomed.begin(), doomed.end());
    const int current = CurrentRow();
    QString after;
    // The next sibling left, else the parent when it stays; a parent that goes too passes the
    // question on to its own level.
    for (int at = current; at >= 0 && after.isEmpty(); at = ParentOf(at)) {
        // With P and Q at the top and A and B under P, deleting B from B leads to P, as no sibling
        // follows. Deleting P while on A finds B and P going too, so the search moves up a level
        // and ends at Q.
        const std::vector<int>& siblings = ChildrenOf(ParentOf(at));
        for (std::size_t i = std::size_t(IndexAmongSiblings(at)) + 1; i < siblings.size() && after.isEmpty();
             ++i)
            if (!gone.contains(KeyOf(siblings[i]))) after = KeyOf(siblings[i]);
        if (after.isEmpty() && ParentOf(at) >= 0 && !gone.contains(KeyOf(ParentOf(at))))
            after = KeyOf(ParentOf(at));
    }
    m_dataSet.DisableControls();
    {
        const auto enable = qScopeGuard([this] { m_dataSet.EnableControls(); });
        // Each record is found by key, as deletions shift the record numbers. The tree stays as it
        // was until the loop ends, since Locate takes the key values from it.
        for (const QString& key : doomed)
            if (Locate(key)) m_dataSet.Delete();
    }
    Rebuild();
    if (!after.isEmpty()) Locate(after);
    // Empty when no row was current or none remains to go to. The store is not involved here, so
    // applying the deletions is left to the caller.
    return after;
}

int TMDTreeController::ImageIndex(bool standardPaint, bool onlyFolders, bool hasChildren,
                                  bool expandedOrFocused) {
    // -1 means no picture, 2 a row without children, 1 and 0 an open and a closed folder. With
    // onlyFolders set, childless rows get a folder picture as well.
    if (!standardPaint && !onlyFolders) return -1;
    if (!hasChildren && !onlyFolders) return 2;
    return expandedOrFocused ? 1 : 0;
}
