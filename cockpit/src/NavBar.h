#pragma once
// The navigation bar of the catalog pane: one bold, always open entry per navigation group, in the
// groups' order, and under it one entry per page of the group; a group without pages shows no
// entry. Clicking a page's entry says which
// page the user chose. Groups and pages are known by the objects the contents services hand out;
// the bar holds the pages only weakly, so a page that went leaves no dangling entry behind.

#include <corelib/ContentsIntf.h>

#include <QIcon>
#include <QTreeWidget>
#include <map>
#include <memory>

class TNavBar : public QTreeWidget {
    Q_OBJECT
public:
    static constexpr int MinimumWidth = 20;

    explicit TNavBar(QWidget* parent = nullptr);

    // A group entry at `index` (clamped to the groups there are); nothing for a group listed already.
    void AddGroup(IContentsGroup* group, int index, const QString& caption, const QIcon& icon);
    // The group's entry and its pages' entries go.
    void RemoveGroup(IContentsGroup* group);
    // A page's entry at the end of its group's; nothing without that group's entry.
    void AddItem(const std::shared_ptr<IContentsPage>& page, IContentsGroup* group, const QString& caption,
                 const QIcon& icon);
    void RemoveItem(IContentsPage* page);

    int GroupCount() const { return topLevelItemCount(); }
    int ItemCount() const { return static_cast<int>(m_pages.size()); }
    // The entry of a page; nullptr when it has none.
    QTreeWidgetItem* ItemOf(IContentsPage* page) const;
    // The page of an entry; nullptr for a group's entry.
    std::shared_ptr<IContentsPage> PageOf(QTreeWidgetItem* item) const;

Q_SIGNALS:
    // The user clicked the entry of a page.
    void LinkClicked(const std::shared_ptr<IContentsPage>& page);

private:
    QTreeWidgetItem* GroupItem(IContentsGroup* group) const;

    std::map<IContentsGroup*, QTreeWidgetItem*> m_groups;
    std::map<IContentsPage*, std::pair<std::weak_ptr<IContentsPage>, QTreeWidgetItem*>> m_pages;
};
