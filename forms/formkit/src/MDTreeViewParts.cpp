// What the tree browser and the tree selector build alike.

#include "MDTreeViewParts.h"

#include "FormKitLog.h"
#include "formkit/MDTreeController.h"

#include <ctrlkit/QzDBTreeList.h>
#include <ctrlkit/QzGridColumns.h>
#include <dataclient/QzADOClient.h>
#include <dataset/Fields.h>
#include <formrun/MDSettings.h>

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QToolBar>

namespace {

// Loading and saving share this section name; changing it would leave layouts already saved
// unread.
const QString LayoutSection = QStringLiteral("MDTreeView");
// A longer list of sections scrolls inside the drop-down.
constexpr int MaxSectionRows = 15;
// The row image and the gap after it (PaintMDTreeRowImage).
constexpr int RowImageSize = 16;
// Used both for measuring in FitMDTreeColumns and for drawing in PaintMDTreeRowImage, so that a
// fitted column has room for image and text.
constexpr int RowImageGap = 6;

} // namespace

// The dataset is handed over set up but not opened, and the caller owns it.
std::unique_ptr<TQzADOClientDataSet> NewMDTreeListRows(const QString& name, TQzConnectionBroker& broker,
                                                       const QString& provider) {
    auto rows = std::make_unique<TQzADOClientDataSet>();
    rows->SetName(name);
    rows->SetRemoteServer(&broker);
    rows->SetProviderName(provider);
    rows->SetReadOnly(true);
    return rows;
}

// The label and the picker are children of the bar, which deletes them; the returned pointer is
// only for use.
QComboBox* AddMDTreeSectionPicker(QToolBar& bar) {
    bar.addWidget(new QLabel(QStringLiteral("Раздел:"), &bar));
    auto* picker = new QComboBox(&bar);
    picker->setObjectName(QStringLiteral("bTreeSelect"));
    picker->setMaxVisibleItems(MaxSectionRows);
    bar.addWidget(picker);
    return picker;
}

// Returns -1 and leaves the picker alone if ID or TNAME is missing. Otherwise it returns the
// chosen record's index, which is 0 when no key equals `start`; if several do, the last one
// counts. Items are appended without clearing, so the picker must come in empty for record and
// item indexes to agree. Adding the first item already changes the current index, so a slot
// connected beforehand would run during the filling.
int FillMDTreeSections(QComboBox& picker, TQzADOClientDataSet& rows, const QString& start) {
    const TField* id = rows.FindField(QStringLiteral("ID"));
    const TField* name = rows.FindField(QStringLiteral("TNAME"));
    if (!id || !name) return -1;
    int current = 0;
    for (int r = 0; r < rows.RecordCount(); ++r) {
        const QString key = rows.FieldValueAt(r, id).ToString();
        picker.addItem(rows.FieldValueAt(r, name).ToString(), key);
        if (key == start) current = r;
    }
    picker.setCurrentIndex(current);
    return current;
}

// The tree is built from ID and PARENTID, so the rows shown in it need both fields. The header
// starts hidden and is shown by ShowMDTreeNavigatorRows only when codes are displayed.
TQzDBTreeList* NewMDTreeNavigator(QWidget* parent) {
    auto* navigator = new TQzDBTreeList(parent);
    navigator->setObjectName(QStringLiteral("trvNav"));
    navigator->SetKeyFieldName(QStringLiteral("ID"));
    navigator->SetParentFieldName(QStringLiteral("PARENTID"));
    navigator->SetEditingEnabled(false);
    navigator->header()->setVisible(false);
    return navigator;
}

// Sets up the columns before the data source is attached, then sorts, collapses and fits the
// widths, in that order.
void ShowMDTreeNavigatorRows(TQzDBTreeList& navigator, TQzADOClientDataSet& rows, TDataSource* source,
                             bool codeShown) {
    std::vector<TQzDBGridColumn> columns(1);
    columns[0].FieldName = QStringLiteral("NAME");
    columns[0].Caption = QStringLiteral("Наименование");
    // CODE is optional. When the rows have it, its column goes before the name, and it is added
    // even if it is not to be shown.
    const bool coded = rows.FindField(QStringLiteral("CODE")) != nullptr;
    if (coded) {
        TQzDBGridColumn code;
        code.FieldName = QStringLiteral("CODE");
        code.Caption = QStringLiteral("Код");
        code.Visible = codeShown;
        columns.insert(columns.begin(), code);
    }
    navigator.Columns().Assign(std::move(columns), {});
    // A header is only worth showing with two columns, so rows without CODE hide it. If codes are
    // not wanted, the header keeps its present state.
    if (codeShown) navigator.header()->setVisible(coded);
    navigator.SetDataSource(source);
    // The model sorts by column, so the order field needs one although it is not displayed. Its
    // index is looked up after Add, since CODE may have shifted the positions: 2 with CODE, 1
    // without.
    if (rows.FindField(QStringLiteral("SORDER"))) {
        TQzDBGridColumn order;
        order.FieldName = QStringLiteral("SORDER");
        order.Visible = false;
        order.DontStore = true;
        order.DisableCustomizing = true;
        navigator.Columns().Add(order);
        navigator.Model()->sort(navigator.Columns().OfField(QStringLiteral("SORDER")));
    }
    navigator.collapseAll();
    FitMDTreeColumns(navigator, false);
}

// Reads the dataset's current record, so the result follows its cursor; no rows or no ID field
// gives an empty text.
QString MDTreeNavigatorKey(const TQzADOClientDataSet& rows) {
    const TField* id = rows.FindField(QStringLiteral("ID"));
    return id && !rows.IsEmpty() ? id->AsString() : QString();
}

void AddMDTreeHiddenColumns(TQzDBTreeList& tree, const TQzADOClientDataSet& rows,
                            std::initializer_list<QString> fields) {
    for (const QString& field : fields) {
        // A field that already has a column is left as it is, whether shown or not. As the test
        // sees columns added in earlier rounds, a name given twice is added once.
        if (field.isEmpty() || tree.Columns().OfField(field) >= 0 || !rows.FindField(field)) continue;
        TQzDBGridColumn column;
        column.FieldName = field;
        column.Caption = field;
        column.Visible = false;
        column.DontStore = true;
        column.DisableCustomizing = true;
        tree.Columns().Add(column);
    }
}

// Fits all columns, hidden ones too. With images, the first visible column gets 22 pixels more, 16
// for the image and 6 for the gap, because the image is drawn inside its cell.
void FitMDTreeColumns(TQzDBTreeList& tree, bool images) {
    const std::vector<int> shown = tree.Columns().VisibleColumns();
    const int imageColumn = images && !shown.empty() ? shown.front() : -1;
    for (int i = 0; i < tree.Columns().Count(); ++i)
        tree.ApplyBestFit(i, i == imageColumn ? RowImageSize + RowImageGap : 0);
}

void FinishMDTreeView(TQzDBTreeList& tree, const QString& sortField, bool hideGrid) {
    // OfField gives a negative index for a field without a column, and the tree then keeps its
    // present order.
    if (const int sort = tree.Columns().OfField(sortField); sort >= 0)
        tree.Model()->sort(sort, Qt::AscendingOrder);
    // A rule for the items takes over their painting: the selected row names its colours too, or
    // its text would be drawn in the selection's colour on no selection.
    tree.setStyleSheet(hideGrid ? QString()
                                : QStringLiteral("QTreeView::item { border-bottom: 1px solid #e0e0e0; }"
                                                 "QTreeView::item:selected { background: palette(highlight); "
                                                 "color: palette(highlighted-text); }"));
}

// An empty file name means that no layout is kept. An Exception while reading is logged and goes
// no further, so a damaged settings file does not keep the tree from opening; the title only
// serves to name the tree in the log.
void LoadMDTreeLayout(TQzDBTreeList& tree, const QString& fileName, const QString& title) {
    if (fileName.isEmpty()) return;
    try {
        TMDSettingsFile file(fileName);
        TQzIniGridSettings store(file.Ini());
        tree.Columns().LoadLayout(store, LayoutSection);
    } catch (const Exception& e) {
        qCWarning(lcFormKit).noquote()
            << QStringLiteral("Настройки дерева \"%1\": %2").arg(title, e.Message());
    }
}

void SaveMDTreeLayout(const TQzDBTreeList& tree, const QString& fileName, const QString& title) {
    if (fileName.isEmpty()) return;
    try {
        TMDSettingsFile file(fileName);
        TQzIniGridSettings store(file.Ini());
        tree.Columns().SaveLayout(store, LayoutSection);
        // Update comes after SaveLayout has put the columns into the file's Ini(); if saving
        // throws, it is not reached.
        file.Update();
    } catch (const Exception& e) {
        qCWarning(lcFormKit).noquote()
            << QStringLiteral("Настройки дерева \"%1\" не сохранены: %2").arg(title, e.Message());
    }
}

// Changes only args.Color, so for a cell that also gets a row image it has to run before
// PaintMDTreeRowImage, which fills the background with that colour.
void ColourMDTreeCell(TQzDrawCellArgs& args, TQzADOClientDataSet& rows, const QString& stateField) {
    // Selected and focused cells keep their own colours, and a negative node has no record behind
    // it.
    if (stateField.isEmpty() || args.Selected || args.Focused || args.NewItemRow || args.Node < 0) return;
    const TField* field = rows.FindField(stateField);
    if (!field || args.Node >= rows.RecordCount()) return;
    const Variant state = rows.FieldValueAt(args.Node, field);
    // An empty state counts as 0. A state without a valid colour leaves the cell's colour
    // untouched.
    if (const QColor color = TMDTreeController::StateColor(state.IsEmptyOrNull() ? 0 : state.ToInt());
        color.isValid())
        args.Color = color;
}

// Paints the whole cell itself: background, image, then text. `image` is an index into the
// pictures: 0 a closed folder, 1 an open one, 2 a file; other values are not allowed.
void PaintMDTreeRowImage(const TQzDBTreeList& tree, const QStyle& style, TQzDrawCellArgs& args, int image) {
    const QStyle::StandardPixmap pictures[] = {QStyle::SP_DirClosedIcon, QStyle::SP_DirOpenIcon,
                                               QStyle::SP_FileIcon};
    QPainter& painter = *args.Canvas;
    // The font and pen set below belong to this cell only; restore() gives the painter back as it
    // was for the next one.
    painter.save();
    painter.fillRect(args.Rect, args.Selected ? tree.palette().color(QPalette::Highlight) : args.Color);
    // The image shrinks in low rows: a height of 20 gives the full 16 pixels, a height of 14 gives
    // 12.
    const int size = std::min(RowImageSize, args.Rect.height() - 2);
    style.standardIcon(pictures[image])
        .paint(&painter, QRect(args.Rect.left() + 2, args.Rect.center().y() - size / 2, size, size));
    painter.setFont(args.Font);
    painter.setPen(args.FontColor);
    // The text begins at the image size plus 6, so at 22 pixels for a full image, which itself
    // starts at 2 and ends at 18. Text too long for the rest is cut with an ellipsis on the right.
    const QRect text = args.Rect.adjusted(size + RowImageGap, 0, -2, 0);
    painter.drawText(text, int(args.Alignment | Qt::AlignVCenter),
                     QFontMetrics(args.Font).elidedText(args.Text, Qt::ElideRight, text.width()));
    painter.restore();
    args.Done = true;
}
