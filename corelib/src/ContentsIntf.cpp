/*
 * Keeps the shared contents object and the helpers that walk it or run documents through it. The
 * iterators and run functions copy the shared pointer first, which keeps the object alive for the
 * call, and treat a null pointer as nothing to walk or run. The group iterator asks the contents
 * object at each step, while the page iterator works from a list taken when it is initialized.
 */
#include "corelib/ContentsIntf.h"

#include "corelib/BitmapResources.h"

std::shared_ptr<ContentsIntf::IContents> ContentsInterface;

const std::shared_ptr<IAddDocMenuItems>& AddDocMenuItems() {
    static const std::shared_ptr<IAddDocMenuItems> items = std::make_shared<TAddDocMenuItems>();
    return items;
}

// --- TCustomAddDocMenuItem ---

TCustomAddDocMenuItem::TCustomAddDocMenuItem(const QString& caption, const QString& hint, const QImage& glyph)
    : m_caption(caption), m_hint(hint), m_glyph(glyph) {}

TCustomAddDocMenuItem::TCustomAddDocMenuItem(const QString& caption, void* instance, const QString& resName,
                                             const QString& hint)
    : TCustomAddDocMenuItem(caption, hint) {
    if (!resName.isEmpty()) m_glyph = LoadBitmapResource(instance, resName);
}

// --- TAddDocMenuItems ---

std::shared_ptr<IAddDocMenuItem> TAddDocMenuItems::GetItem(int index) {
    return Supports<IAddDocMenuItem>(Get(index));
}

int TAddDocMenuItems::Add(const std::shared_ptr<IAddDocMenuItem>& item) {
    // The locker spans both the search and the insertion, so the check for a duplicate still holds
    // when the item is added. An item already listed gives back its existing index.
    TInterfaceListLocker lock(*this);
    const int index = IndexOf(item);
    return index >= 0 ? index : TInterfaceList::Add(item);
}

// --- Iterators ---

bool TContentsGroupIterator::HasNextItem() {
    // Asking moves the iterator, so call this once per item and before Item(); a second call skips
    // a group.
    ++m_position;
    const auto contents = ContentsInterface;
    return contents && m_position < contents->GroupCount();
}

std::shared_ptr<ISimpleDocument> TContentsGroupIterator::Item() {
    const auto contents = ContentsInterface;
    return contents ? contents->GetGroup(m_position) : nullptr;
}

TContentsPageIterator::TContentsPageIterator() {
    TContentsPageIterator::Initialize();
}

// Flattens the pages of all groups, in group order, into m_pages. Pages added afterwards do not
// show until this runs again.
void TContentsPageIterator::Initialize() {
    TAbstractSimpleDocumentIterator::Initialize();
    m_pages.Clear();
    const auto contents = ContentsInterface;
    if (!contents) return;
    for (int g = 0; g < contents->GroupCount(); ++g) {
        const auto group = contents->GetGroup(g);
        if (!group) continue;
        for (int p = 0; p < group->GetPageCount(); ++p)
            m_pages.Add(group->GetPages(p));
    }
}

bool TContentsPageIterator::HasNextItem() {
    ++m_position;
    return m_position < m_pages.GetCount();
}

std::shared_ptr<ISimpleDocument> TContentsPageIterator::Item() {
    return Supports<ISimpleDocument>(m_pages.Get(m_position));
}

// --- Running documents ---

TObject* RunDocument(const QString& documentID, TQzParams* params) {
    TGUID nodeID;
    if (!TryStringToGUID(documentID, nodeID)) return nullptr;
    const auto contents = ContentsInterface;
    if (!contents) return nullptr;
    const auto module = contents->RunNodeByID(nodeID, GUID_NULL, params, mfsDefault, rpmAssignValues);
    return module ? module->GetObjectInstance() : nullptr;
}

void RunConsoleModule(const QString& moduleName, const QString& caption, TDocumentRunMode mode,
                      TQzParams* params) {
    if (const auto contents = ContentsInterface) contents->RunModule(moduleName, caption, mode, params);
}
