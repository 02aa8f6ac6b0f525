// The view wrappers as view nodes keep them: every kind through a node's blob and back, their
// stored rules, the framed "Data" of the stream wrappers and its damaged forms, what they give
// the view controls, and the view parameters in the dictionaries of both report kinds.

#include "viewrun/UserRepClasses.h"
#include "viewrun/XLReport.h"

#include <clientkit/QzChartEx.h>
#include <catalog/QzContents.h>
#include <corelib/Filer.h>
#include <corelib/QzParams.h>
#include <pivotlib/QzDCubeFieldItems.h>
#include <reports/BandReport.h>

#include <gtest/gtest.h>

#include <QBuffer>
#include <QtEndian>
#include <functional>

namespace {

// Takes the view wrappers through the storage a view node gives them and then into the controls
// and reports they describe. Blob turns a wrapper into bytes, NodeRecord sets such bytes into a
// serialised node, and ReadBlob reads that node and has it create the wrapper again, so a round
// trip can be judged by comparing bytes. The wrapper classes are registered before the suite's
// first test and withdrawn after its last. Later tests cover the text form of components, form
// names in dataset references, and view parameters in both report dictionaries.
class ViewWrappers : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegisterViewWrapperClasses(); }
    static void TearDownTestSuite() { UnregisterViewWrapperClasses(); }
};

// Goes through a temporary node, so the bytes are what a catalog node would hold and not merely
// the component's own stream.
QByteArray Blob(const TCustomReportWrapper& wrapper) {
    TQzReportNode node;
    node.WriteWrapper(&wrapper);
    return node.GetWrapperData();
}

// The node record of a view holding the blob, as the catalog stores it.
QByteArray NodeRecord(const QByteArray& blob) {
    TQzReportNode node;
    // Reserves a blob of the right size, so that the record is written with a matching length
    // before the real bytes are put in.
    node.RecreateWrapperData(quint32(blob.size()));
    TWriter writer;
    node.WriteNode(writer);
    QByteArray record = writer.Data();
    // The zero bytes of the blob are the record's last bytes before the links collection.
    const qsizetype at = record.size() - blob.size() - 2;
    // The replacement is as long as what it covers, so nothing else in the record moves. With a
    // 100-byte record and a 30-byte blob it covers bytes 68 to 97 and leaves the last two.
    record.replace(at, blob.size(), blob);
    return record;
}

// The wrapper of a view node read from its record.
TComponentPtr<TCustomReportWrapper> ReadBlob(const QByteArray& blob) {
    TQzReportNode node;
    TReader reader(NodeRecord(blob));
    node.ReadNode(reader, ContentsVersion::Current);
    // Checked before the wrapper is created, so a fault in the record is not mistaken for one in
    // the wrapper.
    EXPECT_EQ(node.GetWrapperData(), blob);
    // Here the blob is first parsed: damaged bytes pass through ReadNode and throw EReadError from
    // this call.
    return node.ReadWrapper();
}

// A wrapper of each kind with settings off their defaults.
std::vector<std::pair<const char*, std::function<std::unique_ptr<TCustomReportWrapper>()>>> Kinds() {
    // Factories and not finished wrappers, because an initializer list copies its elements and a
    // unique_ptr cannot be copied. The first half of each pair names the kind in failure messages.
    return {
        {"pivot",
         [] {
             auto w = std::make_unique<TQzDCubeWrapper>();
             TQzDCubeFieldItem* item = w->FieldItems()->Add();
             // Set through the published property by name, which is the way a stream reader
             // reaches it as well.
             SetPropValue(*item, QStringLiteral("FieldName"), Variant(QStringLiteral("CUSTOMER")));
             // A second item left at its defaults, so the round trip also covers an item with
             // nothing set.
             w->FieldItems()->Add();
             return std::unique_ptr<TCustomReportWrapper>(std::move(w));
         }},
        {"chart",
         [] {
             auto w = std::make_unique<TQzChartWrapper>();
             w->DataFields()->SetSourceProp(TQzChartWrapperDataFields::Labels, QStringLiteral("КАТЕГОРИЯ"));
             w->DataFields()->SetSourceProp(TQzChartWrapperDataFields::YValues, QStringLiteral("SUMMA"));
             w->SetGanttPeriod(2.5);
             w->Marks()->SetVisible(false);
             w->SetStyle(styPie);
             w->SetMultiBar(2);
             w->SetView3D(false);
             w->SetColor(clRed);
             w->SetLineWidth(3);
             // Asking for the linked item creates it, so the stored chart has a nested collection
             // with one entry.
             w->GetLinkedItem()->SetCaption(QStringLiteral("Заказы категории"));
             return std::unique_ptr<TCustomReportWrapper>(std::move(w));
         }},
        {"band report",
         [] {
             auto w = std::make_unique<TQzFastReportWrapper>();
             TfrReport report;
             report.Title = QStringLiteral("Заказы");
             report.AddPage();
             // The band wrapper is handed the saved bytes of a report, while the spreadsheet
             // wrapper below takes the report component itself.
             w->SetData(report.SaveToBytes());
             return std::unique_ptr<TCustomReportWrapper>(std::move(w));
         }},
        {"spreadsheet report",
         [] {
             auto w = std::make_unique<TXLReportWrapper>();
             TxlReport report;
             report.SetXLSTemplate(QStringLiteral("Заказы.xlsx"));
             TxlDataSource* source = report.DataSources()->Add();
             source->SetDataSet(QStringLiteral("Orders"));
             source->SetAlias(QStringLiteral("Orders"));
             source->SetRange(QStringLiteral("A3:D3"));
             // The report is local, so the wrapper has to have its contents in stored form by the
             // time the factory returns.
             w->Assign(report);
             return std::unique_ptr<TCustomReportWrapper>(std::move(w));
         }},
        {"organisation chart",
         [] {
             auto w = std::make_unique<TQzOrgChartWrapper>();
             w->SetKeyField(QStringLiteral("ID"));
             w->SetParentField(QStringLiteral("PARENT_ID"));
             w->SetTextField(QStringLiteral("NAME"));
             // The colour and shape are stored because no colour or shape field is named; naming
             // one would leave them out of the blob.
             w->SetNodeColor(clBlue);
             w->SetShape(shEllipse);
             w->SetTextAlign(cwaLeft);
             // Options are a bit set indexed by the enumerators. The shifts bind tighter than the
             // bar, so this sets exactly two bits.
             w->SetOptions(1u << ocwZoom | 1u << ocwWrap);
             return std::unique_ptr<TCustomReportWrapper>(std::move(w));
         }},
    };
}

TEST_F(ViewWrappers, EveryKindRoundTripsThroughANodeBlobByteEqual) {
    for (const auto& [kind, make] : Kinds()) {
        const std::unique_ptr<TCustomReportWrapper> wrapper = make();
        const QByteArray blob = Blob(*wrapper);
        ASSERT_FALSE(blob.isEmpty()) << kind;
        TComponentPtr<TCustomReportWrapper> read = ReadBlob(blob);
        ASSERT_TRUE(read) << kind;
        EXPECT_EQ(read->ClassName(), wrapper->ClassName()) << kind;
        // Comparing bytes covers all that is stored, including properties that have no check of
        // their own here.
        EXPECT_EQ(Blob(*read), blob) << kind;
        // A copy through Assign writes the same too.
        TComponentPtr<TCustomReportWrapper> copy(
            static_cast<TCustomReportWrapper*>(static_cast<TComponent*>(ClassInfoOf(*wrapper)->Create().release())));
        // The copy was created from the wrapper's class information, so the loop needs no
        // knowledge of the concrete kind, and the assignment is between two objects of one class.
        copy->Assign(*read);
        EXPECT_EQ(Blob(*copy), blob) << kind;
    }
}

TEST_F(ViewWrappers, DefaultsAreLeftOutAndStoredRulesHold) {
    const QByteArray chart = Blob(TQzChartWrapper());
    EXPECT_TRUE(chart.contains("LineWidth")); // an integer without a default is always written
    // Looks for the names in the raw bytes, which works because the stream holds property names as
    // plain text.
    for (const char* name : {"View3D", "ViewToolbar", "Color", "GanttPeriod", "Style", "MultiBar", "MultiArea"})
        EXPECT_FALSE(chart.contains(name)) << name;

    // Property names go with their length byte: "NodeColor" is not "NodeColorField".
    const QByteArray nodeColor("\x09NodeColor"), shape("\x05Shape");
    // The fixed colour and shape are off their defaults, so both are written as long as no field
    // is named for them.
    TQzOrgChartWrapper org;
    org.SetNodeColor(clRed);
    org.SetShape(shDiamond);
    EXPECT_TRUE(Blob(org).contains(nodeColor));
    EXPECT_TRUE(Blob(org).contains(shape));
    org.SetNodeColorField(QStringLiteral("COLOR"));
    org.SetShapeField(QStringLiteral("SHAPE"));
    // Same object with the fixed values still set; naming the two fields is enough to keep those
    // values out of the blob.
    const QByteArray withFields = Blob(org);
    EXPECT_FALSE(withFields.contains(nodeColor));
    EXPECT_FALSE(withFields.contains(shape));
    TComponentPtr<TCustomReportWrapper> read = ReadBlob(withFields);
    auto* back = static_cast<TQzOrgChartWrapper*>(read.get());
    // The fixed values did not survive the trip: the wrapper read back has the defaults, along
    // with the field names.
    EXPECT_EQ(back->NodeColor(), clDefault);
    EXPECT_EQ(back->Shape(), shRectangle);
    EXPECT_EQ(back->NodeColorField(), QStringLiteral("COLOR"));
}

TEST_F(ViewWrappers, StreamDataIsFramedAndAnEmptyOneIsNotWritten) {
    TXLReportWrapper empty;
    const QByteArray emptyBlob = Blob(empty);
    // With no data the property is left out altogether and not written as a zero length.
    EXPECT_FALSE(emptyBlob.contains("Data"));
    TComponentPtr<TCustomReportWrapper> read = ReadBlob(emptyBlob);
    EXPECT_TRUE(static_cast<TXLReportWrapper*>(read.get())->Data().isEmpty());
    TxlReport report;
    // Set beforehand to show that assigning an empty wrapper leaves the report's contents alone
    // and does not clear them.
    report.SetXLSTemplate(QStringLiteral("как было.xlsx"));
    report.Assign(*read);
    EXPECT_EQ(report.XLSTemplate(), QStringLiteral("как было.xlsx"));

    // "Data": 8-byte little-endian length, then the bytes; readable by the other stream class.
    TQzFastReportWrapper band;
    // Two control bytes and six letters make eight. The size is given explicitly so that the bytes
    // are taken as data and not as a terminated string.
    band.SetData(QByteArray("\x01\x02layout", 8));
    const QByteArray blob = Blob(band);
    QByteArray framed(8, '\0');
    // Written over eight zero bytes, the length becomes 08 followed by seven zeros.
    qToLittleEndian<qint64>(8, framed.data());
    EXPECT_TRUE(blob.contains(QByteArray(framed + QByteArray("\x01\x02layout", 8))));
    TXLReportWrapper other;
    // A writable copy, as QBuffer works on a non-const array, and one that has to outlive the
    // buffer.
    QByteArray bytes = blob;
    QBuffer stream(&bytes);
    stream.open(QIODevice::ReadOnly);
    // Reads into an object that already exists, so the class named in the stream does not have to
    // be the object's own.
    ReadComponentFromStream(stream, other);
    EXPECT_EQ(other.Data(), band.Data());
}

TEST_F(ViewWrappers, ADamagedDataLengthIsAnErrorAndTheNodeKeepsItsBlob) {
    TQzFastReportWrapper band;
    band.SetData(QByteArray("payload"));
    const QByteArray blob = Blob(band);
    // Finds the length prefix of the seven-byte payload. The explicit size is needed because the
    // pattern contains zero bytes.
    const qsizetype at = blob.indexOf(QByteArray("\x07\0\0\0\0\0\0\0", 8));
    // A missing pattern gives -1, and the loop below would then write in front of the array.
    ASSERT_GT(at, 0);
    // The true length is 7, so the first two are off by one in each direction; 6 would leave a
    // stray byte after the data.
    const std::vector<std::pair<const char*, qint64>> lengths = {
        {"beyond the bytes", 8}, {"short of them", 6}, {"negative", -1}, {"huge", qint64(1) << 62}};
    for (const auto& [what, length] : lengths) {
        // Each case starts again from the intact blob. The length is overwritten in place, so the
        // blob's own size stays right and only the inner frame is wrong.
        QByteArray damaged = blob;
        qToLittleEndian<qint64>(length, damaged.data() + at);
        TQzReportNode node;
        TReader reader(NodeRecord(damaged));
        // Reading the node succeeds, since the blob is carried as plain bytes until the wrapper is
        // asked for.
        node.ReadNode(reader, ContentsVersion::Current);
        EXPECT_THROW(node.ReadWrapper(), EReadError) << what;
        // The node still holds the damaged bytes after the failure, so writing it back would not
        // lose them.
        EXPECT_EQ(node.GetWrapperData(), damaged) << what;
    }
    // The other kind of damage: the length is intact but the stream ends five bytes early.
    EXPECT_THROW(ReadBlob(blob.left(blob.size() - 5)), EReadError);
}

TEST_F(ViewWrappers, WrappersShapeTheirControls) {
    TQzChartWrapper chart;
    chart.DataFields()->SetSourceProp(TQzChartWrapperDataFields::Labels, QStringLiteral("NAME"));
    chart.SetStyle(styBar);
    chart.SetMultiBar(mbStacked);
    chart.SetLineWidth(4);
    chart.SetView3D(false);
    TQzChartTemplates templates;
    chart.AssignToChart(templates);
    // Filling an empty set of templates makes one, and the lines below depend on it.
    ASSERT_EQ(templates.Templates().Count(), 1);
    const TQzChartTemplatesItem& item = *templates.Templates().Items(0);
    EXPECT_EQ(item.DataFields().GetSourceProp(TQzChartDataFields::Labels), QStringLiteral("NAME"));
    EXPECT_EQ(item.Style(), styBar);
    EXPECT_EQ(item.MultiBar(), mbStacked);
    EXPECT_EQ(item.LineWidth(), 4);
    EXPECT_FALSE(item.View3D());
    // The period was never set on the wrapper and arrives as zero.
    EXPECT_DOUBLE_EQ(item.GanttPeriod(), 0);

    TQzOrgChartWrapper org;
    org.SetTextAlign(cwaRight);
    org.SetOptions(1u << ocwRotated | 1u << ocwVCenter);
    org.SetKeyField(QStringLiteral("ID"));
    TOrgChartControlSettings control;
    // Set before the assignment to show that the wrapper leaves this setting as it finds it.
    control.UpperCase = true;
    org.AssignToOrgChart(control);
    EXPECT_TRUE(control.Rotated);
    // An option missing from the set is switched off, so the assignment decides this flag both
    // ways.
    EXPECT_FALSE(control.Zoom);
    EXPECT_TRUE(control.VCenter);
    EXPECT_TRUE(control.UpperCase);
    EXPECT_EQ(control.Alignment, Qt::AlignRight);
    EXPECT_EQ(control.KeyField, QStringLiteral("ID"));
    // The wrapper's colour was left at its default, yet the control gets one it can paint with.
    EXPECT_TRUE(control.Color.isValid());

    // One link is made on first asking, not more.
    EXPECT_EQ(chart.LinkedItems()->Count(), 0);
    chart.GetLinkedItem();
    chart.GetLinkedItem();
    EXPECT_EQ(chart.LinkedItems()->Count(), 1);

    // Wrappers of different kinds: nothing; anything else: the assignment error.
    TQzDCubeWrapper pivot;
    // An item is added so that an assignment which wrongly cleared the collection would show in
    // the count.
    pivot.FieldItems()->Add();
    pivot.Assign(chart);
    EXPECT_EQ(pivot.FieldItems()->Count(), 1);
    TxlReport report;
    EXPECT_THROW(report.Assign(chart), EConvertError);
}

TEST_F(ViewWrappers, SpreadsheetReportReferencesLoseAndTakeTheirFormName) {
    TComponent editor;
    editor.SetName(QStringLiteral("frmEdit"));
    // The report is owned by the form component, whose name is the prefix its dataset references
    // carry. The owner also frees it.
    auto* report = new TxlReport(&editor);
    TxlDataSource* source = report->DataSources()->Add();
    // The prefix is in capitals while the form is frmEdit: it is recognised without regard to
    // case.
    source->SetDataSet(QStringLiteral("FRMEDIT.Orders"));
    source->SetAlias(QStringLiteral("Orders"));
    TXLReportWrapper wrapper;
    wrapper.Assign(*report);
    EXPECT_FALSE(wrapper.Data().contains("frmEdit"));
    EXPECT_EQ(source->DataSet(), QStringLiteral("FRMEDIT.Orders")) << "the report given stays as it is";

    TComponent view;
    view.SetName(QStringLiteral("frmView"));
    auto* target = new TxlReport(&view);
    target->Assign(wrapper);
    ASSERT_EQ(target->DataSources()->Count(), 1);
    // Assignment puts the new owner's name in front, so a reference saved under one form works
    // under another.
    EXPECT_EQ(target->DataSources()->GetItem(0)->DataSet(), QStringLiteral("frmView.Orders"));
    TxlReport alone;
    alone.Assign(wrapper);
    // A report without an owner has no name to add and keeps the bare dataset name.
    EXPECT_EQ(alone.DataSources()->GetItem(0)->DataSet(), QStringLiteral("Orders"));
}

// The text form of a component reads back into the same stream; an edited text is what the
// component then holds; a malformed one is the parser's error and the component keeps its values.
TEST_F(ViewWrappers, ComponentsGoToTextAndBack) {
    TxlReport report;
    report.SetName(QStringLiteral("xlReport"));
    report.SetXLSTemplate(QStringLiteral("Заказы.xlsx"));
    TxlDataSource* source = report.DataSources()->Add();
    source->SetDataSet(QStringLiteral("Orders"));
    // An apostrophe inside the value makes the text form double it, which the alias check below
    // relies on.
    source->SetAlias(QStringLiteral("O'Orders"));
    const QString text = ComponentToText(report);
    EXPECT_TRUE(text.startsWith(QStringLiteral("object xlReport: TxlReport\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("  XLSTemplate = 'Заказы.xlsx'\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("      DataSet = 'Orders'\n      Alias = 'O''Orders'\n")))
        << text.toStdString();

    TxlReport read;
    // Fills the component it is given and returns that same object, not a new one.
    EXPECT_EQ(&TextToComponent(text, read), &read);
    EXPECT_EQ(read.Name(), QStringLiteral("xlReport"));
    // Writing the text again and comparing covers the nested items as well as the properties.
    EXPECT_EQ(ComponentToText(read), text);

    QString edited = text;
    // The quoted search text is also the tail of the literal 'O''Orders', so the alias changes too
    // and becomes 'O''Goods', which still parses.
    edited.replace(QStringLiteral("'Orders'"), QStringLiteral("'Goods'"));
    // The component is already filled; its data source is replaced by the one in the text, so item
    // 0 is the edited one.
    TextToComponent(edited, read);
    EXPECT_EQ(read.DataSources()->GetItem(0)->DataSet(), QStringLiteral("Goods"));
    // The text has no closing end, which the parser notices only after it has met a new template
    // name.
    EXPECT_THROW(TextToComponent(QStringLiteral("object xlReport: TxlReport\n  XLSTemplate = 'x.xlsx'\n"), read),
                 EParserError);
    // The new name was not applied, so a failed read does not leave the component half changed.
    EXPECT_EQ(read.XLSTemplate(), QStringLiteral("Заказы.xlsx"));
}

// Only the dataset names lose and take the form's name: a template named like the form keeps
// its name, and a damaged stored report leaves the target as it was.
TEST_F(ViewWrappers, SpreadsheetReportRewritesDataSetNamesOnly) {
    TComponent form;
    form.SetName(QStringLiteral("frmView"));
    auto* report = new TxlReport(&form);
    report->SetXLSTemplate(QStringLiteral("frmView.xlsx"));
    report->SetMultisheetAlias(QStringLiteral("frmView.Orders"));
    report->DataSources()->Add()->SetDataSet(QStringLiteral("frmView.Orders"));
    // A reference that starts with another name is stored whole and still takes the form's name on
    // the way back, giving "frmView.Other.Orders".
    report->DataSources()->Add()->SetDataSet(QStringLiteral("Other.Orders"));
    TXLReportWrapper wrapper;
    wrapper.Assign(*report);

    auto* target = new TxlReport(&form);
    // The target's own name is kept, although the stored report was read from another component.
    target->SetName(QStringLiteral("xlTarget"));
    target->Assign(wrapper);
    EXPECT_EQ(target->Name(), QStringLiteral("xlTarget"));
    EXPECT_EQ(target->XLSTemplate(), QStringLiteral("frmView.xlsx"));
    EXPECT_EQ(target->MultisheetAlias(), QStringLiteral("frmView.Orders"));
    ASSERT_EQ(target->DataSources()->Count(), 2);
    EXPECT_EQ(target->DataSources()->GetItem(0)->DataSet(), QStringLiteral("frmView.Orders"));
    EXPECT_EQ(target->DataSources()->GetItem(1)->DataSet(), QStringLiteral("frmView.Other.Orders"));

    TXLReportWrapper damaged;
    // Three bytes short, so the stored report breaks off near its end, after the parts before it
    // could have been read.
    damaged.SetData(wrapper.Data().left(wrapper.Data().size() - 3));
    EXPECT_THROW(target->Assign(damaged), EReadError);
    // The sources from the earlier assignment are still there: a stored report is taken over whole
    // or not at all.
    EXPECT_EQ(target->DataSources()->Count(), 2);
}

// Parameters of a view: a text with an apostrophe, a number, a hidden text, an interface and a
// date-less Null; display values for two of them.
void FillParams(TQzParams& params) {
    // Parameters are declared as text whatever value they hold, so the dictionaries have to go by
    // the value to tell a number from a string.
    auto add = [&](const QString& name, const QString& display, const Variant& value, TQzParamOptions options) {
        TQzParam* p = params.CreateParamEx(TFieldType::ftString, name, display, QString(), options, TParamType::ptInput);
        p->SetValue(value);
    };
    add(QStringLiteral("Client"), QStringLiteral("Клиент"), Variant(QStringLiteral("O'Brien")), 0);
    add(QStringLiteral("Year"), QStringLiteral("Год"), Variant(2026), 0);
    add(QStringLiteral("_Secret_"), QString(), Variant(QStringLiteral("скрыт")), poHidden);
    // An interface value has no text to show, and neither dictionary below has an entry for it.
    add(QStringLiteral("Link"), QString(), Variant::FromInterface(nullptr), 0);
}

TEST_F(ViewWrappers, ParamsDictionaryInBandAndSpreadsheetForms) {
    TQzParams params;
    FillParams(params);
    // Lines of name=text. Year replaces the text shown for that parameter, and Other matches no
    // parameter and is ignored.
    const QStringList display = {QStringLiteral("Year=две тысячи двадцать шестой"), QStringLiteral("Other=x")};

    TfrReport band;
    // A leading space marks a category heading in the dictionary. These two entries stand for the
    // report's own and must outlast the view's.
    band.Variables().Set(QStringLiteral(" Прочее"), Variant(QString()));
    band.Variables().Set(QStringLiteral("Own"), Variant(1));
    AddParamsToReportDict(band, params, display);
    // Values are written as expression literals: text is quoted with apostrophes doubled, while
    // the number 2026 stays bare. Each parameter gives a value and a caption, the hidden one
    // included, and the list at the end uses the display name or, where there is none, the
    // parameter's name.
    const std::vector<std::pair<QString, Variant>> bandExpected = {
        {QStringLiteral(" Прочее"), Variant(QString())},
        {QStringLiteral("Own"), Variant(1)},
        {QStringLiteral(" Параметры представления"), Variant(QString())},
        {QStringLiteral("Client"), Variant(QStringLiteral("'O''Brien'"))},
        {QStringLiteral("Client_Caption"), Variant(QStringLiteral("'O''Brien'"))},
        {QStringLiteral("Year"), Variant(2026)},
        {QStringLiteral("Year_Caption"), Variant(QStringLiteral("'две тысячи двадцать шестой'"))},
        {QStringLiteral("_Secret_"), Variant(QStringLiteral("'скрыт'"))},
        {QStringLiteral("_Secret__Caption"), Variant(QStringLiteral("'скрыт'"))},
        {QStringLiteral("Params List"),
         Variant(QStringLiteral("'Клиент: O''Brien\nГод: две тысячи двадцать шестой\n_Secret_: скрыт'"))},
    };
    ASSERT_EQ(band.Variables().Count(), int(bandExpected.size()));
    for (int i = 0; i < band.Variables().Count(); ++i) {
        EXPECT_EQ(band.Variables().Name(i), bandExpected[size_t(i)].first) << i;
        // Compared as text, so a difference in variant type alone would not show.
        EXPECT_EQ(band.Variables().Value(i).ToString(), bandExpected[size_t(i)].second.ToString()) << i;
    }
    // The caption literal evaluates to the caption itself.
    ASSERT_TRUE(band.Variables().Contains(QStringLiteral("Client_Caption")));

    RemoveParamsFromReportDict(band);
    // Of the ten entries the heading, the six parameter entries and the list are removed, which
    // leaves the report's own two.
    EXPECT_EQ(band.Variables().Count(), 2);
    EXPECT_EQ(band.Variables().Name(1), QStringLiteral("Own"));
    // Removing again finds nothing of the view's and changes nothing.
    RemoveParamsFromReportDict(band);
    EXPECT_EQ(band.Variables().Count(), 2);

    TxlReport xl;
    // Filling the spreadsheet report drops what was there before, so this name must not appear
    // below.
    xl.AddParam(QStringLiteral("Stale"), Variant(1));
    AddParamsToXLReport(xl, params, display);
    // Here the values are plain and not literals, so O'Brien keeps a single apostrophe. The hidden
    // parameter has a value but no caption and is left out of the list, which opens with an
    // apostrophe and has no line break at the end.
    const std::vector<std::pair<QString, QString>> xlExpected = {
        {QStringLiteral("Client"), QStringLiteral("O'Brien")},
        {QStringLiteral("Client_Caption"), QStringLiteral("O'Brien")},
        {QStringLiteral("Year"), QStringLiteral("2026")},
        {QStringLiteral("Year_Caption"), QStringLiteral("две тысячи двадцать шестой")},
        {QStringLiteral("_Secret_"), QStringLiteral("скрыт")},
        {QStringLiteral("ParamsList"), QStringLiteral("'Клиент: O'Brien\nГод: две тысячи двадцать шестой")},
    };
    ASSERT_EQ(xl.Params().size(), xlExpected.size());
    for (size_t i = 0; i < xlExpected.size(); ++i) {
        EXPECT_EQ(xl.Params()[i].first, xlExpected[i].first) << i;
        EXPECT_EQ(xl.Params()[i].second.ToString(), xlExpected[i].second) << i;
    }

    TQzParams none;
    TfrReport emptyBand;
    AddParamsToReportDict(emptyBand, none, {});
    // With no parameters the list is still there as an empty literal, so an expression that names
    // it can be evaluated.
    EXPECT_EQ(emptyBand.Variables().Get(QStringLiteral("Params List")).ToString(), QStringLiteral("''"));
    AddParamsToXLReport(xl, none, {});
    // The six earlier entries are gone and the list alone remains, empty and without its leading
    // apostrophe.
    ASSERT_EQ(xl.Params().size(), 1u);
    EXPECT_EQ(xl.Params()[0].second.ToString(), QString());
}

} // namespace
