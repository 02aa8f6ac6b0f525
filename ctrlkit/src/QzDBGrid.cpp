#include "ctrlkit/QzDBGrid.h"

#include "ctrlkit/QzSetupGridColors.h"

#include <corelib/IniFiles.h>
#include <coreui/QzDialogs.h>
#include <dataset/DataSource.h>
#include <registry/TRegistry.h>

#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <algorithm>

namespace {

QString SectionOf(const QString& path) {
    QString section = path;
    while (section.startsWith(QLatin1Char('\\')))
        section.remove(0, 1);
    return section;
}

void ApplyFontStyles(QFont& font, TRecordSetFontStyles styles, bool replace) {
    if (replace) {
        font.setBold(styles & rfsBold);
        font.setItalic(styles & rfsItalic);
        font.setUnderline(styles & rfsUnderline);
        font.setStrikeOut(styles & rfsStrikeOut);
        return;
    }
    if (styles & rfsBold) font.setBold(true);
    if (styles & rfsItalic) font.setItalic(true);
    if (styles & rfsUnderline) font.setUnderline(true);
    if (styles & rfsStrikeOut) font.setStrikeOut(true);
}

} // namespace

// --- settings stores ---

int TQzGridSettingsStore::ReadInteger(const QString& path, const QString& key, int def) {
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
    if (!reg.OpenKeyReadOnly(path) || !reg.ValueExists(key)) return def;
    return reg.ReadString(key);
}

void TQzRegistryGridSettings::WriteString(const QString& path, const QString& key, const QString& value) {
    TRegistry reg(m_root);
    if (reg.OpenKey(path, true)) reg.WriteString(key, value);
}

// --- the cell delegate ---

namespace {

class TQzDBGridDelegate : public QStyledItemDelegate {
public:
    explicit TQzDBGridDelegate(TQzDBGrid* grid) : QStyledItemDelegate(grid), m_grid(grid) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        if (!m_grid->AssignedDrawCellEvent()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem opt(option);
        initStyleOption(&opt, index);
        TQzDrawCellArgs args;
        args.Canvas = painter;
        args.Rect = opt.rect;
        args.Node = index.row();
        args.ColumnIndex = index.column();
        args.Selected = opt.state.testFlag(QStyle::State_Selected);
        args.Focused = opt.state.testFlag(QStyle::State_HasFocus);
        args.LeftEdge = index.column() == 0;
        args.RightEdge = index.column() == index.model()->columnCount() - 1;
        const QColor background = opt.backgroundBrush.style() != Qt::NoBrush
                                      ? opt.backgroundBrush.color()
                                      : opt.palette.color(QPalette::Base);
        args.Color = background;
        args.FontColor = opt.palette.color(args.Selected ? QPalette::HighlightedText : QPalette::Text);
        args.Font = opt.font;
        args.Text = opt.text;
        args.Alignment = opt.displayAlignment;
        m_grid->DoDrawCell(args);
        if (args.Done) return;
        opt.font = args.Font;
        opt.fontMetrics = QFontMetrics(args.Font);
        opt.text = args.Text;
        opt.displayAlignment = args.Alignment;
        if (args.Color != background) opt.backgroundBrush = args.Color;
        opt.palette.setColor(args.Selected ? QPalette::HighlightedText : QPalette::Text, args.FontColor);
        const QWidget* widget = opt.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        if (index.column() >= m_grid->ColumnCount()) return;
        const TQzDBGridColumn& column = m_grid->Column(index.column());
        switch (column.Kind) {
        case gckPlain:
            break;
        case gckImage: {
            const qsizetype at = column.Values.indexOf(option->text);
            if (at >= 0 && at < column.Descriptions.size()) option->text = column.Descriptions[at];
            break;
        }
        case gckCheck: {
            const QString text = option->text;
            option->features |= QStyleOptionViewItem::HasCheckIndicator;
            option->checkState = text == column.ValueChecked     ? Qt::Checked
                                 : text == column.ValueUnchecked ? Qt::Unchecked
                                                                 : Qt::PartiallyChecked;
            option->text.clear();
            break;
        }
        }
    }

private:
    TQzDBGrid* m_grid;
};

} // namespace

// --- TQzDBGrid ---

TQzDBGrid::TQzDBGrid(QWidget* parent) : QTableView(parent), m_model(new TDataSetModel(this)) {
    setModel(m_model);
    setItemDelegate(new TQzDBGridDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    connect(m_model, &QAbstractItemModel::modelReset, this, &TQzDBGrid::ModelReset);
    connect(m_model, &TDataSetModel::CurrentRowChanged, this, &TQzDBGrid::FollowDataSet);
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int logical, int, int size) {
        if (logical >= 0 && logical < ColumnCount() && !m_following)
            m_columns[std::size_t(logical)].Width = size;
    });
}

TQzDBGrid::~TQzDBGrid() {
    if (TGridColors* rules = PSCGridColors()) rules->Unsubscribe(m_rulesKey);
}

TDataSource* TQzDBGrid::DataSource() const {
    return m_model->DataSource();
}

void TQzDBGrid::SetDataSource(TDataSource* source) {
    m_model->SetDataSource(source);
}

void TQzDBGrid::SetColumn(int index, const TQzDBGridColumn& column) {
    m_columns.at(std::size_t(index)) = column;
    ApplyColumns();
}

void TQzDBGrid::AddColumn(const TQzDBGridColumn& column) {
    m_columns.push_back(column);
    ApplyColumns();
}

void TQzDBGrid::ClearColumns() {
    m_columns.clear();
    ApplyColumns();
}

void TQzDBGrid::CreateDefaultColumns() {
    m_columns.clear();
    if (TDataSet* ds = m_model->DataSet()) {
        for (int i = 0; i < ds->FieldCount(); ++i) {
            const TField* field = ds->Fields(i);
            if (!field->Visible()) continue;
            TQzDBGridColumn column;
            column.FieldName = field->FieldName();
            column.Width = std::clamp(field->DisplayWidth(), 4, 40) * fontMetrics().averageCharWidth() + 8;
            m_columns.push_back(column);
        }
    }
    ApplyColumns();
}

int TQzDBGrid::ColumnOfField(const QString& fieldName) const {
    return m_model->ColumnOfField(fieldName);
}

void TQzDBGrid::ApplyColumns() {
    QStringList names;
    QStringList captions;
    for (const TQzDBGridColumn& column : m_columns) {
        names << column.FieldName;
        captions << column.Caption;
    }
    m_model->SetColumnCaptions(captions);
    m_model->SetColumnFields(names);
}

void TQzDBGrid::ModelReset() {
    m_following = true;
    for (int i = 0; i < ColumnCount(); ++i) {
        setColumnWidth(i, m_columns[std::size_t(i)].Width);
        setColumnHidden(i, !m_columns[std::size_t(i)].Visible);
    }
    clearSpans();
    if (ColumnCount() > 1)
        for (int row = 0; row < m_model->rowCount(); ++row)
            if (m_model->IsGroupRow(row)) setSpan(row, 0, 1, ColumnCount());
    m_following = false;
    FollowDataSet(m_model->CurrentRow());
}

void TQzDBGrid::FollowDataSet(int row) {
    if (row < 0 || m_following) return;
    m_following = true;
    const int column = std::max(currentIndex().column(), 0);
    setCurrentIndex(m_model->index(row, std::min(column, std::max(ColumnCount() - 1, 0))));
    m_following = false;
}

void TQzDBGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    if (m_following || !current.isValid()) return;
    const int record = m_model->RecordOfRow(current.row());
    TDataSet* ds = m_model->DataSet();
    if (record < 0 || !ds || ds->RecNo() == record + 1) return;
    m_following = true;
    try {
        ds->SetRecNo(record + 1);
    } catch (const Exception& e) {
        ErrorMsg(e.Message());
    }
    m_following = false;
}

void TQzDBGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid() && m_model->IsGroupRow(index.row())) {
        m_model->SetExpanded(index.row(), !m_model->Expanded(index.row()));
        return;
    }
    QTableView::mouseDoubleClickEvent(event);
}

void TQzDBGrid::keyboardSearch(const QString& search) {
    if (m_autoSearch) QTableView::keyboardSearch(search);
}

void TQzDBGrid::SetBands(const std::vector<TQzDBGridBand>& bands) {
    m_bands = bands.empty() ? std::vector<TQzDBGridBand>{TQzDBGridBand()} : bands;
}

void TQzDBGrid::SetInvertSelect(bool value) {
    m_invertSelect = value;
    setSelectionBehavior(value ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
}

void TQzDBGrid::SetAutoHeight(bool value) {
    m_autoHeight = value;
    setWordWrap(value);
    verticalHeader()->setSectionResizeMode(value ? QHeaderView::ResizeToContents : QHeaderView::Interactive);
}

// --- colour rules ---

TGridColors* TQzDBGrid::PSCGridColors() const {
    return m_rules ? static_cast<TGridColors*>(m_rules->object.load()) : nullptr;
}

void TQzDBGrid::SetPSCGridColors(TGridColors* rules) {
    TGridColors* current = PSCGridColors();
    if (current == rules) return;
    if (current) current->Unsubscribe(m_rulesKey);
    m_rules = rules ? rules->Guard() : nullptr;
    m_rulesKey = rules ? rules->Subscribe([this] { viewport()->update(); }) : 0;
    viewport()->update();
}

bool TQzDBGrid::AssignedDrawCellEvent() const {
    return PSCGridColors() != nullptr || bool(OnDrawCell);
}

void TQzDBGrid::paintEvent(QPaintEvent* event) {
    m_lastNode = -1;
    if (TGridColors* rules = PSCGridColors())
        rules->Prepare(m_model->KeepsNodes() ? nullptr : m_model->DataSet());
    QTableView::paintEvent(event);
}

void TQzDBGrid::LoadRuleValues(int node) {
    TGridColors* rules = PSCGridColors();
    rules->ClearFieldValues();
    for (int c = 0; c < ColumnCount(); ++c) {
        const int slot = rules->IndexOfField(m_columns[std::size_t(c)].FieldName);
        if (slot >= 0) rules->SetFieldValue(slot, m_model->Value(node, c));
    }
    m_lastNode = node;
}

void TQzDBGrid::DoDrawCell(TQzDrawCellArgs& args) {
    TGridColors* rules = PSCGridColors();
    if (rules && rules->Count() > 0 && args.Node >= 0 && args.Node < m_model->rowCount() &&
        !m_model->IsGroupRow(args.Node) && args.ColumnIndex >= 0 && args.ColumnIndex < ColumnCount()) {
        if (args.Node != m_lastNode && !rules->FieldNames().isEmpty()) LoadRuleValues(args.Node);
        TCellFormat format;
        if (rules->GetCellFormat(m_columns[std::size_t(args.ColumnIndex)].FieldName, format)) {
            if (args.Selected || args.Focused) {
                ApplyFontStyles(args.Font, format.FontStyles, true);
            } else {
                if (format.Flags & cffUseFontColor)
                    args.FontColor = ColorToQColor(format.FontColor);
                ApplyFontStyles(args.Font, format.FontStyles, false);
                if (format.Flags & cffUseColor) args.Color = ColorToQColor(format.Color);
            }
        }
    }
    if (OnDrawCell) OnDrawCell(*this, args);
}

// --- layout ---

void TQzDBGrid::SaveLayout(TQzGridSettingsStore& store, const QString& base) {
    for (int c = 0; c < ColumnCount(); ++c)
        if (!m_columns[std::size_t(c)].DontStore) WriteColumn(store, base, c);
    WriteSettings(store, base);
}

void TQzDBGrid::WriteColumn(TQzGridSettingsStore& store, const QString& base, int column) {
    const TQzDBGridColumn& c = m_columns.at(std::size_t(column));
    const QString path = base + QStringLiteral("\\Column\\") + c.FieldName;
    store.WriteInteger(path, QStringLiteral("Index"), horizontalHeader()->visualIndex(column));
    store.WriteInteger(path, QStringLiteral("Width"), c.Width);
    store.WriteBool(path, QStringLiteral("Visible"), c.Visible);
}

void TQzDBGrid::LoadLayout(TQzGridSettingsStore& store, const QString& base) {
    std::vector<std::pair<int, int>> order; // stored position, column
    for (int c = 0; c < ColumnCount(); ++c) {
        TQzDBGridColumn& column = m_columns[std::size_t(c)];
        if (column.DontStore) continue;
        const QString path = base + QStringLiteral("\\Column\\") + column.FieldName;
        column.Width = std::max(store.ReadInteger(path, QStringLiteral("Width"), column.Width), 0);
        column.Visible = store.ReadBool(path, QStringLiteral("Visible"), column.Visible);
        const int index = store.ReadInteger(path, QStringLiteral("Index"), -1);
        if (index >= 0) order.emplace_back(index, c);
    }
    ModelReset();
    std::sort(order.begin(), order.end());
    QHeaderView* header = horizontalHeader();
    for (const auto& [index, column] : order)
        header->moveSection(header->visualIndex(column), std::min(index, ColumnCount() - 1));
    ReadSettings(store, base);
}

void TQzDBGrid::WriteSettings(TQzGridSettingsStore& store, const QString& base) {
    for (std::size_t b = 0; b < m_bands.size(); ++b)
        store.WriteInteger(base + QStringLiteral("\\Band\\Band%1").arg(b), QStringLiteral("Fixed"),
                           int(m_bands[b].Fixed));
    if (!store.IsIniFile()) return;
    store.WriteBool(base + QStringLiteral("\\Filter"), QStringLiteral("Active"), FilterActive());
    const QString view = base + QStringLiteral("\\View");
    store.WriteBool(view, QStringLiteral("AutoSearch"), m_autoSearch);
    store.WriteBool(view, QStringLiteral("InvertSelect"), m_invertSelect);
    store.WriteBool(view, QStringLiteral("AutoHeight"), m_autoHeight);
}

void TQzDBGrid::ReadSettings(TQzGridSettingsStore& store, const QString& base) {
    for (std::size_t b = 0; b < m_bands.size(); ++b) {
        const int fixed =
            store.ReadInteger(base + QStringLiteral("\\Band\\Band%1").arg(b), QStringLiteral("Fixed"), 0);
        m_bands[b].Fixed = fixed >= bfNone && fixed <= bfRight ? TQzBandFixed(fixed) : bfNone;
    }
    if (!store.IsIniFile()) return;
    try {
        SetFilterActive(
            store.ReadBool(base + QStringLiteral("\\Filter"), QStringLiteral("Active"), FilterActive()));
    } catch (const Exception& e) {
        // A grid filter that no longer fits the dataset stays off; the layout loads on.
        qWarning("%s", qUtf8Printable(e.Message()));
    }
    const QString view = base + QStringLiteral("\\View");
    SetAutoSearch(store.ReadBool(view, QStringLiteral("AutoSearch"), false));
    SetInvertSelect(store.ReadBool(view, QStringLiteral("InvertSelect"), false));
    SetAutoHeight(store.ReadBool(view, QStringLiteral("AutoHeight"), false));
}

// --- unit routines ---

bool EditGridColors(TQzDBGrid* grid, TGridColors* rules) {
    return TfrmQzSetupGridColors::Execute(grid, rules);
}

void ApplyBestFit(TQzDBGrid* grid, int column) {
    if (grid && column >= 0 && column < grid->ColumnCount()) grid->resizeColumnToContents(column);
}

void AdjustColumnsWidth(TQzDBGrid* grid) {
    if (!grid) return;
    int total = 0;
    for (int c = 0; c < grid->ColumnCount(); ++c)
        if (!grid->isColumnHidden(c)) total += grid->columnWidth(c);
    const int available = grid->viewport()->width();
    if (total <= 0 || available <= 0) return;
    int used = 0;
    int last = -1;
    for (int c = 0; c < grid->ColumnCount(); ++c) {
        if (grid->isColumnHidden(c)) continue;
        const int width = std::max(1, grid->columnWidth(c) * available / total);
        grid->setColumnWidth(c, width);
        used += width;
        last = c;
    }
    if (last >= 0) grid->setColumnWidth(last, std::max(1, grid->columnWidth(last) + available - used));
}
