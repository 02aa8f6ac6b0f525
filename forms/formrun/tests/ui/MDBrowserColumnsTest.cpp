// The browser's grid columns built from a table node with one column of every EditControl kind:
// the column each gets, the editor items and buttons of normal mode and their clicks reaching the
// owner, lookup mode's plain columns, bands by caption, summaries, the quick-filter list, check
// values over integer fields, a lookup grid over a view node, the "_Cols_" rules, and the
// pictures of graphic columns told by their first bytes.

#include "formrun/MDGridColumns.h"

#include "formrun/FormRunUtils.h"
#include "formrun/MDSettings.h"

#include <catalog/MDColumns.h>
#include <catalog/MDTrees.h>
#include <catalog/QzContents.h>
#include <catalog/QzContentsRoot.h>
#include <coreui/ImgList.h>
#include <ctrlkit/QzDBGrid.h>
#include <ctrlkit/QzGraphicClasses.h>
#include <dataclient/QzADOClient.h>
#include <dataset/DataSource.h>
#include <dataset/Fields.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QtEndian>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Literals with Cyrillic text have to be read as UTF-8, where such a letter takes two bytes. A
// Latin-1 reading, good enough for the ASCII column names below, would make two wrong characters
// of each.
QString Q(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// The owner's side: what the columns asked of it.
class TRecordingOwner : public IDocFormOwner {
public:
    // Plain values taken from the sender while the call runs. The sender itself is not kept, so a
    // test may read the list after it is gone.
    struct TClick {
        QString Kind; // "dict" or "editor"
        QString Field;
        int Button = -1;
        bool ReadOnly = false;
        bool SameDataSet = false;
    };
    void DoDictLookup(TObject* sender, int index) override { Record(QStringLiteral("dict"), sender, index); }
    void DoCustomEditor(TObject* sender, int index) override {
        Record(QStringLiteral("editor"), sender, index);
    }
    // The leading :: is needed. Without it the name would be found in this class first, and the
    // method would call itself without end.
    void GetGraphicClassByValue(const Variant& value, QString& graphicClass) override {
        ::GetGraphicClassByValue(value, graphicClass);
    }
    void SetAdditionalCaption(const QString&) override {}
    // Names are kept in the order of the calls, so a test checks both which columns registered and
    // in what order.
    void AddColumnEditorItem(TDataSet*, TMDColumnItem* column) override { editorItems << column->Name(); }
    bool CanSetAdditionalCaption() override { return false; }
    TDataSet* GetCurrentDataSet() override { return nullptr; }
    // True for every column, so a column hidden in a test is not hidden by the owner's condition.
    bool CheckVisCond(TMDColumnItem*) override { return true; }

    QStringList editorItems;
    std::vector<TClick> clicks;
    // Compared by address in Record, so it must point to the same dataset that is handed to
    // UpdateMDGridFields.
    TDataSet* expectedDataSet = nullptr;

private:
    // Both button events end here and differ only in the kind, which shows a test the path a click
    // took.
    void Record(const QString& kind, TObject* sender, int index) {
        const TMDGridColumnSender* column = TMDGridColumnSender::Of(sender);
        // In a void method ASSERT_NE returns, so a sender of another type is reported and adds no
        // click. The count checked by the test then differs too.
        ASSERT_NE(column, nullptr);
        // A column without a field is recorded with an empty name instead of being dereferenced.
        clicks.push_back({kind, column->Field() ? column->Field()->FieldName() : QString(), index,
                          column->ReadOnly(), column->DataSet() == expectedDataSet});
    }
};

// One entry feeds both sides of the fixture: the type goes to the dataset's field, the control to
// the node's column of the same name.
struct TColumnOfKind {
    const char* name;
    TFieldType type;
    TEditControlType control;
};

// One column of every kind (and a few variants of the input column).
const TColumnOfKind ColumnsOfEveryKind[] = {
    {"ID", TFieldType::ftInteger, ectInput},           {"NAME", TFieldType::ftString, ectInput},
    {"CODE", TFieldType::ftString, ectInput},          {"REF", TFieldType::ftString, ectInput},
    {"PRICE", TFieldType::ftFloat, ectCalculator},     {"SOLD", TFieldType::ftDate, ectCalendar},
    {"CATEGORY", TFieldType::ftInteger, ectDictList},  {"UNIT", TFieldType::ftString, ectPickList},
    {"PHOTO", TFieldType::ftBlob, ectGraphics},        {"NOTE", TFieldType::ftMemo, ectMemo},
    {"EDITOR", TFieldType::ftString, ectCustomEditor}, {"FILE", TFieldType::ftString, ectGetFileName},
    {"ACTIVE", TFieldType::ftInteger, ectCheckBox},    {"QTY", TFieldType::ftInteger, ectSpin},
    {"TOTAL", TFieldType::ftFloat, ectInput},
};

// The three ids differ in the last digit before the brace: the table node's own, the one REF and
// CATEGORY name as their details, and the view node's.
const TGUID GoodsID = TGUID::Parse("{5B0E8C3A-2D71-4C4E-9F0B-7A1C2E3D4F50}");
const TGUID DetailsID = TGUID::Parse("{5B0E8C3A-2D71-4C4E-9F0B-7A1C2E3D4F51}");
const TGUID ReportID = TGUID::Parse("{5B0E8C3A-2D71-4C4E-9F0B-7A1C2E3D4F52}");

// gtest makes a new fixture for each test, so a test may hide columns, clear them or edit rows
// without touching the next one.
class MDBrowserColumns : public ::testing::Test {
protected:
    MDBrowserColumns() {
        // The static cast relies on the class passed in the call: the node made is a TMDTableNode
        // because that class is asked for.
        node = static_cast<TMDTableNode*>(catalog.GetRootNode()->AddDocumentNode(
            nullptr, &TMDTableNode::StaticClass(), Q("Товары"), QString()));
        node->SetID(GoodsID);
        node->SetStrProp(tsKeyField, Q("ID"));
        // Node columns and field definitions are added in one pass, so both have the same names
        // and the same order.
        for (const TColumnOfKind& kind : ColumnsOfEveryKind) {
            auto* column = static_cast<TMDColumnItem*>(node->Columns()->Add());
            column->SetName(QString::fromLatin1(kind.name));
            column->SetCaption(QString::fromLatin1(kind.name).toLower());
            column->SetEditControl(kind.control);
            // String fields get a size of 40, the others pass -1.
            rows.FieldDefs().Add(column->Name(), kind.type, kind.type == TFieldType::ftString ? 40 : -1);
        }
        // From here on single columns get the settings that make them differ from the plain case
        // of their control. The expectations of the tests rest on these lines.
        Column("ID")->SetHidden(true);
        Column("CODE")->SetEditMask(Q("999-999"));
        TMDCustomEditor details;
        // The id in the details is what earns a column its details button: REF has no other
        // button, CATEGORY gets it after pick and clear.
        details.SetID(DetailsID);
        Column("REF")->SetDetails(details);
        Column("CATEGORY")->SetDetails(details);
        Column("EDITOR")->SetBoolValue(cbAllowEdit, false);
        // Each line is description=value, so "Штука=шт" shows "Штука" and stores "шт".
        Column("UNIT")->SetStrProp(csPickList, Q("Штука=шт\r\nКилограмм=кг"));
        // Indexes go by the line's position: the first line takes picture 1, the second picture 0.
        // The reversed order tells an index from the position itself.
        Column("UNIT")->SetImageIndexes(Q("1,0"));
        Column("TOTAL")->SetStrProp(csFormula, Q("PRICE*QTY"));
        Column("PRICE")->SetStrProp(csBand, Q("Цены"));
        Column("PRICE")->SetSummaryType(stSum);
        Column("PRICE")->SetSummaryFormat(Q("0.00"));
        // Differs from PRICE's band in the case of the first letter alone, so the two columns
        // share a band only if captions are compared without case.
        Column("TOTAL")->SetStrProp(csBand, Q("цены"));
        Column("QTY")->SetStrProp(csBand, Q("Склад"));
        Column("QTY")->SetSummaryType(stCount);
        // Sends the count into the text of the group row. PRICE has no such flag, and its sum
        // stands under its column.
        Column("QTY")->SetGroupHeaderSummary(true);
        // Two separate switches: NOTE is off in the normal grid, FILE in the dictionary. Each of
        // the two columns is therefore visible in just one of the modes.
        Column("NOTE")->SetBoolValue(cbGridOutput, false);
        Column("FILE")->SetBoolValue(cbDictionaryOutput, false);

        rows.SetAppServerMode(false);
        // Builds the dataset from the definitions gathered in the loop, so it has to come after
        // the last of them.
        rows.CreateDataSet();
        // The single row holds ID and NAME; its other fields stay unset until a test fills them.
        rows.Append();
        rows.FieldByName(Q("ID"))->SetAsInteger(1);
        rows.FieldByName(Q("NAME"))->SetAsString(Q("Чай"));
        rows.Post();
        // The grid's name is part of the keys its layout is stored under, as in
        // "dgrGoods\Column\NAME", so the settings test depends on it.
        grid.setObjectName(QStringLiteral("dgrGoods"));
        grid.resize(900, 200);
        grid.SetDataSource(&source);
        owner.expectedDataSet = &rows;
        // Two pictures, enough for UNIT's indexes 1 and 0.
        images.Add(QImage(16, 16, QImage::Format_ARGB32));
        images.Add(QImage(16, 16, QImage::Format_ARGB32));
    }

    TMDColumnItem* Column(const char* name) { return node->Columns()->ItemByName(QString::fromLatin1(name)); }
    // An unknown name is reported with the name, and index -1 becomes 0, so in a grid that has
    // columns the test goes on to its further checks.
    const TQzDBGridColumn& GridColumn(const char* name) {
        const int index = grid.ColumnOfField(QString::fromLatin1(name));
        EXPECT_GE(index, 0) << name;
        return grid.Column(std::max(index, 0));
    }

    // The master decides the mode of the grid: the rows themselves make it the master's own grid,
    // another dataset makes it a linked one, and null stands for none, as in a dictionary.
    void Build(bool lookupMode, TDataSet* master = nullptr, TMDBrowserItems* items = nullptr) {
        TMDGridFieldsContext context;
        context.Items = items;
        context.FromNode = node;
        context.MasterDataSet = master;
        context.Images = &images;
        // Entries are appended as "caption=field" and not cleared by Build, so a test that builds
        // twice has to empty the list in between.
        context.AddQuickFilterField = [this](const QString& caption, const QString& field) {
            quickFilter << caption + QLatin1Char('=') + field;
        };
        // The id passed is the node's own. The view test calls the function directly to pass a
        // different id along with the same node.
        UpdateMDGridFields(owner, GoodsID, &rows, &grid, lookupMode, context);
    }

    TQzContents catalog;
    TMDTableNode* node = nullptr;
    // Members are made from top to bottom and destroyed in reverse: the rows must precede the
    // source that takes their address, and the grid goes before both.
    TQzADOClientDataSet rows;
    TDataSource source{&rows};
    TQzDBGrid grid;
    TCustomImageList images;
    TRecordingOwner owner;
    QStringList quickFilter;
};

using TButtonKinds = std::vector<TDataEditorButton::TKind>;
constexpr auto Drop = TDataEditorButton::bkDropDown;
constexpr auto Glyph = TDataEditorButton::bkGlyph;

// Keeps the order of the buttons, since a button's position is the number its click reports.
TButtonKinds KindsOf(const TQzDBGridColumn& column) {
    TButtonKinds kinds;
    for (const TDataEditorButton& button : column.Buttons)
        kinds.push_back(button.Kind);
    return kinds;
}

TEST_F(MDBrowserColumns, EveryEditControlKindGivesItsColumnEditorItemAndButtons) {
    Build(false, &rows);
    // Fifteen columns: the hidden ID and the switched-off NOTE get a grid column too and are
    // merely not visible.
    ASSERT_EQ(grid.ColumnCount(), int(std::size(ColumnsOfEveryKind)));
    // The control alone does not settle the kind. An input column is plain as NAME, masked as CODE
    // and a button column as REF, and a pick list with image indexes becomes a picture column.
    struct {
        const char* name;
        TDataColumnKind kind;
        TButtonKinds buttons;
    } const expected[] = {
        {"ID", gckPlain, {}},
        {"NAME", gckPlain, {}},
        {"CODE", gckMask, {}},
        {"REF", gckButton, {Glyph}}, // input with details: the details button only
        {"PRICE", gckCalculator, {}},
        {"SOLD", gckDate, {}},
        {"CATEGORY", gckButton, {Drop, Glyph, Glyph}}, // pick, clear, details
        {"UNIT", gckImage, {}},
        {"PHOTO", gckGraphic, {}},
        {"NOTE", gckMemo, {}},
        {"EDITOR", gckButton, {}},                 // no AllowEdit: no buttons
        {"FILE", gckButton, {Drop, Glyph, Glyph}}, // choose, clear, open
        {"ACTIVE", gckCheck, {}},
        {"QTY", gckSpin, {}},
        {"TOTAL", gckPlain, {}},
    };
    for (const auto& e : expected) {
        const TQzDBGridColumn& column = GridColumn(e.name);
        EXPECT_EQ(column.Kind, e.kind) << e.name;
        EXPECT_EQ(KindsOf(column), e.buttons) << e.name;
        // The fixture's captions are the names in lower case, so a column showing its field name
        // in place of its caption would fail here.
        EXPECT_EQ(column.Caption, QString::fromLatin1(e.name).toLower());
    }
    EXPECT_EQ(GridColumn("CODE").EditMask, Q("999-999"));
    // Fifteen columns less UNIT, PHOTO and NOTE leave twelve, in the order of the node's columns.
    EXPECT_EQ(owner.editorItems,
              (QStringList{Q("ID"), Q("NAME"), Q("CODE"), Q("REF"), Q("PRICE"), Q("SOLD"), Q("CATEGORY"),
                           Q("EDITOR"), Q("FILE"), Q("ACTIVE"), Q("QTY"), Q("TOTAL")}))
        << "pick lists, pictures and memos register no editor item";

    // Editing: without AllowEdit no editor; a formula of the master takes no typed value; a
    // column with details keeps its editor for the buttons.
    EXPECT_TRUE(GridColumn("EDITOR").DisableEditor);
    EXPECT_TRUE(GridColumn("TOTAL").DisableEditor);
    EXPECT_FALSE(GridColumn("REF").DisableEditor);
    EXPECT_FALSE(GridColumn("REF").ReadOnly);
    EXPECT_FALSE(GridColumn("NAME").DisableEditor);
    // Visibility by GridOutput in normal mode; hidden ones are kept out of the customisation.
    EXPECT_FALSE(GridColumn("ID").Visible);
    EXPECT_TRUE(GridColumn("ID").DisableCustomizing);
    EXPECT_FALSE(GridColumn("NOTE").Visible);
    // FILE has just its dictionary switch off, which normal mode does not look at.
    EXPECT_TRUE(GridColumn("FILE").Visible);
    EXPECT_FALSE(GridColumn("FILE").DisableCustomizing);
    EXPECT_EQ(grid.KeyFieldName(), Q("ID"));
    EXPECT_TRUE(grid.EditingEnabled());
    EXPECT_FALSE(rows.ReadOnly());

    // The pick list: descriptions and values in order, the pictures of the image indexes, no text.
    const TQzDBGridColumn& unit = GridColumn("UNIT");
    EXPECT_EQ(unit.Descriptions, (QStringList{Q("Штука"), Q("Килограмм")}));
    EXPECT_EQ(unit.Values, (QStringList{Q("шт"), Q("кг")}));
    EXPECT_EQ(unit.ImageIndexes, (QList<int>{1, 0}));
    // Compared by address: the column uses the list given in the context and not a copy of it.
    EXPECT_EQ(unit.Images, &images);
    EXPECT_FALSE(unit.ShowDescriptions);
}

TEST_F(MDBrowserColumns, TheLayoutComesFromTheNodesSettingsFileButHiddenColumnsStayHidden) {
    QTemporaryDir home;
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    // Set before the settings file's name is asked for, so that the test reads and writes in the
    // temporary folder and leaves the user's settings alone.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path()));
    TMDBrowserItems items;
    items.RunNodeID = GoodsID;
    {
        // What an earlier grid of the node left: NAME wider, CODE off, and ID on from before the
        // node hid it.
        TMDSettingsFile file(items.GetIniFileName());
        // The store works on the Ini of the file object, so the file is declared first and
        // outlives it.
        TQzIniGridSettings store(file.Ini());
        // The section is made of the grid's object name, the word Column and the field name; the
        // value's name is the property restored.
        store.WriteInteger(Q("dgrGoods\\Column\\NAME"), Q("Width"), 150);
        store.WriteBool(Q("dgrGoods\\Column\\CODE"), Q("Visible"), false);
        store.WriteBool(Q("dgrGoods\\Column\\ID"), Q("Visible"), true);
        // The values have to be in the file before Build, which is given the items and not this
        // store.
        file.Update();
    }
    // The second name has no column. It is dropped from the grouping and does not spoil the first,
    // as the check of GroupFields shows.
    node->SetGroupFields(Q("UNIT, NOSUCH"));
    Build(false, &rows, &items);
    EXPECT_EQ(GridColumn("NAME").Width, 150);
    EXPECT_FALSE(GridColumn("CODE").Visible);
    EXPECT_FALSE(GridColumn("ID").Visible);
    // Asks the view as well as the column's flag, because the stored "visible" could have been
    // applied to the header after the flag was set.
    EXPECT_TRUE(grid.isColumnHidden(grid.ColumnOfField(Q("ID"))));
    EXPECT_EQ(grid.GroupFields(), QStringList{Q("UNIT")});
    // The items set the fields up for the node.
    EXPECT_EQ(rows.FieldByName(Q("PRICE"))->DisplayLabel(), Q("price"));
    EXPECT_FALSE(rows.FieldByName(Q("ID"))->Visible());
    // A variable that was unset comes back as an empty one, which the XDG rules treat alike.
    qputenv("XDG_CONFIG_HOME", saved);
}

TEST_F(MDBrowserColumns, WithoutPicturesOfItsOwnAPickListShowsTheCatalogs) {
    QImage blue(16, 16, QImage::Format_ARGB32);
    blue.fill(Qt::blue);
    catalog.GetRootNode()->GetImages()->Add(blue);
    catalog.GetRootNode()->GetImages()->Add(blue);
    // Images and Items stay unset here, so the pick list has to turn to the pictures of the
    // catalog's root.
    TMDGridFieldsContext context;
    context.FromNode = node;
    UpdateMDGridFields(owner, GoodsID, &rows, &grid, false, context);
    const TQzDBGridColumn& unit = GridColumn("UNIT");
    ASSERT_NE(unit.Images, nullptr);
    EXPECT_EQ(unit.Images->Count(), 2);
    EXPECT_EQ(unit.Images->Image(1).pixelColor(4, 4), QColor(Qt::blue));
    UpdateMDGridFields(owner, GoodsID, &rows, &grid, false, context);
    EXPECT_EQ(GridColumn("UNIT").Images->Count(), 2) << "built again, the copy is not doubled";

    rows.Edit();
    // The value is the pick list's second line, whose image index is 0. Both catalog pictures are
    // blue, so the count below asks for a picture, not for the right one of two.
    rows.FieldByName(Q("UNIT"))->SetAsString(Q("кг"));
    rows.Post();
    // UNIT is the eighth column. The wide grid brings its cell into the viewport, as a cell
    // outside it would not be in the shot.
    grid.resize(2000, 200);
    // visualRect answers in viewport coordinates, so the viewport is grabbed and not the whole
    // grid, whose header and frame would shift the pixels.
    const QRect cell = grid.visualRect(grid.Model()->index(0, grid.ColumnOfField(Q("UNIT"))));
    ASSERT_FALSE(cell.isEmpty());
    const QImage shot = grid.viewport()->grab().toImage();
    int painted = 0;
    for (int y = cell.top(); y <= cell.bottom(); ++y)
        for (int x = cell.left(); x <= cell.right(); ++x)
            if (shot.pixelColor(x, y) == QColor(Qt::blue)) ++painted;
    // A full picture has 16 x 16 = 256 blue pixels; the low bound leaves room for clipping or
    // scaling in the cell.
    EXPECT_GT(painted, 20) << "the value's picture is drawn in its cell";
}

TEST_F(MDBrowserColumns, ButtonsReachTheOwnerWithTheColumnsField) {
    Build(false, &rows);
    // On a dictionary column number 0 picks, 1 clears and 2 opens the details. Both numbers used
    // here go to DoDictLookup, while the buttons of FILE and REF go to DoCustomEditor.
    GridColumn("CATEGORY").OnButtonClick(0);
    GridColumn("CATEGORY").OnButtonClick(2);
    GridColumn("FILE").OnButtonClick(2);
    // REF's details button is its only one, so it reports number 0 where CATEGORY's reports 2.
    GridColumn("REF").OnButtonClick(0);
    // Stops the test on another count, because the loop below uses the number of clicks to index
    // the four expected entries.
    ASSERT_EQ(owner.clicks.size(), 4u);
    const struct {
        const char* kind;
        const char* field;
        int button;
    } expected[] = {
        {"dict", "CATEGORY", 0}, {"dict", "CATEGORY", 2}, {"editor", "FILE", 2}, {"editor", "REF", 0}};
    for (std::size_t i = 0; i < owner.clicks.size(); ++i) {
        EXPECT_EQ(owner.clicks[i].Kind, QString::fromLatin1(expected[i].kind)) << i;
        EXPECT_EQ(owner.clicks[i].Field, QString::fromLatin1(expected[i].field)) << i;
        EXPECT_EQ(owner.clicks[i].Button, expected[i].button) << i;
        EXPECT_TRUE(owner.clicks[i].SameDataSet) << i;
        EXPECT_FALSE(owner.clicks[i].ReadOnly) << i;
    }
}

TEST_F(MDBrowserColumns, LookupModeGetsPlainColumnsWithoutButtonsAndAReadOnlyGrid) {
    Build(true);
    EXPECT_EQ(GridColumn("REF").Kind, gckPlain) << "input with details is a plain column";
    EXPECT_EQ(GridColumn("CODE").Kind, gckPlain) << "the edit mask is the record form's";
    EXPECT_EQ(GridColumn("CODE").EditMask, QString());
    for (const char* name : {"REF", "CATEGORY", "EDITOR", "FILE"}) {
        EXPECT_TRUE(GridColumn(name).Buttons.empty()) << name;
        // Asks whether a handler is set at all; a lookup column must not keep one even with its
        // buttons gone.
        EXPECT_FALSE(bool(GridColumn(name).OnButtonClick)) << name;
    }
    EXPECT_TRUE(owner.editorItems.isEmpty());
    EXPECT_TRUE(quickFilter.isEmpty()) << "no master here";
    // Visibility by DictionaryOutput.
    EXPECT_TRUE(GridColumn("NOTE").Visible);
    // The reverse of normal mode, where NOTE is hidden and FILE shown.
    EXPECT_FALSE(GridColumn("FILE").Visible);
    EXPECT_FALSE(grid.EditingEnabled());
    EXPECT_TRUE(grid.AutoSearch());
    EXPECT_TRUE(grid.InvertSelect());
    // The rows are locked as well as the grid, so an edit that goes round the grid is refused too.
    EXPECT_TRUE(rows.ReadOnly());
}

TEST_F(MDBrowserColumns, ANodeWithoutColumnsShowsEveryFieldOfItsRowsButADictionaryDoesNot) {
    node->Columns()->Clear();
    Build(false, &rows);
    // Must hold before the loop, which uses one index for the columns and the fields.
    ASSERT_EQ(grid.ColumnCount(), rows.FieldCount()) << "the overview shows the rows' fields";
    for (int i = 0; i < rows.FieldCount(); ++i)
        EXPECT_EQ(grid.Column(i).FieldName, rows.Fields(i)->FieldName()) << i;
    const int name = grid.ColumnOfField(Q("NAME"));
    EXPECT_EQ(grid.model()->index(0, name).data().toString(), Q("Чай"));
    EXPECT_GT(grid.columnWidth(name), 0);

    // The dictionary's caller shows the looked-up names in their place (the dictionary form).
    grid.ClearColumns();
    // The columns were cleared just before, so a count of 0 proves that the dictionary build adds
    // none of its own.
    Build(true);
    EXPECT_EQ(grid.ColumnCount(), 0);
}

TEST_F(MDBrowserColumns, BandsGoByCaptionIgnoringCaseAndSummariesToFooterAndGroupRows) {
    Build(false, &rows);
    // Bands are made in column order: PRICE makes band 1, QTY band 2, and TOTAL, which comes last,
    // finds band 1 again. The spelling met first stays as the caption.
    ASSERT_EQ(grid.Bands().size(), 3u) << "band 0, \"Цены\" made once, \"Склад\"";
    EXPECT_EQ(grid.Bands()[1].Caption, Q("Цены"));
    EXPECT_EQ(grid.Bands()[2].Caption, Q("Склад"));
    EXPECT_EQ(GridColumn("PRICE").BandIndex, 1);
    EXPECT_EQ(GridColumn("TOTAL").BandIndex, 1) << "\"цены\" joins \"Цены\"";
    EXPECT_EQ(GridColumn("QTY").BandIndex, 2);
    EXPECT_EQ(GridColumn("NAME").BandIndex, 0);
    EXPECT_TRUE(grid.ShowBands());

    EXPECT_EQ(GridColumn("PRICE").FooterKind, dskSum);
    EXPECT_EQ(GridColumn("PRICE").SummaryField, Q("PRICE"));
    EXPECT_EQ(GridColumn("PRICE").SummaryFormat, Q("0.00"));
    // A summary shown in the group row's text still appears in the footer; the flag moves only the
    // group's part.
    EXPECT_EQ(GridColumn("QTY").FooterKind, dskCount);
    // ASSERT guards the indexing below. The entries follow the columns that have a summary, PRICE
    // before QTY.
    ASSERT_EQ(grid.SummaryGroup().size(), 2u);
    EXPECT_EQ(grid.SummaryGroup()[0].FieldName, Q("PRICE"));
    EXPECT_EQ(grid.SummaryGroup()[0].Kind, dskSum);
    EXPECT_EQ(grid.SummaryGroup()[0].ColumnField, Q("PRICE")) << "under its column";
    EXPECT_EQ(grid.SummaryGroup()[1].FieldName, Q("QTY"));
    EXPECT_EQ(grid.SummaryGroup()[1].ColumnField, QString()) << "in the text of the group row";

    // Built again, nothing doubles.
    Build(false, &rows);
    EXPECT_EQ(grid.Bands().size(), 3u);
    EXPECT_EQ(grid.SummaryGroup().size(), 2u);
}

TEST_F(MDBrowserColumns, TheQuickFilterListsTheMastersShownTextColumns) {
    // CODE is a text column and would be listed, so hiding it shows that the list leaves hidden
    // columns out.
    Column("CODE")->SetHidden(true);
    Build(false, &rows);
    // Six fields are strings; without CODE five remain. UNIT counts as text although its cells
    // show pictures.
    EXPECT_EQ(quickFilter,
              (QStringList{Q("name=NAME"), Q("ref=REF"), Q("unit=UNIT"), Q("editor=EDITOR"), Q("file=FILE")}))
        << "hidden, numeric, date, memo and picture columns are not listed";
    // Build only appends, so the five entries of the first build would otherwise make the check
    // for an empty list fail.
    quickFilter.clear();
    // Never opened: what matters is that its address is not that of the grid's rows.
    TQzADOClientDataSet master;
    Build(false, &master);
    EXPECT_TRUE(quickFilter.isEmpty()) << "a linked grid's columns are not the master's";
}

TEST_F(MDBrowserColumns, ACheckColumnOverAnIntegerFieldStoresOneAndZero) {
    Build(false, &rows);
    const int active = grid.ColumnOfField(Q("ACTIVE"));
    // The values are kept as text, while the field they go into is an integer; the reads below
    // show the conversion.
    EXPECT_EQ(grid.Column(active).ValueChecked, Q("1"));
    EXPECT_EQ(grid.Column(active).ValueUnchecked, Q("0"));
    const QModelIndex cell = grid.Model()->index(0, active);
    // Goes through the model with the check state role, the way a Qt view toggles a check box. The
    // row is then in edit, so a Post follows each change.
    ASSERT_TRUE(grid.Model()->setData(cell, Qt::Checked, Qt::CheckStateRole));
    rows.Post();
    EXPECT_EQ(rows.FieldByName(Q("ACTIVE"))->AsInteger(), 1);
    ASSERT_TRUE(grid.Model()->setData(cell, Qt::Unchecked, Qt::CheckStateRole));
    rows.Post();
    EXPECT_EQ(rows.FieldByName(Q("ACTIVE"))->AsInteger(), 0);
}

TEST_F(MDBrowserColumns, ALookupGridOverAViewNodeTakesTheViewsColumns) {
    auto* view = static_cast<TMDViewNode*>(
        catalog.GetRootNode()->AddDocumentNode(nullptr, &TMDViewNode::StaticClass(), Q("Отчёт"), QString()));
    view->SetID(ReportID);
    auto* caption = static_cast<TMDViewColumnItem*>(view->Columns()->Add());
    // The view describes one column only, which lets the test compare a described column with one
    // that is not.
    caption->SetName(Q("NAME"));
    caption->SetCaption(Q("Товар в отчёте"));
    TMDGridFieldsContext context;
    // The table node is still given, yet the id passed to the call is the view's. The captions
    // below show that the id decides.
    context.FromNode = node;
    UpdateMDGridFields(owner, ReportID, &rows, &grid, true, context);
    const int name = grid.ColumnOfField(Q("NAME"));
    ASSERT_GE(name, 0);
    EXPECT_EQ(grid.Column(name).Caption, Q("Товар в отчёте"));
    // CODE still gets a grid column from the rows. Its caption is empty although the table node in
    // the context has "code" for it.
    EXPECT_EQ(grid.Column(grid.ColumnOfField(Q("CODE"))).Caption, QString()) << "no table node's caption";
    EXPECT_TRUE(owner.editorItems.isEmpty());

    // Asked again (another dictionary over the same grid), the grid is prepared afresh.
    caption->SetCaption(Q("Наименование"));
    UpdateMDGridFields(owner, ReportID, &rows, &grid, true, context);
    EXPECT_EQ(grid.Column(grid.ColumnOfField(Q("NAME"))).Caption, Q("Наименование"));
    // A view node in normal mode, or a node that is no table, builds nothing.
    grid.ClearColumns();
    // Cleared first, so that a count of 0 shows the call added nothing, not that old columns were
    // kept.
    UpdateMDGridFields(owner, ReportID, &rows, &grid, false, context);
    EXPECT_EQ(grid.ColumnCount(), 0);
}

TEST_F(MDBrowserColumns, TheColsListShowsAndCaptionsColumns) {
    // An empty list shows every column; a filled one shows those it names as "field=caption",
    // compared without case. In the last case NAME is not listed: it is not shown, yet its caption
    // is still its own.
    const struct {
        QStringList list;
        bool shown;
        const char* caption;
    } cases[] = {
        {{}, true, "name"},
        {{Q("NAME=Наименование")}, true, "Наименование"},
        {{Q("name=")}, true, "name"}, // an empty caption keeps the column's own
        {{Q("NAME")}, false, "name"}, // without "=" it names nothing
        {{Q("CODE=Код"), Q("PRICE")}, false, "name"},
    };
    for (const auto& c : cases) {
        // The list joined by semicolons names the failing case in the message.
        EXPECT_EQ(CheckVisCond(c.list, *Column("NAME")), c.shown) << c.list.join(u';').toStdString();
        EXPECT_EQ(GetColCaption(c.list, *Column("NAME")), Q(c.caption)) << c.list.join(u';').toStdString();
    }
}

// A format Qt has no writer for leaves the result empty.
QByteArray Encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

TEST_F(MDBrowserColumns, PicturesAreToldByTheirFirstBytesAndShortOrDamagedOnesShowNothing) {
    QImage red(8, 8, QImage::Format_RGB32);
    red.fill(Qt::red);
    const QByteArray jpeg = Encoded(red, "JPG");
    const QByteArray png = Encoded(red, "PNG");
    QByteArray metafile(22, '\0');
    // Written in little-endian order whatever the machine, so the block begins with the bytes D7
    // CD C6 9A and the rest stays zero.
    qToLittleEndian<quint32>(0x9AC6CDD7u, metafile.data());
    // Six bytes are just enough to be told as an icon; the case cut to five bytes falls back to
    // the default.
    const QByteArray icon = QByteArray::fromHex("000001000100");
    // The text case takes four bytes as Latin-1, one character for each byte, so a picture held in
    // a string value is told in the same way.
    const struct {
        const char* what;
        Variant value;
        QString graphicClass;
    } cases[] = {
        {"jpeg", Variant::FromBytes(jpeg), gcJpeg},
        {"icon", Variant::FromBytes(icon), gcIcon},
        {"metafile", Variant::FromBytes(metafile), gcMetafile},
        {"png", Variant::FromBytes(png), QStringLiteral("default")},
        {"one byte", Variant::FromBytes(QByteArray(1, '\xFF')), QStringLiteral("default")},
        {"jpeg text", Variant(QString::fromLatin1(jpeg.left(4))), gcJpeg},
        {"icon cut to five bytes", Variant::FromBytes(icon.left(5)), QStringLiteral("default")},
        {"null", Variant::Null(), QStringLiteral("default")},
        {"number", Variant(42), QStringLiteral("default")},
    };
    for (const auto& c : cases) {
        // Set before each call, because the function leaves the class alone when it does not know
        // the bytes. PNG counts among these and is left to the default reader.
        QString graphicClass = QStringLiteral("default");
        GetGraphicClassByValue(c.value, graphicClass);
        EXPECT_EQ(graphicClass, c.graphicClass) << c.what;
    }
    EXPECT_FALSE(LoadGraphicOfClass(jpeg, gcJpeg).isNull());
    EXPECT_FALSE(LoadGraphicOfClass(png, QString()).isNull()) << "the default reads any format";
    // A third of the bytes still begins like a JPEG, so the class is right and it is the loading
    // that has to give up.
    EXPECT_TRUE(LoadGraphicOfClass(jpeg.left(jpeg.size() / 3), gcJpeg).isNull())
        << "a cut JPEG shows nothing";
    EXPECT_TRUE(LoadGraphicOfClass(icon, gcIcon).isNull()) << "an icon file without its pictures";
    EXPECT_FALSE(LoadGraphicOfClass(metafile, gcMetafile).isNull()) << "the placeholder";

    // The grid draws every one of them (and an empty cell) without tripping.
    Build(false, &rows);
    // Row 0 is the fixture's and has no picture, so these become rows 1 to 6: JPEG, PNG, metafile,
    // icon, cut JPEG, empty. The row numbers in the checks below rest on this order.
    for (const QByteArray& bytes : {jpeg, png, metafile, icon, jpeg.left(7), QByteArray()}) {
        rows.Append();
        // For the empty entry the field is not set at all, which gives a cell without a value.
        if (!bytes.isEmpty()) rows.FieldByName(Q("PHOTO"))->SetValue(Variant::FromBytes(bytes));
        rows.Post();
    }
    // Large enough to bring the PHOTO column and all seven rows into the viewport before it is
    // grabbed.
    grid.resize(2000, 400);
    const int photo = grid.ColumnOfField(Q("PHOTO"));
    const QImage shot = grid.viewport()->grab().toImage();
    // Counts the pixels of one PHOTO cell that pass the given test, so each check names a row and
    // a colour.
    const auto count = [&](int row, const std::function<bool(const QColor&)>& wanted) {
        const QRect cell = grid.visualRect(grid.Model()->index(row, photo));
        int found = 0;
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x <= cell.right(); ++x)
                if (wanted(shot.pixelColor(x, y))) ++found;
        return found;
    };
    // A range and not pure red, because JPEG coding and scaling shift the colours a little.
    const auto reddish = [](const QColor& c) { return c.red() > 180 && c.green() < 80 && c.blue() < 80; };
    const auto sky = [](const QColor& c) { return c.blue() > 200 && c.red() < 170 && c.green() > 140; };
    // The picture has 8 x 8 = 64 pixels, so more than ten red ones can't come from a stray edge.
    EXPECT_GT(count(1, reddish), 10) << "the JPEG is drawn";
    EXPECT_GT(count(2, reddish), 10) << "the PNG is drawn by the default class";
    EXPECT_GT(count(3, sky), 3) << "the metafile shows its placeholder";
    EXPECT_EQ(count(5, reddish), 0) << "a cut JPEG shows nothing";
}

} // namespace
