/*
 * Describes links from catalog nodes and columns to other nodes: which node is meant, how it is
 * shown and how it is run. A link holds just the target's ID and resolves it on demand, first near
 * the owning node and then through the global ContentsInterface. The classes build on one another,
 * from a bare ID through the display settings and the column editor to the full linked item, and
 * each Assign calls its parent before copying its own fields. IDs are streamed as binary
 * properties through DefineGUIDProperty, which the column code uses as well.
 */
#include "catalog/MDLinkedItems.h"

#include "catalog/MDColumns.h"
#include "catalog/QzContentNodes.h"

#include <corelib/ContentsIntf.h>
#include <corelib/Filer.h>
#include <corelib/QzParams.h>

// ---------------------------------------------------------------- types

const TTypeInfo& MDInsertModeTypeInfo() {
    // Built on the first call and shared afterwards, like the other type infos below.
    static const TTypeInfo t =
        EnumTypeInfo(QStringLiteral("TMDInsertMode"), {QStringLiteral("imPost"), QStringLiteral("imUnpost")});
    return t;
}

const TTypeInfo& LinkedItemEditModeTypeInfo() {
    static const TTypeInfo t = EnumTypeInfo(
        QStringLiteral("TLinkedItemEditMode"),
        {QStringLiteral("emDefault"), QStringLiteral("emDisabled"), QStringLiteral("emEnabled")});
    return t;
}

const TTypeInfo& MDTableNodeViewStyleTypeInfo() {
    static const TTypeInfo t = EnumTypeInfo(
        QStringLiteral("TMDTableNodeViewStyle"),
        {QStringLiteral("tvsNormal"), QStringLiteral("tvsFormOnly"), QStringLiteral("tvsGridOnly")});
    return t;
}

const TTypeInfo& MDLinkPageLayoutTypeInfo() {
    static const TTypeInfo t = EnumTypeInfo(QStringLiteral("TMDLinkPageLayout"),
                                            {QStringLiteral("lplExternal"), QStringLiteral("lplFormView"),
                                             QStringLiteral("lplBottom"), QStringLiteral("lplTop"),
                                             QStringLiteral("lplLeft"), QStringLiteral("lplRight")});
    return t;
}

const TTypeInfo& RunModuleFormStyleTypeInfo() {
    static const TTypeInfo t =
        EnumTypeInfo(QStringLiteral("TQzRunModuleFormStyle"),
                     {QStringLiteral("mfsDefault"), QStringLiteral("mfsMDIChild"), QStringLiteral("mfsModal"),
                      QStringLiteral("mfsStayOnTop"), QStringLiteral("mfsNormal")});
    return t;
}

// Both lambdas hold a reference to guid, so it must outlive the filer's use of them; the callers
// here pass members of the object being streamed. The last argument leaves a null ID out, so
// reading a stream without the property does not touch guid.
void DefineGUIDProperty(TFiler& filer, const QString& name, TGUID& guid) {
    filer.DefineProperty(
        name,
        [&guid](TReader& reader) {
            // The value is exactly 16 raw bytes with no length before it, so the reader and writer
            // must agree on that size. They go through a local buffer, and guid changes only once
            // Read has returned.
            char bytes[16];
            reader.Read(bytes, 16);
            guid = TGUID::FromBytes(bytes);
        },
        [&guid](TWriter& writer) { writer.Write(guid.ToBytes()); }, guid != GUID_NULL);
}

// ---------------------------------------------------------------- TCustomLinkedItem

const TClassInfo& TCustomLinkedItem::StaticClass() {
    static const TClassInfo info =
        TClassBuilder<TCustomLinkedItem>(QStringLiteral("TCustomLinkedItem"), &TCollectionItem::StaticClass())
            .Creatable()
            .Build();
    return info;
}

// Gives null when the item is in no collection or the collection's owner is not a content node;
// callers pass that null on to LookUp.
TCustomQzContentNode* TCustomLinkedItem::OwnerNode() const {
    return Collection() ? dynamic_cast<TCustomQzContentNode*>(Collection()->GetOwner()) : nullptr;
}

// Searches from the given node first, if there is one, and asks ContentsInterface only when that
// finds nothing. A node found nearby that is not a document gives null without a second search. A
// null ID ends the call at once.
TCustomQzDocumentNode* TCustomLinkedItem::LookUp(const TCustomQzContentNode* from, const TGUID& id) {
    if (id == GUID_NULL) return nullptr;
    TCustomQzNode* found = from ? from->FindNode(id) : nullptr;
    if (!found && ContentsInterface) found = ContentsInterface->FindNode(id, GUID_NULL);
    return dynamic_cast<TCustomQzDocumentNode*>(found);
}

TCustomQzDocumentNode* TCustomLinkedItem::GetLinkNode() const {
    return LookUp(OwnerNode(), m_id);
}

// Copies only the ID. The item keeps its place in its own collection, so the same ID may resolve
// from a different owner node after the copy.
void TCustomLinkedItem::Assign(const TPersistent& source) {
    auto* other = dynamic_cast<const TCustomLinkedItem*>(&source);
    if (!other) return TCollectionItem::Assign(source);
    m_id = other->m_id;
}

void TCustomLinkedItem::DefineProperties(TFiler& filer) {
    TCollectionItem::DefineProperties(filer);
    DefineGUIDProperty(filer, QStringLiteral("ID"), m_id);
}

// ---------------------------------------------------------------- TLinkedProcItem

const TClassInfo& TLinkedProcItem::StaticClass() {
    using T = TLinkedProcItem;
    static const TClassInfo info =
        TClassBuilder<T>(QStringLiteral("TLinkedProcItem"), &TCustomLinkedItem::StaticClass())
            .Creatable()
            .Property("Mode", MDInsertModeTypeInfo(), &T::Mode, &T::SetMode)
            .Build();
    return info;
}

void TLinkedProcItem::Assign(const TPersistent& source) {
    TCustomLinkedItem::Assign(source);
    // Mode is copied only from another TLinkedProcItem; any other linked item supplies just its
    // ID.
    if (auto* other = dynamic_cast<const TLinkedProcItem*>(&source)) m_mode = other->m_mode;
}

// ---------------------------------------------------------------- TCustomMDLinkedItem

const TClassInfo& TCustomMDLinkedItem::StaticClass() {
    using T = TCustomMDLinkedItem;
    // ReadOnly can be set by name but is marked as not stored, while EditMode is the stored form.
    // BindMap has no setter, since the item owns the list and callers fill it in place.
    static const TClassInfo info =
        TClassBuilder<T>(QStringLiteral("TCustomMDLinkedItem"), &TCustomLinkedItem::StaticClass())
            .Creatable()
            .Property("AutoRefresh", TypeInfoOf<bool>(), &T::AutoRefresh, &T::SetAutoRefresh)
            .Default(0)
            .Property("AutoSave", TypeInfoOf<bool>(), &T::AutoSave, &T::SetAutoSave)
            .Default(0)
            .ReadOnly("BindMap", ObjectTypeInfo(&TStrings::StaticClass()), &T::BindMap)
            .Property("Caption", TypeInfoOf<QString>(), &T::Caption, &T::SetCaption)
            .Property("FormStyle", RunModuleFormStyleTypeInfo(), &T::FormStyle, &T::SetFormStyle)
            .Default(mfsDefault)
            .Property("ReadOnly", TypeInfoOf<bool>(), &T::ReadOnly, &T::SetReadOnly)
            .Stored(false)
            .Property("EditMode", LinkedItemEditModeTypeInfo(), &T::EditMode, &T::SetEditMode)
            .Default(emDefault)
            .Property("AutoClose", TypeInfoOf<bool>(), &T::AutoClose, &T::SetAutoClose)
            .Default(0)
            .Property("AvlExpr", TypeInfoOf<QString>(), &T::AvlExpr, &T::SetAvlExpr)
            .Property("AvlMsg", TypeInfoOf<QString>(), &T::AvlMsg, &T::SetAvlMsg)
            .Build();
    return info;
}

// The list is created with the item, so BindMap and Assign can rely on it being there.
TCustomMDLinkedItem::TCustomMDLinkedItem() : m_bindMap(std::make_unique<TStringList>()) {}

TCustomMDLinkedItem::~TCustomMDLinkedItem() = default;

void TCustomMDLinkedItem::Assign(const TPersistent& source) {
    TCustomLinkedItem::Assign(source);
    auto* other = dynamic_cast<const TCustomMDLinkedItem*>(&source);
    if (!other) return;
    // Copies the entries into this item's own list, so the two items never share one and later
    // edits stay separate.
    m_bindMap->Assign(*other->m_bindMap);
    m_caption = other->m_caption;
    m_autoRefresh = other->m_autoRefresh;
    m_autoSave = other->m_autoSave;
    m_formStyle = other->m_formStyle;
    m_editMode = other->m_editMode;
    m_autoClose = other->m_autoClose;
    m_avlExpr = other->m_avlExpr;
    m_avlMsg = other->m_avlMsg;
}

// ---------------------------------------------------------------- TMDCustomEditor

const TClassInfo& TMDCustomEditor::StaticClass() {
    using T = TMDCustomEditor;
    static const TClassInfo info =
        TClassBuilder<T>(QStringLiteral("TMDCustomEditor"), &TCustomMDLinkedItem::StaticClass())
            .Creatable()
            .Property("ViewStyle", MDTableNodeViewStyleTypeInfo(), &T::ViewStyle, &T::SetViewStyle)
            .Default(tvsNormal)
            .Build();
    return info;
}

// A column's editor is a member of the column, not an entry in a collection, so the owning node is
// reached through the column's collection. If there is no column, or that search gives no document
// node, the inherited lookup runs.
TCustomQzDocumentNode* TMDCustomEditor::GetLinkNode() const {
    if (m_column && ID() != GUID_NULL)
        if (auto* owner = m_column->Collection()
                              ? dynamic_cast<TCustomQzContentNode*>(m_column->Collection()->GetOwner())
                              : nullptr)
            if (auto* node = dynamic_cast<TCustomQzDocumentNode*>(owner->FindNode(ID()))) return node;
    return TCustomMDLinkedItem::GetLinkNode();
}

// The link to the column is deliberately not among the copied fields: the editor goes on resolving
// nodes from the column it belongs to.
void TMDCustomEditor::Assign(const TPersistent& source) {
    TCustomMDLinkedItem::Assign(source);
    if (auto* other = dynamic_cast<const TMDCustomEditor*>(&source)) m_viewStyle = other->m_viewStyle;
}

// ---------------------------------------------------------------- TMDLinkedItem

const TClassInfo& TMDLinkedItem::StaticClass() {
    using T = TMDLinkedItem;
    // ActionStop is stored only when Action differs from 255, its default. ShowOnForm and
    // TopLevelPage are accepted by name but not stored; their setters translate them into
    // PageLayout, which is stored.
    static const TClassInfo info =
        TClassBuilder<T>(QStringLiteral("TMDLinkedItem"), &TMDCustomEditor::StaticClass())
            .Creatable()
            .Property("Action", TypeInfoOf<int>(), &T::Action, &T::SetAction)
            .Default(255)
            .Property("ActionStop", TypeInfoOf<bool>(), &T::ActionStop, &T::SetActionStop)
            .Default(0)
            .Stored([](const T& item) { return item.Action() != 255; })
            .Property("PageLayout", MDLinkPageLayoutTypeInfo(), &T::PageLayout, &T::SetPageLayout)
            .Default(lplExternal)
            .Property("Standalone", TypeInfoOf<bool>(), &T::Standalone, &T::SetStandalone)
            .Default(0)
            .Property("ShowOnForm", TypeInfoOf<bool>(), &T::ShowOnForm, &T::SetShowOnForm)
            .Stored(false)
            .Property("TopLevelPage", TypeInfoOf<bool>(), &T::TopLevelPage, &T::SetTopLevelPage)
            .Stored(false)
            .Property("ShowInTasks", TypeInfoOf<bool>(), &T::ShowInTasks, &T::SetShowInTasks)
            .Default(0)
            .Property("Hidden", TypeInfoOf<bool>(), &T::Hidden, &T::SetHidden)
            .Default(0)
            .Property("GroupName", TypeInfoOf<QString>(), &T::GroupName, &T::SetGroupName)
            .Build();
    return info;
}

// Turning it on selects lplBottom unless the item is a top-level page, which keeps its present
// layout. After SetTopLevelPage(true) the layout is lplFormView, and SetShowOnForm(true) leaves it
// so. Turning it off gives lplExternal in either case.
void TMDLinkedItem::SetShowOnForm(bool value) {
    if (!value)
        m_pageLayout = lplExternal;
    else if (!m_topLevel)
        m_pageLayout = lplBottom;
}

// Overwrites the layout for both values, so a PageLayout set earlier is lost: lplLeft becomes
// lplFormView on true and lplBottom on false. The remembered flag is what SetShowOnForm checks
// later.
void TMDLinkedItem::SetTopLevelPage(bool value) {
    m_topLevel = value;
    m_pageLayout = value ? lplFormView : lplBottom;
}

// Returns null when no ContentsInterface is available. The target is run by ID, without resolving
// it to a node here first.
std::shared_ptr<IConsoleModule> TMDLinkedItem::Execute(const TQzParams* params) const {
    if (!ContentsInterface) return nullptr;
    // The run gets a local parameter set, so the caller's const one is not handed on. With null
    // params the set stays empty, and the call still receives a valid pointer.
    TQzParams copy;
    if (params) copy.Assign(*params);
    return ContentsInterface->RunNodeByID(ID(), GUID_NULL, &copy, mfsDefault, TQzRunParamsMode(0));
}

// The inherited call also brings over the ID, display settings and view style; a source of a
// parent type stops after that part.
void TMDLinkedItem::Assign(const TPersistent& source) {
    TMDCustomEditor::Assign(source);
    auto* other = dynamic_cast<const TMDLinkedItem*>(&source);
    if (!other) return;
    m_action = other->m_action;
    m_actionStop = other->m_actionStop;
    m_pageLayout = other->m_pageLayout;
    m_standalone = other->m_standalone;
    m_showInTasks = other->m_showInTasks;
    m_hidden = other->m_hidden;
    m_groupName = other->m_groupName;
}

// ---------------------------------------------------------------- collections

const TClassInfo& TCustomLinkedItems::StaticClass() {
    static const TClassInfo info = TClassBuilder<TCustomLinkedItems>(QStringLiteral("TCustomLinkedItems"),
                                                                     &TOwnedCollection::StaticClass())
                                       .Build();
    return info;
}

// Returns the first item with this ID, or null. A null ID is not treated specially and matches the
// first item whose link is unset.
TCustomLinkedItem* TCustomLinkedItems::FindItem(const TGUID& id) const {
    for (int i = 0; i < Count(); ++i)
        if (Item(i)->ID() == id) return Item(i);
    return nullptr;
}

const TClassInfo& TLinkedProcItems::StaticClass() {
    static const TClassInfo info = TClassBuilder<TLinkedProcItems>(QStringLiteral("TLinkedProcItems"),
                                                                   &TCustomLinkedItems::StaticClass())
                                       .Build();
    return info;
}

const TClassInfo& TMDLinkedItems::StaticClass() {
    static const TClassInfo info =
        TClassBuilder<TMDLinkedItems>(QStringLiteral("TMDLinkedItems"), &TCustomLinkedItems::StaticClass())
            .Build();
    return info;
}

// Collects distinct non-empty names in order of first appearance, hidden items included. Case
// matters: groups "A", "a", "A" give "A", "a".
void TMDLinkedItems::GetGroupNames(QStringList& names) const {
    names.clear();
    for (int i = 0; i < Count(); ++i) {
        const QString& name = Item(i)->GroupName();
        if (!name.isEmpty() && !names.contains(name)) names.append(name);
    }
}
