/*
 * Runs a modal dialog that edits the rights, columns, parameters and linked items of a table node.
 * All edits go to a private copy, m_work: SetNode fills it, three virtual datasets show its items
 * in grids and write posted rows to their published properties, and check boxes hold the rights.
 * OK posts the open rows and stores the rights in the copy, after which AssignTo carries the four
 * parts to the caller's node. Execute runs these steps in that order, so a cancelled dialog leaves
 * the node as it was.
 */
#include "catalogui/frmTableNodePermissions.h"

#include "DataSetGridModel.h"

#include <corelib/PropertyTable.h>
#include <coreui/ModalResults.h>
#include <coreui/QzBtnsPnl.h>
#include <dataclient/VirtDataSet.h>
#include <dataset/Fields.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <functional>

namespace {

const QString CaptionSuffix = QStringLiteral("- Опции");
// Why the record rights are greyed: the form does not check them.
const QString SRightsNotUsed =
    QStringLiteral("Права на записи не действуют: в свойствах формы (закладка «Опции») не включено "
                   "«Использовать разрешения».");
constexpr int ColumnCaptionSize = 255;
constexpr int ServiceCaptionSize = 250;
constexpr int ParamTextSize = 255;

// Must match the Name entries of ColumnFields: the change handler in the constructor finds the
// fields by these strings.
const QString HiddenField = QStringLiteral("Hidden");
const QString GridOutputField = QStringLiteral("GridOutput");
const QString DictionaryOutputField = QStringLiteral("DictionaryOutput");

// Right has to be a single bit, since it is tested with & and gathered with |=. Name becomes the
// object name of the box.
struct TRightBox {
    TUserRight Right;
    const char* Name;
    const char* Caption;
};
// In bit order.
const TRightBox RightBoxes[] = {
    {urtEdit, "cbEdit", "Разрешить редактирование"},
    {urtInsert, "cbInsert", "Разрешить вставку записей"},
    {urtDelete, "cbDelete", "Разрешить удаление записей"},
    {urtPost, "cbPost", "Разрешить процедуру учета"},
    {urtUndoPost, "cbUndoPost", "Разрешить процедуру отмены учета"},
};

struct TGridField {
    const char* Name; // the dataset field and the item's published property
    const char* Caption;
    TFieldType Type;
    int Size;
    bool ReadOnly;
};

// The value of a field as its property takes it: string fields as text, integer fields as their
// ordinal, Boolean fields as a Boolean, variant fields as they are.
Variant PropertyValue(const TField& field) {
    // A type without a case of its own goes out as text, so a new kind of grid field may need a
    // case here before its property can take it.
    switch (field.DataType()) {
    case TFieldType::ftBoolean:
        return Variant(field.AsBoolean());
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftWord:
        return Variant(field.AsInteger());
    case TFieldType::ftVariant:
        return field.Value();
    default:
        return Variant(field.AsString());
    }
}

// A virtual dataset whose records are the items `item` gives for 0..count-1: each field reads
// and writes the item's published property of its name. Records are never added: a post of a
// new record changes nothing.
std::unique_ptr<TQzVirtualDataset> ItemsDataSet(const QString& name, std::initializer_list<TGridField> fields,
                                                std::function<int()> count,
                                                std::function<TObject*(int)> item) {
    auto dataSet = std::make_unique<TQzVirtualDataset>();
    dataSet->SetName(name);
    for (const TGridField& f : fields)
        dataSet->CreateField(QString::fromLatin1(f.Name), f.Type, f.Size)->SetReadOnly(f.ReadOnly);
    // The count and the items are asked for each time an event fires, not stored, so one dataset
    // can serve whatever node was last assigned to the working copy.
    dataSet->OnGetRecordCount = [count](TDataSet&, int& records) { records = count(); };
    dataSet->OnGetFieldValue = [item](TDataSet&, TField* field, int index, Variant& value) {
        value = GetPropValue(*item(index), field->FieldName());
    };
    dataSet->OnPostData = [item](TDataSet& data, int index) {
        if (index < 0) return;
        TObject* target = item(index);
        // Writes all writable fields, changed or not, in field order. A post after ticking only
        // Hidden in a column therefore also sets Caption, AllowEdit, GridOutput and
        // DictionaryOutput again.
        for (int i = 0; i < data.FieldCount(); ++i) {
            const TField* field = data.Fields(i);
            // A read-only field holds the value it was read with.
            if (!field->ReadOnly()) SetPropValue(*target, field->FieldName(), PropertyValue(*field));
        }
    };
    return dataSet;
}

// Builds a page's grid over a dataset made by ItemsDataSet. Both must get the same field list,
// because the model is given its columns by field name; names and captions run in parallel.
QTableView* NewGrid(QWidget* page, const char* name, TQzVirtualDataset& data,
                    std::initializer_list<TGridField> fields) {
    auto* grid = new QTableView(page);
    grid->setObjectName(QLatin1String(name));
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    QStringList names, captions;
    for (const TGridField& f : fields) {
        names << QString::fromLatin1(f.Name);
        captions << QString::fromUtf8(f.Caption);
    }
    auto* model = new TDataSetGridModel(&data, names, captions, grid);
    model->Attach(grid);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(grid);
    return grid;
}

// The order of the entries is also the order of writing on a post: Hidden reaches the item before
// the two output flags.
const std::initializer_list<TGridField> ColumnFields{
    {"Caption", "Наименование", TFieldType::ftString, ColumnCaptionSize, false},
    {"AllowEdit", "Правка", TFieldType::ftBoolean, 0, false},
    {"Hidden", "Скрытое", TFieldType::ftBoolean, 0, false},
    {"GridOutput", "Обзор", TFieldType::ftBoolean, 0, false},
    {"DictionaryOutput", "Справочник", TFieldType::ftBoolean, 0, false},
};
// Only Value is written back; as a variant field it passes to the property without conversion to
// text.
const std::initializer_list<TGridField> ParamFields{
    {"Name", "Имя", TFieldType::ftString, ParamTextSize, true},
    {"DisplayName", "Заголовок", TFieldType::ftString, ParamTextSize, true},
    {"Value", "Значение по умолчанию", TFieldType::ftVariant, 0, false},
};
const std::initializer_list<TGridField> ServiceFields{
    {"Caption", "Наименование", TFieldType::ftString, ServiceCaptionSize, true},
    {"Hidden", "Скрыть", TFieldType::ftBoolean, 0, false},
};

} // namespace

TfrmTableNodePermissions::TfrmTableNodePermissions(QWidget* parent)
    : TQzSchemeForm(parent), m_work(std::make_unique<TMDTableNode>()), m_pages(new QTabWidget(this)),
      m_buttons(new TQzButtonsPanel(this)) {
    setObjectName(QStringLiteral("frmTableNodePermissions"));
    resize(480, 360);
    // The datasets keep this raw pointer for the life of the form. A new node must be assigned
    // into the same object; replacing m_work would leave them reading a deleted one.
    TMDTableNode* work = m_work.get();
    m_columns = ItemsDataSet(
        QStringLiteral("vdsColumns"), ColumnFields, [work] { return work->Columns()->Count(); },
        [work](int i) -> TObject* { return work->Columns()->Item(i); });
    m_params = ItemsDataSet(
        QStringLiteral("vdsParams"), ParamFields, [work] { return work->Params()->Count(); },
        [work](int i) -> TObject* { return work->Params()->Items(i); });
    m_services = ItemsDataSet(
        QStringLiteral("vdsServices"), ServiceFields, [work] { return work->LinkedItems()->Count(); },
        [work](int i) -> TObject* { return work->LinkedItems()->Item(i); });
    // Showing a column again takes it out of the grid and the pick lists until they are ticked.
    TQzVirtualDataset* columns = m_columns.get();
    m_columns->FieldByName(HiddenField)->OnChange = [columns](TField& hidden) {
        // Ticking Hidden leaves the other two flags alone; clearing it unticks both in the current
        // record. The item sees the three values only when that record is posted.
        if (hidden.AsBoolean()) return;
        columns->FieldByName(GridOutputField)->SetAsBoolean(false);
        columns->FieldByName(DictionaryOutputField)->SetAsBoolean(false);
    };

    auto* records = new QWidget(m_pages);
    auto* recordsLayout = new QVBoxLayout(records);
    m_rights = new QGroupBox(QStringLiteral(" Редактирование "), records);
    m_rights->setObjectName(QStringLiteral("gbRights"));
    auto* boxes = new QVBoxLayout(m_rights);
    // m_rightBoxes[i] belongs to RightBoxes[i]; cbRight, SetNode and CheckedRights all rely on
    // this shared index.
    for (std::size_t i = 0; i < std::size(RightBoxes); ++i) {
        m_rightBoxes[i] = new QCheckBox(QString::fromUtf8(RightBoxes[i].Caption), m_rights);
        m_rightBoxes[i]->setObjectName(QLatin1String(RightBoxes[i].Name));
        boxes->addWidget(m_rightBoxes[i]);
    }
    recordsLayout->addWidget(m_rights);
    m_rightsNote = new QLabel(SRightsNotUsed, records);
    m_rightsNote->setObjectName(QStringLiteral("lblRightsNotUsed"));
    m_rightsNote->setWordWrap(true);
    m_rightsNote->hide();
    recordsLayout->addWidget(m_rightsNote);
    recordsLayout->addStretch(1);
    m_pages->addTab(records, QStringLiteral("Записи"));

    auto* columnsPage = new QWidget(m_pages);
    m_columnsGrid = NewGrid(columnsPage, "grColumns", *m_columns, ColumnFields);
    m_pages->addTab(columnsPage, QStringLiteral("Поля"));
    auto* paramsPage = new QWidget(m_pages);
    m_paramsGrid = NewGrid(paramsPage, "grParams", *m_params, ParamFields);
    m_pages->addTab(paramsPage, QStringLiteral("Параметры"));
    auto* servicesPage = new QWidget(m_pages);
    m_servicesGrid = NewGrid(servicesPage, "grServices", *m_services, ServiceFields);
    m_pages->addTab(servicesPage, QStringLiteral("Сервис"));

    // OK stays first in the list: the dialog tests press it as Buttons()[0].
    m_buttons->CreateButtons({btOk, btCancel}, btOk);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pages, 1);
    layout->addWidget(m_buttons);
}

// The dataset members are destroyed right after this body, while the child widgets go later, in
// the QWidget base. Left to that order, the models would outlive the datasets they point to.
TfrmTableNodePermissions::~TfrmTableNodePermissions() {
    // The grids' models let go of the datasets before these go.
    for (QTableView* grid : {m_columnsGrid, m_paramsGrid, m_servicesGrid})
        delete grid->model();
}

// Gives null for a value that has no row in RightBoxes, such as a combination of two rights.
QCheckBox* TfrmTableNodePermissions::cbRight(TUserRight right) const {
    for (std::size_t i = 0; i < std::size(RightBoxes); ++i)
        if (RightBoxes[i].Right == right) return m_rightBoxes[i];
    return nullptr;
}

void TfrmTableNodePermissions::SetNode(const TMDTableNode& node) {
    // The datasets are closed while Assign changes the lists they read by index, and opened again
    // to take up the new counts.
    for (TQzVirtualDataset* data : {m_columns.get(), m_params.get(), m_services.get()})
        data->Close();
    m_work->Assign(node);
    for (TQzVirtualDataset* data : {m_columns.get(), m_params.get(), m_services.get()})
        data->Open();
    for (std::size_t i = 0; i < std::size(RightBoxes); ++i)
        m_rightBoxes[i]->setChecked((m_work->UserRights() & RightBoxes[i].Right) != 0);
    // Disabled boxes keep their ticks, and CheckedRights reads them all the same, so OK preserves
    // the boxed rights of a node that does not use permissions.
    const bool rightsUsed = (m_work->UseOptions() & usePermissions) != 0;
    m_rights->setEnabled(rightsUsed);
    m_rightsNote->setVisible(!rightsUsed);
    SetCaption(m_work->GetText() + CaptionSuffix);
    m_pages->setCurrentIndex(pgRecords);
}

// Starts from zero, so a right without a row in RightBoxes is dropped on OK. With Delete and
// UndoPost unticked and the rest ticked, the result is urtEdit | urtInsert | urtPost.
TUserRights TfrmTableNodePermissions::CheckedRights() const {
    TUserRights rights = 0;
    for (std::size_t i = 0; i < std::size(RightBoxes); ++i)
        if (m_rightBoxes[i]->isChecked()) rights |= RightBoxes[i].Right;
    return rights;
}

// The copy must be complete before the base class ends the dialog, because Execute calls AssignTo
// straight after. CheckBrowseMode comes first so that a row still being edited gets into the copy.
// With other results nothing is gathered.
void TfrmTableNodePermissions::done(int result) {
    if (result == mrOk) {
        for (TQzVirtualDataset* data : {m_columns.get(), m_params.get(), m_services.get()})
            data->CheckBrowseMode();
        m_work->SetUserRights(CheckedRights());
    }
    TQzSchemeForm::done(result);
}

// Hands over just the four edited parts; the node's text and options are not touched. The rights
// are those stored by done(mrOk), not the current state of the boxes.
void TfrmTableNodePermissions::AssignTo(TMDTableNode& node) const {
    node.SetColumns(*m_work->Columns());
    node.SetParams(*m_work->Params());
    node.SetLinkedItems(*m_work->LinkedItems());
    node.SetUserRights(m_work->UserRights());
}

// True means that OK was pressed and the node updated; a null node gives false without showing a
// dialog.
bool TfrmTableNodePermissions::Execute(TMDTableNode* node) {
    if (!node) return false;
    TfrmTableNodePermissions dialog;
    dialog.SetNode(*node);
    if (dialog.ShowModal() != mrOk) return false;
    dialog.AssignTo(*node);
    return true;
}
