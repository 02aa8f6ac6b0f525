#pragma once
// Unit fmActionShortcuts: the shortcut editor "Сочетания клавиш". The actions of a list show in
// a two-column tree ("Название", "Сочетание") under one node per category (an action without a
// category under a node with empty text); shortcuts are edited on copies in the tree and reach
// the actions only through UpdateActionList, so cancelling changes nothing. An action whose
// shortcut another action of the tree also carries shows in teal; with "Конфликты" ticked a
// second tree lists the actions that share the focused action's shortcut.
//
// The editor runs as a modal dialog (Execute) or embedded in a host's page (Embed), where the
// host learns of edits through OnShortCutChanged and applies them with UpdateActionList.

#include <corelib/QzTree.h>
#include <coreui/ActnList.h>

#include <QDialog>
#include <QKeySequence>
#include <QPointer>
#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QDialogButtonBox;
class QModelIndex;
class QSplitter;
class QTreeView;
class TActionTreeModel;

inline const QColor ConflictShortCutColor(0, 128, 128);

// The catalog's scenario steps have a TQzActionNode of their own: this one lives in a namespace.
namespace ActionShortcuts {

// An action of the editor's tree with the shortcut it is being given.
class TQzActionNode : public TQzTextNode {
    VORNA_PERSISTENT(TQzActionNode)

    TCustomAction* Action() const { return m_action; }
    void SetAction(TCustomAction* action) { m_action = action; }
    const QKeySequence& ShortCut() const { return m_shortCut; }
    void SetShortCut(const QKeySequence& shortCut) { m_shortCut = shortCut; }

    // The text, and from another action node the action and the shortcut.
    void Assign(const TPersistent& source) override;

private:
    QPointer<TCustomAction> m_action;
    QKeySequence m_shortCut;
};

} // namespace ActionShortcuts

class TfrmActionShortcuts : public QDialog {
    Q_OBJECT
public:
    using TQzActionNode = ActionShortcuts::TQzActionNode;

    explicit TfrmActionShortcuts(QWidget* parent = nullptr);
    ~TfrmActionShortcuts() override;

    // The editor over `actionList` as a modal dialog; on OK the edited shortcuts are given to the
    // actions. False (and nothing shown) without a list, and when cancelled.
    static bool Execute(TActionList* actionList, bool sorted);

    TActionList* ActionList() const { return m_actionList; }
    void SetActionList(TActionList* list) { m_actionList = list; }
    bool Sorted() const { return m_sorted; }
    void SetSorted(bool sorted);
    // Makes the editor a borderless part of `page`, filling it, without its OK and Отмена.
    void Embed(QWidget* page);

    // Rebuilds the actions tree from the list: one node per category (exact text), in the order
    // the categories first appear, each action under its category; the first node gets the focus.
    void MakeTreeView();
    // Gives every action whose node carries another shortcut that shortcut.
    void UpdateActionList();
    // Whether at least two actions of the tree carry `shortCut`; false for none.
    bool IsConflictShortcut(const QKeySequence& shortCut) const;
    // Asks a new shortcut for the focused action (nothing for a category) and keeps it in the tree.
    void EditShortCut();
    // While "Конфликты" is ticked: the actions that share the focused action's shortcut, under
    // their categories; empty when the focused action has none or no other action shares it.
    void MakeConflictsTreeView();

    // After each shortcut edited in the tree, with the editor as sender.
    std::function<void(QObject* sender)> OnShortCutChanged;

    TCustomQzTree& ActionsTree() { return *m_actionsTree; }
    TCustomQzTree& ConflictsTree() { return *m_conflictsTree; }
    QTreeView* trvActions() const { return m_trvActions; }
    QTreeView* trvConflicts() const { return m_trvConflicts; }
    QCheckBox* chbConflicts() const { return m_chbConflicts; }
    QAction* actEditShortCut() const { return m_actEditShortCut; }
    // The node of a row of either tree view; nullptr for none.
    TCustomQzNode* NodeOf(const QModelIndex& index) const;

private:
    void ShowConflicts(bool shown);
    // Enables actEditShortCut: the focus is in one of the trees, on an action.
    void UpdateEditAction();
    TQzActionNode* FocusedActionNode(QTreeView* view) const;
    void ActionsCurrentChanged();
    void ConflictsCurrentChanged();
    void FocusFirst(QTreeView* view);

    QPointer<TActionList> m_actionList;
    bool m_sorted = true;
    std::unique_ptr<TCustomQzTree> m_actionsTree;
    std::unique_ptr<TCustomQzTree> m_conflictsTree;
    TActionTreeModel* m_actionsModel;
    TActionTreeModel* m_conflictsModel;
    QTreeView* m_trvActions;
    QTreeView* m_trvConflicts;
    QSplitter* m_splitter;
    QCheckBox* m_chbConflicts;
    QDialogButtonBox* m_buttons;
    QAction* m_actEditShortCut;
    bool m_following = false; // the conflicts tree moves the focus of the actions tree
};
