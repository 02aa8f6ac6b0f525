/*
 * Keeps the settings of the report kinds a view can hold (pivot, chart, banded report,
 * spreadsheet, organisation chart) and moves them between wrappers and live controls. Each class
 * describes its properties in a static class info, and RegisterViewWrapperClasses hands the main
 * ones to the class registry. Settings are copied between wrappers by AssignTo, and reach a
 * control through methods such as AssignToChart or AssignToReport. The banded and spreadsheet
 * wrappers keep a whole report as bytes, streamed with a length in front. InitializeUserRepClasses
 * sets up the globals and the registration, and FinalizeUserRepClasses takes both away.
 */
#include "viewrun/UserRepClasses.h"

#include "ViewRunLog.h"
#include "viewrun/XLReport.h"

#include <clientkit/QzChartEx.h>
#include <corelib/ComponentText.h>
#include <corelib/ConsoleSettings.h>
#include <corelib/Filer.h>
#include <corelib/QzAppServerTree.h>
#include <pivotlib/QzDCube.h>
#include <pivotlib/QzDCubeFieldItems.h>
#include <reports/BandReport.h>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QPalette>
#include <QRegularExpression>
#include <QtEndian>

// ---------------------------------------------------------------- type informations

namespace {

// The type information is built on the first call and kept in a local static, so the reference
// stays valid for the class infos that use it. The names must stand in the order of the enum's
// values, because the properties deal in ordinals; a new style belongs at the end.
const TTypeInfo& ChartStyleInfo() {
    static const TTypeInfo info = EnumTypeInfo(
        QStringLiteral("TQzChartStyle"),
        {QStringLiteral("styLine"), QStringLiteral("styBar"), QStringLiteral("styPie"), QStringLiteral("styArea"),
         QStringLiteral("styGantt"), QStringLiteral("styHorBar")});
    return info;
}

const TTypeInfo& MultiAreaInfo() {
    static const TTypeInfo info = EnumTypeInfo(
        QStringLiteral("TMultiArea"), {QStringLiteral("maNone"), QStringLiteral("maStacked"), QStringLiteral("maStacked100")});
    return info;
}

const TTypeInfo& MultiBarInfo() {
    // The order matters to the chart's class info too, which gives its MultiBar default as the
    // bare number 1 and not by name.
    static const TTypeInfo info = EnumTypeInfo(QStringLiteral("TMultiBar"),
                                               {QStringLiteral("mbNone"), QStringLiteral("mbSide"), QStringLiteral("mbStacked"),
                                                QStringLiteral("mbStacked100"), QStringLiteral("mbSideAll")});
    return info;
}

const TTypeInfo& MarksStyleInfo() {
    static const TTypeInfo info =
        EnumTypeInfo(QStringLiteral("TSeriesMarksStyle"),
                     {QStringLiteral("smsValue"), QStringLiteral("smsPercent"), QStringLiteral("smsLabel"),
                      QStringLiteral("smsLabelPercent"), QStringLiteral("smsLabelValue"), QStringLiteral("smsLegend")});
    return info;
}

const TTypeInfo& TextAlignInfo() {
    // AssignToOrgChart indexes its alignment table with the same values, so a change of order here
    // has to be made there as well.
    static const TTypeInfo info = EnumTypeInfo(QStringLiteral("TQzOrgChartWrapperTextAlign"),
                                               {QStringLiteral("cwaLeft"), QStringLiteral("cwaCenter"), QStringLiteral("cwaRight")});
    return info;
}

const TTypeInfo& OrgOptionsInfo() {
    // A set, not an enum: several of these options can be on at once, and the empty set is the 0
    // given as the default of Options.
    static const TTypeInfo info = SetTypeInfo(
        QStringLiteral("TQzOrgChartWrapperOptions"),
        {QStringLiteral("ocwRotated"), QStringLiteral("ocwZoom"), QStringLiteral("ocwAnimate"), QStringLiteral("ocwFullExpand"),
         QStringLiteral("ocwRect3D"), QStringLiteral("ocwWrap"), QStringLiteral("ocwGrow"), QStringLiteral("ocwVCenter")});
    return info;
}

const TTypeInfo& ShapeInfo() {
    static const TTypeInfo info =
        EnumTypeInfo(QStringLiteral("TdxOcShape"), {QStringLiteral("shRectangle"), QStringLiteral("shRoundRect"),
                                                    QStringLiteral("shEllipse"), QStringLiteral("shDiamond")});
    return info;
}

// Size in bytes of the length written in front of stored report data; it has to match the qint64
// that DefineProperties converts.
constexpr qint64 cDataLengthSize = 8;

} // namespace

// ---------------------------------------------------------------- pivot

const TClassInfo& TQzDCubeWrapper::StaticClass() {
    using T = TQzDCubeWrapper;
    // FieldItems is read-only as a property because the wrapper owns that object for its whole
    // life: its contents may change, but the object is not replaced.
    static const TClassInfo info =
        TClassBuilder<T>(QStringLiteral("TQzDCubeWrapper"), &TCustomReportWrapper::StaticClass())
            .Creatable()
            .ReadOnly("FieldItems", ObjectTypeInfo(&TQzDCubeFieldItems::StaticClass()), &T::FieldItems)
            .Build();
    return info;
}

// The field items exist from construction on, so the other methods use them without a null test.
TQzDCubeWrapper::TQzDCubeWrapper(TComponent* owner)
    : TCustomReportWrapper(owner), m_fieldItems(std::make_unique<TQzDCubeFieldItems>()) {}

// Defined here, where TQzDCubeFieldItems is a complete type, as unique_ptr needs that to delete
// it.
TQzDCubeWrapper::~TQzDCubeWrapper() = default;

// Copies the contents into the wrapper's own object, so a reference got earlier from FieldItems
// stays valid.
void TQzDCubeWrapper::SetFieldItems(const TQzDCubeFieldItems& items) {
    m_fieldItems->Assign(items);
}

void TQzDCubeWrapper::Clear() {
    TCustomReportWrapper::Clear();
    m_fieldItems->Clear();
}

void TQzDCubeWrapper::AssignToCube(TQzDcube& cube) const {
    cube.SetFieldItems(*m_fieldItems);
}

// Another pivot wrapper takes a copy of the field items; a target of any other type is left to the
// base class. A live cube is filled by AssignToCube instead.
void TQzDCubeWrapper::AssignTo(TPersistent& dest) const {
    if (auto* wrapper = dynamic_cast<TQzDCubeWrapper*>(&dest)) return wrapper->SetFieldItems(*m_fieldItems);
    TCustomReportWrapper::AssignTo(dest);
}

// ---------------------------------------------------------------- chart parts

const TClassInfo& TQzChartWrapperDataFields::StaticClass() {
    using T = TQzChartWrapperDataFields;
    // The eight properties share one indexed getter and setter, so they are added in a loop inside
    // a lambda that still runs once only. The name given to the class info is TQzChartDataFields,
    // not the C++ class name.
    static const TClassInfo info = [] {
        TClassBuilder<T> builder(QStringLiteral("TQzChartDataFields"), &TPersistent::StaticClass());
        builder.Creatable();
        // A name's place here is its index in the source names: "Labels" is 0 and "YValues" is 4.
        // AssignToChart copies by the same index into the chart's own fields, so the order must
        // agree with both classes, and the list must hold Count names.
        static const char* const names[] = {"Labels", "EndValues", "NextTask", "XValues",
                                            "YValues", "Series", "ColorValues", "SeriesIdent"};
        // The index is captured by value: the accessors are called long after the loop variable is
        // gone.
        for (int i = 0; i < Count; ++i)
            builder.Property(QString::fromLatin1(names[i]), TypeInfoOf<QString>(),
                             [i](const T& o) { return o.GetSourceProp(i); },
                             [i](T& o, const QString& v) { o.SetSourceProp(i, v); });
        return builder.Build();
    }();
    return info;
}

// Copies all the names at once from an object of the same class; other sources go to the base
// class.
void TQzChartWrapperDataFields::Assign(const TPersistent& source) {
    if (auto* other = dynamic_cast<const TQzChartWrapperDataFields*>(&source)) {
        m_names = other->m_names;
        return;
    }
    TPersistent::Assign(source);
}

const TClassInfo& TQzChartWrapperMarks::StaticClass() {
    using T = TQzChartWrapperMarks;
    // Each Default belongs to the property just before it. It must equal what a newly made object
    // holds, or a property left out of a stream as default would come back with another value.
    static const TClassInfo info = TClassBuilder<T>(QStringLiteral("TQzChartMarks"), &TPersistent::StaticClass())
                                       .Creatable()
                                       .Property("Style", MarksStyleInfo(), &T::Style, &T::SetStyle)
                                       .Default(smsLabel)
                                       .Property("Visible", TypeInfoOf<bool>(), &T::Visible, &T::SetVisible)
                                       .Default(1)
                                       .Build();
    return info;
}

void TQzChartWrapperMarks::Assign(const TPersistent& source) {
    if (auto* other = dynamic_cast<const TQzChartWrapperMarks*>(&source)) {
        m_style = other->m_style;
        m_visible = other->m_visible;
        return;
    }
    TPersistent::Assign(source);
}

const TClassInfo& TQzChartWrapperLegend::StaticClass() {
    using T = TQzChartWrapperLegend;
    // The legend is shown by default and its check boxes are not; these values must agree with the
    // initial ones of the members.
    static const TClassInfo info = TClassBuilder<T>(QStringLiteral("TQzChartLegend"), &TPersistent::StaticClass())
                                       .Creatable()
                                       .Property("Visible", TypeInfoOf<bool>(), &T::Visible, &T::SetVisible)
                                       .Default(1)
                                       .Property("CheckBoxes", TypeInfoOf<bool>(), &T::CheckBoxes, &T::SetCheckBoxes)
                                       .Default(0)
                                       .Build();
    return info;
}

void TQzChartWrapperLegend::Assign(const TPersistent& source) {
    if (auto* other = dynamic_cast<const TQzChartWrapperLegend*>(&source)) {
        m_visible = other->m_visible;
        m_checkBoxes = other->m_checkBoxes;
        return;
    }
    TPersistent::Assign(source);
}

const TClassInfo& TQzChartLinkedItem::StaticClass() {
    // Adds no properties of its own: what a linked item publishes comes from TMDCustomEditor.
    static const TClassInfo info =
        TClassBuilder<TQzChartLinkedItem>(QStringLiteral("TQzChartLinkedItem"), &TMDCustomEditor::StaticClass())
            .Creatable()
            .Build();
    return info;
}

const TClassInfo& TQzOrgChartLinkedItem::StaticClass() {
    static const TClassInfo info =
        TClassBuilder<TQzOrgChartLinkedItem>(QStringLiteral("TQzOrgChartLinkedItem"), &TMDCustomEditor::StaticClass())
            .Creatable()
            .Build();
    return info;
}

const TClassInfo& TQzChartLinkedItems::StaticClass() {
    // Unlike the item class, the collection is not marked creatable. The chart wrapper makes it in
    // its constructor and publishes it as a read-only property.
    static const TClassInfo info =
        TClassBuilder<TQzChartLinkedItems>(QStringLiteral("TQzChartLinkedItems"), &TCustomLinkedItems::StaticClass())
            .Build();
    return info;
}

const TClassInfo& TQzOrgChartLinkedItems::StaticClass() {
    static const TClassInfo info =
        TClassBuilder<TQzOrgChartLinkedItems>(QStringLiteral("TQzOrgChartLinkedItems"), &TCustomLinkedItems::StaticClass())
            .Build();
    return info;
}

// ---------------------------------------------------------------- chart

const TClassInfo& TQzChartWrapper::StaticClass() {
    using T = TQzChartWrapper;
    // The parts with settings of their own (DataFields, Marks, Legend, LinkedItems) are read-only
    // object properties, so reading changes the objects the wrapper already owns. The plain values
    // have setters. A new setting also needs a line in AssignTo, and one in AssignToChart if the
    // chart is to show it.
    static const TClassInfo info =
        TClassBuilder<T>(QStringLiteral("TQzChartWrapper"), &TCustomReportWrapper::StaticClass())
            .Creatable()
            .ReadOnly("DataFields", ObjectTypeInfo(&TQzChartWrapperDataFields::StaticClass()), &T::DataFields)
            .Property("GanttPeriod", TypeInfoOf<double>(), &T::GanttPeriod, &T::SetGanttPeriod)
            .ReadOnly("Marks", ObjectTypeInfo(&TQzChartWrapperMarks::StaticClass()), &T::Marks)
            .Property("MultiArea", MultiAreaInfo(), &T::MultiArea, &T::SetMultiArea)
            .Default(0)
            .Property("MultiBar", MultiBarInfo(), &T::MultiBar, &T::SetMultiBar)
            .Default(1)
            .Property("Style", ChartStyleInfo(), &T::Style, &T::SetStyle)
            .Default(styLine)
            .ReadOnly("Legend", ObjectTypeInfo(&TQzChartWrapperLegend::StaticClass()), &T::Legend)
            .Property("View3D", TypeInfoOf<bool>(), &T::View3D, &T::SetView3D)
            .Default(1)
            .Property("ViewToolbar", TypeInfoOf<bool>(), &T::ViewToolbar, &T::SetViewToolbar)
            .Default(0)
            .ReadOnly("LinkedItems", ObjectTypeInfo(&TQzChartLinkedItems::StaticClass()), &T::LinkedItems)
            .Property("Color", ColorTypeInfo(), &T::Color, &T::SetColor)
            .Default(clDefault)
            .Property("LineWidth", TypeInfoOf<int>(), &T::LineWidth, &T::SetLineWidth)
            .Build();
    return info;
}

// All four parts are made here and are not null afterwards; AssignTo and AssignToChart dereference
// them without a test.
TQzChartWrapper::TQzChartWrapper(TComponent* owner)
    : TCustomReportWrapper(owner), m_dataFields(std::make_unique<TQzChartWrapperDataFields>()),
      m_marks(std::make_unique<TQzChartWrapperMarks>()), m_legend(std::make_unique<TQzChartWrapperLegend>()),
      m_linkedItems(std::make_unique<TQzChartLinkedItems>()) {}

TQzChartWrapper::~TQzChartWrapper() = default;

// Makes the first item when the collection is empty, so the call can change the wrapper but does
// not answer nothing. The item belongs to the collection and the caller must not delete it.
TQzChartLinkedItem* TQzChartWrapper::GetLinkedItem() {
    if (m_linkedItems->Count() == 0) m_linkedItems->Add();
    return m_linkedItems->GetItem(0);
}

// Overwrites the contents of the first item, adding it when there is none; further items are left
// alone.
void TQzChartWrapper::SetLinkedItem(const TQzChartLinkedItem& item) {
    GetLinkedItem()->Assign(item);
}

// Writes the settings into the first template of a live chart and leaves further templates as they
// are. The colour, the toolbar flag and the linked items are not passed on here.
void TQzChartWrapper::AssignToChart(TQzChartTemplates& templates) const {
    TQzChartTemplatesItems& items = templates.Templates();
    // An empty collection gets its first template now, because Items(0) is dereferenced on the
    // next line.
    if (items.Count() == 0) items.Add();
    TQzChartTemplatesItem& item = *items.Items(0);
    // Fields, marks and legend are each filled in a local object and then set as a whole, so the
    // item receives each group complete.
    TQzChartDataFields fields;
    for (int i = 0; i < TQzChartWrapperDataFields::Count; ++i) fields.SetSourceProp(i, m_dataFields->GetSourceProp(i));
    item.SetDataFields(fields);
    TQzChartMarks marks;
    // The wrapper has its own enums, converted by number here and for the styles below. Both sides
    // must therefore keep the same values in the same order.
    marks.SetStyle(TQzMarksStyle(m_marks->Style()));
    marks.SetVisible(m_marks->Visible());
    item.SetMarks(marks);
    item.SetStyle(TQzChartStyle(m_style));
    item.SetMultiArea(TQzMultiArea(m_multiArea));
    item.SetMultiBar(TQzMultiBar(m_multiBar));
    TQzChartLegend legend;
    legend.SetVisible(m_legend->Visible());
    legend.SetCheckBoxes(m_legend->CheckBoxes());
    item.SetLegend(legend);
    item.SetView3D(m_view3D);
    item.SetGanttPeriod(m_ganttPeriod);
    item.SetLineWidth(m_lineWidth);
    // Called after the last setter, so that the change is announced with all the settings in
    // place.
    item.Changed();
}

// Copies between two chart wrappers. Plain values are written straight to the members, while the
// owned parts go through setters that take a reference, since each wrapper holds its parts by
// unique_ptr and cannot share them. For a chart wrapper the inherited AssignTo is not called.
void TQzChartWrapper::AssignTo(TPersistent& dest) const {
    if (auto* other = dynamic_cast<TQzChartWrapper*>(&dest)) {
        other->SetDataFields(*m_dataFields);
        other->m_ganttPeriod = m_ganttPeriod;
        other->SetMarks(*m_marks);
        other->m_multiArea = m_multiArea;
        other->m_multiBar = m_multiBar;
        other->m_style = m_style;
        other->SetLegend(*m_legend);
        other->m_view3D = m_view3D;
        other->m_viewToolbar = m_viewToolbar;
        other->SetLinkedItems(*m_linkedItems);
        other->m_color = m_color;
        other->m_lineWidth = m_lineWidth;
        return;
    }
    TCustomReportWrapper::AssignTo(dest);
}

// ---------------------------------------------------------------- stream wrappers

const TClassInfo& TCustomCompStreamWrapper::StaticClass() {
    static const TClassInfo info = TClassBuilder<TCustomCompStreamWrapper>(QStringLiteral("TCustomCompStreamWrapper"),
                                                                           &TCustomReportWrapper::StaticClass())
                                       .Creatable()
                                       .Build();
    return info;
}

// Adds a binary property "Data" to the inherited ones: eight bytes of little-endian length, then
// the report itself. Three bytes of data, for example, make a value of eleven bytes that begins
// with 3 and seven zeros. The last argument tells the filer whether there is anything to write.
void TCustomCompStreamWrapper::DefineProperties(TFiler& filer) {
    TCustomReportWrapper::DefineProperties(filer);
    filer.DefineBinaryProperty(
        QStringLiteral("Data"),
        [this](QIODevice& stream) {
            // Emptied before any check, so damaged input leaves the wrapper without data rather
            // than with the report it held before.
            m_data.clear();
            const QByteArray bytes = stream.readAll();
            // Fewer than eight bytes cannot hold the length, and reading it would run past the end
            // of the buffer.
            if (bytes.size() < cDataLengthSize)
                throw EReadError(QStringLiteral("Данные представления повреждены: нет длины"));
            const qint64 length = qFromLittleEndian<qint64>(bytes.constData());
            // The length must match the rest exactly, so both a cut-off value and one with extra
            // bytes at the end are refused. With 20 bytes read, only a length of 12 passes.
            if (length < 0 || length != bytes.size() - cDataLengthSize)
                throw EReadError(QStringLiteral("Данные представления повреждены: длина %1 при %2 байтах")
                                     .arg(length)
                                     .arg(bytes.size() - cDataLengthSize));
            m_data = bytes.mid(cDataLengthSize);
        },
        [this](QIODevice& stream) {
            // The fixed little-endian form keeps the stored bytes the same on machines of either
            // byte order.
            char length[cDataLengthSize];
            qToLittleEndian<qint64>(m_data.size(), length);
            // A short write counts as a failure too: a length without all its bytes could not be
            // read back.
            if (stream.write(length, cDataLengthSize) != cDataLengthSize || stream.write(m_data) != m_data.size())
                throw EWriteError(QStringLiteral("Ошибка записи потока"));
        },
        !m_data.isEmpty());
}

// Works for the derived wrappers as well, since they keep their report in the same m_data. The
// byte array is implicitly shared, so the copy is cheap and later changes on one side do not reach
// the other.
void TCustomCompStreamWrapper::AssignTo(TPersistent& dest) const {
    if (auto* other = dynamic_cast<TCustomCompStreamWrapper*>(&dest)) {
        other->m_data = m_data;
        return;
    }
    TCustomReportWrapper::AssignTo(dest);
}

const TClassInfo& TQzFastReportWrapper::StaticClass() {
    static const TClassInfo info = TClassBuilder<TQzFastReportWrapper>(QStringLiteral("TQzFastReportWrapper"),
                                                                       &TCustomCompStreamWrapper::StaticClass())
                                       .Creatable()
                                       .Build();
    return info;
}

// Data() is the report alone: the length in front exists in the stream only and was taken off on
// reading.
void TQzFastReportWrapper::AssignToReport(TfrReport& report) const {
    report.LoadFromBytes(Data());
}

const TClassInfo& TXLReportWrapper::StaticClass() {
    static const TClassInfo info =
        TClassBuilder<TXLReportWrapper>(QStringLiteral("TXLReportWrapper"), &TCustomCompStreamWrapper::StaticClass())
            .Creatable()
            .Build();
    return info;
}

namespace {

// The text form of a spreadsheet report with the names of its sources' datasets rewritten:
// `removed` (a form's name and a full stop, ignoring case) taken off where a name begins with
// it, then `added` put in front of every name. Only dataset names are touched: a template or
// macro name that happens to contain the form's name stays as it is.
QString RewriteDataSetNames(const QString& text, const QString& removed, const QString& added) {
    // Multiline mode lets ^ match at the start of every line, not just of the text. The match ends
    // right after the opening quote, which is where the dataset name begins.
    static const QRegularExpression dataSetLine(QStringLiteral("^\\s*DataSet = '"),
                                                QRegularExpression::MultilineOption |
                                                    QRegularExpression::CaseInsensitiveOption);
    QString result;
    result.reserve(text.size() + added.size() * 4);
    // Position in the source up to which the text has been dealt with, whether copied or dropped.
    qsizetype copied = 0;
    for (QRegularExpressionMatchIterator it = dataSetLine.globalMatch(text); it.hasNext();) {
        // Taking the match also moves the iterator on, which is why the loop header has no step of
        // its own.
        const qsizetype nameStart = it.next().capturedEnd();
        result += QStringView(text).mid(copied, nameStart - copied);
        result += added;
        copied = nameStart;
        // Moving `copied` past the prefix drops it, because the next copy starts there. In
        // "DataSet = 'Form1.Sales'" the name starts at 11; with "Form1." removed, `copied` becomes
        // 17 and the result is "DataSet = 'Sales'".
        if (!removed.isEmpty() && QStringView(text).mid(nameStart).startsWith(removed, Qt::CaseInsensitive))
            copied += removed.size();
    }
    // The rest after the last name; when nothing matched, this is the whole text unchanged.
    result += QStringView(text).mid(copied);
    return result;
}

} // namespace

// Stores a live spreadsheet report as bytes. The name of the owning form is taken off the dataset
// names, so that AssignTo can later put the name of another form in its place. Sources that are no
// TxlReport go to the base class.
void TXLReportWrapper::Assign(const TPersistent& source) {
    auto* report = dynamic_cast<const TxlReport*>(&source);
    if (!report) return TCustomCompStreamWrapper::Assign(source);
    // The old report is dropped first: if writing the new one fails with an exception, the wrapper
    // is left empty and not with outdated data.
    SetData(QByteArray());
    const QString ownerName = report->Owner() ? report->Owner()->Name() : QString();
    // Without a named owner there is no prefix to take off, so the component is stored in binary
    // form directly, with no detour through text.
    if (ownerName.isEmpty()) {
        QBuffer stream;
        stream.open(QIODevice::WriteOnly);
        WriteComponentToStream(stream, *report);
        return SetData(stream.data());
    }
    // The names are rewritten in the text form and the result is turned back to binary, so Data()
    // has the same format on both paths. "Form1.Sales" in a report on Form1 is stored as "Sales".
    SetData(ObjectTextToBinary(RewriteDataSetNames(ComponentToText(*report), ownerName + u'.', QString())));
}

// The way back from Assign: fills a live report from the stored bytes and fits the dataset names
// to the form that owns it.
void TXLReportWrapper::AssignTo(TPersistent& dest) const {
    auto* report = dynamic_cast<TxlReport*>(&dest);
    if (!report) return TCustomCompStreamWrapper::AssignTo(dest);
    // With nothing stored the target keeps its settings; they are not cleared.
    if (Data().isEmpty()) return;
    // Read into a report of its own first: the target keeps its name and parameters, and stays
    // as it was when the stored report is damaged.
    TxlReport read;
    const QString ownerName = report->Owner() ? report->Owner()->Name() : QString();
    if (ownerName.isEmpty()) {
        // QBuffer wants a pointer to a byte array it could change, hence the local copy, which
        // must outlive the stream.
        QByteArray bytes = Data();
        QBuffer stream(&bytes);
        stream.open(QIODevice::ReadOnly);
        ReadComponentFromStream(stream, read);
    } else {
        // An empty `removed` takes nothing off, so the owner's name is put in front of every
        // stored name: "Sales" becomes "Form2.Sales" for a report on Form2.
        TextToComponent(RewriteDataSetNames(ObjectBinaryToText(Data()), QString(), ownerName + u'.'), read);
    }
    // Reached only when reading has succeeded. The properties are copied one by one, so a new one
    // that is to survive storing has to be added to this list.
    report->SetXLSTemplate(read.XLSTemplate());
    report->SetFirstSheet(read.FirstSheet());
    report->SetMultisheetAlias(read.MultisheetAlias());
    report->SetMultisheetField(read.MultisheetField());
    report->SetMacroBefore(read.MacroBefore());
    report->SetMacroAfter(read.MacroAfter());
    report->SetDataExportMode(read.DataExportMode());
    report->DataSources()->Assign(*read.DataSources());
}

// ---------------------------------------------------------------- text form of components

QString ComponentToText(const TComponent& component) {
    // Goes through the binary stream form, which ObjectBinaryToText then converts; TextToComponent
    // takes the same two steps backwards.
    QBuffer stream;
    stream.open(QIODevice::WriteOnly);
    WriteComponentToStream(stream, component);
    return ObjectBinaryToText(stream.data());
}

// Reads into the component given and answers that same object, so the call can be used inside an
// expression. Text that cannot be converted fails before the component is touched.
TComponent& TextToComponent(const QString& text, TComponent& component) {
    QByteArray bytes = ObjectTextToBinary(text);
    QBuffer stream(&bytes);
    stream.open(QIODevice::ReadOnly);
    ReadComponentFromStream(stream, component);
    return component;
}

// ---------------------------------------------------------------- organisation chart

const TClassInfo& TQzOrgChartWrapper::StaticClass() {
    using T = TQzOrgChartWrapper;
    // NodeColor and Shape are stored only when no field supplies them and they differ from the
    // default. With NodeColorField set, a fixed node colour is left out of the stream, whatever
    // its value.
    static const TClassInfo info =
        TClassBuilder<T>(QStringLiteral("TQzOrgChartWrapper"), &TCustomReportWrapper::StaticClass())
            .Creatable()
            .Property("Color", ColorTypeInfo(), &T::Color, &T::SetColor)
            .Default(clDefault)
            .Property("NodeColor", ColorTypeInfo(), &T::NodeColor, &T::SetNodeColor)
            .Stored([](const T& o) { return o.NodeColorField().isEmpty() && o.NodeColor() != clDefault; })
            .Property("NodeColorField", TypeInfoOf<QString>(), &T::NodeColorField, &T::SetNodeColorField)
            .Property("KeyField", TypeInfoOf<QString>(), &T::KeyField, &T::SetKeyField)
            .ReadOnly("LinkedItems", ObjectTypeInfo(&TQzOrgChartLinkedItems::StaticClass()), &T::LinkedItems)
            .Property("TextAlign", TextAlignInfo(), &T::TextAlign, &T::SetTextAlign)
            .Default(cwaCenter)
            .Property("Options", OrgOptionsInfo(), &T::Options, &T::SetOptions)
            .Default(0)
            .Property("ParentField", TypeInfoOf<QString>(), &T::ParentField, &T::SetParentField)
            .Property("Shape", ShapeInfo(), &T::Shape, &T::SetShape)
            .Stored([](const T& o) { return o.ShapeField().isEmpty() && o.Shape() != shRectangle; })
            .Property("ShapeField", TypeInfoOf<QString>(), &T::ShapeField, &T::SetShapeField)
            .Property("TextField", TypeInfoOf<QString>(), &T::TextField, &T::SetTextField)
            .Build();
    return info;
}

TQzOrgChartWrapper::TQzOrgChartWrapper(TComponent* owner)
    : TCustomReportWrapper(owner), m_linkedItems(std::make_unique<TQzOrgChartLinkedItems>()) {}

// Gives the report node to the linked items when they are made; otherwise the same as the
// constructor above.
TQzOrgChartWrapper::TQzOrgChartWrapper(TComponent* owner, TQzReportNode* node)
    : TCustomReportWrapper(owner), m_linkedItems(std::make_unique<TQzOrgChartLinkedItems>(node)) {}

TQzOrgChartWrapper::~TQzOrgChartWrapper() = default;

// Like its chart counterpart, adds the first item on demand; the collection keeps ownership.
TQzOrgChartLinkedItem* TQzOrgChartWrapper::GetLinkedItem() {
    if (m_linkedItems->Count() == 0) m_linkedItems->Add();
    return m_linkedItems->GetItem(0);
}

void TQzOrgChartWrapper::SetLinkedItem(const TQzOrgChartLinkedItem& item) {
    GetLinkedItem()->Assign(item);
}

// Fills the settings of the live control from the wrapper, turning the option set into single
// flags. The field names are passed as they are, empty ones included.
void TQzOrgChartWrapper::AssignToOrgChart(TOrgChartControlSettings& control) const {
    // clDefault is no real colour but a request for the system's one, so it is taken from the
    // application palette at the time of the call.
    control.Color = m_color == clDefault ? QApplication::palette().color(QPalette::Base) : ColorToQColor(m_color);
    control.ShapeField = m_shapeField;
    control.ColorField = m_nodeColorField;
    control.KeyField = m_keyField;
    control.ParentField = m_parentField;
    control.TextField = m_textField;
    control.Zoom = HasOption(ocwZoom);
    control.Rotated = HasOption(ocwRotated);
    control.Animate = HasOption(ocwAnimate);
    control.Rect3D = HasOption(ocwRect3D);
    // Indexed by the text alignment, so the entries stand in the order cwaLeft, cwaCenter,
    // cwaRight.
    static constexpr Qt::Alignment aligns[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
    control.Alignment = aligns[m_textAlign];
    control.WordWrap = HasOption(ocwWrap);
    control.Grow = HasOption(ocwGrow);
    control.VCenter = HasOption(ocwVCenter);
}

// Copies all the settings to another organisation chart wrapper; the linked items go through the
// setter because each wrapper owns its collection.
void TQzOrgChartWrapper::AssignTo(TPersistent& dest) const {
    if (auto* other = dynamic_cast<TQzOrgChartWrapper*>(&dest)) {
        other->m_color = m_color;
        other->m_nodeColor = m_nodeColor;
        other->m_nodeColorField = m_nodeColorField;
        other->m_keyField = m_keyField;
        other->SetLinkedItems(*m_linkedItems);
        other->m_textAlign = m_textAlign;
        other->m_options = m_options;
        other->m_parentField = m_parentField;
        other->m_shape = m_shape;
        other->m_shapeField = m_shapeField;
        other->m_textField = m_textField;
        return;
    }
    TCustomReportWrapper::AssignTo(dest);
}

// ---------------------------------------------------------------- registration

void RegisterViewWrapperClasses() {
    // Lets the registry find these classes by name, as reading a component from a stream requires.
    // The list must stay the same as the one in UnregisterViewWrapperClasses.
    RegisterClasses({&TQzDCubeWrapper::StaticClass(), &TQzChartWrapper::StaticClass(),
                     &TQzFastReportWrapper::StaticClass(), &TXLReportWrapper::StaticClass(),
                     &TQzOrgChartWrapper::StaticClass(), &TxlReport::StaticClass()});
}

void UnregisterViewWrapperClasses() {
    for (const TClassInfo* info : {&TQzDCubeWrapper::StaticClass(), &TQzChartWrapper::StaticClass(),
                                   &TQzFastReportWrapper::StaticClass(), &TXLReportWrapper::StaticClass(),
                                   &TQzOrgChartWrapper::StaticClass(), &TxlReport::StaticClass()})
        UnRegisterClass(*info);
}

// ---------------------------------------------------------------- settings and globals

const TClassInfo& TEndUserReporterSettings::StaticClass() {
    using T = TEndUserReporterSettings;
    // Window positions and sizes are plain int members, so a table of names and member pointers
    // replaces a getter and setter for each.
    static const TClassInfo info = [] {
        TClassBuilder<T> builder(QStringLiteral("TEndUserReporterSettings"), &TCustomQzAppSettings::StaticClass());
        const std::pair<const char*, int T::*> fields[] = {
            {"FieldsInspTop", &T::FieldsInspTop},     {"FieldsInspLeft", &T::FieldsInspLeft},
            {"FieldsInspWidth", &T::FieldsInspWidth}, {"FieldsInspHeight", &T::FieldsInspHeight},
            {"WizardHeight", &T::WizardHeight},       {"WizardWidth", &T::WizardWidth}};
        for (const auto& entry : fields) {
            // Copied out of the table entry so that the accessors capture the member pointer
            // itself and not a reference to a local array.
            int T::*field = entry.second;
            builder.Property(QString::fromLatin1(entry.first), TypeInfoOf<int>(), [field](const T& o) { return o.*field; },
                             [field](T& o, int v) { o.*field = v; });
        }
        return builder.Build();
    }();
    return info;
}

// An empty file name stands for the default one in the user's profile folder.
TEndUserReporterSettings::TEndUserReporterSettings(const QString& fileName)
    : TCustomQzAppSettings(fileName.isEmpty() ? DefaultFileName() : fileName) {}

// Adds the slash only where it is missing: both "/data/app" and "/data/app/" give
// "/data/app/Profile/Panorel.ini".
QString TEndUserReporterSettings::DefaultFileName() {
    QString folder = DeskClientSettings().GetUserAppDataPath();
    if (!folder.endsWith(u'/')) folder += u'/';
    return folder + QStringLiteral("Profile/Panorel.ini");
}

// Makes the folder before the base class writes the file, since the Profile folder may not exist
// yet for a new user. An existing folder counts as success for mkpath. A failure is logged with
// the path and thrown on, so the caller learns that nothing was saved.
void TEndUserReporterSettings::Save() {
    const QString folder = QFileInfo(FileName()).absolutePath();
    if (!FileName().isEmpty() && !QDir().mkpath(folder)) {
        qCWarning(lcViewRun) << "the views settings folder cannot be made:" << folder;
        throw EWriteError(QStringLiteral("Не удалось создать папку настроек отчетов пользователя"));
    }
    TCustomQzAppSettings::Save();
}

// The settings and the tree are made by InitializeUserRepClasses and are null before it and after
// FinalizeUserRepClasses.
TEndUserReporterSettings* EndUserRepsSettings = nullptr;
TQzAppServerModuleTree* ProvidersTree = nullptr;
// The dialog and the producer are not set during initialisation, so code using them must expect
// null.
std::shared_ptr<IPanorelPropsDialog> PanorelPropsDialog;
std::shared_ptr<IPanorelProducer> PanorelProducer;

// The null tests keep the existing settings and tree when this is called a second time.
void InitializeUserRepClasses() {
    if (!EndUserRepsSettings) {
        EndUserRepsSettings = new TEndUserReporterSettings();
        // Unreadable settings must not stop the start: the object is already in place, the failure
        // is logged and the work goes on.
        try {
            EndUserRepsSettings->Load();
        } catch (const Exception& e) {
            qCWarning(lcViewRun) << "views settings not read:" << e.Message();
        }
    }
    RegisterViewWrapperClasses();
    if (!ProvidersTree) ProvidersTree = new TQzAppServerModuleTree();
}

void FinalizeUserRepClasses() {
    UnregisterViewWrapperClasses();
    // The global is set to null before the object is destroyed, so nothing reached from the
    // destructor finds a half-destroyed object there, and a later initialisation makes a new one.
    TComponent::Free(std::exchange(EndUserRepsSettings, nullptr));
    delete std::exchange(ProvidersTree, nullptr);
    // Gives up this reference only; the object lives on while someone else still holds it.
    PanorelPropsDialog.reset();
    PanorelProducer.reset();
}
