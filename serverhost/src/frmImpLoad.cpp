/*
 * Lists the server's packages and lets the user load another one. The rows are computed from two
 * sources, the settings' package list and the libraries loaded at that moment, and merged by file
 * name. Adding goes through the prompt, then AddServerPackage, which changes the shared object's
 * settings in memory, and then a complete refill. The form keeps no copy of the packages, only the
 * folder for the next prompt.
 */
#include "frmImpLoad.h"

#include "RDMSharedObject.h"
#include "ServerForms.h"
#include "ServerLog.h"

#include <corelib/ConsoleSettings.h>
#include <corelib/QzIniFiles.h>
#include <coreui/QzButton.h>
#include <coreui/QzFileDialogs.h>
#include <coreui/WaitCursor.h>
#include <srvcore/SvrIni.h>

#include <QFileInfo>
#include <QHBoxLayout>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

const QString ImpLoadContext = QStringLiteral("frmImpLoad: ");
const QString PackageFilter = QStringLiteral("Библиотеки импорта|libimp*.so;imp*.so|Все файлы|*");
const QString PackageExt = QStringLiteral("so");

} // namespace

std::vector<std::pair<QString, QString>> PackageRows(const TServerHostIni& settings) {
    std::vector<std::pair<QString, QString>> rows;
    // File names already shown, without folders, so that a library loaded from a full path matches
    // its settings entry: "/opt/bin/libimpA.so" is skipped when "libimpa.so" is listed. Settings
    // entries are not checked against each other, so each keeps its row.
    QStringList listed;
    for (const TPackageItem& package : settings.Packages()) {
        // A null handle marks a package that did not load; the description is requested only for a
        // real handle.
        rows.emplace_back(package.Name,
                          package.Handle ? GetPackageDescription(package.Handle) : PackageLoadError);
        listed << QFileInfo(package.Name).fileName();
    }
    for (const TLoadedLibrary& library : LoadedPackageLibraries()) {
        const QString name = QFileInfo(library.FileName).fileName();
        if (listed.contains(name, Qt::CaseInsensitive)) continue;
        listed << name;
        const QString description = !library.Description.isEmpty() ? library.Description
                                    : library.BusinessModules      ? BusinessModulesLibraryText
                                                                   : QString();
        rows.emplace_back(name, description);
    }
    return rows;
}

void AddServerPackage(TServerHostIni& settings, const QString& fileName) {
    // Loading comes first: if it throws, the list has not been touched, and a package that failed
    // here is never added.
    void* handle = LoadPackage(fileName);
    const QString name = QFileInfo(fileName).fileName();
    for (const TPackageItem& package : settings.Packages())
        if (package.Name.compare(name, Qt::CaseInsensitive) == 0) return;
    settings.Packages().append({name, handle});
}

TfrmImpLoad::TfrmImpLoad(QWidget* parent) : TForm(parent), m_folder(DeskClientSettings().GetBinPath()) {
    SetCaption(QStringLiteral("Библиотеки"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    SetCenterOnScreen(true);
    m_list = new QTreeWidget(this);
    m_list->setRootIsDecorated(false);
    m_list->setHeaderLabels({QStringLiteral("Имя"), QStringLiteral("Описание")});
    m_add = new TQzButton(this);
    m_add->setText(QStringLiteral("Добавить..."));
    // The button is a child of the form, so the captured pointer is valid whenever it can be
    // clicked.
    m_add->OnClick = [this](QObject*) { AddPackage(); };
    m_close = NewCloseButton(this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_add);
    buttons->addStretch();
    buttons->addWidget(m_close);
    auto* column = new QVBoxLayout(this);
    column->addWidget(m_list);
    column->addLayout(buttons);
    resize(520, 300);
    Fill();
}

void TfrmImpLoad::Fill() {
    const TWaitCursor busy;
    // Clearing comes before the check for a shared object, so without one the list ends up empty
    // instead of showing old rows.
    m_list->clear();
    const TRDMSharedObject* shared = SharedObject();
    if (!shared) return;
    for (const auto& [name, description] : PackageRows(shared->Settings()))
        new QTreeWidgetItem(m_list, {name, description});
}

void TfrmImpLoad::AddPackage() {
    TQzFilePrompt prompt;
    prompt.Filter = PackageFilter;
    prompt.DefaultExt = PackageExt;
    prompt.FileName = m_folder;
    // Cancelling leaves both the remembered folder and the list as they were.
    if (!QzFileDialogs().PromptOpen(prompt, this)) return;
    // The folder is remembered before loading, so a failed package still moves the next prompt
    // there. absolutePath has no trailing slash, so one is added to make the value read as a
    // folder: "/opt/host/libimpA.so" gives "/opt/host/".
    m_folder = QFileInfo(prompt.FileName).absolutePath() + u'/';
    TRDMSharedObject* shared = SharedObject();
    if (!shared) return;
    try {
        AddServerPackage(shared->Settings(), prompt.FileName);
    } catch (const std::exception& e) {
        // The failure goes to the log and not out of the click handler; the refill below runs
        // either way.
        WriteServerError(ImpLoadContext + prompt.FileName + QStringLiteral(": "), e);
    }
    Fill();
}
