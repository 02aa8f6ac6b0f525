#pragma once
// The view wizard "Настройка представления": creates or edits a view (TQzReportNode) on a working
// copy of the node, page by page:
//   [0] "Общие"                    caption, description, one or several providers, options
//   [1] "Источник данных"          the server's provider tree (ProvidersTree of the views runner)
//   [2] "Параметры"                the view parameters
//   [3] "Привязки и отношения"     bindings of provider parameters to view parameters, and the
//                                  dataset relations between several providers
//   [4] "Форма"                    the view kind
//   [5] "Окончательная настройка"  the kind's editor (viewdesign/ViewKindEditors.h)
// A page is enabled only when the pages before it have what it needs; "Готово" stores the copy
// into the node (a new node is made under the parent first). Anything else leaves the node, and
// the catalog, exactly as they were.

#include <catalog/QzReportTree.h>
#include <corelib/Components.h>

#include <QDialog>
#include <QPointer>
#include <memory>

// Marks a source of the wizard's list that another catalog publishes, not the view's own.
inline const QString RSOtherCatalogSource = QStringLiteral(" (другой каталог)");
inline const QString RSOtherCatalogSourceHint =
    QStringLiteral("Источник другого каталога: профили с этим каталогом могут не иметь к нему доступа");

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTabWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class TCustomQzContentNode;
class TCustomReportWrapper;
class TDataSet;
class TQzAppServerModuleItemNode;
class TQzAppServerModuleTree;
class TQzConnectionBroker;
class TfraParamsEdit;
class TProviders;
class IViewKindEditor;
class QComboBox;

class TfrmAddDbReportWizard : public QDialog {
    Q_OBJECT
public:
    enum TPage { pgGeneral, pgSource, pgParams, pgBindings, pgKind, pgEditor, PageCount };

    // `node` nullptr: a new view under `parent`.
    TfrmAddDbReportWizard(TCustomQzContentNode* parent, TQzReportNode* node, QWidget* owner = nullptr);
    ~TfrmAddDbReportWizard() override;

    // Creates (`node` nullptr) or edits a view under `parent`; true when the user finished, `node`
    // then the view. Without a connection to the application server it warns and answers false;
    // without a parent it raises "Не назначен модуль запуска!".
    static bool Execute(TCustomQzContentNode* parent, TQzReportNode*& node);

    // Reads the provider tree (from the server when empty, or always with `refresh`), marks the
    // node's providers in it and shows the first page.
    void Prepare();
    // "Готово": the page shown saved, the kind editor's settings in the wrapper, the wrapper in the
    // copy, the copy in `node` (made under the parent when nullptr).
    void Finish(TQzReportNode*& node);

    TQzReportNode& WorkingCopy() const noexcept { return *m_copy; }
    TCustomReportWrapper* Wrapper() const noexcept { return m_wrapper.get(); }
    int CurrentPage() const;
    bool IsPageEnabled(int page) const;
    // Goes to `page` as the step list does (nothing when it is disabled or the current page may
    // not be left); true when it is shown.
    bool GoToPage(int page);
    void Next();
    void Back();
    // "Обновить список источников данных".
    void RefreshProviders();

    // Page [1]: the provider row of `module`/`provider` made the focused row (single provider) or
    // ticked/unticked (several providers); false when the tree has no such provider.
    bool FocusProvider(const QString& module, const QString& provider);
    bool SetProviderChecked(const QString& module, const QString& provider, bool checked);

    QLineEdit* CaptionEdit() const noexcept { return m_caption; }
    QLineEdit* HintEdit() const noexcept { return m_hint; }
    QRadioButton* SingleProviderButton() const noexcept { return m_single; }
    QRadioButton* MultiProviderButton() const noexcept { return m_multi; }
    QCheckBox* HiddenBox() const noexcept { return m_hidden; }
    QCheckBox* SingleInstanceBox() const noexcept { return m_singleInstance; }
    QTreeWidget* ProvidersView() const noexcept { return m_providers; }
    QCheckBox* OnlyCheckedBox() const noexcept { return m_onlyChecked; }
    TfraParamsEdit* ParamsFrame() const noexcept { return m_paramsFrame; }
    QPushButton* ImportButton() const noexcept { return m_import; }
    QTreeWidget* BindingsView() const noexcept { return m_bindings; }
    QTabWidget* BindingTabs() const noexcept { return m_bindingTabs; }
    // The relations tab: the datasets of the providers (structure only), the master of the
    // chosen one and its fields.
    QTreeWidget* RelationDetailView() const noexcept { return m_relDetail; }
    QComboBox* RelationMasterBox() const noexcept { return m_relMaster; }
    QLineEdit* RelationMasterFieldsEdit() const noexcept { return m_relMasterFields; }
    QLineEdit* RelationIndexFieldsEdit() const noexcept { return m_relIndexFields; }
    QToolButton* RelationFieldsButton() const noexcept { return m_relFieldsButton; }
    // The provider manager of the open relations tab; nullptr while it is closed.
    TProviders* RelationsManager() const noexcept { return m_manager.get(); }
    QListWidget* KindList() const noexcept { return m_kinds; }
    QPushButton* BackButton() const noexcept { return m_back; }
    QPushButton* NextButton() const noexcept { return m_next; }
    QPushButton* FinishButton() const noexcept { return m_finish; }
    QPushButton* CancelButton() const noexcept { return m_cancel; }
    QLabel* PageTitle() const noexcept { return m_title; }
    IViewKindEditor* KindEditor() const noexcept { return m_kindEditor.get(); }

    // "Импорт": the view parameters become the provider's parameters fetched from the server.
    void ImportParams();

private:
    QWidget* BuildGeneralPage();
    QWidget* BuildSourcePage();
    QWidget* BuildParamsPage();
    QWidget* BuildBindingsPage();
    QWidget* BuildKindPage();
    QWidget* BuildEditorPage();

    void FillProvidersView();
    void ApplyOnlyChecked();
    void RefreshMarks();
    // Links the node's providers to the tree (last to first); true when one was found. In
    // multi-provider mode a missing one is offered for removal.
    bool CheckProviderNodes();
    void CheckSingleProvider();
    void ProviderTicked(QTreeWidgetItem* row, bool checked);
    TQzAppServerModuleItemNode* ProviderOf(const QTreeWidgetItem* row) const;
    QTreeWidgetItem* FocusedProviderRow() const;
    QTreeWidgetItem* FindProviderRow(const QString& module, const QString& provider) const;
    int CheckedProviderCount() const;
    bool IsMultiChosen() const;

    // A structure-only dataset of that provider over the wizard's own broker; nullptr for a kind
    // that has none.
    void CreateDataSet(int providerKind, const QString& module, const QString& provider);
    // The parameters of the design dataset, fetched from the server.
    void FetchParams(TQzParams& params);

    bool LeavePage(int from, int to);
    void SavePage(int page);
    void ShowPage(int page);
    void FillBindings();
    void OpenRelations();
    void CloseRelations(bool store);
    void StoreRelation();
    void ShowRelation(TDataSet* detail);
    void StoreBindings();
    void FillKinds();
    void SetupWrapper();
    void SetButtons();

    TCustomQzContentNode* m_parent;
    TQzReportNode* m_node;
    std::unique_ptr<TQzReportNode> m_copy;
    TComponentPtr<TCustomReportWrapper> m_wrapper;
    std::unique_ptr<TQzAppServerModuleTree> m_ownTree;
    TQzAppServerModuleTree* m_tree;
    TComponentPtr<TQzConnectionBroker> m_broker;
    std::unique_ptr<TDataSet> m_designSet;
    std::unique_ptr<IViewKindEditor> m_kindEditor;
    QPointer<QWidget> m_kindArea;
    QString m_focusedModule;
    QString m_focusedProvider;
    bool m_filling = false;

    QLabel* m_title;
    QLabel* m_subtitle;
    QStackedWidget* m_pages;
    QLineEdit* m_caption;
    QLineEdit* m_hint;
    QRadioButton* m_single;
    QRadioButton* m_multi;
    QCheckBox* m_hidden;
    QCheckBox* m_singleInstance;
    QTreeWidget* m_providers;
    QCheckBox* m_onlyChecked;
    QAction* m_refresh;
    TfraParamsEdit* m_paramsFrame;
    QPushButton* m_import;
    QTabWidget* m_bindingTabs;
    QTreeWidget* m_bindings;
    std::unique_ptr<TProviders> m_manager;
    TDataSet* m_relCurrent = nullptr;
    QTreeWidget* m_relDetail;
    QComboBox* m_relMaster;
    QLineEdit* m_relMasterFields;
    QToolButton* m_relFieldsButton;
    QLineEdit* m_relIndexFields;
    QListWidget* m_kinds;
    QWidget* m_editorHost;
    QToolButton* m_steps;
    QMenu* m_stepsMenu;
    QPushButton* m_help;
    QPushButton* m_back;
    QPushButton* m_next;
    QPushButton* m_finish;
    QPushButton* m_cancel;
};
