/*
 * Runs the setup wizard as a row of pages, where entering a page starts its work: the worker
 * thread reads the folder, the list offers actions, the installation runs on the window's own
 * thread, and the last page shows the result tree. m_updates and m_applications own the packages,
 * while m_rows and the skipped registrations point into them, so the two lists may change only
 * after those pointers are dropped. The chosen action is kept in the package itself and steers the
 * list, the installation and the finish page. Installation progress pumps events, so a close can
 * arrive in the middle of it.
 */
#include "fmSetupWizard.h"

#include "InstallerLog.h"

#include <catalog/CatalogEditMark.h>
#include <catalog/QzAppFolder.h>
#include <corelib/ConsoleSettings.h>
#include <corelib/IniFiles.h>
#include <coreui/ImgList.h>
#include <coreui/QzBrowseFolder.h>
#include <coreui/QzBtnsPnl.h>
#include <coreui/QzDialogs.h>
#include <coreui/WaitCursor.h>
#include <registry/TRegistry.h>
#include <variant/ExceptionText.h>
#include <variant/Exceptions.h>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QScreen>
#include <QStackedLayout>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

namespace {

// The fixed pictures at the head of both image lists; package icons follow them.
constexpr int FixedImages = 5;
// The values are positions in both image lists and must keep the order of the array in
// BuildImages: fiModified is 3 because its picture is the fourth one added.
enum TFixedImage { fiFiles = 0, fiApplication = 1, fiRegistered = 2, fiModified = 3, fiDatabase = 4 };

// The values follow the order in which BuildButtons adds the buttons, and are the indexes
// ButtonClicked receives.
enum TButton { bnBack = 0, bnNext = 1, bnExit = 2 };
// The order is that of the header labels set in BuildPages.
enum TColumn { clCaption = 0, clHint = 1, clStatus = 2, clFileName = 3 };

// Where the user's settings keep the package folder analysed last.
const QString SettingsSection = QStringLiteral("Installer");
const QString PackageFolderKey = QStringLiteral("PackageFolder");

// Text colour of the "Заметки" column for a readable package.
const QColor Navy(0x00, 0x00, 0x80);
// Marks a package chosen for removal and the reason given for a damaged file.
const QColor Maroon(0x80, 0x00, 0x00);
// Behind every cell of a damaged file's row.
const QColor DamagedBackground(0xFF, 0xEC, 0xEC);
// Greyed, and still read on that background.
const QColor DamagedText(0x60, 0x60, 0x60);
const QColor GridLine(0xD0, 0xD0, 0xD0);
// The opening size, within the screen: room for the list's columns with their texts.
constexpr int OpeningWidth = 900;
constexpr int OpeningHeight = 520;
// The least a narrowed "Примечание" column keeps.
constexpr int LeastHintWidth = 80;

// The package list's cells with grid lines, drawn over what the style paints (a selected row
// keeps the style's highlight and its text colour).
class TGridLinesDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyledItemDelegate::paint(painter, option, index);
        // The view paints its cells with one painter, so the grid pen must not stay set for the
        // next cell.
        painter->save();
        painter->setPen(GridLine);
        // Each cell draws just its bottom and right edge; the cells above and to the left supply
        // the other two, so no line is drawn double.
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
        painter->restore();
    }
};

QImage StyleImage(QStyle::StandardPixmap which, int size) {
    return QApplication::style()->standardIcon(which).pixmap(size, size).toImage();
}

// A package's icon file at the list's size; the application picture when it has none.
QImage PackageImage(const QByteArray& icon, const TCustomImageList& list) {
    // Bytes that do not decode give a null image as well, so a broken icon ends up with the
    // application picture just like an absent one.
    QImage image = icon.isEmpty() ? QImage() : QImage::fromData(icon);
    if (image.isNull()) return list.Image(fiApplication);
    // The proportions are kept: in a 32 x 32 list a 64 x 32 icon becomes 32 x 16.
    return image.scaled(list.Width(), list.Height(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

// A page the navigation skips is disabled, yet it may still show (the welcome page at start):
// its texts keep the colours of an enabled page rather than grey on the grey page.
void KeepTextsReadable(QWidget* page) {
    QPalette palette = page->palette();
    // Each role's active colour is copied into the disabled group. The palette is a copy, so
    // nothing changes on the page until setPalette below.
    for (int role = 0; role < QPalette::NColorRoles; ++role) {
        const auto which = QPalette::ColorRole(role);
        palette.setColor(QPalette::Disabled, which, palette.color(QPalette::Active, which));
    }
    page->setPalette(palette);
}

QString ExitQuestion() {
    return QStringLiteral("Установка еще не завершена!\nВыйти из программы?");
}

} // namespace

TfmSetupWizard::TfmSetupWizard(QWidget* parent)
    : QWidget(parent), m_finishTree(std::make_unique<TQzTextTree>()) {
    setObjectName(QStringLiteral("fmSetupWizard"));
    setWindowTitle(QStringLiteral("Установка приложений"));
    setMinimumWidth(550);
    // Images come before pages because BuildPages hands the header pictures to the page holder.
    // The buttons have to exist before PageActivated is called further down.
    BuildImages();
    BuildPages();
    BuildButtons();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_pages, 1);
    layout->addWidget(m_buttons);
    m_pages->Loaded();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // Within the screen, with room left for the window's frame.
        const QRect area = screen->availableGeometry();
        // On an available area of 800 x 500 this gives 720 x 450, unless the size hint is taller;
        // on a large screen the opening size of 900 x 520 applies. The minimum width wins over a
        // narrow screen.
        resize(std::max(minimumWidth(), std::min(OpeningWidth, area.width() * 9 / 10)),
               std::max(sizeHint().height(), std::min(OpeningHeight, area.height() * 9 / 10)));
    }

    // 1. The folder the user analysed last, else the installation root, in the folder edit
    // (which sets the package folder).
    edFolder->setText(StartFolder());
    // setText emits no signal when the text stays the same, as with an empty start folder, so the
    // folder is set here in any case.
    FolderEdited(edFolder->text());
    // 2. The welcome page first; the wizard listens to the page holder.
    m_pages->SetActivePage(pgWelcome);
    m_pages->AddRouter(this);
    // The page was activated before the wizard became a router, so its button states are set by a
    // direct call.
    PageActivated(pgWelcome);
    // 3. A machine with an installation root and the registry base needs no welcome.
    const QString root = DeskClientSettings().GetInstallRoot();
    try {
        if (!root.isEmpty() && QDir(root).exists() &&
            TRegistry(HKEY_LOCAL_MACHINE).KeyExists(TDeskClientSettings::GetRegistryBase(0))) {
            pgWelcome->setEnabled(false);
            KeepTextsReadable(pgWelcome);
        }
    } catch (const Exception& e) {
        // The welcome page simply stays enabled then; an unreadable registry does not keep the
        // wizard from opening.
        qCWarning(lcInstaller).noquote() << "The registry base cannot be read:" << e.Message();
    }
}

TfmSetupWizard::~TfmSetupWizard() {
    // The holder goes with the child widgets, after this object has stopped being a router.
    m_pages->RemoveRouter(this);
    // The worker writes into the lines that ClearPackages destroys, so it has to be joined first.
    StopAnalysis();
    // The list widget and the image lists are still alive here, as child objects are deleted after
    // this body has run.
    ClearPackages();
    // Override cursors belong to the whole application, so the one set in closeEvent has to be
    // taken back when the window goes.
    if (m_waitCursor) QApplication::restoreOverrideCursor();
}

// ---------------------------------------------------------------- building

void TfmSetupWizard::BuildImages() {
    m_headerImages = new TCustomImageList(this, 32, 32);
    m_headerImages->Add(StyleImage(QStyle::SP_DesktopIcon, 32));
    m_smallImages = new TCustomImageList(this, 16, 16);
    m_largeImages = new TCustomImageList(this, 32, 32);
    const QStyle::StandardPixmap fixed[FixedImages] = {QStyle::SP_FileIcon, QStyle::SP_ComputerIcon,
                                                       QStyle::SP_DialogApplyButton, QStyle::SP_BrowserReload,
                                                       QStyle::SP_DriveHDIcon};
    // Each picture goes into both lists in the same turn, so one index serves the small and the
    // large picture.
    for (const QStyle::StandardPixmap which : fixed) {
        m_smallImages->Add(StyleImage(which, 16));
        m_largeImages->Add(StyleImage(which, 32));
    }
}

TQzHeadedPage* TfmSetupWizard::AddPage(const char* name, const QString& title, const QString& subtitle) {
    auto* page = new TQzHeadedPage;
    page->setObjectName(QString::fromLatin1(name));
    page->SetPageHolder(m_pages);
    page->SetCaption(title);
    page->Header().Title().SetText(title);
    page->Header().Subtitle().SetText(subtitle);
    // The header list holds a single picture, the desktop icon from BuildImages, which the pages
    // made here share.
    page->Header().SetImageIndex(0);
    return page;
}

void TfmSetupWizard::BuildPages() {
    // The pages are made in the order the wizard walks them. GoNext and GoBack search from the
    // active page's index, so a page created elsewhere in this method would change the walk.
    m_pages = new TQzPageHolder(this);
    m_pages->SetHeaderImages(m_headerImages);

    pgWelcome = AddPage("pgWelcome", QStringLiteral("VORNA Framework"),
                        QStringLiteral("Добро пожаловать в программу установки приложений"));
    auto* welcome = new QVBoxLayout(pgWelcome);
    auto* hello = new QLabel(QStringLiteral("Этот Мастер выполнит установку приложений на Ваш компьютер."));
    hello->setWordWrap(true);
    welcome->addWidget(hello);
    welcome->addStretch();

    pgRoot = AddPage("pgRoot", QStringLiteral("Параметры"), QStringLiteral("Параметры установки"));
    auto* root = new QVBoxLayout(pgRoot);
    root->addWidget(new QLabel(QStringLiteral("Укажите папку с файлами приложений (*.app)")));
    auto* folderRow = new QHBoxLayout;
    edFolder = new QLineEdit;
    edFolder->setObjectName(QStringLiteral("edFolder"));
    btnBrowse = new QToolButton;
    btnBrowse->setObjectName(QStringLiteral("btnBrowse"));
    btnBrowse->setText(QStringLiteral("..."));
    folderRow->addWidget(edFolder, 1);
    folderRow->addWidget(btnBrowse);
    root->addLayout(folderRow);
    chbSaveOldFiles = new QCheckBox(QStringLiteral("Сохранять файлы перед обновлением"));
    chbSaveOldFiles->setObjectName(QStringLiteral("chbSaveOldFiles"));
    chbSaveOldFiles->setChecked(true);
    root->addWidget(chbSaveOldFiles);
    root->addStretch();
    // Typing, browsing and the constructor's own setText all reach m_folder through this one
    // signal.
    connect(edFolder, &QLineEdit::textChanged, this, &TfmSetupWizard::FolderEdited);
    connect(btnBrowse, &QToolButton::clicked, this, &TfmSetupWizard::BrowseFolder);

    pgAnalysis = AddPage("pgAnalysis", QStringLiteral("Проверка приложений"), QString());
    auto* analysis = new QVBoxLayout(pgAnalysis);
    analysis->addWidget(new QLabel(QStringLiteral("Пожалуйста, ждите...")));
    pbAnalysis = new QProgressBar;
    pbAnalysis->setObjectName(QStringLiteral("pbAnalysis"));
    pbAnalysis->setTextVisible(false);
    analysis->addWidget(pbAnalysis);
    analysis->addStretch();

    pgList = AddPage("pgList", QStringLiteral("Приложения"),
                     QStringLiteral("Выберите приложения для установки и нажмите кнопку Далее"));
    // The stack shows either the label or the list; FillList picks one each time the page is
    // entered.
    m_listStack = new QStackedLayout(pgList);
    QStackedLayout* stack = m_listStack;
    lvPackages = new QTreeWidget;
    lvPackages->setObjectName(QStringLiteral("lvPackages"));
    lvPackages->setRootIsDecorated(false);
    lvPackages->setUniformRowHeights(true);
    lvPackages->setHeaderLabels({QStringLiteral("Наименование"), QStringLiteral("Примечание"),
                                 QStringLiteral("Заметки"), QStringLiteral("Имя файла")});
    lvPackages->setItemDelegate(new TGridLinesDelegate(lvPackages));
    {
        // A selected row reads the same whether the list has the focus or its row's button does
        // (the style's inactive selection may be as pale as the list's background).
        QPalette palette = lvPackages->palette();
        for (const auto role : {QPalette::Highlight, QPalette::HighlightedText})
            palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
        lvPackages->setPalette(palette);
    }
    lbNoPackages = new QLabel(SNoPackages);
    lbNoPackages->setObjectName(QStringLiteral("lbNoPackages"));
    lbNoPackages->setAlignment(Qt::AlignCenter);
    lbNoPackages->setWordWrap(true);
    stack->addWidget(lbNoPackages);
    stack->addWidget(lvPackages);
    // One menu serves all rows. PrepareActionMenu records the row in m_popupRow and sets the
    // items' states before the menu opens.
    pmActions = new QMenu(this);
    pmActions->setObjectName(QStringLiteral("pmActions"));
    auto* group = new QActionGroup(pmActions);
    const std::pair<QString, TAppSetupAction> items[] = {{SInstallAction, saInstall},
                                                         {QStringLiteral("Удалить"), saUninstall},
                                                         {QStringLiteral("Пропустить"), saIgnore}};
    for (const auto& [caption, action] : items) {
        QAction* item = pmActions->addAction(caption);
        item->setCheckable(true);
        // The action travels as item data, so PrepareActionMenu can match an item to the package's
        // action without relying on its caption, which changes.
        item->setData(int(action));
        group->addAction(item);
        // C++17 does not let a lambda capture a structured binding directly, hence the plain copy.
        const TAppSetupAction chosen = action;
        connect(item, &QAction::triggered, this, [this, chosen] { ChooseAction(m_popupRow, chosen); });
    }

    pgInstall = AddPage("pgInstall", SInstallTitle, SInstallingText);
    auto* install = new QVBoxLayout(pgInstall);
    auto* current = new QHBoxLayout;
    imPackage = new QLabel;
    imPackage->setObjectName(QStringLiteral("imPackage"));
    // The size of the pictures in the large image list, so the caption beside it does not move
    // from package to package.
    imPackage->setFixedSize(32, 32);
    lbPackage = new QLabel;
    lbPackage->setObjectName(QStringLiteral("lbPackage"));
    lbPackage->setWordWrap(true);
    current->addWidget(imPackage);
    current->addWidget(lbPackage, 1);
    install->addLayout(current);
    pbInstall = new QProgressBar;
    pbInstall->setObjectName(QStringLiteral("pbInstall"));
    // The progress callbacks report percentages and clamp them to this range.
    pbInstall->setRange(0, 100);
    install->addWidget(pbInstall);
    install->addStretch();

    pgFinish = AddPage("pgFinish", QStringLiteral("Завершение работы"), SInstalledText);
    auto* finish = new QVBoxLayout(pgFinish);
    tvFinish = new QTreeWidget;
    tvFinish->setObjectName(QStringLiteral("tvFinish"));
    tvFinish->setColumnCount(1);
    tvFinish->setHeaderHidden(true);
    tvFinish->setFocusPolicy(Qt::NoFocus);
    tvFinish->setSelectionMode(QAbstractItemView::NoSelection);
    finish->addWidget(tvFinish);
}

void TfmSetupWizard::BuildButtons() {
    m_buttons = new TQzButtonsPanel(this);
    m_buttons->setObjectName(QStringLiteral("pnlButtons"));
    m_buttons->SetButtonOffset(8);
    m_buttons->SetAutoWidth(true);
    TQzButtonItems& items = m_buttons->Buttons();
    items.BeginUpdate();
    items.Add()->SetCaption(QStringLiteral("<< Назад"));
    items.Add()->SetCaption(QStringLiteral("Далее >>"));
    items.Add()->SetCaption(QStringLiteral("Выход"));
    items.Items(bnBack)->SetVisible(false);
    // Enter presses Next until the finish page hands the default to the exit button.
    items.Items(bnNext)->SetDefault(true);
    items.EndUpdate();
    m_buttons->OnButtonClick = [this](QObject*, int index) { ButtonClicked(index); };
}

TQzButtonItem* TfmSetupWizard::BackButton() const {
    return m_buttons->Buttons().Items(bnBack);
}

TQzButtonItem* TfmSetupWizard::NextButton() const {
    return m_buttons->Buttons().Items(bnNext);
}

TQzButtonItem* TfmSetupWizard::ExitButton() const {
    return m_buttons->Buttons().Items(bnExit);
}

// ---------------------------------------------------------------- navigation

void TfmSetupWizard::ButtonClicked(int index) {
    switch (index) {
    case bnBack:
        GoBack();
        break;
    case bnNext:
        GoNext();
        break;
    case bnExit:
        // Goes through closeEvent, which may ask the user and keep the window open.
        close();
        break;
    default:
        break;
    }
}

void TfmSetupWizard::GoBack() {
    // The button's state is checked here too, so a call that does not come from a click cannot
    // move the wizard while an analysis or installation has the buttons disabled.
    if (!BackButton()->Visible() || !BackButton()->Enabled()) return;
    if (TCustomQzPage* page = m_pages->FindNextPage(m_pages->ActivePageIndex(), -1, true)) GoTo(page);
}

void TfmSetupWizard::GoNext() {
    if (!NextButton()->Visible() || !NextButton()->Enabled()) return;
    if (TCustomQzPage* page = m_pages->FindNextPage(m_pages->ActivePageIndex(), 1, true)) GoTo(page);
}

// Moves to a page and carries out the detour PageActivating asks for. Back from the list finds the
// analysis page, PageActivating refuses it and sets the flag, and once the refused switch has
// returned the wizard goes to the folder page instead. The flag is cleared beforehand, so a
// refusal left over from another switch cannot cause a detour.
void TfmSetupWizard::GoTo(TCustomQzPage* page) {
    m_refusedFromList = false;
    m_pages->SetActivePage(page);
    if (m_refusedFromList) {
        m_refusedFromList = false;
        m_pages->SetActivePage(pgRoot);
    }
}

void TfmSetupWizard::PageActivating(TCustomQzPage* currentPage, TCustomQzPage* newPage, bool& allow) {
    // The list goes back to the folder, never into a second analysis of the same folder.
    if (currentPage == pgList && newPage == pgAnalysis) {
        allow = false;
        m_refusedFromList = true;
    }
}

// Sets the buttons for the page and starts its work. The calls can nest: RunInstallation finishes
// the installation and activates the finish page itself before it returns here, so code placed
// after this chain would run with another page already showing.
void TfmSetupWizard::PageActivated(TCustomQzPage* page) {
    BackButton()->SetVisible(m_pages->IndexOfPage(page) != 0);
    if (page == pgWelcome || page == pgRoot) {
        // Back from the list with nothing chosen must not leave the wizard stuck here.
        NextButton()->SetEnabled(true);
        if (page == pgRoot) BackButton()->SetVisible(false);
    } else if (page == pgAnalysis) {
        // Returns as soon as the worker runs; AnalysisFinished turns to the list later.
        StartAnalysis();
    } else if (page == pgList) {
        FillList();
    } else if (page == pgInstall) {
        RunInstallation();
    } else if (page == pgFinish) {
        // There is no way back or on from here, so the exit button takes over the roles of default
        // and cancel button.
        BackButton()->SetVisible(false);
        NextButton()->SetVisible(false);
        ExitButton()->SetCaption(QStringLiteral("Готово"));
        ExitButton()->SetDefault(true);
        ExitButton()->SetCancel(true);
        CompleteFinishTree();
    }
}

// Keeps a trailing slash on m_folder, since the worker and TAppSetup build paths by plain joining:
// "/srv/apps" becomes "/srv/apps/", to which the file name is added. The text in the edit is left
// as typed.
void TfmSetupWizard::FolderEdited(const QString& text) {
    m_folder = text;
    if (!m_folder.endsWith(u'/')) m_folder += u'/';
}

// An empty setting, a folder that is gone and a settings file that cannot be read all lead to the
// installation root.
QString TfmSetupWizard::StartFolder() {
    try {
        TMemIniFile settings(DeskClientSettings().GetCommonFullPath(int(TDeskValue::UserIniFile)));
        const QString last = settings.ReadString(SettingsSection, PackageFolderKey, QString());
        if (!last.isEmpty() && QDir(last).exists()) return last;
    } catch (const std::exception& e) {
        qCWarning(lcInstaller).noquote() << "The last package folder cannot be read:" << ExceptionText(e);
    }
    return DeskClientSettings().GetInstallRoot();
}

void TfmSetupWizard::RememberFolder() {
    try {
        TMemIniFile settings(DeskClientSettings().GetCommonFullPath(int(TDeskValue::UserIniFile)));
        settings.WriteString(SettingsSection, PackageFolderKey, m_folder);
        // TMemIniFile keeps changes in memory, so without this call the folder would be lost when
        // the object goes.
        settings.UpdateFile();
    } catch (const std::exception& e) {
        // The wizard works on; the next start only offers the installation root again.
        qCWarning(lcInstaller).noquote() << "The package folder is not remembered:" << ExceptionText(e);
    }
}

void TfmSetupWizard::BrowseFolder() {
    QString folder = edFolder->text();
    // The variable carries the current folder in and the chosen one out. Setting the edit then
    // runs FolderEdited; when the dialog returns false nothing changes.
    if (BrowseForFolder(QStringLiteral("Укажите папку с файлами приложений (*.app)"), true, folder))
        edFolder->setText(folder);
}

// ---------------------------------------------------------------- analysis

void TfmSetupWizard::StartAnalysis() {
    // The order of the next steps matters. An older worker must be joined before its lines are
    // destroyed, and both lists must be complete before the new thread starts, because it holds
    // references to them and a later push_back could move lines it is reading.
    StopAnalysis();
    ClearPackages();
    RememberFolder();
    // Both buttons stay disabled while the worker runs. AnalysisFinished gives Back its state
    // again, and FillList decides about Next.
    BackButton()->SetEnabled(false);
    NextButton()->SetEnabled(false);
    {
        TWaitCursor wait;
        const QDir folder(m_folder);
        // With System, broken links are listed as well. Analyse finds no regular file behind them,
        // so they get a row with a reason instead of being passed over.
        const QDir::Filters filters = QDir::Files | QDir::Hidden | QDir::System;
        for (auto [lines, mask] : {std::pair{&m_updates, QStringLiteral("*.upd")},
                                   std::pair{&m_applications, QStringLiteral("*.app")}}) {
            // Name filters ignore case unless told otherwise, so "TOOLS.APP" matches "*.app".
            // Sorting is left out because FillList orders the rows by age.
            for (const QString& file : folder.entryList({mask}, filters, QDir::Unsorted)) {
                TPackageLine line;
                line.Name = file.trimmed().toUpper();
                line.File = file;
                lines->push_back(std::move(line));
            }
        }
    }
    const int total = int(m_updates.size() + m_applications.size());
    // One slot for each line over both lists, -1 until a picture is added: with two updates and
    // three applications, slot 3 is the second application.
    m_imageIndexes.assign(size_t(total), -1);
    m_analysisCount = 0;
    // A range of 0 to 0 would turn the bar into a busy indicator, so an empty folder gets 0 to 1.
    pbAnalysis->setRange(0, std::max(total, 1));
    pbAnalysis->setValue(0);

    // Signals from the worker are queued, so some can arrive after it was stopped. Each connection
    // keeps the number of its own analysis and drops them: if the first run has number 1, stopping
    // raises the counter to 2 and the next start to 3, and a late signal carrying 1 no longer
    // matches.
    const int generation = ++m_analysisGeneration;
    m_analysis = std::make_unique<TAnalysisThread>(m_folder, m_updates, m_applications);
    connect(
        m_analysis.get(), &TAnalysisThread::FileDone, this,
        [this, generation](int count, int line, bool kept, const QByteArray& large, const QByteArray& small) {
            if (generation == m_analysisGeneration) AnalysisFileDone(count, line, kept, large, small);
        });
    connect(m_analysis.get(), &TAnalysisThread::Finished, this, [this, generation] {
        if (generation == m_analysisGeneration) AnalysisFinished();
    });
    // The hook gets the worker before it runs, so it can set BeforeFile without racing the thread
    // that reads it.
    if (AnalysisStarting) AnalysisStarting(*m_analysis);
    m_analysis->start();
}

void TfmSetupWizard::AnalysisFileDone(int count, int line, bool kept, const QByteArray& largeIcon,
                                      const QByteArray& smallIcon) {
    m_analysisCount = count;
    pbAnalysis->setValue(count);
    // A name without a package leaves its slot at -1. The first kept package gets place 5, right
    // behind the fixed pictures.
    if (!kept || line < 0 || size_t(line) >= m_imageIndexes.size()) return;
    // Both pictures go in together, so a package has the same place in both lists.
    m_imageIndexes[size_t(line)] = m_smallImages->Add(PackageImage(smallIcon, *m_smallImages));
    m_largeImages->Add(PackageImage(largeIcon, *m_largeImages));
}

void TfmSetupWizard::AnalysisFinished() {
    // Finished is emitted from within run(), so the thread may still be on its way out. The join
    // ensures it has ended before the object is deleted and its lines are used here.
    m_analysis->wait();
    // An empty pointer means no analysis is running: closeEvent no longer counts one as busy, and
    // StopAnalysis has nothing to cancel.
    m_analysis.reset();
    // Counts over both lists in the order the worker walked them, so it matches the line numbers
    // FileDone reported.
    size_t index = 0;
    for (TPackageLines* lines : {&m_updates, &m_applications})
        for (TPackageLine& line : *lines) {
            if (line.Package) line.Package->SetImageIndex(m_imageIndexes[index]);
            ++index;
        }
    // Next is left alone, because entering the list page enables it only when some package has an
    // action.
    BackButton()->SetEnabled(true);
    m_pages->SetActivePage(pgList);
}

void TfmSetupWizard::StopAnalysis() {
    if (!m_analysis) return;
    m_analysis->Cancel();
    // Cancelling takes effect between two files, so this can block the window for as long as one
    // package takes to read. The worker cannot be stuck waiting for the window meanwhile, since
    // its signals are queued.
    m_analysis->wait();
    m_analysis.reset();
    // Whatever the worker still queued belongs to an analysis that is over.
    ++m_analysisGeneration;
    qCInfo(lcInstaller) << "Analysis cancelled after" << m_analysisCount << "files";
}

// Drops the rows and the skipped registrations before the lists that own the packages, so no
// pointer to a destroyed package is left in them. It must not run while a worker is still using
// the lines.
void TfmSetupWizard::ClearPackages() {
    lvPackages->clear();
    m_rows.clear();
    m_skippedRegistrations.clear();
    m_updates.clear();
    m_applications.clear();
    m_imageIndexes.clear();
    // Deleting from the end leaves the fixed pictures at places 0 to 4, where TFixedImage expects
    // them.
    for (TCustomImageList* list : {m_smallImages, m_largeImages})
        while (list->Count() > FixedImages)
            list->Delete(list->Count() - 1);
}

// ---------------------------------------------------------------- the package list

void TfmSetupWizard::FillList() {
    // The rows are rebuilt from the lines on each visit to the page. The actions live in the
    // packages, so choices made earlier survive this.
    lvPackages->clear();
    m_rows.clear();
    for (TPackageLines* lines : {&m_updates, &m_applications})
        for (TPackageLine& line : *lines)
            if (line.Package || !line.Problem.isEmpty()) m_rows.push_back(&line);
    // Older files first.
    const auto age = [](const TPackageLine* line) {
        // Widened to 64 bits because the comparison subtracts two ages, and 2147483647 minus -1
        // would overflow 32 bits.
        return qint64(line->Package ? line->Package->FileAge() : line->Age);
    };
    // The sort is stable, so files of equal age keep their order, with updates ahead of
    // applications.
    std::stable_sort(m_rows.begin(), m_rows.end(),
                     [&age](const TPackageLine* a, const TPackageLine* b) { return age(a) - age(b) < 0; });
    for (int row = 0; row < RowCount(); ++row) {
        // Damaged files get an item too, which keeps the item's index equal to the index in
        // m_rows; ShowRow depends on that.
        auto* item = new QTreeWidgetItem(lvPackages);
        if (!RowPackage(row)) {
            ShowRow(row);
            continue;
        }
        auto* check = new QToolButton;
        check->setObjectName(QStringLiteral("btnCheck%1").arg(row));
        check->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        check->setAutoRaise(true);
        // The item's own caption lies under the button and would show through an unfilled
        // background.
        check->setAutoFillBackground(true);
        check->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        lvPackages->setItemWidget(item, clCaption, check);
        // The row number can be captured by value, since FillList clears the buttons together with
        // the rows they refer to.
        connect(check, &QToolButton::clicked, this, [this, row] { ShowActionMenu(row); });
        ShowRow(row);
    }
    // The panel text behind the list shows when it has no rows.
    m_listStack->setCurrentWidget(m_rows.empty() ? static_cast<QWidget*>(lbNoPackages) : lvPackages);
    // The widths come from the cell contents, so this has to wait until all rows have their texts.
    FitColumns();
    UpdateNextEnabled();
}

void TfmSetupWizard::FitColumns() {
    for (int column = 0; column < lvPackages->columnCount(); ++column)
        lvPackages->resizeColumnToContents(column);
    // "Заметки" says what happens to each file, and why a damaged one is left: it stays in sight,
    // "Примечание" gives way (its whole text in its tool tip).
    const int room = lvPackages->viewport()->width() - lvPackages->columnWidth(clCaption) -
                     lvPackages->columnWidth(clStatus);
    if (lvPackages->columnWidth(clHint) > room)
        lvPackages->setColumnWidth(clHint, std::max(room, LeastHintWidth));
}

// Brings one row in line with its package, both when FillList creates it and after ChooseAction
// changes it. Fonts and colours are set for each action and not just for the special ones, so a
// row that goes back from removal to ignore loses its strike-out and its colour.
void TfmSetupWizard::ShowRow(int row) {
    TPackageLine& line = *m_rows.at(size_t(row));
    QTreeWidgetItem* item = lvPackages->topLevelItem(row);
    if (!item) return;
    if (!line.Package) {
        // A damaged file: named, with its reason, on a background of its own, nothing to choose.
        item->setText(clCaption, SDamagedPackage);
        item->setIcon(clCaption, QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning));
        item->setText(clStatus, line.Problem);
        item->setText(clFileName, line.Name);
        item->setToolTip(clStatus, line.Problem);
        for (const int column : {clCaption, clHint, clFileName})
            item->setForeground(column, DamagedText);
        for (int column = 0; column < lvPackages->columnCount(); ++column)
            item->setBackground(column, DamagedBackground);
        QFont status = lvPackages->font();
        status.setItalic(true);
        item->setFont(clStatus, status);
        item->setForeground(clStatus, Maroon);
        return;
    }
    TAppSetup& package = *line.Package;
    const QImage icon = m_smallImages->Image(package.ImageIndex());
    item->setText(clCaption, package.GetCaption());
    item->setIcon(clCaption, QIcon(QPixmap::fromImage(icon)));
    item->setText(clHint, package.GetHint());
    item->setToolTip(clHint, package.GetHint());
    // StatusText looks into the registry again, so this also picks up a package recorded since the
    // last refresh.
    item->setText(clStatus, package.StatusText());
    item->setText(clFileName, line.Name);

    QFont font = lvPackages->font();
    font.setBold(package.Action() == saInstall);
    font.setStrikeOut(package.Action() == saUninstall);
    const QColor color =
        package.Action() == saUninstall ? Maroon : lvPackages->palette().color(QPalette::Text);
    for (const int column : {clCaption, clHint}) {
        item->setFont(column, font);
        item->setForeground(column, color);
    }
    QFont status = lvPackages->font();
    status.setItalic(true);
    item->setFont(clStatus, status);
    item->setForeground(clStatus, Navy);
    item->setFont(clFileName, lvPackages->font());

    // The button covers the caption cell, so it has to repeat the text, icon, font and colour. It
    // takes its text colour from the palette, where the item uses its foreground.
    if (auto* check = qobject_cast<QToolButton*>(lvPackages->itemWidget(item, clCaption))) {
        check->setText(package.GetCaption());
        check->setIcon(QIcon(QPixmap::fromImage(icon)));
        check->setFont(font);
        QPalette palette = check->palette();
        palette.setColor(QPalette::ButtonText, color);
        check->setPalette(palette);
    }
}

// Damaged rows have no package and count as nothing chosen. Next in the list and the question on
// closing both depend on this.
bool TfmSetupWizard::AnyAction() const {
    return std::any_of(m_rows.begin(), m_rows.end(), [](const TPackageLine* line) {
        return line->Package && line->Package->Action() != saIgnore;
    });
}

void TfmSetupWizard::UpdateNextEnabled() {
    NextButton()->SetEnabled(AnyAction());
}

void TfmSetupWizard::PrepareActionMenu(int row) {
    // The menu items know their action but not their row, so their handlers read it from here.
    m_popupRow = row;
    TAppSetup* package = RowPackage(row);
    if (!package) return;
    const bool installed = package->Installed();
    for (QAction* item : pmActions->actions()) {
        const auto action = TAppSetupAction(item->data().toInt());
        // setChecked does not emit triggered, so preparing the menu cannot choose an action by
        // itself.
        item->setChecked(action == package->Action());
        // Removal is offered only for a package the registry records; the other two actions stay
        // available.
        item->setEnabled(action != saUninstall || installed);
        // A package of the site's own catalog replaces it: it updates.
        if (action == saInstall) item->setText(package->UpdatesSite() ? SUpdateAction : SInstallAction);
    }
}

void TfmSetupWizard::ShowActionMenu(int row) {
    if (row < 0 || row >= RowCount() || !RowPackage(row)) return;
    PrepareActionMenu(row);
    QWidget* check = lvPackages->itemWidget(lvPackages->topLevelItem(row), clCaption);
    // The menu opens below the row's button, or at the mouse pointer when the row has none.
    const QPoint at = check ? check->mapToGlobal(QPoint(0, check->height())) : QCursor::pos();
    // popup returns at once and the choice comes later through triggered, which is why the row is
    // kept in a member.
    pmActions->popup(at);
}

void TfmSetupWizard::ChooseAction(int row, TAppSetupAction action) {
    if (row < 0 || row >= RowCount() || !RowPackage(row)) return;
    // The package holds the choice; the list, RunInstallation and CompleteFinishTree all read it
    // from there.
    RowPackage(row)->SetAction(action);
    ShowRow(row);
    UpdateNextEnabled();
}

// ---------------------------------------------------------------- installation

void TfmSetupWizard::RunInstallation() {
    // The whole installation runs inside this call on the window's thread, while the progress
    // callbacks process events. Enabled buttons would let a click change the page in the middle of
    // it.
    BackButton()->SetEnabled(false);
    NextButton()->SetEnabled(false);
    const bool installs = std::any_of(m_rows.begin(), m_rows.end(), [](const TPackageLine* line) {
        return line->Package && line->Package->Action() == saInstall;
    });
    // The page says what is being done: a removal alone is no installation.
    pgInstall->Header().Title().SetText(installs ? SInstallTitle : SRemoveTitle);
    pgInstall->Header().Subtitle().SetText(installs ? SInstallingText : SRemovingText);
    // These two belong to one run: they decide the finish page's text, and m_refused also keeps
    // packages out of its tree.
    m_refused.clear();
    m_removed = 0;
    m_installing = true;
    // The packages are handled in the order of the rows, so a newer file is applied after an older
    // one.
    for (TPackageLine* line : m_rows) {
        // closeEvent can set this while a callback processes events. The current package ends
        // first, then the remaining ones are left alone.
        if (m_closing) break;
        if (!line->Package) continue;
        TAppSetup& package = *line->Package;
        // Gives closeEvent the package whose operation it has to abort.
        m_current = &package;
        if (package.Action() == saInstall)
            InstallPackage(package);
        else if (package.Action() == saUninstall)
            RemovePackage(package);
    }
    m_current = nullptr;
    m_installing = false;
    // The window is closing, so the finish page is neither filled nor shown.
    if (m_closing) return;
    const bool installed = std::any_of(m_rows.begin(), m_rows.end(), [this](const TPackageLine* line) {
        return line->Package && line->Package->Action() == saInstall &&
               !m_refused.contains(line->Package.get());
    });
    // When the only chosen package was refused and nothing was removed, the text says that nothing
    // was done.
    pgFinish->Header().Subtitle().SetText(installed && m_removed > 0 ? SInstalledAndRemovedText
                                          : installed                ? SInstalledText
                                          : m_removed > 0            ? SRemovedText
                                                                     : SNothingDoneText);
    // Activating the page runs CompleteFinishTree before this call returns, so the refusals must
    // be complete by now.
    m_pages->SetActivePage(pgFinish);
    NextButton()->SetEnabled(true);
}

void TfmSetupWizard::InstallPackage(TAppSetup& package) {
    const QString hint = package.GetHint();
    lbPackage->setText(package.GetCaption() +
                       (hint.isEmpty() ? QString() : QStringLiteral(" (") + hint + u')'));
    imPackage->clear();
    imPackage->setPixmap(QPixmap::fromImage(m_largeImages->Image(package.ImageIndex())));
    pbInstall->setValue(0);
    package.SetSaveOldFiles(chbSaveOldFiles->isChecked());
    package.OnProgress = [this](TQzAppContents*, int percent) {
        // QProgressBar ignores a value outside its range, so 101 would leave the bar where it was;
        // clamped, it shows as 100.
        pbInstall->setValue(std::clamp(percent, 0, 100));
        // Lets the window repaint and a close request arrive while the extraction is busy.
        QCoreApplication::processEvents();
    };
    package.OnProgressRegFile = [this](TQzAppContents*, const QString& text, int percent) {
        pbInstall->setValue(std::clamp(percent, 0, 100));
        // An empty text moves the bar only and leaves the last name standing.
        if (!text.isEmpty())
            lbPackage->setText(QStringLiteral("Зарегистрирован ") + text + QStringLiteral("..."));
        QCoreApplication::processEvents();
    };
    // Registration of libraries and type libraries does not exist here: each one is named as
    // skipped in the finish tree.
    m_skippedRegistrations.push_back({&package, {}});
    // The callback keeps an index and no pointer, because entries added for later packages can
    // move the vector's contents.
    const size_t slot = m_skippedRegistrations.size() - 1;
    package.OnRegFileError = [this, slot](TQzAppContents*, const QString& fileName, const QString& message) {
        qCInfo(lcInstaller).noquote() << "Registration skipped:" << fileName << "-" << message;
        // The package keeps this callback after the installation, so the slot is checked in case
        // the vector has been cleared.
        if (slot < m_skippedRegistrations.size()) m_skippedRegistrations[slot].second << message;
    };
    // Asked before the extraction starts, so a refused package has had none of its files
    // extracted. Recording it keeps the package out of the finish tree and the summary.
    if (!MayInstall(package)) {
        m_refused.insert(&package);
        return;
    }
    try {
        package.ExtractFiles(package.FilePath(), nullptr, QString());
    } catch (const EAbort&) {
        // A stopped extraction is no failure to report to the user, so it goes to the log without
        // a message.
        qCInfo(lcInstaller).noquote() << "Installation stopped:" << package.FilePath();
        return;
    } catch (const std::exception& e) {
        qCWarning(lcInstaller).noquote()
            << "Package not installed:" << package.FilePath() << "-" << ExceptionText(e);
        // The message names just the file; the cause is in the log line above.
        ErrorMsg(QStringLiteral("Ошибка чтения файла ") + QFileInfo(package.FilePath()).fileName() + u'!');
        // Without its files in place the package must not reach the settings and registry steps
        // below.
        return;
    }
    TWaitCursor wait;
    try {
        package.UpdateIniFiles();
        // Both steps share one try block, so a failure in UpdateIniFiles skips the registry as
        // well. The registry is touched only when the package's options ask for it.
        if (package.GetInstallOptions() & ioUpdateAppInfo) package.UpdateRegistry();
    } catch (const std::exception& e) {
        qCWarning(lcInstaller).noquote()
            << "Package settings not updated:" << package.FilePath() << "-" << ExceptionText(e);
        ErrorMsg(ExceptionText(e));
    }
}

void TfmSetupWizard::RemovePackage(TAppSetup& package) {
    lbPackage->setText(package.GetCaption());
    imPackage->setPixmap(QPixmap::fromImage(m_largeImages->Image(package.ImageIndex())));
    pbInstall->setValue(0);
    package.OnProgress = [this](TQzAppContents*, int percent) {
        pbInstall->setValue(std::clamp(percent, 0, 100));
        // Events are processed during a removal too, so a close request can stop it through
        // m_current.
        QCoreApplication::processEvents();
    };
    try {
        package.Remove(true, true, false);
    } catch (const std::exception& e) {
        qCWarning(lcInstaller).noquote()
            << "Package not removed:" << package.FilePath() << "-" << ExceptionText(e);
        ErrorMsg(ExceptionText(e));
        // Leaves before the finish tree and the counter are touched, so a failed removal is not
        // listed as done.
        return;
    }
    // Finds the package's line again to show the file name in the upper-case form of the list; the
    // name on disk stands in if there is no such line.
    const auto line = std::find_if(m_rows.begin(), m_rows.end(), [&package](const TPackageLine* l) {
        return l->Package.get() == &package;
    });
    const QString fileName = line != m_rows.end() ? (*line)->Name : package.FileName();
    m_finishTree->AddChild(Group(SRemovedGroup),
                           package.GetCaption() + QStringLiteral(" (") + fileName + u')');
    // RunInstallation picks the finish page's summary by this count.
    ++m_removed;
}

bool TfmSetupWizard::MayInstall(TAppSetup& package) {
    // Only %1 is filled here; each refusal below fills %2 with its own reason.
    const QString refused = QStringLiteral("Приложение «%1» не установлено: %2.").arg(package.GetCaption());
    try {
        // The catalog check applies to applications; an update goes straight on to the comparison
        // of files.
        if (package.GetInstallType() == itInstall) {
            // Which file is the site's catalog, and whether a console edits it now.
            const QString catalog = package.SiteCatalogPath();
            if (TCatalogEditMark::HeldElsewhere(catalog)) {
                qCInfo(lcInstaller).noquote() << "Catalog being edited:" << catalog;
                ErrorMsg(refused.arg(CatalogBeingEditedText(QFileInfo(catalog).fileName())));
                return false;
            }
        }
    } catch (const std::exception& e) {
        // If it cannot be settled which catalog is meant or whether it is being edited, the
        // package is refused.
        qCWarning(lcInstaller).noquote()
            << "Package refused:" << package.FilePath() << "-" << ExceptionText(e);
        ErrorMsg(refused.arg(ExceptionText(e)));
        return false;
    }
    QStringList newer;
    // Unlike the check above, a failure here does not refuse the package: the list stays empty and
    // the method returns true.
    try {
        newer = package.NewerSiteFiles(package.FilePath());
    } catch (const std::exception& e) {
        // An entry that cannot be placed: the extraction refuses the package and says so.
        qCInfo(lcInstaller).noquote() << "Newer files not compared:" << package.FilePath() << "-"
                                      << ExceptionText(e);
    }
    if (newer.isEmpty()) return true;
    // Work newer than the package's copy is replaced only when the user says so.
    const QString question =
        QStringLiteral("На этом компьютере есть файлы новее, чем их копии в дистрибутиве «%1»:\n"
                       "%2\nЗаменить их копиями из дистрибутива?%3")
            .arg(package.GetCaption(), newer.join(u'\n'),
                 chbSaveOldFiles->isChecked() ? QStringLiteral("\n(Заменяемые файлы будут сохранены в папке "
                                                               "Update установки.)")
                                              : QString());
    // No is the preset answer, so a quick Enter keeps the newer files.
    if (YesNoMsg(question, btNo)) return true;
    qCInfo(lcInstaller).noquote() << "Newer files kept, package skipped:" << package.FilePath();
    return false;
}

// ---------------------------------------------------------------- the finish tree

TQzTextNode* TfmSetupWizard::Group(const QString& text) {
    // Looks among the top-level nodes for one with this text and adds it when there is none. A
    // heading therefore appears once however many packages it covers, and not at all when nobody
    // asks for it.
    for (TCustomQzNode* node = m_finishTree->GetFirstChild(nullptr); node; node = node->GetNextSibling())
        if (auto* group = dynamic_cast<TQzTextNode*>(node); group && group->GetText() == text) return group;
    return m_finishTree->AddChild(nullptr, text);
}

void TfmSetupWizard::CompleteFinishTree() {
    // Adds the installed packages; the removed ones were entered by RemovePackage during the run.
    for (TPackageLine* line : m_rows) {
        if (!line->Package) continue;
        TAppSetup& package = *line->Package;
        if (package.Action() != saInstall || m_refused.contains(&package)) continue;
        TQzTextNode* group = Group(SInstalledGroup);
        if (TCustomQzNode* installed = package.InstalledTree().GetFirstChild(nullptr)) {
            // The skipped registrations are added to this copy, so the package's own tree, which
            // SaveInstalledTree handles below, does not receive them.
            TCustomQzNode* copy = m_finishTree->CopyTo(installed, group, naAddChild, true);
            for (const auto& [owner, messages] : m_skippedRegistrations) {
                if (owner != &package) continue;
                // Messages go below the folder of registered files, or directly below the package
                // when it has no such folder.
                TCustomQzNode* folder = copy;
                for (TCustomQzNode* child = copy->GetFirstChild(); child; child = child->GetNextSibling())
                    if (auto* f = dynamic_cast<TQzAppFolder*>(child); f && f->GetFolderType() == aftRegFiles)
                        folder = f;
                auto* parent = dynamic_cast<TQzTextNode*>(folder);
                for (const QString& message : messages)
                    if (parent) m_finishTree->AddChild(parent, message);
            }
        }
        try {
            package.SaveInstalledTree();
        } catch (const std::exception& e) {
            // The finish page is shown all the same, and the failure is found in the log only.
            qCWarning(lcInstaller).noquote()
                << "Installed tree not saved:" << package.FilePath() << "-" << ExceptionText(e);
        }
    }
    ShowFinishTree();
}

// Gives the place of a node's picture in the small image list, or -1 for a node that is shown
// without one, such as a plain text node.
int TfmSetupWizard::FolderImage(const TCustomQzNode& node) const {
    const auto* folder = dynamic_cast<const TQzAppFolder*>(&node);
    if (!folder) return -1;
    switch (folder->GetFolderType()) {
    case aftRoot:
        // A root folder stands for a whole package, so it takes the icon of the row whose package
        // has the same catalog ID.
        for (const TPackageLine* line : m_rows)
            if (line->Package && line->Package->GetID() == folder->GetCatalogID())
                return line->Package->ImageIndex();
        return -1;
    case aftApplication:
        return fiApplication;
    case aftRegFiles:
        return fiRegistered;
    case aftModFiles:
        return fiModified;
    case aftDatabase:
        return fiDatabase;
    case aftInstFiles:
    case aftUpdFiles:
        return fiFiles;
    default:
        return -1;
    }
}

void TfmSetupWizard::ShowFinishTree() {
    tvFinish->clear();
    // A std::function, because the lambda has to call itself for the children. The kind found for
    // the heading is passed down unchanged.
    const std::function<void(TCustomQzNode*, QTreeWidgetItem*, int)> add =
        [&](TCustomQzNode* node, QTreeWidgetItem* parent, int kind) {
            auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tvFinish);
            const auto* text = dynamic_cast<const TQzTextNode*>(node);
            item->setText(0, text ? text->GetText() : QString());
            QFont font = tvFinish->font();
            if (!parent) font.setUnderline(true);
            // True for the nodes directly below a heading, which are the packages: bold when
            // installed, italic when removed. Deeper nodes keep the plain font.
            if (parent && !parent->parent()) {
                font.setBold(kind == 1);
                font.setItalic(kind == 2);
            }
            item->setFont(0, font);
            if (const int image = FolderImage(*node); image >= 0)
                item->setIcon(0, QIcon(QPixmap::fromImage(m_smallImages->Image(image))));
            for (TCustomQzNode* child = node->GetFirstChild(); child; child = child->GetNextSibling())
                add(child, item, kind);
        };
    for (TCustomQzNode* node = m_finishTree->GetFirstChild(nullptr); node; node = node->GetNextSibling()) {
        const auto* group = dynamic_cast<const TQzTextNode*>(node);
        // 1 stands for the installed packages, 2 for the removed ones and 0 for any other heading.
        const int kind = group && group->GetText() == SInstalledGroup ? 1
                         : group && group->GetText() == SRemovedGroup ? 2
                                                                      : 0;
        add(node, nullptr, kind);
    }
    // Only the headings are opened, so the packages are visible at once with their details folded
    // away.
    for (int i = 0; i < tvFinish->topLevelItemCount(); ++i)
        tvFinish->topLevelItem(i)->setExpanded(true);
}

// ---------------------------------------------------------------- closing

void TfmSetupWizard::CloseWithoutQuestions() {
    // Cleared before close(), because closeEvent runs within that call and reads it there.
    m_askOnClose = false;
    close();
}

void TfmSetupWizard::closeEvent(QCloseEvent* event) {
    TCustomQzPage* page = m_pages->ActivePage();
    // Taken before StopAnalysis below resets m_analysis. The two members cover work that is still
    // going on whatever page is showing.
    const bool busy = page == pgAnalysis || page == pgInstall || m_analysis || m_installing;
    if (m_askOnClose) {
        if (busy) {
            // The worker can finish while the question is open, so StopAnalysis below has to cope
            // with an analysis that is already gone.
            if (!WarningYesNoMsg(ExitQuestion(), btNo)) {
                event->ignore();
                return;
            }
        } else if (page != pgFinish && AnyAction()) {
            // Nothing is running here, but the actions chosen in the list would be lost. On the
            // finish page they have been carried out, so no question is needed.
            if (!ConfirmMsg(QStringLiteral("Выйти из программы?"), btNo)) {
                event->ignore();
                return;
            }
        }
    }
    // The worker stops and is joined here; what it used is freed with the window.
    StopAnalysis();
    // This event was delivered from a progress callback, so RunInstallation is still on the call
    // stack. Here the end is only requested; its loop sees the flag once the current package has
    // returned.
    if (m_installing) {
        m_closing = true;
        if (m_current) m_current->AbortCurrentOperation();
    }
    // The window can receive more than one close event, and override cursors stack up. The flag
    // keeps it to one, matching the single restore in the destructor.
    if (!m_waitCursor) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m_waitCursor = true;
    }
    // Closing the last window ends the event loop in RunInstaller; the window object itself is
    // destroyed after that.
    event->accept();
}
