// The main window's sub-page "Приложения": what the focused role may use of each application.

#include "fmUserMgr.h"

#include "AdminSite.h"
#include "AdminToolLog.h"
#include "UserMgrViews.h"

#include <catalog/QzContentNodes.h>
#include <catalog/QzContents.h>
#include <catalogui/ManagerUtils.h>
#include <corelib/GuidForms.h>
#include <coreui/QzProgressFrm.h>
#include <srvcore/QzAppServerContents.h>

#include <QApplication>
#include <QBuffer>
#include <QFont>
#include <QtEndian>
#include <functional>
#include <unordered_set>

using namespace UserMgrViews;

namespace {

// Shows and edits which parts of each application's catalog the focused role has stored. Top rows
// carry an index into m_site.Applications(), child rows a pointer to a node of that application's
// own catalog. A tick passes through ContentsItemChanged, which has the tree updated first and
// then written out by SaveRoleCatalog, so the rows are the source of what is stored. The bulk,
// edit and refresh commands work the other way round: they write to the store and then rebuild the
// tree with RefreshContents. m_filling counts nested changes made by code, and the tree's handlers
// return while it is above zero.
void CopyRootProperties(const TCustomQzContents& from, TCustomQzContents& to) {
    to.SetCaption(from.GetCaption());
    to.SetHint(from.GetHint());
    to.SetHelpFile(from.GetHelpFile());
    to.SetID(from.GetID());
}

} // namespace

// Takes a row of any depth and climbs to its application first. The result points into the site's
// own list, so it is borrowed, and it is null for a null row or an index out of range.
TApplicationCatalog* TfmUserManager::ApplicationOf(QTreeWidgetItem* row) const {
    row = TopRow(row);
    if (!row) return nullptr;
    // The index is read from the row because sorting moves rows: application 2 may stand at the
    // top and still carries 2.
    const int index = row->data(0, AppRole).toInt();
    auto& apps = m_site.Applications();
    return index >= 0 && size_t(index) < apps.size() ? &apps[size_t(index)] : nullptr;
}

// A top row returns itself, and null passes through as null.
QTreeWidgetItem* TfmUserManager::TopRow(QTreeWidgetItem* row) const {
    while (row && row->parent())
        row = row->parent();
    return row;
}

QTreeWidgetItem* TfmUserManager::ApplicationRow(const QString& fileName) const {
    for (int i = 0; i < m_contents->topLevelItemCount(); ++i)
        if (m_contents->topLevelItem(i)->text(1).compare(fileName, Qt::CaseInsensitive) == 0)
            return m_contents->topLevelItem(i);
    return nullptr;
}

// Searches depth first among the rows that exist. Children are built only when an application is
// ticked or expanded, so an application not opened since the last RefreshContents gives null.
QTreeWidgetItem* TfmUserManager::NodeRow(QTreeWidgetItem* applicationRow, const TGUID& nodeID) const {
    if (!applicationRow) return nullptr;
    std::function<QTreeWidgetItem*(QTreeWidgetItem*)> find = [&](QTreeWidgetItem* parent) -> QTreeWidgetItem* {
        for (int i = 0; i < parent->childCount(); ++i) {
            QTreeWidgetItem* child = parent->child(i);
            // The pointer travels as an integer in the item data; a row without it yields 0 and is
            // passed over, though its children are still searched.
            auto* node = reinterpret_cast<TCustomQzContentNode*>(child->data(0, NodeRole).value<quintptr>());
            if (node && node->ID() == nodeID) return child;
            if (QTreeWidgetItem* deeper = find(child)) return deeper;
        }
        return nullptr;
    };
    return find(applicationRow);
}

// Builds only the application rows; their children follow on expansion. Clearing deletes the old
// items, so no row pointer held by a caller survives this call, and the expanded state is lost.
// Without a focused role the rows are all unchecked.
void TfmUserManager::RefreshContents() {
    // Setting check states would otherwise look like the user's ticks to ContentsItemChanged,
    // which would write them to the store.
    ++m_filling;
    m_contents->clear();
    const TGUID role = FocusedRole();
    auto& apps = m_site.Applications();
    for (size_t i = 0; i < apps.size(); ++i) {
        auto* row = new TTextItem(m_contents, {apps[i].Contents->GetCaption(), apps[i].FileName});
        row->setData(0, AppRole, int(i));
        const bool stored = !IsNullGUID(role) && m_site.Contents().Contents().Locate(role, apps[i].FileName);
        row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
        row->setCheckState(0, stored ? Qt::Checked : Qt::Unchecked);
        // The row has no children yet, so Qt would draw no arrow; without one the user could not
        // expand it and have the children built.
        row->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
        QFont font = row->font(0);
        font.setBold(stored);
        row->setFont(0, font);
        row->setFont(1, font);
    }
    // Rows were added in the order of the site's list, so the column and direction remembered for
    // this view are applied again.
    if (const auto sorting = m_sorting.find(m_contents); sorting != m_sorting.end())
        m_contents->sortItems(sorting->second.first, sorting->second.second);
    --m_filling;
}

// Null means the role has no record for the application. An empty catalog means there is a record,
// but with an empty stream or one that does not read. Callers rely on this difference: RefreshRole
// skips an application only on null. The call also moves the link to the located record, from
// which the stream is then made.
std::unique_ptr<TQzContents> TfmUserManager::StoredRoleCatalog(const TGUID& roleID,
                                                              const TApplicationCatalog& app) const {
    TContentDataLink& link = m_site.Contents().Contents();
    if (!link.Locate(roleID, app.FileName)) return nullptr;
    auto catalog = std::make_unique<TQzContents>(app.Contents->GetCryptGUID());
    catalog->OnGetCryptGUID = app.Contents->OnGetCryptGUID;
    try {
        std::unique_ptr<QIODevice> stream = link.CreateContentStream();
        if (stream && stream->size() > 0) catalog->LoadFromStream(*stream);
    } catch (const std::exception& e) {
        qCWarning(lcAdminTool) << "A stored role catalog of" << app.FileName << "does not read:" << e.what();
        // A load that threw halfway may have left nodes behind; callers get an empty catalog
        // rather than part of one.
        catalog->Clear();
    }
    return catalog;
}

// The rows come from the application's full catalog, and the role's stored one only decides the
// ticks, matched by node ID. With A, B and C in the application and A and C stored, B appears
// unticked. A stored node that the application no longer has gets no row. With allChecked the
// store is not read.
void TfmUserManager::BuildApplicationChildren(QTreeWidgetItem* row, bool allChecked) {
    TApplicationCatalog* app = ApplicationOf(row);
    if (!app) return;
    std::unordered_set<TGUID> checked;
    if (!allChecked)
        if (auto stored = StoredRoleCatalog(FocusedRole(), *app))
            for (TCustomQzContentNode* node = stored->GetFirst(); node; node = stored->GetNext(node))
                checked.insert(node->ID());
    ++m_filling;
    // takeChildren detaches the old rows before they are deleted, so a second build does not
    // double them.
    qDeleteAll(row->takeChildren());
    std::function<void(QTreeWidgetItem*, const TCustomQzNode*)> add = [&](QTreeWidgetItem* parent,
                                                                          const TCustomQzNode* under) {
        for (TCustomQzContentNode* node = app->Contents->GetFirstChild(under); node;
             node = app->Contents->GetNextSibling(node)) {
            auto* item = new TTextItem(parent, {node->GetText(), node->Hint()});
            // The node itself is kept, not its ID, because SaveRoleCatalog copies from it. The
            // pointer holds only as long as the application's catalog keeps that node.
            item->setData(0, NodeRole, QVariant::fromValue(quintptr(node)));
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(0, allChecked || checked.contains(node->ID()) ? Qt::Checked : Qt::Unchecked);
            add(item, node);
        }
    };
    // Starting from the root node puts the catalog's first level directly under the application
    // row.
    add(row, app->Contents->GetRootNode());
    --m_filling;
}

// Keeps one application open at a time and lets only a ticked one open. Deeper rows expand freely,
// since they return at the first check.
void TfmUserManager::ApplicationExpanded(QTreeWidgetItem* row) {
    if (m_filling || row->parent()) return;
    ++m_filling;
    if (row->checkState(0) != Qt::Checked) {
        row->setExpanded(false);
        --m_filling;
        return;
    }
    for (int i = 0; i < m_contents->topLevelItemCount(); ++i)
        if (m_contents->topLevelItem(i) != row) m_contents->topLevelItem(i)->setExpanded(false);
    --m_filling;
    // Rows already built are kept, so reopening an application does not read the store again.
    if (row->childCount() == 0) BuildApplicationChildren(row, false);
}

// Top rows stand for whole applications, the others for nodes. A state other than Qt::Checked
// counts as unticked.
void TfmUserManager::ContentsItemChanged(QTreeWidgetItem* item, int column) {
    if (m_filling || column != 0) return;
    const bool checked = item->checkState(0) == Qt::Checked;
    if (!item->parent())
        SetApplicationChecked(item, checked);
    else
        SetNodeChecked(item, checked);
    UpdateActions();
}

// Ticking gives the role the whole catalog, unticking removes its record and the rows. The order
// matters when ticking: SaveRoleCatalog reads the rows, so BuildApplicationChildren has to run
// before it.
void TfmUserManager::SetApplicationChecked(QTreeWidgetItem* row, bool checked) {
    TApplicationCatalog* app = ApplicationOf(row);
    const TGUID role = FocusedRole();
    if (!app || IsNullGUID(role)) return;
    RunStoreAction([&] {
        ++m_filling;
        row->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
        --m_filling;
        if (checked) {
            ++m_filling;
            for (int i = 0; i < m_contents->topLevelItemCount(); ++i)
                m_contents->topLevelItem(i)->setExpanded(false);
            --m_filling;
            BuildApplicationChildren(row, true);
            SaveRoleCatalog(row);
            ++m_filling;
            // Done with m_filling raised, so ApplicationExpanded does not react; the children are
            // already there.
            row->setExpanded(true);
            --m_filling;
        } else {
            DropRoleCatalog(role, app->FileName);
            ++m_filling;
            qDeleteAll(row->takeChildren());
            --m_filling;
        }
        QFont font = row->font(0);
        font.setBold(checked);
        row->setFont(0, font);
        row->setFont(1, font);
        SetModified();
    });
}

// The tick spreads down to all descendants but not up, so a ticked node may stand under an
// unticked parent. The whole application is then saved once, not only the changed branch.
void TfmUserManager::SetNodeChecked(QTreeWidgetItem* row, bool checked) {
    ++m_filling;
    std::function<void(QTreeWidgetItem*)> mark = [&](QTreeWidgetItem* item) {
        item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
        for (int i = 0; i < item->childCount(); ++i)
            mark(item->child(i));
    };
    // Without m_filling raised, every row changed here would come back through ContentsItemChanged
    // and save the catalog again.
    mark(row);
    --m_filling;
    RunStoreAction([&] {
        SaveRoleCatalog(TopRow(row));
        SetModified();
    });
}

// Builds the role's catalog from the check states of the rows, so the rows must have been built
// before: an application row without children would be stored as an empty catalog.
void TfmUserManager::SaveRoleCatalog(QTreeWidgetItem* applicationRow) {
    TApplicationCatalog* app = ApplicationOf(applicationRow);
    const TGUID role = FocusedRole();
    if (!app || IsNullGUID(role)) return;
    TQzContents catalog(app->Contents->GetCryptGUID());
    catalog.OnGetCryptGUID = app->Contents->OnGetCryptGUID;
    catalog.Assign(*app->Contents);
    // Drops the nodes that Assign brought along; the walk below puts back only the ticked ones.
    catalog.Clear();
    // The state map is a 4-byte little-endian number from GetReserved, then one byte per row,
    // parents before children, unticked rows included. For A ticked, B unticked and B's child C
    // ticked it holds 2, 0, 2 after the number, 7 bytes in all.
    QByteArray stateMap(4, '\0');
    qToLittleEndian<qint32>(app->Contents->GetReserved(), stateMap.data());
    std::function<void(QTreeWidgetItem*, TCustomQzNode*)> walk = [&](QTreeWidgetItem* parent, TCustomQzNode* copyParent) {
        for (int i = 0; i < parent->childCount(); ++i) {
            QTreeWidgetItem* child = parent->child(i);
            auto* node = reinterpret_cast<TCustomQzContentNode*>(child->data(0, NodeRole).value<quintptr>());
            const bool checked = child->checkState(0) == Qt::Checked;
            stateMap.append(char(checked ? Qt::Checked : Qt::Unchecked));
            // An unticked node is left out, and its ticked descendants attach to the nearest
            // ticked ancestor. In the same example C is copied to the first level, next to A.
            TCustomQzNode* copy = copyParent;
            if (checked && node) copy = catalog.CopyTo(node, copyParent, naAddChild, false);
            walk(child, copy);
        }
    };
    walk(applicationRow, nullptr);
    QBuffer states(&stateMap);
    states.open(QIODevice::ReadOnly);
    StoreRoleCatalog(role, *app, catalog, &states);
}

// Writes the catalog into a memory buffer and hands that to the store. The state map is null where
// the catalog was not read from the rows.
void TfmUserManager::StoreRoleCatalog(const TGUID& role, const TApplicationCatalog& app, TCustomQzContents& catalog,
                                      QIODevice* stateMap) {
    QBuffer contents;
    contents.open(QIODevice::ReadWrite);
    catalog.SaveToStream(contents);
    m_site.Contents().SaveContents(role, app.FileName, &contents, stateMap);
}

// Repeats until Locate finds nothing, so duplicate records for the same role and file go as well,
// and a missing record is no error.
void TfmUserManager::DropRoleCatalog(const TGUID& role, const QString& fileName) {
    while (m_site.Contents().Contents().Locate(role, fileName))
        m_site.Contents().DeleteContents(role, fileName);
}

void TfmUserManager::EnableAllApplications(bool enable) {
    const TGUID role = FocusedRole();
    if (IsNullGUID(role)) return;
    RunStoreAction([&] {
        for (TApplicationCatalog& app : m_site.Applications()) {
            // Old records go first in both directions, so enabling does not add a second record
            // beside an existing one.
            DropRoleCatalog(role, app.FileName);
            if (!enable) continue;
            StoreRoleCatalog(role, app, *app.Contents, nullptr);
        }
        SetModified();
    });
    RefreshContents();
}

void TfmUserManager::EnableAll() {
    EnableAllApplications(true);
}

void TfmUserManager::DisableAll() {
    EnableAllApplications(false);
}

// Works for the application of the current row, also when a node is current. A role without a
// record starts from an empty catalog, and a false result of PrepareContents leaves the store
// untouched.
void TfmUserManager::EditApplicationContents() {
    TApplicationCatalog* app = ApplicationOf(m_contents->currentItem());
    const TGUID role = FocusedRole();
    if (!app || IsNullGUID(role)) return;
    std::unique_ptr<TQzContents> catalog = StoredRoleCatalog(role, *app);
    if (!catalog) {
        catalog = std::make_unique<TQzContents>(app->Contents->GetCryptGUID());
        catalog->OnGetCryptGUID = app->Contents->OnGetCryptGUID;
        catalog->Assign(*app->Contents);
        catalog->Clear();
    }
    const QString caption = QStringLiteral("%1 (%2)").arg(app->Contents->GetCaption(), app->FileName);
    if (!PrepareContents(*app->Contents, *catalog, caption)) return;
    RunStoreAction([&] {
        // An edit that leaves no nodes removes the record. An empty one would still be found by
        // Locate, and RefreshContents would show the application as ticked.
        if (catalog->GetFirst()) {
            CopyRootProperties(*app->Contents, *catalog);
            StoreRoleCatalog(role, *app, *catalog, nullptr);
        } else {
            DropRoleCatalog(role, app->FileName);
        }
        SetModified();
    });
    RefreshContents();
}

// Returns false only when the user cancels; applications handled before that stay written. Those
// without a record are skipped, so refreshing does not give the role a new application.
bool TfmUserManager::RefreshRole(const TGUID& roleID, TQzProgressForm& progress) {
    auto& apps = m_site.Applications();
    progress.Progress().SetMax(int(apps.size()));
    progress.Progress().SetPosition(0);
    for (TApplicationCatalog& app : apps) {
        progress.Progress().SetCaption(app.Contents->GetCaption() + QStringLiteral("..."));
        progress.Progress().StepIt();
        // Lets the form receive a click on its cancel button. The check follows before the
        // application's catalog is touched, so none is left half done.
        QApplication::processEvents();
        if (progress.Cancel()) return false;
        std::unique_ptr<TQzContents> catalog = StoredRoleCatalog(roleID, app);
        if (!catalog) continue;
        SvrManagerServices()->SyncronizeTrees(app.Contents.get(), catalog.get());
        // Nothing may be left after the synchronisation; then the record is dropped, as after an
        // edit.
        if (catalog->GetFirst()) {
            CopyRootProperties(*app.Contents, *catalog);
            StoreRoleCatalog(roleID, app, *catalog, nullptr);
        } else {
            DropRoleCatalog(roleID, app.FileName);
        }
        SetModified();
    }
    return true;
}

void TfmUserManager::RefreshRoleApplications() {
    const TGUID role = FocusedRole();
    if (IsNullGUID(role)) return;
    TQzProgressForm progress(this);
    progress.SetCaption(QStringLiteral("Обновление..."));
    progress.SetProgressType(ptSimpleProgress);
    progress.Start();
    RunStoreAction([&] { RefreshRole(role, progress); });
    progress.Stop();
    RefreshContents();
}

// Refreshes the roles found on the second level of the profiles tree, the children of its top
// nodes.
void TfmUserManager::RefreshAllApplications() {
    // GUIDs and names are copied out first, so the long loop, in which RefreshRole processes
    // events, does not walk the live tree.
    std::vector<std::pair<TGUID, QString>> roles;
    const TQzProfilesTree& tree = m_site.Security().Profiles();
    for (auto* e = dynamic_cast<TQzProfileNode*>(tree.GetFirst()); e; e = e->GetNextSibling())
        for (auto* r = e->GetFirstChild(); r; r = r->GetNextSibling())
            roles.emplace_back(r->GUID(), r->GetText());
    TQzProgressForm progress(this);
    progress.SetCaption(QStringLiteral("Обновление..."));
    progress.SetProgressType(ptDualProgress);
    progress.Start();
    RunStoreAction([&] {
        // The second bar counts roles, the first is set anew by RefreshRole for the applications
        // of each role.
        progress.Progress2().SetMax(int(roles.size()));
        for (size_t i = 0; i < roles.size() && !progress.Cancel(); ++i) {
            progress.Progress2().SetPosition(int(i) + 1);
            progress.Progress2().SetCaption(QStringLiteral("Профиль: ") + roles[i].second);
            // A cancel inside one role ends the whole run, not just that role.
            if (!RefreshRole(roles[i].first, progress)) break;
        }
    });
    progress.Stop();
    RefreshContents();
}
