/*
 * Links one dataset to another as master and detail from a control placed on a report form. The
 * wrapper owns the data source between the two: the detail dataset points at the source, and the
 * source points at the master. The control turns named properties into wrapper calls and keeps
 * dataset names and field strings of its own, so a layout whose datasets are not found still shows
 * and saves them. Loading runs in two steps: LoadFromStream stores the strings, then Loaded looks
 * up the datasets and links them. Where both ends are set, the detail goes first, because the
 * wrapper makes the link when it is given the master.
 */
#include "viewrun/CDSSourceSetup.h"

#include "ViewRunLog.h"
#include "viewrun/CDSFieldsLinkForm.h"

#include <dataclient/QzADOClient.h>
#include <dataclient/QzClientDataSet.h>
#include <dataclient/QzProviders.h>
#include <reports/ReportDataSets.h>
#include <reports/ReportLayout.h>

#include <QPainter>

#include <algorithm>

namespace {

const QString kDataSetVar = QStringLiteral("DataSet");
const QString kMasterDataSetVar = QStringLiteral("MasterDataSet");
const QString kIndexFieldNamesVar = QStringLiteral("IndexFieldNames");

// Two tables, the lower one following the upper.
QImage LinkPicture(int size) {
    // Sizes follow from the cell: for 16 pixels the cell is 7, the master is 9x7 at the top left
    // and the detail 8x6 at (7, 9), so both fit with room for the connecting line.
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    const int cell = size / 2 - 1;
    const QRect master(0, 0, cell + 2, cell);
    const QRect detail(size - cell - 2, size - cell, cell + 1, cell - 1);
    for (const QRect& table : {master, detail}) {
        painter.fillRect(table, Qt::white);
        painter.setPen(QColor(0, 0, 128));
        // A one-pixel pen draws a rectangle one pixel wider and higher than its size, hence the
        // adjustment that keeps the frame on the filled area.
        painter.drawRect(table.adjusted(0, 0, -1, -1));
        painter.drawLine(table.left(), table.top() + 2, table.right(), table.top() + 2);
    }
    painter.setPen(QColor(128, 0, 0));
    painter.drawLine(master.center().x(), master.bottom(), master.center().x(), detail.center().y());
    painter.drawLine(master.center().x(), detail.center().y(), detail.left(), detail.center().y());
    return image;
}

} // namespace

// ---- the wrapper -------------------------------------------------------------------------------

TfrCDSWrapper::TfrCDSWrapper() : m_source(std::make_unique<TDataSource>()) {}

TfrCDSWrapper::~TfrCDSWrapper() = default;

// A null pointer answers false, since dynamic_cast passes null through; the callers below rely on
// this instead of testing for null themselves.
bool TfrCDSWrapper::IsClientDataSet(const TDataSet* dataSet) {
    return dynamic_cast<const TQzClientDataSet*>(dataSet) ||
           dynamic_cast<const TQzADOClientDataSet*>(dataSet);
}

TDataSet* TfrCDSWrapper::DetailDataSet() const {
    return m_detail.ToObjectAs<TDataSet>();
}

// Changes the detail without linking the new one to the source; that is done by the next
// SetMasterDataSet call. Setting the same dataset again changes nothing.
void TfrCDSWrapper::SetDetailDataSet(TDataSet* dataSet) {
    TDataSet* old = DetailDataSet();
    if (old == dataSet) return;
    // The old detail is released just when it still hangs on this wrapper's own source. A master
    // source set by someone else, such as a copy of the control working on the same dataset, stays
    // as it is.
    if (old && IsClientDataSet(old) && GetMasterSource(old) == m_source.get()) SetMasterSource(old, nullptr);
    m_detail = Variant::FromObject(dataSet);
}

// Index 0 is the master fields, any other index the index field names. Without a client dataset as
// detail the answer is empty, and SetStrProp likewise drops the value.
QString TfrCDSWrapper::GetStrProp(int index) const {
    const TDataSet* detail = DetailDataSet();
    if (!IsClientDataSet(detail)) return QString();
    return index == 0 ? GetMasterFields(detail) : GetIndexFieldNames(detail);
}

void TfrCDSWrapper::SetStrProp(int index, const QString& value) {
    TDataSet* detail = DetailDataSet();
    if (!IsClientDataSet(detail)) return;
    if (index == 0)
        SetMasterFields(detail, value);
    else
        SetIndexFieldNames(detail, value);
}

void TfrCDSWrapper::SetMasterDataSet(TDataSet* master) {
    // The source is emptied first and filled last, so the detail is attached to or detached from a
    // source that has no dataset at that moment.
    m_source->SetDataSet(nullptr);
    TDataSet* detail = DetailDataSet();
    // Refuses a loop: a dataset cannot be its own master, nor follow one that already depends on
    // it. If A is the master of B, making B the master of A ends here. The refused master becomes
    // null, so the detail is left unlinked and the source empty.
    if (master && detail) {
        const TDataSource probe(master);
        if (master == detail || probe.IsLinkedTo(detail)) {
            qCWarning(lcViewRun).noquote() << "Набор данных" << master->Name() << "уже подчинен набору"
                                           << detail->Name() << ": связь не установлена";
            master = nullptr;
        }
    }
    if (IsClientDataSet(detail)) SetMasterSource(detail, master ? m_source.get() : nullptr);
    m_source->SetDataSet(master);
}

// ---- the control -------------------------------------------------------------------------------

TfrCDSSourceSetup::TfrCDSSourceSetup(const TfrCDSSourceSetup& other)
    : TfrNonVisualControl(other), m_readMasterFields(other.m_readMasterFields),
      m_readIndexFieldNames(other.m_readIndexFieldNames) {
    // The copy has a data source of its own, so the link is built anew through the setters, detail
    // before master.
    m_wrapper.SetDetailDataSet(other.m_wrapper.DetailDataSet());
    m_wrapper.SetMasterDataSet(other.m_wrapper.MasterDataSet());
}

// Cuts up to and including the first dot: "Data.Orders" gives "Orders", "A.B.C" gives "B.C", and a
// name without a dot comes back unchanged.
QString TfrCDSSourceSetup::RemoveOwnerStr(const QString& text) {
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    return dot < 0 ? text : text.mid(dot + 1);
}

// While the dataset is not resolved the kept name is answered, so an unknown dataset does not lose
// its name in the designer or on saving.
QString TfrCDSSourceSetup::ShownName(const TDataSet* dataSet, const QString& kept) const {
    if (!dataSet) return kept;
    return RemoveOwnerStr(DataOwner() ? frGetDataSetName(*DataOwner(), dataSet) : dataSet->Name());
}

void TfrCDSSourceSetup::DefineProperties(std::vector<TfrPropertyDef>& properties) {
    TfrNonVisualControl::DefineProperties(properties);
    QStringList names;
    if (const TfrDataOwner* owner = DataOwner())
        for (const TDataSet* dataSet : frGetComponents(*owner))
            names << frGetDataSetName(*owner, dataSet);
    // Sorted while the owner prefixes are still on, so datasets of one owner stay together in the
    // list although the prefix is then cut off.
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    QString choices;
    for (const QString& name : names)
        choices += RemoveOwnerStr(name) + QLatin1Char(';');
    TfrPropertyDef master;
    master.Name = QStringLiteral("MasterDataSet");
    master.Kind = TfrPropertyKind::pkChoice;
    master.Choices = choices;
    properties.push_back(master);
    // Copied from the master property to share its kind and list of choices; just the name
    // differs.
    TfrPropertyDef detail = master;
    detail.Name = QStringLiteral("DataSet");
    properties.push_back(detail);
    TfrPropertyDef fields;
    fields.Name = QStringLiteral("MasterFields");
    fields.Kind = TfrPropertyKind::pkEditor;
    fields.Editor = [this] { JoinEditor(); };
    properties.push_back(fields);
    TfrPropertyDef index;
    index.Name = QStringLiteral("IndexFieldNames");
    properties.push_back(index);
}

Variant TfrCDSSourceSetup::GetPropValue(const QString& name) const {
    const Variant inherited = TfrNonVisualControl::GetPropValue(name);
    // A value known to the base class wins; the names below are tried when it answers null.
    if (!inherited.IsNull()) return inherited;
    const QString key = name.toUpper();
    if (key == QLatin1String("MASTERDATASET"))
        return Variant(ShownName(m_wrapper.MasterDataSet(), Variables().value(kMasterDataSetVar)));
    if (key == QLatin1String("DATASET"))
        return Variant(ShownName(m_wrapper.DetailDataSet(), Variables().value(kDataSetVar)));
    if (key == QLatin1String("INDEXFIELDNAMES")) return Variant(m_wrapper.GetStrProp(1));
    return Variant::Null();
}

void TfrCDSSourceSetup::SetPropValue(const QString& name, const Variant& value) {
    TfrNonVisualControl::SetPropValue(name, value);
    const QString key = name.toUpper();
    const TfrDataOwner* owner = DataOwner();
    if (key == QLatin1String("MASTERDATASET")) {
        // The bare name is kept even when the lookup fails, while the lookup itself uses the name
        // as given. ShownName falls back on this entry.
        Variables().insert(kMasterDataSetVar, RemoveOwnerStr(value.ToString()));
        m_wrapper.SetMasterDataSet(owner ? frFindComponent(*owner, value.ToString()) : nullptr);
    } else if (key == QLatin1String("DATASET")) {
        Variables().insert(kDataSetVar, RemoveOwnerStr(value.ToString()));
        m_wrapper.SetDetailDataSet(owner ? frFindComponent(*owner, value.ToString()) : nullptr);
    } else if (key == QLatin1String("INDEXFIELDNAMES")) {
        m_wrapper.SetStrProp(1, value.ToString());
    }
}

// The four strings go out in the order LoadFromStream reads them: detail, master fields, index
// fields, master. Changing one side alone makes layouts unreadable. Without a detail dataset the
// field strings last read are written back, so saving does not wipe them.
void TfrCDSSourceSetup::SaveToStream(TfrLayoutWriter& writer) const {
    TfrNonVisualControl::SaveToStream(writer);
    const bool detail = m_wrapper.DetailDataSet() != nullptr;
    frWriteString(writer, GetPropValue(kDataSetVar).ToString());
    frWriteString(writer, detail ? m_wrapper.GetStrProp(0) : m_readMasterFields);
    frWriteString(writer, detail ? m_wrapper.GetStrProp(1) : m_readIndexFieldNames);
    frWriteString(writer, GetPropValue(kMasterDataSetVar).ToString());
}

void TfrCDSSourceSetup::LoadFromStream(TfrLayoutReader& reader) {
    TfrNonVisualControl::LoadFromStream(reader);
    Variables().insert(kDataSetVar, frReadString(reader));
    m_readMasterFields = frReadString(reader);
    m_readIndexFieldNames = frReadString(reader);
    Variables().insert(kMasterDataSetVar, frReadString(reader));
}

// The order matters. The detail comes first because SetStrProp writes straight into it; the field
// strings follow, and the master is last, so the link is made on a detail that already has its
// fields.
void TfrCDSSourceSetup::Loaded() {
    SetPropValue(kDataSetVar, Variant(Variables().value(kDataSetVar)));
    m_wrapper.SetStrProp(0, m_readMasterFields);
    m_wrapper.SetStrProp(1, m_readIndexFieldNames);
    SetPropValue(kMasterDataSetVar, Variant(Variables().value(kMasterDataSetVar)));
}

void TfrCDSSourceSetup::JoinEditor() {
    const TfrDataOwner* owner = DataOwner();
    TDataSet* master = owner ? frFindComponent(*owner, GetPropValue(kMasterDataSetVar).ToString()) : nullptr;
    if (!master) return;
    TfrCDSFieldsLinkForm editor(master, m_wrapper.DetailDataSet());
    editor.exec();
    // The detail dataset holds the result of the form, so the strings are read back from it and
    // copied to the variables and to the fields used for saving.
    const QString indexFieldNames = m_wrapper.GetStrProp(1);
    Variables().insert(kIndexFieldNamesVar, indexFieldNames);
    SetPropValue(kIndexFieldNamesVar, Variant(indexFieldNames));
    m_readMasterFields = m_wrapper.GetStrProp(0);
    m_readIndexFieldNames = indexFieldNames;
    frDesignerModified();
}

QImage CDSSourceSetupPaletteButton() {
    return LinkPicture(16);
}
QImage CDSSourceSetupPicture() {
    return LinkPicture(24);
}

void RegisterCDSSourceSetup() {
    // The name must match the one given in UnregisterCDSSourceSetup.
    frRegisterControl(
        QStringLiteral("TfrCDSSourceSetup"), [] { return std::make_unique<TfrCDSSourceSetup>(); },
        CDSSourceSetupPaletteButton(), QStringLiteral("DataSource Editor"));
}

void UnregisterCDSSourceSetup() {
    frUnRegisterObject(QStringLiteral("TfrCDSSourceSetup"));
}
