/*
 * Keeps a two-level tree in step with two maps, from group to entry and from page to entry. Adding
 * and removing change the tree and the maps together; a click goes the other way, from the entry
 * through PageOf to LinkClicked.
 */
#include "NavBar.h"

#include <QHeaderView>

TNavBar::TNavBar(QWidget* parent) : QTreeWidget(parent) {
    setObjectName(QStringLiteral("dxNavBar"));
    setMinimumWidth(MinimumWidth);
    setHeaderHidden(true);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setIconSize(QSize(16, 16));
    connect(this, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        if (const std::shared_ptr<IContentsPage> page = PageOf(item)) Q_EMIT LinkClicked(page);
    });
}

QTreeWidgetItem* TNavBar::GroupItem(IContentsGroup* group) const {
    const auto found = m_groups.find(group);
    return found == m_groups.end() ? nullptr : found->second;
}

void TNavBar::AddGroup(IContentsGroup* group, int index, const QString& caption, const QIcon& icon) {
    if (!group || GroupItem(group)) return;
    auto* item = new QTreeWidgetItem(QStringList{caption});
    item->setIcon(0, icon);
    QFont font = item->font(0);
    font.setBold(true);
    item->setFont(0, font);
    item->setFlags(Qt::ItemIsEnabled);
    // With three groups, index 7 becomes 3, the end, and -1 becomes 0.
    insertTopLevelItem(std::clamp(index, 0, topLevelItemCount()), item);
    item->setExpanded(true);
    // A group shows with its first page: one the user may see none of is no group of hers.
    item->setHidden(true);
    m_groups[group] = item;
}

void TNavBar::RemoveGroup(IContentsGroup* group) {
    QTreeWidgetItem* item = GroupItem(group);
    if (!item) return;
    // The pages' records go first: deleting the group's entry deletes its child entries, and
    // parent() could not be asked of them any more.
    for (auto page = m_pages.begin(); page != m_pages.end();)
        page = page->second.second->parent() == item ? m_pages.erase(page) : std::next(page);
    m_groups.erase(group);
    delete item;
}

void TNavBar::AddItem(const std::shared_ptr<IContentsPage>& page, IContentsGroup* group,
                      const QString& caption, const QIcon& icon) {
    QTreeWidgetItem* parent = GroupItem(group);
    if (!page || !parent || ItemOf(page.get())) return;
    auto* item = new QTreeWidgetItem(parent, QStringList{caption});
    item->setIcon(0, icon);
    // The raw pointer serves only as a key. A page that dies without RemoveItem keeps its row, but
    // lock() then gives nullptr and a click on it does nothing.
    m_pages[page.get()] = {page, item};
    parent->setHidden(false);
    parent->setExpanded(true);
}

void TNavBar::RemoveItem(IContentsPage* page) {
    const auto found = m_pages.find(page);
    if (found == m_pages.end()) return;
    // The group's entry is read before the page's entry is deleted, to hide the group if that was
    // its last page.
    QTreeWidgetItem* group = found->second.second->parent();
    delete found->second.second;
    m_pages.erase(found);
    if (group && group->childCount() == 0) group->setHidden(true);
}

QTreeWidgetItem* TNavBar::ItemOf(IContentsPage* page) const {
    const auto found = m_pages.find(page);
    return found == m_pages.end() ? nullptr : found->second.second;
}

std::shared_ptr<IContentsPage> TNavBar::PageOf(QTreeWidgetItem* item) const {
    for (const auto& [raw, entry] : m_pages)
        if (entry.second == item) return entry.first.lock();
    return nullptr;
}
