#include "catalogedit/plgCatalogEdit.h"

#include "CatalogClone.h"
#include "CatalogEditBars.h"
#include "CatalogSearches.h"
#include "DictionariesDialog.h"
#include "HTMLDoc.h"
#include "catalogedit/CatalogEditPage.h"
#include "catalogedit/ModuleAddDocMenuItem.h"
#include "catalogedit/fraContentsPage.h"
#include "catalogedit/frmAddNodesToContentsUnit.h"
#include "catalogedit/frmContentFile.h"
#include "catalogedit/frmFileListEditorUnit.h"

#include <catalog/QzAppContents.h>
#include <catalog/QzContentNodes.h>
#include <catalog/QzContentsRoot.h>
#include <catalogui/AllowedContents.h>
#include <catalogui/QzSelectFromTreeDlg.h>
#include <catalogui/frmContentsProps.h>
#include <catalogui/frmEditModule.h>
#include <corelib/BitmapResources.h>
#include <corelib/ConsoleSettings.h>
#include <corelib/GuidForms.h>
#include <corelib/IniFiles.h>
#include <corelib/PackageEntry.h>
#include <coreui/ModalResults.h>
#include <coreui/QzBrowseFolder.h>
#include <coreui/QzDialogs.h>
#include <coreui/QzFileDialogs.h>
#include <coreui/WaitCursor.h>
#include <dataclient/QzDBClient.h>
#include <modkit/QzRunner.h>
#include <rpc/Dispatch.h>
#include <variant/ExceptionText.h>
#include <variant/SysUtils.h>

#include <QApplication>
#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeySequence>
#include <QLoggingCategory>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTime>

Q_LOGGING_CATEGORY(lcCatalogEdit, "vorna.catalogedit")

namespace {

// When a command of the editor is enabled. Every own command of the editor shows only on the
// editor's page (an administrator's), and works only while that page is where the user works.
enum TCommandState {
    csLoaded,          // a catalog is loaded
    csFocused,         // a node is focused in the editor's tree
    csNotUpdated,      // left as the console has it
    csEditor,          // whenever the editor's page is where the user works
    csSaveAs,          // connected, loaded, and the catalog has a name
    csFocusedLoaded,   // a node is focused and a catalog loaded
    csWritable,        // a catalog is loaded and this editor still holds its lock
    csFocusedWritable, // a node is focused and the catalog's lock still held
    csSave,            // connected, loaded, and the catalog's lock still held
};

struct TCommandDefinition {
    const char* name;
    int tag;
    const char* caption; // empty: a catalog action's own
    const char* hint;
    const char* bitmap;
    TCommandState state;
    QKeyCombination shortCut = {};
};

// The commands' tags.
enum TCommandTag {
    ctEditProps = 1,
    ctFileList = 2,
    ctOpen = 3,
    ctSave = 4,
    ctNew = 5,
    ctBuildAppFile = 6,
    ctGenHTMLDoc = 7,
    ctClone = 8,
    ctImport = 9,
    ctDictionaries = 10,
    ctClose = 11,
    ctSelectNode = 12,
    ctViewDups = 13,
    ctFindID = 14,
    ctFindProvider = 15,
    ctFindUsed = 16,
    ctSaveAs = 17,
    ctFindTable = 18,
};

// The commands in their order; the first six stand for the catalog actions of their names.
const TCommandDefinition CommandTable[] = {
    {"actAddFolder", 0, "", "", "", csWritable},
    {"actAddRootFolder", 0, "", "", "", csWritable},
    {"actAddFile", 0, "", "", "", csWritable},
    {"actOrganizeTree", 0, "", "", "", csWritable},
    {"actNodeProps", 0, "", "", "", csFocused},
    {"actNodeDelete", 0, "", "", "", csNotUpdated},
    {"actNewContents", ctNew, "Новое приложение...", "Создание нового приложения", "Qz_CONTENTSGROUP",
     csEditor},
    {"actContentsOpen", ctOpen, "Открыть приложение...", "Загрузить приложение с сервера", "Qz_FOLDEROPENED",
     csEditor},
    {"actContentsProps", ctEditProps, "Свойства приложения...", "Редактировать свойства приложения",
     "Qz_CONTENTPARAMS", csWritable},
    {"actContentsFileList", ctFileList, "Файлы...", "Внешние файлы приложения", "Qz_RECORDSLIST", csWritable},
    {"actContentsEditDict", ctDictionaries, "Источники...", "Внешние источники данных", "Qz_DBSOURCES",
     csWritable},
    {"actContentsCloneNode", ctClone, "Копировать", "Копировать выбранный модуль", "Qz_FORM",
     csFocusedWritable, QKeyCombination(Qt::ControlModifier | Qt::AltModifier, Qt::Key_D)},
    {"actContentsImportDocs", ctImport, "Импорт...", "Импорт содержания из выбранного приложения", "Qz_BACK",
     csSave},
    {"actContentsSave", ctSave, "Сохранить", "Сохранение содержания приложения на сервере", "Qz_DATABASEEDIT",
     csSave, QKeyCombination(Qt::ControlModifier, Qt::Key_S)},
    {"actBuildAppFile", ctBuildAppFile, "Создать дистрибутив...", "Создание дистрибутива приложения",
     "Qz_PROCESS", csEditor},
    {"actContentsGenHTMLDoc", ctGenHTMLDoc, "HTML...", "Создание HTML описания модулей приложения", "Qz_HTML",
     csLoaded},
    {"actCloseContent", ctClose, "Закрыть", "Закрыть приложение", "Qz_CLOSEWND", csLoaded},
    {"actSelectNode", ctSelectNode, "Выбрать модуль", "Выбор модуля в списке", "Qz_TASKLIST", csLoaded},
    {"actViewDups", ctViewDups, "Дубликаты модулей", "Дубликаты модулей", "Qz_REPORTLINKS", csLoaded},
    {"actFindID", ctFindID, "Найти модуль", "Поиск модуля по ID", "Qz_FINDNEXT", csLoaded},
    {"actFindProvider", ctFindProvider, "Найти провайдера", "Поиск модуля по имени провайдера", "Qz_HELPFIND",
     csLoaded},
    {"actFindUsed", ctFindUsed, "Где используется", "Где используется", "Qz_REPORTLINKS", csFocusedLoaded},
    {"actCntSaveAs", ctSaveAs, "Сохранить как...", "Сохранить копию содержания", "Qz_FORWARD", csSaveAs},
    {"actFindTable", ctFindTable, "Найти объект БД", "Поиск модуля по имени объекта БД", "Qz_SQLTABLE",
     csLoaded},
};

const QString CommandCategory = QStringLiteral("Редактор содержания");
const QString FindCaption = QStringLiteral("Поиск модуля");
const QString SettingsSection = QStringLiteral("CatalogEdit");
const QString HTMLDocFolderKey = QStringLiteral("HTMLDocOutputDir");
const QString FindUsedCaption = QStringLiteral("Где используется: ");
const QString ChooseCatalogCaption = QStringLiteral("Выберите приложение");

// Where the folder dialog of the HTML documentation starts: the folder chosen last while it is
// there, else the user's documents (the home folder where there are none).
QString HTMLDocStartFolder(const QString& stored) {
    if (!stored.isEmpty() && QFileInfo(stored).isDir()) return stored;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

TConsolePluginPtr<TCatalogEditPlugin>& ThePlugin() {
    static TConsolePluginPtr<TCatalogEditPlugin> plugin;
    return plugin;
}

// The console's actions stay disabled while the editor works with the server; at the end both
// the pane's and the console's actions (the editor's own commands are the console's) follow what
// the work left.
class TBusyScope {
public:
    TBusyScope() : m_contents(ContentsInterface), m_console(ConsoleInterface) {
        if (m_contents) m_contents->SetBusy(true);
        if (m_console) m_console->SetBusy(true);
    }
    ~TBusyScope() {
        try {
            if (m_contents) m_contents->SetBusy(false);
            if (m_console) m_console->SetBusy(false);
        } catch (const std::exception& e) {
            qCWarning(lcCatalogEdit, "Состояние действий консоли не обновлено: %s", e.what());
        }
    }
    TBusyScope(const TBusyScope&) = delete;
    TBusyScope& operator=(const TBusyScope&) = delete;

private:
    std::shared_ptr<ContentsIntf::IContents> m_contents;
    std::shared_ptr<IConsoleIntf> m_console;
};

// Whether the catalog pane is the window the user works in: in the work area, its window is the
// current one; beside it (docked or floating), it holds the focus, or no document window is
// active. The editor's keys belong to the pane only then, so they never meet the same keys of a
// document window.
bool PaneInFront() {
    const auto contents = ContentsInterface;
    QWidget* pane = contents ? contents->GetContentsForm() : nullptr;
    if (!pane || !pane->isVisible()) return false;
    if (auto* child = qobject_cast<QMdiSubWindow*>(pane->parentWidget()))
        return child->mdiArea() && child->mdiArea()->currentSubWindow() == child;
    if (QWidget* focus = QApplication::focusWidget(); focus && pane->isAncestorOf(focus)) return true;
    const auto modules = ConsoleModulesInterface;
    return !modules || !modules->GetActiveModule();
}

// A catalog is locked by its file name as the server lists catalogs: in upper case.
QString LockName(const QString& fileName) {
    return fileName.toUpper();
}

QString LockMessage(const QString& fileName) {
    return Format(CatalogLockMessage, {Variant(fileName)});
}

QImage LargeCatalogImage() {
    return FindBitmapResource(QStringLiteral("Qz_CONTENTSGROUP")).scaled(32, 32);
}

QByteArray PngBytes(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

TCatalogEditPlugin* ConsolePlugin() {
    return ThePlugin().get();
}

TQzContentsFormPlugin* CatalogEditConsolePlugin() {
    return ThePlugin().get();
}

// --- Life of the plug-in ---

TCatalogEditPlugin::TCatalogEditPlugin()
    : m_catalog(std::make_unique<TCatalogEditTree>()), m_bars(std::make_unique<TCatalogEditBars>(*this)),
      m_largeImage(LargeCatalogImage()), m_smallImage(FindBitmapResource(QStringLiteral("Qz_CONTENTSGROUP"))),
      m_cipherGUID(Qz_INTERNAL_GUID) {
    setObjectName(QStringLiteral("CatalogEditPlugin"));
    PluginInfo.PluginID = QStringLiteral("Molvane.CatalogEdit");
    PluginInfo.Author = QStringLiteral("MOLVANE");
    PluginInfo.PluginVersion = QStringLiteral("5.0");
    PluginInfo.Description = CatalogEditCaption;
    GroupID = QStringLiteral("UtilsGroup");
    GroupCaption = QStringLiteral("Утилиты");

    m_catalog->OnGetCryptGUID = [this](TObject*, TGUID& guid) { guid = m_cipherGUID; };
    ResetCatalog();

    TContentsPageItem* page = Pages().Add();
    page->ID = CatalogEditPageID;
    page->Caption = CatalogEditCaption;
    page->SmallImage = m_smallImage;
    page->OnGetPageClass = [this](TContentsPageItem*, TContentsPageClass& pageClass) {
        if (MayShowPage()) pageClass = ContentsPageClassOf<TCatalogEditPage>();
    };

    CreateCommands();
    OnUpdateCommandState = [this](TObject*) { UpdateCommandState(); };
    OnExecute = [this](TObject*, TQzPluginCommand* command, bool& handled) {
        handled = DoActionExecute(command->ActionID());
    };
    OnAfterLoadSettings = [this](TObject*) { AfterLoadSettings(); };
    OnBeforeSaveSettings = [this](TObject*) { BeforeSaveSettings(); };

    AddConnectionHookerInterface(this);
    RegisterAddDocItems();
    // Packages are built where the user says, asked as every file of the console is.
    SetAppFileDialog([](const TAppFileDialogRequest& request, QString& fileName) {
        TQzFilePrompt prompt{request.Title, request.Filter, request.DefaultExt,
                             QDir(request.InitialDir).filePath(request.FileName), 1};
        if (!QzFileDialogs().PromptSave(prompt, nullptr)) return false;
        fileName = prompt.FileName;
        return true;
    });
}

TCatalogEditPlugin::~TCatalogEditPlugin() {
    SetAppFileDialog({});
    RemoveConnectionHookerInterface(this);
    if (m_moduleItem && AddDocMenuItems()) AddDocMenuItems()->Remove(m_moduleItem);
    m_moduleItem.reset();
    m_bars->Free();
    // The frame shows the catalog: it goes first.
    delete m_frame.data();
}

bool TCatalogEditPlugin::MayShowPage() const {
    return IsGlobalAppServerConnected() && GetBrokerEntry()->GetIsAdmin();
}

void TCatalogEditPlugin::CreateCommands() {
    for (const TCommandDefinition& definition : CommandTable) {
        TQzPluginCommand* command = Commands().Add();
        command->Name = QString::fromLatin1(definition.name);
        command->Tag = definition.tag;
        if (definition.tag == 0) {
            // A catalog action: the first three name the common handler, which leaves them to the
            // plug-in's OnExecute.
            if (command->Name == u"actAddFolder" || command->Name == u"actAddRootFolder" ||
                command->Name == u"actAddFile")
                command->OnExecute = [this](TObject* sender, bool& handled) { CmnCommandsExecute(sender, handled); };
            if (command->Name == u"actNodeProps") command->Enabled = false;
            if (definition.state == csNotUpdated) command->UpdateCommandMode = ucmNever;
            continue;
        }
        // No key: 0, not the combination of the unknown key.
        command->ShortCut = definition.shortCut == QKeyCombination() ? 0 : definition.shortCut.toCombined();
        command->Caption = QString::fromUtf8(definition.caption);
        command->Hint = QString::fromUtf8(definition.hint);
        command->Category = CommandCategory;
        command->SubMenuName = CatalogEditSubMenu;
        command->Bitmap = FindBitmapResource(QString::fromLatin1(definition.bitmap));
        command->OnExecute = [this](TObject* sender, bool& handled) { CmnCommandsExecute(sender, handled); };
    }
}

void TCatalogEditPlugin::RegisterAddDocItems() {
    const std::shared_ptr<IAddDocMenuItems>& items = AddDocMenuItems();
    if (!items) return;
    TConsoleDocTypes& types = ConsoleDocTypes();
    const int index = types.IndexOf(QStringLiteral("dtDefault"));
    const QImage glyph = index >= 0 ? types.Bitmap(index) : QImage();
    m_moduleItem = std::make_shared<TModuleAddDocMenuItem>(glyph, [this] {
        return m_catalog->GetFileList().ToStringList();
    });
    items->Add(m_moduleItem);
}

void TCatalogEditPlugin::AfterLoadSettings() {
    m_bars->Install(CatalogEditPageID, Pages().GetItem(0)->Caption, CatalogEditSubMenu);
    // Every command is in a menu of the console too, whatever the user's saved menus hold.
    if (const auto console = ConsoleInterface)
        if (const TQzPluginCommand* save = GetCommandNames(QStringLiteral("actContentsSave")))
            if (QAction* action = console->GetAction(TConsoleAction(save->ActionID())))
                TCatalogEditBars::LinkIntoMainMenu(qobject_cast<QWidget*>(action->parent()),
                                                   CatalogEditSubMenu);
}

void TCatalogEditPlugin::BeforeSaveSettings() {
    m_bars->FreeAddDocMenu();
}

// --- Parts of the page ---

TCatalogEditPage* TCatalogEditPlugin::GetEditorPage() const {
    const std::shared_ptr<IContentsPage>& page = Pages().GetItem(0)->Page();
    return dynamic_cast<TCatalogEditPage*>(page.get());
}

TfraContentsPage* TCatalogEditPlugin::Frame() {
    if (!m_frame) {
        m_frame = new TfraContentsPage;
        m_frame->OnEditNode = [this](TCustomQzNode* node) {
            try {
                DoEditNode(node);
            } catch (const std::exception& e) {
                ErrorMsg(ExceptionText(e));
            }
        };
        m_frame->OnLoadRequest = [this] {
            try {
                if (MayShowPage()) DoLoadFromServer();
            } catch (const std::exception& e) {
                ErrorMsg(ExceptionText(e));
            }
        };
        m_frame->ShowEmpty(!m_loaded);
        ShowLockState();
    }
    return m_frame;
}

TQzVirtualTree* TCatalogEditPlugin::GetTreeView() const {
    return m_frame ? m_frame->Tree() : nullptr;
}

TCustomQzContentNode* TCatalogEditPlugin::GetCurrentNode() const {
    TQzVirtualTree* tree = GetTreeView();
    return tree ? dynamic_cast<TCustomQzContentNode*>(tree->GetFocusedQzNode()) : nullptr;
}

void TCatalogEditPlugin::ShowEmptyPage(bool empty) {
    if (m_frame) m_frame->ShowEmpty(empty);
}

void TCatalogEditPlugin::ShowSaved() {
    if (m_frame)
        m_frame->ShowSaved(CatalogSavedText.arg(m_catalog->GetCaption(), m_fileName,
                                                QTime::currentTime().toString(QStringLiteral("HH:mm:ss"))));
}

void TCatalogEditPlugin::PageShown() {
    m_bars->MoveAddFileLinks();
    RefreshCommands();
}

void TCatalogEditPlugin::PageLeft() {
    m_bars->RestoreAddFileItem();
    RefreshCommands();
}

void TCatalogEditPlugin::RefreshCommands() {
    // The editor's own commands are the console's actions: the pane's refresh leaves them as
    // they were.
    if (const auto console = ConsoleInterface) console->UpdateActionsState(this);
}

void TCatalogEditPlugin::UpdatePage() {
    if (TQzVirtualTree* tree = GetTreeView(); tree && tree->GetSourceTree()) tree->ResyncTree();
    if (TCatalogEditPage* page = GetEditorPage(); page && page->GetIsActive()) page->OnPageActivate();
}

// --- Commands ---

void TCatalogEditPlugin::UpdateCommandState() {
    const bool connected = IsGlobalAppServerConnected();
    // The editor's page is an administrator's: nobody else sees its commands, even disabled.
    const bool pageShown = MayShowPage() && Pages().GetActivePageItem() != nullptr;
    const bool inFront = pageShown && PaneInFront();
    TQzVirtualTree* tree = GetTreeView();
    const bool focused = tree && tree->GetFocusedQzNode();
    for (const TCommandDefinition& definition : CommandTable) {
        TQzPluginCommand* command = GetCommandNames(QString::fromLatin1(definition.name));
        if (!command) continue;
        bool enabled = false;
        switch (definition.state) {
        case csLoaded:
            enabled = m_loaded;
            break;
        case csFocused:
            enabled = focused;
            break;
        case csNotUpdated:
            continue;
        case csEditor:
            enabled = true;
            break;
        case csSaveAs:
            enabled = connected && m_loaded && !m_fileName.isEmpty();
            break;
        case csFocusedLoaded:
            enabled = focused && m_loaded;
            break;
        case csWritable:
            enabled = m_loaded && m_lostLock.isEmpty();
            break;
        case csFocusedWritable:
            enabled = focused && m_loaded && m_lostLock.isEmpty();
            break;
        case csSave:
            enabled = connected && m_loaded && m_lostLock.isEmpty();
            break;
        }
        if (definition.tag == 0) {
            // A catalog action is the editor's only while its page is shown; on the other pages
            // it stays as they have it.
            command->UpdateCommandMode = pageShown ? ucmAlways : ucmNever;
            command->Enabled = enabled;
            continue;
        }
        command->Visible = pageShown;
        command->Enabled = inFront && enabled;
    }
    m_bars->SetAddDocEnabled(pageShown && m_loaded && m_lostLock.isEmpty());
    m_bars->SetBarShown(pageShown);
}

void TCatalogEditPlugin::CmnCommandsExecute(TObject* sender, bool& handled) {
    handled = Pages().GetActivePageItem() != nullptr;
    if (!handled) return;
    const int tag = static_cast<TQzPluginCommand*>(sender)->Tag;
    if (tag < ctEditProps || tag > ctFindTable) {
        handled = false;
        return;
    }
    // What goes wrong is the user's to see, in the editor's words or the server's.
    try {
        RunCommand(tag);
    } catch (const std::exception& e) {
        ErrorMsg(ExceptionText(e));
    }
}

void TCatalogEditPlugin::RunCommand(int tag) {
    switch (tag) {
    case ctEditProps:
        DoEditContentsProps();
        break;
    case ctOpen:
        DoLoadFromServer();
        break;
    case ctSave:
        DoSaveChanges();
        break;
    case ctNew:
        CreateNewContents();
        break;
    case ctClose:
        DoCloseContent();
        break;
    case ctSaveAs:
        DoSaveAs();
        break;
    case ctFileList:
        if (TfrmFileListEditor::Execute(*m_catalog)) SetModified();
        break;
    case ctBuildAppFile:
        DoBuildAppFile();
        break;
    case ctGenHTMLDoc:
        DoGenHTMLDoc();
        break;
    case ctClone:
        CloneCurNode();
        break;
    case ctImport:
        DoAddFromContents();
        break;
    case ctDictionaries:
        if (EditDictionaries(*m_catalog, DeskClientSettings().GetCommonFullPath(int(TDeskValue::UserIniFile)),
                             FindBitmapResource(QStringLiteral("Qz_DBSOURCES"))))
            SetModified();
        break;
    case ctSelectNode:
        PickNode(QStringLiteral("Все модули"), *AllModulesByCaption(*m_catalog));
        break;
    case ctViewDups:
        PickNode(QStringLiteral("Дубликаты модулей"), *DuplicateModules(*m_catalog));
        break;
    case ctFindID:
        DoFindID();
        break;
    case ctFindProvider:
        DoFindProvider();
        break;
    case ctFindUsed:
        if (TCustomQzContentNode* node = GetCurrentNode())
            PickNode(FindUsedCaption + node->GetText(), *ModulesUsingNode(*m_catalog, *node));
        break;
    case ctFindTable:
        DoFindTable();
        break;
    default:
        break;
    }
}

// --- Commands on the whole catalog ---

void TCatalogEditPlugin::FocusNode(TCustomQzContentNode* node) {
    if (TQzVirtualTree* tree = GetTreeView(); tree && node) tree->FocusByQzNode(node);
}

void TCatalogEditPlugin::PickNode(const QString& caption, TQzContents& found) {
    TQzSelectFromTreeDlg dialog;
    dialog.SetCaption(caption);
    dialog.SetSourceTree(&found);
    dialog.SetShowHidden(true);
    if (dialog.Execute() != mrOk) return;
    if (auto* chosen = dynamic_cast<TCustomQzContentNode*>(dialog.SelectedNode()))
        FocusNode(m_catalog->GetRootNode()->GetNodeByID(chosen->ID()));
}

void TCatalogEditPlugin::DoFindID() {
    QString text;
    if (!InputValue(FindCaption, QStringLiteral("ID модуля:"), text)) return;
    TGUID id;
    // A text that is no GUID finds nothing.
    if (!TryStringToGUID(text.trimmed(), id)) id = TGUID();
    TCustomQzContentNode* node = IsNullGUID(id) ? nullptr : m_catalog->GetRootNode()->GetNodeByID(id);
    if (TQzVirtualTree* tree = GetTreeView(); tree && node)
        tree->FocusByQzNode(node);
    else if (tree)
        tree->SetFocusedQzNode(nullptr);
}

void TCatalogEditPlugin::DoFindProvider() {
    const std::unique_ptr<TQzContents> providers = ProviderModules(*m_catalog);
    QString name;
    if (!InputValue(FindCaption, QStringLiteral("Имя провайдера:"), name)) return;
    if (TCustomQzContentNode* found = ProviderNamed(*providers, name))
        FocusNode(m_catalog->GetRootNode()->GetNodeByID(found->ID()));
}

void TCatalogEditPlugin::DoFindTable() {
    QString name;
    if (!InputValue(FindCaption, QStringLiteral("Имя объекта БД:"), name)) return;
    PickNode(FindUsedCaption + name, *ModulesUsingTable(*m_catalog, name));
}

void TCatalogEditPlugin::CloneCurNode() {
    TCustomQzContentNode* node = GetCurrentNode();
    if (!node || dynamic_cast<TQzContentsRootNode*>(node)) return;
    TCustomQzContentNode* clone = CloneSubtree(*node);
    if (!clone) return;
    if (TQzVirtualTree* tree = GetTreeView()) {
        tree->ResyncTree();
        tree->FocusByQzNode(clone);
    }
    SetModified();
}

void TCatalogEditPlugin::DoBuildAppFile() {
    const QString name = m_fileName.isEmpty() ? QStringLiteral(".app") : ChangeFileExt(m_fileName, QStringLiteral(".app"));
    if (BuildAppFileDlg(*m_catalog, name)) InfoMsg(QStringLiteral("Дистрибутив приложения создан."));
}

void TCatalogEditPlugin::DoGenHTMLDoc() {
    const QString settingsFile = DeskClientSettings().GetCommonFullPath(int(TDeskValue::UserIniFile));
    TMemIniFile settings(settingsFile);
    const std::unique_ptr<TQzBrowseFolderDialog> dialog = GlobalBrowseFolderDialogClass()->Create(this);
    dialog->SetTitle(QStringLiteral("Папка для HTML-документации"));
    TOptionsDir options;
    // The edit line takes a folder's full path typed by the user.
    options.set(odOnlyDirectory).set(odStatusAvailable).set(odNewDialogStyle).set(odEditBox);
    dialog->SetOptions(options);
    dialog->SetPosition(fpScreenCenter);
    dialog->SetRootDirectory(fdDesktop);
    dialog->SetDirectory(
        HTMLDocStartFolder(settings.ReadString(SettingsSection, HTMLDocFolderKey, QString())));
    if (!dialog->Execute()) return;
    const QString folder = dialog->Directory();
    if (folder.trimmed().isEmpty()) {
        settings.DeleteKey(SettingsSection, HTMLDocFolderKey);
        settings.UpdateFile();
        ErrorMsg(QStringLiteral("Не выбрана папка для HTML-документации."));
        return;
    }
    settings.WriteString(SettingsSection, HTMLDocFolderKey, folder);
    settings.UpdateFile();

    THTMLDoc generator(*m_catalog, folder);
    generator.ModuleKindName = ModuleKindCaption;
    // The console's progress bar and status line follow the six steps of the run.
    const std::shared_ptr<IConsoleIntf> console = ConsoleInterface;
    if (console) console->BeginProgress(6, QStringLiteral("Создание HTML описания"));
    generator.OnProgress = [console](int step, const QString& text) {
        if (!console) return;
        console->SetProgress(step);
        console->SetStatusText(text);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    {
        const QScopeGuard done([console] {
            if (console) console->EndProgress();
        });
        TWaitCursor wait;
        generator.Execute();
    }
    const QString index = generator.IndexFile();
    TQzRunnerSupportOptions runnerOptions;
    if (GetConsoleModuleRunner(index, drmMDIChild, nullptr, runnerOptions))
        RunConsoleModule(index, m_catalog->GetCaption(), drmMDIChild, nullptr);
    else if (YesNoMsg(QStringLiteral("Открыть документацию в браузере?"), btYes))
        QzFileDialogs().OpenDocument(index);
}

void TCatalogEditPlugin::DoAddFromContents() {
    QString name;
    if (!SelectContentsFile(QStringLiteral("Выберите приложение для импорта "), name, true) || name.isEmpty())
        return;
    QBuffer stream;
    stream.open(QIODevice::ReadWrite);
    const TGUID key = GetBrokerEntry()->GetContents(name, &stream, ctDefault, true);
    if (IsNullGUID(key)) return;
    // The catalog imported from is only read: no lock is taken on it.
    TQzContents source(key);
    stream.seek(0);
    source.LoadFromStream(stream);
    if (!TfrmAddNodesToContents::Execute(GetTreeView(), *m_catalog, source, name, m_fileName,
                                         DeskClientSettings().GetCommonFullPath(int(TDeskValue::UserIniFile))))
        return;
    SetModified();
    UpdatePage();
}

// --- Editing on the page ---

bool TCatalogEditPlugin::DoActionExecute(int code) {
    if (!Pages().GetActivePageItem()) return false;
    TQzContentsRootNode* root = m_catalog->GetRootNode();
    TCustomQzContentNode* focused = GetCurrentNode();
    // New nodes go into the focused folder, else beside the focused node.
    TCustomQzContentNode* parent = root;
    if (dynamic_cast<TQzFolderNode*>(focused) || dynamic_cast<TQzContentsRootNode*>(focused))
        parent = focused;
    else if (focused && focused->GetParent())
        parent = static_cast<TCustomQzContentNode*>(focused->GetParent());
    TCustomQzNode* created = nullptr;
    bool handled = true;
    try {
        // A catalog this editor no longer holds is not changed here (it is saved as a copy).
        if (!m_lostLock.isEmpty() && (code == actNodeDelete || code == actNodeRename)) return true;
        switch (code) {
        case actNodeDelete:
            handled = false; // the page asks and deletes
            SetModified();
            break;
        case actNodeRename:
            handled = false; // the page renames
            break;
        case actNodeProps:
            DoEditNode(focused ? focused : root);
            break;
        case actAddFolder:
            created = TfrmEditFolder::Add(parent);
            SetModified();
            break;
        case actAddRootFolder:
            created = TfrmEditFolder::Add(root);
            SetModified();
            break;
        case actAddFile:
            if (m_addingItem) {
                TCustomQzNode* node = nullptr;
                if (m_addingItem->AddDocument(parent, node) && node) {
                    created = node;
                    SetModified();
                }
            }
            break;
        default:
            handled = false;
            break;
        }
    } catch (const std::exception& e) {
        ErrorMsg(ExceptionText(e));
    }
    if (TQzVirtualTree* tree = GetTreeView(); tree && tree->GetSourceTree()) {
        tree->ResyncTree();
        if (created) tree->FocusByQzNode(created);
    }
    return handled;
}

bool TCatalogEditPlugin::DoEditNode(TCustomQzNode* node) {
    auto* content = dynamic_cast<TCustomQzContentNode*>(node);
    if (!content) return false;
    bool edited = false;
    if (dynamic_cast<TQzFolderNode*>(content)) {
        edited = TfrmEditFolder::Edit(content);
    } else {
        std::shared_ptr<IAddDocMenuItem> editor;
        const std::shared_ptr<IAddDocMenuItems>& items = AddDocMenuItems();
        for (int i = 0; items && i < items->GetCount() && !editor; ++i)
            if (const auto item = items->GetItem(i); item && item->CanEditNode(node)) editor = item;
        if (!editor) {
            ErrorMsg(NoNodeEditor);
            return false;
        }
        edited = editor->EditNode(node);
    }
    if (edited) {
        SetModified();
        if (TQzVirtualTree* tree = GetTreeView()) tree->viewport()->update();
    }
    return edited;
}

void TCatalogEditPlugin::ExecuteAddDocItem(int index) {
    const std::shared_ptr<IAddDocMenuItems>& items = AddDocMenuItems();
    if (!items || index < 0 || index >= items->GetCount()) return;
    m_addingItem = items->GetItem(index);
    try {
        DoActionExecute(actAddFile);
    } catch (...) {
        m_addingItem.reset();
        throw;
    }
    m_addingItem.reset();
}

void TCatalogEditPlugin::SetModified() {
    if (!m_loaded) return;
    m_modified = true;
    if (m_frame) m_frame->ShowSaved(QString());
    RefreshCommands();
}

// --- Choosing, locking and loading ---

bool TCatalogEditPlugin::SelectContentsFile(const QString& caption, QString& name, bool excludeCurrent) {
    if (!IsGlobalAppServerConnected()) return false;
    QStringList offered;
    GetBrokerEntry()->GetContentsList(&offered, ctDefault, true);
    QStringList names = AllowedContentsNames(offered, AllowedContentsKey(GetGlobalAppServerName()));
    if (excludeCurrent && !m_fileName.isEmpty())
        names.removeIf([this](const QString& entry) { return LockName(entry) == LockName(m_fileName); });
    const int index = SelectFromList(caption, names);
    if (index < 0 || index >= names.size()) return false;
    name = names.at(index);
    return true;
}

bool TCatalogEditPlugin::HeldInAnotherSession(const QString& name) {
    if (m_heldLocks.contains(LockName(name))) return false;
    QStringList mine;
    GetBrokerEntry()->GetLockedList(&mine, true);
    return mine.contains(LockName(name));
}

bool TCatalogEditPlugin::LockCatalog(const QString& name) {
    QString message = LockMessage(name);
    bool locked = GetBrokerEntry()->LockObject(LockName(name), QzDBClient::lsLock, message);
    if (!locked && HeldInAnotherSession(name) &&
        YesNoMsg(Format(CatalogTakeOverQuestion, {Variant(name)}), btNo)) {
        // The user lets go of his own lock there and takes it here.
        QString released = CatalogClosedMessage;
        GetBrokerEntry()->LockObject(LockName(name), QzDBClient::lsUnlock, released);
        message = LockMessage(name);
        locked = GetBrokerEntry()->LockObject(LockName(name), QzDBClient::lsLock, message);
    }
    if (!locked) {
        ErrorMsg(message.isEmpty() ? LockMessage(name) : message);
        return false;
    }
    m_heldLocks << LockName(name);
    return true;
}

void TCatalogEditPlugin::UnlockCatalog(const QString& name) {
    // Only a lock this editor took is released: the server lets every console of the same user
    // release it, and another console of the user may hold the name by now.
    if (!m_heldLocks.removeOne(LockName(name))) return;
    QString message = CatalogClosedMessage;
    try {
        GetBrokerEntry()->LockObject(LockName(name), QzDBClient::lsUnlock, message);
    } catch (const std::exception& e) {
        qCWarning(lcCatalogEdit, "Блокировка приложения %s не снята: %s", qUtf8Printable(name), e.what());
    }
}

bool TCatalogEditPlugin::RetakeLock(const QString& name) {
    QString message = LockMessage(name);
    if (GetBrokerEntry()->LockObject(LockName(name), QzDBClient::lsLock, message)) {
        if (!m_heldLocks.contains(LockName(name))) m_heldLocks << LockName(name);
        return true;
    }
    // Still registered for this user: the lock this editor took before the connection dropped.
    QStringList mine;
    GetBrokerEntry()->GetLockedList(&mine, true);
    if (m_heldLocks.contains(LockName(name)) && mine.contains(LockName(name))) return true;
    m_heldLocks.removeAll(LockName(name));
    ErrorMsg(message.isEmpty() ? LockMessage(name) : message);
    return false;
}

void TCatalogEditPlugin::DoLoadFromServer() {
    if (!CheckSaveChanges()) return;
    QString name;
    if (!SelectContentsFile(ChooseCatalogCaption, name, false)) return;
    CloseContent();
    m_fileName = name;
    LoadFromServer();
}

void TCatalogEditPlugin::LoadFromServer() {
    if (!LockCatalog(m_fileName)) {
        m_fileName.clear();
        return;
    }
    TBusyScope busy;
    // Whatever keeps the catalog from loading lets go of its lock again.
    const auto giveUp = [this] {
        UnlockCatalog(m_fileName);
        m_fileName.clear();
    };
    QBuffer stream;
    stream.open(QIODevice::ReadWrite);
    TGUID key;
    try {
        key = GetBrokerEntry()->GetContents(m_fileName, &stream, ctDefault, true);
    } catch (...) {
        giveUp();
        throw;
    }
    if (IsNullGUID(key)) {
        giveUp();
        return;
    }
    m_cipherGUID = key;
    try {
        stream.seek(0);
        if (TQzVirtualTree* tree = GetTreeView()) tree->SetSourceTree(nullptr);
        m_catalog->Clear();
        m_catalog->GetRootNode()->UserParams()->Clear();
        m_catalog->LoadFromStream(stream);
        m_loaded = true;
        m_modified = false;
        KeepLock();
        ShowEmptyPage(false);
        UpdatePage();
    } catch (...) {
        ResetCatalog();
        ShowEmptyPage(true);
        UpdatePage();
        giveUp();
        throw;
    }
}

// --- Closing ---

void TCatalogEditPlugin::ResetCatalog() {
    if (TQzVirtualTree* tree = GetTreeView()) tree->SetSourceTree(nullptr);
    m_catalog->Clear();
    m_loaded = false;
    m_modified = false;
    KeepLock();
    TQzContentsRootNode* root = m_catalog->GetRootNode();
    root->SetText(CatalogEditCaption);
    root->SetHint(CatalogEditHint);
    root->SetIcon(0, PngBytes(m_largeImage));
}

void TCatalogEditPlugin::DoCloseContent() {
    if (CheckSaveChanges()) CloseContent();
}

void TCatalogEditPlugin::CloseContent() {
    {
        TBusyScope busy;
        ResetCatalog();
        ShowEmptyPage(true);
        UpdatePage();
    }
    UnlockCatalog(m_fileName);
}

bool TCatalogEditPlugin::CheckSaveChanges() {
    if (!m_loaded || !m_modified) return true;
    // A catalog this editor no longer holds is saved only under another name.
    const bool lost = !m_lostLock.isEmpty();
    const QString question = lost ? CatalogLostChangedQuestion.arg(m_fileName)
                                  : Format(CatalogChangedQuestion, {Variant(m_catalog->GetCaption())});
    switch (YesNoCancelMsg(question, btYes)) {
    case mrYes:
        return lost ? DoSaveAs() : DoSaveChanges();
    case mrNo:
        return true;
    default:
        return false;
    }
}

bool TCatalogEditPlugin::SaveChanges() {
    const bool lost = !m_lostLock.isEmpty();
    const QString question = lost ? CatalogLostChangedQuestion.arg(m_fileName)
                                  : Format(CatalogChangedQuestion, {Variant(m_catalog->GetCaption())});
    if (!YesNoMsg(question, btYes)) return true;
    return lost ? DoSaveAs() : DoSaveChanges();
}

// --- Saving ---

bool TCatalogEditPlugin::WriteToServer(const QString& name) {
    QString reason;
    bool written = false;
    try {
        QBuffer stream;
        stream.open(QIODevice::ReadWrite);
        m_catalog->SaveToStream(stream);
        stream.seek(0);
        written = GetBrokerEntry()->PutStream(fdContents, name, &stream);
    } catch (const EOleException& e) {
        // The server writes a catalog only for the session holding its lock: this editor's was
        // taken over by another console or released from the lock list.
        if (e.ErrorCode() == E_LOCK_VIOLATION && LockName(name) == LockName(m_fileName)) {
            LoseLock(e.Message());
            ErrorMsg(m_lostLock + u'\n' + CatalogReadOnlyAdvice);
            return false;
        }
        reason = e.Message();
    } catch (const std::exception& e) {
        reason = ExceptionText(e);
    }
    if (written) return true;
    ErrorMsg(reason.isEmpty() ? CatalogSaveError : CatalogSaveError + u'\n' + reason);
    return false;
}

void TCatalogEditPlugin::LoseLock(const QString& reason) {
    qCInfo(lcCatalogEdit, "Приложение %s открыто только для чтения: %s", qUtf8Printable(m_fileName),
           qUtf8Printable(reason));
    m_lostLock = reason;
    // Not this editor's any more: closing it lets go of nothing someone else holds.
    m_heldLocks.removeAll(LockName(m_fileName));
    ShowLockState();
    RefreshCommands();
}

void TCatalogEditPlugin::ShowLockState() {
    if (m_frame)
        m_frame->ShowReadOnly(m_lostLock.isEmpty() ? QString() : CatalogReadOnlyText.arg(m_lostLock));
}

void TCatalogEditPlugin::KeepLock() {
    if (m_lostLock.isEmpty()) return;
    m_lostLock.clear();
    ShowLockState();
}

bool TCatalogEditPlugin::DoSaveChanges() {
    if (!m_loaded) return false;
    if (!m_lostLock.isEmpty()) {
        ErrorMsg(m_lostLock + u'\n' + CatalogReadOnlyAdvice);
        return false;
    }
    QString name = m_fileName;
    const bool named = !name.isEmpty();
    if (!named) {
        if (!TfrmGetContentFile::Execute(name) || name.isEmpty()) return false;
        // The first save of a new catalog locks its name: nobody else writes it meanwhile.
        if (!LockCatalog(name)) return false;
    }
    TBusyScope busy;
    if (!WriteToServer(name)) {
        if (!named) UnlockCatalog(name);
        return false;
    }
    m_fileName = name;
    m_modified = false;
    ShowSaved();
    RefreshCommands();
    return true;
}

bool TCatalogEditPlugin::DoSaveAs() {
    if (!m_loaded) return false;
    QString name;
    if (!TfrmGetContentFile::Execute(name) || name.isEmpty()) return false;
    if (LockName(name) == LockName(m_fileName)) return DoSaveChanges();
    // The copy's name is locked before anything is written: a name someone else edits is not
    // overwritten.
    if (!LockCatalog(name)) return false;
    TBusyScope busy;
    if (!WriteToServer(name)) {
        UnlockCatalog(name);
        return false;
    }
    UnlockCatalog(m_fileName);
    m_fileName = name;
    m_modified = false;
    // Saved under a name this editor holds: editable again.
    KeepLock();
    ShowSaved();
    RefreshCommands();
    return true;
}

// --- New catalog and properties ---

void TCatalogEditPlugin::CreateNewContents() {
    if (!CheckSaveChanges()) return;
    TBusyScope busy;
    TCustomQzContents draft;
    draft.SetCaption(QString());
    draft.SetHint(QString());
    if (!TfrmContentsProps::Execute(&draft, true, QString(), true)) return;
    if (TQzVirtualTree* tree = GetTreeView()) tree->SetSourceTree(nullptr);
    m_catalog->Assign(draft);
    // The catalog it replaces is no longer edited here.
    UnlockCatalog(m_fileName);
    m_fileName.clear();
    KeepLock();
    m_loaded = true;
    m_modified = true;
    ShowEmptyPage(false);
    UpdatePage();
}

void TCatalogEditPlugin::DoEditContentsProps() {
    if (!m_loaded) return;
    if (!TfrmContentsProps::Execute(m_catalog.get(), true, QString(), false)) return;
    UpdatePage();
    SetModified();
}

// --- The connection ---

int TCatalogEditPlugin::AppServerConnectEvent() {
    // Only a catalog kept over a dropped connection is still open here.
    if (!m_loaded || m_fileName.isEmpty() || !MayShowPage()) return 0;
    // A catalog someone else took stays read-only here: its lock is not taken back.
    if (!m_lostLock.isEmpty()) return 0;
    try {
        // Someone else edits it now: the edits stay, to be saved under another name.
        if (!RetakeLock(m_fileName)) m_fileName.clear();
        return 0;
    } catch (const std::exception& e) {
        qCWarning(lcCatalogEdit, "Блокировка приложения %s не восстановлена: %s", qUtf8Printable(m_fileName),
                  e.what());
        return 1;
    }
}

int TCatalogEditPlugin::AppServerDisconnectEvent() {
    try {
        // A catalog whose save failed stays open, edits and lock kept.
        if (m_modified && !SaveChanges()) return 0;
        if (m_loaded) CloseContent();
        return 0;
    } catch (const std::exception& e) {
        qCWarning(lcCatalogEdit, "Приложение не закрыто при отключении от сервера: %s", e.what());
        return 1;
    }
}

// --- The package ---

void VornaPackageRegister() {
    ThePlugin() = CreateConsolePlugin<TCatalogEditPlugin>();
}

void VornaPackageUnregister() {
    ThePlugin().reset();
}

const char* VornaPackageDescription() {
    return "Редактор содержания";
}
