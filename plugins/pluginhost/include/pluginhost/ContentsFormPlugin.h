#pragma once
// A plug-in with pages in the console's catalog pane (TQzContentsFormPlugin): its pages stand
// in the pane's group GroupID (made, captioned GroupCaption, when the console has none of that
// ID). Whenever the console builds its groups and pages, every page item asks OnGetPageClass
// for the class of its page (an item that answers none has no page this time; a group for
// which no item of the plug-in has a page is not made by it), and the console lists a new page
// of that class in the group; the item then holds it (OnPageIntfAdded) until the console drops it again (OnPageIntfRemoving),
// at the next rebuild or when the plug-in goes.
//
// Its commands are TQzContentsPluginCommand: a command named after a catalog action stands for
// it; when the catalog action runs, the command's OnExecute runs first, then, unless that
// handled it, the plug-in's OnExecute with the command.
//
// The plug-in takes its pages out of their groups before it goes, so that no page of its
// library outlives it. Main thread only.

#include "pluginhost/ConsolePlugin.h"

#include <corelib/ContentsIntf.h>

#include <QImage>
#include <QString>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

class TContentsPageItem;
class TPluginPagesProducer;

// Makes the page of an item.
using TContentsPageClass = std::function<std::shared_ptr<IContentsPage>(TContentsPageItem& item)>;
// The class T, made from the item when it takes one, else without arguments.
template <class T> TContentsPageClass ContentsPageClassOf() {
    return [](TContentsPageItem& item) -> std::shared_ptr<IContentsPage> {
        if constexpr (std::is_constructible_v<T, TContentsPageItem&>)
            return std::make_shared<T>(item);
        else
            return std::make_shared<T>();
    };
}

using TGetPageClassEvent = std::function<void(TContentsPageItem* sender, TContentsPageClass& pageClass)>;
using TPageIntfEvent = std::function<void(TContentsPageItem* sender)>;
using TContentsCommandExecuteEvent =
    std::function<void(TObject* sender, TQzPluginCommand* command, bool& handled)>;

class TContentsPageItem : public TObject {
public:
    QString ID;
    QString Caption;
    QImage SmallImage;
    TGetPageClassEvent OnGetPageClass;
    TPageIntfEvent OnPageIntfAdded;
    TPageIntfEvent OnPageIntfRemoving;

    // The page the console made from the item; nullptr until then.
    const std::shared_ptr<IContentsPage>& Page() const noexcept { return m_page; }

private:
    friend class TQzContentsFormPlugin;
    std::shared_ptr<IContentsPage> m_page;
};

class TContentsPages {
public:
    TContentsPages() = default;
    TContentsPages(const TContentsPages&) = delete;
    TContentsPages& operator=(const TContentsPages&) = delete;

    TContentsPageItem* Add();
    int Count() const { return static_cast<int>(m_items.size()); }
    // Raises EListError outside 0..Count-1.
    TContentsPageItem* GetItem(int index) const;
    // The item whose page is the console's active page; nullptr when none of them is.
    TContentsPageItem* GetActivePageItem() const;
    // The item holding `page`; nullptr when none.
    TContentsPageItem* ItemOfPage(const std::shared_ptr<IContentsPage>& page) const;

private:
    std::vector<std::unique_ptr<TContentsPageItem>> m_items;
};

class TQzContentsFormPlugin : public TQzConsolePlugin {
    Q_OBJECT
public:
    explicit TQzContentsFormPlugin(QObject* owner = nullptr);
    ~TQzContentsFormPlugin() override;

    QString GroupID;
    QString GroupCaption;
    TContentsPages& Pages() noexcept { return m_pages; }
    const TContentsPages& Pages() const noexcept { return m_pages; }
    // A catalog action that one of the commands stands for, not handled by the command itself.
    TContentsCommandExecuteEvent OnExecute;

    // Also makes the pages' producer.
    void AfterConstruction() override;
    // Also takes the pages out of their groups (a group left empty goes too) and drops the
    // producer.
    void BeforeDestruction() override;

protected:
    bool ContentsActionExecute(TQzPluginCommand* command, Variant& params) override;

private:
    friend class TPluginPagesProducer;
    // Whether one of the items has a page, or a class to make one, now.
    bool HasPageToShow() const;
    // The console builds the pages of `group`.
    void InitPages(const std::shared_ptr<IContentsGroup>& group);
    void PageAdded(const std::shared_ptr<IContentsPage>& page);
    void PageRemoving(const std::shared_ptr<IContentsPage>& page);
    void RemovePages();

    TContentsPages m_pages;
    std::unique_ptr<TPluginPagesProducer> m_producer;
};
