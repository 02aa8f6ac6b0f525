/*
 * Puts a plug-in's page items into the console's catalog pane and takes them out again. The
 * producer receives the console's calls to build groups and pages and forwards them to the
 * plug-in, which asks each item for a page class, makes the page and adds it to the group. The
 * notices of adding and removing come back the same way and are matched to their item. An item's
 * m_page is the shared state: it marks the item as listed and must be dropped before the plug-in
 * goes.
 */
#include "pluginhost/ContentsFormPlugin.h"

#include "ListIndex.h"

#include <catalogui/ContentsClasses.h>

// The producer of a page plug-in's group and pages: the group as any single-group producer
// makes it, the pages by the plug-in.
class TPluginPagesProducer final : public TCustomSingleGroupProducer {
public:
    explicit TPluginPagesProducer(TQzContentsFormPlugin& plugin)
        : TCustomSingleGroupProducer(plugin.GroupCaption, plugin.GroupID, QString(), QString()),
          m_plugin(plugin) {}

    // The group is made only for a plug-in that has a page to show in it now.
    void InitGroups() override {
        if (m_plugin.HasPageToShow()) TCustomSingleGroupProducer::InitGroups();
    }
    void InitPages(const std::shared_ptr<IContentsGroup>& group) override { m_plugin.InitPages(group); }
    void PageAdded(const std::shared_ptr<IContentsPage>& page) override { m_plugin.PageAdded(page); }
    void PageRemoving(const std::shared_ptr<IContentsPage>& page) override { m_plugin.PageRemoving(page); }

private:
    TQzContentsFormPlugin& m_plugin;
};

// --- TContentsPages ---

TContentsPageItem* TContentsPages::Add() {
    // Items are allocated one by one, so pointers handed out earlier stay valid when the vector
    // grows.
    m_items.push_back(std::make_unique<TContentsPageItem>());
    return m_items.back().get();
}

TContentsPageItem* TContentsPages::GetItem(int index) const {
    CheckListIndex(index, Count());
    return m_items[size_t(index)].get();
}

TContentsPageItem* TContentsPages::GetActivePageItem() const {
    const auto contents = ContentsInterface;
    return contents ? ItemOfPage(contents->GetActivePage()) : nullptr;
}

TContentsPageItem* TContentsPages::ItemOfPage(const std::shared_ptr<IContentsPage>& page) const {
    if (!page) return nullptr;
    // Compares the objects behind the interfaces, not the interface pointers; items without a page
    // are skipped.
    for (const auto& item : m_items)
        if (item->Page() && item->Page()->GetObjectInstance() == page->GetObjectInstance()) return item.get();
    return nullptr;
}

// --- TQzContentsFormPlugin ---

TQzContentsFormPlugin::TQzContentsFormPlugin(QObject* owner) : TQzConsolePlugin(owner, true) {}

TQzContentsFormPlugin::~TQzContentsFormPlugin() {
    // The descendant's handlers are gone with it: the pages leave without telling them.
    for (int i = 0; i < m_pages.Count(); ++i)
        m_pages.GetItem(i)->OnPageIntfRemoving = nullptr;
    // Finds nothing when BeforeDestruction has already run. The producer is dropped afterwards, so
    // it is still there for the notices of removal.
    RemovePages();
    m_producer.reset();
}

void TQzContentsFormPlugin::AfterConstruction() {
    // GroupID and GroupCaption must be set by now, in practice in the descendant's constructor.
    // With an empty GroupID there is no producer, and so no pages.
    if (!GroupID.isEmpty()) m_producer = std::make_unique<TPluginPagesProducer>(*this);
    TQzConsolePlugin::AfterConstruction();
}

void TQzContentsFormPlugin::BeforeDestruction() {
    RemovePages();
    m_producer.reset();
    TQzConsolePlugin::BeforeDestruction();
}

void TQzContentsFormPlugin::RemovePages() {
    const auto contents = ContentsInterface;
    for (int i = 0; i < m_pages.Count(); ++i) {
        TContentsPageItem* item = m_pages.GetItem(i);
        // This copy keeps the page alive through the removal, during which PageRemoving may
        // already reset the item's own pointer.
        const std::shared_ptr<IContentsPage> page = item->m_page;
        if (!page) continue;
        const std::shared_ptr<IContentsGroup> group = page->GetParentGroup();
        if (group) group->RemovePage(page);
        item->m_page.reset();
        // With two pages in the group, the first removal leaves a count of 1 and the group stays;
        // the second leaves 0 and the group goes. A group that still holds someone else's page is
        // kept.
        if (group && contents && group->GetPageCount() == 0) contents->RemoveGroup(group);
    }
}

// Only asks for the classes and makes no page. InitPages asks again, so an OnGetPageClass handler
// must bear repeated calls and answer them consistently.
bool TQzContentsFormPlugin::HasPageToShow() const {
    for (int i = 0; i < m_pages.Count(); ++i) {
        TContentsPageItem* item = m_pages.GetItem(i);
        if (item->m_page) return true;
        TContentsPageClass pageClass;
        if (item->OnGetPageClass) item->OnGetPageClass(item, pageClass);
        if (pageClass) return true;
    }
    return false;
}

void TQzContentsFormPlugin::InitPages(const std::shared_ptr<IContentsGroup>& group) {
    // The console's call may concern another group, which must not receive these pages.
    if (!group || group->GetID() != GroupID) return;
    for (int i = 0; i < m_pages.Count(); ++i) {
        TContentsPageItem* item = m_pages.GetItem(i);
        // An item that still holds its page is passed over, so a repeated call does not list it
        // twice.
        if (item->m_page) continue;
        TContentsPageClass pageClass;
        if (item->OnGetPageClass) item->OnGetPageClass(item, pageClass);
        if (!pageClass) continue;
        std::shared_ptr<IContentsPage> page = pageClass(*item);
        if (!page) continue;
        // Held before it is listed, so that the notice of its listing finds its item.
        item->m_page = page;
        group->AddPage(page, true);
    }
}

void TQzContentsFormPlugin::PageAdded(const std::shared_ptr<IContentsPage>& page) {
    TContentsPageItem* item = m_pages.ItemOfPage(page);
    // A page that belongs to none of the items is ignored.
    if (item && item->OnPageIntfAdded) item->OnPageIntfAdded(item);
}

void TQzContentsFormPlugin::PageRemoving(const std::shared_ptr<IContentsPage>& page) {
    TContentsPageItem* item = m_pages.ItemOfPage(page);
    if (!item) return;
    // Raised before the reset, so the handler can still reach the page through Page(). Once it is
    // reset, the next build makes a new page for the item.
    if (item->OnPageIntfRemoving) item->OnPageIntfRemoving(item);
    item->m_page.reset();
}

bool TQzContentsFormPlugin::ContentsActionExecute(TQzPluginCommand* command, Variant& params) {
    bool handled = TQzConsolePlugin::ContentsActionExecute(command, params);
    if (!handled && OnExecute) OnExecute(this, command, handled);
    return handled;
}
