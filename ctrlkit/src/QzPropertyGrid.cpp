/*
 * Implements a property inspector: a tree of rows, the item model over it and the tree view that
 * shows and edits it. The model owns the rows below an invisible root, and its indexes carry row
 * pointers. A row's setter reports through Changed to the model, which emits dataChanged unless an
 * update is open; the view answers model signals by adjusting hidden rows, row heights and the
 * caption column. Edits come back through setData to the same row setters. A helper at the end
 * translates platform edit masks into Qt input masks.
 */
#include "ctrlkit/QzPropertyGrid.h"

#include "QzPropertyGridDelegate.h"

#include <QFocusEvent>
#include <QHeaderView>
#include <QStyle>
#include <QSize>
#include <algorithm>

// --- TQzInspectorRow ---

void TQzInspectorRow::SetCaption(const QString& caption) {
    m_caption = caption;
    Changed();
}

void TQzInspectorRow::SetText(const QString& text) {
    m_text = text;
    Changed();
}

QString TQzInspectorRow::DisplayText() const {
    const bool named = m_kind == TQzRowKind::rkImage || (m_kind == TQzRowKind::rkButton && !m_values.isEmpty());
    if (!named) return m_text;
    // Values and descriptions are matched by position: values 0, 1 with descriptions Off, On show
    // the text 1 as On. A text not among the values, or without a description, is shown as it is.
    const qsizetype at = m_values.indexOf(m_text);
    if (at < 0 || at >= m_descriptions.size()) return m_text;
    return m_descriptions.at(at);
}

void TQzInspectorRow::SetVisible(bool visible) {
    m_visible = visible;
    Changed();
}

void TQzInspectorRow::SetReadOnly(bool readOnly) {
    m_readOnly = readOnly;
    Changed();
}

void TQzInspectorRow::SetValues(const QStringList& values) {
    m_values = values;
    Changed();
}

void TQzInspectorRow::SetDescriptions(const QStringList& descriptions) {
    m_descriptions = descriptions;
    Changed();
}

void TQzInspectorRow::SetImages(std::vector<QImage> images) {
    m_images = std::move(images);
    Changed();
}

QImage TQzInspectorRow::ValueImage() const {
    if (m_kind != TQzRowKind::rkImage) return {};
    const qsizetype at = m_values.indexOf(m_text);
    return at >= 0 && size_t(at) < m_images.size() ? m_images[size_t(at)] : QImage();
}

void TQzInspectorRow::SetHeight(int height) {
    // Zero means no height of its own: data then gives no size hint, and negative heights end up
    // there too.
    m_height = std::max(0, height);
    Changed();
}

TQzInspectorRow* TQzInspectorRow::Parent() const {
    // The model's invisible root is nobody's parent as far as callers are concerned.
    return m_parent && m_parent->m_parent ? m_parent : nullptr;
}

int TQzInspectorRow::Index() const {
    // The root has no parent and so no index. The position is searched for on each call, since
    // rows store none and it shifts as siblings come and go.
    if (!m_parent) return -1;
    const auto& siblings = m_parent->m_children;
    for (size_t i = 0; i < siblings.size(); ++i)
        if (siblings[i].get() == this) return int(i);
    return -1;
}

void TQzInspectorRow::Changed() {
    if (m_model) m_model->RowChanged(this);
}

// --- TQzInspectorModel ---

TQzInspectorModel::TQzInspectorModel(QObject* parent)
    : QAbstractItemModel(parent), m_root(new TQzInspectorRow(nullptr, TQzRowKind::rkCategory)) {}

TQzInspectorModel::~TQzInspectorModel() = default;

// Appends a row at the end of its parent, or at the top level when the parent is null. The model
// keeps ownership; the returned pointer is valid until the row is deleted or the model cleared.
TQzInspectorRow* TQzInspectorModel::AddRow(TQzRowKind kind, TQzInspectorRow* parent) {
    TQzInspectorRow* owner = parent ? parent : m_root.get();
    const int at = owner->ChildCount();
    // Qt requires the announcement before the list changes. Inside an update the pending reset
    // covers the insertion, and single signals must not be mixed into it.
    if (m_updateCount == 0) beginInsertRows(parent ? IndexOf(parent) : QModelIndex(), at, at);
    auto row = std::unique_ptr<TQzInspectorRow>(new TQzInspectorRow(this, kind));
    row->m_parent = owner;
    if (kind == TQzRowKind::rkButton) row->AddButton();
    TQzInspectorRow* added = row.get();
    owner->m_children.push_back(std::move(row));
    if (m_updateCount == 0) endInsertRows();
    return added;
}

// Takes a row out of its parent's list and hands its ownership to the caller; dropping the result
// destroys the row with its children. It emits no signals, so callers must wrap it in a removal or
// a reset. The row has to have a parent and be in that parent's list.
std::unique_ptr<TQzInspectorRow> TQzInspectorModel::Detach(TQzInspectorRow* row) {
    auto& siblings = row->m_parent->m_children;
    const auto it =
        std::find_if(siblings.begin(), siblings.end(), [row](const auto& r) { return r.get() == row; });
    std::unique_ptr<TQzInspectorRow> detached = std::move(*it);
    siblings.erase(it);
    return detached;
}

void TQzInspectorModel::MoveRow(TQzInspectorRow* row, TQzInspectorRow* parent) {
    TQzInspectorRow* owner = parent ? parent : m_root.get();
    // A move is reported as a reset, or joins one already open. Only the owning pointer changes
    // hands, so the row keeps its address, children and contents, and pointers to it stay good. It
    // lands last under its new parent.
    BeginUpdate();
    std::unique_ptr<TQzInspectorRow> moved = Detach(row);
    moved->m_parent = owner;
    owner->m_children.push_back(std::move(moved));
    EndUpdate();
}

void TQzInspectorModel::DeleteRow(TQzInspectorRow* row) {
    if (m_updateCount == 0) {
        // The position and the parent's index must be taken while the row is still in the tree.
        const int at = row->Index();
        beginRemoveRows(IndexOf(row).parent(), at, at);
        Detach(row);
        endRemoveRows();
    } else {
        Detach(row);
    }
}

void TQzInspectorModel::Clear() {
    BeginUpdate();
    // This destroys every row but the root, so row pointers kept from before must not be used
    // again.
    m_root->m_children.clear();
    EndUpdate();
}

void TQzInspectorModel::BeginUpdate() {
    // Updates nest by counting, and only the outermost pair resets the model. A MoveRow inside an
    // open update takes the count from 1 to 2 and back without a signal. Each call needs its
    // EndUpdate, or the views never hear of later changes.
    if (m_updateCount++ == 0) beginResetModel();
}

void TQzInspectorModel::EndUpdate() {
    if (--m_updateCount == 0) endResetModel();
}

// Lists the rows in display order, each top-level row followed by its children. It goes two levels
// deep, and so do FindRow and the view's passes over the rows.
std::vector<TQzInspectorRow*> TQzInspectorModel::AllRows() const {
    std::vector<TQzInspectorRow*> rows;
    for (const auto& row : m_root->m_children) {
        rows.push_back(row.get());
        for (const auto& child : row->m_children)
            rows.push_back(child.get());
    }
    return rows;
}

TQzInspectorRow* TQzInspectorModel::FindRow(const QString& name) const {
    for (TQzInspectorRow* row : AllRows())
        if (row->Name() == name) return row;
    return nullptr;
}

QModelIndex TQzInspectorModel::IndexOf(const TQzInspectorRow* row, int column) const {
    // The root is an invalid index to views, which is how Qt names the top level.
    if (!row || row == m_root.get()) return {};
    return createIndex(row->Index(), column, const_cast<TQzInspectorRow*>(row));
}

TQzInspectorRow* TQzInspectorModel::RowOf(const QModelIndex& index) const {
    return index.isValid() ? static_cast<TQzInspectorRow*>(index.internalPointer()) : nullptr;
}

void TQzInspectorModel::ButtonClick(TQzInspectorRow* row, int buttonIndex) {
    if (row && OnEditButtonClick) OnEditButtonClick(*row, buttonIndex);
}

void TQzInspectorModel::RowChanged(TQzInspectorRow* row) {
    // During an update the closing reset makes views read everything again; the root has no line
    // to refresh.
    if (m_updateCount > 0 || !row->m_parent) return;
    Q_EMIT dataChanged(IndexOf(row, colCaption), IndexOf(row, colValue));
}

QModelIndex TQzInspectorModel::index(int row, int column, const QModelIndex& parent) const {
    // An invalid parent stands for the root, so top-level rows need no separate path.
    const TQzInspectorRow* owner = parent.isValid() ? RowOf(parent) : m_root.get();
    if (row < 0 || row >= owner->ChildCount() || column < 0 || column > colValue) return {};
    return createIndex(row, column, owner->Child(row));
}

QModelIndex TQzInspectorModel::parent(const QModelIndex& child) const {
    const TQzInspectorRow* row = RowOf(child);
    return row ? IndexOf(row->Parent()) : QModelIndex();
}

int TQzInspectorModel::rowCount(const QModelIndex& parent) const {
    // By Qt's convention only the first column's cells have children.
    if (parent.column() > 0) return 0;
    const TQzInspectorRow* owner = parent.isValid() ? RowOf(parent) : m_root.get();
    return owner->ChildCount();
}

int TQzInspectorModel::columnCount(const QModelIndex&) const {
    return 2;
}

QVariant TQzInspectorModel::data(const QModelIndex& index, int role) const {
    const TQzInspectorRow* row = RowOf(index);
    if (!row) return {};
    switch (role) {
    case RowKindRole:
        return int(row->Kind());
    case RowVisibleRole:
        return row->Visible();
    case Qt::DisplayRole:
        if (index.column() == colCaption) return row->Caption();
        // A check row shows its box; the text it stores ("1", "True") is no word for the user.
        if (row->IsCategory() || row->Kind() == TQzRowKind::rkCheck) return QVariant();
        return row->DisplayText();
    // Editing gets the stored text, whereas the display role may show a description in its place.
    case Qt::EditRole:
        return index.column() == colValue ? row->Text() : row->Caption();
    case Qt::CheckStateRole:
        if (index.column() == colValue && row->Kind() == TQzRowKind::rkCheck)
            return row->Checked() ? Qt::Checked : Qt::Unchecked;
        return {};
    case Qt::DecorationRole: {
        if (index.column() != colValue) return {};
        const QImage image = row->ValueImage();
        return image.isNull() ? QVariant() : QVariant(image);
    }
    case Qt::SizeHintRole:
        return row->Height() > 0 ? QVariant(QSize(-1, row->Height())) : QVariant();
    default:
        return {};
    }
}

// Takes an edit from the view or delegate. The row's setter emits dataChanged through Changed, so
// nothing is emitted here. False means the edit was refused: a caption cell, a category, a
// read-only row or another role.
bool TQzInspectorModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    TQzInspectorRow* row = RowOf(index);
    if (!row || index.column() != colValue || row->IsCategory() || row->ReadOnly()) return false;
    if (role == Qt::CheckStateRole && row->Kind() == TQzRowKind::rkCheck) {
        row->SetChecked(value.toInt() == Qt::Checked);
        return true;
    }
    if (role != Qt::EditRole) return false;
    row->SetText(value.toString());
    return true;
}

Qt::ItemFlags TQzInspectorModel::flags(const QModelIndex& index) const {
    const TQzInspectorRow* row = RowOf(index);
    if (!row) return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() != colValue || row->IsCategory() || row->ReadOnly()) return flags;
    // Check rows are toggled in place and graphic rows offer no editor here; lacking
    // ItemIsEditable, both are passed over by EditCurrentRow.
    switch (row->Kind()) {
    case TQzRowKind::rkCheck:
        return flags | Qt::ItemIsUserCheckable;
    case TQzRowKind::rkGraphic:
        return flags;
    default:
        return flags | Qt::ItemIsEditable;
    }
}

QVariant TQzInspectorModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    return section == colCaption ? QStringLiteral("Свойство") : QStringLiteral("Значение");
}

// --- TQzInspector ---

TQzInspector::TQzInspector(QWidget* parent) : QTreeView(parent), m_model(new TQzInspectorModel(this)) {
    setModel(m_model);
    setItemDelegate(new TQzInspectorDelegate(this));
    setHeaderHidden(true);
    setRootIsDecorated(true);
    setAllColumnsShowFocus(true);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // A new current row opens its editor here only while the inspector has the focus.
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                    QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    header()->setStretchLastSection(true);
    // A reset makes the view forget which rows were expanded or hidden, so both are set up again
    // from the model.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        expandAll();
        SyncHiddenRows();
        FitCaptionColumn();
    });
    connect(m_model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex& parent) {
        // A new child would stay out of sight if its parent were collapsed.
        if (parent.isValid()) expand(parent);
        SyncHiddenRows();
        FitCaptionColumn();
    });
    connect(m_model, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& topLeft) {
        SyncHiddenRows();
        // A caption changes with its row's whole line.
        if (topLeft.column() == TQzInspectorModel::colCaption) FitCaptionColumn();
    });
}

TQzInspector::~TQzInspector() = default;

TQzInspectorRow* TQzInspector::FocusedRow() const {
    return m_model->RowOf(currentIndex());
}

void TQzInspector::SetFocusedRow(TQzInspectorRow* row) {
    setCurrentIndex(m_model->IndexOf(row, TQzInspectorModel::colValue));
}

void TQzInspector::PostEditor() {
    // The value has to be committed before closing, which discards the editor. NoHint keeps the
    // view from opening another one. Without an open editor nothing happens.
    auto* delegate = static_cast<TQzInspectorDelegate*>(itemDelegate());
    if (QWidget* editor = delegate->OpenEditor()) {
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

int TQzInspector::DividerPos() const {
    return header()->sectionSize(TQzInspectorModel::colCaption);
}

void TQzInspector::SetDividerPos(int pos) {
    // The position is a lower limit, not a fixed width: after 80 is set, a caption that needs 106
    // still gets 106.
    m_leastDivider = pos;
    FitCaptionColumn();
}

void TQzInspector::FitCaptionColumn() {
    // The text margins the style gives an item view's cell, on either side.
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    const QFontMetrics metrics(font());
    int widest = 0;
    for (TQzInspectorRow* row : m_model->AllRows()) {
        if (!row->Visible()) continue;
        const QModelIndex at = m_model->IndexOf(row, TQzInspectorModel::colCaption);
        // The depth counts the indents before the caption: one for the root decoration and one per
        // ancestor. For a child row with an indentation of 20, a caption 60 wide and a margin of
        // 3, the width is 2 * 20 + 60 + 6 = 106.
        int depth = rootIsDecorated() ? 1 : 0;
        for (QModelIndex parent = at.parent(); parent.isValid(); parent = parent.parent())
            ++depth;
        widest = std::max(widest, depth * indentation() + metrics.horizontalAdvance(row->Caption()) + 2 * margin);
    }
    header()->resizeSection(TQzInspectorModel::colCaption, std::max(m_leastDivider, widest));
}

void TQzInspector::changeEvent(QEvent* event) {
    QTreeView::changeEvent(event);
    // The width is worked out from the font's and the style's metrics, so a change of either makes
    // it stale.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) FitCaptionColumn();
}

void TQzInspector::SetFlat(bool flat) {
    setFrameShape(flat ? QFrame::NoFrame : QFrame::StyledPanel);
}

void TQzInspector::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTreeView::currentChanged(current, previous);
    // Going from one cell to another in the same row is no change of row: it opens no editor and
    // emits no signal.
    if (current.row() == previous.row() && current.parent() == previous.parent() && previous.isValid())
        return;
    // The user's row opens its editor; a row made current while the user is elsewhere waits.
    if (hasFocus()) EditCurrentRow();
    Q_EMIT FocusedRowChanged(m_model->RowOf(current));
}

void TQzInspector::focusInEvent(QFocusEvent* event) {
    QTreeView::focusInEvent(event);
    // An editor that is already open is left alone; Entered is emitted either way.
    if (state() != QAbstractItemView::EditingState) EditCurrentRow();
    Q_EMIT Entered();
}

void TQzInspector::EditCurrentRow() {
    // The value cell is edited even when the caption cell is the current one. The flags rule out
    // categories, read-only rows, check rows and graphic rows.
    const QModelIndex value = currentIndex().siblingAtColumn(TQzInspectorModel::colValue);
    if (value.isValid() && (m_model->flags(value) & Qt::ItemIsEditable)) edit(value);
}

// Brings the view's hidden rows and its height mode in line with the model, calling the setters
// only where something differs. One visible or hidden row with its own height is enough to switch
// uniform heights off, and they return once no such row is left.
void TQzInspector::SyncHiddenRows() {
    bool ownHeights = false;
    for (TQzInspectorRow* row : m_model->AllRows()) {
        const QModelIndex at = m_model->IndexOf(row);
        // Hidden equal to visible means that view and row disagree.
        if (isRowHidden(at.row(), at.parent()) == row->Visible())
            setRowHidden(at.row(), at.parent(), !row->Visible());
        ownHeights = ownHeights || row->Height() > 0;
    }
    // Uniform heights are the quick way for the usual rows; a row of its own height needs each
    // row measured.
    if (uniformRowHeights() == ownHeights) setUniformRowHeights(!ownHeights);
}

// --- edit masks ---

QString EditMaskToInputMask(const QString& editMask) {
    // Converts a platform mask, whose parts are split by semicolons, into Qt's form of mask,
    // semicolon, blank character. The first part is the mask and the third gives the blank, an
    // underscore if absent; the second is not used. "!99/99/00;1;_" becomes "00/00/99;_": the
    // exclamation mark is dropped, 9 turns into 0 and 0 into 9.
    if (editMask.isEmpty()) return {};
    const QStringList fields = editMask.split(QLatin1Char(';'));
    const QString mask = fields.front();
    const QString blank =
        fields.size() >= 3 && !fields[2].isEmpty() ? fields[2].left(1) : QStringLiteral("_");
    // The platform's mask characters and the Qt characters of the same meaning.
    static const QString platform = QStringLiteral("LlAaCc09#");
    // Both strings are read by the same position, so they must stay equally long and in the same
    // order.
    static const QString qt = QStringLiteral("AaNnXx90#");
    // Characters Qt reads as mask characters that the platform writes as literals.
    static const QString qtSpecial = QStringLiteral("AaNnXx90DdHhBb#[]{}");
    QString result;
    for (qsizetype i = 0; i < mask.size(); ++i) {
        const QChar ch = mask[i];
        if (ch == u'!') continue; // blanks trimmed: Qt's masks have no such switch
        if (ch == u'\\' && i + 1 < mask.size()) {
            // An escaped character is copied with its backslash and skips the translation, so it
            // stays a literal.
            result += u'\\';
            result += mask[++i];
        } else if (ch == u'<' && i + 1 < mask.size() && mask[i + 1] == u'>') {
            // The pair has to be tested before the single signs, or it would come out as two case
            // switches. Qt ends case conversion with an exclamation mark.
            result += u'!';
            ++i;
        } else if (ch == u'>' || ch == u'<') {
            result += ch;
        } else if (const qsizetype at = platform.indexOf(ch); at >= 0) {
            result += qt[at];
        } else {
            // A literal that Qt would take for a mask character gets a backslash: "D-00" becomes
            // "\D-99".
            if (qtSpecial.contains(ch)) result += u'\\';
            result += ch;
        }
    }
    return result + u';' + blank;
}
