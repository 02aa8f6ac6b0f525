#pragma once
// The configuration editor's one dialog "Конфигурация VORNA Framework": a page tree on the left,
// the settings pages of the console framework on the right (each under a white header with its
// title and subtitle), "OK", "Отмена" and "Справка" below.
//
// What it edits, decided when it is made (the page set): 1 the server descriptions
// ("appserver.ini"), 2 the database connections ("dbconnect.ini"), 4 the console's "Cockpit.ini"
// (its package lists and formats), 8 the server's "ServerHost.ini". All four are set, except 8
// when the Bin folder holds no server settings file: the server pages then stay empty and the
// file is never made. A page of a cleared bit has no frame.
//
// "OK" saves in a fixed order: 1 the server descriptions; 2 the database connections; 4 the
// console formats, the lists "Packages", "Runners" and "Plugins", then "Cockpit.ini"; 8 the
// server's main options, components, formats, mail, package list and sockets, then
// "ServerHost.ini". Each file is edited in place (only what the user changed is written, every
// other line stays as it was; a file nothing changed in is not written) and replaced atomically
// (the files holding passwords readable by their owner only), so a failed save leaves that file
// as it was. "Отмена" writes nothing. Escape or the window's close button with changes pending
// asks "Сохранить произведенные изменения?" (Да saves and closes, Нет closes, Отмена stays);
// without changes they just close.

#include <QDialog>
#include <QString>
#include <array>
#include <memory>

class QLabel;
class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;
class TDeskClientIni;
class TServerHostIni;
class TQzPageHolder;
class TQzSetupPage;
class TfmDBIni;
class TfmFormats;
class TfmImports;
class TfmSMTP;
class TfmSocketSvr;
class TfmSvrExtSystem;
class TfmSvrMain;
class TfrAppServers;

inline const QString ConfigToolTitle = QStringLiteral("Конфигурация VORNA Framework");
inline const QString ConfigHelpFile = QStringLiteral("Config.chm");
inline constexpr int SetupHelpContext = 100;

enum TSetupPageBit : int { spConnections = 1, spDatabases = 2, spConsole = 4, spServer = 8 };

// The pages, in tree order.
enum TSetupPageKind : int {
    pkConnections,
    pkDatabases,
    pkConsole,
    pkConsolePackages,
    pkConsoleRunners,
    pkConsolePlugins,
    pkConsoleFormats,
    pkServer,
    pkServerPackages,
    pkServerComponents,
    pkServerSockets,
    pkServerMail,
    pkServerFormats,
    pkPageCount
};

// The page set of this site: every bit, 8 only while the Bin folder holds "ServerHost.ini".
int SetupPageSet();

class TfmSetup : public QDialog {
    Q_OBJECT
public:
    explicit TfmSetup(QWidget* parent = nullptr);
    ~TfmSetup() override;

    int PageSet() const noexcept { return m_pageSet; }

    // Writes every page of the set into its file in the order above; raises with the reason of
    // the first file that cannot be written (the files before it are written).
    void Save();
    // "OK": saves and closes. A failed save is shown and closes the dialog too, with SaveFailed.
    void accept() override;
    // Escape and the close button: asks about pending changes (above).
    void reject() override;
    // "Отмена": closes without a question and without writing.
    void Discard() { QDialog::reject(); }
    bool SaveFailed() const noexcept { return m_saveFailed; }
    // Whether a page holds a change that OK would write.
    bool HasChanges() const;

    // 100 + the index of the page shown.
    int HelpContext() const noexcept { return m_helpContext; }
    void ShowPage(TSetupPageKind kind);

    TQzPageHolder* PageHolder() const { return m_holder; }
    QTreeWidget* PageTree() const { return m_tree; }
    TQzSetupPage* Page(TSetupPageKind kind) const { return m_pages[kind]; }

    TfrAppServers* AppServers() const { return m_appServers; }
    TfmDBIni* Databases() const { return m_databases; }
    // kind: pkConsolePackages, pkConsoleRunners, pkConsolePlugins or pkServerPackages.
    TfmImports* PackageList(TSetupPageKind kind) const;
    TfmFormats* ConsoleFormats() const { return m_consoleFormats; }
    TfmSvrMain* ServerMain() const { return m_serverMain; }
    TfmSvrExtSystem* ServerComponents() const { return m_serverComponents; }
    TfmSocketSvr* ServerSockets() const { return m_serverSockets; }
    TfmSMTP* ServerMail() const { return m_serverMail; }
    TfmFormats* ServerFormats() const { return m_serverFormats; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildPages();
    void BuildTree();
    void CreateFrames();
    // A frame that cannot be made leaves its reason on its page instead.
    template <class F> void CreateFrame(TSetupPageKind kind, F&& make);
    void AddInstallRoot(TSetupPageKind kind);
    void PageSelected(QTreeWidgetItem* node);
    // The help file of the installation; a box says so when there is none.
    void ShowHelp();

    int m_pageSet;
    std::unique_ptr<TDeskClientIni> m_consoleIni;
    std::unique_ptr<TServerHostIni> m_serverIni;
    TQzPageHolder* m_holder;
    QTreeWidget* m_tree;
    std::array<TQzSetupPage*, pkPageCount> m_pages{};
    std::array<QTreeWidgetItem*, pkPageCount> m_nodes{};
    TfrAppServers* m_appServers = nullptr;
    TfmDBIni* m_databases = nullptr;
    std::array<TfmImports*, 3> m_consolePackages{};
    TfmImports* m_serverPackages = nullptr;
    TfmFormats* m_consoleFormats = nullptr;
    TfmSvrMain* m_serverMain = nullptr;
    TfmSvrExtSystem* m_serverComponents = nullptr;
    TfmSocketSvr* m_serverSockets = nullptr;
    TfmSMTP* m_serverMail = nullptr;
    TfmFormats* m_serverFormats = nullptr;
    int m_helpContext = SetupHelpContext;
    bool m_saveFailed = false;
    bool m_schemeApplied = false;
};

// The program after the QApplication exists: the dialog until OK or Отмена. 0, or 1 when a file
// could not be written.
int RunConfigTool();
