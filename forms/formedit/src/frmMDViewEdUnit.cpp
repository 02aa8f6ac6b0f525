/*
 * Edits a catalog node through tabs for its script, columns, options and linked items, showing
 * only the parts that apply to the node's kind. ReadData loads the node into the pages and
 * WriteData stores it back, but edits to a view's columns skip that round trip and go into the
 * node's column collection as they happen. The column list, the column inspector and the node are
 * tied together by m_currentColumn, an index where -1 means no column. While the code itself
 * updates those widgets it raises m_fillingColumn, so that their signals are not taken for user
 * input.
 */
#include "formedit/frmMDViewEdUnit.h"

#include "FormEditLog.h"
#include "formedit/QueryColumns.h"
#include "formedit/frmEditMDNodeUnit.h"
#include "formedit/frmMDLinkedItemsPage.h"

#include <catalog/MDColumns.h>
#include <catalog/MDTrees.h>
#include <catalog/QzContents.h>
#include <corelib/ContentsIntf.h>
#include <corelib/StringLists.h>
#include <coreui/QzDialogs.h>
#include <ctrlkit/GridColors.h>
#include <ctrlkit/QzPropertyGrid.h>
#include <ctrlkit/QzSetupGridColors.h>
#include <formrun/GridColorsStream.h>
#include <variant/Exceptions.h>
#include <widgets/FilterBuilder.h>

#include <QAbstractItemModel>
#include <QComboBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// PageChanged adds the tab index to this base, so inserting or reordering tabs shifts the help
// topics of the pages after them.
constexpr int ViewHelpBase = 230;
constexpr int ProcedureFirstPageHelp = 260;

// A caption's position is the number cast to TSummaryType, so the order here has to follow that
// enum. The list's size is also the upper bound when the row's text is read back.
const QStringList SummaryCaptions = {QStringLiteral("нет"),     QStringLiteral("Сумма"),
                                     QStringLiteral("Минимум"), QStringLiteral("Максимум"),
                                     QStringLiteral("Счетчик"), QStringLiteral("Среднее")};
// Offered by both format rows. ColumnRowChanged stores whatever text the row holds, without
// comparing it to this list.
const QStringList DisplayFormats = {QStringLiteral("0"), QStringLiteral("0.00"), QStringLiteral("0,"),
                                    QStringLiteral("0,.00")};

// Builds the stored values for rows that show captions but keep a number: Numbers(3) gives "0",
// "1", "2", to be paired by position with three descriptions.
QStringList Numbers(int count) {
    QStringList values;
    for (int i = 0; i < count; ++i)
        values << QString::number(i);
    return values;
}

// Keeps casts from row text to an enum in range. With count 3, " 2 " gives 2, while "3", "-1",
// "abc" and an empty text all give 0.
int NumberOr0(const QString& text, int count) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok && value >= 0 && value < count ? value : 0;
}

} // namespace

// Builds the widgets once and connects them last, so tabs and rows created here do not trigger the
// handlers. Nothing is read from the node yet; ReadData does that.
TfrmMDViewEd::TfrmMDViewEd(TfrmEditMDNode* dialog, TCustomQzContents* contents,
                           TCustomMDDocumentNode* editNode, TCustomMDDocumentNode* sourceNode)
    : TfrmMDBaseEd(dialog, contents, editNode, sourceNode), m_gridColors(std::make_unique<TGridColors>()) {
    QTabWidget* pages = PageControl();

    m_script = InsertScriptPage(1);
    // Kept because PageChanged compares tab widgets, and the tab is the memo's parent rather than
    // the memo itself.
    m_scriptPage = m_script->parentWidget();

    m_columnsPage = new QWidget(pages);
    m_columnsPage->setObjectName(QStringLiteral("tshColumns"));
    auto* columnsLayout = new QHBoxLayout(m_columnsPage);
    m_columnList = new QListWidget(m_columnsPage);
    m_columnList->setObjectName(QStringLiteral("dgrColumns"));
    // Dragging reorders the list items by themselves; the rowsMoved handler below then repeats the
    // move in the node.
    m_columnList->setDragDropMode(QAbstractItemView::InternalMove);
    columnsLayout->addWidget(m_columnList, 1);
    auto* right = new QVBoxLayout;
    m_columnRows = new TQzInspector(m_columnsPage);
    m_columnRows->setObjectName(QStringLiteral("dxColumns"));
    right->addWidget(m_columnRows, 1);
    auto* columnButtons = new QHBoxLayout;
    columnButtons->setObjectName(QStringLiteral("btnsColumns"));
    m_addColumn = new QPushButton(QStringLiteral("Добавить"), m_columnsPage);
    m_addQueryColumns = new QPushButton(QStringLiteral("Добавить все"), m_columnsPage);
    m_addQueryColumns->setToolTip(QStringLiteral("Добавить колонки запроса"));
    m_deleteColumn = new QPushButton(QStringLiteral("Удалить"), m_columnsPage);
    for (QPushButton* button : {m_addColumn, m_addQueryColumns, m_deleteColumn})
        columnButtons->addWidget(button);
    columnButtons->addStretch(1);
    right->addLayout(columnButtons);
    columnsLayout->addLayout(right, 2);
    pages->insertTab(2, m_columnsPage, QStringLiteral("Колонки"));
    BuildColumnRows();

    m_optionsPage = new QWidget(pages);
    m_optionsPage->setObjectName(QStringLiteral("tshOptions"));
    auto* optionsLayout = new QVBoxLayout(m_optionsPage);
    m_options = new TQzInspector(m_optionsPage);
    m_options->setObjectName(QStringLiteral("inspViewOptions"));
    optionsLayout->addWidget(m_options, 1);
    m_advanced = new QToolButton(m_optionsPage);
    m_advanced->setObjectName(QStringLiteral("pAdvButtons"));
    m_advanced->setText(QStringLiteral("Дополнительно"));
    m_advanced->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(m_advanced);
    QAction* gridColors = menu->addAction(QStringLiteral("Выделение цветом в таблице"));
    gridColors->setObjectName(QStringLiteral("mGridColors"));
    connect(gridColors, &QAction::triggered, this, [this] { SetupGridColors(); });
    m_advanced->setMenu(menu);
    optionsLayout->addWidget(m_advanced, 0, Qt::AlignLeft);
    pages->addTab(m_optionsPage, QStringLiteral("Опции"));
    BuildOptionRows();

    // The page gets a callback instead of a tree, so the full tree is built only when something
    // asks for it.
    m_linkedPage = new TfraMDLinkedItems(
        this, [this] { return GetFullTree(); }, pages);
    pages->addTab(m_linkedPage, QStringLiteral("Сервис"));

    connect(m_addColumn, &QPushButton::clicked, this, [this] { AddColumn(); });
    connect(m_addQueryColumns, &QPushButton::clicked, this, [this] { AddQueryColumns(); });
    connect(m_deleteColumn, &QPushButton::clicked, this, [this] { DeleteColumn(); });
    // Clearing or refilling the list also changes the current row. Without the guard, those
    // changes would select columns halfway through a refill.
    connect(m_columnList, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!m_fillingColumn) SetCurrentColumn(row);
    });
    connect(m_columnList->model(), &QAbstractItemModel::rowsMoved, this,
            [this](const QModelIndex&, int start, int, const QModelIndex&, int row) {
                if (m_fillingColumn) return;
                TMDViewNode* view = GetViewNode();
                if (!view) return;
                // Qt reports the destination as the row before which the item lands, counted
                // before the move. Dragging row 0 below row 2 reports 3, and the item ends at
                // index 2; dragging row 2 to the top reports 0, which needs no correction.
                const int to = row > start ? row - 1 : row;
                if (start < 0 || start >= view->Columns()->Count() || to < 0 ||
                    to >= view->Columns()->Count())
                    return;
                // The list already shows the new order, so only the node's column is moved and the
                // inspector reloaded. A refill through FillColumnList is not needed here.
                view->Columns()->Item(start)->SetIndex(to);
                m_currentColumn = to;
                LoadCurrentColumn();
            });
    connect(&m_columnRows->Model(), &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& topLeft) { ColumnRowChanged(m_columnRows->Model().RowOf(topLeft)); });
    connect(pages, &QTabWidget::currentChanged, this, [this](int index) { PageChanged(index); });
    m_options->Model().OnEditButtonClick = [this](TQzInspectorRow& row, int button) {
        OptionButtonClick(row, button);
    };
}

// Destroying the owning pointer to TGridColors needs the complete type, which is available in this
// file.
TfrmMDViewEd::~TfrmMDViewEd() = default;

bool TfrmMDViewEd::IsView() const {
    return GetViewNode() != nullptr;
}

// Like the two casts below, gives null when the node is of another kind. Callers use that null to
// tell node kinds apart, so a node that is neither view nor insert gets just the steps common to
// all kinds.
TMDViewNode* TfrmMDViewEd::GetViewNode() const {
    return dynamic_cast<TMDViewNode*>(EditNode());
}

TMDInsertNode* TfrmMDViewEd::GetInsertNode() const {
    return dynamic_cast<TMDInsertNode*>(EditNode());
}

TMDProviderNode* TfrmMDViewEd::GetProviderNode() const {
    return dynamic_cast<TMDProviderNode*>(EditNode());
}

// Builds the tree on first use and keeps it until Prepare drops it. The flag is set before the
// build, so an empty result is not rebuilt on every call; without ContentsInterface the flag stays
// clear and a later call tries again. The tree remains owned here, so callers must not delete it.
TCustomQzContents* TfrmMDViewEd::GetFullTree() {
    if (!m_fullTreeBuilt && ContentsInterface) {
        m_fullTreeBuilt = true;
        TCustomQzContents* tree = nullptr;
        ContentsInterface->BuildContents(tree);
        m_fullTree.reset(tree);
    }
    return m_fullTree.get();
}

TQzInspectorRow* TfrmMDViewEd::Row(const QString& name) const {
    return m_options->Model().FindRow(name);
}

TQzInspectorRow* TfrmMDViewEd::ColumnRow(const QString& field) const {
    return m_columnRows->Model().FindRow(field);
}

// The row names are keys: LoadCurrentColumn fills rows by them and ColumnRowChanged picks the
// column property by them. Renaming or adding a row means changing all three methods.
void TfrmMDViewEd::BuildColumnRows() {
    TQzInspectorModel& model = m_columnRows->Model();
    auto add = [&](TQzRowKind kind, const char* field, const QString& caption) {
        TQzInspectorRow* row = model.AddRow(kind);
        row->SetName(QLatin1String(field));
        row->SetCaption(caption);
        return row;
    };
    add(TQzRowKind::rkText, "Caption", QStringLiteral("Заголовок"));
    TQzInspectorRow* summary = add(TQzRowKind::rkImage, "SummaryType", QStringLiteral("Итоги"));
    // Values and descriptions are matched by position: the row's text is the number, and the
    // caption beside it is what that number means.
    summary->SetValues(Numbers(int(SummaryCaptions.size())));
    summary->SetDescriptions(SummaryCaptions);
    add(TQzRowKind::rkCheck, "Hidden", QStringLiteral("Скрытая"));
    add(TQzRowKind::rkText, "Hint", QStringLiteral("Описание"));
    add(TQzRowKind::rkText, "DisplayFormat", QStringLiteral("Формат отображения"))->SetValues(DisplayFormats);
    add(TQzRowKind::rkText, "SummaryFormat", QStringLiteral("Формат отображения"))->SetValues(DisplayFormats);
    add(TQzRowKind::rkCheck, "GroupHeaderSummary", QStringLiteral("Показать в заголовке группы"));
    add(TQzRowKind::rkText, "Name", QStringLiteral("Имя поля"));
}

// Creates the rows for all node kinds at once; Prepare later hides those that do not fit the
// current node. ReadData and WriteData find the rows by the names given here.
void TfrmMDViewEd::BuildOptionRows() {
    TQzInspectorModel& model = m_options->Model();
    TQzInspectorRow* category = nullptr;
    // Captures category by reference, so each call passes the category assigned last. That is why
    // category is set to null before catRun is added: otherwise catView would be passed for it.
    auto add = [&](TQzRowKind kind, const char* name, const QString& caption) {
        return AddOptionRow(model, category, kind, name, caption);
    };
    category = add(TQzRowKind::rkCategory, "catView", QStringLiteral("Вид"));
    add(TQzRowKind::rkButton, "voGroupCols", QStringLiteral("Колонки группировки"));
    TQzInspectorRow* taskBar =
        add(TQzRowKind::rkImage, "voTaskBar", QStringLiteral("Размещение сервисных функций"));
    // The count must agree with the limit of 3 that WriteData passes to NumberOr0 for this row.
    taskBar->SetValues(Numbers(3));
    taskBar->SetDescriptions({QStringLiteral("Только в меню"), QStringLiteral("Панель задач слева"),
                              QStringLiteral("Панель задач справа")});
    category = nullptr;
    category = add(TQzRowKind::rkCategory, "catRun", QStringLiteral("Запуск"));
    // The added button is told apart by its index in OptionButtonClick, where 1 creates a script
    // from a template and other indexes pick an existing file.
    add(TQzRowKind::rkButton, "voHandler", QStringLiteral("Обработчик событий"))->AddButton();
    add(TQzRowKind::rkText, "voHelp", QStringLiteral("Раздел справки"));
    add(TQzRowKind::rkCheck, "voSilent", QStringLiteral("Подавлять вывод сообщений"));
    add(TQzRowKind::rkCheck, "voDataSource", QStringLiteral("Использовать как источник данных для импорта"));
    // Gets no values here, because the choices depend on the catalog and are filled in by Prepare.
    add(TQzRowKind::rkImage, "voPostTarget", QStringLiteral("Вставка в журнал"));
}

// Adapts the pages to the current node before any values are put in. It has to run ahead of the
// row loading in ReadData, since it replaces the journal targets and clears the chosen one.
void TfrmMDViewEd::Prepare() {
    m_fullTree.reset();
    m_fullTreeBuilt = false;
    // The journal targets: "нет", then the catalog's table nodes that keep journals.
    QStringList values{GUIDToString(GUID_NULL)};
    QStringList captions{QStringLiteral("нет")};
    if (TCustomQzContents* tree = GetTree()) {
        TStringList tables;
        TMDHelper(tree).GetNodesList(tables, MDDocTypeBit(mdtTable));
        for (int i = 0; i < tables.Count(); ++i)
            if (auto* table = dynamic_cast<TMDTableNode*>(tables.GetObject(i));
                table && (table->UseOptions() & usePostings)) {
                // Both lists grow together, so an ID and its caption keep the same position.
                // Tables without the usePostings flag are left out of both.
                values << GUIDToString(table->ID());
                captions << table->GetText();
            }
    }
    TQzInspectorRow* target = Row(QStringLiteral("voPostTarget"));
    target->SetValues(values);
    target->SetDescriptions(captions);
    target->SetText(QString());

    const bool view = IsView();
    // voHandler is in neither group and so stays available for all node kinds.
    Row(QStringLiteral("voSilent"))->SetVisible(!view);
    Row(QStringLiteral("voPostTarget"))->SetVisible(!view);
    for (const char* name : {"voHelp", "voDataSource", "voGroupCols", "voTaskBar", "catView"})
        Row(QLatin1String(name))->SetVisible(view);
    m_advanced->setVisible(view);
    QTabWidget* pages = PageControl();
    // Hiding a tab does not renumber the others, so page indexes, and the help numbers computed
    // from them, are the same for views and other nodes.
    pages->setTabVisible(pages->indexOf(m_columnsPage), view);
    pages->setTabVisible(pages->indexOf(m_linkedPage), view);
}

void TfrmMDViewEd::ReadData() {
    TfrmMDBaseEd::ReadData();
    // Gives PageChanged a page to compare with on the first tab switch after loading.
    m_prevPage = PageControl()->currentWidget();
    Prepare();
    TCustomMDDocumentNode& node = *EditNode();
    m_script->setPlainText(node.CommandText());
    Row(QStringLiteral("voHelp"))->SetText(node.GetHelpReference());
    Row(QStringLiteral("voHandler"))->SetText(node.ScriptFile());
    // Cleared for every node kind, so colour rules from a previously loaded node do not carry
    // over.
    m_gridColors->Clear();
    if (TMDViewNode* view = GetViewNode()) {
        Row(QStringLiteral("voDataSource"))->SetChecked(view->GetUseAsSource());
        Row(QStringLiteral("voTaskBar"))->SetText(QString::number(int(view->LinksBar())));
        Row(QStringLiteral("voGroupCols"))->SetText(view->GroupFields());
        // Unreadable colour rules are logged and reported, but they do not stop the columns and
        // linked items below from loading.
        try {
            if (!view->GridColors().isEmpty()) LoadGridColorRules(view->GridColors(), *m_gridColors);
        } catch (const Exception& e) {
            qCWarning(lcFormEdit).noquote() << "Правила раскраски узла не прочитаны:" << e.Message();
            ErrorMsg(QStringLiteral("Правила раскраски таблицы не прочитаны: %1").arg(e.Message()));
        }
        // Must be set before FillColumnList, which selects the row with this index.
        m_currentColumn = view->Columns()->Count() > 0 ? 0 : -1;
        FillColumnList();
        m_linkedPage->Prepare();
    } else if (TMDInsertNode* insert = GetInsertNode()) {
        Row(QStringLiteral("voSilent"))->SetChecked((insert->InsertOptions() & inoSilentMode) != 0);
        Row(QStringLiteral("voPostTarget"))->SetText(GUIDToString(insert->TargetTable()));
    }
}

// Stores the rows and the script in the node. Columns are missing here because ColumnRowChanged
// has already written them; posting the column inspector's editor is enough to bring in a value
// still being typed.
void TfrmMDViewEd::WriteData() {
    TfrmMDBaseEd::WriteData();
    m_options->PostEditor();
    m_columnRows->PostEditor();
    TCustomMDDocumentNode& node = *EditNode();
    if (TMDViewNode* view = GetViewNode()) {
        view->SetUseAsSource(StrToBool(Row(QStringLiteral("voDataSource"))->Text()));
        view->SetLinksBar(TLinksNavStyle(NumberOr0(Row(QStringLiteral("voTaskBar"))->Text(), 3)));
        view->SetGroupFields(Row(QStringLiteral("voGroupCols"))->Text());
        // With no rules left, an empty array is stored rather than a serialized empty set, and
        // ReadData skips parsing when the array is empty.
        view->SetGridColors(m_gridColors->Count() > 0 ? SaveGridColorRules(*m_gridColors) : QByteArray());
    } else if (TMDInsertNode* insert = GetInsertNode()) {
        // Starts from the node's present options and changes just the silent bit, so other flags
        // survive.
        TMDInsertNodeOptions options = insert->InsertOptions();
        if (StrToBool(Row(QStringLiteral("voSilent"))->Text()))
            options |= inoSilentMode;
        else
            options &= TMDInsertNodeOptions(~inoSilentMode);
        insert->SetInsertOptions(options);
        TGUID target = GUID_NULL;
        // Text that does not parse as a GUID, such as an empty row, is stored as GUID_NULL, the
        // same value as the "нет" choice.
        if (!TryStringToGUID(Row(QStringLiteral("voPostTarget"))->Text().trimmed(), target))
            target = GUID_NULL;
        insert->SetTargetTable(target);
    }
    // These fields belong to all node kinds. The help row is hidden for nodes other than views,
    // yet ReadData filled it, so their reference is written back unchanged.
    node.SetCommandText(m_script->toPlainText());
    node.SetHelpReference(Row(QStringLiteral("voHelp"))->Text());
    node.SetScriptFile(Row(QStringLiteral("voHandler"))->Text().trimmed());
}

void TfrmMDViewEd::PageChanged(int index) {
    QWidget* page = PageControl()->widget(index);
    // Leaving the script hands its text to the working copy, so the columns page reads it.
    if (m_prevPage == m_scriptPage && page != m_scriptPage &&
        m_script->toPlainText() != EditNode()->CommandText())
        EditNode()->SetCommandText(m_script->toPlainText());
    // Commits a value still being typed before the page is left, so it reaches the column through
    // ColumnRowChanged.
    if (m_prevPage == m_columnsPage && page != m_columnsPage) m_columnRows->PostEditor();
    m_prevPage = page;
    if (page == m_linkedPage) m_linkedPage->Prepare();
    // An insert node on tab 0 gets 260, while a view on tab 0 gets 230 and on tab 2 gets 232.
    Dialog()->SetHelpContext(!IsView() && index == 0 ? ProcedureFirstPageHelp : ViewHelpBase + index);
}

// Rebuilds the list from the node and selects m_currentColumn. Callers that add, delete or move
// columns set the index they want first, then call this.
void TfrmMDViewEd::FillColumnList() {
    m_fillingColumn = true;
    m_columnList->clear();
    if (TMDViewNode* view = GetViewNode()) {
        TMDViewColumns& columns = *view->Columns();
        for (int i = 0; i < columns.Count(); ++i)
            m_columnList->addItem(columns.Item(i)->Caption());
        // After deleting the last of three columns, index 2 becomes 1; after deleting the sole
        // column, 0 becomes -1, which clears the selection.
        if (m_currentColumn >= columns.Count()) m_currentColumn = columns.Count() - 1;
    } else {
        m_currentColumn = -1;
    }
    m_columnList->setCurrentRow(m_currentColumn);
    m_fillingColumn = false;
    // Called directly because the guard above suppressed the selection signal that would otherwise
    // load the column. The flag must already be down, since LoadCurrentColumn raises and lowers it
    // itself.
    LoadCurrentColumn();
}

void TfrmMDViewEd::SetCurrentColumn(int index) {
    // Has to come before m_currentColumn changes: the posted value is written to the column with
    // that index, so posting later would put it in the newly selected column.
    m_columnRows->PostEditor();
    TMDViewNode* view = GetViewNode();
    m_currentColumn = view && index >= 0 && index < view->Columns()->Count() ? index : -1;
    m_fillingColumn = true;
    m_columnList->setCurrentRow(m_currentColumn);
    m_fillingColumn = false;
    LoadCurrentColumn();
}

// Copies the current column into the inspector, or blanks and locks the rows when there is none.
// The guard keeps each SetText from coming back through ColumnRowChanged as an edit.
void TfrmMDViewEd::LoadCurrentColumn() {
    TMDViewNode* view = GetViewNode();
    const TCustomMDColumnItem* column =
        view && m_currentColumn >= 0 && m_currentColumn < view->Columns()->Count()
            ? view->Columns()->Item(m_currentColumn)
            : nullptr;
    m_fillingColumn = true;
    auto set = [this](const char* field, const QString& text) {
        ColumnRow(QLatin1String(field))->SetText(text);
    };
    // Check rows hold their state as text, and ColumnRowChanged compares with exactly "True".
    auto flag = [](bool value) { return value ? QStringLiteral("True") : QStringLiteral("False"); };
    set("Caption", column ? column->Caption() : QString());
    set("SummaryType", column ? QString::number(int(column->SummaryType())) : QStringLiteral("0"));
    set("Hidden", flag(column && column->Hidden()));
    set("Hint", column ? column->Hint() : QString());
    set("DisplayFormat", column ? column->DisplayFormat() : QString());
    set("SummaryFormat", column ? column->SummaryFormat() : QString());
    set("GroupHeaderSummary", flag(column && column->GroupHeaderSummary()));
    set("Name", column ? column->Name() : QString());
    for (TQzInspectorRow* row : m_columnRows->Model().AllRows())
        row->SetReadOnly(!column);
    m_fillingColumn = false;
    // Runs after the loop above, which unlocks every row when a column exists; this locks the
    // summary rows again if the column has no summary.
    SummaryTypeChanged();
    UpdateColumnButtons();
}

// Writes one changed row into the current column of the node at once. Edits are dropped while rows
// are being filled or when the index matches no column.
void TfrmMDViewEd::ColumnRowChanged(TQzInspectorRow* row) {
    TMDViewNode* view = GetViewNode();
    if (m_fillingColumn || !row || !view || m_currentColumn < 0 ||
        m_currentColumn >= view->Columns()->Count())
        return;
    TCustomMDColumnItem& column = *view->Columns()->Item(m_currentColumn);
    const QString& field = row->Name();
    const QString text = row->Text();
    if (field == QLatin1String("Caption")) {
        column.SetCaption(text);
        // The list shows captions, so the item is renamed along with the column.
        if (QListWidgetItem* item = m_columnList->item(m_currentColumn)) item->setText(text);
    } else if (field == QLatin1String("SummaryType")) {
        // Out-of-range or non-numeric text becomes 0, the "нет" entry, before the cast.
        column.SetSummaryType(TSummaryType(NumberOr0(text, int(SummaryCaptions.size()))));
        SummaryTypeChanged();
    } else if (field == QLatin1String("Hidden")) {
        column.SetHidden(text == QLatin1String("True"));
    } else if (field == QLatin1String("Hint")) {
        column.SetHint(text);
    } else if (field == QLatin1String("DisplayFormat")) {
        column.SetDisplayFormat(text);
    } else if (field == QLatin1String("SummaryFormat")) {
        column.SetSummaryFormat(text);
    } else if (field == QLatin1String("GroupHeaderSummary")) {
        column.SetGroupHeaderSummary(text == QLatin1String("True"));
    } else if (field == QLatin1String("Name")) {
        // Trimmed, unlike the other texts, because AddQueryColumns compares names in full and a
        // stray space would make a present column look new.
        column.SetName(text.trimmed());
    }
}

// The summary format and group header flag can be edited only while the current column has a
// summary type other than stNone. Their values are kept when the rows are locked.
void TfrmMDViewEd::SummaryTypeChanged() {
    TMDViewNode* view = GetViewNode();
    const bool column = view && m_currentColumn >= 0 && m_currentColumn < view->Columns()->Count();
    const bool summary = column && view->Columns()->Item(m_currentColumn)->SummaryType() != stNone;
    ColumnRow(QStringLiteral("SummaryFormat"))->SetReadOnly(!summary);
    ColumnRow(QStringLiteral("GroupHeaderSummary"))->SetReadOnly(!summary);
}

void TfrmMDViewEd::UpdateColumnButtons() {
    TMDViewNode* view = GetViewNode();
    m_deleteColumn->setEnabled(view && view->Columns()->Count() > 0);
}

void TfrmMDViewEd::AddColumn() {
    TMDViewNode* view = GetViewNode();
    if (!view) return;
    // Commits the open editor while m_currentColumn still points at the column being edited; the
    // new column becomes current right after.
    m_columnRows->PostEditor();
    view->Columns()->Add();
    m_currentColumn = view->Columns()->Count() - 1;
    FillColumnList();
}

void TfrmMDViewEd::DeleteColumn() {
    TMDViewNode* view = GetViewNode();
    if (!view || m_currentColumn < 0 || m_currentColumn >= view->Columns()->Count()) return;
    view->Columns()->Delete(m_currentColumn);
    // m_currentColumn is left alone, so the column that followed the deleted one becomes current,
    // and FillColumnList lowers the index if the end was removed.
    FillColumnList();
}

// Moves a column by index from code. Unlike a drag, the list has not changed yet, so it is
// refilled afterwards; "to" is the final index and needs no correction.
void TfrmMDViewEd::MoveColumn(int from, int to) {
    TMDViewNode* view = GetViewNode();
    if (!view || from == to || from < 0 || to < 0 || from >= view->Columns()->Count() ||
        to >= view->Columns()->Count())
        return;
    m_columnRows->PostEditor();
    view->Columns()->Item(from)->SetIndex(to);
    m_currentColumn = to;
    FillColumnList();
}

// Adds a column for each query field the view does not have yet. Returns the number added, 0 when
// the node is not a view, or -1 when the query could not be read, with the reason also put in
// error if given.
int TfrmMDViewEd::AddQueryColumns(QString* error) {
    TMDViewNode* view = GetViewNode();
    if (!view) return 0;
    m_columnRows->PostEditor();
    QString connection = edtDbConnection()->currentText().trimmed();
    // An empty connection box falls back to the name from GetDBConnectName.
    if (connection.isEmpty()) connection = GetDBConnectName();
    QStringList names;
    QString failure;
    // The memo keeps the text whatever the server says of it.
    if (!ReadQueryColumnNames(m_script->toPlainText(), connection, names, failure)) {
        if (error) *error = failure;
        ErrorMsg(QStringLiteral("Колонки запроса не прочитаны:\r\n%1").arg(failure));
        return -1;
    }
    TMDViewColumns& columns = *view->Columns();
    int added = 0;
    for (const QString& name : names) {
        bool present = false;
        // Names are compared without regard to case, against columns added earlier in this loop
        // too, so a query returning "ID" and "id" adds one column.
        for (int i = 0; i < columns.Count() && !present; ++i)
            present = columns.Item(i)->Name().compare(name, Qt::CaseInsensitive) == 0;
        if (present) continue;
        auto* column = static_cast<TCustomMDColumnItem*>(columns.Add());
        column->SetName(name);
        column->SetCaption(name);
        ++added;
    }
    // Selects the first new column: with 2 columns present and 3 added, the count is 5 and index 2
    // becomes current. If nothing was added, the selection stays.
    if (added > 0) m_currentColumn = columns.Count() - added;
    FillColumnList();
    return added;
}

// Offers the view's present columns as fields for the colour rules. The dialog works on
// m_gridColors, and the node receives the rules only in WriteData.
void TfrmMDViewEd::SetupGridColors() {
    TMDViewNode* view = GetViewNode();
    if (!view) return;
    std::vector<TFilterField> fields;
    const TMDViewColumns& columns = *view->Columns();
    for (int i = 0; i < columns.Count(); ++i) {
        TFilterField field;
        field.FieldName = columns.Item(i)->Name();
        field.DisplayLabel = columns.Item(i)->Caption();
        fields.push_back(field);
    }
    TfrmQzSetupGridColors::Execute(m_gridColors.get(), fields);
}

// Updates just the row's text; the node gets it in WriteData. For the handler, a refused or failed
// choice leaves the old file name in place.
void TfrmMDViewEd::OptionButtonClick(TQzInspectorRow& row, int button) {
    if (row.Name() == QLatin1String("voGroupCols")) {
        row.SetText(SetupGroupFields(row.Text()));
    } else if (row.Name() == QLatin1String("voHandler")) {
        QString file = row.Text();
        if (button == 1) {
            if (CreateDefaultScriptFile(file, QStringLiteral("Шаблон скрипта создан."))) row.SetText(file);
        } else if (PickScriptFile(file)) {
            row.SetText(file);
        }
    }
}
