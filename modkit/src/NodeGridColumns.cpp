/*
 * Turns the column definitions of a table node into grid columns, with their editors, buttons,
 * pick lists, bands and summaries. BuildNodeGridColumns picks the key field, lets BuildNodeColumns
 * fill the column set and then fits the widths. BuildNodeColumns calls NodeGridColumn for each
 * definition and adds what concerns the set as a whole. The context supplies the callbacks and the
 * lookup mode, which gives plainer columns without buttons or click handlers. Handlers outlive the
 * build, so they hold the definition, dataset and grid through guards.
 */
#include "modkit/NodeGridColumns.h"

#include <catalog/MDColumns.h>
#include <catalog/MDTrees.h>
#include <corelib/BitmapResources.h>
#include <corelib/StringLists.h>
#include <ctrlkit/QzDBGrid.h>
#include <dataset/DataSet.h>
#include <dataset/Fields.h>

#include <QApplication>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QStyle>

namespace {

constexpr int GlyphSize = 11;

// Scales the picture to the glyph size, whatever its own size. A null picture leaves the glyph
// transparent.
QIcon GlyphOf(const QPixmap& picture) {
    // The glyph is cleared first, then the picture is drawn on it.
    QPixmap glyph(GlyphSize, GlyphSize);
    glyph.fill(Qt::transparent);
    QPainter painter(&glyph);
    painter.drawPixmap(QRect(0, 0, GlyphSize, GlyphSize), picture);
    // The painter must let go of the pixmap before the icon takes it.
    painter.end();
    return QIcon(glyph);
}

QPixmap StandardPicture(QStyle::StandardPixmap which) {
    QStyle* style = QApplication::style();
    return style ? style->standardIcon(which).pixmap(GlyphSize, GlyphSize) : QPixmap();
}

// Null gives false, so a caller that got true may use the field without another check.
bool IsQuickFilterField(const TField* field) {
    if (!field) return false;
    const TFieldType type = field->DataType();
    return type == TFieldType::ftString || type == TFieldType::ftFixedChar ||
           type == TFieldType::ftWideString;
}

// The column's kind by its definition (see the header's table).
TDataColumnKind KindOf(const TMDColumnItem& definition, bool lookupMode) {
    switch (definition.EditControl()) {
    case ectInput:
        // Details come before the mask: an input column with both becomes a button column and its
        // mask is not used. In lookup mode neither counts and the column is plain.
        if (!lookupMode && definition.IsDetailsExists()) return gckButton;
        return !lookupMode && !definition.EditMask().isEmpty() ? gckMask : gckPlain;
    case ectCalculator:
        return gckCalculator;
    case ectCalendar:
        return gckDate;
    case ectDictList:
    case ectCustomEditor:
    case ectGetFileName:
        return gckButton;
    case ectPickList:
        return gckImage;
    case ectGraphics:
        return gckGraphic;
    case ectMemo:
        return gckMemo;
    case ectCheckBox:
        return gckCheck;
    case ectSpin:
        return gckSpin;
    }
    return gckPlain;
}

bool RegistersEditorItem(TEditControlType control) {
    return control != ectPickList && control != ectGraphics && control != ectMemo;
}

// What a button of the column does: the context's handler with where the column is.
std::function<void(int)> ButtonHandler(TMDColumnItem& definition, TDataSet* dataSet, TQzDBGrid* grid,
                                       const TNodeGridColumnsContext& context, bool readOnly) {
    // The lambda below captures this by value, so it owns a copy of the handler and does not need
    // the context to live on.
    const auto& handler =
        definition.EditControl() == ectDictList ? context.OnDictLookup : context.OnCustomEditor;
    if (!handler) return nullptr;
    // A click can come long after the build, when the definition or the dataset may be gone. The
    // guards are therefore kept instead of raw pointers, and the object is read from them at each
    // click.
    std::shared_ptr<TObjectGuard> column = definition.Guard();
    std::shared_ptr<TObjectGuard> data = dataSet ? dataSet->Guard() : nullptr;
    QPointer<TQzDBGrid> view(grid);
    const QString fieldName = definition.Name();
    return [handler, column, data, view, fieldName, readOnly](int button) {
        auto* definition = dynamic_cast<TMDColumnItem*>(column->object.load());
        // Without its definition the click is dropped. A lost dataset or grid does not stop it:
        // the handler then gets null in that member and has to check.
        if (!definition) return;
        TNodeGridButtonClick click;
        click.Column = definition;
        click.Button = button;
        click.Grid = view.data();
        click.DataSet = data ? dynamic_cast<TDataSet*>(data->object.load()) : nullptr;
        click.FieldName = fieldName;
        click.ReadOnly = readOnly;
        handler(click);
    };
}

void ReadPickList(TQzDBGridColumn& column, const TMDColumnItem& definition,
                  const TNodeGridColumnsContext& context) {
    TStringList lines;
    // Text from the context's callback takes the place of the stored property; the two are not
    // merged.
    lines.SetText(context.PickList ? context.PickList(definition) : definition.GetStrProp(csPickList));
    for (int i = 0; i < lines.Count(); ++i) {
        const QString line = lines.Get(i);
        // The line "Yes=1" gives the description "Yes" and the value "1"; without "=" the whole
        // line is the description and the value is empty. Both lists grow by one per line, so an
        // index means the same line in each.
        const qsizetype equals = line.indexOf(u'=');
        column.Descriptions << (equals < 0 ? line : line.left(equals));
        column.Values << (equals < 0 ? QString() : line.mid(equals + 1));
    }
    if (definition.ImageIndexes().isEmpty()) return;
    for (const QString& item : CommaTextItems(definition.ImageIndexes())) {
        bool ok = false;
        const int index = item.trimmed().toInt(&ok);
        // An entry that is no number keeps its place as -1, so the later ones stay aligned with
        // their lines: "3,x,5" gives 3, -1, 5.
        column.ImageIndexes << (ok ? index : -1);
    }
    column.Images = context.Images;
    column.ShowDescriptions = false;
}

} // namespace

QIcon ClearValueGlyph() {
    return GlyphOf(QPixmap::fromImage(FindBitmapResource(QStringLiteral("QZ_CLEAR_VALUE_BMP_11X11"))));
}

QIcon OpenFileGlyph() {
    return GlyphOf(StandardPicture(QStyle::SP_DirOpenIcon));
}

QIcon PlayGlyph() {
    return GlyphOf(StandardPicture(QStyle::SP_MediaPlay));
}

// Builds one column without touching the grid's column set. The flags are settled first, then the
// buttons, and the click handler comes last because it takes the final read-only state by value.
TQzDBGridColumn NodeGridColumn(TMDColumnItem& definition, TDataSet* dataSet, TQzDBGrid* grid,
                               const TNodeGridColumnsContext& context) {
    const bool lookup = context.LookupMode;
    const TEditControlType control = definition.EditControl();
    const bool details = definition.IsDetailsExists();
    TQzDBGridColumn column;
    column.Kind = KindOf(definition, lookup);
    column.FieldName = definition.Name();
    column.Caption = definition.Caption();
    // Only a starting width: BuildNodeGridColumns calls ApplyBestFit for each column afterwards,
    // while BuildNodeColumns alone leaves this one.
    column.Width = 20;
    if (column.Kind == gckMask) column.EditMask = definition.EditMask();

    // Editing and the filter drop-down.
    if (details)
        column.ReadOnly = !definition.AllowEdit();
    else
        column.DisableEditor = !definition.AllowEdit();
    column.AllowAutoFilter = definition.AllowAutoFilter();
    const bool formulaOfMaster =
        !lookup && dataSet && dataSet == context.MasterDataSet && !definition.GetStrProp(csFormula).isEmpty();
    // A formula column of the master dataset is closed to editing even when its definition allows
    // it. With details the ban goes into ReadOnly, as above, so that the editor can stay for the
    // details button.
    if (formulaOfMaster) {
        if (details)
            column.ReadOnly = true;
        else
            column.DisableEditor = true;
    }

    // Visibility.
    column.Visible =
        !definition.Hidden() && (lookup ? definition.DictionaryOutput() : definition.GridOutput());
    // A column hidden here is also kept out of customizing.
    column.DisableCustomizing = !column.Visible;

    // By kind.
    switch (control) {
    case ectInput:
        // Input control gives this kind only when the column has details outside lookup mode.
        if (column.Kind == gckButton) column.HideEditCursor = definition.ColumnType() == ctView;
        break;
    case ectDictList:
    case ectCustomEditor:
    case ectGetFileName:
        if (lookup) break;
        // File name columns keep the edit cursor even when they are view columns.
        column.HideEditCursor = definition.ColumnType() == ctView && control != ectGetFileName;
        // These buttons change the value, so a column closed by its definition goes without them;
        // the details button below does not depend on this.
        if (definition.AllowEdit()) {
            column.Buttons.push_back({TDataEditorButton::bkDropDown, QIcon(), QString()});
            column.Buttons.push_back({TDataEditorButton::bkGlyph, ClearValueGlyph(), QString()});
            if (control == ectGetFileName)
                column.Buttons.push_back({TDataEditorButton::bkGlyph, OpenFileGlyph(), QString()});
        }
        break;
    case ectPickList:
        ReadPickList(column, definition, context);
        break;
    case ectGraphics:
        column.OnGetGraphicClass = context.GetGraphicClass;
        break;
    case ectCheckBox: {
        const TField* field = dataSet ? dataSet->FindField(column.FieldName) : nullptr;
        // A boolean field is matched by the words True and False. Other types, and a field that is
        // not found, use 1 and 0.
        const bool boolean = field && field->DataType() == TFieldType::ftBoolean;
        column.ValueChecked = boolean ? QStringLiteral("True") : QStringLiteral("1");
        column.ValueUnchecked = boolean ? QStringLiteral("False") : QStringLiteral("0");
        break;
    }
    default:
        break;
    }
    if (column.Kind == gckButton && context.LookupNames && HasLookupNames(definition)) {
        context.LookupNames(definition, column.Values, column.Descriptions);
        column.ShowDescriptions = true;
    }

    // The details button of a button column; its editor stays for the buttons.
    if (!lookup && column.Kind == gckButton && details) {
        column.Buttons.push_back({TDataEditorButton::bkGlyph, PlayGlyph(), QString()});
        // This lifts no ban on editing: for a column with details the ban was put in ReadOnly.
        column.DisableEditor = false;
    }
    if (!lookup && column.Kind == gckButton)
        column.OnButtonClick =
            ButtonHandler(definition, dataSet, grid, context, column.ReadOnly || column.DisableEditor);

    // Lookup columns are not announced to the context, nor are pick lists, graphics and memos.
    if (!lookup && RegistersEditorItem(control) && context.AddColumnEditorItem)
        context.AddColumnEditorItem(dataSet, &definition);
    return column;
}

void BuildNodeGridColumns(const TMDTableNode& node, TDataSet* dataSet, TQzDBGrid& grid,
                          const TNodeGridColumnsContext& context) {
    // The node's key field is used only if the dataset really has it; otherwise the first field
    // serves, and with no dataset or no fields the name is empty.
    const QString keyField = node.GetStrProp(tsKeyField);
    if (dataSet && !keyField.isEmpty() && dataSet->FindField(keyField))
        grid.SetKeyFieldName(keyField);
    else
        grid.SetKeyFieldName(dataSet && dataSet->FieldCount() > 0 ? dataSet->Fields(0)->FieldName()
                                                                  : QString());
    BuildNodeColumns(node, dataSet, grid.Columns(), &grid, context);
    for (int i = 0; i < grid.ColumnCount(); ++i)
        ApplyBestFit(&grid, i);
}

void BuildNodeColumns(const TMDTableNode& node, TDataSet* dataSet, TQzGridColumns& target, TQzDBGrid* grid,
                      const TNodeGridColumnsContext& context) {
    target.Clear();
    // Bands are emptied before the loop, because the columns ask the target for their band indexes
    // while they are built.
    target.SetBands({});
    std::vector<TQzDBGridColumn> built;
    std::vector<TQzGridSummaryItem> summaries;
    const TMDColumns& columns = *node.Columns();
    for (int i = 0; i < columns.Count(); ++i) {
        TMDColumnItem& definition = *columns.Item(i);
        TQzDBGridColumn column = NodeGridColumn(definition, dataSet, grid, context);

        const TField* field = dataSet ? dataSet->FindField(column.FieldName) : nullptr;
        // Quick filters are offered for text fields of the master dataset alone. The test is on
        // the definition's hidden flag, so a column that is merely left out of the grid output
        // still gets one.
        if (dataSet && dataSet == context.MasterDataSet && !definition.Hidden() &&
            IsQuickFilterField(field) && context.AddQuickFilterField)
            context.AddQuickFilterField(column.Caption, field->FieldName());

        if (const TDataSummaryKind kind = SummaryKindOf(definition.SummaryType()); kind != dskNone) {
            // Without a summary field of its own the column sums up its own field: "Amount" with
            // stSum gives dskSum over "Amount". The last member of the summary item is then
            // "Amount" too, or empty when the definition asks for a group header summary.
            column.SummaryField =
                definition.SummaryField().isEmpty() ? column.FieldName : definition.SummaryField();
            column.FooterKind = kind;
            column.SummaryFormat = definition.SummaryFormat();
            summaries.push_back({column.SummaryField, kind, definition.SummaryFormat(),
                                 definition.GroupHeaderSummary() ? QString() : column.FieldName});
        }

        const QString band = definition.GetStrProp(csBand);
        if (!band.isEmpty()) column.BandIndex = target.BandOfCaption(band);
        built.push_back(std::move(column));
    }
    // Columns and summaries are handed over together once the loop is done, so the target never
    // holds half of the set.
    target.Assign(std::move(built), std::move(summaries));
    // A single band is not worth a header row; with fewer than two the setting is left as it is.
    if (target.Bands().size() > 1) target.SetShowBands(true);
}

// Names can be looked up only when the node, the key field and the result field are all given.
// Field names of blanks alone count as missing.
bool HasLookupNames(const TMDColumnItem& definition) {
    const TEditControlType control = definition.EditControl();
    return (control == ectDictList || control == ectCustomEditor) && definition.LookupNodeID() != TGUID{} &&
           !definition.GetStrProp(csLookupKeyField).trimmed().isEmpty() &&
           !definition.GetStrProp(csLookupResultField).trimmed().isEmpty();
}

TDataSummaryKind SummaryKindOf(TSummaryType type) {
    switch (type) {
    case stSum:
        return dskSum;
    case stMin:
        return dskMin;
    case stMax:
        return dskMax;
    case stCount:
        return dskCount;
    case stAvg:
        return dskAverage;
    case stNone:
        break;
    }
    // Also reached for a value outside the list; BuildNodeColumns then adds no footer and no
    // summary item.
    return dskNone;
}
