#pragma once
// The dialog that edits a linked item of a forms-and-queries node: the catalog document it
// opens, how (a window of its own, a tab or panel of the owner's form, in answer to a console
// action) and the binding of the document's parameters to the owner's columns or parameters.
//
// Tabs and what they edit:
//   "Общие"         "Модуль:" (the linked document, chosen with its button), "Заголовок:",
//                   "Разместить на главной форме" and "Размещение:" (PageLayout), standalone,
//                   refresh, save-before-start, modal, "Разрешения:" (EditMode), "Стиль
//                   отображения:" (ViewStyle), task bar, hidden, close-after-start
//   "Параметры"     the binding tree: per parameter of the linked document ("Параметр") the
//                   source ("Значение"), chosen among the owner's column and parameter names or
//                   typed; empty when not bound
//   "Дополнительно" "Событие:" (a console action), "Запретить обработку по умолчанию",
//                   "Категория:" (GroupName), "Условия запуска:" and "Сообщение об ошибке:"
// What is offered follows the item's class: a TMDLinkedItem edits everything, a column's editor
// or details link (TMDCustomEditor) neither placement nor the tab "Дополнительно", any other
// linked item no placement.
//
// While the dialog is open it works on a copy of the linked document's parameters whose
// GroupName holds each one's binding; OK rewrites BindMap with one line name=source per
// parameter of the linked document, in parameter order. Binding lines that name a parameter the
// document no longer has are dropped from the item's BindMap as the dialog opens.

#include <ctrlkit/BindTreeEditor.h>
#include <ctrlkit/ParamsTreeModel.h>

#include <ctrlkit/QzSchemeForm.h>

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QTabWidget;
class QToolButton;
class QTreeView;
class QVBoxLayout;
class TCustomMDLinkedItem;
class TCustomQzContents;
class TCustomQzDocumentNode;
class TMDColumnItem;
class TMDProviderNode;
class TQzButtonsPanel;

class TfrmLinkedItemProps : public TQzSchemeForm {
    Q_OBJECT
public:
    // Edits `item`, or with nullptr a new TMDLinkedItem that OK appends to the owner's linked
    // items (the owner must then be a forms-and-queries provider node). `placementAllowed`:
    // whether the linked document may be placed on the owner's form. True when confirmed.
    static bool Execute(TCustomQzDocumentNode* owner, TCustomQzContents* tree, TCustomMDLinkedItem* item,
                        bool placementAllowed);
    // Edits the column's LookupBindMap for the document of its LookupNodeID.
    static bool Execute(TMDProviderNode* owner, TCustomQzContents* tree, TMDColumnItem* column);
    // Edits a binding text (comma text of binding lines) for the document that the owner table
    // node imports from.
    static bool Execute(TMDProviderNode* owner, TCustomQzContents* tree, QString& bindMap);

    explicit TfrmLinkedItemProps(QWidget* parent = nullptr);
    ~TfrmLinkedItemProps() override;

    // The owner node, the catalog tree and the placement flag the dialog works with.
    void SetContext(TCustomQzDocumentNode* owner, TCustomQzContents* tree, bool placementAllowed);

    // The last document node of the tree, searching backwards, whose GUID is `id`.
    TCustomQzDocumentNode* FindLinkedNode(const TGUID& id) const;
    TCustomQzDocumentNode* LinkedNode() const noexcept { return m_linkedNode; }
    void SetLinkedNode(TCustomQzDocumentNode* node);
    // The parameters of the linked document with their bindings in GroupName.
    TQzParams& BindParams() const noexcept { return *m_bindParams; }
    // Gives each parameter its source from the lines (name=source), the last line first, and
    // deletes from `lines` the lines that name no parameter; nothing without a linked node.
    void PrepareBindings(QStringList& lines);
    // One line name=source per parameter of the linked document.
    QStringList BindingLines() const;
    void UpdateControls();
    // The button of "Модуль:".
    void ChooseModule();
    // Starts editing the binding of a row, and ends it keeping the value.
    void EditBinding(int row);
    void EndBindingEdit();

    QTabWidget* Pages() const { return m_pages; }
    QLineEdit* edModule() const { return m_module; }
    QToolButton* btnModule() const { return m_moduleButton; }
    QLineEdit* edCaption() const { return m_caption; }
    QCheckBox* cbShowOnForm() const { return m_showOnForm; }
    QComboBox* cbPageLayout() const { return m_pageLayout; }
    QCheckBox* cbStandalone() const { return m_standalone; }
    QCheckBox* cbAutoRefresh() const { return m_autoRefresh; }
    QCheckBox* cbAutoSave() const { return m_autoSave; }
    QCheckBox* cbModal() const { return m_modal; }
    QComboBox* cbEditMode() const { return m_editMode; }
    QComboBox* cbViewStyle() const { return m_viewStyle; }
    QCheckBox* cbShowInTasks() const { return m_showInTasks; }
    QCheckBox* cbHidden() const { return m_hidden; }
    QCheckBox* cbAutoClose() const { return m_autoClose; }
    QTreeView* tvBindings() const { return m_bindings; }
    TQzParamsTreeModel& BindingsModel() const noexcept { return *m_bindingsModel; }
    TPropertyEditLink& EditLink() const noexcept { return *m_editLink; }
    QComboBox* cbAction() const { return m_action; }
    QCheckBox* cbActionStop() const { return m_actionStop; }
    QComboBox* cbGroupName() const { return m_groupName; }
    QLineEdit* edAvlExpr() const { return m_avlExpr; }
    QLineEdit* edAvlMsg() const { return m_avlMsg; }
    TQzButtonsPanel* ButtonsPanel() const { return m_buttons; }

    // Ends a binding edit first, keeping its value.
    void done(int result) override;

private:
    void FillFromItem(const TCustomMDLinkedItem& item);
    void ArrangeForItem(const TCustomMDLinkedItem* item);
    void ApplyToItem(TCustomMDLinkedItem& item) const;
    void ShowBindingsOnly();
    void FillActions();

    TCustomQzDocumentNode* m_owner = nullptr;
    TCustomQzContents* m_tree = nullptr;
    bool m_placementAllowed = false;
    TCustomQzDocumentNode* m_linkedNode = nullptr;
    std::unique_ptr<TQzParams> m_bindParams;
    std::unique_ptr<TPropertyEditLink> m_editLink;
    int m_editedRow = -1;

    QTabWidget* m_pages;
    QLineEdit* m_module;
    QToolButton* m_moduleButton;
    QLineEdit* m_caption;
    QCheckBox* m_showOnForm;
    QComboBox* m_pageLayout;
    QLabel* m_pageLayoutLabel;
    QVBoxLayout* m_boxes; // the check boxes of "Общие", in the order the item kind gives them
    QCheckBox* m_standalone;
    QCheckBox* m_autoRefresh;
    QCheckBox* m_autoSave;
    QCheckBox* m_modal;
    QComboBox* m_editMode;
    QComboBox* m_viewStyle;
    QCheckBox* m_showInTasks;
    QCheckBox* m_hidden;
    QCheckBox* m_autoClose;
    QTreeView* m_bindings;
    TQzParamsTreeModel* m_bindingsModel;
    QComboBox* m_action;
    QCheckBox* m_actionStop;
    QComboBox* m_groupName;
    QLineEdit* m_avlExpr;
    QLineEdit* m_avlMsg;
    TQzButtonsPanel* m_buttons;
};
