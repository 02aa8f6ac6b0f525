/*
 * A checklist for picking fields, filled from a data set or from filter fields and read back as
 * comma-separated names. Both loaders empty the list, skip fields not meant for use and tick those
 * already in the given selection. The list shows captions, while the field names travel as item
 * data.
 */
#include "ctrlkit/QzSetupFields.h"

#include <coreui/QzBtnsPnl.h>
#include <dataset/DataSet.h>
#include "ctrlkit/GridColors.h"

#include <QListWidget>
#include <QVBoxLayout>

namespace {

constexpr int FieldNameRole = Qt::UserRole;

} // namespace

TfrmQzSelectFields::TfrmQzSelectFields(QWidget* parent)
    : TForm(parent), m_list(new QListWidget(this)), m_buttons(new TQzButtonsPanel(this)) {
    setObjectName(QStringLiteral("frmQzSelectFields"));
    SetCaption(RSSelectFields);
    SetBorderWidth(3);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 0);
    m_list->setObjectName(QStringLiteral("lbFields"));
    layout->addWidget(m_list, 1);
    m_buttons->CreateButtons({btOk, btCancel}, btOk);
    m_buttons->setFixedHeight(36);
    layout->addWidget(m_buttons);
    SetClientSize(260, 320);
}

void TfrmQzSelectFields::AddField(const QString& name, const QString& caption, const QString& selected) {
    AddItem(name, caption, FieldListContains(selected, name));
}

void TfrmQzSelectFields::AddItem(const QString& name, const QString& caption, bool checked) {
    auto* item = new QListWidgetItem(caption, m_list);
    // The name is kept apart from the caption, so CheckedItems returns names whatever the user
    // sees.
    item->setData(FieldNameRole, name);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

QStringList TfrmQzSelectFields::CheckedItems() const {
    QStringList names;
    for (int i = 0; i < m_list->count(); ++i)
        if (m_list->item(i)->checkState() == Qt::Checked)
            names << m_list->item(i)->data(FieldNameRole).toString();
    return names;
}

void TfrmQzSelectFields::LoadFields(const TDataSet& dataSet, const QString& selected) {
    m_list->clear();
    for (int i = 0; i < dataSet.FieldCount(); ++i) {
        const TField* field = dataSet.Fields(i);
        // Hidden fields never enter the list, so "all checked" in SelectFields means all visible
        // ones.
        if (field->Visible()) AddField(field->FieldName(), field->DisplayName(), selected);
    }
}

void TfrmQzSelectFields::LoadPSCFields(const std::vector<TFilterField>& fields, const QString& selected) {
    m_list->clear();
    for (const TFilterField& field : fields)
        if (field.Use) AddField(field.FieldName, field.DisplayLabel, selected);
}

QString TfrmQzSelectFields::SelectFields() const {
    const QStringList names = CheckedItems();
    // An empty string stands for all columns: with three items, three ticks give "" and two give
    // "A,B". No ticks at all also join to "".
    return names.size() == m_list->count() ? QString() : names.join(QLatin1Char(','));
}
