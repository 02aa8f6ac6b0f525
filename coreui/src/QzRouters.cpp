/*
 * Keeps a list box, radio group or tree in step with the pages of a page holder. The base router
 * registers with the holder and passes its notifications to optional callbacks; the control router
 * also adds, removes and selects matching items, and turns the user's selection into
 * SetActivePage. An item is tied to its page by a stored QObject pointer. Two flags break the
 * circle: m_updating mutes selection signals caused by the router itself, and m_activating mutes
 * the holder's answer to a change begun in the control.
 */
#include "coreui/QzRouters.h"

#include "coreui/RadioGroup.h"

#include <QListWidget>
#include <QTreeWidget>

namespace {

// An item without data, such as a category node, gives null.
QObject* ObjectOf(const QVariant& data) {
    return data.value<QObject*>();
}

QVariant DataOf(TCustomQzPage* page) {
    return QVariant::fromValue(static_cast<QObject*>(page));
}

// Runs `change` with `flag` set, putting it back afterwards.
template <class F> void WithFlag(bool& flag, F&& change) {
    // The former value is put back instead of false, so a nested call does not clear the flag
    // while the outer one still needs it.
    const bool old = flag;
    flag = true;
    try {
        change();
    } catch (...) {
        flag = old;
        throw;
    }
    flag = old;
}

} // namespace

// --- router with events ---

TCustomQzPageHolderRouter::TCustomQzPageHolderRouter(QObject* owner) : QObject(owner) {}

TCustomQzPageHolderRouter::~TCustomQzPageHolderRouter() {
    // Takes the router off the holder's list, so that the holder is not left with a pointer to a
    // destroyed object.
    SetPageHolder(nullptr);
}

void TCustomQzPageHolderRouter::SetPageHolder(TCustomQzPageHolder* holder) {
    if (m_pageHolder == holder) return;
    if (m_pageHolder) {
        disconnect(m_holderGone);
        m_pageHolder->RemoveRouter(this);
    }
    // The member is set before AddRouter, so a call back from the holder would already find it
    // through PageHolder().
    m_pageHolder = holder;
    if (holder) {
        holder->AddRouter(this);
        m_holderGone = connect(holder, &TCustomQzPageHolder::Destroying, this,
                               &TCustomQzPageHolderRouter::HolderDestroying);
    }
}

// The holder is going away, so it is only forgotten here; RemoveRouter is not called on it.
void TCustomQzPageHolderRouter::HolderDestroying() {
    m_pageHolder = nullptr;
    disconnect(m_holderGone);
}

void TCustomQzPageHolderRouter::PageAdded(TCustomQzPage* page) {
    if (OnPageAdded) OnPageAdded(this, page);
}

void TCustomQzPageHolderRouter::PageActivating(TCustomQzPage*, TCustomQzPage*, bool&) {}

void TCustomQzPageHolderRouter::PageActivated(TCustomQzPage* page) {
    if (OnPageActivated) OnPageActivated(this, page);
}

void TCustomQzPageHolderRouter::PageDeleted(TCustomQzPage* page) {
    if (OnPageDeleted) OnPageDeleted(this, page);
}

void TCustomQzPageHolderRouter::PageUpdated(TCustomQzPage* page) {
    if (OnPageUpdated) OnPageUpdated(this, page);
}

void TCustomQzPageHolderRouter::PageMoved(TCustomQzPage* page, int oldIndex) {
    if (OnPageMoved) OnPageMoved(this, page, oldIndex);
}

void TCustomQzPageHolderRouter::Initialize() {
    if (OnInitialize) OnInitialize(this);
}

void TCustomQzPageHolderRouter::Finalize() {
    if (OnFinalize) OnFinalize(this);
}

void TCustomQzPageHolderRouter::Loaded() {
    if (m_pageHolder) Initialize();
}

// --- control router ---

TQzControlRouter::~TQzControlRouter() {
    Release();
}

QListWidget* TQzControlRouter::ListBox() const {
    return qobject_cast<QListWidget*>(m_control);
}

TRadioGroup* TQzControlRouter::RadioGroup() const {
    return qobject_cast<TRadioGroup*>(m_control);
}

QTreeWidget* TQzControlRouter::TreeView() const {
    return qobject_cast<QTreeWidget*>(m_control);
}

// Also runs when the control is being destroyed, so it drops the connections and the pointer
// without touching the widget or its items.
void TQzControlRouter::Release() {
    for (const auto& connection : m_connections)
        disconnect(connection);
    m_connections.clear();
    m_control = nullptr;
}

// A widget of another type is ignored and the former control stays attached. Attaching does not
// fill the control; that is left to Initialize.
void TQzControlRouter::SetControl(QWidget* control) {
    if (control == m_control) return;
    if (control && !qobject_cast<QListWidget*>(control) && !qobject_cast<TRadioGroup*>(control) &&
        !qobject_cast<QTreeWidget*>(control))
        return;
    Release();
    m_control = control;
    if (!control) return;
    m_connections.push_back(connect(control, &QObject::destroyed, this, &TQzControlRouter::Release));
    if (auto* list = ListBox())
        m_connections.push_back(
            connect(list, &QListWidget::currentRowChanged, this, &TQzControlRouter::SelectionChanged));
    else if (auto* group = RadioGroup())
        m_connections.push_back(
            connect(group, &TRadioGroup::Clicked, this, &TQzControlRouter::SelectionChanged));
    else if (auto* tree = TreeView())
        m_connections.push_back(
            connect(tree, &QTreeWidget::currentItemChanged, this, &TQzControlRouter::SelectionChanged));
}

// Compares addresses without following the pointer, so an object that is not among the holder's
// pages gives null.
TCustomQzPage* TQzControlRouter::PageOf(const QObject* object) const {
    if (!object || !PageHolder()) return nullptr;
    for (TCustomQzPage* page : PageHolder()->Pages())
        if (static_cast<const QObject*>(page) == object) return page;
    return nullptr;
}

TCustomQzPage* TQzControlRouter::PageOfNode(const QTreeWidgetItem* node) const {
    return node ? PageOf(ObjectOf(node->data(0, Qt::UserRole))) : nullptr;
}

// Needs a tree as the control, because the iterator is built on it unchecked; both callers test
// TreeView() first.
QTreeWidgetItem* TQzControlRouter::NodeOf(const TCustomQzPage* page) const {
    QTreeWidget* tree = TreeView();
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if (ObjectOf((*it)->data(0, Qt::UserRole)) == static_cast<const QObject*>(page)) return *it;
    return nullptr;
}

void TQzControlRouter::SelectionChanged() {
    if (m_updating || !PageHolder()) return;
    TCustomQzPage* page = nullptr;
    if (QListWidget* list = ListBox()) {
        if (QListWidgetItem* item = list->currentItem()) page = PageOf(ObjectOf(item->data(Qt::UserRole)));
    } else if (TRadioGroup* group = RadioGroup()) {
        page = PageOf(group->ItemObject(group->ItemIndex()));
    } else if (QTreeWidget* tree = TreeView()) {
        page = PageOfNode(tree->currentItem());
    }
    // A category node or an empty selection has no page, and the active page then stays as it is.
    if (!page) return;
    // The control already shows the new choice, so the flag keeps PageActivated from selecting it
    // again. The holder is tested anew below because handlers run during the change may detach it.
    WithFlag(m_activating, [&] { PageHolder()->SetActivePage(page); });
    // A refused change leaves the old page: so must the control.
    if (PageHolder() && PageHolder()->ActivePage() != page) Select(PageHolder()->ActivePage());
}

void TQzControlRouter::Select(TCustomQzPage* page) {
    if (!page) return;
    WithFlag(m_updating, [&] {
        if (QListWidget* list = ListBox()) {
            for (int i = 0; i < list->count(); ++i)
                if (ObjectOf(list->item(i)->data(Qt::UserRole)) == static_cast<QObject*>(page))
                    list->setCurrentRow(i);
        } else if (TRadioGroup* group = RadioGroup()) {
            group->SetItemIndex(group->IndexOfObject(page));
        } else if (QTreeWidget* tree = TreeView()) {
            if (QTreeWidgetItem* node = NodeOf(page)) tree->setCurrentItem(node);
        }
    });
}

// Builds the items anew from the holder's pages. The old ones are cleared under m_updating, since
// clearing moves the selection and would otherwise activate pages. Existing pages go through
// PageAdded like new ones, so its base class call runs for them too.
void TQzControlRouter::Initialize() {
    TQzPageHolderRouter::Initialize();
    if (!m_control || !PageHolder()) return;
    WithFlag(m_updating, [&] {
        if (QListWidget* list = ListBox()) list->clear();
        if (TRadioGroup* group = RadioGroup()) group->ClearItems();
        if (QTreeWidget* tree = TreeView()) tree->clear();
    });
    for (TCustomQzPage* page : PageHolder()->Pages())
        PageAdded(page);
    // Nodes can only be expanded once they exist, so this follows the loop.
    if (QTreeWidget* tree = TreeView()) tree->expandAll();
    Select(PageHolder()->ActivePage());
}

void TQzControlRouter::PageAdded(TCustomQzPage* page) {
    TQzPageHolderRouter::PageAdded(page);
    WithFlag(m_updating, [&] {
        if (QListWidget* list = ListBox()) {
            auto* item = new QListWidgetItem(page->Caption());
            item->setData(Qt::UserRole, DataOf(page));
            list->addItem(item);
        } else if (TRadioGroup* group = RadioGroup()) {
            group->AddItem(page->Caption(), page);
        } else if (QTreeWidget* tree = TreeView()) {
            QTreeWidgetItem* parent = tree->invisibleRootItem();
            auto* setupPage = qobject_cast<TQzSetupPage*>(page);
            if (setupPage && !setupPage->Category().trimmed().isEmpty()) {
                QTreeWidgetItem* category = nullptr;
                for (int i = 0; i < tree->topLevelItemCount() && !category; ++i) {
                    QTreeWidgetItem* node = tree->topLevelItem(i);
                    // Category nodes carry no data, which tells them from a top-level page with
                    // the same caption. Two pages of category "View" thus share one node, created
                    // for the first of them.
                    if (!node->data(0, Qt::UserRole).isValid() && node->text(0) == setupPage->Category())
                        category = node;
                }
                if (!category) category = new QTreeWidgetItem(tree, QStringList{setupPage->Category()});
                parent = category;
            }
            auto* node = new QTreeWidgetItem(parent, QStringList{page->Caption()});
            node->setData(0, Qt::UserRole, DataOf(page));
        }
    });
}

void TQzControlRouter::PageDeleted(TCustomQzPage* page) {
    TQzPageHolderRouter::PageDeleted(page);
    WithFlag(m_updating, [&] {
        if (QListWidget* list = ListBox()) {
            for (int i = 0; i < list->count(); ++i)
                if (ObjectOf(list->item(i)->data(Qt::UserRole)) == static_cast<QObject*>(page)) {
                    // takeItem hands over ownership, so the item has to be deleted here. The loop
                    // stops because the indexes have shifted.
                    delete list->takeItem(i);
                    break;
                }
        } else if (TRadioGroup* group = RadioGroup()) {
            group->DeleteItem(group->IndexOfObject(page));
        } else if (TreeView()) {
            // The node goes with its page, and a category node with its last page.
            if (QTreeWidgetItem* node = NodeOf(page)) {
                // The parent must be read before the node is deleted. It is null for a page at the
                // top level, and then nothing more is removed.
                QTreeWidgetItem* category = node->parent();
                delete node;
                if (category && category->childCount() == 0 && !category->data(0, Qt::UserRole).isValid())
                    delete category;
            }
        }
    });
}

void TQzControlRouter::PageMoved(TCustomQzPage* page, int oldIndex) {
    TQzPageHolderRouter::PageMoved(page, oldIndex);
    // The page already reports its new position, while the control still has the item at oldIndex.
    const int newIndex = page->PageIndex();
    WithFlag(m_updating, [&] {
        if (QListWidget* list = ListBox()) {
            if (oldIndex < 0 || oldIndex >= list->count() || newIndex < 0 || newIndex >= list->count())
                return;
            // Taking out the current item makes the list choose another, so the fact is noted
            // first and the selection restored afterwards.
            const bool current = list->currentRow() == oldIndex;
            QListWidgetItem* item = list->takeItem(oldIndex);
            // newIndex is the final position, counted after the removal. Moving A from 0 to 2 in
            // A, B, C leaves B, C and then gives B, C, A.
            list->insertItem(newIndex, item);
            if (current) list->setCurrentRow(newIndex);
        } else if (TRadioGroup* group = RadioGroup()) {
            group->MoveItem(oldIndex, newIndex);
        }
    });
}

void TQzControlRouter::PageActivated(TCustomQzPage* page) {
    TQzPageHolderRouter::PageActivated(page);
    // A change begun in the control needs no answer, and a null page leaves the selection alone.
    if (m_activating || !page) return;
    Select(page);
}
