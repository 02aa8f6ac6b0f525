// The browser form's answers to its record form view (IDocFormOwner) and the catalog's nodes.

#include "formrun/frmMDBrowser.h"

#include "formrun/DocFormView.h"
#include "formrun/MDGridColumns.h"

#include <ctrlkit/QzDBGrid.h>
#include <ctrlkit/QzGraphicClasses.h>
#include <dataclient/QzADOClient.h>
#include <dataset/DataSource.h>

// Answers the record form view mostly by forwarding: lookups and custom editors go to m_dicts,
// editor registration to m_items, the caption to m_recordForm, and column questions to free
// functions given m_visibleColumns. A null column is hidden, has an empty caption and gets no
// editor. The view is built on *m_node, so the node must be set first.
TDocFormView* TfrmMDBrowser::NewFormView(QWidget* parent) {
    return new TDocFormView(*m_node, this, parent, m_source.get());
}

void TfrmMDBrowser::DoDictLookup(TObject* sender, int index) {
    m_dicts->DoDictLookup(sender, index);
}

void TfrmMDBrowser::DoCustomEditor(TObject* sender, int index) {
    m_dicts->DoCustomEditor(sender, index);
}

bool TfrmMDBrowser::CheckVisCond(TMDColumnItem* column) {
    return column && ::CheckVisCond(m_visibleColumns, *column);
}

QString TfrmMDBrowser::GetColCaption(TMDColumnItem* column) {
    return column ? ::GetColCaption(m_visibleColumns, *column) : QString();
}

void TfrmMDBrowser::AddColumnEditorItem(TDataSet* dataSet, TMDColumnItem* column) {
    if (column) m_items->AddCustomEditor(dataSet, column);
}

void TfrmMDBrowser::SetAdditionalCaption(const QString& caption) {
    m_recordForm->SetAdditionalCaption(caption);
}

void TfrmMDBrowser::GetGraphicClassByValue(const Variant& value, QString& graphicClass) {
    ::GetGraphicClassByValue(value, graphicClass);
}

// The form's own node is compared first and returned directly; other ids go to the global search
// that starts from it.
TMDTableNode* TfrmMDBrowser::FindTableNode(const TGUID& id) const {
    if (m_node && id == m_node->ID()) return m_node.get();
    return ::FindTableNode(m_node.get(), id);
}

TMDViewNode* TfrmMDBrowser::FindViewNode(const TGUID& id) const {
    return ::FindViewNode(m_node.get(), id);
}
