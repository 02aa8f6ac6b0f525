#pragma once
// The scenario editor "Настройка сценария". It works on a copy of the scenario node: the pages
// "Общие" (caption, hint, run after connecting, choose actions, visibility, icon), "Параметры"
// and "Действия" (the step tree: add by kind, properties, delete, drag to move, Ctrl+drag to
// copy). The catalog node changes only when the editor closes with OK.

#include <catalog/QzActTree.h>
#include <catalogui/QzVirtualTree.h>

#include <QDialog>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QMenu;
class QTabWidget;
class QToolButton;
class TCustomQzContentNode;
class TfraParamsEdit;

// Copies `source` with everything below it into `tree` at `mode` of `target`. The copies get
// ActIDs of their own (the next free ones of `tree`) and share nothing with the source.
TCustomQzActionNode* CopyActionInto(const TCustomQzActionNode& source, TQzActionTree& tree, TCustomQzNode* target,
                                    TQzNodeAttachMode mode);

class TfrmActionNodeEd : public QDialog {
    Q_OBJECT
public:
    // `node` may be nullptr: a new scenario under `parent`.
    TfrmActionNodeEd(TCustomQzContentNode* parent, TQzExecActionsNode* node, QWidget* owner = nullptr);
    ~TfrmActionNodeEd() override;

    // Edits `node` (nullptr: a new one, made under `parent` and returned there on OK). True when
    // closed with OK; Cancel leaves the catalog as it was.
    static bool Execute(TCustomQzContentNode* parent, TQzExecActionsNode*& node);

    // Stores the controls into the working copy, then the copy into `node` (made when nullptr).
    void Apply(TQzExecActionsNode*& node);

    TQzExecActionsNode& WorkingCopy() const noexcept { return *m_copy; }
    TQzVirtualTree* ActionsTree() const noexcept { return m_tree; }
    QTabWidget* Tabs() const noexcept { return m_tabs; }
    QLineEdit* CaptionEdit() const noexcept { return m_caption; }
    QLineEdit* HintEdit() const noexcept { return m_hint; }
    QCheckBox* AfterConnectBox() const noexcept { return m_afterConnect; }
    QCheckBox* ChooseActionsBox() const noexcept { return m_chooseActions; }
    QToolButton* InvisibleButton() const noexcept { return m_invisible; }
    QComboBox* IconList() const noexcept { return m_icons; }
    TfraParamsEdit* ParamsFrame() const noexcept { return m_paramsFrame; }
    QMenu* AddMenu() const noexcept { return m_addMenu; }

    // A new step of `actionClass` at the end of the top level, named by its kind; its
    // properties dialog opens after the menu has closed, and a cancelled dialog removes it.
    TCustomQzActionNode* AddAction(const TClassInfo& actionClass);
    // The properties dialog of the focused step; true when confirmed.
    bool EditFocusedAction();
    // Deletes the selected steps after "Удалить действие?".
    void DeleteSelectedActions();
    // Moves (or copies) `nodes` to `mode` of `target`, as a drop in the tree does.
    void DropActions(const std::vector<TCustomQzNode*>& nodes, TCustomQzNode* target, TQzDropMode mode, bool copy);

    // Edits one step; the properties dialog unless a test stands in.
    std::function<bool(TCustomQzActionNode* action, TQzParams* params)> OnEditAction;
    std::function<bool(const QString& question)> OnConfirm;

private:
    void BuildAddMenu();
    void ReadData();
    void UpdateButtons();
    int NextActID() const;

    TCustomQzContentNode* m_parent;
    std::unique_ptr<TQzExecActionsNode> m_copy;
    std::unique_ptr<TCustomImageList> m_treeImages;
    QTabWidget* m_tabs;
    QLineEdit* m_caption;
    QLineEdit* m_hint;
    QCheckBox* m_afterConnect;
    QCheckBox* m_chooseActions;
    QToolButton* m_invisible;
    QComboBox* m_icons;
    TfraParamsEdit* m_paramsFrame = nullptr;
    TQzVirtualTree* m_tree;
    QMenu* m_addMenu;
    QAction* m_propsAction;
    QAction* m_deleteAction;
};
