/*
 * Builds the two kinds of page in the console's own navigation group: catalogs fetched from the
 * connected server and the user's local favourites file. Each producer's InitPages answers only
 * for its own group; the applications one stores the fetched catalogs in m_catalog, from which the
 * shared application file list is then filled. Favourites are created from the page (a file the
 * user names) or from the producer (the active window or a catalog node). In either case a dialog
 * from FavoritesDialogs() comes first, then the new node is completed, and ShowAdded comes last
 * because it saves the page.
 */
#include "ProgramsPages.h"

#include "ContentsServices.h"
#include "FavoritesLinks.h"
#include "QzModuleIntf.h"

#include <catalog/QzContentNodes.h>
#include <catalog/QzContentsRoot.h>
#include <catalogui/fraTreeViewPageUnit.h>
#include <corelib/ConsoleActions.h>
#include <corelib/ConsoleSettings.h>
#include <corelib/IniFiles.h>
#include <corelib/QzParams.h>
#include <dataclient/QzDBClient.h>
#include <modkit/QzRunner.h>

#include <QBuffer>
#include <QFileInfo>

namespace {

const QString ReportExtensions = QStringLiteral(".xls;.rtf;.doc");

// The catalog file nodes at the top of the catalog, in order.
std::vector<const TQzContentsFileNode*> FileNodes(const TQzContents& programs) {
    // The pointers belong to the catalog and are good only until it is cleared. A catalog without
    // a root gives an empty list.
    std::vector<const TQzContentsFileNode*> nodes;
    const TQzContentsRootNode* root = programs.GetRootNode();
    if (!root) return nodes;
    for (int i = 0; i < root->Count(); ++i)
        if (const auto* node = dynamic_cast<const TQzContentsFileNode*>(root->GetItem(i)))
            nodes.push_back(node);
    return nodes;
}

// entry.Index is a position in `from`, while Add returns the position in `to`. The packed data is
// therefore read by the first index and written by the second, since the two differ as soon as the
// filter leaves an entry out.
void CopyEntries(const TQzFileList& from, TQzFileDir kind, const QString& extensions, TQzFileList& to) {
    QList<TQzFileListEntry> entries;
    from.GetStringsByFileDir(&entries, FileDirSet({kind}), extensions, true);
    for (const TQzFileListEntry& entry : entries)
        to.SetPacked(to.Add(entry.Name, kind), from.GetPacked(entry.Index));
}

} // namespace

// With the layout file /home/u/desk.ini, the server name "main/test" gives /home/u/main_test.fvr:
// only the folder of the layout path is used, and the slash cannot open a subfolder.
QString FavoritesFileName(const QString& serverName) {
    QString name = serverName;
    for (QChar& c : name)
        if (c == u'/' || c == u'\\' || c == QChar(0)) c = u'_';
    const QString layout = DeskClientSettings().GetCommonFullPath(int(TDeskValue::UserIniFile));
    return QFileInfo(layout).absolutePath() + u'/' + name + QStringLiteral(".fvr");
}

// The order of the result comes from the loops. With runners A and B and catalogs 1 and 2 the unit
// files come as A1, A2, B1, B2, followed by the reports of 1 and then of 2.
void FillApplicationFiles(const TQzContents& programs, TQzFileList& files) {
    files.Clear();
    const std::vector<const TQzContentsFileNode*> nodes = FileNodes(programs);
    for (const TRunnerEntry& runner : RunnersList()) {
        if (runner.extensions.isEmpty()) continue;
        for (const TQzContentsFileNode* node : nodes)
            CopyEntries(*node->FileList(), fdUnits, runner.extensions, files);
    }
    for (const TQzContentsFileNode* node : nodes)
        CopyEntries(*node->FileList(), fdReports, ReportExtensions, files);
}

// --- Applications ---

TProgramsProducer::TProgramsProducer()
    : TCustomSingleGroupProducer(ProgramsGroupCaption, ProgramsGroupID, QString(), QString()),
      m_catalog(cProgramsTreeContentsID) {
    m_catalog.SetCaption(ProgramsGroupCaption);
}

void TProgramsProducer::InitPages(const std::shared_ptr<IContentsGroup>& group) {
    if (!group || group != m_group) return;
    // The frame lets go of the catalog's nodes before they go.
    if (TfraTreeViewPage* frame = GetTreeContentsDisplayControl();
        frame->Tree()->GetSourceTree() == &m_catalog) {
        // This has to happen before Clear below, because the tree would otherwise go on pointing
        // at destroyed nodes. A frame that is showing another page's tree is left alone.
        frame->Tree()->SetCurFolderNode(nullptr);
        frame->Tree()->SetSourceTree(nullptr);
    }
    m_catalog.Clear();
    QStringList offered;
    TIntrConnectionBroker* broker = GetBrokerEntry();
    // Offline the list of offered names stays empty, yet the rest still runs, so the catalog and
    // the file list are renewed and not left from an earlier session.
    if (IsGlobalAppServerConnected()) broker->GetContentsList(&offered, ctDefault, false);
    for (const QString& name : AllowedContentsNames(offered, AllowedContentsKey(GetGlobalAppServerName()))) {
        // The try block covers a single catalog, so an exception costs that page alone and the
        // loop goes on with the next name.
        try {
            QBuffer stream;
            stream.open(QIODevice::ReadWrite);
            const TGUID id = broker->GetContents(name, &stream, ctDefault, false);
            if (id == GUID_NULL) continue;
            // GetContents has left the buffer positioned after the bytes it wrote; without the
            // rewind the page would start reading at the end.
            stream.seek(0);
            auto page = std::make_shared<TContentsFileNodePage>(&m_catalog, id, stream, false, ctDefault);
            group->AddPage(page, page->GetRootNode()->GetVisible());
        } catch (const std::exception& e) {
            qWarning("Каталог \"%s\" не открывается: %s", qUtf8Printable(name), e.what());
        }
    }
    // Runs after the loop, when the catalog holds all the nodes it is going to get.
    if (auto* contents = dynamic_cast<TContentsServices*>(ContentsInterface.get()))
        FillApplicationFiles(m_catalog, contents->ApplicationFiles());
}

// Only the root of m_catalog is claimed. For another node `handled` keeps the value it came with,
// so a different handler can still take the change.
void TProgramsProducer::SaveChanges(TCustomQzNode* node, bool& handled) {
    if (node && node == m_catalog.GetRootNode()) handled = true;
}

// --- Favourites ---

TFavoritiesContentsPage::TFavoritiesContentsPage()
    : TContentsFilePage(FavoritesPageCaption, FavoritesPageID) {}

// The base call comes first because the root whose icons are cleared may not exist until the file
// is loaded.
void TFavoritiesContentsPage::CheckFile() {
    TContentsFilePage::CheckFile();
    if (TQzContentsRootNode* root = GetRootNode()) {
        root->SetIcon(0, QByteArray());
        root->SetIcon(1, QByteArray());
    }
}

// The base class has the first say, and an action it handled is not run twice. When actNodeProps
// finds something other than a module node in focus, `handled` stays false and the action remains
// open to others.
void TFavoritiesContentsPage::ActionExecute(TConsoleAction action, Variant& params, bool& handled) {
    TContentsFilePage::ActionExecute(action, params, handled);
    if (handled || !GetIsActive() || GetReadOnly()) return;
    if (action == actAddFile) {
        AddFile();
        handled = true;
    } else if (action == actNodeProps) {
        if (auto* module = dynamic_cast<TQzModuleNode*>(FocusedNode())) {
            EditModuleProps(module);
            handled = true;
        }
    }
}

// The frame is used by more than one page, so its focused node counts only while its source tree
// is this page's contents. Without the comparison a node of another catalog could be taken for a
// favourite.
TCustomQzNode* TFavoritiesContentsPage::FocusedNode() {
    TfraTreeViewPage* frame = GetTreeContentsDisplayControl();
    return frame->Tree()->GetSourceTree() == GetContents() ? frame->Tree()->GetFocusedQzNode() : nullptr;
}

// Saving does not depend on the page being visible; only the display part is skipped when it is
// inactive or there is no node.
void TFavoritiesContentsPage::ShowAdded(TCustomQzNode* node) {
    SaveChanges();
    if (!GetIsActive() || !node) return;
    TQzVirtualTree* tree = GetTreeContentsDisplayControl()->Tree();
    // In single folder mode the tree shows the content of one folder, so it must move to the new
    // node's parent before the resync, or there would be no row to focus.
    if (tree->IsSingleFolderMode()) tree->SetCurFolderNode(node->GetParent());
    tree->ResyncTree();
    tree->FocusByQzNode(node);
}

void TFavoritiesContentsPage::AddFile() {
    const auto& dialog = FavoritesDialogs().documentProps;
    if (!dialog || !GetRootNode()) return;
    QString title;
    QString file;
    if (!dialog(GetCaption() + QStringLiteral(" - Добавить файл"), title, file, GetFilesFilterStr())) return;
    // The parent is worked out in steps: a focused module is replaced by its own parent, and a
    // node that is no content node or cannot hold children becomes nullptr. With module M focused
    // in folder F the new node goes into F; with nothing focused, AddDocumentNode receives a null
    // parent.
    TCustomQzNode* focused = FocusedNode();
    if (dynamic_cast<TQzModuleNode*>(focused)) focused = focused->GetParent();
    auto* parent = dynamic_cast<TCustomQzContentNode*>(focused);
    if (parent && !parent->GetCanContainChild()) parent = nullptr;
    TCustomQzDocumentNode* node =
        GetRootNode()->AddDocumentNode(parent, &TQzModuleNode::StaticClass(), title, QString());
    node->SetModuleName(ModuleNameForFile(file));
    ShowAdded(node);
}

// The dialog edits local copies, so cancelling leaves the node as it was. The node keeps its place
// in the tree, which is why a repaint and a save are enough here and ShowAdded is not used.
void TFavoritiesContentsPage::EditModuleProps(TCustomQzDocumentNode* node) {
    const auto& dialog = FavoritesDialogs().documentProps;
    if (!dialog) return;
    QString title = node->GetText();
    QString file = node->GetModuleName();
    if (!dialog(GetCaption() + QStringLiteral(" - Свойства"), title, file, GetFilesFilterStr())) return;
    node->SetText(title);
    node->SetModuleName(file);
    GetTreeContentsDisplayControl()->Tree()->viewport()->update();
    SaveChanges();
}

TFavoritiesPageProducer::TFavoritiesPageProducer()
    : TCustomSingleGroupProducer(ProgramsGroupCaption, ProgramsGroupID, QString(), QString()) {}

void TFavoritiesPageProducer::InitPages(const std::shared_ptr<IContentsGroup>& group) {
    if (!group || group != m_group || !IsGlobalAppServerConnected()) return;
    const auto page = std::make_shared<TFavoritiesContentsPage>();
    page->SetFileName(FavoritesFileName(GetGlobalAppServerName()));
    group->AddPage(page, true);
}

// The page is looked up afresh at each call, so no stale pointer is kept after the group is
// rebuilt. The local shared pointers keep the contents and the group alive during the search.
std::shared_ptr<TFavoritiesContentsPage> TFavoritiesPageProducer::Page() const {
    const std::shared_ptr<ContentsIntf::IContents> contents = ContentsInterface;
    const std::shared_ptr<IContentsGroup> group = contents ? contents->GroupByID(ProgramsGroupID) : nullptr;
    for (int i = 0; group && i < group->GetPageCount(); ++i)
        if (auto page = std::dynamic_pointer_cast<TFavoritiesContentsPage>(group->GetPages(i))) return page;
    return nullptr;
}

void TFavoritiesPageProducer::AddActiveWindow() {
    const std::shared_ptr<IConsoleModules> modules = ConsoleModulesInterface;
    const std::shared_ptr<IConsoleModule> module = modules ? modules->GetActiveModule() : nullptr;
    const auto& dialog = FavoritesDialogs().addToFavorites;
    const std::shared_ptr<TFavoritiesContentsPage> page = Page();
    if (!module || !page || !dialog) return;
    TCustomQzNode* runNode = module->GetRunNode();
    // The class is chosen before the dialog, which is given it for the new node: a window run from
    // a catalog node gets a link node, any other a module node.
    const TClassInfo& nodeClass = runNode ? TQzFavNode::StaticClass() : TQzModuleNode::StaticClass();
    // The module may give another title and parameters of its own.
    TParams params;
    const QWidget* form = module->GetForm();
    // Caption is created first because its position matters: the title is read back from item 0
    // after the module has had its turn. The window title is preferred, with the module's caption
    // used when there is no form.
    params.CreateParam(TFieldType::ftString, QStringLiteral("Caption"), TParamType::ptInput)
        ->SetAsString(form ? form->windowTitle() : module->GetModuleCaption());
    Variant packed = PackageParams(params);
    bool handled = false;
    // `handled` is not looked at afterwards. A module without an actions listener leaves `packed`
    // untouched, and unpacking it gives back the caption put in above.
    TCustomQzModuleIntf(module).ActionExecute(actAddToFavorities, packed, handled);
    UnpackParams(packed, params);
    const QString title = params.Count() > 0 ? params.Items(0)->AsString() : QString();
    TCustomQzDocumentNode* node = dialog(title, *page->GetContents(), nodeClass, page->FocusedNode());
    if (!node) return;
    // The caption has served as the title and must not be stored among the module's own
    // parameters. If the module returns Caption and Year, only Year reaches
    // FillFavoriteFromModule.
    if (params.Count() > 0) params.Delete(0);
    FillFavoriteFromModule(*node, module->GetModuleName(), params, runNode);
    page->ShowAdded(node);
}

void TFavoritiesPageProducer::AddNode(TCustomQzDocumentNode* node) {
    const auto& dialog = FavoritesDialogs().addToFavorites;
    const std::shared_ptr<TFavoritiesContentsPage> page = Page();
    if (!node || !page || !dialog) return;
    TCustomQzDocumentNode* favourite =
        dialog(node->GetText(), *page->GetContents(), TQzFavNode::StaticClass(), page->FocusedNode());
    if (!favourite) return;
    // The link is set before ShowAdded, which writes the file; in the other order the saved
    // favourite would lack its target.
    LinkFavorite(*favourite, *node);
    page->ShowAdded(favourite);
}
