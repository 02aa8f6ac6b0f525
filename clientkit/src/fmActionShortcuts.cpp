/*
 * Shows the actions of a TActionList by category and lets the user change their shortcuts without
 * touching the actions until the end. MakeTreeView copies each shortcut into a tree node,
 * EditShortCut changes the node, and UpdateActionList writes the differences back. A second tree
 * holds a filtered copy of the first with the actions that share the focused shortcut. The two
 * selections are tied together: moving in the first tree rebuilds the second, and moving in the
 * second leads the first to the same action, with m_following keeping that step from starting
 * another rebuild.
 */
#include "clientkit/fmActionShortcuts.h"

#include "ActionTreeModel.h"
#include "clientkit/QzActionShortcuts.h"
#include "clientkit/fmChangeShortCut.h"

#include <corelib/PropertyTable.h>
#include <coreui/ActnList.h>
#include <coreui/WindowPlacement.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QSplitter>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

constexpr int NameColumnWidth = 293;
constexpr int ShortCutColumnWidth = 100;

// Editing in place is off because a double click opens the shortcut dialog instead. Uniform row
// heights spare the view from measuring each row.
QTreeView* MakeActionsView(QWidget* parent, const QString& name) {
    auto* view = new QTreeView(parent);
    view->setObjectName(name);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setUniformRowHeights(true);
    return view;
}

} // namespace

namespace ActionShortcuts {

// MakeTreeView hands this table to AddChild, which makes the node from it; hence Creatable.
const TClassInfo& TQzActionNode::StaticClass() {
    static const TClassInfo info =
        TClassBuilder<TQzActionNode>(QStringLiteral("TQzActionNode"), &TQzTextNode::StaticClass())
            .Creatable()
            .Build();
    return info;
}

// Carries the action pointer and the edited shortcut into the copied tree. Both nodes then refer
// to the same action, which is how ConflictsCurrentChanged finds the original of a copied row.
// From a source of another class only the text node part is taken.
void TQzActionNode::Assign(const TPersistent& source) {
    TQzTextNode::Assign(source);
    if (const auto* other = dynamic_cast<const TQzActionNode*>(&source)) {
        m_action = other->m_action;
        m_shortCut = other->m_shortCut;
    }
}

} // namespace ActionShortcuts

TfrmActionShortcuts::TfrmActionShortcuts(QWidget* parent)
    : QDialog(parent), m_actionsTree(std::make_unique<TCustomQzTree>()),
      m_conflictsTree(std::make_unique<TCustomQzTree>()) {
    setWindowTitle(QStringLiteral("Сочетания клавиш"));
    setObjectName(QStringLiteral("frmActionShortcuts"));
    // Both models ask the same question, and it is answered from the actions tree, so a row in the
    // conflicts tree is judged against the full list and not against its own filtered copy.
    const auto isConflict = [this](const QKeySequence& shortCut) { return IsConflictShortcut(shortCut); };
    m_actionsModel = new TActionTreeModel(*m_actionsTree, isConflict, this);
    m_conflictsModel = new TActionTreeModel(*m_conflictsTree, isConflict, this);
    m_actionsModel->SetSorted(m_sorted);
    m_conflictsModel->SetSorted(m_sorted);

    m_splitter = new QSplitter(Qt::Vertical, this);
    m_trvActions = MakeActionsView(m_splitter, QStringLiteral("trvActions"));
    m_trvConflicts = MakeActionsView(m_splitter, QStringLiteral("trvConflicts"));
    m_trvActions->setModel(m_actionsModel);
    m_trvConflicts->setModel(m_conflictsModel);
    for (QTreeView* view : {m_trvActions, m_trvConflicts}) {
        view->setColumnWidth(0, NameColumnWidth);
        view->setColumnWidth(1, ShortCutColumnWidth);
        // The action is created further down. That is fine because the lambda reads the member at
        // the time of the double click, not now.
        connect(view, &QTreeView::doubleClicked, this,
                [this](const QModelIndex&) { m_actEditShortCut->trigger(); });
    }
    m_trvConflicts->hide();

    m_chbConflicts = new QCheckBox(QStringLiteral("Конфликты"), this);
    m_chbConflicts->setObjectName(QStringLiteral("chbConflicts"));
    connect(m_chbConflicts, &QCheckBox::toggled, this, &TfrmActionShortcuts::ShowConflicts);
    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    m_buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    m_buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_chbConflicts);
    bottom->addStretch();
    bottom->addWidget(m_buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_splitter);
    layout->addLayout(bottom);
    resize(397, 368);

    m_actEditShortCut = new QAction(QStringLiteral("Изменить сочетание"), this);
    m_actEditShortCut->setObjectName(QStringLiteral("actEditShortCut"));
    m_actEditShortCut->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Return));
    // Limits the key to this dialog and its children, so after Embed it does not fire from other
    // parts of the page.
    m_actEditShortCut->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    m_actEditShortCut->setEnabled(false);
    addAction(m_actEditShortCut);
    connect(m_actEditShortCut, &QAction::triggered, this, &TfrmActionShortcuts::EditShortCut);

    // These connections have to follow setModel, which gives the view a new selection model.
    connect(m_trvActions->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &TfrmActionShortcuts::ActionsCurrentChanged);
    connect(m_trvConflicts->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &TfrmActionShortcuts::ConflictsCurrentChanged);
    // Moving the focus changes no current row, so the edit action needs this signal to follow the
    // focus in and out of the trees.
    connect(qApp, &QApplication::focusChanged, this, &TfrmActionShortcuts::UpdateEditAction);
    WatchWindowPlacement(this, true);
}

TfrmActionShortcuts::~TfrmActionShortcuts() {
    // The views go before the trees their models read.
    disconnect(qApp, nullptr, this, nullptr);
    // Takes both views with it. Left to the QWidget destructor, they would outlive the trees,
    // which are members and are destroyed right after this body.
    delete m_splitter;
}

// Returns true when the user confirmed, even if nothing was changed; a null list or a cancelled
// dialog gives false and leaves the actions as they were. The list has to be set before
// MakeTreeView, which reads it.
bool TfrmActionShortcuts::Execute(TActionList* actionList, bool sorted) {
    if (!actionList) return false;
    TfrmActionShortcuts dialog(QApplication::activeWindow());
    dialog.SetActionList(actionList);
    dialog.SetSorted(sorted);
    dialog.MakeTreeView();
    if (dialog.exec() != QDialog::Accepted) return false;
    dialog.UpdateActionList();
    return true;
}

void TfrmActionShortcuts::SetSorted(bool sorted) {
    m_sorted = sorted;
    m_actionsModel->SetSorted(sorted);
    m_conflictsModel->SetSorted(sorted);
    // The rows are made again: every action shows under its category, as after MakeTreeView.
    m_trvActions->expandAll();
    m_trvConflicts->expandAll();
}

// Turns the dialog into a plain child of the page. With the buttons hidden there is no OK to wait
// for, so the embedding code has to call UpdateActionList to apply the edits. A null page leaves a
// window without a parent.
void TfrmActionShortcuts::Embed(QWidget* page) {
    setParent(page, Qt::Widget);
    m_buttons->hide();
    layout()->setContentsMargins(0, 0, 0, 0);
    if (page) {
        if (!page->layout()) {
            auto* fill = new QVBoxLayout(page);
            fill->setContentsMargins(0, 0, 0, 0);
        }
        page->layout()->addWidget(this);
    }
    // setParent hides the widget, so it has to be shown again.
    show();
}

// The index may come from either view. This counts on a model giving null for an index that is not
// its own.
TCustomQzNode* TfrmActionShortcuts::NodeOf(const QModelIndex& index) const {
    if (TCustomQzNode* node = m_actionsModel->Node(index)) return node;
    return m_conflictsModel->Node(index);
}

// Builds two levels, with categories in the order they first appear: actions of File, Edit and
// File give File with two children, then Edit with one. Running it again rereads the shortcuts
// from the actions and so discards edits not yet written back.
void TfrmActionShortcuts::MakeTreeView() {
    m_actionsTree->Clear();
    if (m_actionList)
        for (int i = 0; i < m_actionList->ActionCount(); ++i) {
            TCustomAction* action = m_actionList->Actions(i);
            TCustomQzNode* category = m_actionsTree->GetFirstChild(nullptr);
            // The cast holds because the top level is filled with TQzTextNode categories just
            // below and with nothing else.
            while (category && static_cast<TQzTextNode*>(category)->GetText() != action->Category())
                category = category->GetNextSibling();
            if (!category) {
                category = m_actionsTree->AddChild(nullptr, &TQzTextNode::StaticClass());
                static_cast<TQzTextNode*>(category)->SetText(action->Category());
            }
            auto* node =
                static_cast<TQzActionNode*>(m_actionsTree->AddChild(category, &TQzActionNode::StaticClass()));
            node->SetAction(action);
            node->SetShortCut(action->shortcut());
            node->SetText(action->text());
        }
    // The model is told once, after the tree is complete; the indexes it gave out before no longer
    // match any nodes.
    m_actionsModel->Reset();
    m_trvActions->expandAll();
    FocusFirst(m_trvActions);
}

// In an empty view the index is invalid and the selection is left alone.
void TfrmActionShortcuts::FocusFirst(QTreeView* view) {
    const QModelIndex first = view->model()->index(0, 0);
    if (first.isValid())
        view->selectionModel()->setCurrentIndex(first, QItemSelectionModel::ClearAndSelect |
                                                           QItemSelectionModel::Rows);
}

// Actions whose shortcut is unchanged are skipped, so they do not announce a change that did not
// happen.
void TfrmActionShortcuts::UpdateActionList() {
    for (TCustomQzNode* node = m_actionsTree->GetFirst(); node; node = m_actionsTree->GetNext(node))
        if (auto* action = dynamic_cast<TQzActionNode*>(node))
            if (action->Action() && action->Action()->shortcut() != action->ShortCut())
                action->Action()->setShortcut(action->ShortCut());
}

// Counts the edited shortcuts in the nodes, not those of the actions, so the answer follows edits
// at once. With Ctrl+S on two actions it is true for both; change one to Ctrl+D and it is false
// for either. An empty shortcut is no conflict, however many actions have none. The walk stops at
// the second match.
bool TfrmActionShortcuts::IsConflictShortcut(const QKeySequence& shortCut) const {
    if (shortCut.isEmpty()) return false;
    int count = 0;
    for (TCustomQzNode* node = m_actionsTree->GetFirst(); node && count < 2;
         node = m_actionsTree->GetNext(node))
        if (const auto* action = dynamic_cast<const TQzActionNode*>(node);
            action && action->ShortCut() == shortCut)
            ++count;
    return count >= 2;
}

// Null when there is no current row or when it is a category.
TfrmActionShortcuts::TQzActionNode* TfrmActionShortcuts::FocusedActionNode(QTreeView* view) const {
    return dynamic_cast<TQzActionNode*>(NodeOf(view->currentIndex()));
}

void TfrmActionShortcuts::EditShortCut() {
    // The conflicts tree keeps the actions tree on the same action.
    TQzActionNode* node = FocusedActionNode(m_trvActions);
    if (!node) return;
    QString text = ShortCutToText(node->ShortCut());
    // On Cancel the text is not taken over and the node keeps its shortcut.
    if (!TfrmChangeShortCut::Execute(text, this)) return;
    node->SetShortCut(TextToShortCut(text));
    // The whole view is repainted, because one edit can create or resolve a conflict on other rows
    // as well.
    m_actionsModel->Repaint();
    MakeConflictsTreeView();
    if (OnShortCutChanged) OnShortCutChanged(this);
}

// Copies the full tree and then cuts it down to one shortcut. If Save and Store have Ctrl+S and
// Open has Ctrl+O, focusing Save leaves Save and Store under their categories; focusing Open, or a
// category, leaves the tree empty.
void TfrmActionShortcuts::MakeConflictsTreeView() {
    if (!m_chbConflicts->isChecked()) return;
    const TQzActionNode* focused = FocusedActionNode(m_trvActions);
    if (!m_trvActions->currentIndex().isValid()) return;
    m_conflictsTree->Clear();
    if (focused && IsConflictShortcut(focused->ShortCut())) {
        const QKeySequence shortCut = focused->ShortCut();
        m_conflictsTree->Assign(*m_actionsTree);
        // Nodes are collected first and deleted afterwards, since deleting during the walk would
        // pull away the node that GetNext continues from.
        std::vector<TCustomQzNode*> doomed;
        for (TCustomQzNode* node = m_conflictsTree->GetFirst(); node; node = m_conflictsTree->GetNext(node))
            if (const auto* action = dynamic_cast<const TQzActionNode*>(node);
                action && action->ShortCut() != shortCut)
                doomed.push_back(node);
        for (TCustomQzNode* node : doomed)
            m_conflictsTree->DeleteNode(node);
        doomed.clear();
        // This pass has to come second: a category becomes empty only once its actions are gone.
        for (TCustomQzNode* node = m_conflictsTree->GetFirstChild(nullptr); node;
             node = node->GetNextSibling())
            if (node->Count() == 0) doomed.push_back(node);
        for (TCustomQzNode* node : doomed)
            m_conflictsTree->DeleteNode(node);
    }
    m_conflictsModel->Reset();
    // The first row is a category, so ConflictsCurrentChanged finds no action there and the
    // actions tree keeps its position.
    FocusFirst(m_trvConflicts);
    m_trvConflicts->expandAll();
}

// The tree is refilled on showing because it is not kept up to date while hidden; on hiding, the
// unchecked box makes the call return at once.
void TfrmActionShortcuts::ShowConflicts(bool shown) {
    m_trvConflicts->setVisible(shown);
    MakeConflictsTreeView();
}

void TfrmActionShortcuts::ActionsCurrentChanged() {
    UpdateEditAction();
    if (!m_following) MakeConflictsTreeView();
}

// Nodes of the two trees are different objects, so the match is made by the action they share.
void TfrmActionShortcuts::ConflictsCurrentChanged() {
    UpdateEditAction();
    const TQzActionNode* node = FocusedActionNode(m_trvConflicts);
    if (!node) return;
    for (TCustomQzNode* n = m_actionsTree->GetFirst(); n; n = m_actionsTree->GetNext(n))
        if (const auto* candidate = dynamic_cast<const TQzActionNode*>(n);
            candidate && candidate->Action() == node->Action()) {
            const QModelIndex index = m_actionsModel->IndexOf(n);
            // Without the flag, ActionsCurrentChanged would rebuild the conflicts tree and delete
            // the row the user has just moved to.
            m_following = true;
            m_trvActions->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                                       QItemSelectionModel::Rows);
            m_following = false;
            m_trvActions->scrollTo(index);
            return;
        }
}

// Editing is possible only while one of the trees has the focus and its current row is an action,
// not a category.
void TfrmActionShortcuts::UpdateEditAction() {
    QWidget* focus = QApplication::focusWidget();
    QTreeView* view = focus == m_trvConflicts ? m_trvConflicts : m_trvActions;
    const bool inTree = focus == m_trvActions || focus == m_trvConflicts;
    m_actEditShortCut->setEnabled(inTree && FocusedActionNode(view) != nullptr);
}
