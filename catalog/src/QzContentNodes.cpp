/*
 * Implements the nodes of a contents tree: folders, documents, modules and favourites, built on a
 * common node with a GUID, a hint and a visibility flag. Classes with fields of their own call the
 * base first in Assign, WriteNode and ReadNode, so a record holds the base fields followed by the
 * derived ones. Reading and writing must keep the same order, and some fields depend on the stream
 * version. Lookups by id try the nearest contents root, then the global contents interface.
 * Documents derive help topic, run mode and image index from stored raw values.
 */
#include "catalog/QzContentNodes.h"

#include "FileNames.h"
#include "RecordedIdentities.h"
#include "catalog/NodeRecords.h"
#include "catalog/QzContents.h"

#include <corelib/ContentsIntf.h>
#include <variant/SysUtils.h>

#include <algorithm>
#include <iterator>
#include <string_view>

// ---------------------------------------------------------------- content node

const TClassInfo& TCustomQzContentNode::StaticClass() {
    static const TClassInfo info = TClassBuilder<TCustomQzContentNode>(QStringLiteral("TCustomQzContentNode"),
                                                                       &TQzTextNode::StaticClass())
                                       .Creatable()
                                       .Build();
    return info;
}

namespace {

// Counts the live guards of this thread instead of holding a flag, so that guards can nest: with
// two alive, destroying the inner one leaves 1 and Active still answers true.
thread_local int RecordedIdentityReadings = 0;

} // namespace

TRecordedIdentities::TRecordedIdentities() {
    ++RecordedIdentityReadings;
}

TRecordedIdentities::~TRecordedIdentities() {
    --RecordedIdentityReadings;
}

bool TRecordedIdentities::Active() {
    return RecordedIdentityReadings > 0;
}

// While a TRecordedIdentities guard is alive on this thread, a new node starts with GUID_NULL and
// relies on a later step such as ReadNode to bring its id; otherwise it gets a fresh GUID. A node
// created under the guard and not filled afterwards keeps the null id.
TCustomQzContentNode::TCustomQzContentNode() : m_id(TRecordedIdentities::Active() ? GUID_NULL : NewGUID()) {}

TCustomQzContents* TCustomQzContentNode::GetContents() const {
    return dynamic_cast<TCustomQzContents*>(GetParentTree());
}

// Returns the nearest contents root at or above this node. A file root hung into another tree is
// met before that tree's own root, so the nodes below it belong to it.
TQzContentsRootNode* TCustomQzContentNode::GetContentsRootNode() const {
    const TCustomQzNode* node = this;
    while (node) {
        if (auto* root = dynamic_cast<const TQzContentsRootNode*>(node))
            return const_cast<TQzContentsRootNode*>(root);
        if (node->IsRoot()) return nullptr;
        const TCustomQzNode* parent = node->GetParent();
        // A null parent inside a tree means a top-level node, so the climb goes on at the tree's
        // root node; without a tree it ends with null.
        node = parent || !node->GetParentTree() ? parent : node->GetParentTree()->GetRootNode();
    }
    return nullptr;
}

TCustomQzContentNode* TCustomQzContentNode::FindNode(const TGUID& id) const {
    // The subtree of the nearest root wins over the global search, so an id present in both places
    // resolves to the local node.
    if (TQzContentsRootNode* root = GetContentsRootNode())
        if (TCustomQzContentNode* found = root->GetNodeByID(id)) return found;
    if (ContentsInterface)
        return dynamic_cast<TCustomQzContentNode*>(ContentsInterface->FindNode(id, GUID_NULL));
    return nullptr;
}

// Lists the nodes that use this one by asking each other content node of the whole tree through
// IsUsedByNode. The list is emptied first, so a node without a tree gives an empty list and not
// the caller's old content.
void TCustomQzContentNode::GetDependedNodesList(std::vector<TCustomQzContentNode*>& list) const {
    list.clear();
    TCustomQzTree* tree = GetParentTree();
    if (!tree) return;
    tree->IterateSubtree(nullptr, [&](TCustomQzTree&, TCustomQzNode& node, bool&) {
        auto* other = dynamic_cast<TCustomQzContentNode*>(&node);
        if (other && other != this && other->IsUsedByNode(this)) list.push_back(other);
    });
}

IInterfacePtr TCustomQzContentNode::QueryInterface(const TGUID& iid) {
    // The empty owner makes the returned pointers non-owning: they do not keep the node alive, so
    // a caller must drop them before the node is destroyed.
    const std::shared_ptr<void> unowned;
    if (iid == IContentsDocument::IID || iid == ISimpleDocument::IID)
        return IInterfacePtr(unowned, static_cast<IContentsDocument*>(this));
    if (iid == IContentsVisibility::IID)
        return IInterfacePtr(unowned, static_cast<IContentsVisibility*>(this));
    return nullptr;
}

bool TCustomQzContentNode::IsProtected() const {
    // The climb starts at the node itself, so a root would find itself here. Root classes
    // therefore need an IsProtected of their own, or the call would come back without end.
    const TQzContentsRootNode* root = GetContentsRootNode();
    return root && root->IsProtected();
}

bool TCustomQzContentNode::IsUsedByNode(const TCustomQzContentNode*) const {
    return false;
}

std::shared_ptr<IConsoleModule> TCustomQzContentNode::RunNode() {
    return nullptr;
}

QString TCustomQzContentNode::GetID() {
    return GUIDToString(m_id);
}

namespace {

// A child without the visibility interface counts as visible.
bool IsVisibleChild(TCustomQzNode* child) {
    auto* visibility = dynamic_cast<IContentsVisibility*>(child);
    return !visibility || visibility->GetVisible();
}

} // namespace

int TCustomQzContentNode::GetVisibleCount() {
    int count = 0;
    for (TCustomQzNode* child = TQzTextNode::GetFirstChild(); child; child = child->GetNextSibling())
        if (IsVisibleChild(child)) ++count;
    return count;
}

TCustomQzNode* TCustomQzContentNode::GetVisibleItem(int index) {
    if (index < 0 || index > GetVisibleCount() - 1)
        throw EQzTreeError(QStringLiteral("Item index out of bounds!"));
    // Starts at -1 so that the first visible child gets index 0. With children visible, hidden,
    // visible, index 1 returns the third child.
    int count = -1;
    for (TCustomQzNode* child = TQzTextNode::GetFirstChild(); child; child = child->GetNextSibling())
        if (IsVisibleChild(child) && ++count == index) return child;
    return nullptr;
}

void TCustomQzContentNode::Assign(const TPersistent& source) {
    TQzTextNode::Assign(source);
    if (auto* other = dynamic_cast<const TCustomQzContentNode*>(&source)) {
        m_hint = other->m_hint;
        m_id = other->m_id;
        m_visible = other->m_visible;
        m_upTime = other->m_upTime;
        m_flag = other->m_flag;
    }
}

void TCustomQzContentNode::WriteNode(TWriter& writer) const {
    TQzTextNode::WriteNode(writer);
    writer.WriteString(m_hint);
    WriteRawGUID(writer, m_id);
    WriteRawByte(writer, m_visible ? 1 : 0);
    WriteRawDouble(writer, m_upTime);
    WriteRawByte(writer, m_flag);
}

void TCustomQzContentNode::ReadNode(TReader& reader, quint32 version) {
    TQzTextNode::ReadNode(reader, version);
    m_hint = reader.ReadString();
    m_id = ReadRawGUID(reader);
    m_visible = ReadRawByte(reader) != 0;
    // A stream up to the UpTime version has no such field, and reading one there would swallow the
    // bytes that follow. The member then keeps the value it had.
    if (version > ContentsVersion::UpTime) m_upTime = ReadRawDouble(reader);
    if (version > ContentsVersion::NodeFlag) m_flag = ReadRawByte(reader);
}

// ---------------------------------------------------------------- folder

const TClassInfo& TQzFolderNode::StaticClass() {
    static const TClassInfo info =
        TClassBuilder<TQzFolderNode>(QStringLiteral("TQzFolderNode"), &TCustomQzContentNode::StaticClass())
            .Creatable()
            .Build();
    return info;
}

// ---------------------------------------------------------------- document

const TClassInfo& TCustomQzDocumentNode::StaticClass() {
    static const TClassInfo info =
        TClassBuilder<TCustomQzDocumentNode>(QStringLiteral("TCustomQzDocumentNode"),
                                             &TCustomQzContentNode::StaticClass())
            .Creatable()
            .Build();
    return info;
}

TCustomQzDocumentNode::TCustomQzDocumentNode() = default;

TCustomQzDocumentNode::~TCustomQzDocumentNode() = default;

std::unique_ptr<TQzParams> TCustomQzDocumentNode::CreateParams() {
    return std::make_unique<TQzParams>(this);
}

void TCustomQzDocumentNode::RecreateParams() {
    // This assignment destroys the previous m_otherParams, so m_params has to be repointed right
    // after it. Values held before are not carried over.
    m_otherParams = CreateParams();
    m_params = m_otherParams.get();
    m_ownParams.Clear();
}

void TCustomQzDocumentNode::SetParams(const TParams& params) {
    m_params->Assign(params);
}

// A help reference has the form file:topic, so "main.hlp:120" gives "main.hlp". With no colon, or
// only spaces before it, the root's help file is used, or an empty string when there is no root.
QString TCustomQzDocumentNode::GetHelpFile() const {
    const qsizetype colon = m_helpReference.indexOf(u':');
    const QString file = colon < 0 ? QString() : m_helpReference.left(colon).trimmed();
    if (!file.isEmpty()) return file;
    const TQzContentsRootNode* root = GetContentsRootNode();
    return root ? root->GetHelpFile() : QString();
}

namespace {

QString HelpTopicText(const QString& reference) {
    const qsizetype colon = reference.indexOf(u':');
    return colon < 0 ? reference : reference.mid(colon + 1);
}

} // namespace

int TCustomQzDocumentNode::GetHelpContext() const {
    return StrToIntDef(HelpTopicText(m_helpReference), 0);
}

// Returns the topic only when it is not a number and so complements GetHelpContext: "main.hlp:120"
// gives context 120 and no topic id, "main.hlp:intro" gives context 0 and topic "intro".
QString TCustomQzDocumentNode::GetTopicID() const {
    const QString topic = HelpTopicText(m_helpReference);
    int number = 0;
    return TryStrToInt(topic, number) ? QString() : topic;
}

void TCustomQzDocumentNode::SetAllowMultiInstance(bool allow) {
    m_options = allow ? (m_options | cdoMultiInstance) : (m_options & ~cdoMultiInstance);
}

TDocumentRunMode TCustomQzDocumentNode::GetRunMode() const {
    // A stored byte above drmNormal reads as MDI child, while m_runMode keeps the raw value and
    // WriteNode writes it back unchanged.
    return m_runMode <= drmNormal ? TDocumentRunMode(m_runMode) : drmMDIChild;
}

int TCustomQzDocumentNode::GetImageListIndex() const {
    // Custom images are numbered after the document types: with 10 types, image index 2 gives 12.
    // A negative index means that no custom image is set, so the index of the document type is
    // used.
    return m_imageIndex < 0 ? GetDocTypeIndex() : ConsoleDocTypes().Count() + m_imageIndex;
}

std::shared_ptr<IConsoleModule> TCustomQzDocumentNode::RunNode() {
    if (!ConsoleInterface || !ContentsInterface) return nullptr;
    return ContentsInterface->RunNode(this, nullptr, mfsDefault, rpmDefault);
}

void TCustomQzDocumentNode::Assign(const TPersistent& source) {
    TCustomQzContentNode::Assign(source);
    if (auto* other = dynamic_cast<const TCustomQzDocumentNode*>(&source)) {
        // Goes through the setter because TQzModuleNode also derives its document type there.
        SetModuleName(other->GetModuleName());
        m_helpReference = other->m_helpReference;
        m_reserved = other->m_reserved;
        m_options = other->m_options;
        m_runMode = other->m_runMode;
        m_imageIndex = other->m_imageIndex;
        m_params->Assign(*other->m_params);
    }
}

void TCustomQzDocumentNode::WriteNode(TWriter& writer) const {
    TCustomQzContentNode::WriteNode(writer);
    writer.WriteString(StoredModuleName());
    writer.WriteParams(*m_params);
    writer.WriteString(m_helpReference);
    WriteRawByte(writer, m_reserved);
    WriteRawByte(writer, m_options);
    WriteRawByte(writer, m_runMode);
    WriteRawInt32(writer, m_imageIndex);
}

void TCustomQzDocumentNode::ReadNode(TReader& reader, quint32 version) {
    TCustomQzContentNode::ReadNode(reader, version);
    SetModuleName(reader.ReadString());
    reader.ReadParams(*m_params);
    m_helpReference = reader.ReadString();
    m_reserved = ReadRawByte(reader);
    m_options = ReadRawByte(reader);
    m_runMode = ReadRawByte(reader);
    if (version > ContentsVersion::ImageIndex) m_imageIndex = ReadRawInt32(reader);
}

// ---------------------------------------------------------------- module

const TClassInfo& TQzModuleNode::StaticClass() {
    static const TClassInfo info =
        TClassBuilder<TQzModuleNode>(QStringLiteral("TQzModuleNode"), &TCustomQzDocumentNode::StaticClass())
            .Creatable()
            .Build();
    return info;
}

namespace {

// The extension lists of the console's document types 1 to 4, as the console has always kept
// them (row 4 holds "html" and "shtml" without their dots and "*.doc" with a star).
constexpr const char16_t* DocTypeExtensions[] = {u".frf;.frp;", u".cub;", u".chart;",
                                                 u".htm;html;shtml;.swf;.xls;*.doc;.ppt;"};
constexpr int WebModuleDocType = 4;

// Gives the document type 1 to 4 for a module name, or 0 when nothing matches. Web and FTP
// addresses are type 4 whatever their ending; other names are looked up by extension, so
// "Sales.CUB" becomes type 2.
int DocTypeOfModule(const QString& name) {
    // The first letter first: comparing ignoring case costs more, node after node.
    const QChar first = name.isEmpty() ? QChar() : name.front();
    if (((first == u'h' || first == u'H') && name.startsWith(u"http://", Qt::CaseInsensitive)) ||
        ((first == u'f' || first == u'F') && name.startsWith(u"ftp://", Qt::CaseInsensitive)))
        return WebModuleDocType;
    const QStringView ext = FileExtOf(name);
    if (ext.isEmpty()) return 0;
    // Lower-cased on the stack when it is short ASCII, as extensions are (node after node on
    // loading), else by QString's own rules.
    char16_t ascii[32];
    // Both buffers are declared outside the branches because lower is only a view into one of them
    // and is still read by the search below.
    QString other;
    QStringView lower;
    const auto isAscii = [](QChar c) { return c.unicode() < 0x80; };
    if (ext.size() <= qsizetype(std::size(ascii)) && std::all_of(ext.begin(), ext.end(), isAscii)) {
        for (qsizetype i = 0; i < ext.size(); ++i) {
            const char16_t c = ext[i].unicode();
            ascii[i] = c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c;
        }
        lower = QStringView(ascii, ext.size());
    } else {
        other = ext.toString().toLower();
        lower = other;
    }
    // A plain search of the short rows: Qt's general one costs more than the rest of a node.
    const std::u16string_view wanted(lower.utf16(), size_t(lower.size()));
    for (int row = 0; row < 4; ++row)
        if (std::u16string_view(DocTypeExtensions[row]).find(wanted) != std::u16string_view::npos)
            return row + 1;
    return 0;
}

} // namespace

void TQzModuleNode::SetModuleName(const QString& name) {
    if (name == GetModuleName()) return;
    TCustomQzDocumentNode::SetModuleName(name);
    m_docTypeIndex = DocTypeOfModule(name);
}

// ---------------------------------------------------------------- favourite

const TClassInfo& TQzFavNode::StaticClass() {
    static const TClassInfo info =
        TClassBuilder<TQzFavNode>(QStringLiteral("TQzFavNode"), &TCustomQzDocumentNode::StaticClass())
            .Creatable()
            .Build();
    return info;
}

int TQzFavNode::GetDocTypeIndex() const {
    // The type is kept by name and looked up at each call, so it follows the console's current
    // list; an unknown name counts as type 0.
    const int index = ConsoleDocTypes().IndexOf(m_docTypeName);
    return index < 0 ? 0 : index;
}

void TQzFavNode::Assign(const TPersistent& source) {
    TCustomQzDocumentNode::Assign(source);
    if (auto* other = dynamic_cast<const TQzFavNode*>(&source)) {
        m_nodeID = other->m_nodeID;
        m_contentsID = other->m_contentsID;
        m_docTypeName = other->m_docTypeName;
    }
}

void TQzFavNode::WriteNode(TWriter& writer) const {
    TCustomQzDocumentNode::WriteNode(writer);
    WriteRawGUID(writer, m_nodeID);
    WriteRawGUID(writer, m_contentsID);
    writer.WriteString(m_docTypeName);
}

void TQzFavNode::ReadNode(TReader& reader, quint32 version) {
    TCustomQzDocumentNode::ReadNode(reader, version);
    m_nodeID = ReadRawGUID(reader);
    m_contentsID = ReadRawGUID(reader);
    m_docTypeName = reader.ReadString();
}
