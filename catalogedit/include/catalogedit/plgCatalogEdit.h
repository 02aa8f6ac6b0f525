#pragma once
// The catalog editor: a plug-in of the console that adds the page "Редактор содержания" to the
// catalog pane, on which an administrator edits the catalogs (applications) the application
// server keeps in its catalogs folder, one catalog at a time.
//
// The life of the edited catalog:
//   nothing loaded ──open / new──▶ loaded ──edit──▶ loaded and modified
//   save: the catalog is written to the server; only a save the server took clears "modified"
//   (a refused save keeps every edit, and the user is told why); close (asking to save first)
//   goes back to nothing loaded.
//
// Locks: a catalog is edited under a lock of the server's lock table (LockObject), named by the
// catalog's file name in upper case as the server lists its catalogs, so that no two consoles edit
// one catalog. It is taken when a catalog is opened and before a catalog is first written under a
// name (a new catalog, "save as"): a name locked elsewhere writes nothing. It is released by
// close, by a new catalog, by "save as" (the old name) and by a load that delivers nothing; the
// server releases it too when the session that took it ends. A lock the user holds in another
// session of his (a console that died before the server noticed) is taken over when he agrees.
//
// The connection: before the console logs out the editor asks to save a modified catalog and
// closes it, which releases the lock; a catalog whose save failed stays open with its edits. The
// edited catalog belongs to the plug-in, not to its page, so that it outlives the rebuilding of
// the catalog pane after each connect: edits made before a dropped connection can be saved after
// the next one, which takes the catalog's lock again.
//
// The page shows to an administrator connected to a server only; the editor's own commands show
// (on the pane's bar and in the console's menu "Редактор содержания") only while that page is
// shown, and work only while the pane is the window the user works in, so that their keys
// (Ctrl+S saves) never meet the same keys of a document window. Main thread only.

#include <corelib/DBClientIntf.h>
#include <pluginhost/ContentsFormPlugin.h>
#include <variant/Guid.h>

#include <QImage>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <memory>

class IAddDocMenuItem;
class TCatalogEditBars;
class TCatalogEditPage;
class TCatalogEditTree;
class TCustomQzContentNode;
class TQzContents;
class TCustomQzNode;
class TModuleAddDocMenuItem;
class TQzVirtualTree;
class TfraContentsPage;

inline const QString CatalogEditCaption = QStringLiteral("Редактор содержания");
inline const QString CatalogEditHint = QStringLiteral("Редактирование содержания приложений");
inline const QString CatalogEditPageID = QStringLiteral("CatalogEditID");
inline const QString CatalogEditSubMenu = QStringLiteral("SubItem_CatalogEdit");
// The lock message of a catalog (Format, the file name): what another console is told.
inline const QString CatalogLockMessage = QStringLiteral(
    "Приложение %s уже открыто для редактирования.\nСм. таблицу блокировок Сервера приложений.");
// Asked when the catalog's lock is the user's own from another session (Format, the file name).
inline const QString CatalogTakeOverQuestion =
    QStringLiteral("Приложение %s уже открыто для редактирования в другом вашем сеансе.\n"
                   "Если та консоль закрыта или недоступна, приложение можно открыть здесь; "
                   "изменения, не сохраненные там, будут потеряны.\nОткрыть приложение здесь?");
inline const QString CatalogClosedMessage = QStringLiteral("Приложение закрыто");
inline const QString CatalogChangedQuestion =
    QStringLiteral("Содержание приложения '%s' было изменено.\n Сохранить изменения?");
inline const QString CatalogSaveError = QStringLiteral("Ошибка сохранения.");
// Below the editor's tree after a save (the catalog's caption, its file name, the time).
inline const QString CatalogSavedText = QStringLiteral("Приложение «%1» (%2) сохранено на сервере в %3.");
// The editor lost the catalog's lock (the server's sentence saying who holds it now, then this).
inline const QString CatalogReadOnlyAdvice =
    QStringLiteral("Приложение открыто здесь только для чтения: изменения можно сохранить под другим именем "
                   "командой «Сохранить как...».");
// Above the editor's tree while it does not hold the catalog's lock (the server's sentence).
inline const QString CatalogReadOnlyText =
    QStringLiteral("Только для чтения. %1 Изменения можно сохранить командой «Сохранить как...».");
// Before close, open or new when the changes cannot go under the catalog's own name (its name).
inline const QString CatalogLostChangedQuestion =
    QStringLiteral("Приложение %1 открыто здесь только для чтения, а его содержание было изменено.\n"
                   "Сохранить изменения под другим именем?");
inline const QString NoNodeEditor = QStringLiteral("Редактор для данного модуля не зарегистрирован.");

class TCatalogEditPlugin : public TQzContentsFormPlugin, public IConnectionHooker {
    Q_OBJECT
public:
    TCatalogEditPlugin();
    ~TCatalogEditPlugin() override;

    // A catalog is open on the page; it has changes the server has not taken.
    bool Loaded() const noexcept { return m_loaded; }
    bool Modified() const noexcept { return m_modified; }
    // The name under which the catalog is kept on the server (a file of the folder kind
    // fdContents); empty for a new catalog never saved.
    const QString& FileName() const noexcept { return m_fileName; }
    // The key of the catalog stream: the default catalog key at first, then the one the server
    // sends with each catalog it delivers.
    const TGUID& CipherGUID() const noexcept { return m_cipherGUID; }
    TCatalogEditTree& Catalog() const noexcept { return *m_catalog; }

    // The page of page item 0 (nullptr when the console made none), its frame (made on first
    // use) and the frame's tree view, and the focused catalog node (nullptr when none).
    TCatalogEditPage* GetEditorPage() const;
    TfraContentsPage* Frame();
    TQzVirtualTree* GetTreeView() const;
    TCustomQzContentNode* GetCurrentNode() const;
    // The catalog root's large picture (32 x 32) and the page's small one.
    const QImage& LargeImage() const noexcept { return m_largeImage; }

    // --- The life of the catalog (each shows its own errors) ---
    // The catalogs the server lets this session edit, narrowed by the server description's
    // "AllowedContents", without the current file with `excludeCurrent`; true with `name` set
    // when the user picks one. False offline.
    bool SelectContentsFile(const QString& caption, QString& name, bool excludeCurrent);
    // "Открыть приложение...": asks to save, lets the user pick a catalog, closes the current one
    // and loads the chosen one under its lock.
    void DoLoadFromServer();
    // "Закрыть": asks to save, then closes.
    void DoCloseContent();
    // Empties the page and releases the lock of the file name (which is kept).
    void CloseContent();
    // Before open, new and close: false when the user cancels, or when the save he asked for
    // failed (the catalog stays as it is).
    bool CheckSaveChanges();
    // "Сохранить": writes the catalog under its file name, asking for a name (and locking it)
    // first when it has none; true when the server took it.
    bool DoSaveChanges();
    // "Сохранить как...": writes the catalog under a new name, locked first; the catalog then
    // goes by that name (editable again when it was read-only) and the old name's lock is
    // released. True when the server took it.
    bool DoSaveAs();
    // Why this editor no longer holds the catalog's lock (the server's refusal of a save, naming
    // who holds it now); empty while it holds it. While not empty the catalog is read-only here:
    // "Сохранить" and the editing commands are refused, "Сохранить как..." remains.
    const QString& LostLock() const noexcept { return m_lostLock; }
    // "Новое приложение...": a new catalog from the properties dialog, in place of the current
    // one, whose lock is released.
    void CreateNewContents();
    // "Свойства приложения...".
    void DoEditContentsProps();
    // The catalog changed: marked modified and the console's actions refreshed.
    void SetModified();
    // The tree view reads the catalog again, and the page shows itself again when shown.
    void UpdatePage();

    // --- Editing on the page ---
    // A catalog action (codes 8 to 13) while the page is shown: true when handled here.
    bool DoActionExecute(int code);
    // Opens the editor of the node (a folder's dialog, else the first add-document item that
    // can edit it); true when the node changed.
    bool DoEditNode(TCustomQzNode* node);
    // The add-document item at `index` of AddDocMenuItems adds a document under the parent of
    // the focused node.
    void ExecuteAddDocItem(int index);
    // The page is shown or left: the console's add-file button gives its place to the
    // add-document sub-menu, and takes it back.
    void PageShown();
    void PageLeft();

    // IConnectionHooker
    // After a connect: a catalog still open (kept over a dropped connection) is locked again;
    // when someone else holds it now, the user is told and the catalog loses its name.
    int AppServerConnectEvent() override;
    // Before the logout: a modified catalog is saved when the user wants it, then closed; a
    // failure answers 1 and is logged.
    int AppServerDisconnectEvent() override;

    // --- Commands on the whole catalog ---
    // The pick dialog over `found` (copies of nodes of the catalog); the node of the chosen
    // copy's GUID becomes the focused node.
    void PickNode(const QString& caption, TQzContents& found);
    // "Найти модуль": the node of a GUID typed by the user (none for a text that is no GUID).
    void DoFindID();
    // "Найти провайдера": the first provider node of the name typed, ignoring case.
    void DoFindProvider();
    // "Найти объект БД": the nodes that use a database object of the name typed.
    void DoFindTable();
    // "Копировать": a clone of the focused node with its subtree (CatalogClone.h).
    void CloneCurNode();
    // "Создать дистрибутив...": an application package of the catalog.
    void DoBuildAppFile();
    // "Импорт...": nodes of another catalog of the server, through the import dialog.
    void DoAddFromContents();
    // "HTML...": the catalog's HTML documentation written into a folder the user picks (kept in
    // the user's settings), then shown in the console when a runner takes HTML pages, else in the
    // desktop's browser when the user agrees. An empty folder is refused.
    void DoGenHTMLDoc();

private:
    void FocusNode(TCustomQzContentNode* node);
    void CreateCommands();
    void CmnCommandsExecute(TObject* sender, bool& handled);
    void RunCommand(int tag);
    void UpdateCommandState();
    // The console's actions follow the editor's state.
    void RefreshCommands();
    void AfterLoadSettings();
    void BeforeSaveSettings();
    void RegisterAddDocItems();
    bool MayShowPage() const;

    void LoadFromServer();
    // Asks once (Yes/No) before the logout: true unless a save the user asked for failed.
    bool SaveChanges();
    // Writes the catalog as `name`; false after telling the user why the server refused it (a
    // refusal for want of the catalog's lock makes the catalog read-only).
    bool WriteToServer(const QString& name);
    // The catalog's lock is another's now (`reason`, the server's words): read-only.
    void LoseLock(const QString& reason);
    // The catalog is this editor's again (another loaded, saved as a copy, closed).
    void KeepLock();
    void ShowLockState();
    // The lock of `name`: false after showing the server's refusal. A lock the user holds from
    // another session of his (a console that ended without letting go) is taken over when he
    // agrees.
    bool LockCatalog(const QString& name);
    // Whether the user holds the lock of `name` in another session than this editor's.
    bool HeldInAnotherSession(const QString& name);
    // Releases the lock of `name` when this editor holds it.
    void UnlockCatalog(const QString& name);
    // After a connect: the lock of `name` taken again, or still this editor's; false after
    // showing who holds it now.
    bool RetakeLock(const QString& name);
    // The page without a catalog: the catalog, the tree view and the flags cleared, the root
    // captioned as the editor.
    void ResetCatalog();
    void ShowEmptyPage(bool empty);
    // The line below the tree: the catalog just saved, and when.
    void ShowSaved();

    std::unique_ptr<TCatalogEditTree> m_catalog;
    std::unique_ptr<TCatalogEditBars> m_bars;
    QPointer<TfraContentsPage> m_frame;
    std::shared_ptr<TModuleAddDocMenuItem> m_moduleItem;
    // The add-document item being run (set only during one click).
    std::shared_ptr<IAddDocMenuItem> m_addingItem;
    QImage m_largeImage;
    QImage m_smallImage;
    QString m_fileName;
    // The names whose locks this editor took and has not released (upper case).
    QStringList m_heldLocks;
    TGUID m_cipherGUID;
    QString m_lostLock;
    bool m_loaded = false;
    bool m_modified = false;
};

// The one plug-in of the process while the package is loaded, else nullptr.
TCatalogEditPlugin* ConsolePlugin();

// The same for whoever reaches the package by name (exported with C linkage).
extern "C" __attribute__((visibility("default"))) TQzContentsFormPlugin* CatalogEditConsolePlugin();
