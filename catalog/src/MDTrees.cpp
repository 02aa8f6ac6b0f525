/*
 * Implements the metadata document nodes of the catalog tree: class descriptions, copying and
 * streaming, plus helpers that list nodes and shape SQL text. A node's Assign, WriteNode and
 * ReadNode call the base version first and then handle its own fields, so the stream runs from
 * ancestor to descendant. Writing produces the newest layout only, while reading uses the version
 * number to skip or convert what older streams lack or hold differently. A new persistent field
 * therefore has to go into all three methods, at the same stream position in both directions. The
 * package object at the end registers node classes for creation by name.
 */
#include "catalog/MDTrees.h"

#include "catalog/NodeRecords.h"
#include "catalog/QzContents.h"

#include <corelib/ConsoleSettings.h>

#include <QFileInfo>
#include <QtEndian>

namespace {

// The "mdtTable" entry of the console document types, looked up until it is found.
int MDTableDocTypeIndex() {
    static int index = -1;
    if (index < 0) index = ConsoleDocTypes().IndexOf(QStringLiteral("mdtTable"));
    return index;
}

// A blob of a query or insert node: below 0x40001 its length is a filer integer.
QByteArray ReadQueryBlob(TReader& reader, quint32 version) {
    if (version >= MDVersion::RawBlobLength) return ReadBlob(reader);
    const int size = reader.ReadInteger();
    if (size < 0) throw EReadError(QStringLiteral("Недопустимая длина данных узла: %1").arg(size));
    return reader.ReadBytes(size);
}

// The field order is the stream format: ReadQueryData takes the flag, joins, results and
// conditions back in this sequence, and view and insert nodes share it.
void WriteQueryData(TWriter& writer, const TMDQueryData& data, const QString& node) {
    WriteRawByte(writer, data.flag);
    WriteBlob(writer, data.joins, node, QStringLiteral("Joins"));
    WriteBlob(writer, data.results, node, QStringLiteral("Results"));
    WriteBlob(writer, data.conditions, node, QStringLiteral("Conditions"));
}

void ReadQueryData(TReader& reader, TMDQueryData& data, quint32 version) {
    data.flag = ReadRawByte(reader);
    data.joins = ReadQueryBlob(reader, version);
    data.results = ReadQueryBlob(reader, version);
    data.conditions = ReadQueryBlob(reader, version);
}

QString LinesText(const TStrings& lines) {
    return lines.Text();
}

// Matching goes by ID and not by address, so an item counts as naming the node without its link
// being resolved.
bool Names(const TCustomLinkedItem* item, const TCustomQzContentNode* node) {
    return item->ID() == node->ID();
}

} // namespace

const QStringList cMDTypeCaptions = {QStringLiteral("Форма"),     QStringLiteral("Запрос"),
                                     QStringLiteral("Процедура"), QStringLiteral("???"),
                                     QStringLiteral("???"),       QStringLiteral("???")};
const QStringList cMDTableNodeViewStyleDesc = {
    QStringLiteral("Обзор и Форма"), QStringLiteral("Только Форма"), QStringLiteral("Только Обзор")};
const QStringList cMDTableNodePagesStyleDesc = {QStringLiteral("Сверху"), QStringLiteral("Снизу"),
                                                QStringLiteral("Слева"), QStringLiteral("Справа")};

// ---------------------------------------------------------------- helpers

QString GetValidName(const QString& text) {
    // Produces an identifier of Latin letters, digits and underscores with one output character
    // per input character. The two strings run in parallel: the position of a character in upper
    // picks its replacement in latin, and a space at index 0 gives the underscore. "Цена 1"
    // becomes "Cena_1". Several letters share a replacement, Ц and Ч both giving C, so different
    // texts can end in the same name. A change to one string needs the same change at the same
    // index in the other.
    static const QString upper = QStringLiteral(" ЁАБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ");
    static const QString latin = QStringLiteral("_EABVGDEJZIYKLMNOPRSTUFHCCSSXYXEUJ");
    // Derived from upper so that both cases share one set of positions; the lower-case branch then
    // lowers the Latin letter it finds.
    static const QString lower = upper.toLower();
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || u == u'_') {
            result += c;
        } else if (const qsizetype i = upper.indexOf(c); i >= 0) {
            result += latin.at(i);
        } else if (const qsizetype j = lower.indexOf(c); j >= 0) {
            result += latin.at(j).toLower();
        } else {
            // Anything outside the two alphabets, digits and underscore, such as a hyphen or a
            // dot, becomes X instead of being dropped, which keeps the length unchanged.
            result += u'X';
        }
    }
    return result;
}

// The single mapping between document kinds and classes. GetMDDocType and GetNodesList search it
// backwards by comparing addresses, which works because a StaticClass method returns the same
// object on each call. A number outside the cases gives null.
const TClassInfo* GetClassByMDDocType(int type) {
    switch (type) {
    case mdtTable:
        return &TMDTableNode::StaticClass();
    case mdtView:
        return &TMDViewNode::StaticClass();
    case mdtInsert:
        return &TMDInsertNode::StaticClass();
    case mdtExtProc:
        return &TMDExtProcNode::StaticClass();
    case mdtAssign:
        return &TMDAssignNode::StaticClass();
    case mdtExternalView:
        return &TMDExternalViewNode::StaticClass();
    default:
        return nullptr;
    }
}

// ---------------------------------------------------------------- TCustomMDDocumentNode

const TClassInfo& TCustomMDDocumentNode::StaticClass() {
    // Built on the first call, and passing the parent's StaticClass builds the ancestor before the
    // descendant. The class descriptions therefore do not rely on the order in which globals are
    // initialised.
    static const TClassInfo info =
        TClassBuilder<TCustomMDDocumentNode>(QStringLiteral("TCustomMDDocumentNode"),
                                             &TCustomQzDocumentNode::StaticClass())
            .Creatable()
            .Build();
    return info;
}

// The module name is the text of the node's ID even when a script file is set; StoredModuleName is
// the one that prefers the script file.
QString TCustomMDDocumentNode::GetModuleName() const {
    return GUIDToString(ID());
}

QString TCustomMDDocumentNode::StoredModuleName() const {
    return ScriptFile().isEmpty() ? GetModuleName() : ScriptFile();
}

// Finds the kind by trying each number until its class is exactly this node's class. A match needs
// the class itself and not an ancestor, so a node of a general class such as TMDProviderNode has
// no kind and ends in the exception.
TMDDocType TCustomMDDocumentNode::GetMDDocType() const {
    const TClassInfo& cls = ClassType();
    for (int type = mdtTable; type <= mdtExternalView; ++type)
        if (GetClassByMDDocType(type) == &cls) return TMDDocType(type);
    throw EMDTreeError(QStringLiteral("Unknown metadata document class %1").arg(cls.Name()));
}

int TCustomMDDocumentNode::GetDocTypeIndex() const {
    // Indexed by document kind and added to the console index of "mdtTable". If that entry sits at
    // 10, an offset of 3 gives 13. Two kinds carry offset 2 and so share a console type. The table
    // relies on the order of TMDDocType, so a new or moved kind needs its offset here.
    static constexpr int offsets[] = {0, 1, 2, 2, 0, 3};
    const TMDDocType type = GetMDDocType();
    // Assign nodes answer 0 outright, without the console lookup, so their slot in the table is
    // not used.
    if (type == mdtAssign) return 0;
    return MDTableDocTypeIndex() + offsets[type];
}

void TCustomMDDocumentNode::Assign(const TPersistent& source) {
    TCustomQzDocumentNode::Assign(source);
    // The base part has been copied by now. A source of another kind fails the cast and leaves
    // this node's own fields as they were; the other Assign methods work the same way.
    if (auto* other = dynamic_cast<const TCustomMDDocumentNode*>(&source)) {
        m_commandText = other->m_commandText;
        // The base copies the module name as asked, which is the ID here: the script file is
        // the stored one.
        SetScriptFile(other->ScriptFile());
    }
}

void TCustomMDDocumentNode::WriteNode(TWriter& writer) const {
    TCustomQzDocumentNode::WriteNode(writer);
    writer.WriteString(m_commandText);
}

void TCustomMDDocumentNode::ReadNode(TReader& reader, quint32 version) {
    TCustomQzDocumentNode::ReadNode(reader, version);
    m_commandText = reader.ReadString();
}

// ---------------------------------------------------------------- TMDSimpleProviderNode

const TClassInfo& TMDSimpleProviderNode::StaticClass() {
    static const TClassInfo info =
        TClassBuilder<TMDSimpleProviderNode>(QStringLiteral("TMDSimpleProviderNode"),
                                             &TCustomMDDocumentNode::StaticClass())
            .Creatable()
            .Build();
    return info;
}

QString TMDSimpleProviderNode::GetBusinessModule() {
    return QStringLiteral("MDBROWSER");
}

QString TMDSimpleProviderNode::GetValidProviderName() {
    // An empty name falls back to "pvd"; any other goes through GetValidName, so "Счет 2" is
    // returned as "Scet_2".
    return m_providerName.isEmpty() ? QStringLiteral("pvd") : GetValidName(m_providerName);
}

IInterfacePtr TMDSimpleProviderNode::QueryInterface(const TGUID& iid) {
    // The pointer is built with an empty owner, so it does not keep the node alive. Whoever holds
    // the interface has to drop it before the node is destroyed.
    if (iid == IDbSourceItem::IID)
        return IInterfacePtr(std::shared_ptr<void>(), static_cast<IDbSourceItem*>(this));
    return TCustomMDDocumentNode::QueryInterface(iid);
}

void TMDSimpleProviderNode::Assign(const TPersistent& source) {
    TCustomMDDocumentNode::Assign(source);
    if (auto* other = dynamic_cast<const TMDSimpleProviderNode*>(&source)) {
        m_providerName = other->m_providerName;
        m_useAsSource = other->m_useAsSource;
    }
}

void TMDSimpleProviderNode::WriteNode(TWriter& writer) const {
    TCustomMDDocumentNode::WriteNode(writer);
    writer.WriteString(m_providerName);
    // Stored as one byte, and ReadNode takes any non-zero byte as true.
    WriteRawByte(writer, m_useAsSource ? 1 : 0);
}

void TMDSimpleProviderNode::ReadNode(TReader& reader, quint32 version) {
    TCustomMDDocumentNode::ReadNode(reader, version);
    m_providerName = reader.ReadString();
    m_useAsSource = ReadRawByte(reader) != 0;
}

// ---------------------------------------------------------------- TMDProviderNode

const TClassInfo& TMDProviderNode::StaticClass() {
    static const TClassInfo info = TClassBuilder<TMDProviderNode>(QStringLiteral("TMDProviderNode"),
                                                                  &TMDSimpleProviderNode::StaticClass())
                                       .Creatable()
                                       .Build();
    return info;
}

TMDProviderNode::TMDProviderNode() : m_linkedItems(std::make_unique<TMDLinkedItems>(this)) {}

TMDProviderNode::~TMDProviderNode() = default;

void TMDProviderNode::SetProtectCommandText(bool value) {
    // Touches the pskCommandText bit alone, so other protection kinds held in the same byte
    // survive both settings.
    m_protectKinds = value ? (m_protectKinds | pskCommandText) : (m_protectKinds & ~pskCommandText);
}

QString TMDProviderNode::GetDbConnection() const {
    // A connection set on the node wins and is returned as typed, with its spaces. When it is
    // blank, the root node's pQzDB parameter supplies the default. A missing root, a missing
    // parameter or a null value all end in an empty string.
    if (!m_dbConnection.trimmed().isEmpty()) return m_dbConnection;
    if (TQzContentsRootNode* root = GetContentsRootNode())
        if (TQzParam* param = root->Params()->FindParam(QStringLiteral("pQzDB")))
            return param->IsNull() ? QString() : param->Value().ToString();
    return QString();
}

// Reports whether one of the linked items names the given node. TMDTableNode calls this first and
// then adds its own kinds of reference.
bool TMDProviderNode::IsUsedByNode(const TCustomQzContentNode* node) const {
    if (!node) return false;
    for (int i = 0; i < m_linkedItems->Count(); ++i)
        if (Names(m_linkedItems->Item(i), node)) return true;
    return false;
}

void TMDProviderNode::Assign(const TPersistent& source) {
    TMDSimpleProviderNode::Assign(source);
    auto* other = dynamic_cast<const TMDProviderNode*>(&source);
    if (!other) return;
    m_protectKinds = other->m_protectKinds;
    // Copies the items into the collection this node already owns, which was created with this
    // node as its owner; the source keeps its own collection.
    m_linkedItems->Assign(*other->m_linkedItems);
    m_dbConnection = other->m_dbConnection;
    m_dataModuleRef = other->m_dataModuleRef;
    m_providerText = other->m_providerText;
}

void TMDProviderNode::WriteNode(TWriter& writer) const {
    TMDSimpleProviderNode::WriteNode(writer);
    WriteRawByte(writer, m_protectKinds);
    writer.WriteCollection(*m_linkedItems);
    writer.WriteString(m_dbConnection);
    // The reference is put into little-endian order before its two raw bytes go out, so the stream
    // reads the same on any processor. ReadNode converts it back.
    const qint16 ref = qToLittleEndian(m_dataModuleRef);
    writer.Write(&ref, 2);
    writer.WriteString(m_providerText);
}

void TMDProviderNode::ReadNode(TReader& reader, quint32 version) {
    TMDSimpleProviderNode::ReadNode(reader, version);
    m_protectKinds = ReadRawByte(reader);
    reader.ReadCollection(*m_linkedItems);
    // Fields tested with "greater than" begin after the named version: a stream of exactly that
    // version does not hold them. Reading them anyway would consume the bytes of the next field
    // and shift everything behind it. When a field is absent, the member keeps the value it had
    // before the read.
    if (version > MDVersion::ConnectionAndModule) {
        m_dbConnection = reader.ReadString();
        char ref[2];
        reader.Read(ref, 2);
        m_dataModuleRef = qFromLittleEndian<qint16>(ref);
    }
    if (version > MDVersion::ProviderText) m_providerText = reader.ReadString();
}

// ---------------------------------------------------------------- TCustomMDVisualNode

const TClassInfo& TCustomMDVisualNode::StaticClass() {
    static const TClassInfo info = TClassBuilder<TCustomMDVisualNode>(QStringLiteral("TCustomMDVisualNode"),
                                                                      &TMDProviderNode::StaticClass())
                                       .Creatable()
                                       .Build();
    return info;
}

// A service item is a linked item that is not shown on the form and whose target can be found.
// GetServiceItems applies the same test, and the two must stay alike for indexes from 0 to the
// count minus one to be valid.
int TCustomMDVisualNode::GetServiceItemCount() const {
    int count = 0;
    for (int i = 0; i < LinkedItems()->Count(); ++i) {
        TMDLinkedItem* item = LinkedItems()->Item(i);
        if (!item->ShowOnForm() && item->GetLinkNode()) ++count;
    }
    return count;
}

TMDLinkedItem* TCustomMDVisualNode::GetServiceItems(int index) const {
    int count = -1;
    for (int i = 0; i < LinkedItems()->Count(); ++i) {
        TMDLinkedItem* item = LinkedItems()->Item(i);
        // The increment stands last so that only items passing both tests are numbered. Counting
        // starts at -1, which makes the first match number 0; a negative index or one past the end
        // matches nothing and gives null.
        if (!item->ShowOnForm() && item->GetLinkNode() && ++count == index) return item;
    }
    return nullptr;
}

// Collects this node's service items together with those of visual nodes shown on its form, in
// link order. With links S1, F and S2, where F is a form link to a node having two service items,
// the result is S1, F's two, then S2. The pointers stay owned by the nodes' collections, so the
// list is good only while those are unchanged.
std::vector<TMDLinkedItem*> TCustomMDVisualNode::AllServiceItems() const {
    std::vector<TMDLinkedItem*> items;
    for (int i = 0; i < LinkedItems()->Count(); ++i) {
        TMDLinkedItem* item = LinkedItems()->Item(i);
        TCustomQzDocumentNode* target = item->GetLinkNode();
        if (!item->ShowOnForm()) {
            // Goes one level down by asking the target for its own service items and not for its
            // full list, so nodes that show each other cannot recurse endlessly. The test against
            // this keeps a node linked to itself from adding its items twice.
            if (target) items.push_back(item);
        } else if (auto* visual = dynamic_cast<TCustomMDVisualNode*>(target); visual && visual != this) {
            for (int j = 0, n = visual->GetServiceItemCount(); j < n; ++j)
                items.push_back(visual->GetServiceItems(j));
        }
    }
    return items;
}

int TCustomMDVisualNode::GetAllServiceItemCount() const {
    return int(AllServiceItems().size());
}

TMDLinkedItem* TCustomMDVisualNode::GetAllServiceItems(int index) const {
    // The list is rebuilt on each call, so code that walks all indexes does less work with one
    // AllServiceItems result.
    const std::vector<TMDLinkedItem*> items = AllServiceItems();
    return index >= 0 && index < int(items.size()) ? items[size_t(index)] : nullptr;
}

void TCustomMDVisualNode::Assign(const TPersistent& source) {
    TMDProviderNode::Assign(source);
    if (auto* other = dynamic_cast<const TCustomMDVisualNode*>(&source)) {
        m_linksBar = other->m_linksBar;
        m_groupFields = other->m_groupFields;
        m_gridColors = other->m_gridColors;
    }
}

void TCustomMDVisualNode::WriteNode(TWriter& writer) const {
    TMDProviderNode::WriteNode(writer);
    WriteRawByte(writer, m_linksBar);
    writer.WriteString(m_groupFields);
    WriteBlob(writer, m_gridColors, GetText(), QStringLiteral("GridColors"));
}

void TCustomMDVisualNode::ReadNode(TReader& reader, quint32 version) {
    TMDProviderNode::ReadNode(reader, version);
    // The three fields arrived in different stream versions, so each has its own test; the order
    // of the reads still follows WriteNode.
    if (version > MDVersion::ConnectionAndModule) m_linksBar = TLinksNavStyle(ReadRawByte(reader));
    if (version > MDVersion::GroupFields) m_groupFields = reader.ReadString();
    if (version > MDVersion::GridColors) m_gridColors = ReadBlob(reader);
}

// ---------------------------------------------------------------- TMDTableNode

const TClassInfo& TMDTableNode::StaticClass() {
    static const TClassInfo info =
        TClassBuilder<TMDTableNode>(QStringLiteral("TMDTableNode"), &TCustomMDVisualNode::StaticClass())
            .Creatable()
            .Build();
    return info;
}

// The collections and the navigator are created here with this node as owner and live as long as
// it does. Other methods use them without a null test, and Assign and ReadNode refill them instead
// of replacing them.
TMDTableNode::TMDTableNode()
    : m_columns(std::make_unique<TMDColumns>(this)), m_linkedProcs(std::make_unique<TLinkedProcItems>(this)),
      m_navigator(std::make_unique<TMDTableNavigator>(this)),
      m_copyFieldMap(std::make_unique<TStringList>()) {}

TMDTableNode::~TMDTableNode() = default;

// An index outside the array reads as an empty string, and SetStrProp ignores such a write, so
// callers may pass an unchecked number.
QString TMDTableNode::GetStrProp(int index) const {
    return index >= 0 && index < MDTableStringCount ? m_strings[index] : QString();
}

void TMDTableNode::SetStrProp(int index, const QString& value) {
    if (index >= 0 && index < MDTableStringCount) m_strings[index] = value;
}

// Out-of-range indexes read as false and are ignored on writing. Neither Assign nor the stream
// methods here touch these flags, so they belong to the single instance.
bool TMDTableNode::GetBoolValue(int index) const {
    return index >= 0 && index < MDTableBoolCount && m_bools[index];
}

void TMDTableNode::SetBoolValue(int index, bool value) {
    if (index >= 0 && index < MDTableBoolCount) m_bools[index] = value;
}

// Gives the path of the node's form file, named after its ID. With the form folder switch on and a
// file-based root, a file lying beside the catalog file is preferred, but only if it exists.
// Otherwise the path points into the common folder, in a subfolder named after the contents ID,
// and is returned without testing that the file is there. A node outside any contents gives an
// empty string.
QString TMDTableNode::GetFormFileName() const {
    TCustomQzContents* contents = GetContents();
    if (!contents) return QString();
    const QString fileName = GUIDToString(ID()) + QStringLiteral(".dfm");
    if (contents->GetFormFolderSwitch())
        if (auto* fileRoot = dynamic_cast<const TQzContentsFileNode*>(GetContentsRootNode());
            fileRoot && !fileRoot->GetPath().isEmpty()) {
            // Outside Windows, QFileInfo takes a backslash for an ordinary character, so the
            // separators are unified before the folder is cut off: "C:\Cat\a.x" yields "C:/Cat".
            const QString path = QString(fileRoot->GetPath()).replace(u'\\', u'/');
            const QString full = QFileInfo(path).absolutePath() + u'/' + fileName;
            if (QFileInfo(full).isFile()) return full;
        }
    return DeskClientSettings().GetCommonFullPath(21) + GUIDToString(contents->GetID()) + u'/' + fileName;
}

// Adds to the linked items the references only a table has: column lookups, editors and details,
// the import source and posted procedures. Each test is limited to node types that the reference
// can mean, so a lookup counts only when the given node is a table.
bool TMDTableNode::IsUsedByNode(const TCustomQzContentNode* node) const {
    if (!node) return false;
    if (TMDProviderNode::IsUsedByNode(node)) return true;
    const bool isTable = dynamic_cast<const TMDTableNode*>(node) != nullptr;
    const bool isDocument = dynamic_cast<const TCustomQzDocumentNode*>(node) != nullptr;
    for (int i = 0; i < m_columns->Count(); ++i) {
        const TMDColumnItem* column = m_columns->Item(i);
        if (isTable && column->LookupNodeID() == node->ID()) return true;
        if (isDocument && (Names(column->CustomEditor(), node) || Names(column->Details(), node)))
            return true;
    }
    if (m_importSource == node->ID()) return true;
    // Linked procedures count as use only while postings are switched on and the node is an insert
    // node; with the option off, the list stays stored but is not consulted.
    if ((m_useOptions & usePostings) && dynamic_cast<const TMDInsertNode*>(node))
        for (int i = 0; i < m_linkedProcs->Count(); ++i)
            if (Names(m_linkedProcs->Item(i), node)) return true;
    return false;
}

void TMDTableNode::Assign(const TPersistent& source) {
    TCustomMDVisualNode::Assign(source);
    auto* other = dynamic_cast<const TMDTableNode*>(&source);
    if (!other) return;
    std::copy(std::begin(other->m_strings), std::end(other->m_strings), std::begin(m_strings));
    m_columns->Assign(*other->m_columns);
    m_useOptions = other->m_useOptions;
    m_userRights = other->m_userRights;
    m_importSource = other->m_importSource;
    m_importBindMap = other->m_importBindMap;
    m_viewStyle = other->m_viewStyle;
    m_pagesStyle = other->m_pagesStyle;
    m_tableOptions = other->m_tableOptions;
    m_conditions = other->m_conditions;
    m_updConditions = other->m_updConditions;
    m_delConditions = other->m_delConditions;
    m_linkedProcs->Assign(*other->m_linkedProcs);
    // AssignTo copies the ID, bind map and text into the existing navigator, so this node's
    // navigator goes on searching from its own owner.
    other->m_navigator->AssignTo(*m_navigator);
    m_copySource = other->m_copySource;
    m_copyFieldMap->Assign(*other->m_copyFieldMap);
}

void TMDTableNode::WriteNode(TWriter& writer) const {
    TCustomMDVisualNode::WriteNode(writer);
    for (const QString& text : m_strings)
        writer.WriteString(text);
    writer.WriteCollection(*m_columns);
    WriteRawByte(writer, m_useOptions);
    WriteRawByte(writer, m_userRights);
    WriteRawGUID(writer, m_importSource);
    writer.WriteString(m_importBindMap);
    WriteRawByte(writer, m_viewStyle);
    WriteRawByte(writer, m_pagesStyle);
    WriteRawByte(writer, m_tableOptions);
    WriteBlob(writer, m_conditions, GetText(), QStringLiteral("Conditions"));
    WriteBlob(writer, m_updConditions, GetText(), QStringLiteral("UpdConditions"));
    WriteBlob(writer, m_delConditions, GetText(), QStringLiteral("DelConditions"));
    writer.WriteCollection(*m_linkedProcs);
    // The null ID doubles as the marker for "no navigator": the two strings follow only a real ID,
    // and ReadNode makes the same test before it reads them.
    WriteRawGUID(writer, m_navigator->NodeID());
    if (m_navigator->NodeID() != GUID_NULL) {
        writer.WriteString(LinesText(*m_navigator->BindMap()));
        writer.WriteString(m_navigator->Text());
    }
    WriteRawGUID(writer, m_copySource);
    writer.WriteString(LinesText(*m_copyFieldMap));
}

void TMDTableNode::ReadNode(TReader& reader, quint32 version) {
    TCustomMDVisualNode::ReadNode(reader, version);
    // Streams before this layout hold the provider text between the delete SQL and the caption
    // expression, so it has to be taken out at this point. Later layouts store the strings in one
    // run. In this test the constant names the first version of the new form, unlike the "greater
    // than" tests below.
    if (version < MDVersion::TableStringsLayout) {
        for (int i = tsDBTable; i <= tsDeleteSQL; ++i)
            m_strings[i] = reader.ReadString();
        ReadProviderText(reader);
        m_strings[tsCaptionExpr] = reader.ReadString();
    } else {
        for (int i = tsDBTable; i <= tsCaptionExpr; ++i)
            m_strings[i] = reader.ReadString();
    }
    // Read apart from the loop because it came after the caption expression in a later version;
    // WriteNode reaches it simply as part of the whole array.
    if (version > MDVersion::TableString8) m_strings[tsString8] = reader.ReadString();
    reader.ReadCollection(*m_columns);
    m_useOptions = ReadRawByte(reader);
    m_userRights = ReadRawByte(reader);
    m_importSource = ReadRawGUID(reader);
    if (version > MDVersion::ImportBindMap) m_importBindMap = reader.ReadString();
    m_viewStyle = TMDTableNodeViewStyle(ReadRawByte(reader));
    if (version > MDVersion::PagesStyle) m_pagesStyle = TMDTableNodePagesStyle(ReadRawByte(reader));
    m_tableOptions = ReadRawByte(reader);
    // In streams older than the group fields this bit is not accepted as an option and is cleared;
    // the other option bits are kept as read.
    if (version < MDVersion::GroupFields) m_tableOptions &= ~tnoShowHeader;
    m_conditions = ReadBlob(reader);
    if (version > MDVersion::DeleteUpdateConditions) {
        m_updConditions = ReadBlob(reader);
        m_delConditions = ReadBlob(reader);
    }
    reader.ReadCollection(*m_linkedProcs);
    // Clears first because an older stream may carry no navigator at all, and a link left from an
    // earlier load would otherwise stay in the node.
    m_navigator->Clear();
    if (version > MDVersion::NavigatorNode) {
        m_navigator->SetNodeID(ReadRawGUID(reader));
        if (m_navigator->NodeID() != GUID_NULL) {
            if (version > MDVersion::NavigatorText) {
                m_navigator->BindMap()->SetText(reader.ReadString());
                m_navigator->SetText(reader.ReadString());
            } else {
                // The older form holds a single pair of names, with the value before the key. It
                // is turned into one line of the bind map: "ID" followed by "DocID" becomes
                // "DocID=ID". Both strings are read even if the second is blank, since the stream
                // position must move past them.
                const QString a = reader.ReadString();
                const QString b = reader.ReadString();
                if (!b.trimmed().isEmpty()) m_navigator->BindMap()->Add(b + u'=' + a);
            }
        }
    }
    if (version > MDVersion::CopySource) {
        m_copySource = ReadRawGUID(reader);
        m_copyFieldMap->SetText(reader.ReadString());
    }
}

// ---------------------------------------------------------------- TMDViewNode

const TClassInfo& TMDViewNode::StaticClass() {
    static const TClassInfo info =
        TClassBuilder<TMDViewNode>(QStringLiteral("TMDViewNode"), &TCustomMDVisualNode::StaticClass())
            .Creatable()
            .Build();
    return info;
}

TMDViewNode::TMDViewNode() : m_columns(std::make_unique<TMDViewColumns>(this)) {}

TMDViewNode::~TMDViewNode() = default;

void TMDViewNode::Assign(const TPersistent& source) {
    TCustomMDVisualNode::Assign(source);
    if (auto* other = dynamic_cast<const TMDViewNode*>(&source)) {
        m_data = other->m_data;
        m_columns->Assign(*other->m_columns);
    }
}

void TMDViewNode::WriteNode(TWriter& writer) const {
    TCustomMDVisualNode::WriteNode(writer);
    WriteQueryData(writer, m_data, GetText());
    writer.WriteCollection(*m_columns);
}

void TMDViewNode::ReadNode(TReader& reader, quint32 version) {
    TCustomMDVisualNode::ReadNode(reader, version);
    // The query data sits between the visual part and the columns. The version is passed on
    // because the length prefix of its blobs depends on it.
    ReadQueryData(reader, m_data, version);
    reader.ReadCollection(*m_columns);
}

// ---------------------------------------------------------------- TMDInsertNode

const TClassInfo& TMDInsertNode::StaticClass() {
    static const TClassInfo info =
        TClassBuilder<TMDInsertNode>(QStringLiteral("TMDInsertNode"), &TMDProviderNode::StaticClass())
            .Creatable()
            .Build();
    return info;
}

void TMDInsertNode::Assign(const TPersistent& source) {
    TMDProviderNode::Assign(source);
    if (auto* other = dynamic_cast<const TMDInsertNode*>(&source)) {
        m_data = other->m_data;
        m_targetTable = other->m_targetTable;
        m_insertOptions = other->m_insertOptions;
    }
}

void TMDInsertNode::WriteNode(TWriter& writer) const {
    TMDProviderNode::WriteNode(writer);
    WriteQueryData(writer, m_data, GetText());
    WriteRawGUID(writer, m_targetTable);
    WriteRawByte(writer, m_insertOptions);
}

void TMDInsertNode::ReadNode(TReader& reader, quint32 version) {
    TMDProviderNode::ReadNode(reader, version);
    ReadQueryData(reader, m_data, version);
    // Older insert nodes carry one more value here. It is not kept, but it must be consumed, or
    // the target table ID would be read from the wrong bytes.
    if (version < MDVersion::ProviderText) reader.SkipValue();
    m_targetTable = ReadRawGUID(reader);
    if (version > MDVersion::InsertOptions) m_insertOptions = ReadRawByte(reader);
}

// ---------------------------------------------------------------- the small kinds

const TClassInfo& TMDAssignNode::StaticClass() {
    static const TClassInfo info =
        TClassBuilder<TMDAssignNode>(QStringLiteral("TMDAssignNode"), &TCustomMDDocumentNode::StaticClass())
            .Creatable()
            .Build();
    return info;
}

void TMDAssignNode::Assign(const TPersistent& source) {
    TCustomMDDocumentNode::Assign(source);
    if (auto* other = dynamic_cast<const TMDAssignNode*>(&source)) {
        m_first = other->m_first;
        m_second = other->m_second;
    }
}

void TMDAssignNode::WriteNode(TWriter& writer) const {
    TCustomMDDocumentNode::WriteNode(writer);
    // The two IDs have no tag or count in the stream; their order alone tells them apart when
    // read.
    WriteRawGUID(writer, m_first);
    WriteRawGUID(writer, m_second);
}

void TMDAssignNode::ReadNode(TReader& reader, quint32 version) {
    TCustomMDDocumentNode::ReadNode(reader, version);
    m_first = ReadRawGUID(reader);
    m_second = ReadRawGUID(reader);
}

const TClassInfo& TMDExtProcNode::StaticClass() {
    static const TClassInfo info =
        TClassBuilder<TMDExtProcNode>(QStringLiteral("TMDExtProcNode"), &TCustomMDDocumentNode::StaticClass())
            .Creatable()
            .Build();
    return info;
}

void TMDExtProcNode::Assign(const TPersistent& source) {
    TCustomMDDocumentNode::Assign(source);
    if (auto* other = dynamic_cast<const TMDExtProcNode*>(&source)) m_text = other->m_text;
}

void TMDExtProcNode::WriteNode(TWriter& writer) const {
    TCustomMDDocumentNode::WriteNode(writer);
    writer.WriteString(m_text);
}

void TMDExtProcNode::ReadNode(TReader& reader, quint32 version) {
    TCustomMDDocumentNode::ReadNode(reader, version);
    m_text = reader.ReadString();
}

const TClassInfo& TMDExternalViewNode::StaticClass() {
    static const TClassInfo info = TClassBuilder<TMDExternalViewNode>(QStringLiteral("TMDExternalViewNode"),
                                                                      &TMDSimpleProviderNode::StaticClass())
                                       .Creatable()
                                       .Build();
    return info;
}

void TMDExternalViewNode::Assign(const TPersistent& source) {
    TMDSimpleProviderNode::Assign(source);
    if (auto* other = dynamic_cast<const TMDExternalViewNode*>(&source)) m_text = other->m_text;
}

void TMDExternalViewNode::WriteNode(TWriter& writer) const {
    TMDSimpleProviderNode::WriteNode(writer);
    writer.WriteString(m_text);
}

void TMDExternalViewNode::ReadNode(TReader& reader, quint32 version) {
    TMDSimpleProviderNode::ReadNode(reader, version);
    m_text = reader.ReadString();
}

// ---------------------------------------------------------------- TMDHelper

void TMDHelper::GetDictionaries(TStrings& list, TCustomQzNode* start) const {
    // Emptied before the contents test, so without contents the caller gets an empty list and not
    // leftovers from an earlier call.
    list.Clear();
    if (!m_contents) return;
    m_contents->IterateSubtree(
        start,
        [&](TCustomQzTree&, TCustomQzNode& node, bool&) {
            // Each entry pairs the table's caption with a plain pointer to the node. The list must
            // not be used after those nodes are deleted.
            if (auto* table = dynamic_cast<TMDTableNode*>(&node);
                table && (table->UseOptions() & useAsDictionary))
                list.AddObject(table->GetText(), table);
        },
        false);
}

// Lists the metadata documents below the start node whose kind is in the given set, pairing
// captions with plain node pointers. With the bits for table and view set, insert nodes and the
// rest are passed over.
void TMDHelper::GetNodesList(TStrings& list, TMDDocTypes types, TCustomQzNode* start) const {
    list.Clear();
    if (!m_contents) return;
    m_contents->IterateSubtree(
        start,
        [&](TCustomQzTree&, TCustomQzNode& node, bool&) {
            auto* md = dynamic_cast<TCustomMDDocumentNode*>(&node);
            if (!md) return;
            // Compares classes directly instead of calling GetMDDocType, which throws for a node
            // of a general class; here such a node matches no kind and is left out. The classes
            // are distinct, so a node is added at most once.
            for (int type = mdtTable; type <= mdtExternalView; ++type)
                if (GetClassByMDDocType(type) == &md->ClassType() && (types & MDDocTypeBit(TMDDocType(type))))
                    list.AddObject(md->GetText(), md);
        },
        false);
}

// ---------------------------------------------------------------- TSQLSyntaxParams

QString TSQLSyntaxParams::GetOpenBracket() const {
    // Modes up to 1 quote names with square brackets and higher modes leave them bare.
    // GetCloseBracket has to use the same limit, or names would come out half quoted.
    return m_mode <= 1 ? QStringLiteral("[") : QString();
}

QString TSQLSyntaxParams::GetCloseBracket() const {
    return m_mode <= 1 ? QStringLiteral("]") : QString();
}

QString TSQLSyntaxParams::GetValuesOpen() const {
    // Mode 2 wraps the inserted values as "VALUES (" and ")", while the other modes use a SELECT,
    // which needs nothing to close it. The opening and closing texts must be chosen by the same
    // mode.
    return m_mode == 2 ? QStringLiteral("VALUES (") : QStringLiteral("SELECT");
}

QString TSQLSyntaxParams::GetValuesClose() const {
    return m_mode == 2 ? QStringLiteral(")") : QString();
}

// The name "Price" comes back as "[Price]" in modes 0 and 1 and unchanged in mode 2.
QString TSQLSyntaxParams::IncludeBrackets(const QString& name) const {
    return GetOpenBracket() + name + GetCloseBracket();
}

// ---------------------------------------------------------------- package

namespace {

// Registration and removal both go through this one list, so they cannot drift apart. A new node
// kind that streams must create by name is added here as well as in GetClassByMDDocType.
void ForEachMDNodeClass(void (*proc)(const TClassInfo&)) {
    for (const TClassInfo* nodeClass :
         {&TCustomMDDocumentNode::StaticClass(), &TMDProviderNode::StaticClass(),
          &TMDTableNode::StaticClass(), &TMDViewNode::StaticClass(), &TMDInsertNode::StaticClass(),
          &TMDAssignNode::StaticClass(), &TMDExtProcNode::StaticClass(), &TMDExternalViewNode::StaticClass()})
        proc(*nodeClass);
}

// Catalog streams create these classes by name for as long as the library is loaded.
struct MDTreesPackage {
    MDTreesPackage() { ForEachMDNodeClass(RegisterNodeClass); }
    ~MDTreesPackage() { ForEachMDNodeClass(UnregisterNodeClass); }
};
// Its constructor runs while the library loads and its destructor while it unloads. The class
// descriptions are first completed no later than inside that constructor, so they are destroyed
// after this object and are still valid when the destructor unregisters them.
const MDTreesPackage Package;

} // namespace
