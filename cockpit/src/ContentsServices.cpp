/*
 * Keeps the ordered groups of catalog pages, tracks the active page, and turns catalog nodes or
 * plain module names into running console modules. A rebuild empties the groups, lets the hookers
 * fill them again through notices, then refreshes the application files and the shared user
 * parameters. Running a document finds a runner, checks the module file, and either starts a
 * module or brings the open window forward, with the window history telling which. Lookups walk
 * groups and pages in order, so that order decides which match wins. Actions reach the active page
 * before the service's own handling.
 */
#include "ContentsServices.h"

#include "ContentsPane.h"

#include "DropConfirmDialog.h"
#include "OrganizeTreeDialog.h"

#include <catalog/QzContentNodes.h>
#include <catalog/QzContents.h>
#include <catalog/QzContentsRoot.h>
#include <catalogui/ContentsClasses.h>
#include <catalogui/ContentsFormSettings.h>
#include <catalogui/fraTreeViewPageUnit.h>
#include <corelib/ConsoleSettings.h>
#include <corelib/Files.h>
#include <corelib/QzParams.h>
#include <coreui/ContentsActions.h>
#include <coreui/Forms.h>
#include <coreui/ModalResults.h>
#include <coreui/QzAction.h>
#include <coreui/QzDialogs.h>
#include <coreui/QzModalDialog.h>
#include <coreui/WaitCursor.h>
#include <dataclient/QzDBClient.h>
#include <modkit/FormHost.h>
#include <modkit/QzRunner.h>
#include <modkit/fmFormBase.h>

#include <QFileInfo>
#include <QWidget>

namespace {

// The hidden folder of the nodes a role's documents need: never a home node.
constexpr TGUID RequiredNodesFolderID = TGUID::Parse("{061BAD35-A9DE-4A1D-8C55-914C1D6C848D}");

const QString NoFileName = QStringLiteral("Не указано имя файла!");
const QString FileNotFound = QStringLiteral("Файл %1 не найден!");
const QString UpdatingFiles = QStringLiteral("Обновление файлов приложений...");
// Carries its dot because ReplaceExtension cuts the old suffix together with the dot before it.
const QString CompanionExtension = QStringLiteral(".dfm");

// The console's codes this service sends on.
constexpr TConsoleAction ConsoleRefresh = 19;
constexpr TConsoleAction ConsoleAddToFavorites = 51;

// The console busy and the hourglass shown for the length of a run.
class TRunBracket {
public:
    TRunBracket() : m_busy(ConsoleInterface) {}

private:
    // Members are destroyed in reverse order, so the cursor is restored before the busy state
    // ends, also when a run throws.
    TBusyBracket m_busy;
    TWaitCursor m_cursor;
};

// The console's progress for the length of a scope.
class TProgressBracket {
public:
    TProgressBracket(int max, const QString& text) : m_console(ConsoleInterface) {
        if (m_console) m_console->BeginProgress(max, text);
    }
    // Runs on an exception too, so a failed update does not leave the progress showing.
    ~TProgressBracket() {
        if (m_console) m_console->EndProgress();
    }
    // A copy would call EndProgress a second time for one BeginProgress.
    TProgressBracket(const TProgressBracket&) = delete;
    TProgressBracket& operator=(const TProgressBracket&) = delete;
    void SetPosition(int position) const {
        if (m_console) m_console->SetProgress(position);
    }

private:
    // Held for the whole scope, so EndProgress reaches the console that got BeginProgress even if
    // ConsoleInterface changes meanwhile. When null, the bracket does nothing.
    std::shared_ptr<IConsoleIntf> m_console;
};

// Gives nullptr for a null page as well as for a page that is not a tree, so callers need one test
// for both.
TCustomTreeContentsPage* TreePage(const std::shared_ptr<IContentsPage>& page) {
    return page ? dynamic_cast<TCustomTreeContentsPage*>(page->GetObjectInstance()) : nullptr;
}

// Compares the objects behind the interfaces, since two different interface pointers can lead to
// one object. Two null pointers do not count as the same.
bool SameObject(const std::shared_ptr<ISimpleDocument>& a, const std::shared_ptr<ISimpleDocument>& b) {
    return a && b && a->GetObjectInstance() == b->GetObjectInstance();
}

TCustomQzContentNode* FindInCatalog(TCustomTreeContentsPage* page, const TGUID& nodeID) {
    TCustomQzContents* catalog = page ? page->GetContents() : nullptr;
    return catalog ? catalog->GetRootNode()->GetNodeByID(nodeID) : nullptr;
}

// The document nodes below `folder`, depth first in child order.
void CollectDocuments(TCustomQzNode* folder, std::vector<TCustomQzNode*>& documents) {
    // The two tests are independent: a document is listed, a folder is entered, and a node of any
    // other kind is passed over with whatever lies below it.
    for (TCustomQzNode* child = folder->GetFirstChild(); child; child = child->GetNextSibling()) {
        if (dynamic_cast<TCustomQzDocumentNode*>(child)) documents.push_back(child);
        if (dynamic_cast<TQzFolderNode*>(child)) CollectDocuments(child, documents);
    }
}

QString ReplaceExtension(const QString& name, const QString& extension) {
    const QFileInfo info(name);
    // Only the last suffix goes: "Stock.rep" has a suffix of 3 characters, so 4 are cut and ".dfm"
    // gives "Stock.dfm". A name without a suffix, "Stock", just gets the extension added.
    const QString base = info.suffix().isEmpty() ? name : name.left(name.size() - info.suffix().size() - 1);
    return base + extension;
}

// What the user sees of a document: its caption, else its module's name.
QString DocumentCaption(const TCustomQzDocumentNode& document) {
    return document.GetText().isEmpty() ? document.GetModuleName() : document.GetText();
}

// The kind of document that no runner opens, with its module's name where that names a file or
// a program rather than repeating the node's own identifier.
QString MissingRunnerOf(const TCustomQzDocumentNode& document) {
    const QString kind = QStringLiteral("документы вида %1").arg(document.ClassName());
    const QString module = document.GetModuleName();
    // The comparison ignores case because the same identifier may be written in either case. Such
    // a module name tells the user nothing, so only the class of the document is given.
    if (module.isEmpty() || module.compare(GUIDToString(document.ID()), Qt::CaseInsensitive) == 0) return kind;
    return kind + QStringLiteral(" (модуль \"%1\")").arg(module);
}

} // namespace

// Both texts go into a single arg call, which fills the places in one pass: a caption that itself
// contains "%2" stays as it is.
QString NoRunnerMessage(const QString& caption, const QString& missing) {
    return QStringLiteral("Ошибка запуска \"%1\"! Не зарегистрирован модуль запуска для данного модуля: %2 не "
                          "открывает ни один пакет консоли из разделов Runners и Plugins файла Cockpit.ini.")
        .arg(caption, missing);
}

// An empty or blank name throws even when mustExist is false; the disk is looked at only when it
// is true. The messages show the name as the catalog wrote it, trimmed but with its own slashes.
void CheckModuleFile(const QString& moduleName, const QString& defaultPath, bool mustExist) {
    const QString name = moduleName.trimmed();
    if (name.isEmpty()) throw Exception(NoFileName);
    if (!mustExist) return;
    const QString slashed = QString(name).replace(u'\\', u'/');
    // A name with a slash of either kind is used as a path by itself; only a bare name is looked
    // for in defaultPath. So "Stock.rep" is joined to the folder, while "D:\Rep\Stock.rep" becomes
    // "D:/Rep/Stock.rep" and is not.
    const QString file = slashed.contains(u'/') ? slashed : AddBackslash(defaultPath) + slashed;
    if (!QFileInfo::exists(file)) throw Exception(FileNotFound.arg(name));
}

// --- Life ---

std::shared_ptr<TContentsServices> TContentsServices::Create(THistoryList* history, TBarManager* barManager,
                                                             TActionExecuteHandler executeHandler,
                                                             QWidget* pane, TActionList* actionList) {
    auto services = TCustomActionsService::Create<TContentsServices>(
        history, barManager, std::move(executeHandler), pane, actionList);
    ContentsInterface = services;
    return services;
}

TContentsServices::TContentsServices(THistoryList* history, TBarManager* barManager,
                                     TActionExecuteHandler executeHandler, QWidget* pane,
                                     TActionList* actionList)
    : TCustomActionsService(barManager, std::move(executeHandler), pane,
                            ConsoleActionClassOf<TQzContentsAction>(QStringLiteral("TQzContentsAction")),
                            actionList),
      m_history(history), m_pane(pane) {}

TContentsServices::~TContentsServices() {
    if (ContentsInterface.get() == this) ContentsInterface.reset();
}

void TContentsServices::InitActionNames() {
    for (const TInternalContentsAction& action : cInternalContentsActions)
        AddActionName(QString::fromLatin1(action.ActionName));
}

// --- Groups ---

void TContentsServices::RebuildGroups() {
    TBusyBracket busy(shared_from_this());
    // Must come before the notices: it removes the old groups and empties the application file
    // list, so that entries from the previous catalog are not updated again.
    Clear();
    {
        TInterfaceListLocker lock(Hookers());
        // Groups come before pages: the loop below can ask for pages only in groups that were
        // added by then. GroupCount is read again on each pass, so a group added while pages are
        // being filled gets its turn too.
        NotifyHookers(nullptr, nfInitGroups);
        for (int i = 0; i < GroupCount(); ++i)
            NotifyHookers(GetGroup(i), nfInitPages);
    }
    // Runs after the notices, when the file list and the page trees are filled; before that there
    // would be nothing to update or collect. ContentsInitialized comes last, so its listeners find
    // both steps done.
    UpdateApplicationFiles();
    CollectGlobalUserParams();
    for (const IInterfacePtr& hooker : Hookers().Snapshot())
        if (const auto events = Supports<IContentsEvents>(hooker)) events->ContentsInitialized();
}

void TContentsServices::Clear() {
    m_applicationFiles.Clear();
    // Takes the first group until none is left, going through RemoveGroup so that hookers hear of
    // each removal.
    while (GroupCount() > 0)
        RemoveGroup(GetGroup(0));
}

void TContentsServices::AddGroup(const std::shared_ptr<IContentsGroup>& group) {
    InsertGroup(GroupCount(), group);
}

void TContentsServices::InsertGroup(int index, const std::shared_ptr<IContentsGroup>& group) {
    // A null group or one already listed is ignored, so a group is not listed or announced twice.
    if (!group || m_groups.IndexOf(group) >= 0) return;
    // An index out of range is moved to the nearest end: with 3 groups, 7 inserts at 3 and -1 at
    // 0. The notice follows the insertion, so a hooker can already find the group by its index.
    m_groups.Insert(std::clamp(index, 0, GroupCount()), group);
    NotifyHookers(group, nfGroupAdded);
}

void TContentsServices::RemoveGroup(const std::shared_ptr<IContentsGroup>& group) {
    if (!group || m_groups.IndexOf(group) < 0) return;
    // Goes from the last page down, because removing a page shifts the positions of those after
    // it.
    for (int i = group->GetPageCount() - 1; i >= 0; --i)
        group->RemovePage(group->GetPages(i));
    // Sent while the group is still listed, so hookers can still ask for its index; the pages are
    // gone by then.
    NotifyHookers(group, nfGroupRemoving);
    m_groups.Remove(group);
}

int TContentsServices::IndexOfGroup(const std::shared_ptr<IContentsGroup>& group) {
    return m_groups.IndexOf(group);
}

std::shared_ptr<IContentsGroup> TContentsServices::GetGroup(int index) {
    return Supports<IContentsGroup>(m_groups.Get(index));
}

std::shared_ptr<IContentsGroup> TContentsServices::GroupByID(const QString& id) {
    for (const IInterfacePtr& entry : m_groups.Snapshot())
        if (const auto group = Supports<IContentsGroup>(entry); group && group->GetID() == id) return group;
    return nullptr;
}

QString TContentsServices::ApplicationHelpFile() {
    const auto helpFileOf = [](TCustomTreeContentsPage* page) {
        const TQzContentsRootNode* root = page ? page->GetRootNode() : nullptr;
        return root ? root->GetHelpFile().trimmed() : QString();
    };
    // The active page's help file wins; otherwise the first page in group order that names one
    // supplies it. Names are trimmed, so a blank one counts as none, and the result is empty when
    // no page has any.
    if (const QString active = helpFileOf(TreePage(m_activePage)); !active.isEmpty()) return active;
    for (const auto& page : AllPages())
        if (const QString file = helpFileOf(TreePage(page)); !file.isEmpty()) return file;
    return QString();
}

// Builds a new list of shared pointers on each call, so a caller can activate pages or run
// documents while walking it without the list changing underneath. Positions in it run through the
// groups one after another.
std::vector<std::shared_ptr<IContentsPage>> TContentsServices::AllPages() {
    std::vector<std::shared_ptr<IContentsPage>> pages;
    for (int g = 0; g < GroupCount(); ++g) {
        const auto group = GetGroup(g);
        for (int p = 0; group && p < group->GetPageCount(); ++p)
            pages.push_back(group->GetPages(p));
    }
    return pages;
}

void TContentsServices::NotifyHookers(const IInterfacePtr& subject, TNotifyContentsServiceKind kind) {
    // The subject is asked for both interfaces, and the kind decides which result is passed on.
    // The one that does not fit is null, as both are for nfInitGroups, which has no subject.
    const auto group = Supports<IContentsGroup>(subject);
    const auto page = Supports<IContentsPage>(subject);
    // Walks a snapshot, so a hooker that joins or leaves during a notice does not disturb the
    // loop. Hookers without IContentsNotifier are skipped.
    for (const IInterfacePtr& hooker : Hookers().Snapshot()) {
        const auto notifier = Supports<IContentsNotifier>(hooker);
        if (!notifier) continue;
        switch (kind) {
        case nfGroupAdded:
            notifier->GroupAdded(group);
            break;
        case nfGroupRemoving:
            notifier->GroupRemoving(group);
            break;
        case nfInitGroups:
            notifier->InitGroups();
            break;
        case nfInitPages:
            notifier->InitPages(group);
            break;
        case nfPageActivated:
            notifier->PageActivated(page);
            break;
        case nfPageAdded:
            notifier->PageAdded(page);
            break;
        case nfPageRemoving:
            notifier->PageRemoving(page);
            break;
        case nfHiddenPageAdded:
            notifier->HiddenPageAdded(page);
            break;
        }
    }
}

// --- Active page ---

void TContentsServices::SetActivePage(const std::shared_ptr<IContentsPage>& page) {
    TBusyBracket busy(shared_from_this());
    // The first test also covers null given while no page is active, which SameObject does not
    // treat as equal. Without this return, choosing the active page again would deactivate and
    // reactivate it.
    if (page == m_activePage || SameObject(page, m_activePage)) return;
    if (m_activePage) m_activePage->OnPageDeactivate();
    // Set before OnPageActivate and the notice, so code called from either already sees the new
    // page as active. A null page only deactivates the old one; hookers get no notice of that.
    m_activePage = page;
    if (!page) return;
    page->OnPageActivate();
    NotifyHookers(page, nfPageActivated);
}

void TContentsServices::SetActivePageIndex(int position) {
    const auto pages = AllPages();
    // The position counts through the groups: with groups of 2 and 3 pages, position 3 is the
    // second page of the second group. A position out of range changes nothing.
    if (position >= 0 && position < int(pages.size())) SetActivePage(pages[size_t(position)]);
}

std::shared_ptr<IContentsDocument> TContentsServices::ActiveDocument() {
    return m_activePage ? m_activePage->GetActiveDocument() : nullptr;
}

// --- Catalog ---

void TContentsServices::BuildContents(TCustomQzContents*& catalog) {
    // A null argument gets a new catalog that the caller then owns; a given one is added to.
    if (!catalog) catalog = new TQzContents;
    TCustomQzNode* root = catalog->GetRootNode();
    for (int g = 0; g < GroupCount(); ++g) {
        const auto group = GetGroup(g);
        if (!group) continue;
        TCustomQzNode* groupNode = nullptr;
        group->GetGroupNode(root, groupNode);
        // A group that supplies no node is left out together with its pages, as there is nothing
        // to hang their trees on.
        if (!groupNode) continue;
        for (int p = 0; p < group->GetPageCount(); ++p)
            if (const auto page = group->GetPages(p)) page->GetPageTree(groupNode);
    }
}

TCustomQzNode* TContentsServices::FindNode(const TGUID& nodeID, const TGUID& contentsID) {
    // A null contentsID means any catalog: the active page is searched first, then the pages in
    // order, and the first hit wins. This matters when several catalogs hold a node with the same
    // ID.
    const bool anyCatalog = contentsID == GUID_NULL;
    if (anyCatalog)
        if (TCustomQzContentNode* node = FindInCatalog(TreePage(m_activePage), nodeID)) return node;
    TCustomTreeContentsPage* remembered = nullptr;
    for (const auto& page : AllPages()) {
        TCustomTreeContentsPage* tree = TreePage(page);
        if (!tree) continue;
        if (anyCatalog) {
            if (TCustomQzContentNode* node = FindInCatalog(tree, nodeID)) return node;
        } else if (tree->GetRootNode() && tree->GetRootNode()->ID() == contentsID) {
            // With a given contentsID only this catalog is searched: if the node is not in it, the
            // result is nullptr, with no try in other catalogs.
            remembered = tree;
            break;
        }
    }
    return FindInCatalog(remembered, nodeID);
}

bool TContentsServices::FindDocument(const QString& nodeID, const QString& contentsID,
                                     std::shared_ptr<IContentsDocument>& document) {
    TGUID node;
    TGUID contents;
    if (!TryStringToGUID(nodeID, node)) node = GUID_NULL;
    // A contents ID that is empty or cannot be parsed widens the search to any catalog instead of
    // failing it.
    if (!TryStringToGUID(contentsID, contents)) contents = GUID_NULL;
    auto* found = dynamic_cast<TCustomQzContentNode*>(FindNode(node, contents));
    // Overwrites the caller's pointer in either case, so after a failed search it is null and does
    // not keep an earlier document.
    document = found ? Supports<IContentsDocument>(found->QueryInterface(IContentsDocument::IID)) : nullptr;
    return document != nullptr;
}

std::shared_ptr<IConsoleModule> TContentsServices::RunDocumentByIDs(const QString& nodeID,
                                                                    const QString& contentsID) {
    std::shared_ptr<IContentsDocument> document;
    if (!FindDocument(nodeID, contentsID, document)) return nullptr;
    auto* node = dynamic_cast<TCustomQzContentNode*>(document->GetObjectInstance());
    // Goes through the node's own RunNode, not the method of that name here, so the way of running
    // is the node's choice.
    return node ? node->RunNode() : nullptr;
}

// --- Running ---

std::shared_ptr<IConsoleModule> TContentsServices::RunNode(TCustomQzNode* node, TQzParams* params,
                                                           TQzRunModuleFormStyle formStyle,
                                                           TQzRunParamsMode paramsMode) {
    if (auto* folder = dynamic_cast<TQzFolderNode*>(node)) {
        // Any answer but yes runs nothing. The folder's documents can be many, including those in
        // folders below it.
        if (TfmDropConfirmDialog::Ask(folder->GetText()) != mrYes) return nullptr;
        std::vector<TCustomQzNode*> documents;
        CollectDocuments(folder, documents);
        // The list is complete before the first document runs, so a run cannot change which
        // documents are visited. An exception from one document ends the loop and the rest do not
        // run.
        for (TCustomQzNode* document : documents)
            RunDocumentNode(document, params, formStyle, paramsMode);
        // Several modules may have started and there is no single one to return, so nullptr here
        // does not mean failure.
        return nullptr;
    }
    if (dynamic_cast<TCustomQzDocumentNode*>(node))
        return RunDocumentNode(node, params, formStyle, paramsMode);
    return nullptr;
}

std::shared_ptr<IConsoleModule> TContentsServices::RunNodeByID(const TGUID& nodeID, const TGUID& contentsID,
                                                               TQzParams* params,
                                                               TQzRunModuleFormStyle formStyle,
                                                               TQzRunParamsMode paramsMode) {
    return RunNode(FindNode(nodeID, contentsID), params, formStyle, paramsMode);
}

std::shared_ptr<IConsoleModule> TContentsServices::RunDocumentNode(TCustomQzNode* node, TQzParams* params,
                                                                   TQzRunModuleFormStyle formStyle,
                                                                   TQzRunParamsMode paramsMode) {
    if (auto* favourite = dynamic_cast<TQzFavNode*>(node)) {
        // Replaced before listeners are asked, so they see the document itself and not the
        // favourite. A favourite whose target is gone or is not a document ends quietly with
        // nullptr.
        node = FindNode(favourite->GetNodeID(), favourite->GetContentsID());
        if (!dynamic_cast<TCustomQzDocumentNode*>(node)) return nullptr;
    }
    // A listener that takes the node replaces the run entirely: no runner is sought, and the
    // caller gets nullptr.
    if (ListenerTakes([node](IContentsEvents& events, bool& handled) { events.RunFromNode(node, handled); }))
        return nullptr;
    return RunDocument(node, params, formStyle, paramsMode);
}

bool TContentsServices::ListenerTakes(const std::function<void(IContentsEvents&, bool&)>& ask) {
    bool handled = false;
    for (const IInterfacePtr& hooker : Hookers().Snapshot()) {
        const auto events = Supports<IContentsEvents>(hooker);
        if (!events) continue;
        ask(*events, handled);
        // The first listener to set the flag ends the round, so the order of hookers decides who
        // gets it.
        if (handled) return true;
    }
    return false;
}

void TContentsServices::HidePaneWhenAutoClose() {
    // The catalog pane may live in a dock panel, so it hides itself through AutoClose, which
    // checks the option. Any other widget is hidden directly, with the option checked here.
    if (auto* pane = qobject_cast<TfrmContents*>(m_pane)) {
        pane->AutoClose();
        return;
    }
    if (m_pane && m_pane->isVisible() && ContentsFormSettings().GetBooleanOption(cboAutoClose))
        m_pane->hide();
}

std::shared_ptr<IConsoleModule> TContentsServices::RunDocument(TCustomQzNode* node, TQzParams* params,
                                                               TQzRunModuleFormStyle formStyle,
                                                               TQzRunParamsMode paramsMode) {
    auto* document = dynamic_cast<TCustomQzDocumentNode*>(node);
    if (!document) return nullptr;
    HidePaneWhenAutoClose();
    TRunBracket running;
    TQzRunnerSupportOptions options;
    const std::shared_ptr<IConsoleModuleRunner> runner = GetConsoleModuleRunner(node, params, options);
    if (!runner) throw Exception(NoRunnerMessage(DocumentCaption(*document), MissingRunnerOf(*document)));
    // -1 stands for not open, and also for having no history, in which case the document is
    // started anew each time.
    const int open = m_history ? m_history->IndexOfNode(document->ID()) : -1;
    // Comes before the choice below, so a missing file raises the error even when the document's
    // window is already open.
    CheckModuleFile(document->GetModuleName(), runner->GetDefaultPath(), options.test(soFileMustExists));
    // For example, with the document open at index 2 and one instance allowed, the code below
    // refreshes, shows and activates entry 2 and returns its module. With several allowed, a
    // second one starts.
    if (open < 0 || document->GetAllowMultiInstance()) {
        const std::shared_ptr<IConsoleModule> module = runner->Run(node, params, formStyle, paramsMode);
        AddToHistory(module);
        return module;
    }
    // m_history cannot be null here: open is 0 or more only when the history supplied it.
    TCustomQzModuleIntf* entry = m_history->Modules(open);
    Variant refresh = Variant::Null();
    bool handled = false;
    entry->ActionExecute(ConsoleRefresh, refresh, handled);
    if (QWidget* window = m_history->Windows(open)) {
        FormHost().ShowForm(window);
        window->raise();
    }
    m_history->Activate(open);
    return entry->Module();
}

void TContentsServices::AddToHistory(const std::shared_ptr<IConsoleModule>& module) {
    if (!module || !m_history) return;
    const int index = m_history->Add(module);
    auto* form = qobject_cast<TfmConsoleFormBase*>(m_history->Windows(index));
    // Modal windows and windows of other classes stay in the history but need nothing more here.
    // For the rest, caption updates are let through and the console's actions are brought up to
    // date.
    if (!form || form->isModal()) return;
    form->SetSuppressCaptionUpdate(false);
    if (const auto console = ConsoleInterface) console->UpdateActionsState(nullptr);
}

std::shared_ptr<IConsoleModule> TContentsServices::RunModule(const QString& moduleName,
                                                             const QString& caption, TDocumentRunMode mode,
                                                             TQzParams* params) {
    HidePaneWhenAutoClose();
    TRunBracket running;
    TQzRunnerSupportOptions options;
    const std::shared_ptr<IConsoleModuleRunner> runner =
        GetConsoleModuleRunner(moduleName, mode, params, options);
    // The user sees the caption or, failing that, the module name; an empty module name gets a
    // text of its own, so the message does not show empty quotes.
    if (!runner)
        throw Exception(NoRunnerMessage(caption.isEmpty() ? moduleName : caption,
                                        moduleName.isEmpty() ? QStringLiteral("документ без имени модуля")
                                                             : QStringLiteral("модуль \"%1\"").arg(moduleName)));
    CheckModuleFile(moduleName, runner->GetDefaultPath(), options.test(soFileMustExists));
    // Unlike RunDocument, there is no node to look up in the history and no listener is asked, so
    // each call starts a module.
    const std::shared_ptr<IConsoleModule> module = runner->Run(moduleName, caption, mode, params);
    AddToHistory(module);
    return module;
}

// --- Application files and user parameters ---

void TContentsServices::UpdateApplicationFiles() {
    if (!IsGlobalAppServerConnected()) return;
    const int count = m_applicationFiles.Count();
    TProgressBracket progress(count, UpdatingFiles);
    for (int i = 0; i < count; ++i) {
        // Set before the skip test, so files left out also move the progress on.
        progress.SetPosition(i);
        // Either flag is enough to leave the file out, since the mask tests both bits at once.
        if (m_applicationFiles.GetFileFlags(i) & (cfExcludeFromInstall | cfRemoteModule)) continue;
        UpdateApplicationFile(TQzFileDir(m_applicationFiles.GetFileDir(i)), m_applicationFiles.Get(i));
    }
}

void TContentsServices::UpdateApplicationFile(TQzFileDir kind, const QString& name) {
    const QString folder = DeskClientSettings().GetPaths(kind);
    // The catalog names its files for the client's folders: a name that could lead out of its
    // folder (or a link there that does) is never written.
    if (ConfinedFilePath(folder, name).isEmpty()) {
        qWarning("Application file refused, its name leaves its folder: %s", qUtf8Printable(name));
        return;
    }
    // Errors are caught for each file by itself, so one that cannot be fetched is logged and the
    // loop in UpdateApplicationFiles goes on with the next.
    try {
        const TQzFileInfoStates states = fiVersion | fiAge | fiCheckSum;
        quint32 version = 0, age = 0, checkSum = 0;
        DeskClientSettings().GetFileInfo(kind, name, version, age, checkSum, states);
        int serverVersion = int(version), serverAge = int(age), serverCheckSum = int(checkSum);
        TIntrConnectionBroker& broker = *GetBrokerEntry();
        // True means the client's copy matches by version, age and checksum, so nothing is
        // fetched, the companion included.
        if (broker.CheckFileInfo(kind, name, serverVersion, serverAge, serverCheckSum, states)) return;
        broker.GetFile(kind, name, true);
        const QString companion = ReplaceExtension(name, CompanionExtension);
        // For "Report.bpl" the companion is "Report.dfm". A file already named "Report.dfm" gives
        // the same name and is not fetched twice. The new name goes through the same folder test
        // as the first.
        if (companion != name && !ConfinedFilePath(folder, companion).isEmpty())
            broker.GetFile(kind, companion, true);
    } catch (const std::exception& e) {
        qWarning("Application file %s not updated: %s", qUtf8Printable(name), e.what());
    }
}

void TContentsServices::CollectGlobalUserParams() {
    std::unique_ptr<TCustomQzContents> catalog;
    TCustomQzContents* built = nullptr;
    BuildContents(built);
    // The merged catalog is only needed for this collection and is freed on return, which is why
    // the parameters below are copied with Assign instead of being kept by pointer.
    catalog.reset(built);
    TQzParams& global = GlobalUserParams();
    global.Clear();
    for (TCustomQzNode* group = catalog->GetFirstChild(nullptr); group; group = group->GetNextSibling())
        for (TCustomQzNode* child = group->GetFirstChild(); child; child = child->GetNextSibling()) {
            auto* root = dynamic_cast<TQzContentsRootNode*>(child);
            TQzParams* user = root ? root->UserParams() : nullptr;
            // The first parameter of a name wins: if two catalogs define the same one, the value
            // from the earlier group or page stays.
            for (int i = 0; user && i < user->Count(); ++i)
                if (!global.FindParam(user->Items(i)->Name())) global.Add()->Assign(*user->Items(i));
        }
}

// --- Last state, auto-run ---

void TContentsServices::SaveLastState() {
    TContentsFormSettings& settings = ContentsFormSettings();
    // Both are cleared first, so having no active page, or a page without a selected document,
    // does not leave the previous session's choice behind.
    settings.SetStringOption(csoLastSelectedPage, QString());
    settings.SetStringOption(csoLastSelectedItem, QString());
    if (!m_activePage) return;
    settings.SetStringOption(csoLastSelectedPage, m_activePage->GetID());
    if (const auto document = m_activePage->GetActiveDocument())
        settings.SetStringOption(csoLastSelectedItem, document->GetID());
}

void TContentsServices::RestoreLastState() {
    const TContentsFormSettings& settings = ContentsFormSettings();
    const QString lastPage = settings.GetStringOption(csoLastSelectedPage);
    std::shared_ptr<IContentsPage> firstVisible;
    for (const auto& page : AllPages()) {
        TCustomTreeContentsPage* tree = TreePage(page);
        const bool visible = tree && tree->GetRootNode() && tree->GetRootNode()->Visible();
        // Kept as the fallback for a remembered page that is gone or no longer visible.
        if (visible && !firstVisible) firstVisible = page;
        if (lastPage.isEmpty()) break;
        if (visible && page->GetID() == lastPage) {
            // The page is made active before its document is selected, so hookers have switched to
            // the page by the time the selection arrives.
            SetActivePage(page);
            page->SetActiveDocument(page->GetDocumentByID(settings.GetStringOption(csoLastSelectedItem)));
            return;
        }
    }
    if (firstVisible) SetActivePage(firstVisible);
}

void TContentsServices::AutoRunContents() {
    for (const auto& page : AllPages()) {
        TCustomTreeContentsPage* tree = TreePage(page);
        if (!tree) continue;
        TObject* root = tree->GetRootNode();
        // A listener can take over a catalog's automatic start; only when none does is the page
        // asked to start its own documents.
        if (!ListenerTakes(
                [root](IContentsEvents& events, bool& handled) { events.AutoRunContents(root, handled); }))
            tree->CheckAutoRun();
    }
    const TContentsFormSettings& settings = ContentsFormSettings();
    if (!settings.GetBooleanOption(cboAutoOpenStartPage)) return;
    const QString homeNode = settings.GetStringOption(csoStartItem);
    TGUID homeID;
    // An empty or unreadable start item means there is no home document, and nothing opens.
    if (!TryStringToGUID(homeNode, homeID)) return;
    TCustomQzContents* built = nullptr;
    BuildContents(built);
    const std::unique_ptr<TCustomQzContents> catalog(built);
    // Searched in the merged catalog, where the node's parent is at hand for the test on the
    // hidden folder.
    TCustomQzContentNode* node = catalog->GetRootNode()->GetNodeByID(homeID);
    if (!node) return;
    auto* parent = dynamic_cast<TCustomQzContentNode*>(node->GetParent());
    if (parent && parent->ID() == RequiredNodesFolderID) return;
    // The node found above lives only as long as the temporary catalog, so the run looks the
    // document up again by its identifiers in the pages themselves.
    RunDocumentByIDs(homeNode, settings.GetStringOption(csoStartPage));
}

void TContentsServices::ShowPageDescription() {
    if (!TreePage(m_activePage)) return;
    const QString caption = m_activePage->GetCaption();
    const QString file =
        ConfinedFilePath(DeskClientSettings().GetCommonFullPath(int(TDeskValue::ContentsDir)),
                         m_activePage->GetID() + QStringLiteral(".txt"));
    // The hint window stands in as a box titled with the page caption.
    const bool described = !file.isEmpty() && QFileInfo(file).isFile();
    // With a description file the caption is the title and the file the text; without one the
    // title is empty and the caption becomes the text.
    GlobalMsgDialogClass()->ExecuteEx(nullptr, {btOk}, btOk, diNone, described ? caption : QString(),
                                      described ? LoadTextFromFile(file) : caption, 0);
}

// --- Actions ---

void TContentsServices::DoExecuteAction(TConsoleAction action, Variant& params, bool& handled) {
    if (handled) return;
    // The active page may take the action over: once it sets the flag, nothing below runs.
    if (const auto events = Supports<IActionsEvents>(m_activePage))
        events->ActionExecute(action, params, handled);
    if (handled) return;
    switch (action) {
    case actShowToolbar:
        if (TBarManager* bars = BarManager()) {
            TBarUpdateLock lock(bars);
            for (int i = 0; i < bars->BarCount(); ++i)
                bars->Bars(i)->SetVisible(true);
        }
        break;
    case actShowAppHelp: {
        const QString text = params.IsEmptyOrNull() ? QString() : params.ToString();
        if (text.isEmpty()) break;
        // Split at the first comma only: "Stock.chm, 120" gives the file "Stock.chm" and the topic
        // "120". Without a comma the whole text is the file and the topic is empty.
        const qsizetype comma = text.indexOf(u',');
        const QString file = comma < 0 ? text : text.left(comma);
        const QString topic = comma < 0 ? QString() : text.mid(comma + 1).trimmed();
        ApplicationHelpCommand(file, HELP_KEY, topic);
        break;
    }
    case actOrganizeTree:
        OrganizeActivePage();
        break;
    case actAddToFavFromContents:
        SendParamConsoleAction(ConsoleAddToFavorites, params);
        break;
    default:
        break;
    }
}

void TContentsServices::OrganizeActivePage() {
    TCustomTreeContentsPage* page = TreePage(m_activePage);
    TCustomQzContents* contents = page ? page->GetContents() : nullptr;
    if (!contents || page->GetReadOnly()) return;
    TQzVirtualTree* tree = GetTreeContentsDisplayControl()->Tree();
    // The dialog rearranges the catalog the frame may be showing: the frame lets go of it first.
    const bool shown = tree->GetSourceTree() == contents;
    if (shown) tree->SetSourceTree(nullptr);
    ExecuteOrganizeTree(contents);
    if (shown) {
        // The frame is attached again in one update: first the catalog, then its current folder,
        // which is the page's root and not the folder shown before, then the rows are synchronised
        // with the changed tree.
        tree->BeginUpdate();
        tree->SetSourceTree(contents);
        tree->SetCurFolderNode(page->GetRootNode());
        tree->ResyncTree();
        tree->EndUpdate();
    }
    // Several pages can show the same catalog object, so those sharing it are told to save too,
    // not just the active one.
    for (const auto& other : AllPages())
        if (TCustomTreeContentsPage* treePage = TreePage(other); treePage && treePage->GetContents() == contents)
            treePage->SaveChanges();
}

void TContentsServices::DoUpdateActionsState() {
    TConsoleActions& enabled = EnabledSet();
    TConsoleActions& visible = VisibleSet();
    // The enabled set is rebuilt from nothing on each call, so an action not set below is off. The
    // visible set is left as it stands, for the page to change.
    enabled.reset();
    enabled.set(actShowToolbar);
    enabled.set(actAddToFavFromContents);
    const auto document = ActiveDocument();
    const bool selected = document != nullptr;
    const bool canContain = selected && document->GetCanContainChild();
    if (m_activePage && !m_activePage->GetReadOnly()) {
        enabled.set(actOrganizeTree);
        enabled.set(actAddRootFolder);
        enabled.set(actAddFile);
        // The selection must be writable as well as the page. A writable folder gets delete,
        // rename and add folder but no properties; a writable document that holds no children gets
        // properties instead of add folder.
        const bool writable = selected && !document->GetReadOnly();
        enabled.set(actNodeDelete, writable);
        enabled.set(actNodeRename, writable);
        enabled.set(actNodeProps, writable && !canContain);
        enabled.set(actAddFolder, writable && canContain);
    }
    enabled.set(actAddToFavFromContents, selected && !canContain);
    const bool runnable = selected && document->GetRunEnabled();
    enabled.set(actRunModule, runnable);
    enabled.set(actSetStartPage, runnable);
    // Asked last, so the active page can override what was set above.
    if (const auto events = Supports<IActionsEvents>(m_activePage))
        events->UpdateActionsState(enabled, visible);
}
