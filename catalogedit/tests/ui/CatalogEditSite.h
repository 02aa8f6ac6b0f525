#pragma once
// The catalog editor's tests: the real ServerHost on a demo site of the test's own, the console
// (in this process) with the editor package loaded from its ini and logged in as the test asks,
// and "another console": a second session of its own on the same server, speaking the server's
// calls as the editor of another console would.

#include "support/InstallRootSettings.h"
#include "support/LayoutFileScope.h"
#include "support/ModalDriver.h"
#include "OtherConsole.h"
#include "support/ServerProcess.h"

#include <coreui/QzDialogAnswers.h>

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QWidget;
class TCockpit;
class TCustomQzNode;
class TQzContentsFormPlugin;
class TQzVirtualTree;
class TfraTreeViewPage;

class CatalogEditSite : public InstallRootSettings {
protected:
    CatalogEditSite();
    ~CatalogEditSite() override;
    void SetUp() override;
    void TearDown() override;

    // Starts the server (after the test changed the site if it wanted to).
    void StartServer();
    // The console with the editor package, connected as `user`.
    void StartConsole(const QString& user, const QString& password);

    // The editor as the package made it (nullptr when it is not loaded).
    static TQzContentsFormPlugin* Plugin();
    // The editor's page shown in the catalog pane; nullptr when the console has none.
    std::shared_ptr<class IContentsPage> EditorPage() const;
    void ShowEditorPage();
    TfraTreeViewPage* Frame() const;
    TQzVirtualTree* Tree() const;
    // Whether the editor's frame shows its empty state (no catalog loaded).
    bool PageEmpty() const;
    // The caption of every node of the edited catalog, in tree order.
    QStringList CatalogCaptions() const;
    // The console action of an editor command (or a catalog pane action) by name.
    QAction* Command(const QString& name) const;
    // Runs the command after refreshing the console's action states; false when it is disabled.
    bool Run(const QString& name);
    // Opens `file` through the editor: "Открыть приложение...", the file picked from the list the
    // editor offers (remembered in `offered`).
    void Open(const QString& file);

    // The boxes the user is shown from now on are answered by `answers`, in turn (a box beyond
    // them fails the test and is closed); the texts of every box shown in the test so far.
    void Answer(std::vector<TQzDialogAnswer> answers);
    QStringList BoxTexts() const;

    QByteArray ServerFile(const QString& relative) const { return site.Read(relative); }

    TServerProcess site;
    // More lines of the console's ini after the editor's package (more plug-ins, runners).
    QByteArray consoleIniTail;
    LayoutFileScope layout;
    quint16 port = 0;
    std::unique_ptr<TCockpit> console;
    QStringList offered;

private:
    std::unique_ptr<TQzDialogAnswerScope> m_answers;
    std::shared_ptr<std::vector<TQzDialogAnswer>> m_pending;
    std::vector<TQzDialogRequest> m_earlier;
    QString m_savedServers;
};
