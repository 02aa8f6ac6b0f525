/*
 * Lets the user join a detail dataset to a master by pairs of fields, one list for each side and a
 * third for the joined pairs. The link is held as two texts of names separated by semicolons,
 * where the name at a position in one belongs to the name at the same position in the other.
 * Showing the form reads both texts from the detail dataset, the buttons change only the form's
 * copies and rebuild the lists from them, and closing with OK writes them back. Cancelling
 * therefore leaves the dataset as it was.
 */
#include "viewrun/CDSFieldsLinkForm.h"

#include "ViewRunLog.h"
#include "viewrun/CDSSourceSetup.h"

#include <coreui/QzDialogs.h>
#include <dataclient/QzProviders.h>
#include <dataset/DataSet.h>

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

namespace {

QStringList FieldNames(const TDataSet* dataSet) {
    QStringList names;
    if (!dataSet) return names;
    for (int i = 0; i < dataSet->FieldCount(); ++i)
        names << dataSet->Fields(i)->FieldName();
    return names;
}

// Splits a semicolon list into trimmed names and drops the blank ones: " ID ; ;Line" gives "ID"
// and "Line".
QStringList Names(const QString& text) {
    QStringList names;
    for (const QString& name : text.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        if (!name.trimmed().isEmpty()) names << name.trimmed();
    return names;
}

// The match is on the whole text and ignores case, so a link that spells a field in another case
// still finds it. takeItem hands the item over to the caller, hence the delete; a name that is not
// in the list changes nothing.
void RemoveItem(QListWidget* list, const QString& text) {
    const QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchFixedString);
    if (!found.isEmpty()) delete list->takeItem(list->row(found.front()));
}

QString Appended(const QString& list, const QString& name) {
    return list.isEmpty() ? name : list + QLatin1Char(';') + name;
}

} // namespace

TfrCDSFieldsLinkForm::TfrCDSFieldsLinkForm(TDataSet* master, TDataSet* detail, QWidget* parent)
    : QDialog(parent), m_master(master), m_detail(detail) {
    setWindowFlag(Qt::Tool);
    auto* grid = new QGridLayout(this);
    auto* detailLabel = new QLabel(QStringLiteral("&Подчиненный"), this);
    auto* masterLabel = new QLabel(QStringLiteral("&Главный"), this);
    m_detailList = new QListWidget(this);
    m_masterList = new QListWidget(this);
    detailLabel->setBuddy(m_detailList);
    masterLabel->setBuddy(m_masterList);
    m_add = new QPushButton(QStringLiteral("&Добавить"), this);
    // Stays off until a field is selected on both sides, see UpdateAdd.
    m_add->setEnabled(false);
    auto* joinLabel = new QLabel(QStringLiteral("&Отношения"), this);
    m_joinList = new QListWidget(this);
    joinLabel->setBuddy(m_joinList);
    m_clear = new QPushButton(QStringLiteral("&Очистить"), this);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setDefault(true);
    buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);

    grid->addWidget(detailLabel, 0, 0);
    grid->addWidget(masterLabel, 0, 2);
    grid->addWidget(m_detailList, 1, 0);
    grid->addWidget(m_add, 1, 1, Qt::AlignCenter);
    grid->addWidget(m_masterList, 1, 2);
    grid->addWidget(joinLabel, 2, 0, 1, 3);
    grid->addWidget(m_joinList, 3, 0, 1, 2);
    grid->addWidget(m_clear, 3, 2, Qt::AlignTop | Qt::AlignLeft);
    grid->addWidget(buttons, 4, 0, 1, 3);
    resize(340, 250);

    connect(m_detailList, &QListWidget::itemSelectionChanged, this, [this] { UpdateAdd(); });
    connect(m_masterList, &QListWidget::itemSelectionChanged, this, [this] { UpdateAdd(); });
    connect(m_add, &QPushButton::clicked, this, [this] { AddPair(); });
    connect(m_clear, &QPushButton::clicked, this, [this] { ClearPairs(); });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void TfrCDSFieldsLinkForm::showEvent(QShowEvent* event) {
    setWindowTitle(
        QStringLiteral("%1 -> %2")
            .arg(m_detail ? m_detail->Name() : QString(), m_master ? m_master->Name() : QString()));
    // Field names and link are read at showing, not in the constructor, because done drops the
    // names: a form shown again starts from what the dataset holds then.
    m_masterNames = FieldNames(m_master);
    m_detailNames = FieldNames(m_detail);
    // Only a client dataset has its link read here and written in done; for another detail both
    // texts start empty.
    const bool linkable = TfrCDSWrapper::IsClientDataSet(m_detail);
    m_masterFields = linkable ? GetMasterFields(m_detail) : QString();
    m_indexFieldNames = linkable ? GetIndexFieldNames(m_detail) : QString();
    FillLists();
    QDialog::showEvent(event);
}

// Rebuilds the three lists from the names and the two link texts. With master fields "ID;Line" and
// index fields "OrderID;LineNo" the joined list shows "OrderID -> ID" and "LineNo -> Line", and
// these four names leave the lists above, so that a joined field is not offered again.
void TfrCDSFieldsLinkForm::FillLists() {
    m_masterList->clear();
    m_masterList->addItems(m_masterNames);
    m_detailList->clear();
    m_detailList->addItems(m_detailNames);
    m_joinList->clear();
    const QStringList masters = Names(m_masterFields);
    const QStringList details = Names(m_indexFieldNames);
    // Pairs go by position, so the loop ends with the shorter list.
    for (qsizetype i = 0; i < std::min(masters.size(), details.size()); ++i) {
        m_joinList->addItem(details[i] + QStringLiteral(" -> ") + masters[i]);
        RemoveItem(m_detailList, details[i]);
        RemoveItem(m_masterList, masters[i]);
    }
    // The refilled lists have no selection, so there is nothing to add yet.
    m_add->setEnabled(false);
}

void TfrCDSFieldsLinkForm::UpdateAdd() {
    m_add->setEnabled(!m_detailList->selectedItems().isEmpty() && !m_masterList->selectedItems().isEmpty());
}

void TfrCDSFieldsLinkForm::AddPair() {
    const QList<QListWidgetItem*> master = m_masterList->selectedItems();
    const QList<QListWidgetItem*> detail = m_detailList->selectedItems();
    if (master.isEmpty() || detail.isEmpty()) return;
    // Both texts grow by one name together, which keeps the positions matched. The names are taken
    // before FillLists, which deletes the selected items.
    m_masterFields = Appended(m_masterFields, master.front()->text());
    m_indexFieldNames = Appended(m_indexFieldNames, detail.front()->text());
    FillLists();
}

void TfrCDSFieldsLinkForm::ClearPairs() {
    m_masterFields.clear();
    m_indexFieldNames.clear();
    FillLists();
}

// Accept and reject both end here, so this is the one place where the link is written. An error of
// the dataset is logged and shown to the user, and the dialog then closes with the result it was
// given.
void TfrCDSFieldsLinkForm::done(int result) {
    if (result == QDialog::Accepted && TfrCDSWrapper::IsClientDataSet(m_detail)) {
        try {
            SetMasterFields(m_detail, m_masterFields);
            SetIndexFieldNames(m_detail, m_indexFieldNames);
        } catch (const Exception& error) {
            qCWarning(lcViewRun).noquote() << "Связь полей" << m_detail->Name() << ":" << error.Message();
            ErrorMsg(error.Message());
        }
    }
    m_masterNames.clear();
    m_detailNames.clear();
    QDialog::done(result);
}
