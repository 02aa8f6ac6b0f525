/*
 * Shows a dictionary in a grid with a box that narrows it to records containing the typed text.
 * Prepare has to come before Run: it binds the lookup dataset, rebuilds the grid when the
 * dictionary changed, and records the dataset's filter as the base. ApplyFilterText then combines
 * that base with the text at each change of the box or the field list. The choice is not returned
 * as a value: the caller reads it from the lookup dataset, whose cursor the grid shares.
 */
#include "formkit/MDLookupDialog.h"

#include "FormKitLog.h"

#include <catalog/MDColumns.h>
#include <corelib/StringLists.h>
#include <coreui/QzDialogs.h>
#include <ctrlkit/QzDBGrid.h>
#include <dataclient/QzADOClient.h>
#include <dataset/DataSource.h>
#include <dataset/Fields.h>
#include <dataset/FilterExpression.h>
#include <formrun/FormRunUtils.h>
#include <formrun/MDGridColumns.h>
#include <formrun/frmMDBrowser.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

// The search is a "like" condition, so only string fields are offered for it.
bool IsTextField(const TField* field) {
    const TFieldType type = field->DataType();
    return type == TFieldType::ftString || type == TFieldType::ftFixedChar ||
           type == TFieldType::ftWideString;
}

} // namespace

// Base filter "Kind = 1", field "Name" and text "ab" give (Kind = 1) and (Name like ...) with the
// quoted pattern %ab%. The parentheses keep an "or" inside the base filter from mixing with the
// added condition.
QString LookupContainsFilter(const QString& baseFilter, const QString& fieldName, const QString& text) {
    if (text.isEmpty()) return baseFilter;
    const QString condition = fieldName + QStringLiteral(" like ") + FilterQuotedString(u'%' + text + u'%');
    return baseFilter.isEmpty() ? condition
                                : u'(' + baseFilter + QStringLiteral(") and (") + condition + u')';
}

TMDLookupDialog::TMDLookupDialog(TfrmMDBrowser* owner)
    : QDialog(owner), m_owner(owner), m_grid(new TQzDBGrid(this)), m_fields(new QComboBox(this)),
      m_filterBox(new QLineEdit(this)) {
    setObjectName(QStringLiteral("LookupDialog"));
    setWindowTitle(QStringLiteral("Справочник"));
    resize(520, 400);
    m_grid->setObjectName(QStringLiteral("LookupGrid"));
    m_fields->setObjectName(QStringLiteral("cbLookupField"));
    m_filterBox->setObjectName(QStringLiteral("edLookupFilter"));
    m_filterBox->setClearButtonEnabled(true);
    m_filterBox->setPlaceholderText(QStringLiteral("Содержит"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Поле:"), this));
    top->addWidget(m_fields);
    top->addWidget(m_filterBox, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_grid, 1);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_grid, &QAbstractItemView::doubleClicked, this, &QDialog::accept);
    connect(m_filterBox, &QLineEdit::textChanged, this,
            [this](const QString& text) { ApplyFilterText(text); });
    connect(m_fields, &QComboBox::currentIndexChanged, this,
            [this] { ApplyFilterText(m_filterBox->text()); });
}

TMDLookupDialog::~TMDLookupDialog() {
    // The data sources are deleted on the destroyed signal, which comes after this body, so the
    // grid lets go of its source first.
    m_grid->SetDataSource(nullptr);
}

// A function set here replaces the modal run for every dialog of this class; its result is read
// like that of exec.
std::function<int(TMDLookupDialog&)>& TMDLookupDialog::Runner() {
    static std::function<int(TMDLookupDialog&)> runner;
    return runner;
}

int TMDLookupDialog::Run() {
    if (const auto& runner = Runner()) return runner(*this);
    return exec();
}

void TMDLookupDialog::ApplyFilterText(const QString& text) {
    if (!m_lookup || !m_lookup->Active()) return;
    const QString field = m_fields->currentData().toString();
    // With no text field to search in, the list is empty and the base filter stands alone.
    const QString filter = field.isEmpty() ? m_baseFilter : LookupContainsFilter(m_baseFilter, field, text);
    try {
        m_lookup->SetFilter(filter);
        // Typed text switches filtering on, empty text brings back the recorded state, and an
        // empty filter switches it off.
        m_lookup->SetFiltered(filter.isEmpty() ? false : (text.isEmpty() ? m_baseFiltered : true));
    } catch (const Exception& e) {
        // A filter the dataset rejects is logged without a message box, since this may run at
        // every keystroke.
        qCWarning(lcFormKit).noquote()
            << QStringLiteral("Фильтр справочника \"%1\": %2").arg(filter, e.Message());
    }
}

void TMDLookupDialog::ClearFilter() {
    m_filterBox->clear();
    // Clearing a box that is already empty sends no signal, so the base filter is put back by an
    // explicit call as well.
    ApplyFilterText(QString());
}

// The column and the lookup dataset of rec must be set, as they are used without a test. The grid
// and field list are rebuilt only for another dictionary or after the cache was reset; widths,
// title, filter and cursor are settled at each call.
void TMDLookupDialog::Prepare(TColumnEditorRec& rec, const QString& keyText) {
    TQzADOClientDataSet* lookup = rec.LookupDataSet.get();
    m_lookup = lookup;
    const TMDColumnItem& column = *rec.Column;
    if (rec.LookupNodeID != m_cacheKey || !m_grid->DataSource()) {
        if (!m_grid->DataSource() || m_grid->DataSource()->DataSet() != m_lookup) {
            auto* source = new TDataSource(m_lookup);
            m_grid->SetDataSource(source);
            connect(this, &QObject::destroyed, [source] { delete source; });
        }
        // The grouping of the previous dictionary is removed before its columns are replaced.
        m_grid->SetGroupFields({});
        m_owner->UpdateFields(rec.LookupNodeID, lookup, m_grid, true);
        if (m_grid->ColumnCount() == 0) ShowDictionaryNames(*m_grid, *lookup, column);
        ++m_gridBuilds;
        // Filling the list would otherwise run ApplyFilterText with the base filter of the
        // dictionary shown before.
        m_fields->blockSignals(true);
        m_fields->clear();
        for (int i = 0; i < m_grid->ColumnCount(); ++i) {
            const TField* field = m_lookup->FindField(m_grid->Column(i).FieldName);
            if (!field || !field->Visible() || !IsTextField(field)) continue;
            const QString caption = m_grid->Column(i).Caption;
            m_fields->addItem(caption.isEmpty() ? field->DisplayLabel() : caption, field->FieldName());
        }
        const int result =
            m_fields->findData(column.GetStrProp(csLookupResultField), Qt::UserRole, Qt::MatchFixedString);
        // The result field is searched ignoring case; when it is not in the list, findData gives
        // -1 and the first field is taken.
        m_fields->setCurrentIndex(std::max(result, 0));
        m_fields->blockSignals(false);
        QStringList groups;
        for (const QString& name : CommaTextItems(column.GetStrProp(csLookupGroupFields)))
            if (m_lookup->FindField(name.trimmed())) groups << name.trimmed();
        m_grid->SetGroupFields(groups);
        m_cacheKey = rec.LookupNodeID;
    }
    // Done even when the grid was kept, because the records shown may differ from the last time.
    for (int i = 0; i < m_grid->ColumnCount(); ++i)
        ApplyBestFit(m_grid, i);
    setWindowTitle(rec.Caption.isEmpty() ? QStringLiteral("Справочник") : rec.Caption);
    // Taken after the caller applied the column's lookup filter, so ClearFilter and an emptied box
    // return to that filter.
    m_baseFilter = m_lookup->Filter();
    m_baseFiltered = m_lookup->Filtered();
    m_filterBox->blockSignals(true);
    m_filterBox->clear();
    m_filterBox->blockSignals(false);
    const QString keyField = column.GetStrProp(csLookupKeyField);
    // Without a key text, a key field or a matching record the cursor goes to the first record.
    if (keyText.isEmpty() || keyField.isEmpty() || !m_lookup->Locate(keyField, Variant(keyText)))
        m_lookup->First();
}
