#pragma once
// Listeners of a page holder. TQzPageHolderRouter turns each notification into an event;
// TQzControlRouter mirrors the holder's pages into a navigator control (a list box, a radio
// group or a tree view) and turns a selection made there into a change of page.

#include "coreui/QzButton.h"
#include "coreui/QzPgHolder.h"

#include <QObject>
#include <QPointer>
#include <vector>

class QListWidget;
class QTreeWidget;
class QTreeWidgetItem;
class TRadioGroup;

class TCustomQzPageHolderRouter : public QObject, public virtual IPageHolderRouter {
    Q_OBJECT
public:
    explicit TCustomQzPageHolderRouter(QObject* owner = nullptr);
    // Leaves its holder first.
    ~TCustomQzPageHolderRouter() override;

    TCustomQzPageHolder* PageHolder() const { return m_pageHolder; }
    // Leaves the old holder's routers and joins the new one's.
    void SetPageHolder(TCustomQzPageHolder* holder);

    TQzRouterOnPageEvent OnPageAdded;
    TQzRouterOnPageEvent OnPageActivated;
    TQzRouterOnPageEvent OnPageDeleted;
    TQzRouterOnPageEvent OnPageUpdated;
    TQzRouterOnPageMovedEvent OnPageMoved;
    TNotifyEvent OnInitialize;
    TNotifyEvent OnFinalize;

    // Each fires the event of the same name; PageActivating allows the change.
    void PageAdded(TCustomQzPage* page) override;
    void PageActivating(TCustomQzPage* currentPage, TCustomQzPage* newPage, bool& allow) override;
    void PageActivated(TCustomQzPage* page) override;
    void PageDeleted(TCustomQzPage* page) override;
    void PageUpdated(TCustomQzPage* page) override;
    void PageMoved(TCustomQzPage* page, int oldIndex) override;
    void Initialize() override;
    void Finalize() override;

    // The form is complete: Initialize, when the router has a holder.
    virtual void Loaded();

private:
    void HolderDestroying();

    TCustomQzPageHolder* m_pageHolder = nullptr;
    QMetaObject::Connection m_holderGone;
};

class TQzPageHolderRouter : public TCustomQzPageHolderRouter {
    Q_OBJECT
public:
    using TCustomQzPageHolderRouter::TCustomQzPageHolderRouter;
};

// Mirrors the pages into Control: a list box (QListWidget) or radio group (TRadioGroup) gets one
// item per page in page order; a tree view (QTreeWidget) gets one node per page, setup pages
// under a node of their category. Selecting an item or node activates its page; a change the
// holder refuses puts the selection back on the active page. Pages that exist before the
// control is set show once Initialize runs (the holder's Loaded calls it).
class TQzControlRouter : public TQzPageHolderRouter {
    Q_OBJECT
public:
    using TQzPageHolderRouter::TQzPageHolderRouter;
    ~TQzControlRouter() override;

    QWidget* Control() const { return m_control; }
    // A control of any other kind is ignored.
    void SetControl(QWidget* control);

    // Clears the control and adds every page in page order (a tree is expanded fully), then
    // selects the active page.
    void Initialize() override;
    void PageAdded(TCustomQzPage* page) override;
    void PageActivated(TCustomQzPage* page) override;
    void PageDeleted(TCustomQzPage* page) override;
    void PageMoved(TCustomQzPage* page, int oldIndex) override;

private:
    void Release();
    void SelectionChanged();
    void Select(TCustomQzPage* page);
    // The holder's page that `object` names; nullptr for anything else (a deleted page too).
    TCustomQzPage* PageOf(const QObject* object) const;
    TCustomQzPage* PageOfNode(const QTreeWidgetItem* node) const;
    QTreeWidgetItem* NodeOf(const TCustomQzPage* page) const;
    QListWidget* ListBox() const;
    TRadioGroup* RadioGroup() const;
    QTreeWidget* TreeView() const;

    QPointer<QWidget> m_control;
    std::vector<QMetaObject::Connection> m_connections;
    bool m_activating = false; // the router itself changes the page
    bool m_updating = false;   // the router itself changes the control
};
