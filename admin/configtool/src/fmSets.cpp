/*
 * Runs the configuration editor's dialog: a tree of settings pages over the console's and the
 * server's ini files, the application server connections and the databases. A set of bits fixed at
 * construction decides which pages get an editing frame. The constructor makes the pages, then the
 * frames on them, then the tree, and each step uses what the earlier ones made. On OK, Save() has
 * the frames hand over their values and then writes the ini files. The result of that save ends up
 * in the program's exit code.
 */
#include "fmSets.h"

#include "ConfigToolLog.h"

#include <catalogui/FrameBaseForm.h>
#include <catalogui/frAppServers.h>
#include <catalogui/frDBIni.h>
#include <catalogui/frFormats.h>
#include <catalogui/frImp.h>
#include <catalogui/frSMTP.h>
#include <catalogui/frSocketSvr.h>
#include <catalogui/frSvrExtSys.h>
#include <catalogui/frSvrMain.h>
#include <clientkit/ClientIni.h>
#include <clientkit/QzScheme.h>
#include <corelib/ConsoleSettings.h>
#include <coreui/Forms.h>
#include <coreui/ModalResults.h>
#include <coreui/QzDialogs.h>
#include <coreui/QzPgHolder.h>
#include <service/TerminationWatcher.h>
#include <srvcore/SvrIni.h>
#include <variant/ExceptionText.h>
#include <variant/Exceptions.h>

#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cstdio>

namespace {

// The texts of one page and the bit that lets it be filled. The page kind is the index into the
// table below, so both must keep the same order. A parent page also has to stand before its
// children, because BuildTree() looks for it among the nodes already made.
struct TPageText {
    const char* Caption;
    const char* Category; // the caption of the page it stands under; empty: top level
    const char* Subtitle;
    int Bit; // 0: the page is always filled
};

// Package files are our shared libraries; the masks tell which of them a list usually holds.
constexpr std::array<TPageText, pkPageCount> PageTexts{{
    {"Подключения", "", "Настройка подключений к Серверу приложений", spConnections},
    {"Базы данных", "", "Настройка подключений к базам данных", spDatabases},
    {"Консоль", "", "Настройка параметров Консоли", 0},
    {"Библиотеки", "Консоль", "Загружаемые библиотеки", spConsole},
    {"Модули запуска", "Консоль", "Загружаемые модули запуска приложений", spConsole},
    {"Программы", "Консоль", "Загружаемые дополнительные программы", spConsole},
    {"Форматы", "Консоль", "Форматы отображения данных", spConsole},
    {"Сервер", "", "Параметры настройки Сервера приложений", spServer},
    {"Библиотеки", "Сервер", "Загружаемые библиотеки", spServer},
    {"Компоненты", "Сервер", "Загружаемые компоненты сервера приложений", spServer},
    {"Сокеты", "Сервер", "Параметры встроенного сервера удаленных подключений", spServer},
    {"Почта", "Сервер", "Параметры связи с почтовым сервером", spServer},
    {"Форматы", "Сервер", "Форматы отображения данных", spServer},
}};

const QString BindingsMask = QStringLiteral("libvorna_*bind.so");
const QString RunnersMask = QStringLiteral("libvorna_*run.so");
// The widest of the three masks: it also matches the files that the two above select.
const QString PluginsMask = QStringLiteral("libvorna_*.so");
// The platform's $FF8080 (light blue) fading to white, as the console's settings pages.
const QColor HeaderColor(0x80, 0x80, 0xFF);
constexpr int TreeWidth = 170;

QStringList PackageNames(const TPackageList& list) {
    QStringList names;
    for (const TPackageItem& item : list)
        names << item.Name;
    return names;
}

// The page's list back into the package list, only when the page was changed.
void TakePackages(TfmImports* page, TPackageList& list) {
    // The page is null when its frame was not made. An unchanged page leaves the list alone,
    // because rebuilding it gives each item a null second field.
    if (!page || !page->Modified()) return;
    QStringList names = PackageNames(list);
    page->Update(nullptr, &names);
    list.clear();
    for (const QString& name : std::as_const(names))
        list.append(TPackageItem{name, nullptr});
}

// The file `name` of `folder`, found ignoring case; empty when it is not there.
QString FileIn(const QString& folder, const QString& name) {
    // An empty path would make QDir look in the current directory.
    if (folder.isEmpty()) return QString();
    for (const QString& entry : QDir(folder).entryList(QDir::Files))
        if (entry.compare(name, Qt::CaseInsensitive) == 0) return QDir(folder).filePath(entry);
    return QString();
}

} // namespace

// Starts with all four bits and takes spServer away when the server's settings file does not
// exist. The probe object is made only to learn that file's name.
int SetupPageSet() {
    int set = spConnections | spDatabases | spConsole | spServer;
    const TServerHostIni probe(false, false);
    if (!QFileInfo::exists(probe.FileName())) set &= ~spServer;
    return set;
}

TfmSetup::TfmSetup(QWidget* parent)
    : QDialog(parent), m_pageSet(SetupPageSet()), m_consoleIni(std::make_unique<TDeskClientIni>()),
      m_serverIni(std::make_unique<TServerHostIni>(false, false)), m_holder(new TQzPageHolder(this)),
      m_tree(new QTreeWidget(this)) {
    setObjectName(QStringLiteral("fmSetup"));
    setWindowTitle(ConfigToolTitle);
    m_holder->setObjectName(QStringLiteral("QzPageHolder"));
    m_holder->SetAlign(alNone);
    m_tree->setObjectName(QStringLiteral("trvPages"));
    m_tree->setHeaderHidden(true);
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tree->setMinimumWidth(TreeWidth);
    m_tree->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setDefault(true);
    buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    QPushButton* help = buttons->addButton(QStringLiteral("Справка"), QDialogButtonBox::HelpRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &TfmSetup::accept);
    // The button goes to Discard() and not to reject(), which asks about unsaved changes. Esc and
    // closing the window arrive at reject().
    connect(buttons, &QDialogButtonBox::rejected, this, &TfmSetup::Discard);
    connect(help, &QPushButton::clicked, this, &TfmSetup::ShowHelp);

    auto* body = new QHBoxLayout;
    body->addWidget(m_tree);
    body->addWidget(m_holder, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body, 1);
    layout->addWidget(buttons);

    BuildPages();
    CreateFrames();
    BuildTree();
    m_holder->Loaded();
    // Called before the signal below is connected: ShowPage() sets the tree's current row, and the
    // signal would lead straight back into it.
    ShowPage(pkConnections);
    connect(m_tree, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* node) { PageSelected(node); });
}

TfmSetup::~TfmSetup() = default;

void TfmSetup::BuildPages() {
    for (int kind = 0; kind < pkPageCount; ++kind) {
        const TPageText& text = PageTexts[size_t(kind)];
        auto* page = new TQzSetupPage;
        page->setObjectName(QStringLiteral("Page%1").arg(kind));
        page->SetPageHolder(m_holder);
        page->SetCaption(QString::fromUtf8(text.Caption));
        page->SetCategory(QString::fromUtf8(text.Category));
        TQzPageHeader& header = page->Header();
        header.SetVisible(true);
        header.SetColor(Qt::white);
        header.SetBeginColor(HeaderColor);
        header.SetEndColor(Qt::white);
        header.Title().SetText(QString::fromUtf8(text.Caption));
        header.Subtitle().SetText(QString::fromUtf8(text.Subtitle));
        // Has to stay a QVBoxLayout: AddInstallRoot() casts the page's layout to that type without
        // a check.
        auto* fill = new QVBoxLayout(page);
        fill->setContentsMargins(8, 8, 8, 8);
        m_pages[size_t(kind)] = page;
    }
    // The head pages of both groups start with the installation path. On the console page no frame
    // follows, so a stretching spacer keeps the row at the top; the server page gets its frame
    // later, in CreateFrames().
    AddInstallRoot(pkConsole);
    m_pages[pkConsole]->layout()->addItem(
        new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));
    AddInstallRoot(pkServer);
}

void TfmSetup::AddInstallRoot(TSetupPageKind kind) {
    auto* row = new QFormLayout;
    auto* root = new QLineEdit(DeskClientSettings().GetInstallRoot(), m_pages[kind]);
    root->setObjectName(QStringLiteral("edInstallRoot"));
    // The path is only shown; Save() does not read it back.
    root->setReadOnly(true);
    row->addRow(QStringLiteral("Путь установки:"), root);
    static_cast<QVBoxLayout*>(m_pages[kind]->layout())->addLayout(row);
}

// Keeps a frame that cannot be made from stopping the whole dialog: the reason goes to the log
// and, as a label, onto that page, and the other pages are still built. An exception from a
// frame's constructor leaves before the member is assigned, which is why HasChanges(), Save() and
// TakePackages() test their pointers for null.
template <class F> void TfmSetup::CreateFrame(TSetupPageKind kind, F&& make) {
    try {
        make(m_pages[kind]);
    } catch (const std::exception& e) {
        const QString reason = ExceptionText(e);
        qCWarning(lcConfigTool) << "Page" << PageTexts[kind].Caption << "is left empty:" << reason;
        auto* label = new QLabel(reason, m_pages[kind]);
        label->setObjectName(QStringLiteral("lbPageError"));
        label->setWordWrap(true);
        m_pages[kind]->layout()->addWidget(label);
    }
}

void TfmSetup::CreateFrames() {
    const auto none = [](QObject*) {};
    if (m_pageSet & spConnections)
        CreateFrame(pkConnections, [this](QWidget* page) {
            m_appServers = new TfrAppServers(page);
            page->layout()->addWidget(m_appServers);
        });
    if (m_pageSet & spDatabases)
        CreateFrame(pkDatabases, [this](QWidget* page) { m_databases = new TfmDBIni(page, nullptr); });
    if (m_pageSet & spConsole) {
        struct TConsoleList {
            TSetupPageKind Kind;
            const TPackageList* Source;
            QString Mask;
        };
        // The order fixes the indexes of m_consolePackages: 0 for packages, 1 for runners, 2 for
        // plugins. PackageList() and Save() use the same numbers.
        const std::array<TConsoleList, 3> lists{{
            {pkConsolePackages, &m_consoleIni->Packages(), BindingsMask},
            {pkConsoleRunners, &m_consoleIni->Runners(), RunnersMask},
            {pkConsolePlugins, &m_consoleIni->Plugins(), PluginsMask},
        }};
        for (size_t i = 0; i < lists.size(); ++i) {
            const TConsoleList& list = lists[i];
            // The lambda runs inside CreateFrame(), before this round of the loop ends, so its
            // references to `list` and `none` still hold.
            CreateFrame(list.Kind, [&, i](QWidget* page) {
                m_consolePackages[i] = new TfmImports(page, PackageNames(*list.Source), list.Mask, none);
            });
        }
        CreateFrame(pkConsoleFormats,
                    [this](QWidget* page) { m_consoleFormats = new TfmFormats(page, m_consoleIni.get()); });
    }
    if (m_pageSet & spServer) {
        TServerHostIni* server = m_serverIni.get();
        CreateFrame(pkServer, [&](QWidget* page) { m_serverMain = new TfmSvrMain(page, server); });
        CreateFrame(pkServerPackages, [&](QWidget* page) {
            m_serverPackages = new TfmImports(page, PackageNames(server->Packages()), BindingsMask, none);
        });
        CreateFrame(pkServerComponents,
                    [&](QWidget* page) { m_serverComponents = new TfmSvrExtSystem(page, server); });
        CreateFrame(pkServerSockets,
                    [&](QWidget* page) { m_serverSockets = new TfmSocketSvr(page, server); });
        CreateFrame(pkServerMail, [&](QWidget* page) { m_serverMail = new TfmSMTP(page, server); });
        CreateFrame(pkServerFormats, [&](QWidget* page) { m_serverFormats = new TfmFormats(page, server); });
    }
}

void TfmSetup::BuildTree() {
    for (int kind = 0; kind < pkPageCount; ++kind) {
        const QString category = QString::fromUtf8(PageTexts[size_t(kind)].Category);
        QTreeWidgetItem* parent = m_tree->invisibleRootItem();
        // Finds the parent by caption among the earlier pages. Captions such as "Библиотеки" occur
        // in both groups, so only nodes without a parent are considered. Page 8, "Библиотеки" of
        // "Сервер", finds page 7 this way; a page with an empty category stays at the top level.
        for (int owner = 0; owner < kind && !category.isEmpty(); ++owner)
            if (m_nodes[size_t(owner)]->parent() == nullptr && m_pages[size_t(owner)]->Caption() == category)
                parent = m_nodes[size_t(owner)];
        auto* node = new QTreeWidgetItem(parent, QStringList{m_pages[size_t(kind)]->Caption()});
        // The node carries its page kind, from which PageSelected() finds the page again.
        node->setData(0, Qt::UserRole, kind);
        m_nodes[size_t(kind)] = node;
    }
    m_tree->expandAll();
}

// Gives null for a page that holds no package list, and also for one whose frame was not made, so
// callers have to check.
TfmImports* TfmSetup::PackageList(TSetupPageKind kind) const {
    switch (kind) {
    case pkConsolePackages:
        return m_consolePackages[0];
    case pkConsoleRunners:
        return m_consolePackages[1];
    case pkConsolePlugins:
        return m_consolePackages[2];
    case pkServerPackages:
        return m_serverPackages;
    default:
        return nullptr;
    }
}

// Can be called from code or through a click in the tree. Setting the current row raises
// currentItemChanged, which comes back here through PageSelected(); the comparison ends that
// round, as the row is then already current. The help context moves with the page, as the base
// number plus the page's index in the holder.
void TfmSetup::ShowPage(TSetupPageKind kind) {
    m_holder->SetActivePage(m_pages[kind]);
    m_helpContext = SetupHelpContext + m_holder->ActivePageIndex();
    if (m_tree->currentItem() != m_nodes[kind]) m_tree->setCurrentItem(m_nodes[kind]);
}

void TfmSetup::PageSelected(QTreeWidgetItem* node) {
    // The signal brings null when the tree is left without a current row; the page shown then
    // stays.
    if (!node) return;
    ShowPage(TSetupPageKind(node->data(0, Qt::UserRole).toInt()));
}

void TfmSetup::ShowHelp() {
    const QString folder = DeskClientSettings().GetPaths(fdHelp);
    const QString file = FileIn(folder, ConfigHelpFile);
    if (file.isEmpty()) {
        qCInfo(lcConfigTool) << "No help file" << ConfigHelpFile << "in" << folder;
        InfoMsg(QStringLiteral("Справка не установлена: файл справки %1 не найден в папке справки.")
                    .arg(ConfigHelpFile));
        return;
    }
    ApplicationHelpCommand(file, HELP_CONTEXT, m_helpContext);
}

// Decides whether reject() asks before closing. A new frame has to be added to these tests, or its
// edits would be dropped without a question.
bool TfmSetup::HasChanges() const {
    if (m_appServers && m_appServers->Modified()) return true;
    const std::array<const TFrameBaseForm*, 10> frames{
        m_databases,    m_consolePackages[0], m_consolePackages[1], m_consolePackages[2], m_consoleFormats,
        m_serverMain,   m_serverPackages,     m_serverComponents,   m_serverSockets,      m_serverMail};
    for (const TFrameBaseForm* frame : frames)
        if (frame && frame->Modified()) return true;
    return m_serverFormats && m_serverFormats->Modified();
}

void TfmSetup::reject() {
    if (!HasChanges()) {
        QDialog::reject();
        return;
    }
    switch (YesNoCancelMsg(QStringLiteral("Сохранить произведенные изменения?"), btYes)) {
    case mrYes:
        accept();
        break;
    case mrNo:
        QDialog::reject();
        break;
    default:
        break; // the dialog stays open
    }
}

void TfmSetup::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (m_schemeApplied) return;
    // Set before the attempt, so a scheme that failed once is not tried again each time the dialog
    // is shown.
    m_schemeApplied = true;
    // The user's look; a broken scheme file does not keep the configuration from opening.
    try {
        SetComponentScheme(this);
    } catch (const std::exception& e) {
        qCWarning(lcConfigTool) << "Scheme not applied:" << ExceptionText(e);
    }
}

// Takes the parts in a fixed order and writes each ini file once, after its frames have handed
// over their values. An exception from a frame leaves before that file's UpdateFile(), while the
// parts handled earlier are already saved: an error on a server page comes after the console's
// file was written.
void TfmSetup::Save() {
    if (m_pageSet & spConnections && m_appServers) m_appServers->SaveSettings();
    if (m_pageSet & spDatabases && m_databases) m_databases->Update(nullptr, nullptr);
    if (m_pageSet & spConsole) {
        if (m_consoleFormats) m_consoleFormats->Update(m_consoleIni.get(), nullptr);
        TakePackages(m_consolePackages[0], m_consoleIni->Packages());
        TakePackages(m_consolePackages[1], m_consoleIni->Runners());
        TakePackages(m_consolePackages[2], m_consoleIni->Plugins());
        m_consoleIni->UpdateFile();
    }
    if (m_pageSet & spServer) {
        TServerHostIni* server = m_serverIni.get();
        if (m_serverMain) m_serverMain->Update(server, nullptr);
        if (m_serverComponents) m_serverComponents->Update(server, nullptr);
        if (m_serverFormats) m_serverFormats->Update(server, nullptr);
        if (m_serverMail) m_serverMail->Update(server, nullptr);
        TakePackages(m_serverPackages, server->Packages());
        if (m_serverSockets) m_serverSockets->Update(server, nullptr);
        server->UpdateFile();
    }
}

void TfmSetup::accept() {
    try {
        Save();
    } catch (const std::exception& e) {
        // The dialog closes after a failed save too, once the message is read. This flag keeps the
        // failure, and RunConfigTool() turns it into exit code 1.
        m_saveFailed = true;
        const QString reason = ExceptionText(e);
        qCWarning(lcConfigTool) << "Configuration not saved:" << reason;
        ErrorMsg(reason);
    }
    QDialog::accept();
}

int RunConfigTool() {
    // Ended by the system (SIGTERM, SIGINT), the dialog closes as "Отмена" does: nothing written.
    TTerminationWatcher watcher;
    TfmSetup dialog;
    QObject::connect(&watcher, &TTerminationWatcher::TerminationRequested, &dialog, &TfmSetup::Discard);
    // The zero timer fires once the event loop runs, so the line appears when the dialog is being
    // executed and not before. With `dialog` as its context the call is dropped if the dialog is
    // gone.
    QTimer::singleShot(0, &dialog, [] {
        std::fputs(qUtf8Printable(QStringLiteral("ConfigTool: открыта конфигурация %1\n")
                                      .arg(DeskClientSettings().GetInstallRoot())),
                   stderr);
        std::fflush(stderr);
    });
    // A request that came before exec() would find no running dialog to close, so it is looked for
    // here, and the program ends with 0.
    if (watcher.Requested()) return 0;
    dialog.exec();
    return dialog.SaveFailed() ? 1 : 0;
}
