/*
 * Shows a floating tool window with a tree of data sources and a list of the chosen source's
 * fields, and lets the user drag an entry out as formula text. ShowFor fills the tree and selects
 * its first source, ChooseSource fills the field list, and the list calls back into the window for
 * the text when a drag starts. One window is shared through a guarded pointer; it keeps plain
 * pointers to the report and parameters of the last ShowFor, so both must outlive its use.
 */
#include "viewdesign/frmXLReportInsp.h"

#include <corelib/QzParams.h>
#include <dataclient/QzProviders.h>
#include <dataset/DataSet.h>
#include <dataset/Fields.h>
#include <viewrun/UserRepClasses.h>
#include <viewrun/XLReport.h>

#include <QDrag>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Marks the parameters node; Qt::UserRole of the same row is kept for the dataset pointer.
constexpr int ParamsRole = Qt::UserRole + 1;
// The limit is exclusive: a move of 9 pixels on an axis does not start a drag, 10 does.
constexpr int DragDistance = 9;

// QPointer turns null by itself when the window is deleted, so the next show creates a new one.
QPointer<TfrmXLReportInsp>& Inspector() {
    static QPointer<TfrmXLReportInsp> inspector;
    return inspector;
}

TDataSet* SourceDataSet(const QTreeWidgetItem* source) {
    return source ? static_cast<TDataSet*>(source->data(0, Qt::UserRole).value<void*>()) : nullptr;
}

bool IsParamsSource(const QTreeWidgetItem* source) {
    return source && source->data(0, ParamsRole).toBool();
}

// A dotted grey line over the first caption entry of the parameter list.
class TCaptionLineDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // -1 matches no row, so no line is drawn.
    int FirstCaptionRow = -1;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyledItemDelegate::paint(painter, option, index);
        if (index.row() != FirstCaptionRow) return;
        painter->save();
        painter->setPen(QPen(QColor(0x80, 0x80, 0x80), 1, Qt::DotLine));
        painter->drawLine(option.rect.topLeft(), option.rect.topRight());
        painter->restore();
    }
};

} // namespace

void TFieldDragList::mousePressEvent(QMouseEvent* event) {
    m_pressed = event->position().toPoint();
    m_armed = true;
    // The base handler makes the pressed row current, and DragText reads that row.
    QListWidget::mousePressEvent(event);
}

void TFieldDragList::mouseMoveEvent(QMouseEvent* event) {
    const QPoint moved = event->position().toPoint() - m_pressed;
    if (!m_armed || !(event->buttons() & Qt::LeftButton) ||
        (qAbs(moved.x()) <= DragDistance && qAbs(moved.y()) <= DragDistance)) {
        return;
    }
    // Disarmed before the drag runs, so one press gives at most one drag, even when the text is
    // empty.
    m_armed = false;
    const QString text = DragText ? DragText() : QString();
    if (text.isEmpty()) return;
    auto* drag = new QDrag(this);
    auto* data = new QMimeData;
    data->setText(text);
    drag->setMimeData(data);
    drag->exec(Qt::CopyAction);
}

TfrmXLReportInsp::TfrmXLReportInsp()
    : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint), m_sources(new QTreeWidget(this)),
      m_fields(new TFieldDragList(this)) {
    setWindowTitle(QStringLiteral("Поля"));
    // Closing just hides the window; its bounds are stored when it is destroyed.
    setAttribute(Qt::WA_DeleteOnClose, false);
    m_sources->setHeaderHidden(true);
    // The view does not take ownership of a delegate, so the list is passed as its parent.
    m_fields->setItemDelegate(new TCaptionLineDelegate(m_fields));
    m_fields->DragText = [this] { return DragText(); };
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Источник:"), this));
    layout->addWidget(m_sources);
    layout->addWidget(new QLabel(QStringLiteral("Поля:"), this));
    layout->addWidget(m_fields, 1);
    if (EndUserRepsSettings) {
        setGeometry(EndUserRepsSettings->FieldsInspLeft, EndUserRepsSettings->FieldsInspTop,
                    EndUserRepsSettings->FieldsInspWidth, EndUserRepsSettings->FieldsInspHeight);
    }
    connect(m_sources, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item) { ChooseSource(item); });
}

TfrmXLReportInsp::~TfrmXLReportInsp() {
    if (EndUserRepsSettings) {
        const QRect bounds = geometry();
        EndUserRepsSettings->FieldsInspLeft = bounds.left();
        EndUserRepsSettings->FieldsInspTop = bounds.top();
        EndUserRepsSettings->FieldsInspWidth = bounds.width();
        EndUserRepsSettings->FieldsInspHeight = bounds.height();
    }
}

void TfrmXLReportInsp::ShowFor(const TProviders& providers, const TxlReport& report,
                               const TQzParams* params) {
    m_report = &report;
    m_params = params;
    // Keeps half-built rows from reaching ChooseSource, which is why it is called by hand at the
    // end. An empty tree passes null and leaves the field list empty.
    const QSignalBlocker block(m_sources);
    FillDataSetsTree(providers, *m_sources);
    if (params && params->Count() > 0) {
        auto* node = new QTreeWidgetItem(m_sources, {QStringLiteral("Параметры отчета")});
        node->setData(0, ParamsRole, true);
    }
    m_sources->expandAll();
    m_sources->setCurrentItem(m_sources->topLevelItem(0));
    ChooseSource(m_sources->currentItem());
}

void TfrmXLReportInsp::ChooseSource(QTreeWidgetItem* source) {
    m_fields->clear();
    auto* delegate = static_cast<TCaptionLineDelegate*>(m_fields->itemDelegate());
    delegate->FirstCaptionRow = -1;
    if (IsParamsSource(source) && m_params) {
        for (int i = 0; i < m_params->Count(); ++i) {
            const TQzParam* param = m_params->Items(i);
            m_fields->addItem(QStringLiteral("%1 (%2)").arg(param->Name(), param->DisplayName()));
            // The bare name is kept apart from the shown text, since the latter also carries the
            // display name.
            m_fields->item(i)->setData(Qt::UserRole, param->Name());
        }
        for (int i = 0; i < m_params->Count(); ++i)
            m_fields->addItem(m_params->Items(i)->Name() + QStringLiteral("_Caption"));
        // Each parameter gives two entries, so the second half starts the captions: with 3
        // parameters there are 6 rows and the line is above row 3.
        delegate->FirstCaptionRow = m_fields->count() / 2;
    } else if (const TDataSet* dataSet = SourceDataSet(source)) {
        for (int i = 0; i < dataSet->FieldCount(); ++i)
            m_fields->addItem(dataSet->Fields(i)->FieldName());
    }
    if (m_fields->count() > 0) m_fields->setCurrentRow(0);
}

QString TfrmXLReportInsp::DragText() const {
    const QTreeWidgetItem* source = m_sources->currentItem();
    const QListWidgetItem* entry = m_fields->currentItem();
    if (!source || !entry) return {};
    if (IsParamsSource(source)) {
        // Caption entries have no stored name and fall back to their text: YEAR gives
        // =XLRParams_YEAR, its caption =XLRParams_YEAR_Caption.
        const QString name = entry->data(Qt::UserRole).toString();
        return QStringLiteral("=XLRParams_") + (name.isEmpty() ? entry->text() : name);
    }
    const TDataSet* dataSet = SourceDataSet(source);
    if (!dataSet) return {};
    const TxlDataSource* bound = m_report ? m_report->DataSources()->FindDataSet(dataSet->Name()) : nullptr;
    // Alias Q and field AMOUNT give =Q_AMOUNT. Both values go into one arg call, so a percent sign
    // inside the first is not taken for a placeholder.
    return QStringLiteral("=%1_%2").arg(bound ? bound->Alias() : QString(), entry->text());
}

void ShowXLReportInspector(const TProviders& providers, const TxlReport& report, const TQzParams* params) {
    if (!Inspector()) Inspector() = new TfrmXLReportInsp;
    Inspector()->ShowFor(providers, report, params);
    if (Inspector()->isHidden()) Inspector()->show();
}

void CloseXLReportInspector() {
    // Deleting null does nothing, so closing twice is harmless.
    delete Inspector().data();
}

TfrmXLReportInsp* XLReportInspector() {
    return Inspector().data();
}
