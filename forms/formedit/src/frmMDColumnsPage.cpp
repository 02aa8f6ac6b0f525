/*
 * Edits the columns of a table node: a list of captions on the left chooses a column, and an
 * inspector on the right shows its fields, one row each. m_current links the two; operations that
 * add, delete or move columns set it and then call FillList and LoadCurrent, in that order. User
 * edits arrive in RowChanged, which checks them and writes them to the column, while m_filling
 * mutes changes made by the code itself. Row buttons lead to RowButtonClick, which often just sets
 * the row's text and lets RowChanged store it. Prepare must run before the page is used.
 */
#include "formedit/frmMDColumnsPage.h"

#include "FormEditLog.h"
#include "GridPickDialog.h"
#include "formedit/PickListValues.h"
#include "formedit/TableScripts.h"
#include "formedit/frmExprEditor.h"
#include "formedit/frmMDTableEdUnit.h"

#include <catalog/MDTrees.h>
#include <catalog/QzContents.h>
#include <catalog/QzContentsRoot.h>
#include <catalogui/frmLinkedItemProps.h>
#include <coreui/ModalResults.h>
#include <coreui/QzDialogs.h>
#include <coreui/QzWinControlDlg.h>
#include <ctrlkit/QzDBIns.h>
#include <dataclient/QzClientDataSet.h>

#include <QDialog>
#include <QDialogButtonBox>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

const QStringList DisplayFormats = {QStringLiteral("0"), QStringLiteral("0.00"), QStringLiteral("0,"),
                                    QStringLiteral("0,.00")};

// Numbers(3) gives "0", "1", "2", the stored values that go with three descriptions.
QStringList Numbers(int count) {
    QStringList values;
    for (int i = 0; i < count; ++i)
        values << QString::number(i);
    return values;
}

// The list of captions; a row dropped onto another moves its column there.
class TColumnsList : public QListWidget {
public:
    using QListWidget::QListWidget;
    std::function<void(int from, int to)> OnMoveRow;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override { event->acceptProposedAction(); }
    void dragMoveEvent(QDragMoveEvent* event) override { event->acceptProposedAction(); }
    // The base class handler is not called: the drop is just reported, and the owner moves the
    // column and refills the list. A drop below the last row counts as the last row, so with five
    // rows it gives 4. Without a current row nothing is reported.
    void dropEvent(QDropEvent* event) override {
        const int from = currentRow();
        int to = indexAt(event->position().toPoint()).row();
        if (to < 0) to = count() - 1;
        event->acceptProposedAction();
        if (OnMoveRow && from >= 0 && to >= 0) OnMoveRow(from, to);
    }
};

} // namespace

// When set, it stands in for the expression dialog on each page of this class. It edits the text
// in place and returns whether to accept it.
std::function<bool(int mode, QString& text)> TfraMDColumns::ExprEditorHook;
// Stands in for the field grid. It returns an index into the names; a value out of range means
// that nothing was picked.
std::function<int(const QStringList& names)> TfraMDColumns::PickDBFieldHook;

TfraMDColumns::TfraMDColumns(TfrmMDTableEd* editor, QWidget* parent) : QWidget(parent), m_editor(editor) {
    setObjectName(QStringLiteral("tshColumns"));
    auto* list = new TColumnsList(this);
    list->OnMoveRow = [this](int from, int to) { MoveColumnTo(from, to); };
    m_list = list;
    m_list->setObjectName(QStringLiteral("dgrColumns"));
    m_list->setDragEnabled(true);
    m_list->setAcceptDrops(true);
    m_list->setDropIndicatorShown(true);
    m_list->setDragDropMode(QAbstractItemView::DragDrop);
    m_list->setDefaultDropAction(Qt::MoveAction);

    m_inspector = new TQzDBInspector(this);
    m_inspector->setObjectName(QStringLiteral("dxColumns"));

    auto* buttons = new QHBoxLayout;
    buttons->setObjectName(QStringLiteral("btnsColumns"));
    m_add = new QPushButton(QStringLiteral("Добавить"), this);
    m_addAll = new QPushButton(QStringLiteral("Добавить все"), this);
    m_delete = new QPushButton(QStringLiteral("Удалить"), this);
    for (QPushButton* button : {m_add, m_addAll, m_delete})
        buttons->addWidget(button);
    buttons->addStretch(1);
    connect(m_add, &QPushButton::clicked, this, [this] { AddColumn(); });
    connect(m_addAll, &QPushButton::clicked, this, [this] { AddAllColumns(); });
    connect(m_delete, &QPushButton::clicked, this, [this] { DeleteColumn(); });

    auto* left = new QWidget(this);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(m_list, 1);
    leftLayout->addLayout(buttons);
    auto* splitter = new QSplitter(this);
    splitter->addWidget(left);
    splitter->addWidget(m_inspector);
    splitter->setStretchFactor(1, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(splitter);

    // The rows are built before the signals are connected, so setting them up does not reach
    // RowChanged as user input.
    BuildRows();
    connect(m_list, &QListWidget::currentRowChanged, this, [this](int row) {
        if (m_filling) return;
        // Text still in the cell editor must be posted while m_current is the old row, because
        // RowChanged writes to the current column. After the switch it would land in the newly
        // chosen one.
        PostEditor();
        m_current = row;
        LoadCurrent();
    });
    connect(&m_inspector->Model(), &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& index) { RowChanged(m_inspector->Model().RowOf(index)); });
    m_inspector->Model().OnEditButtonClick = [this](TQzInspectorRow& row, int button) { RowButtonClick(row, button); };
}

TfraMDColumns::~TfraMDColumns() = default;

// Fetched from the editor's node at each call and not cached, so the page follows the node the
// editor holds.
TMDColumns& TfraMDColumns::Columns() const {
    return *m_editor->GetTableNode()->Columns();
}

// Null when the table has no columns or m_current is out of range; callers must allow for that or
// go through CheckEditMode.
TMDColumnItem* TfraMDColumns::Current() const {
    return m_current >= 0 && m_current < Columns().Count() ? Columns().Item(m_current) : nullptr;
}

TQzInspectorRow* TfraMDColumns::Row(const QString& field) const {
    return m_inspector->Model().FindRow(field);
}

bool TfraMDColumns::RowEnabled(const QString& field) const {
    const TQzInspectorRow* row = Row(field);
    return row && m_inspector->RowEnabled(row);
}

// Creates one inspector row per field definition, grouped by category. The order of the tests
// decides the editor: Width gets a spin row before its field kind is considered, and LookupNodeID
// joins the integer fields as an image row, whose values can carry descriptions.
void TfraMDColumns::BuildRows() {
    TQzInspectorModel& model = m_inspector->Model();
    for (const TColumnFieldCategory& category : ColumnFieldCategories()) {
        TQzInspectorRow* parent = model.AddRow(TQzRowKind::rkCategory);
        parent->SetCaption(QString::fromUtf8(category.Caption));
        for (const TColumnFieldDef& def : category.Fields) {
            const QString field = QLatin1String(def.Field);
            TQzRowKind kind = TQzRowKind::rkText;
            if (def.Kind == TColumnFieldKind::Boolean)
                kind = TQzRowKind::rkCheck;
            else if (field == QLatin1String("Width"))
                kind = TQzRowKind::rkSpin;
            else if (def.Kind == TColumnFieldKind::Integer || field == QLatin1String("LookupNodeID"))
                kind = TQzRowKind::rkImage;
            else if (def.Kind == TColumnFieldKind::Memo || def.Kind == TColumnFieldKind::Link ||
                     QStringList{QStringLiteral("SQLExpression"), QStringLiteral("Formula"), QStringLiteral("Constraint"),
                                 QStringLiteral("DefaultValue"), QStringLiteral("ConstraintErrMsg"),
                                 QStringLiteral("LookupBindMap")}
                         .contains(field))
                kind = TQzRowKind::rkButton;
            TQzInspectorRow* row = model.AddRow(kind, parent);
            row->SetName(field);
            row->SetCaption(QString::fromUtf8(def.Caption));
            if (kind == TQzRowKind::rkCheck) {
                row->SetValueChecked(QStringLiteral("1"));
                row->SetValueUnchecked(QStringLiteral("0"));
            }
            // The second button has index 1, which EditLink and RowButtonClick treat as a command
            // to clear the value.
            if (def.Kind == TColumnFieldKind::Link || field == QLatin1String("LookupBindMap")) row->AddButton();
            if (def.Kind == TColumnFieldKind::Link || def.Kind == TColumnFieldKind::Memo) row->SetHideEditCursor(true);
        }
    }
    // Pairs each description with its position, so the order of the descriptions must match the
    // numbers stored in the column. For OrderType 0 is none, 1 ascending and 2 descending. The
    // field must have a row, since the pointer is not tested.
    auto choices = [this](const char* field, const QStringList& descriptions) {
        Row(QLatin1String(field))->SetValues(Numbers(int(descriptions.size())));
        Row(QLatin1String(field))->SetDescriptions(descriptions);
    };
    choices("ColumnType", cColumnTypeDesc);
    choices("EditControl", cEditControlTypeDesc);
    choices("SummaryType", cSummaryTypeDesc);
    choices("OrderType", {QStringLiteral("нет"), QStringLiteral("по возрастанию"), QStringLiteral("по убыванию")});
    Row(QStringLiteral("DisplayFormat"))->SetValues(DisplayFormats);
    Row(QStringLiteral("SummaryFormat"))->SetValues(DisplayFormats);
}

// Loads the page for the editor's current node. The lookup sources are built first because
// LoadCurrent resolves the column's source through m_sources. The first column becomes current, or
// -1 if there is none.
void TfraMDColumns::Prepare() {
    TCustomQzContents* tree = m_editor->GetTree();
    TLookupSourceGroup own;
    if (tree) own = LookupSourceGroupOf(*tree, tree->GetCaption(), nullptr);
    std::vector<TLookupSourceGroup> others;
    if (TCustomQzContents* full = m_editor->GetFullTree(); full && full->GetRootNode()) {
        // The full tree: group nodes holding one node per catalog page.
        TCustomQzNode* root = full->GetRootNode();
        for (int g = 0; g < root->Count(); ++g) {
            TCustomQzNode* group = root->GetItem(g);
            for (int p = 0; p < group->Count(); ++p) {
                TCustomQzNode* catalog = group->GetItem(p);
                auto* text = dynamic_cast<TQzTextNode*>(catalog);
                // A node that is not a text node still contributes its group, with an empty
                // caption.
                others.push_back(LookupSourceGroupOf(*full, text ? text->GetText() : QString(), catalog));
            }
        }
    }
    m_sources = BuildLookupSources(own, others);
    Row(QStringLiteral("LookupNodeID"))->SetValues(m_sources.Values);
    Row(QStringLiteral("LookupNodeID"))->SetDescriptions(m_sources.Descriptions);
    m_current = Columns().Count() > 0 ? 0 : -1;
    FillList();
    LoadCurrent();
}

// Rebuilds the captions from the columns; m_current must already be right. Clearing and selecting
// rows emit currentRowChanged, and without m_filling the handler would overwrite m_current halfway
// through. The inspector is not touched, so callers follow with LoadCurrent.
void TfraMDColumns::FillList() {
    m_filling = true;
    m_list->clear();
    for (int i = 0; i < Columns().Count(); ++i)
        m_list->addItem(Columns().Item(i)->Caption());
    m_list->setCurrentRow(m_current);
    m_filling = false;
    UpdateSummaryFieldChoices();
    UpdateButtons();
}

// Goes through the list's signal, so a pending edit is posted and the new column is loaded. The
// index that is already current emits nothing and reloads nothing.
void TfraMDColumns::SetCurrentIndex(int index) {
    m_list->setCurrentRow(index);
}

void TfraMDColumns::PostEditor() {
    m_inspector->PostEditor();
}

// Shows a text without having RowChanged store it. The previous flag is restored instead of false,
// so a call made during a larger fill does not end the muting early.
void TfraMDColumns::SetRowText(TQzInspectorRow* row, const QString& text) {
    const bool filling = m_filling;
    m_filling = true;
    row->SetText(text);
    m_filling = filling;
}

// Shows the current column in the inspector, or empties the rows if there is none. Lookup names,
// row states and the page and band choices depend on the column or its neighbours, so they are
// refreshed here as well.
void TfraMDColumns::LoadCurrent() {
    const TMDColumnItem* column = Current();
    m_filling = true;
    for (TQzInspectorRow* row : m_inspector->Model().AllRows())
        if (!row->IsCategory()) row->SetText(column ? ReadColumnField(*column, row->Name()) : QString());
    m_filling = false;
    PrepareLookups(column ? GUIDToString(column->LookupNodeID()) : GUIDToString(GUID_NULL));
    ApplyRowStates();
    QStringList pages, bands;
    Columns().GetPageNames(pages);
    Columns().GetBandNames(bands);
    pages.sort();
    pages.prepend(QString()); // a page name may be emptied
    Row(QStringLiteral("PageName"))->SetValues(pages);
    Row(QStringLiteral("Band"))->SetValues(bands);
}

// Recomputes which rows may be edited, along with two captions that change with the column. With
// no column the states are those of a plain data field without a summary, so the inspector still
// accepts input that creates the first column.
void TfraMDColumns::ApplyRowStates() {
    const TMDColumnItem* column = Current();
    const TColumnRowStates states =
        column ? ColumnRowStates(column->ColumnType(), column->EditControl(), column->SummaryType(), column->GridOutput())
               : ColumnRowStates(ctDataField, ectInput, stNone, true);
    // One update bracket: the rows change together.
    m_inspector->Model().BeginUpdate();
    // Enabling comes before disabling, so a row named in both lists would end up disabled.
    for (const QString& name : states.Enabled)
        m_inspector->EnableRow(Row(name));
    for (const QString& name : states.Disabled)
        m_inspector->DisableRow(Row(name));
    Row(QStringLiteral("SQLExpression"))->SetCaption(states.SQLExpressionCaption);
    Row(QStringLiteral("PickList"))->SetCaption(states.PickListCaption);
    m_inspector->Model().EndUpdate();
    m_inspector->viewport()->update();
}

// Fills the choices for the key and result fields of a lookup. A lookup into the table being
// edited takes the names from its present columns, so columns just added are offered too. An ID
// that is neither this table nor a known source leaves both lists empty.
void TfraMDColumns::PrepareLookups(const QString& id) {
    QStringList names;
    TGUID guid;
    const bool isGuid = TryStringToGUID(id, guid);
    if (isGuid && guid == m_editor->GetTableNode()->ID()) {
        for (int i = 0; i < Columns().Count(); ++i)
            names << Columns().Item(i)->Name();
    } else if (TMDTableNode* node = m_sources.NodeOf(id)) {
        names = LookupSourceNames(*node, &m_editor->cdsDBTables());
    }
    Row(QStringLiteral("LookupKeyField"))->SetValues(names);
    Row(QStringLiteral("LookupResultField"))->SetValues(names);
}

// Must run whenever columns are added, removed or renamed; FillList and RowChanged see to that.
void TfraMDColumns::UpdateSummaryFieldChoices() {
    QStringList names;
    for (int i = 0; i < Columns().Count(); ++i)
        names << Columns().Item(i)->Name();
    Row(QStringLiteral("SummaryField"))->SetValues(names);
}

void TfraMDColumns::UpdateButtons() {
    m_delete->setEnabled(Columns().Count() > 0);
}

// Returns the current column and appends one if there is none. AddColumn sets m_current, so the
// second Current() finds the new column. It also reloads the rows, so a caller that needs typed
// text must read it beforehand.
TMDColumnItem& TfraMDColumns::CheckEditMode() {
    if (TMDColumnItem* column = Current()) return *column;
    AddColumn();
    return *Current();
}

void TfraMDColumns::RefuseDuplicate(TMDColumnItem& other, const QString& name) {
    ErrorMsg(QStringLiteral("Псевдоним \"%1\" уже есть у колонки \"%2\".").arg(name.trimmed(), other.Caption()));
}

// Takes an inspector edit into the column. Special kinds are settled first and return early; the
// rest are checked for a duplicate name, written, and then passed on to the parts of the page that
// show the same value. A refused edit puts the stored text back into the row.
void TfraMDColumns::RowChanged(TQzInspectorRow* row) {
    if (m_filling || !row || row->IsCategory() || row->Name().isEmpty()) return;
    const QString field = row->Name();
    const TColumnFieldDef* def = FindColumnField(field);
    if (!def) return;
    // Read before CheckEditMode, which may append a column and overwrite the rows with its initial
    // values.
    const QString text = row->Text();
    // Emptying a row while there are no columns must not create one.
    if (!Current() && text.isEmpty()) return;
    const bool appended = !Current();
    TMDColumnItem& column = CheckEditMode();
    // The new column's values were shown: the row takes the typed text again.
    if (appended) SetRowText(row, text);
    const QString stored = ReadColumnField(column, field);
    if (text == stored) return;
    // The row shows the link's caption, but the link itself is changed by its buttons, so typed
    // text is put back.
    if (def->Kind == TColumnFieldKind::Link) {
        SetRowText(row, stored);
        return;
    }
    if (field == QLatin1String("LookupNodeID")) {
        // Separator entries in the source list are there to divide groups and are no source to
        // choose.
        if (text == LookupSeparatorValue) {
            SetRowText(row, stored);
            return;
        }
        WriteColumnField(column, field, text);
        PrepareLookups(text);
        // A source's own key is the column's key until the user picks another.
        if (column.GetStrProp(csLookupKeyField).trimmed().isEmpty())
            if (TMDTableNode* source = m_sources.NodeOf(text)) {
                const QString key = source->GetStrProp(tsKeyField).trimmed();
                if (!key.isEmpty()) {
                    column.SetStrProp(csLookupKeyField, key);
                    SetRowText(Row(QStringLiteral("LookupKeyField")), key);
                }
            }
        return;
    }
    // For a data field the SQL expression is also the column's name, so it must pass the same
    // duplicate check. Typing PRICE there sets Name to PRICE as well, and is refused if another
    // column already has that name.
    const bool renames = field == QLatin1String("Name") ||
                         (field == QLatin1String("SQLExpression") && column.ColumnType() == ctDataField);
    if (renames) {
        if (TMDColumnItem* other = DuplicateColumnName(Columns(), text, &column)) {
            SetRowText(row, stored);
            RefuseDuplicate(*other, text);
            return;
        }
    }
    WriteColumnField(column, field, text);
    if (field == QLatin1String("SQLExpression") && column.ColumnType() == ctDataField) {
        column.SetName(text);
        SetRowText(Row(QStringLiteral("Name")), text);
    }
    if (renames) UpdateSummaryFieldChoices();
    // Changing the one item avoids a refill of the list and leaves the selection alone.
    if (field == QLatin1String("Caption"))
        if (QListWidgetItem* item = m_list->item(m_current)) item->setText(text);
    if (field == QLatin1String("ColumnType") || field == QLatin1String("EditControl") ||
        field == QLatin1String("SummaryType") || field == QLatin1String("GridOutput") ||
        field == QLatin1String("Hidden"))
        ApplyRowStates();
}

// Posting first sends pending text to the column that was current; once m_current has moved, it
// would go into the new one.
void TfraMDColumns::AddColumn() {
    PostEditor();
    auto* column = static_cast<TMDColumnItem*>(Columns().Add());
    InitNewColumn(*column);
    m_current = column->Index();
    FillList();
    LoadCurrent();
}

// Needs a chosen database table. If AddAllFieldColumns adds nothing, the current column and the
// list stay as they are; otherwise the last column becomes current.
void TfraMDColumns::AddAllColumns() {
    PostEditor();
    if (!m_editor->RequireDBTable()) return;
    std::vector<TTableFieldName> fields;
    for (const TDBTableField& field : m_editor->DBTableFields())
        fields.push_back({field.Name, field.Caption});
    m_list->setEnabled(false);
    const int added = AddAllFieldColumns(Columns(), fields);
    m_list->setEnabled(true);
    if (added == 0) return;
    m_current = Columns().Count() - 1;
    FillList();
    LoadCurrent();
}

// The index stays put, so the following column moves up and becomes current. When the last of
// three is deleted, m_current goes from 2 to 1; after the sole column it becomes -1.
void TfraMDColumns::DeleteColumn() {
    if (!Current()) return;
    Columns().Delete(m_current);
    if (m_current >= Columns().Count()) m_current = Columns().Count() - 1;
    FillList();
    LoadCurrent();
}

// Pending text is posted while the indexes still match the old order. The moved column stays
// current at its new position, and an index out of range is ignored.
void TfraMDColumns::MoveColumnTo(int from, int to) {
    PostEditor();
    if (from < 0 || from >= Columns().Count() || to < 0 || to >= Columns().Count()) return;
    MoveColumn(Columns(), from, to);
    m_current = to;
    FillList();
    LoadCurrent();
}

// Expressions can refer to this table's columns and parameters, both of which are passed to the
// dialog. True means that the text was accepted.
bool TfraMDColumns::EditExpression(int mode, QString& text) {
    if (ExprEditorHook) return ExprEditorHook(mode, text);
    return TfrmExprEditor::Execute(TfrmExprEditor::TMode(mode), &Columns(), m_editor->GetTableNode()->Params(),
                                   m_editor->ExtraKeywords(), text);
}

// Edits a multi-line value. CRLF becomes LF for splitting, and the lines are joined with CRLF
// again: "a\r\nb" is shown as two lines and comes back the same.
bool TfraMDColumns::StrEditor(const QString& caption, QString& text) {
    TQzMemoDlg dialog;
    dialog.SetCaption(caption);
    QString lines = text;
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Splitting an empty string would give one empty line, so an empty value is passed as no
    // lines.
    dialog.SetLines(lines.isEmpty() ? QStringList() : lines.split(u'\n'));
    if (dialog.Execute(this) != mrOk) return false;
    text = dialog.Lines().join(QStringLiteral("\r\n"));
    return true;
}

void TfraMDColumns::PickDBField() {
    if (!m_editor->RequireDBTable()) return;
    const std::vector<TDBTableField> fields = m_editor->DBTableFields();
    if (fields.empty()) return;
    QStringList names;
    for (const TDBTableField& field : fields)
        names << field.Name;
    int picked = -1;
    if (PickDBFieldHook) {
        picked = PickDBFieldHook(names);
    } else {
        // The grid opens on the field the column already uses, matched without regard to case; -1
        // leaves no row marked.
        const QString current = Current() ? Current()->GetStrProp(csSQLExpression) : QString();
        std::vector<QStringList> rows;
        int currentRow = -1;
        for (int i = 0; i < int(fields.size()); ++i) {
            const TDBTableField& field = fields[size_t(i)];
            rows.push_back({QString::number(field.Num), field.Name, field.Caption});
            if (field.Name.compare(current, Qt::CaseInsensitive) == 0) currentRow = i;
        }
        picked = PickGridRow(this, QStringLiteral("frmDBFields"), QStringLiteral("Поля БД"),
                             {QStringLiteral("№ пп"), QStringLiteral("Наименование"), QStringLiteral("Заголовок")}, rows,
                             currentRow);
    }
    // A cancelled grid and a hook that picked nothing both end here, before CheckEditMode could
    // append a column.
    if (picked < 0 || picked >= int(fields.size())) return;
    const TDBTableField& field = fields[size_t(picked)];
    TMDColumnItem& column = CheckEditMode();
    if (TMDColumnItem* other = DuplicateColumnName(Columns(), field.Name, &column)) {
        RefuseDuplicate(*other, field.Name);
        return;
    }
    // Expression and name are set together on the column itself, bypassing RowChanged, hence the
    // duplicate check above and the full refresh below. A caption is filled in only if the column
    // has none: a field with the caption "Price" leaves an existing "Cost" alone.
    column.SetStrProp(csSQLExpression, field.Name);
    column.SetName(field.Name);
    if (column.Caption().isEmpty()) column.SetCaption(field.Caption);
    FillList();
    LoadCurrent();
}

// Button 1 clears the link, and another button opens its dialog; cancelling leaves the row as it
// was. The link object is changed directly, so the row is updated through SetRowText and not
// stored a second time.
void TfraMDColumns::EditLink(TQzInspectorRow& row, int button) {
    TMDColumnItem& column = CheckEditMode();
    TMDCustomEditor* link = row.Name() == QLatin1String("CustomEditor") ? column.CustomEditor() : column.Details();
    if (button == 1) {
        link->SetID(GUID_NULL);
        link->SetCaption(QString());
    } else {
        TCustomQzContents* tree = m_editor->GetFullTree();
        // The full tree is preferred so that targets outside this table's own tree can be chosen;
        // the own tree is the fallback.
        if (!TfrmLinkedItemProps::Execute(m_editor->GetTableNode(), tree ? tree : m_editor->GetTree(), link, true))
            return;
    }
    SetRowText(&row, link->Caption());
}

// Opens the editor that suits the field. Where the result goes through SetText on the row,
// RowChanged stores it with its usual checks; where a dialog changes the column itself, the page
// is just refreshed.
void TfraMDColumns::RowButtonClick(TQzInspectorRow& row, int button) {
    const QString field = row.Name();
    if (field == QLatin1String("CustomEditor") || field == QLatin1String("Details")) {
        EditLink(row, button);
        return;
    }
    // The button picks a database field unless the column is an expression, which gets the SQL
    // editor. Having no column counts as a data field, and PickDBField then creates the column
    // after a choice.
    if (field == QLatin1String("SQLExpression") && (!Current() || Current()->ColumnType() != ctExpression)) {
        PickDBField();
        return;
    }
    TMDColumnItem& column = CheckEditMode();
    TQzInspectorRow* current = Row(field);
    if (field == QLatin1String("SQLExpression")) {
        QString text = column.GetStrProp(csSQLExpression);
        if (EditExpression(TfrmExprEditor::emSQL, text)) current->SetText(text);
    } else if (field == QLatin1String("Formula") || field == QLatin1String("Constraint") ||
               field == QLatin1String("DefaultValue")) {
        QString text = ReadColumnField(column, field);
        if (EditExpression(TfrmExprEditor::emCaption, text)) current->SetText(text);
    } else if (field == QLatin1String("PickList")) {
        // With the pick list control the dialog edits the column's values directly, so the rows
        // are reloaded afterwards. For other controls the same field is plain text and is stored
        // through the row.
        if (column.EditControl() == ectPickList) {
            QList<QImage> images;
            if (TCustomQzContents* tree = m_editor->GetTree())
                if (TQzContentsRootNode* root = tree->GetRootNode())
                    for (int i = 0; i < root->GetImages()->Count(); ++i)
                        images << root->GetImages()->Image(i);
            if (TfrmEditPickListValues::Execute(current->Caption(), images, column)) LoadCurrent();
        } else {
            QString text = column.GetStrProp(csPickList);
            if (StrEditor(current->Caption(), text)) current->SetText(text);
        }
    } else if (field == QLatin1String("Hint") || field == QLatin1String("ConstraintErrMsg")) {
        QString text = ReadColumnField(column, field);
        if (StrEditor(current->Caption(), text)) current->SetText(text);
    } else if (field == QLatin1String("LookupBindMap")) {
        if (button == 1) {
            // Set without muting, so that RowChanged writes the empty map to the column.
            current->SetText(QString());
            return;
        }
        TCustomQzContents* tree = m_editor->GetFullTree();
        // The dialog is given the column and the map is read back from it, so the row needs only
        // to show the result.
        if (TfrmLinkedItemProps::Execute(m_editor->GetTableNode(), tree ? tree : m_editor->GetTree(), &column))
            SetRowText(current, column.GetStrProp(csLookupBindMap));
    }
}
