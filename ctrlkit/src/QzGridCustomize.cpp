/*
 * Shows the grid's columns as a checklist and writes the marks back as column visibility. Load
 * fills the list, and Store must follow with the same columns, since each item remembers its
 * column only by index.
 */
#include "QzGridCustomize.h"

#include "ctrlkit/QzGridColumns.h"

#include <coreui/QzBtnsPnl.h>

#include <QListWidget>
#include <QVBoxLayout>

namespace {

constexpr int ColumnRole = Qt::UserRole;

} // namespace

TfrmQzGridCustomize::TfrmQzGridCustomize(QWidget* parent)
    : TForm(parent), m_list(new QListWidget(this)), m_buttons(new TQzButtonsPanel(this)) {
    setObjectName(QStringLiteral("frmQzGridCustomize"));
    SetCaption(RSCustomizeColumns);
    SetBorderWidth(3);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 0);
    m_list->setObjectName(QStringLiteral("lbColumns"));
    layout->addWidget(m_list, 1);
    m_buttons->CreateButtons({btOk, btCancel}, btOk);
    layout->addWidget(m_buttons);
    SetClientSize(260, 320);
}

void TfrmQzGridCustomize::Load(const TQzGridColumns& columns, const QAbstractItemModel& model) {
    m_list->clear();
    for (int c = 0; c < columns.Count(); ++c) {
        const TQzDBGridColumn& column = columns.Column(c);
        if (column.DisableCustomizing) continue;
        QString caption = model.headerData(c, Qt::Horizontal).toString().simplified();
        if (caption.isEmpty()) caption = column.FieldName;
        // Passing m_list adds the item to the list, which owns it and deletes it in clear.
        auto* item = new QListWidgetItem(caption, m_list);
        // Rows and columns can differ: with column 1 barred from customising, rows 0 and 1 hold
        // columns 0 and 2.
        item->setData(ColumnRole, c);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(column.Visible ? Qt::Checked : Qt::Unchecked);
    }
}

void TfrmQzGridCustomize::Store(TQzGridColumns& columns) const {
    for (int i = 0; i < m_list->count(); ++i) {
        const QListWidgetItem* item = m_list->item(i);
        const int c = item->data(ColumnRole).toInt();
        // Skips an index that the column list does not have.
        if (c < 0 || c >= columns.Count()) continue;
        columns.SetVisible(c, item->checkState() == Qt::Checked);
    }
}
