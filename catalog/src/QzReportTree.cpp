/*
 * Implements the report node of a catalog tree: a document node that refers to data providers and
 * carries the settings of its view as a serialized wrapper component. The wrapper stays a block of
 * bytes while the node is copied or streamed and becomes a component only in ReadWrapper. A flag
 * tells whether the node may have several providers; when it may not, ApplySingleProviderRule
 * brings the collection back to one. A static object registers the node class for streams.
 */
#include "catalog/QzReportTree.h"

#include "RecordEnd.h"
#include "catalog/MDTrees.h"
#include "catalog/NodeRecords.h"

#include <corelib/Filer.h>

#include <QBuffer>

// ---------------------------------------------------------------- wrapper

const TClassInfo& TCustomReportWrapper::StaticClass() {
    static const TClassInfo info = TClassBuilder<TCustomReportWrapper>(QStringLiteral("TCustomReportWrapper"),
                                                                       &TComponent::StaticClass())
                                       .Creatable()
                                       .Build();
    return info;
}

void TCustomReportWrapper::AssignTo(TPersistent& dest) const {
    // Assigning one wrapper to another copies nothing here and raises no error; other targets are
    // left to TComponent.
    if (dynamic_cast<TCustomReportWrapper*>(&dest)) return;
    TComponent::AssignTo(dest);
}

// ---------------------------------------------------------------- kinds

namespace {

constexpr const char16_t* ReportKindNames[] = {u"rkUnknown",    u"rkDCube",    u"rkTeeChart",
                                               u"rkFastReport", u"rkXLReport", u"rkOrgChart"};

} // namespace

// Runs in the same order as ReportKindNames, so a new kind needs an entry at the same place in
// both.
const QStringList cReportKindDesc = {
    QStringLiteral("???"),   QStringLiteral("Сводная таблица"), QStringLiteral("Диаграмма"),
    QStringLiteral("Отчет"), QStringLiteral("Экспорт в Excel"), QStringLiteral("Организационная диаграмма")};

QString ReportKindName(int kind) {
    if (kind < 0 || kind >= int(std::size(ReportKindNames))) return {};
    return QString::fromUtf16(ReportKindNames[kind]);
}

int GetReportDocTypeIndex(int kind) {
    // The fixed numbers agree with the types DocTypeOfModule gives for .frf, .cub and .chart
    // files; the other known kinds are looked up by name in the console's list.
    switch (kind) {
    case rkDCube:
        return 2;
    case rkTeeChart:
        return 3;
    case rkFastReport:
        return 1;
    case rkUnknown:
    case rkXLReport:
    case rkOrgChart:
        return ConsoleDocTypes().IndexOf(ReportKindName(kind));
    default:
        return 0;
    }
}

// ---------------------------------------------------------------- view node

const TClassInfo& TQzReportNode::StaticClass() {
    static const TClassInfo info =
        TClassBuilder<TQzReportNode>(QStringLiteral("TQzReportNode"), &TCustomQzDocumentNode::StaticClass())
            .Creatable()
            .Build();
    return info;
}

TQzReportNode::TQzReportNode() : m_providers(std::make_unique<TCustomProviders>(this)) {}

TQzReportNode::~TQzReportNode() = default;

QString TQzReportNode::GetModuleName() const {
    return GUIDToString(ID());
}

// Leaves a node without the multi flag with exactly one provider: an empty collection gets one
// added, and of three providers the last two are deleted so that the first stays.
void TQzReportNode::ApplySingleProviderRule() {
    if (m_multiProviders) return;
    m_providers->BeginUpdate();
    try {
        if (m_providers->Count() == 0) m_providers->Add();
        while (m_providers->Count() > 1)
            m_providers->Delete(m_providers->Count() - 1);
    } catch (...) {
        // EndUpdate has to match BeginUpdate on failure too, or the collection would stay in its
        // update state.
        m_providers->EndUpdate();
        throw;
    }
    m_providers->EndUpdate();
}

bool TQzReportNode::GetIsMultiProviders() {
    const bool multi = m_multiProviders;
    // SetProviders does not apply the rule itself, so a single-provider node can hold several
    // until this call trims them. Reading the flag may therefore change the collection.
    ApplySingleProviderRule();
    return multi;
}

void TQzReportNode::SetIsMultiProviders(bool multi) {
    if (multi == m_multiProviders) return;
    m_multiProviders = multi;
    ApplySingleProviderRule();
}

void TQzReportNode::SetProviders(const TCustomProviders& providers) {
    m_providers->Assign(providers);
}

void TQzReportNode::WriteWrapper(const TCustomReportWrapper* wrapper) {
    // Null leaves the stored settings as they are.
    if (!wrapper) return;
    QBuffer stream;
    stream.open(QIODevice::WriteOnly);
    WriteComponentToStream(stream, *wrapper);
    m_wrapperData = stream.data();
}

TComponentPtr<TCustomReportWrapper> TQzReportNode::ReadWrapper() const {
    if (m_wrapperData.isEmpty()) return nullptr;
    QByteArray bytes = m_wrapperData;
    QBuffer stream(&bytes);
    stream.open(QIODevice::ReadOnly);
    TComponentPtr<TComponent> component = ReadComponentFromStream(stream);
    // Tested while component still owns the object, so one of the wrong type is freed when the
    // exception leaves; release hands over only a checked wrapper.
    if (!dynamic_cast<TCustomReportWrapper*>(component.get()))
        throw EConvertError(QStringLiteral("Настройки представления \"%1\" содержат компонент %2, а не "
                                           "обёртку представления")
                                .arg(GetText(), component ? component->ClassName() : QStringLiteral("nil")));
    return TComponentPtr<TCustomReportWrapper>(static_cast<TCustomReportWrapper*>(component.release()));
}

void TQzReportNode::RecreateWrapperData(quint32 size) {
    m_wrapperData.clear();
    if (size > 0) m_wrapperData = QByteArray(qsizetype(size), '\0');
}

bool TQzReportNode::IsUsedByNode(const TCustomQzContentNode* node) const {
    if (!node) return false;
    // A provider node is matched by its provider name. Other nodes count as used when the
    // _PostModule_ parameter holds their GUID, in either letter case. GetDependedNodesList relies
    // on this answer.
    if (auto* source = dynamic_cast<const TMDSimpleProviderNode*>(node))
        return m_providers->ItemByProviderName(source->ProviderName()) != nullptr;
    const TQzParam* post = Params()->FindParam(QStringLiteral("_PostModule_"));
    return post && post->AsString().compare(GUIDToString(node->ID()), Qt::CaseInsensitive) == 0;
}

void TQzReportNode::Assign(const TPersistent& source) {
    TCustomQzDocumentNode::Assign(source);
    if (auto* other = dynamic_cast<const TQzReportNode*>(&source)) {
        // The flag goes first so that any trimming hits the old providers; the source's collection
        // is then copied whole.
        SetIsMultiProviders(other->m_multiProviders);
        SetProviders(*other->m_providers);
        m_reportKind = other->m_reportKind;
        m_wrapperData = other->m_wrapperData;
    }
}

void TQzReportNode::WriteNode(TWriter& writer) const {
    TCustomQzDocumentNode::WriteNode(writer);
    writer.WriteInteger(m_reportKind);
    writer.WriteBoolean(m_multiProviders);
    writer.WriteCollection(*m_providers);
    // The size must come before the bytes, since ReadNode uses it to know how many to take.
    writer.WriteInteger(qint64(GetWrapperSize()));
    writer.Write(m_wrapperData);
    writer.WriteCollection(*m_providers->DataSetLinks());
}

void TQzReportNode::ReadNode(TReader& reader, quint32 version) {
    TCustomQzDocumentNode::ReadNode(reader, version);
    m_reportKind = reader.ReadInteger();
    SetIsMultiProviders(reader.ReadBoolean());
    reader.ReadCollection(*m_providers);
    const quint32 size = reader.ReadUInt32();
    FreeAndNilWrapperData();
    m_wrapperData = reader.ReadBytes(size);
    // The links are an optional tail of the record. They are cleared first, so a record that ends
    // after the wrapper bytes leaves none from before.
    m_providers->DataSetLinks()->Clear();
    if (!AtRecordEnd(reader) && reader.NextValue() == vaCollection)
        reader.ReadCollection(*m_providers->DataSetLinks());
}

// ---------------------------------------------------------------- package

namespace {

// Catalog streams create view nodes by class name for as long as the library is loaded.
struct ReportTreePackage {
    ReportTreePackage() { RegisterNodeClass(TQzReportNode::StaticClass()); }
    ~ReportTreePackage() { UnregisterNodeClass(TQzReportNode::StaticClass()); }
};
const ReportTreePackage Package;

} // namespace
