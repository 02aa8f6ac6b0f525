/*
 * Lets the user lay out the fields of a pivot table. Names wait in a list of available dataset
 * fields and move into a tree whose fixed top rows stand for rows, columns, page and data. Each
 * child row carries the address of an item in the wrapper's field collection, so adding, moving
 * and removing rows edits that collection at once, with no separate save step here. The property
 * panel shows the item of the current row and writes changes back through PropertyChanged. The
 * shared m_filling flag tells the signal handlers that a change comes from the code and not from
 * the user.
 */
#include "viewdesign/frmQzDCubeEd.h"

#include "DropTargets.h"

#include <coreui/QzDialogs.h>
#include <dataset/DataSet.h>
#include <dataset/Fields.h>
#include <viewrun/UserRepClasses.h>

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Set on the category rows; a child row finds its orientation through its parent.
constexpr int OrientationRole = Qt::UserRole;
// Set on child rows: the address of the field item, stored as an integer. It is valid as long as
// the item stays in the collection.
constexpr int ItemRole = Qt::UserRole + 1;

struct TCategory {
    TQzDCubeFieldOrientation Orientation;
    const char16_t* Caption;
};
// The order here is the order of the top rows in the tree. An orientation that is not listed, such
// as foHidden, has no row at all, and CategoryRow returns null for it.
constexpr std::array<TCategory, 4> cCategories{
    {{foRow, u"Строки"}, {foColumn, u"Столбцы"}, {foPage, u"Страница"}, {foData, u"Данные"}}};

// Positions in these lists are cast straight to and from enum values, so entries must not be
// reordered on their own. The list for data fields has one extra entry in front and is therefore
// shifted by one: "Сумма" is entry 1 here and entry 2 there, and both stand for footer type 1.
const QStringList cFooterTypes{QStringLiteral("нет"), QStringLiteral("Сумма"), QStringLiteral("Среднее"),
                               QStringLiteral("Счетчик")};
const QStringList cDataFooterTypes{QStringLiteral("по умолчанию"), QStringLiteral("нет"),
                                   QStringLiteral("Сумма"),        QStringLiteral("Среднее"),
                                   QStringLiteral("Счетчик"),      QStringLiteral("Формула")};
// The position is the TQzDCubeAgregateFunc value.
const QStringList cAggregates{QStringLiteral("Сумма"), QStringLiteral("Счетчик"), QStringLiteral("Среднее"),
                              QStringLiteral("Максимум"), QStringLiteral("Минимум")};
// The position is the TQzDCubeFieldRankStyle value.
const QStringList cRankStyles{QStringLiteral("None"), QStringLiteral("Desc"), QStringLiteral("Asc")};

QToolButton* MakeButton(const QString& text, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setText(text);
    return button;
}

// Selects `index`, the first entry when the list cannot show it.
void SelectOrFirst(QComboBox* box, int index) {
    box->setCurrentIndex(index >= 0 && index < box->count() ? index : 0);
}

} // namespace

TfrmQzDCubeEd::TfrmQzDCubeEd(QWidget* owner, TCustomReportWrapper& wrapper, TQzReportNode& node,
                             TDataSet* dataSet)
    : TfrmBaseWrapperEd(owner, wrapper, node) {
    // The result is dropped: the call puts the conversion to the pivot wrapper ahead of building
    // any widgets.
    PivotWrapper();
    setWindowTitle(QStringLiteral("Сводная таблица"));
    QWidget* client = pnlClientArea();

    auto* list = new TDropList(client);
    m_available = list;
    m_available->setObjectName(QStringLiteral("lstAvailable"));
    auto* tree = new TDropTree(client);
    m_inspector = tree;
    m_inspector->setObjectName(QStringLiteral("inspLayout"));
    m_inspector->setColumnCount(2);
    m_inspector->setHeaderLabels({QStringLiteral("Поле"), QStringLiteral("Заголовок")});
    // Only the caption column is edited: the field name is the item's own.
    m_inspector->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Switching off the edit triggers does not stop editItem, so a double click can still open the
    // editor. Category rows have no field item and stay fixed.
    connect(m_inspector, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* row, int column) {
        if (RowItem(row) && column == 1) m_inspector->editItem(row, 1);
    });
    for (const TCategory& category : cCategories) {
        auto* row = new QTreeWidgetItem(m_inspector, {QString::fromUtf16(category.Caption)});
        row->setData(0, OrientationRole, int(category.Orientation));
        // Category rows accept drops but can be neither dragged nor edited.
        row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDropEnabled);
    }

    m_add = MakeButton(QStringLiteral(">"), client);
    m_addAll = MakeButton(QStringLiteral(">>"), client);
    m_remove = MakeButton(QStringLiteral("<"), client);
    m_removeAll = MakeButton(QStringLiteral("<<"), client);
    m_calculated = MakeButton(QStringLiteral("f(x)"), client);
    m_calculated->setToolTip(QStringLiteral("Add Calculated Meassure"));

    m_props = new QGroupBox(QStringLiteral("Свойства поля"), client);
    m_fieldName = new QLineEdit(m_props);
    m_totals = new QComboBox(m_props);
    m_aggregate = new QComboBox(m_props);
    m_aggregate->addItems(cAggregates);
    m_format = new QLineEdit(m_props);
    m_rank = new QComboBox(m_props);
    m_rank->addItems(cRankStyles);
    m_rankOn = new QComboBox(m_props);
    m_formula = new QLineEdit(m_props);
    auto* form = new QFormLayout(m_props);
    form->addRow(QStringLiteral("Имя поля:"), m_fieldName);
    form->addRow(QStringLiteral("Итоги:"), m_totals);
    form->addRow(QStringLiteral("Агрегатная функция:"), m_aggregate);
    form->addRow(QStringLiteral("Формат отображения:"), m_format);
    form->addRow(QStringLiteral("Сортировка:"), m_rank);
    form->addRow(QStringLiteral("Поле сортировки:"), m_rankOn);
    form->addRow(QStringLiteral("Формула:"), m_formula);
    // The tags are the numbers that PropertyChanged switches on. All seven controls must exist by
    // now, because the pointer from PropertyControl is used unchecked.
    for (int tag = 1; tag <= 7; ++tag)
        PropertyControl(tag)->setProperty("tag", tag);

    auto* left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("Доступные поля"), client));
    left->addWidget(m_available);
    auto* buttons = new QVBoxLayout;
    buttons->addStretch();
    for (QToolButton* button : {m_add, m_addAll, m_remove, m_removeAll, m_calculated})
        buttons->addWidget(button);
    buttons->addStretch();
    auto* right = new QVBoxLayout;
    right->addWidget(new QLabel(QStringLiteral("Размещение"), client));
    right->addWidget(m_inspector, 1);
    right->addWidget(m_props);
    auto* layout = new QHBoxLayout(client);
    layout->addLayout(left, 1);
    layout->addLayout(buttons);
    layout->addLayout(right, 2);

    connect(m_add, &QToolButton::clicked, this, &TfrmQzDCubeEd::AddSelected);
    connect(m_addAll, &QToolButton::clicked, this, &TfrmQzDCubeEd::AddAll);
    connect(m_remove, &QToolButton::clicked, this, &TfrmQzDCubeEd::RemoveFocused);
    connect(m_removeAll, &QToolButton::clicked, this, &TfrmQzDCubeEd::RemoveAll);
    connect(m_calculated, &QToolButton::clicked, this, &TfrmQzDCubeEd::AddCalculated);
    connect(m_available, &QListWidget::itemSelectionChanged, this, &TfrmQzDCubeEd::UpdateButtons);
    // The panel describes the current row, so it has to be refilled whenever that row changes,
    // also when the change comes from deleting or moving a row.
    connect(m_inspector, &QTreeWidget::currentItemChanged, this, [this] {
        UpdateButtons();
        FillProperties();
    });
    // This signal also comes when code changes a row, hence the m_filling test. A change in column
    // 0 is ignored because the caption lives in column 1.
    connect(m_inspector, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* row, int column) {
        TQzDCubeFieldItem* item = RowItem(row);
        if (m_filling || !item || column != 1) return;
        item->SetCaption(row->text(1));
    });
    // Dropping a field on the list does the same as the "<" button. The drop position is ignored,
    // as ReturnToList appends the name, and a dragged category row is refused.
    list->OnDropped = [this](QObject* source, int) {
        if (source != m_inspector || !RowItem(m_inspector->currentItem())) return false;
        RemoveFocused();
        return true;
    };
    // The source widget decides the action: an entry from the list becomes a new field item, while
    // a row of the tree itself is moved. Both read the current item of the source widget as the
    // thing being dragged.
    tree->OnDropped = [this](QObject* source, QTreeWidgetItem* target) {
        if (source == m_available) {
            QListWidgetItem* entry = m_available->currentItem();
            return entry && AddField(entry->text(), target) != nullptr;
        }
        if (source == m_inspector) return MoveRow(m_inspector->currentItem(), target);
        return false;
    };
    // These signals fire for changes made by code as well as by the user, so PropertyChanged has
    // to test m_filling before it stores anything.
    connect(m_fieldName, &QLineEdit::textChanged, this, [this] { PropertyChanged(1); });
    connect(m_totals, &QComboBox::currentIndexChanged, this, [this] { PropertyChanged(2); });
    connect(m_aggregate, &QComboBox::currentIndexChanged, this, [this] { PropertyChanged(3); });
    connect(m_format, &QLineEdit::textChanged, this, [this] { PropertyChanged(4); });
    connect(m_rank, &QComboBox::currentIndexChanged, this, [this] { PropertyChanged(5); });
    connect(m_rankOn, &QComboBox::currentIndexChanged, this, [this] { PropertyChanged(6); });
    connect(m_formula, &QLineEdit::textChanged, this, [this] { PropertyChanged(7); });

    // Left until last because DoDataSetChanged works on the list, the tree and the property panel
    // and needs all of them built.
    SetDataSet(dataSet);
}

// Tags count from 1 and the array from 0, so tag 3 gives element 2, the aggregate box. A tag
// outside 1 to 7 gives null.
QWidget* TfrmQzDCubeEd::PropertyControl(int tag) const {
    const std::array<QWidget*, 7> controls{m_fieldName, m_totals, m_aggregate, m_format,
                                           m_rank,      m_rankOn, m_formula};
    return tag >= 1 && tag <= 7 ? controls[std::size_t(tag - 1)] : nullptr;
}

TQzDCubeWrapper& TfrmQzDCubeEd::PivotWrapper() const {
    return WrapperAs<TQzDCubeWrapper>();
}

TQzDCubeFieldItems& TfrmQzDCubeEd::Items() const {
    return *PivotWrapper().FieldItems();
}

QTreeWidgetItem* TfrmQzDCubeEd::CategoryRow(TQzDCubeFieldOrientation orientation) const {
    for (int i = 0; i < m_inspector->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = m_inspector->topLevelItem(i);
        if (row->data(0, OrientationRole).toInt() == int(orientation)) return row;
    }
    return nullptr;
}

// Returns null for no row and for category rows, which callers use as the test for "is this a
// field". Otherwise it turns the address stored by AddRow back into a pointer, so a row must not
// outlive its item.
TQzDCubeFieldItem* TfrmQzDCubeEd::RowItem(const QTreeWidgetItem* row) {
    if (!row || !row->parent()) return nullptr;
    return reinterpret_cast<TQzDCubeFieldItem*>(row->data(0, ItemRole).value<quintptr>());
}

// Accepts a category row or a field row, but not null. A field row answers with the orientation of
// the category it sits in.
TQzDCubeFieldOrientation TfrmQzDCubeEd::RowOrientation(const QTreeWidgetItem* row) {
    const QTreeWidgetItem* category = row->parent() ? row->parent() : row;
    return TQzDCubeFieldOrientation(category->data(0, OrientationRole).toInt());
}

// Rebuilds both sides from scratch: the list takes all names of the dataset, then every item in
// the collection takes its name out of the list again. An item whose field is not in the dataset
// still gets its row.
void TfrmQzDCubeEd::DoDataSetChanged() {
    m_filling = true;
    m_available->clear();
    if (TDataSet* dataSet = DataSet()) {
        for (int i = 0; i < dataSet->FieldCount(); ++i)
            m_available->addItem(dataSet->Fields(i)->FieldName());
    }
    for (int i = 0; i < m_inspector->topLevelItemCount(); ++i) {
        QTreeWidgetItem* category = m_inspector->topLevelItem(i);
        // This deletes the rows alone. The field items stay in the collection and get new rows
        // below.
        qDeleteAll(category->takeChildren());
    }
    // Cleared before the loop because AddRow sets and clears the same flag itself.
    m_filling = false;
    TQzDCubeFieldItems& items = Items();
    for (int i = 0; i < items.Count(); ++i) {
        TQzDCubeFieldItem* item = items.GetItem(i);
        // A hidden item has no category row to go under. Its name is still taken out of the list
        // below, so it cannot be added a second time from there.
        if (item->Orientation() != foHidden) AddRow(*item);
        // MatchFixedString ignores case, so a stored name that differs from the dataset's in case
        // alone is still found.
        const auto placed = m_available->findItems(item->FieldName(), Qt::MatchFixedString);
        if (!placed.isEmpty()) delete placed.first();
    }
    m_inspector->expandAll();
    // With the first category current, a field added without a target goes to the rows.
    if (!m_inspector->currentItem()) m_inspector->setCurrentItem(m_inspector->topLevelItem(0));
    UpdateButtons();
    FillProperties();
}

// Appends a row for the item to the category of its orientation. The orientation must be set
// beforehand and must have a category, since the result of CategoryRow is used unchecked. The flag
// m_filling is false on return whatever it was before, so do not call this in the middle of a
// longer fill.
QTreeWidgetItem* TfrmQzDCubeEd::AddRow(TQzDCubeFieldItem& item) {
    m_filling = true;
    auto* row = new QTreeWidgetItem({item.FieldName(), item.Caption()});
    row->setData(0, ItemRole, QVariant::fromValue(reinterpret_cast<quintptr>(&item)));
    row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsDragEnabled |
                  Qt::ItemIsDropEnabled);
    CategoryRow(item.Orientation())->addChild(row);
    m_filling = false;
    return row;
}

// The name goes to the end of the list; dataset order comes back when DoDataSetChanged next fills
// it.
void TfrmQzDCubeEd::ReturnToList(const QString& fieldName) {
    m_available->addItem(fieldName);
}

// Creates a field item and its row, or returns null if there is no dataset or it lacks the field.
// Without a target the current row decides the category, and without a current row the field goes
// to the rows. A target that is itself a field counts as its category: the new row is appended
// there, not inserted before the target.
QTreeWidgetItem* TfrmQzDCubeEd::AddField(const QString& fieldName, QTreeWidgetItem* target) {
    TDataSet* dataSet = DataSet();
    TField* field = dataSet ? dataSet->FindField(fieldName) : nullptr;
    if (!field) return nullptr;
    if (!target) target = m_inspector->currentItem();
    const TQzDCubeFieldOrientation orientation = target ? RowOrientation(target) : foRow;
    TQzDCubeFieldItem* item = Items().Add();
    item->SetDataType(fdtAlphabetic);
    item->SetOrientation(orientation);
    item->SetFieldName(fieldName);
    item->SetCaption(field->DisplayLabel());
    const auto entries = m_available->findItems(fieldName, Qt::MatchFixedString);
    if (!entries.isEmpty()) delete entries.first();
    QTreeWidgetItem* row = AddRow(*item);
    // Making the new row current keeps later additions without a target in the same category,
    // which AddAll relies on.
    m_inspector->setCurrentItem(row);
    UpdateButtons();
    return row;
}

// An entry can be current without being selected, so both are checked, just as UpdateButtons does
// for the button.
void TfrmQzDCubeEd::AddSelected() {
    QListWidgetItem* entry = m_available->currentItem();
    if (entry && entry->isSelected()) AddField(entry->text(), nullptr);
}

// Runs backwards because each field added deletes its own entry. Entries A, B and C are therefore
// added as C, B, A. Names that the dataset does not know stay in the list.
void TfrmQzDCubeEd::AddAll() {
    for (int i = m_available->count() - 1; i >= 0; --i) {
        if (i < m_available->count()) AddField(m_available->item(i)->text(), nullptr);
    }
}

// The formula is stored as the item's field name, and the item goes to the data category whichever
// row is current. Cancelling the prompt returns before anything is created.
void TfrmQzDCubeEd::AddCalculated() {
    QString formula;
    if (!InputValue(QStringLiteral("Вычисляемые данные"), QStringLiteral("Формула"), formula)) return;
    TQzDCubeFieldItem* item = Items().Add();
    item->SetOrientation(foData);
    item->SetDataType(fdtAlphabetic);
    item->SetFieldName(formula);
    item->SetCaption(QStringLiteral("<описание>"));
    item->SetCalculated(true);
    m_inspector->setCurrentItem(AddRow(*item));
    UpdateButtons();
}

// Removes a field from both the tree and the collection. Null and category rows are ignored, so
// callers may pass the current row as it is.
void TfrmQzDCubeEd::RemoveRow(QTreeWidgetItem* row) {
    TQzDCubeFieldItem* item = RowItem(row);
    if (!item) return;
    // Name and kind are read now because the item is gone by the time they are needed.
    const QString fieldName = item->FieldName();
    const bool calculated = item->Calculated();
    // The row goes before the item, so that no row in the tree is left holding the address of a
    // deleted item.
    delete row;
    Items().Delete(item->Index());
    // A calculated item holds a formula and did not come from the list, so there is no name to
    // give back.
    if (!calculated) ReturnToList(fieldName);
    // Deleting the row may already have refreshed the form through the current-item signal, but at
    // that point the item was still in the collection. The buttons and the sort field list depend
    // on the collection, so both are refreshed again.
    UpdateButtons();
    FillProperties();
}

void TfrmQzDCubeEd::RemoveFocused() {
    RemoveRow(m_inspector->currentItem());
}

// Both loops run backwards because RemoveRow deletes children on the way. The category rows
// remain, and so do hidden items, which have no row.
void TfrmQzDCubeEd::RemoveAll() {
    for (int i = m_inspector->topLevelItemCount() - 1; i >= 0; --i) {
        QTreeWidgetItem* category = m_inspector->topLevelItem(i);
        for (int j = category->childCount() - 1; j >= 0; --j)
            RemoveRow(category->child(j));
    }
}

// Moves a field before the target field, to the end of a target category, or to the end of the
// data category when there is no target. A calculated field may only be dropped directly on a data
// field; other targets are refused, the data category row included. Returns false if nothing was
// moved.
bool TfrmQzDCubeEd::MoveRow(QTreeWidgetItem* row, QTreeWidgetItem* target) {
    TQzDCubeFieldItem* item = RowItem(row);
    if (!item || target == row) return false;
    QTreeWidgetItem* category = target ? (target->parent() ? target->parent() : target) : CategoryRow(foData);
    QTreeWidgetItem* before = target && target->parent() ? target : nullptr;
    if (item->Calculated() && !(before && category == CategoryRow(foData))) return false;

    // The collection keeps the rows' order within each orientation.
    if (before) {
        // Taking the item out shifts everything behind it down by one. Moving item 1 before item 4
        // therefore needs index 3, while moving item 4 before item 1 needs index 1 unchanged.
        int index = RowItem(before)->Index();
        if (item->Index() < index) --index;
        item->SetIndex(index);
    } else {
        // Finds the last field in the category other than the moved one, which must come right
        // after it. With the last field at 4, an item at 1 goes to 4, because the others shift
        // down; with the last field at 1, an item at 4 goes to 2. In an otherwise empty category
        // the index stays.
        const TQzDCubeFieldItem* last = nullptr;
        for (int i = category->childCount() - 1; i >= 0 && !last; --i) {
            if (category->child(i) != row) last = RowItem(category->child(i));
        }
        if (last) item->SetIndex(item->Index() < last->Index() ? last->Index() : last->Index() + 1);
    }
    m_filling = true;
    row->parent()->removeChild(row);
    // The position is looked up after the row has been taken out. With rows A, B, C and A dropped
    // on C, C is by then at 1, and inserting there gives B, A, C.
    if (before)
        category->insertChild(category->indexOfChild(before), row);
    else
        category->addChild(row);
    m_filling = false;
    // Must come before FillProperties, which picks the totals list and the enabled controls by
    // orientation.
    item->SetOrientation(TQzDCubeFieldOrientation(category->data(0, OrientationRole).toInt()));
    // Taking the row out of the tree made another row current, so the moved one is selected again.
    m_inspector->setCurrentItem(row);
    FillProperties();
    return true;
}

void TfrmQzDCubeEd::UpdateButtons() {
    QListWidgetItem* entry = m_available->currentItem();
    m_add->setEnabled(entry && entry->isSelected());
    m_addAll->setEnabled(m_available->count() > 0);
    m_remove->setEnabled(RowItem(m_inspector->currentItem()) != nullptr);
    m_removeAll->setEnabled(Items().Count() > 0);
}

// Loads the panel from the current row's item. On a category row the panel is disabled and keeps
// its old contents. Without m_filling, adding entries to the emptied totals box would select entry
// 0 and store it as the item's footer type.
void TfrmQzDCubeEd::FillProperties() {
    const TQzDCubeFieldItem* item = RowItem(m_inspector->currentItem());
    m_props->setEnabled(item != nullptr);
    if (!item) return;
    m_filling = true;
    const bool data = item->Orientation() == foData;
    m_fieldName->setText(item->FieldName());
    // The name is open for editing where it holds a formula; for other fields it names a dataset
    // field.
    m_fieldName->setEnabled(data && item->Calculated());
    m_totals->clear();
    if (data) {
        m_totals->addItems(cDataFooterTypes);
        // Without the option flag the box shows entry 0, the default. With it, the stored type
        // moves up by one, so type 1 shows as entry 2.
        SelectOrFirst(m_totals,
                      (item->Options() & fopUseGroupFooterTypeEx) ? int(item->GroupFooterType()) + 1 : 0);
    } else {
        m_totals->addItems(cFooterTypes);
        // A field moved here from data may carry type 4, which this four-entry list lacks. The box
        // then shows entry 0, while the item keeps its value until the user picks another.
        SelectOrFirst(m_totals, int(item->GroupFooterType()));
    }
    SelectOrFirst(m_aggregate, int(item->AggregateFunc()));
    m_aggregate->setEnabled(data || item->Orientation() == foHidden);
    m_format->setText(item->NumberFormat());
    m_format->setEnabled(data);
    SelectOrFirst(m_rank, int(item->RankStyle()));
    m_rank->setEnabled(!data);
    QStringList dataCaptions;
    Items().GetFields(foData).GetFieldsList(dataCaptions, true, true);
    m_rankOn->clear();
    m_rankOn->addItems(dataCaptions);
    // RankOn is a position among the data captions. If it fits none, the box is left blank instead
    // of falling back to the first entry, which would suggest a sort field that is not set.
    m_rankOn->setCurrentIndex(item->RankOn() >= 0 && item->RankOn() < dataCaptions.size() ? item->RankOn()
                                                                                          : -1);
    m_formula->setText(item->SummaryExpr());
    m_filling = false;
    UpdateRankOnEnabled();
    UpdateFormulaEnabled();
}

void TfrmQzDCubeEd::UpdateFormulaEnabled() {
    const TQzDCubeFieldItem* item = RowItem(m_inspector->currentItem());
    m_formula->setEnabled(item && item->Orientation() == foData && item->GroupFooterType() == gfCalculated);
}

// Reads the enabled state of the rank box, so FillProperties must set that state before calling
// this.
void TfrmQzDCubeEd::UpdateRankOnEnabled() {
    const TQzDCubeFieldItem* item = RowItem(m_inspector->currentItem());
    m_rankOn->setEnabled(item && m_rank->isEnabled() && item->RankStyle() != rsNone);
}

// Stores one changed control in the current item, chosen by the tag. Changes made while the panel
// is being filled, or with no field current, are dropped.
void TfrmQzDCubeEd::PropertyChanged(int tag) {
    QTreeWidgetItem* row = m_inspector->currentItem();
    TQzDCubeFieldItem* item = RowItem(row);
    if (m_filling || !item) return;
    const bool data = item->Orientation() == foData;
    switch (tag) {
    case 1:
        item->SetFieldName(m_fieldName->text());
        m_filling = true;
        row->setText(0, m_fieldName->text());
        m_filling = false;
        break;
    case 2: {
        const int index = m_totals->currentIndex();
        // An emptied box reports -1, which is no footer type.
        if (index < 0) break;
        if (!data) {
            item->SetGroupFooterType(TQzDCubeGroupFooterType(index));
        } else if (index == 0) {
            // The default is expressed by the missing flag alone; the stored footer type is left
            // as it was.
            item->SetOptions(item->Options() & ~TQzDCubeFieldItemOptions(fopUseGroupFooterTypeEx));
        } else {
            // The flag makes the type count for a data field. Entry 3, "Среднее", is stored as
            // type 2, the same value it has in the list for other fields.
            item->SetOptions(item->Options() | fopUseGroupFooterTypeEx);
            item->SetGroupFooterType(TQzDCubeGroupFooterType(index - 1));
        }
        UpdateFormulaEnabled();
        break;
    }
    case 3:
        if (m_aggregate->currentIndex() >= 0)
            item->SetAggregateFunc(TQzDCubeAgregateFunc(m_aggregate->currentIndex()));
        break;
    case 4:
        item->SetNumberFormat(m_format->text());
        break;
    case 5:
        // The sort field is open only while a rank style is set, so its state is updated along
        // with the style.
        if (m_rank->currentIndex() >= 0) item->SetRankStyle(TQzDCubeFieldRankStyle(m_rank->currentIndex()));
        UpdateRankOnEnabled();
        break;
    case 6:
        if (m_rankOn->currentIndex() >= 0) item->SetRankOn(qint16(m_rankOn->currentIndex()));
        break;
    case 7:
        item->SetSummaryExpr(m_formula->text());
        break;
    default:
        break;
    }
}
