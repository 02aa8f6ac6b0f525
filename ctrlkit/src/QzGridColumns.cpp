/*
 * Holds the column list of a data view and keeps the model, header and footer in step with it.
 * Changes to the set of columns end in Apply, which hands columns and summaries to the model; when
 * the model resets, RestoreView puts widths, visibility and order into the header. The user's
 * moves and resizes come back through the header's signals, with m_restoring telling them from
 * moves made here. SaveLayout and LoadLayout carry the layout through a store backed by an ini
 * file or the registry.
 */
#include "ctrlkit/QzGridColumns.h"

#include "QzGridFeedback.h"
#include "QzGridFooter.h"
#include "QzGridHeader.h"
#include "ctrlkit/QzSetupFields.h"

#include <coreui/ModalResults.h>

#include <corelib/IniFiles.h>
#include <dataset/DataSet.h>
#include <registry/TRegistry.h>

#include <QAbstractItemView>
#include <algorithm>

namespace {

// Registry-style paths may start with backslashes that an ini section does without: \Grids\Main
// becomes Grids\Main.
QString SectionOf(const QString& path) {
    QString section = path;
    while (section.startsWith(QLatin1Char('\\')))
        section.remove(0, 1);
    return section;
}

} // namespace

// ---- settings stores -------------------------------------------------------------------------

int TQzGridSettingsStore::ReadInteger(const QString& path, const QString& key, int def) {
    // Integers are kept as text, and text that is not a number gives def.
    bool ok = false;
    const int value = ReadString(path, key, QString()).toInt(&ok);
    return ok ? value : def;
}

void TQzGridSettingsStore::WriteInteger(const QString& path, const QString& key, int value) {
    WriteString(path, key, QString::number(value));
}

bool TQzGridSettingsStore::ReadBool(const QString& path, const QString& key, bool def) {
    return ReadInteger(path, key, def ? 1 : 0) != 0;
}

void TQzGridSettingsStore::WriteBool(const QString& path, const QString& key, bool value) {
    WriteInteger(path, key, value ? 1 : 0);
}

QString TQzIniGridSettings::ReadString(const QString& path, const QString& key, const QString& def) {
    return m_ini.ReadString(SectionOf(path), key, def);
}

void TQzIniGridSettings::WriteString(const QString& path, const QString& key, const QString& value) {
    m_ini.WriteString(SectionOf(path), key, value);
}

QString TQzRegistryGridSettings::ReadString(const QString& path, const QString& key, const QString& def) {
    TRegistry reg(m_root);
    // Opened read-only, so asking for a layout that was never saved creates no key.
    if (!reg.OpenKeyReadOnly(path) || !reg.ValueExists(key)) return def;
    return reg.ReadString(key);
}

void TQzRegistryGridSettings::WriteString(const QString& path, const QString& key, const QString& value) {
    TRegistry reg(m_root);
    // A key that cannot be opened leaves the value unwritten, with no error.
    if (reg.OpenKey(path, true)) reg.WriteString(key, value);
}

// ---- columns ---------------------------------------------------------------------------------

TQzGridColumns::TQzGridColumns(QAbstractItemView* view, TCustomDataSetModel* model,
                               const std::function<void(QHeaderView*)>& install)
    : QObject(view), m_view(view), m_model(model), m_feedback(std::make_unique<TQzGridFeedback>()),
      m_header(new TQzGridHeader(*this, view)), m_footer(new TQzGridFooter(*this, m_header, view)) {
    // The model gets a plain pointer to a feedback owned here, which the destructor has to take
    // back.
    m_model->SetEditFeedback(m_feedback.get());
    m_header->setObjectName(QStringLiteral("Header"));
    install(m_header);
    m_footer->hide();
    connect(m_header, &QHeaderView::sectionResized, this, [this](int logical, int, int size) {
        // While m_restoring is set the sizes come from RestoreView, which may widen a section to
        // fit its caption; recording them would replace the chosen width.
        if (!m_restoring && logical >= 0 && logical < Count()) m_columns[std::size_t(logical)].Width = size;
    });
    connect(m_header, &QHeaderView::sectionMoved, this, [this] { SectionMoved(); });
    const auto repaintFooter = [this] {
        if (m_footer->isVisible()) m_footer->update();
    };
    connect(m_model, &QAbstractItemModel::modelReset, this, [this, repaintFooter] {
        RestoreView();
        repaintFooter();
    });
    connect(m_model, &QAbstractItemModel::dataChanged, this, repaintFooter);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, repaintFooter);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, repaintFooter);
    connect(m_model, &QAbstractItemModel::layoutChanged, this, repaintFooter);
}

TQzGridColumns::~TQzGridColumns() {
    if (m_model) m_model->SetEditFeedback(nullptr);
}

// Null brings back the built-in feedback. One given here is not owned and must live as long as the
// model uses it.
void TQzGridColumns::SetEditFeedback(IDataEditFeedback* feedback) {
    m_model->SetEditFeedback(feedback ? feedback : m_feedback.get());
}

bool TQzGridColumns::Customize() {
    TfrmQzSelectFields dialog(m_view);
    dialog.setObjectName(QStringLiteral("frmQzGridCustomize"));
    dialog.SetCaption(RSCustomizeColumns);
    // Remembers which fields were offered, so that columns barred from customising keep their
    // visibility afterwards.
    QStringList listed;
    for (int c = 0; c < Count(); ++c) {
        const TQzDBGridColumn& column = m_columns[std::size_t(c)];
        if (column.DisableCustomizing) continue;
        // Captions may hold line breaks; simplified turns them into single spaces for the list.
        QString caption = m_model->headerData(c, Qt::Horizontal).toString().simplified();
        dialog.AddItem(column.FieldName, caption.isEmpty() ? column.FieldName : caption, column.Visible);
        listed << column.FieldName;
    }
    if (dialog.ShowModal() != mrOk) return false;
    const QStringList shown = dialog.CheckedItems();
    for (const QString& field : listed)
        SetVisible(OfField(field), shown.contains(field));
    return true;
}

void TQzGridColumns::Set(int index, const TQzDBGridColumn& column) {
    // A bad index throws std::out_of_range here, before Apply runs.
    m_columns.at(std::size_t(index)) = column;
    Apply();
}

void TQzGridColumns::Add(const TQzDBGridColumn& column) {
    m_columns.push_back(column);
    // With three columns present the new one gets index 3 and starts last in the order; its band
    // may still move it when the view is restored.
    m_visualOrder.push_back(int(m_columns.size()) - 1);
    Apply();
}

void TQzGridColumns::Assign(std::vector<TQzDBGridColumn> columns,
                            std::vector<TQzGridSummaryItem> summaryGroup) {
    m_columns = std::move(columns);
    m_summaryGroup = std::move(summaryGroup);
    // The old order refers to the former columns, so it starts again as 0, 1, 2 and so on.
    m_visualOrder.clear();
    for (std::size_t c = 0; c < m_columns.size(); ++c)
        m_visualOrder.push_back(int(c));
    Apply();
}

// Group summaries and bands stay. A summary tied to a column field then finds no column and is
// passed on with -1.
void TQzGridColumns::Clear() {
    m_columns.clear();
    m_visualOrder.clear();
    Apply();
}

void TQzGridColumns::CreateDefault(TDataSet* dataSet) {
    m_columns.clear();
    m_visualOrder.clear();
    if (dataSet) {
        const int charWidth = m_view->fontMetrics().averageCharWidth();
        for (int i = 0; i < dataSet->FieldCount(); ++i) {
            const TField* field = dataSet->Fields(i);
            if (!field->Visible()) continue;
            TQzDBGridColumn column;
            column.FieldName = field->FieldName();
            // With 7-pixel characters a display width of 100 is cut to 40 and gives 40 * 7 + 8 =
            // 288, while a width of 1 is raised to 4 and gives 36.
            column.Width = std::clamp(field->DisplayWidth(), 4, 40) * charWidth + 8;
            m_visualOrder.push_back(int(m_columns.size()));
            m_columns.push_back(column);
        }
    }
    Apply();
}

// The first match wins. An unknown field gives -1, which SetWidth, SetNames and SetVisible ignore
// but Set answers with an exception.
int TQzGridColumns::OfField(const QString& fieldName) const {
    for (std::size_t i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].FieldName.compare(fieldName, Qt::CaseInsensitive) == 0) return int(i);
    return -1;
}

// Changes the kept width only; the header takes it at the next RestoreView.
void TQzGridColumns::SetWidth(int index, int width) {
    if (index < 0 || index >= Count()) return;
    m_columns[std::size_t(index)].Width = width;
}

// Goes straight to the model without Apply, so the columns and summaries are not handed over
// again.
void TQzGridColumns::SetNames(int index, const QStringList& values, const QStringList& descriptions) {
    if (index < 0 || index >= Count()) return;
    m_columns[std::size_t(index)].Values = values;
    m_columns[std::size_t(index)].Descriptions = descriptions;
    m_model->SetColumnNames(index, values, descriptions);
}

void TQzGridColumns::SetVisible(int index, bool visible) {
    if (index < 0 || index >= Count()) return;
    m_columns[std::size_t(index)].Visible = visible;
    // Only an existing section can be hidden. For the others the kept flag waits until
    // RestoreView.
    if (index < m_header->count()) m_header->setSectionHidden(index, !visible);
}

void TQzGridColumns::SetBands(const std::vector<TQzDBGridBand>& bands) {
    // At least one band is kept, so that index 0, the one KeepBandsTogether falls back on, exists.
    m_bands = bands.empty() ? std::vector<TQzDBGridBand>{TQzDBGridBand()} : bands;
    KeepBandsTogether();
    m_header->updateGeometry();
    m_header->viewport()->update();
}

int TQzGridColumns::BandOfCaption(const QString& caption) {
    // Band 0 is passed over, so its caption is not matched. With a band Price at index 1, the
    // caption price gives 1, and Stock is appended as 2.
    for (std::size_t b = 1; b < m_bands.size(); ++b)
        if (m_bands[b].Caption.compare(caption, Qt::CaseInsensitive) == 0) return int(b);
    m_bands.push_back(TQzDBGridBand{caption, bfNone});
    return int(m_bands.size()) - 1;
}

bool TQzGridColumns::ShowBands() const {
    // A negative value means no choice was made: bands then show as soon as there is more than
    // one. SetShowBands replaces this with a fixed answer.
    return m_showBands < 0 ? m_bands.size() > 1 : m_showBands != 0;
}

void TQzGridColumns::SetShowBands(bool show) {
    m_showBands = show ? 1 : 0;
    m_header->updateGeometry();
    m_header->viewport()->update();
    if (Relayout) Relayout();
}

void TQzGridColumns::SetHeaderLines(int lines) {
    // Zero leaves it to the header to count the lines of its captions.
    m_headerLines = std::max(lines, 0);
    m_header->updateGeometry();
    m_header->viewport()->update();
    if (Relayout) Relayout();
}

void TQzGridColumns::SetSummaryGroup(const std::vector<TQzGridSummaryItem>& items) {
    m_summaryGroup = items;
    Apply();
}

void TQzGridColumns::SetShowFooter(bool show) {
    m_showFooter = show;
    m_footer->setVisible(show);
    if (Relayout) Relayout();
}

int TQzGridColumns::FooterItem(int column) const {
    return column >= 0 && std::size_t(column) < m_footerItems.size() ? m_footerItems[std::size_t(column)]
                                                                     : -1;
}

QString TQzGridColumns::FooterText(int column) const {
    const int item = FooterItem(column);
    return item < 0 ? QString() : m_model->SummaryText(item, m_model->SummaryValue(item));
}

// Footer summaries come first, one for each column with a FooterKind, and m_footerItems records
// where each went. For three columns of which the last two have a footer it becomes -1, 0, 1, and
// the group summaries follow from 2. FooterText asks the model by these positions, so both lists
// must be built together.
void TQzGridColumns::Apply() {
    std::vector<TDataColumn> columns(m_columns.begin(), m_columns.end());
    std::vector<TDataSummaryItem> summaries;
    m_footerItems.assign(m_columns.size(), -1);
    for (std::size_t c = 0; c < m_columns.size(); ++c) {
        const TQzDBGridColumn& column = m_columns[c];
        if (column.FooterKind == dskNone) continue;
        m_footerItems[c] = int(summaries.size());
        summaries.push_back(
            TDataSummaryItem{column.SummaryField.isEmpty() ? column.FieldName : column.SummaryField,
                             column.FooterKind, column.SummaryFormat, int(c), true, false});
    }
    for (const TQzGridSummaryItem& item : m_summaryGroup)
        summaries.push_back(TDataSummaryItem{item.FieldName, item.Kind, item.Format,
                                             item.ColumnField.isEmpty() ? -1 : OfField(item.ColumnField),
                                             false, true});
    m_model->SetColumns(std::move(columns), std::move(summaries));
    Q_EMIT Changed();
}

// ---- the header ------------------------------------------------------------------------------

std::vector<int> TQzGridColumns::VisibleColumns() const {
    // Walks the visual positions, so the logical indexes come out in the order on screen.
    std::vector<int> result;
    for (int visual = 0; visual < m_header->count(); ++visual) {
        const int logical = m_header->logicalIndex(visual);
        if (logical >= 0 && !m_header->isSectionHidden(logical)) result.push_back(logical);
    }
    return result;
}

void TQzGridColumns::RestoreView() {
    m_restoring = true;
    const int count = std::min(Count(), m_header->count());
    for (int c = 0; c < count; ++c) {
        // A width given by a form or kept from before still shows the whole caption.
        m_header->resizeSection(c, std::max(m_columns[std::size_t(c)].Width, m_header->sectionSizeHint(c)));
        m_header->setSectionHidden(c, !m_columns[std::size_t(c)].Visible);
    }
    // Positions are settled from the first on, so a move shifts only sections still to be placed.
    // For the order 2, 0, 1 over a header at 0, 1, 2, moving section 2 to the front settles all
    // three.
    for (int visual = 0; visual < int(m_visualOrder.size()) && visual < m_header->count(); ++visual) {
        const int logical = m_visualOrder[std::size_t(visual)];
        if (logical >= 0 && logical < m_header->count() && m_header->visualIndex(logical) != visual)
            m_header->moveSection(m_header->visualIndex(logical), visual);
    }
    m_restoring = false;
    // Also copies the order the header ended up with back to m_visualOrder.
    KeepBandsTogether();
}

void TQzGridColumns::SectionMoved() {
    // Moves made by RestoreView and KeepBandsTogether raise the same signal; without this test
    // they would start the regrouping from inside itself.
    if (m_restoring) return;
    KeepBandsTogether();
}

void TQzGridColumns::KeepBandsTogether() {
    std::vector<int> order;
    for (int visual = 0; visual < m_header->count(); ++visual)
        order.push_back(m_header->logicalIndex(visual));
    const auto bandOf = [this](int logical) {
        return logical >= 0 && logical < Count() ? m_columns[std::size_t(logical)].BandIndex : 0;
    };
    // The stable sort keeps the user's order within a band. Columns 0 to 3 in bands 0, 1, 0, 1
    // become 0, 2, 1, 3, so a column dragged out of its band returns to it.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return bandOf(a) < bandOf(b); });
    m_restoring = true;
    for (int visual = 0; visual < int(order.size()); ++visual)
        if (m_header->visualIndex(order[std::size_t(visual)]) != visual)
            m_header->moveSection(m_header->visualIndex(order[std::size_t(visual)]), visual);
    m_restoring = false;
    m_visualOrder = order;
}

void TQzGridColumns::PlaceFooter(const QRect& viewport) {
    if (!m_showFooter) return;
    // QRect::bottom is the last row inside, so adding 1 starts the footer just below the viewport.
    m_footer->setGeometry(viewport.left(), viewport.bottom() + 1, viewport.width(), m_footer->HeightHint());
    m_footer->raise();
}

// ---- layout ----------------------------------------------------------------------------------

void TQzGridColumns::WriteColumn(TQzGridSettingsStore& store, const QString& base, int column) const {
    const TQzDBGridColumn& c = m_columns.at(std::size_t(column));
    const QString path = base + QStringLiteral("\\Column\\") + c.FieldName;
    // The position is taken from the header, which gives -1 for a column without a section;
    // ReadColumns treats that as not stored.
    store.WriteInteger(path, QStringLiteral("Index"), m_header->visualIndex(column));
    store.WriteInteger(path, QStringLiteral("Width"), c.Width);
    store.WriteBool(path, QStringLiteral("Visible"), c.Visible);
}

void TQzGridColumns::WriteBands(TQzGridSettingsStore& store, const QString& base) const {
    for (std::size_t b = 0; b < m_bands.size(); ++b)
        store.WriteInteger(base + QStringLiteral("\\Band\\Band%1").arg(b), QStringLiteral("Fixed"),
                           int(m_bands[b].Fixed));
}

void TQzGridColumns::SaveLayout(TQzGridSettingsStore& store, const QString& base) const {
    for (int c = 0; c < Count(); ++c)
        if (!m_columns[std::size_t(c)].DontStore) WriteColumn(store, base, c);
    WriteBands(store, base);
}

void TQzGridColumns::ReadColumns(TQzGridSettingsStore& store, const QString& base) {
    std::vector<std::pair<int, int>> order; // stored position, column
    for (int c = 0; c < Count(); ++c) {
        TQzDBGridColumn& column = m_columns[std::size_t(c)];
        if (column.DontStore) continue;
        const QString path = base + QStringLiteral("\\Column\\") + column.FieldName;
        // What the store lacks falls back on the column's present setting, and a negative stored
        // width becomes 0.
        column.Width = std::max(store.ReadInteger(path, QStringLiteral("Width"), column.Width), 0);
        column.Visible = store.ReadBool(path, QStringLiteral("Visible"), column.Visible);
        const int index = store.ReadInteger(path, QStringLiteral("Index"), -1);
        if (index >= 0) order.emplace_back(index, c);
    }
    std::sort(order.begin(), order.end());
    m_visualOrder.clear();
    for (int visual = 0; visual < m_header->count(); ++visual)
        m_visualOrder.push_back(m_header->logicalIndex(visual));
    // Going up through the stored positions keeps earlier insertions in place. If columns 0, 1, 2
    // were stored at 2, 0, 1, the order goes from 0, 1, 2 to 1, 0, 2 and then to 1, 2, 0. Columns
    // without a stored position stay in the list and are pushed along.
    for (const auto& [index, column] : order) {
        const auto at = std::find(m_visualOrder.begin(), m_visualOrder.end(), column);
        if (at == m_visualOrder.end()) continue;
        m_visualOrder.erase(at);
        // A position past the end, such as 9 among three columns, means last.
        m_visualOrder.insert(m_visualOrder.begin() +
                                 std::min<std::ptrdiff_t>(index, std::ptrdiff_t(m_visualOrder.size())),
                             column);
    }
    RestoreView();
}

void TQzGridColumns::ReadBands(TQzGridSettingsStore& store, const QString& base) {
    for (std::size_t b = 0; b < m_bands.size(); ++b) {
        const int fixed =
            store.ReadInteger(base + QStringLiteral("\\Band\\Band%1").arg(b), QStringLiteral("Fixed"), 0);
        // A number outside the enum's range becomes bfNone instead of being cast to an invalid
        // value.
        m_bands[b].Fixed = fixed >= bfNone && fixed <= bfRight ? TQzBandFixed(fixed) : bfNone;
    }
}

// The header must have its sections already, because the column order is rebuilt from them.
void TQzGridColumns::LoadLayout(TQzGridSettingsStore& store, const QString& base) {
    ReadColumns(store, base);
    ReadBands(store, base);
}
