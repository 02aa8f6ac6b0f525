/*
 * Edits the link from one catalog document to another, with the bindings of the linked document's
 * parameters, in a modal dialog of three pages. Each Execute builds a form, hands it the owner and
 * tree through SetContext, turns the stored ID into a node for SetLinkedNode, overlays the stored
 * bindings with PrepareBindings and writes results back after mrOk. SetLinkedNode must precede
 * PrepareBindings because it empties the bindings. UpdateControls derives the state of the
 * controls from m_linkedNode, the placement box and the chosen action. Bindings live in
 * m_bindParams, a private copy of the linked node's parameters.
 */
#include "catalogui/frmLinkedItemProps.h"

#include "catalogui/QzSelectFromTreeDlg.h"

#include <catalog/MDColumns.h>
#include <catalog/MDLinkedItems.h>
#include <catalog/MDTrees.h>
#include <catalog/QzContents.h>
#include <corelib/ConsoleIntf.h>
#include <corelib/StringLists.h>
#include <coreui/ModalResults.h>
#include <coreui/QzBtnsPnl.h>

#include <variant/SysUtils.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// The values are tab indexes, so their order must follow the addTab calls in the constructor.
enum TPage { pgCommon, pgParams, pgExtra };

// Marks a linked item without an action. FillActions stops below it, so no entry of the action
// list carries 255 as its data.
constexpr TConsoleAction NoAction = 255;
constexpr int BindingRowHeight = 22;

const QString BindingsCaption = QStringLiteral("Привязка параметров");
const QString ChooseModuleCaption = QStringLiteral("Выберите модуль");
// The texts of the view styles (TMDTableNodeViewStyle), by value.
const QStringList ViewStyleTexts = {QStringLiteral("Обзор и Форма"), QStringLiteral("Только Форма"),
                                    QStringLiteral("Только Обзор")};

QCheckBox* NewBox(QWidget* parent, const char* name, const QString& caption) {
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(QLatin1String(name));
    return box;
}

// Each value is stored as the item's user data, so it is read with currentData and selected with
// SelectData, whatever position the item has.
QComboBox* NewPicker(QWidget* parent, const char* name, const std::vector<std::pair<QString, int>>& items) {
    auto* picker = new QComboBox(parent);
    picker->setObjectName(QLatin1String(name));
    for (const auto& [text, value] : items)
        picker->addItem(text, value);
    return picker;
}

// findData returns -1 for a value that is not in the list, which leaves the picker without a
// current item; currentData is then invalid and its toInt gives 0.
void SelectData(QComboBox* picker, int value) {
    picker->setCurrentIndex(picker->findData(value));
}

// A null node gives false, since dynamic_cast of a null pointer is null. SetLinkedNode relies on
// this when it clears the link.
bool IsViewNode(const TCustomQzDocumentNode* node) {
    return dynamic_cast<const TMDViewNode*>(node) || dynamic_cast<const TMDExternalViewNode*>(node);
}

// Takes the text before the first '=': "A=B=C" gives "A", and a line without '=' comes back whole.
// PrepareBindings takes the rest with section(u'=', 1), here "B=C", so a binding may itself
// contain '='.
QString LineName(const QString& line) {
    return line.section(u'=', 0, 0);
}

} // namespace

// Creates all the controls first and connects the signals last, because UpdateControls touches
// controls on two pages as well as the button panel.
TfrmLinkedItemProps::TfrmLinkedItemProps(QWidget* parent)
    : TQzSchemeForm(parent), m_bindParams(new TQzParams), m_editLink(new TPropertyEditLink),
      m_pages(new QTabWidget(this)), m_buttons(new TQzButtonsPanel(this)) {
    setObjectName(QStringLiteral("frmLinkedItemProps"));
    SetCaption(QStringLiteral("Свойства связанного документа"));
    resize(460, 420);

    // "Общие"
    auto* common = new QWidget(m_pages);
    auto* commonLayout = new QVBoxLayout(common);
    auto* fields = new QFormLayout;
    m_module = new QLineEdit(common);
    m_module->setObjectName(QStringLiteral("edModule"));
    m_module->setReadOnly(true);
    m_moduleButton = new QToolButton(common);
    m_moduleButton->setObjectName(QStringLiteral("btnModule"));
    m_moduleButton->setText(QStringLiteral("…"));
    auto* moduleRow = new QHBoxLayout;
    moduleRow->addWidget(m_module, 1);
    moduleRow->addWidget(m_moduleButton);
    fields->addRow(QStringLiteral("Модуль:"), moduleRow);
    m_caption = new QLineEdit(common);
    m_caption->setObjectName(QStringLiteral("edCaption"));
    fields->addRow(QStringLiteral("Заголовок:"), m_caption);
    commonLayout->addLayout(fields);
    m_showOnForm = NewBox(common, "cbShowOnForm", QStringLiteral("Разместить на главной форме"));
    commonLayout->addWidget(m_showOnForm);
    m_pageLayout = NewPicker(common, "cbPageLayout",
                             {{QStringLiteral("Закладки формы"), lplFormView},
                              {QStringLiteral("Нижняя панель"), lplBottom},
                              {QStringLiteral("Правая панель"), lplRight}});
    m_pageLayout->setCurrentIndex(0);
    m_pageLayoutLabel = new QLabel(QStringLiteral("Размещение:"), common);
    auto* placement = new QFormLayout;
    placement->addRow(m_pageLayoutLabel, m_pageLayout);
    commonLayout->addLayout(placement);
    m_boxes = new QVBoxLayout;
    m_boxes->setSpacing(0);
    m_standalone = NewBox(common, "cbStandalone", QStringLiteral("Автономный набор данных"));
    m_autoRefresh = NewBox(common, "cbAutoRefresh", QStringLiteral("Автоматически обновлять"));
    m_autoSave = NewBox(common, "cbAutoSave", QStringLiteral("Сохранять перед запуском"));
    m_modal = NewBox(common, "cbModal", QStringLiteral("Запуск в модальном режиме"));
    m_showInTasks = NewBox(common, "cbShowInTasks", QStringLiteral("Добавить ссылку на панель задач"));
    m_hidden = NewBox(common, "cbHidden", QStringLiteral("Скрытый"));
    m_autoClose = NewBox(common, "cbAutoClose", QStringLiteral("Закрыть форму после запуска"));
    // This is only the initial order: ArrangeForItem later moves boxes within m_boxes to suit the
    // type of the item.
    for (QCheckBox* box :
         {m_standalone, m_autoSave, m_modal, m_autoRefresh, m_showInTasks, m_hidden, m_autoClose})
        m_boxes->addWidget(box);
    commonLayout->addLayout(m_boxes);
    auto* pickers = new QFormLayout;
    m_editMode = NewPicker(common, "cbEditMode",
                           {{QStringLiteral("По умолчанию"), emDefault},
                            {QStringLiteral("Только чтение"), emDisabled},
                            {QStringLiteral("Полный доступ"), emEnabled}});
    m_editMode->setCurrentIndex(0);
    pickers->addRow(QStringLiteral("Разрешения:"), m_editMode);
    m_viewStyle = NewPicker(common, "cbViewStyle", {});
    // ViewStyleTexts is indexed by the style value, so a style added to this range needs its text
    // at the same position in that list.
    for (int style = tvsNormal; style <= tvsGridOnly; ++style)
        m_viewStyle->addItem(ViewStyleTexts[style], style);
    m_viewStyle->setCurrentIndex(0);
    pickers->addRow(QStringLiteral("Стиль отображения:"), m_viewStyle);
    commonLayout->addLayout(pickers);
    commonLayout->addStretch(1);
    m_pages->addTab(common, QStringLiteral("Общие"));

    // "Параметры"
    m_bindings = new QTreeView(m_pages);
    m_bindings->setObjectName(QStringLiteral("tvBindings"));
    m_bindingsModel = new TQzParamsTreeModel({{QStringLiteral("Параметр"), TQzParamColumn::pcName},
                                              {QStringLiteral("Значение"), TQzParamColumn::pcBinding}},
                                             this);
    // The model works on m_bindParams itself, so SetLinkedNode changes that object with Assign or
    // Clear instead of replacing it, and whoever changes it directly calls Refresh afterwards.
    m_bindingsModel->SetParams(m_bindParams.get());
    m_bindings->setModel(m_bindingsModel);
    m_bindings->setRootIsDecorated(false);
    m_bindings->setUniformRowHeights(true);
    // The view's own triggers are off because EditBinding opens the editor through m_editLink.
    m_bindings->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_bindings->setStyleSheet(QStringLiteral("QTreeView::item { height: %1px; }").arg(BindingRowHeight));
    m_pages->addTab(m_bindings, QStringLiteral("Параметры"));

    // "Дополнительно"
    auto* extra = new QWidget(m_pages);
    auto* extraLayout = new QFormLayout(extra);
    m_action = new QComboBox(extra);
    m_action->setObjectName(QStringLiteral("cbAction"));
    extraLayout->addRow(QStringLiteral("Событие:"), m_action);
    m_actionStop = NewBox(extra, "cbActionStop", QStringLiteral("Запретить обработку по умолчанию"));
    extraLayout->addRow(m_actionStop);
    m_groupName = new QComboBox(extra);
    m_groupName->setObjectName(QStringLiteral("cbGroupName"));
    // Editable, so that a category not yet used by another linked item can be typed in; SetContext
    // supplies the existing names.
    m_groupName->setEditable(true);
    extraLayout->addRow(QStringLiteral("Категория:"), m_groupName);
    m_avlExpr = new QLineEdit(extra);
    m_avlExpr->setObjectName(QStringLiteral("edAvlExpr"));
    extraLayout->addRow(QStringLiteral("Условия запуска:"), m_avlExpr);
    m_avlMsg = new QLineEdit(extra);
    m_avlMsg->setObjectName(QStringLiteral("edAvlMsg"));
    extraLayout->addRow(QStringLiteral("Сообщение об ошибке:"), m_avlMsg);
    m_pages->addTab(extra, QStringLiteral("Дополнительно"));
    // Runs before currentIndexChanged is connected, so filling the list does not call
    // UpdateControls.
    FillActions();

    // Must come before the first UpdateControls, which reaches for Buttons()[0].
    m_buttons->CreateButtons({btOk, btCancel}, btOk);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pages, 1);
    layout->addWidget(m_buttons);
    m_pages->setCurrentIndex(pgCommon);

    connect(m_moduleButton, &QToolButton::clicked, this, [this] { ChooseModule(); });
    connect(m_showOnForm, &QCheckBox::toggled, this, [this] { UpdateControls(); });
    connect(m_action, &QComboBox::currentIndexChanged, this, [this] { UpdateControls(); });
    connect(m_pages, &QTabWidget::currentChanged, this, [this] { EndBindingEdit(); });
    // Connected after setModel, which gives the view a new selection model; an earlier connection
    // would watch the wrong object. Each move of the current row ends the running edit and starts
    // one in the new row.
    connect(m_bindings->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { EditBinding(current.row()); });
    UpdateControls();
}

// The model is a child object and is deleted by the QObject base, after the member m_bindParams is
// gone. It therefore drops its pointer here.
TfrmLinkedItemProps::~TfrmLinkedItemProps() {
    m_bindingsModel->SetParams(nullptr);
}

// The first entry has no user data, and that is how "no action" is recognised elsewhere:
// currentData().isValid() is false for it.
void TfrmLinkedItemProps::FillActions() {
    m_action->addItem(QStringLiteral("пусто"));
    // The local shared_ptr keeps the console alive during the loop. Without a console the list
    // holds just the empty entry.
    if (const std::shared_ptr<IConsoleIntf> console = ConsoleInterface) {
        for (int code = 0; code < NoAction; ++code) {
            if (const QAction* action = console->GetAction(TConsoleAction(code)))
                m_action->addItem(action->icon(), action->text(), code);
        }
    }
    m_action->setCurrentIndex(0);
}

// Call it before any binding is edited, because it replaces m_editLink. The pick list offered for
// bindings holds the owner's column names, if it is a table, followed by the names of the owner's
// parameters.
void TfrmLinkedItemProps::SetContext(TCustomQzDocumentNode* owner, TCustomQzContents* tree,
                                     bool placementAllowed) {
    m_owner = owner;
    m_tree = tree;
    m_placementAllowed = placementAllowed;
    QStringList pickList;
    if (const auto* table = dynamic_cast<const TMDTableNode*>(owner)) {
        TStringList columns;
        table->Columns()->GetColumnNames(columns);
        pickList = columns.ToStringList();
    }
    if (owner && owner->Params())
        for (int i = 0; i < owner->Params()->Count(); ++i)
            pickList << owner->Params()->Items(i)->Name();
    m_editLink = std::make_unique<TPropertyEditLink>(pickList);
    // Only a provider has linked items to take group names from; for another owner the category
    // list stays empty.
    if (const auto* provider = dynamic_cast<const TMDProviderNode*>(owner)) {
        QStringList groups;
        provider->LinkedItems()->GetGroupNames(groups);
        m_groupName->addItems(groups);
    }
}

// Returns null for a zero ID or a missing tree, so callers can pass the ID of a link that was
// never set. The walk runs from the last node to the first, so of several nodes with the same ID
// the last one wins.
TCustomQzDocumentNode* TfrmLinkedItemProps::FindLinkedNode(const TGUID& id) const {
    if (!m_tree || id == TGUID()) return nullptr;
    for (TCustomQzContentNode* node = m_tree->GetLast(); node; node = m_tree->GetPrev(node)) {
        auto* document = dynamic_cast<TCustomQzDocumentNode*>(node);
        if (document && document->ID() == id) return document;
    }
    return nullptr;
}

// Makes the node the link target, or clears the link when it is null. Either way the earlier
// bindings are lost: even choosing the same module again starts with empty ones.
void TfrmLinkedItemProps::SetLinkedNode(TCustomQzDocumentNode* node) {
    // An open editor belongs to a row of the old parameters, so it is closed before they are
    // replaced.
    EndBindingEdit();
    m_linkedNode = node;
    if (node) {
        m_module->setText(node->GetText());
        m_modal->setEnabled(true);
        m_bindParams->Assign(*node->Params());
        // While the dialog is open the group name holds the binding: none so far.
        for (int i = 0; i < m_bindParams->Count(); ++i)
            m_bindParams->Items(i)->SetGroupName(QString());
    } else {
        m_module->clear();
        m_modal->setEnabled(false);
        m_bindParams->Clear();
    }
    m_bindingsModel->Refresh();
    const bool table = dynamic_cast<TMDTableNode*>(node) != nullptr;
    const bool view = IsViewNode(node);
    // Disabling this box also unchecks it in UpdateControls below. A placement loaded by
    // FillFromItem thus survives only if the linked node is a table or view and placement is
    // allowed.
    m_showOnForm->setEnabled((table || view) && m_placementAllowed);
    m_editMode->setEnabled(table);
    m_viewStyle->setEnabled(table);
    UpdateControls();
}

// Recomputes the state from scratch, so it can be called after any change. It also changes
// controls whose signals call it again; those nested runs settle because setting an unchanged
// value emits no signal.
void TfrmLinkedItemProps::UpdateControls() {
    const bool placed = m_showOnForm->isChecked();
    m_pageLayout->setEnabled(placed);
    // Placement on the form excludes an action and launch conditions. They are reset, not just
    // disabled, because ApplyToItem reads the controls whether or not they are enabled.
    if (placed) {
        m_action->setCurrentIndex(0);
        m_actionStop->setChecked(false);
        m_avlExpr->clear();
        m_avlMsg->clear();
    }
    const bool linked = m_linkedNode != nullptr;
    for (QCheckBox* box : {m_autoRefresh, m_showInTasks, m_autoSave, m_modal})
        box->setEnabled(linked && !placed);
    m_hidden->setEnabled(linked);
    m_action->setEnabled(linked);
    const bool hasAction = m_action->isEnabled() && m_action->currentData().isValid();
    m_actionStop->setEnabled(hasAction);
    m_autoClose->setEnabled(hasAction);
    m_viewStyle->setEnabled(dynamic_cast<TMDTableNode*>(m_linkedNode) && !placed);
    m_avlExpr->setEnabled(m_action->isEnabled());
    m_avlMsg->setEnabled(m_action->isEnabled());
    // A disabled box must not leave a stale check for ApplyToItem. Unchecking m_showOnForm
    // re-enters this method with placed now false; the nested result stands, as the outer run has
    // only m_standalone and the button left to handle.
    for (QCheckBox* box : {m_autoRefresh, m_autoClose, m_modal, m_showOnForm, m_standalone})
        if (!box->isEnabled()) box->setChecked(false);
    // Relies on btOk being first in the list given to CreateButtons. Together with the test in
    // done, this keeps a dialog without a link from being accepted.
    m_buttons->Buttons()[0]->SetEnabled(linked);
}

// Copies the stored bindings into the parameters by name and removes from the caller's list the
// lines whose parameter the linked node does not have. Without a linked node the list stays as it
// was.
void TfrmLinkedItemProps::PrepareBindings(QStringList& lines) {
    if (m_linkedNode) {
        // Goes backwards because removeAt shifts the later lines, which have already been handled.
        for (qsizetype i = lines.size() - 1; i >= 0; --i) {
            TQzParam* param = m_bindParams->FindParam(LineName(lines[i]));
            if (param)
                param->SetGroupName(lines[i].section(u'=', 1));
            else
                lines.removeAt(i);
        }
    }
    m_bindingsModel->Refresh();
}

// Every parameter gets a line, bound or not: an unbound P gives "P=". The list is therefore empty
// only when the linked document has no parameters.
QStringList TfrmLinkedItemProps::BindingLines() const {
    QStringList lines;
    for (int i = 0; i < m_bindParams->Count(); ++i) {
        const TQzParam* param = m_bindParams->Items(i);
        lines << param->Name() + u'=' + param->GroupName();
    }
    return lines;
}

// Cancelling, or choosing a node that is not a document, keeps the present link, caption and
// bindings.
void TfrmLinkedItemProps::ChooseModule() {
    TQzSelectFromTreeDlg dialog;
    dialog.SetCaption(ChooseModuleCaption);
    dialog.SetSourceTree(m_tree);
    dialog.SetShowHidden(true);
    dialog.SetSelectedNode(m_linkedNode);
    if (dialog.Execute(this) != mrOk) return;
    // Only a document can be linked.
    auto* node = dynamic_cast<TCustomQzDocumentNode*>(dialog.SelectedNode());
    if (!node) return;
    SetLinkedNode(node);
    m_caption->setText(node->GetText());
}

// Opens the editor over the binding cell, column 1, of the given row. m_editedRow is set last and
// marks the edit as open for EndBindingEdit.
void TfrmLinkedItemProps::EditBinding(int row) {
    EndBindingEdit();
    const QModelIndex node = m_bindingsModel->index(row, 1);
    // The current index may have become invalid, for example after a model reset; its row is then
    // -1 and there may be no cell to edit.
    if (!node.isValid()) return;
    m_editLink->PrepareEdit(m_bindings, node, 1);
    m_editLink->SetBounds(m_bindings->visualRect(node));
    m_editLink->BeginEdit();
    m_editedRow = row;
}

void TfrmLinkedItemProps::EndBindingEdit() {
    if (m_editedRow < 0) return;
    // Reset before EndEdit, so a nested call made while the editor closes returns at once.
    m_editedRow = -1;
    m_editLink->EndEdit();
}

// The open binding edit is ended before the dialog closes, ahead of the caller reading
// BindingLines. An OK without a linked node is refused: the modal result is put back to mrNone and
// the dialog stays open.
void TfrmLinkedItemProps::done(int result) {
    EndBindingEdit();
    if (result == mrOk && !m_linkedNode) {
        SetModalResult(mrNone);
        return;
    }
    TForm::done(result);
}

// Loads the item's own properties only. The linked node and the bind map are left to Execute,
// which resolves them against the tree.
void TfrmLinkedItemProps::FillFromItem(const TCustomMDLinkedItem& item) {
    m_caption->setText(item.Caption());
    m_autoRefresh->setChecked(item.AutoRefresh());
    m_autoSave->setChecked(item.AutoSave());
    m_autoClose->setChecked(item.AutoClose());
    SelectData(m_editMode, item.EditMode());
    m_modal->setChecked(item.FormStyle() == mfsModal);
    if (const auto* editor = dynamic_cast<const TMDCustomEditor*>(&item))
        SelectData(m_viewStyle, editor->ViewStyle());
    if (const auto* linked = dynamic_cast<const TMDLinkedItem*>(&item)) {
        m_standalone->setChecked(linked->Standalone());
        m_showInTasks->setChecked(linked->ShowInTasks());
        m_hidden->setChecked(linked->Hidden());
        m_groupName->setCurrentText(linked->GroupName());
        // lplExternal means "not on the form" and has no entry in the picker; ApplyToItem writes
        // it back when the box is unchecked.
        if (linked->PageLayout() != lplExternal) {
            SelectData(m_pageLayout, linked->PageLayout());
            // Enabled first, because checking the box runs UpdateControls, which unchecks it again
            // if it is disabled.
            m_showOnForm->setEnabled(true);
            m_showOnForm->setChecked(true);
        }
        if (linked->Action() != NoAction) {
            SelectData(m_action, linked->Action());
            m_actionStop->setChecked(linked->ActionStop());
        }
    }
    m_avlExpr->setText(item.AvlExpr());
    m_avlMsg->setText(item.AvlMsg());
}

// A null item is one about to be created and counts as linked, since Execute will add a
// TMDLinkedItem for it.
void TfrmLinkedItemProps::ArrangeForItem(const TCustomMDLinkedItem* item) {
    const bool linked = !item || dynamic_cast<const TMDLinkedItem*>(item);
    if (!linked) {
        for (QWidget* control :
             std::initializer_list<QWidget*>{m_showOnForm, m_pageLayoutLabel, m_pageLayout})
            control->hide();
    }
    if (!linked && dynamic_cast<const TMDCustomEditor*>(item)) {
        // A column's editor or details link: what it does not use is hidden, the rest stacked.
        m_pages->setTabVisible(pgExtra, false);
        for (QCheckBox* box : {m_standalone, m_showInTasks, m_hidden, m_autoClose})
            box->hide();
        // Each box goes to the top in turn, so the final order is the reverse of this list:
        // m_modal, m_autoSave, m_autoRefresh.
        for (QCheckBox* box : {m_autoRefresh, m_autoSave, m_modal}) {
            m_boxes->removeWidget(box);
            m_boxes->insertWidget(0, box);
        }
        return;
    }
    m_boxes->removeWidget(m_autoRefresh);
    m_boxes->insertWidget(0, m_autoRefresh);
}

// Needs a linked node: the ID is read from m_linkedNode unchecked. Execute calls it only after
// mrOk, which done refuses without a link.
void TfrmLinkedItemProps::ApplyToItem(TCustomMDLinkedItem& item) const {
    item.SetID(m_linkedNode->ID());
    item.SetCaption(m_caption->text());
    item.SetAutoRefresh(m_autoRefresh->isChecked());
    item.SetAutoSave(m_autoSave->isChecked());
    item.SetAutoClose(m_autoClose->isChecked());
    item.SetEditMode(TLinkedItemEditMode(m_editMode->currentData().toInt()));
    item.SetAvlExpr(m_avlExpr->text());
    item.SetAvlMsg(m_avlMsg->text());
    item.SetFormStyle(m_modal->isChecked() ? mfsModal : mfsDefault);
    if (auto* editor = dynamic_cast<TMDCustomEditor*>(&item))
        editor->SetViewStyle(TMDTableNodeViewStyle(m_viewStyle->currentData().toInt()));
    if (auto* linked = dynamic_cast<TMDLinkedItem*>(&item)) {
        linked->SetPageLayout(
            m_showOnForm->isChecked() ? TMDLinkPageLayout(m_pageLayout->currentData().toInt()) : lplExternal);
        linked->SetStandalone(m_standalone->isChecked());
        linked->SetShowInTasks(m_showInTasks->isChecked());
        linked->SetHidden(m_hidden->isChecked());
        linked->SetGroupName(m_groupName->currentText());
        // The empty entry has no data, so it is stored as NoAction, and the stop flag is never
        // stored without an action.
        const bool hasAction = m_action->currentData().isValid();
        linked->SetAction(hasAction ? TConsoleAction(m_action->currentData().toInt()) : NoAction);
        linked->SetActionStop(hasAction && m_actionStop->isChecked());
    }
    item.SetBindMap(TStringList(BindingLines()));
}

// Leaves the parameters page as the visible one, for the two Execute overloads that edit nothing
// but a bind map.
void TfrmLinkedItemProps::ShowBindingsOnly() {
    SetCaption(BindingsCaption);
    m_pages->tabBar()->hide();
    m_pages->setCurrentIndex(pgParams);
}

bool TfrmLinkedItemProps::Execute(TCustomQzDocumentNode* owner, TCustomQzContents* tree,
                                  TCustomMDLinkedItem* item, bool placementAllowed) {
    auto* provider = dynamic_cast<TMDProviderNode*>(owner);
    // A new item needs a provider to add it to, while an existing item can be edited under any
    // owner. Past this check, a null item implies a valid provider.
    if (!item && !provider)
        throw Exception(Format(QStringLiteral("Документ \"%s\" не может иметь связанных документов"),
                               {owner ? owner->GetText() : QString()}));
    TfrmLinkedItemProps form;
    form.SetContext(owner, tree, placementAllowed);
    if (item) form.FillFromItem(*item);
    form.ArrangeForItem(item);
    // A new item passes a zero ID, so the dialog opens without a link and OK stays disabled until
    // a module is chosen.
    form.SetLinkedNode(form.FindLinkedNode(item ? item->ID() : TGUID()));
    if (item) {
        QStringList lines = item->BindMap()->ToStringList();
        form.PrepareBindings(lines);
        item->BindMap()->SetStrings(lines);
    }
    if (form.ShowModal() != mrOk) return false;
    // Added only after OK, so Cancel leaves no empty entry in the collection. The cast relies on
    // LinkedItems() creating TMDLinkedItem objects.
    if (!item) item = static_cast<TMDLinkedItem*>(provider->LinkedItems()->Add());
    form.ApplyToItem(*item);
    return true;
}

// Edits the bindings of a column's lookup, which are kept in one string property as comma text of
// "name=binding" lines. The linked node is the column's lookup document, and the property is
// written only after OK.
bool TfrmLinkedItemProps::Execute(TMDProviderNode* owner, TCustomQzContents* tree, TMDColumnItem* column) {
    QString bindMap = column->GetStrProp(csLookupBindMap);
    TfrmLinkedItemProps form;
    form.SetContext(owner, tree, false);
    form.ShowBindingsOnly();
    form.SetLinkedNode(form.FindLinkedNode(column->LookupNodeID()));
    QStringList lines = CommaTextItems(bindMap);
    form.PrepareBindings(lines);
    if (form.ShowModal() != mrOk) return false;
    const QStringList result = form.BindingLines();
    column->SetStrProp(csLookupBindMap, result.isEmpty() ? QString() : CommaText(result));
    return true;
}

// Edits the bindings to a table's import source. bindMap is both input and result and keeps its
// value on Cancel. An owner that is not a table gives a zero ID, hence no link and a disabled OK.
bool TfrmLinkedItemProps::Execute(TMDProviderNode* owner, TCustomQzContents* tree, QString& bindMap) {
    const auto* table = dynamic_cast<const TMDTableNode*>(owner);
    TfrmLinkedItemProps form;
    form.SetContext(owner, tree, false);
    form.ShowBindingsOnly();
    form.SetLinkedNode(form.FindLinkedNode(table ? table->ImportSource() : TGUID()));
    QStringList lines = CommaTextItems(bindMap);
    form.PrepareBindings(lines);
    if (form.ShowModal() != mrOk) return false;
    const QStringList result = form.BindingLines();
    bindMap = result.isEmpty() ? QString() : CommaText(result);
    return true;
}
