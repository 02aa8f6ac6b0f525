/*
 * Reads a named area or sheet of an Excel file into an in-memory data set and appends its rows to
 * a data set of the calling form. Setup finds that target and gives the inspector a row per
 * visible column; OpenArea then fills the source and its grid. An inspector row holds either the
 * name of a source column dragged from the grid or a value typed by hand, and a tag tells the two
 * apart. Import checks the required values over all chosen records first, then moves the source
 * record by record while ImportRow builds and posts one target row for each.
 */
#include "formkit/XlsImport.h"

#include "FormKitLog.h"
#include "OfficeFiles.h"

#include <catalog/MDTrees.h>
#include <corelib/ContentsIntf.h>
#include <coreui/ModalResults.h>
#include <coreui/QzBtnsPnl.h>
#include <coreui/QzDialogs.h>
#include <coreui/QzFileDialogs.h>
#include <ctrlkit/QzDBGrid.h>
#include <dataclient/QzADOClient.h>
#include <dataset/ClientDataSet.h>
#include <dataset/DataSource.h>
#include <dataset/Fields.h>
#include <formrun/FormRunUtils.h>
#include <formrun/MDScriptHandler.h>
#include <modkit/ConsoleModules.h>
#include <office/XlsxBook.h>

#include <QApplication>
#include <QComboBox>
#include <QDrag>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QSet>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

const QString NodeParam = QStringLiteral("MDNode");
const QString CaptionParam = QStringLiteral("_ForceModuleCaption_");
const QString TagParam = QStringLiteral("_Tag_");
// A format of its own, so that ordinary dragged text is not taken for a column.
const QString ColumnMime = QStringLiteral("application/x-vorna-import-column");
// FieldRole sits on the caption cell of an inspector row, the other roles on its value cell.
constexpr int FieldRole = Qt::UserRole;
// 1 when the cell's text names a source column, 0 when the text is the value itself.
constexpr int TagRole = Qt::UserRole + 1;
constexpr int PickDescriptionsRole = Qt::UserRole + 2;
constexpr int PickValuesRole = Qt::UserRole + 3;
constexpr int ReadOnlyRole = Qt::UserRole + 4;
// The widest text column a source area gives the grid.
constexpr int MaxTextSize = 8000;

// The data type a column of the area gets: dates when every value is one, numbers when every
// value is one, texts otherwise (empty cells say nothing).
TFieldType ColumnType(const TXlsxTable& table, int column, int& size) {
    // Each flag starts true and one value of another kind clears it for good. A number clears
    // dates and a date clears numbers, so a column mixing the two becomes text. Without any, a
    // column of blanks would pass as dates.
    bool dates = true, numbers = true, any = false;
    // Characters for a text column: 20 at least, the longest value if that is more, MaxTextSize at
    // most. Lengths of 3 and 35 give 35; a length of 9000 gives 8000.
    size = 20;
    for (const std::vector<Variant>& row : table.rows) {
        // A row may be shorter than the list of columns; a cell past its end counts as empty.
        if (column >= int(row.size()) || row[std::size_t(column)].IsEmptyOrNull()) continue;
        const Variant& value = row[std::size_t(column)];
        any = true;
        dates = dates && value.VarType() == varDate;
        numbers = numbers && value.IsNumeric() && value.VarType() != varDate;
        size = std::min(MaxTextSize, std::max(size, int(value.ToString().size())));
    }
    if (!any) return TFieldType::ftWideString;
    if (dates) return TFieldType::ftDateTime;
    return numbers ? TFieldType::ftFloat : TFieldType::ftWideString;
}

// The editor of a pick-list row: a box of the list's descriptions (the row's text typed by hand
// otherwise).
class TPickRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        const QStringList descriptions = index.data(PickDescriptionsRole).toStringList();
        if (descriptions.isEmpty()) return QStyledItemDelegate::createEditor(parent, option, index);
        auto* box = new QComboBox(parent);
        box->addItems(descriptions);
        return box;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        // findText gives -1 for a text that is not in the list, such as a dropped column name, and
        // the box then shows no choice.
        if (auto* box = qobject_cast<QComboBox*>(editor))
            box->setCurrentIndex(box->findText(index.data().toString()));
        else
            QStyledItemDelegate::setEditorData(editor, index);
    }
    // The cell stores the description the user saw; TypedValue turns it into the list's value when
    // the row is read.
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
        if (auto* box = qobject_cast<QComboBox*>(editor))
            model->setData(index, box->currentText());
        else
            QStyledItemDelegate::setModelData(editor, model, index);
    }
};

} // namespace

// ---- the result rows --------------------------------------------------------------------------

TXlsImportInspector::TXlsImportInspector(QWidget* parent) : QTableWidget(0, 2, parent) {
    setHorizontalHeaderLabels({QStringLiteral("Поле"), QStringLiteral("Значение")});
    horizontalHeader()->setStretchLastSection(true);
    verticalHeader()->hide();
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDropIndicatorShown(true);
    setItemDelegateForColumn(1, new TPickRowDelegate(this));
    // A text typed by hand is a literal, even when it names a source column.
    connect(this, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        // Writing the tag emits itemChanged again, but storing a value the item already holds
        // emits nothing, so the chain ends there. m_dropping keeps the inspector's own writes out.
        if (!m_dropping && item->column() == 1) item->setData(TagRole, 0);
    });
}

// Splits the pick list into lines of description=value, cut at the first equals sign. "Да=1" gives
// the description Да and the value 1, "A=B=C" gives A and B=C, and a line without the sign serves
// as both. The two lists must stay equally long, since TypedValue pairs them by index.
void TXlsImportInspector::AddFieldRow(const QString& caption, const QString& fieldName,
                                      const QString& pickList) {
    const int row = rowCount();
    insertRow(row);
    auto* name = new QTableWidgetItem(caption);
    // Enabled and nothing more: the caption can be neither edited nor selected.
    name->setFlags(Qt::ItemIsEnabled);
    name->setData(FieldRole, fieldName);
    setItem(row, 0, name);
    auto* value = new QTableWidgetItem;
    value->setData(TagRole, 0);
    QStringList descriptions, values;
    for (const QString& line :
         pickList.split(QRegularExpression(QStringLiteral("\\r?\\n")), Qt::SkipEmptyParts)) {
        const qsizetype at = line.indexOf(u'=');
        descriptions << (at < 0 ? line : line.left(at));
        values << (at < 0 ? line : line.mid(at + 1));
    }
    if (!descriptions.isEmpty()) {
        value->setData(PickDescriptionsRole, descriptions);
        value->setData(PickValuesRole, values);
    }
    setItem(row, 1, value);
}

QStringList TXlsImportInspector::PickDescriptions(int row) const {
    const QTableWidgetItem* cell = item(row, 1);
    return cell ? cell->data(PickDescriptionsRole).toStringList() : QStringList();
}

// Looks for the whole text, case included, among the descriptions and returns the value at the
// same index; of equal descriptions the first wins. A text that matches none comes back as typed.
QString TXlsImportInspector::TypedValue(int row) const {
    const QString text = Text(row);
    const qsizetype at = PickDescriptions(row).indexOf(text);
    return at < 0 ? text : item(row, 1)->data(PickValuesRole).toStringList().value(at);
}

// Empties the row as well as locking it: ImportRow skips a row without text, so the read-only
// field is left alone. SetTypedText and DropColumn refuse the row from then on.
void TXlsImportInspector::SetRowReadOnly(int row) {
    QTableWidgetItem* cell = item(row, 1);
    if (!cell) return;
    m_dropping = true;
    cell->setText(QString());
    cell->setData(ReadOnlyRole, true);
    cell->setFlags(Qt::ItemIsEnabled);
    cell->setToolTip(QStringLiteral("Поле только для чтения: из файла не заполняется"));
    m_dropping = false;
}

bool TXlsImportInspector::RowReadOnly(int row) const {
    const QTableWidgetItem* cell = item(row, 1);
    return cell && cell->data(ReadOnlyRole).toBool();
}

QString TXlsImportInspector::FieldName(int row) const {
    const QTableWidgetItem* cell = item(row, 0);
    return cell ? cell->data(FieldRole).toString() : QString();
}

QString TXlsImportInspector::Text(int row) const {
    const QTableWidgetItem* cell = item(row, 1);
    return cell ? cell->text() : QString();
}

int TXlsImportInspector::Tag(int row) const {
    const QTableWidgetItem* cell = item(row, 1);
    return cell ? cell->data(TagRole).toInt() : 0;
}

// A change of text runs the itemChanged handler, which resets the tag to 0, so the new text counts
// as a value even if a source column has the same name.
void TXlsImportInspector::SetTypedText(int row, const QString& text) {
    if (QTableWidgetItem* cell = item(row, 1); cell && !RowReadOnly(row)) cell->setText(text);
}

// m_dropping has to cover both writes. Otherwise the handler would put the tag back to 0 at once,
// and the column's name would be imported instead of its values.
void TXlsImportInspector::DropColumn(int row, const QString& columnName) {
    QTableWidgetItem* cell = item(row, 1);
    if (!cell || RowReadOnly(row)) return;
    m_dropping = true;
    cell->setText(columnName);
    cell->setData(TagRole, 1);
    m_dropping = false;
}

// For a drag from another application source() is null, so only drags begun on m_source get in.
void TXlsImportInspector::dragEnterEvent(QDragEnterEvent* event) {
    if (m_source && event->source() == m_source && event->mimeData()->hasFormat(ColumnMime))
        event->acceptProposedAction();
    else
        event->ignore();
}

// rowAt gives -1 below the last row, so the empty space refuses a drop just as read-only rows do.
void TXlsImportInspector::dragMoveEvent(QDragMoveEvent* event) {
    const int row = rowAt(event->position().toPoint().y());
    if (m_source && event->source() == m_source && row >= 0 && !RowReadOnly(row))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TXlsImportInspector::dropEvent(QDropEvent* event) {
    const int row = rowAt(event->position().toPoint().y());
    if (!m_source || event->source() != m_source || row < 0 || RowReadOnly(row) ||
        !event->mimeData()->hasFormat(ColumnMime)) {
        event->ignore();
        return;
    }
    DropColumn(row, QString::fromUtf8(event->mimeData()->data(ColumnMime)));
    event->acceptProposedAction();
}

// ---- the form ---------------------------------------------------------------------------------

TfrmXlsImport::TfrmXlsImport(const std::shared_ptr<IConsoleModule>& module)
    : TfmConsoleFormBase(module), m_source(std::make_unique<TClientDataSet>()),
      m_sourceLink(std::make_unique<TDataSource>()), m_file(new QLineEdit(this)), m_area(new QLineEdit(this)),
      m_grid(new TQzDBGrid(this)), m_inspector(new TXlsImportInspector(this)), m_multi(new QToolButton(this)),
      m_buttons(new TQzButtonsPanel(this)) {
    setObjectName(QStringLiteral("frmXlsImport"));
    setWindowTitle(QStringLiteral("Импорт записей из файла Excel"));
    resize(640, 460);
    m_source->SetName(QStringLiteral("cdsSrc"));
    m_sourceLink->SetDataSet(m_source.get());

    m_file->setObjectName(QStringLiteral("edFile"));
    m_file->setPlaceholderText(QStringLiteral("Выберите файл для импорта"));
    m_file->setReadOnly(true);
    auto* browse = new QToolButton(this);
    browse->setObjectName(QStringLiteral("edFileButton"));
    browse->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    connect(browse, &QToolButton::clicked, this, [this] { ChooseFile(); });
    m_area->setObjectName(QStringLiteral("edAreaName"));
    auto* open = new QToolButton(this);
    open->setObjectName(QStringLiteral("sb01"));
    open->setText(QStringLiteral("Открыть"));
    open->setToolButtonStyle(Qt::ToolButtonTextOnly);
    connect(open, &QToolButton::clicked, this, [this] { OpenArea(); });
    m_multi->setObjectName(QStringLiteral("btMulti"));
    m_multi->setText(QStringLiteral("Выделять несколько строк"));
    m_multi->setCheckable(true);
    connect(m_multi, &QToolButton::toggled, this, [this](bool on) { SetMultiSelect(on); });

    m_grid->setObjectName(QStringLiteral("grFile"));
    m_grid->SetDataSource(m_sourceLink.get());
    m_grid->SetEditingEnabled(false);
    // The area is in memory already: every row is there to be selected.
    m_grid->SetLoadAllRecords(true);
    // The grid and the inspector stay disabled until OpenArea has read an area.
    m_grid->setEnabled(false);
    // Mouse events of the grid's cells arrive at its viewport, where eventFilter watches them to
    // start a column drag.
    m_grid->viewport()->installEventFilter(this);
    m_inspector->setObjectName(QStringLiteral("insp"));
    // Must be the object that eventFilter gives to QDrag as its source, or the inspector refuses
    // the drag.
    m_inspector->SetDragSource(m_grid);
    m_inspector->setEnabled(false);

    m_buttons->setObjectName(QStringLiteral("ButtonsPanel"));
    m_buttons->CreateButtons({btOk, btApply, btClose}, btOk);
    // OK has no result of its own, because ButtonClick sets mrOk after Import has run.
    m_buttons->Buttons().Items(0)->SetModalResult(mrNone);
    m_buttons->Buttons().Items(1)->SetModalResult(mrNone);
    m_buttons->Buttons().Items(2)->SetModalResult(mrCancel);
    m_buttons->Buttons().Items(2)->SetCancel(true);
    m_buttons->Buttons().Items(0)->SetEnabled(false);
    m_buttons->Buttons().Items(1)->SetEnabled(false);
    m_buttons->OnButtonClick = [this](QObject*, int index) { ButtonClick(index); };

    auto* layout = new QVBoxLayout(this);
    auto* steps =
        new QLabel(QStringLiteral("1. Выберите файл Excel.\n"
                                  "2. Введите имя области или листа и нажмите «Открыть».\n"
                                  "3. Перетащите колонки файла на поля или введите значения полей.\n"
                                  "4. Выделите строки для импорта (без выделения - все) и нажмите "
                                  "«OK» или «Применить»."),
                   this);
    steps->setObjectName(QStringLiteral("lbSteps"));
    layout->addWidget(steps);
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(m_file, 1);
    fileRow->addWidget(browse);
    layout->addLayout(fileRow);
    auto* areaRow = new QHBoxLayout;
    areaRow->addWidget(new QLabel(QStringLiteral("Область:"), this));
    areaRow->addWidget(m_area, 1);
    areaRow->addWidget(open);
    areaRow->addWidget(m_multi);
    layout->addLayout(areaRow);
    auto* data = new QHBoxLayout;
    data->addWidget(m_grid, 3);
    data->addWidget(m_inspector, 2);
    layout->addLayout(data, 1);
    layout->addWidget(m_buttons);
}

TfrmXlsImport::~TfrmXlsImport() {
    // The grid is a child widget and is deleted by the base destructor, after m_sourceLink and
    // m_source are gone, so it has to let go of them first.
    m_grid->SetDataSource(nullptr);
}

// Null before Setup and whenever the guard holds no data set. The target belongs to the calling
// form, so each operation asks for it again instead of relying on a stored pointer.
TDataSet* TfrmXlsImport::Target() const {
    return m_target ? dynamic_cast<TDataSet*>(m_target->object.load()) : nullptr;
}

// Throws EQzModuleError when MDNode leads to no table node or when the tag leads to no data set.
// The inspector rows are added last, once both are known.
void TfrmXlsImport::Setup(const TQzParams& runParams) {
    // Set first, so that DoShow does not repeat a setup that failed.
    m_setUp = true;
    if (const QString caption = RunParamText(runParams, CaptionParam); !caption.isEmpty())
        setWindowTitle(caption);
    const QString id = RunParamText(runParams, NodeParam);
    TGUID guid;
    TCustomQzNode* found = nullptr;
    if (TryStringToGUID(id, guid) && ContentsInterface) found = ContentsInterface->FindNode(guid, GUID_NULL);
    m_node = dynamic_cast<TMDTableNode*>(found);
    if (!m_node) throw EQzModuleError(RSXlsImportNoNode.arg(id));

    auto* items = dynamic_cast<TMDBrowserItems*>(RunParamObject(runParams, MDBrowserItemsName));
    const int tag = RunParamInt(runParams, TagParam, -1);
    // The tag is an index into the browser items. The default of -1, or an index past the end,
    // leads to the missing target error below.
    TMDBrowserItem* item = items && tag >= 0 && tag < items->Count() ? items->GetItem(tag) : nullptr;
    TDataSet* target = item ? item->DataSet() : nullptr;
    if (!target) throw EQzModuleError(RSXlsImportNoTarget);
    m_items = items->Guard();
    m_target = target->Guard();
    if (!target->Active()) target->Open();

    for (int i = 0; i < m_node->Columns()->Count(); ++i) {
        const auto* column = m_node->Columns()->ItemAs<TMDColumnItem>(i);
        if (column->Hidden()) continue;
        m_inspector->AddFieldRow(
            column->Caption().isEmpty() ? column->Name() : column->Caption(), column->Name(),
            column->EditControl() == ectPickList ? items->GetColPickList(column) : QString());
        // A read-only field keeps its row, shown but locked. The row just added is the last one,
        // hence rowCount() - 1.
        if (const TField* field = target->FindField(column->Name()); field && field->ReadOnly())
            m_inspector->SetRowReadOnly(m_inspector->rowCount() - 1);
    }
}

// Closes the source because its rows belong to the previous file; Import returns 0 until OpenArea
// has filled it again.
void TfrmXlsImport::SetFile(const QString& fileName) {
    m_fileName = fileName;
    m_file->setText(fileName);
    m_source->Close();
}

void TfrmXlsImport::ChooseFile() {
    TQzFilePrompt prompt;
    prompt.Title = QStringLiteral("Выберите файл заказа");
    prompt.Filter = QStringLiteral("Файлы Excel (*.xlsx *.xls)|*.xlsx;*.xls");
    prompt.DefaultExt = QStringLiteral("xlsx");
    prompt.FileName = m_fileName;
    if (QzFileDialogs().PromptOpen(prompt, this)) SetFile(prompt.FileName);
}

// Returns false after a message when the file or the area cannot be read, and the source is then
// closed. The inspector's rows are not touched, so columns and values already assigned remain for
// the next area.
bool TfrmXlsImport::OpenArea() {
    // The grid reads the rows once they are all there.
    m_source->DisableControls();
    try {
        m_source->Close();
        const TXlsxBook book = TXlsxBook::Open(m_fileName);
        const TXlsxTable table = book.ReadTable(m_area->text().trimmed());
        m_source->FieldDefs().Clear();
        QSet<QString> names;
        for (int c = 0; c < table.columns.size(); ++c) {
            // Inspector rows refer to columns by name, so names are made unique regardless of
            // case. A blank header becomes F plus its position, and a repeated one gets _2, _3 and
            // so on: the headers Цена, цена and a blank give Цена, цена_2 and F3.
            QString name = table.columns[c].trimmed();
            if (name.isEmpty()) name = QStringLiteral("F%1").arg(c + 1);
            const QString base = name;
            for (int n = 2; names.contains(name.toUpper()); ++n)
                name = QStringLiteral("%1_%2").arg(base).arg(n);
            names.insert(name.toUpper());
            int size = 0;
            const TFieldType type = ColumnType(table, c, size);
            m_source->FieldDefs().Add(name, type, type == TFieldType::ftWideString ? size : -1);
        }
        m_source->CreateDataSet();
        for (const std::vector<Variant>& row : table.rows) {
            // One value per column: cells missing from a short row stay empty and cells beyond the
            // last column are dropped. With three columns, a row of two cells gets an empty third
            // value.
            std::vector<Variant> values(std::size_t(table.columns.size()));
            for (std::size_t c = 0; c < values.size() && c < row.size(); ++c)
                values[c] = row[c];
            m_source->AppendRecord(values);
        }
        m_source->First();
        m_source->EnableControls();
    } catch (const Exception& e) {
        qCWarning(lcFormKit) << "import area" << m_area->text() << "of" << m_fileName
                             << "not read:" << e.Message();
        m_source->Close();
        m_source->EnableControls();
        ErrorMsg(RSXlsImportReadError + QStringLiteral("\n") + e.Message());
        return false;
    }
    // The fields differ from area to area, so the grid's columns are built anew each time.
    m_grid->CreateDefaultColumns();
    AdjustColumnsWidth(m_grid);
    TDataSet* target = Target();
    // With a target that is gone or refuses changes the file can still be looked at; only OK and
    // Apply are disabled.
    const bool writable = target && target->CanModify();
    m_buttons->Buttons().Items(0)->SetEnabled(writable);
    m_buttons->Buttons().Items(1)->SetEnabled(writable);
    m_grid->setEnabled(true);
    m_inspector->setEnabled(true);
    return true;
}

// Leaving the mode drops the selection, so rows picked earlier do not come back into play when it
// is switched on again.
void TfrmXlsImport::SetMultiSelect(bool on) {
    m_grid->SetMultiSelect(on);
    if (!on && m_grid->selectionModel()) m_grid->selectionModel()->clearSelection();
}

// Calls come in pairs, one to disable and one to enable, and Import keeps to that on both of its
// ways out. The source is included because Import moves its current record, which the grid would
// otherwise follow.
void TfrmXlsImport::SetDataControlsEnabled(bool enabled) {
    for (TDataSet* dataSet : {static_cast<TDataSet*>(m_source.get()), Target()}) {
        if (!dataSet) continue;
        if (enabled)
            dataSet->EnableControls();
        else
            dataSet->DisableControls();
    }
}

// Returns the number of rows posted, 0 when the target is gone or no area is open. Nothing is
// rolled back: if the third of five rows fails, the first two stay and the result is 2.
int TfrmXlsImport::Import() {
    TDataSet* target = Target();
    if (!target || !m_source->Active()) return 0;
    // The rows selected in the grid, in the order they were selected; else every row.
    std::vector<int> records;
    // The selection counts only while the multi-row button is checked. A single highlighted row
    // does not narrow the import, and all records go.
    if (m_grid->selectionModel() && m_multi->isChecked())
        for (const QModelIndex& index : m_grid->selectionModel()->selectedRows())
            if (const int record = m_grid->Model()->RecordOfRow(index.row()); record >= 0)
                records.push_back(record);
    if (records.empty())
        for (int r = 0; r < m_source->RecordCount(); ++r)
            records.push_back(r);
    int posted = 0;
    SetDataControlsEnabled(false);
    try {
        // Runs before the first post, so that a missing required value stops the import with
        // nothing written.
        CheckRequired(records);
        for (const int record : records) {
            // The list holds indexes from 0, while record numbers start at 1.
            m_source->SetRecNo(record + 1);
            ImportRow();
            ++posted;
        }
    } catch (const Exception& e) {
        // The rows posted before stay; the one that failed goes.
        if (target->State() == TDataSetState::dsInsert) target->Cancel();
        SetDataControlsEnabled(true);
        qCWarning(lcFormKit) << "import stopped after" << posted << "rows:" << e.Message();
        ErrorMsg(e.Message());
        return posted;
    }
    SetDataControlsEnabled(true);
    qCInfo(lcFormKit) << posted << "rows imported from" << m_fileName;
    return posted;
}

// Chooses a value the same way as ImportRow, so that CheckRequired tests what will be written; a
// change to one needs the same change in the other. With tag 1 the text is looked up as a source
// column and its value in the current record is taken. Without such a column the text itself is
// used, through the pick list.
Variant TfrmXlsImport::RowValue(int row) const {
    const QString text = m_inspector->Text(row);
    if (text.isEmpty()) return Variant();
    if (TField* source = m_inspector->Tag(row) == 1 ? m_source->FindField(text) : nullptr)
        return source->Value();
    return Variant(m_inspector->TypedValue(row));
}

// Throws at the first gap, going field by field and through all chosen records for each. It leaves
// the source on the last record tested, which is harmless because Import sets the record number
// for every row.
void TfrmXlsImport::CheckRequired(const std::vector<int>& records) {
    TDataSet& target = *Target();
    // The fields of the rows that need a value and are still empty in a new row (its defaults
    // given). Fields without a row (hidden columns) are the calling form's to fill when it posts.
    std::vector<std::pair<const TField*, int>> needed;
    // A trial row, cancelled below. Append gives it the defaults, so only the fields still null
    // need a value from the file. If something throws while it is open, Import's handler cancels
    // it.
    target.Append();
    for (int row = 0; row < m_inspector->rowCount(); ++row) {
        const TField* field = target.FindField(m_inspector->FieldName(row));
        if (field && !m_inspector->RowReadOnly(row) && field->FieldKind() == TFieldKind::fkData &&
            field->Required() && !field->ReadOnly() && field->DataType() != TFieldType::ftAutoInc &&
            field->DataType() != TFieldType::ftDataSet && field->IsNull())
            needed.emplace_back(field, row);
    }
    target.Cancel();
    for (const auto& [field, row] : needed) {
        for (const int record : records) {
            m_source->SetRecNo(record + 1);
            const Variant value = RowValue(row);
            // A text of blanks alone counts as missing too. The message counts records from 1, so
            // index 4 is reported as 5.
            if (value.IsEmptyOrNull() || (value.IsString() && value.ToString().trimmed().isEmpty()))
                throw EQzModuleError(RSXlsImportMissingValue.arg(record + 1)
                                         .arg(m_area->text().trimmed(), field->DisplayName()));
        }
    }
}

// Expects the source to stand on the record to copy. If a field or Post throws, the row is left
// unfinished for Import's handler to cancel.
void TfrmXlsImport::ImportRow() {
    TDataSet& target = *Target();
    target.Append();
    for (int row = 0; row < m_inspector->rowCount(); ++row) {
        const QString text = m_inspector->Text(row);
        // Skipping a row without text leaves the field with the default that Append gave it.
        if (text.isEmpty()) continue;
        TField* field = target.FieldByName(m_inspector->FieldName(row));
        // A source column hands over its value with its type, while typed text goes through
        // SetAsString and leaves the conversion to the field.
        if (TField* source = m_inspector->Tag(row) == 1 ? m_source->FindField(text) : nullptr)
            field->SetValue(source->Value());
        else
            field->SetAsString(m_inspector->TypedValue(row));
    }
    target.Post();
}

// Index 0 is OK and 1 is Apply; Close comes after them and needs no import. Apply leaves the form
// open, so another area or file can follow.
void TfrmXlsImport::ButtonClick(int index) {
    if (index > 1) return;
    Import();
    if (index == 0) {
        SetModalResult(mrOk);
        if (!isModal()) close();
    }
}

// Turns a press and a move on the grid into a column drag. The press only notes the point and the
// column and is passed on, so the grid still selects rows; the drag starts once the left button
// has been held over Qt's start distance.
bool TfrmXlsImport::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_grid->viewport()) {
        if (event->type() == QEvent::MouseButtonPress) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            m_pressAt = mouse->position().toPoint();
            // columnAt gives -1 beside the last column. The name is then empty, and moving the
            // mouse starts nothing.
            const int column = m_grid->columnAt(m_pressAt.x());
            m_dragField =
                column >= 0 && column < m_grid->ColumnCount() ? m_grid->Column(column).FieldName : QString();
        } else if (event->type() == QEvent::MouseMove) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if ((mouse->buttons() & Qt::LeftButton) && !m_dragField.isEmpty() &&
                (mouse->position().toPoint() - m_pressAt).manhattanLength() >=
                    QApplication::startDragDistance()) {
                // Dragging carries the name of the source column pressed on.
                auto* drag = new QDrag(m_grid);
                auto* mime = new QMimeData;
                mime->setData(ColumnMime, m_dragField.toUtf8());
                mime->setText(m_dragField);
                drag->setMimeData(mime);
                // Cleared before exec, which runs an event loop of its own: one press starts one
                // drag at most.
                m_dragField.clear();
                drag->exec(Qt::CopyAction);
                return true;
            }
        }
    }
    return TfmConsoleFormBase::eventFilter(watched, event);
}

// Runs Setup only if the caller has not done so already. If it throws, the message is shown and
// the form closes without the base DoShow.
void TfrmXlsImport::DoShow() {
    if (!m_setUp && RunParams()) {
        try {
            Setup(*RunParams());
        } catch (const Exception& e) {
            ErrorMsg(e.Message());
            close();
            return;
        }
    }
    TfmConsoleFormBase::DoShow();
}
