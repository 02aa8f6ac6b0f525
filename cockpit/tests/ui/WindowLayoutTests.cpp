// Every dialog and main window of the console's libraries and of the server, opened on a screen
// of 1024x768 and of 1600x1000: none may leave its screen, clip a control, or cut a label's or a
// button's text (support/WindowLayoutCheck.h says what is looked at). Each screen size runs in a
// copy of this program whose offscreen platform has one screen of that size; the windows are a
// table, so that a new window joins by one line.

#include "dataclient/CredentialsLogin.h"
#include "dataclient/LoginService.h"
#include "support/ClosedPort.h"
#include "support/LayoutFileScope.h"
#include "support/ServersFixture.h"
#include "support/WindowLayoutCheck.h"

#include <AddToFavoritesDialog.h>
#include <Cockpit.h>
#include <ContentsPane.h>
#include <DocNodePropsDialog.h>
#include <DropConfirmDialog.h>
#include <HelpViewer.h>
#include <OrganizeTreeDialog.h>
#include <SmallWindows.h>
#include <Splash.h>

#include <QzScktForm.h>
#include <ServerWindowCommands.h>
#include <fmServer.h>
#include <frmAbout.h>
#include <frmAppSetup.h>
#include <frmImpLoad.h>

#include <catalog/QzContentNodes.h>
#include <catalog/QzContents.h>
#include <catalog/QzContentsRoot.h>
#include <catalogui/ContentsFormSettings.h>
#include <catalogui/DBConnectionDlg.h>
#include <catalogui/QzSelectFromTreeDlg.h>
#include <catalogui/fmCParam.h>
#include <catalogui/fmEditDBList.h>
#include <catalogui/fmUserDialog.h>
#include <catalogui/frAppServers.h>
#include <catalogui/frDBIni.h>
#include <catalogui/frmContentsProps.h>
#include <catalogui/frmEditModule.h>
#include <catalogui/frmLinkedItemProps.h>
#include <catalogui/frmParamType.h>
#include <catalogui/frmPrepareContents.h>
#include <catalogui/frmTableNodePermissions.h>
#include <clientkit/QzFilterDialog.h>
#include <clientkit/SpeedForm.h>
#include <clientkit/fmActionShortcuts.h>
#include <clientkit/fmChangeShortCut.h>
#include <corelib/QzIniFiles.h>
#include <corelib/QzParams.h>
#include <coreui/QzBrowseFolder.h>
#include <coreui/QzDialogs.h>
#include <coreui/QzProgressFrm.h>
#include <coreui/QzRecErrDlg.h>
#include <coreui/QzWinControlDlg.h>
#include <ctrlkit/QzEnterParams.h>
#include <widgets/FilterBuilder.h>
#include <widgets/FilterBuilderDialog.h>
#include <ctrlkit/QzSetupFields.h>
#include <ctrlkit/QzSetupGridColors.h>
#include <ctrlkit/frmParamPropsUnit.h>
#include <modkit/fmAppBase.h>
#include <modkit/fmFormBase.h>
#include <modkit/frmDBGridBaseFormUnit.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The layout check runs in two processes. The parent test writes a screen description for each
// size, then starts this same program with the offscreen platform, the size in this variable and a
// filter that picks the one test meant for the copy. That test walks the table of window cases,
// where each entry builds its window, has it checked and returns the problems found as text. The
// parent judges the copy by how it exits and prints its output on failure. A separate test feeds
// the checker a deliberately broken window, to prove that an empty list means something.
const char* const ScreenVariable = "VORNA_LAYOUT_SCREEN";

QString S(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// A window opened by its case, checked, then closed with it.
QStringList Shown(std::unique_ptr<QWidget> window) {
    return CheckWindowLayout(window.get());
}

// What the main window's menu calls, unused here.
class IdleCommands : public IServerWindowCommands {
public:
    void RestoreWindow() override {}
    void ShowAbout() override {}
    void ShowConnections() override {}
    void MinimizeApplication() override {}
    void Terminate() override {}
};

// A catalog with a folder and a document, for the dialogs that show one.
struct SmallCatalog {
    // The two pointers below lead into this tree and are not deleted here, so they are good only
    // while the catalog lives.
    TQzContents contents;
    TCustomQzContentNode* folder;
    TCustomQzContentNode* document;
    SmallCatalog() {
        TQzContentsRootNode* root = contents.GetRootNode();
        folder = root->AddFolder(nullptr, S("Справочники"), QString());
        document = root->AddModule(folder, S("Остатки товаров на складах"), QString(), drmMDIChild);
    }
};

// The name goes in front of each reported problem. An empty list from open means that the window
// fits.
struct TWindowCase {
    const char* name;
    // A function and not a ready window, so building the table creates no widgets. Each window
    // comes into being on its turn and is gone before the next.
    std::function<QStringList()> open;
};

// The console's main window with its catalog pane, offline (its server cannot be reached), and
// the windows it opens itself.
QStringList ConsoleWindows() {
    LayoutFileScope layout;
    TServersFile servers;
    // The section name is what the /server= argument of the main window refers to below, so the
    // two must stay the same.
    servers.Write(
        {S("[Закрыт]"), S("ConnectionType=2"), S("Host=localhost"), S("Port=%1").arg(ClosedPort())});
    // The login service is global: it is set before the main window starts and cleared only after
    // the inner block has destroyed that window.
    SetLoginService(std::make_shared<TCredentialsLogin>(S("ivanova"), S("пароль")));
    QStringList problems;
    {
        TCockpit cockpit(nullptr, {S("Cockpit"), S("/server=Закрыт")});
        cockpit.Start();
        // The catalog pane docked at the left side, then floating on its own.
        ContentsFormSettings().SetPlaceType(ptLeftSide);
        cockpit.SetContentsVisible(true);
        // These problems carry no prefix of their own, because the table entry already names
        // TCockpit. The other windows opened here add theirs, as in "TCockpit: TfrmSettings: ...".
        problems << CheckWindowLayout(&cockpit);
        ContentsFormSettings().SetPlaceType(ptStayOnTop);
        // Docked, the pane is part of the main window and was looked at with it. It gets a check
        // of its own only when it really is a top-level window.
        if (QWidget* panel = cockpit.ContentsPane()->DocPanel(); panel && panel->isWindow())
            for (const QString& problem : CheckWindowLayout(panel))
                problems << S("TfrmContents: ") + problem;
        // The call returns only when the dialog closes, so it is handed over as a function and the
        // check is made while the dialog is open.
        for (const QString& problem : CheckModalWindowLayout([&] { cockpit.ShowSettingsDialog(nullptr, 0); }))
            problems << S("TfrmSettings: ") + problem;
        for (const QString& problem : CheckModalWindowLayout([&] { ShowAboutBox(cockpit.windowTitle()); }))
            problems << S("TfrmAbout: ") + problem;
    }
    SetLoginService(nullptr);
    return problems;
}

// The table is built on the first call and kept. An entry takes one of three forms: Shown for a
// window that can simply be constructed, CheckModalWindowLayout for one that runs its own modal
// loop, and a body written out for one that needs data around it or its own way of showing and
// closing.
const std::vector<TWindowCase>& WindowCases() {
    static const std::vector<TWindowCase> cases = {
        // cockpit
        {"TCockpit", ConsoleWindows},
        {"THelpViewer",
         [] {
             // Declared first, so the page stays on disk until the viewer that shows it has been
             // deleted.
             QTemporaryDir folder;
             QFile page(folder.filePath(S("Cockpit.html")));
             page.open(QIODevice::WriteOnly);
             page.write("<html><body><h1>VORNA Консоль</h1><p>Справка консоли.</p></body></html>");
             page.close();
             QPointer<THelpViewer> viewer = THelpViewer::Show(QUrl::fromLocalFile(page.fileName()));
             QStringList problems = CheckWindowLayout(viewer);
             // Deleted at once instead of closed, since closing leaves the deletion to an event
             // loop. A viewer left alive would be handed out again by the next Show.
             delete viewer.data();
             return problems;
         }},
        {"TfrmAddToFavorities",
         [] {
             // The dialog is given this tree by reference. It is moved into Shown and destroyed
             // there, so the tree outlives it.
             TQzContents favorites;
             auto dialog = std::make_unique<TfrmAddToFavorities>();
             dialog->Prepare(S("Остатки товаров на складах"), favorites, nullptr);
             return Shown(std::move(dialog));
         }},
        {"TfrmOrganizeTree", [] { return Shown(std::make_unique<TfrmOrganizeTree>()); }},
        {"TfrmDocNodeProps", [] { return Shown(std::make_unique<TfrmDocNodeProps>()); }},
        {"TfmDropConfirmDialog",
         [] { return Shown(std::make_unique<TfmDropConfirmDialog>(S("Справочники и документы склада"))); }},
        {"TfrmShowHint",
         [] {
             return Shown(std::make_unique<TfrmShowHint>(S("Остатки товаров на складах"), HintWindowCaption));
         }},
        {"TfrmShowQzNodeInfo",
         [] {
             // The dialog gets a bare pointer to a node. The catalog is a local of this function,
             // so it lasts until Shown has destroyed the dialog.
             SmallCatalog catalog;
             return Shown(std::make_unique<TfrmShowQzNodeInfo>(catalog.document));
         }},
        {"TfrmOpenUrlDialog", [] { return Shown(std::make_unique<TfrmOpenUrlDialog>(S("Отчёты (*.frf)"))); }},
        {"TfrmSplash", [] { return Shown(std::make_unique<TfrmSplash>()); }},
        // catalogui
        {"TfmDBConnection", [] { return Shown(std::make_unique<TfmDBConnection>(nullptr, QString())); }},
        {"TfmCParam",
         [] {
             QTemporaryDir dir;
             // The frame is a child of this host, yet both are on the stack. Declared later, the
             // frame is destroyed first and leaves its parent; in the reverse order the host would
             // try to delete an object that is not on the heap.
             QWidget host;
             TfrAppServers frame(&host, dir.filePath(S("appserver.ini")));
             return Shown(std::make_unique<TfmCParam>(&frame, -1, false, 0));
         }},
        {"TfmEditDBList",
         [] {
             QTemporaryDir dir;
             QWidget host;
             // The page keeps to the same order: the settings come before it because it is built
             // on a pointer to them, and the host comes before both.
             TCustomQzIniFile settings(dir.filePath(S("dbconnect.ini")));
             TfmDBIni page(&host, &settings);
             return Shown(std::make_unique<TfmEditDBList>(&page, -1, false));
         }},
        {"TfrmParamType", [] { return Shown(std::make_unique<TfrmParamType>()); }},
        {"TfmUserDialog", [] { return Shown(std::make_unique<TfmUserDialog>()); }},
        {"TfrmLinkedItemProps", [] { return Shown(std::make_unique<TfrmLinkedItemProps>()); }},
        {"TfrmTableNodePermissions", [] { return Shown(std::make_unique<TfrmTableNodePermissions>()); }},
        {"TfrmPrepareContents", [] { return Shown(std::make_unique<TfrmPrepareContents>()); }},
        {"TfrmEditModule", [] { return Shown(std::make_unique<TfrmEditModule>()); }},
        {"TfrmEditFolder", [] { return Shown(std::make_unique<TfrmEditFolder>()); }},
        {"TfrmContentsProps", [] { return Shown(std::make_unique<TfrmContentsProps>()); }},
        {"TQzSelectFromTreeDlgForm",
         [] {
             // The catalog is declared before the dialog that takes its address, so the tree is
             // there for as long as the dialog is.
             SmallCatalog catalog;
             TQzSelectFromTreeDlg dialog;
             dialog.SetCaption(S("Выберите документ"));
             dialog.SetSourceTree(&catalog.contents);
             return CheckModalWindowLayout([&] { dialog.Execute(); });
         }},
        // modkit
        {"TfmConsoleAppBase", [] { return Shown(std::make_unique<TfmConsoleAppBase>()); }},
        {"TfmConsoleFormBase", [] { return Shown(std::make_unique<TfmConsoleFormBase>()); }},
        {"TfrmDBGridBaseForm", [] { return Shown(std::make_unique<TfrmDBGridBaseForm>()); }},
        // ctrlkit
        {"TfrmQzSelectFields", [] { return Shown(std::make_unique<TfrmQzSelectFields>()); }},
        {"TfrmQzSetupGridColors", [] { return Shown(std::make_unique<TfrmQzSetupGridColors>()); }},
        {"TfrmParamProps", [] { return Shown(std::make_unique<TfrmParamProps>(nullptr, nullptr)); }},
        {"TQzEnterParamsDlgForm",
         [] {
             TQzParams params;
             // One parameter with a long caption and a value gives the form a filled row to be
             // measured; with no parameters there would be little to check.
             TQzParam* name = params.CreateParamEx(TFieldType::ftString, S("Name"), S("Наименование товара"),
                                                   QString(), 0, TParamType::ptInput);
             name->SetValue(Variant(S("Бумага для принтера")));
             TQzEnterParamsDlg dialog;
             dialog.SetParams(params);
             return CheckModalWindowLayout([&] { dialog.Execute(); });
         }},
        // clientkit
        {"TQzFormFilterDialog", [] { return Shown(std::make_unique<TQzFormFilterDialog>()); }},
        {"FilterBuilderDialog",
         [] {
             TFilterBuilder builder;
             // A field and a condition are added so that the dialog is checked with a row in it
             // and not empty.
             builder.AddField(S("NAME"), S("Наименование товара"), TFieldType::ftString);
             builder.AddItem();
             return CheckModalWindowLayout([&] { ExecuteFilterBuilderDialog(builder, S("Условие")); });
         }},
        {"TTaskBarForm", [] { return Shown(std::make_unique<TTaskBarForm>()); }},
        {"TSpeedForm",
         [] {
             QWidget host;
             TSpeedForm speed(&host);
             speed.SetCaption(S("Поиск товара"));
             // Neither the layout nor the two controls need deleting: the layout belongs to the
             // scroll box, and adding a widget to it makes the widget a child of that box.
             auto* fields = new QVBoxLayout(speed.ScrollBox());
             fields->addWidget(new QLabel(S("Наименование:")));
             fields->addWidget(new QLineEdit);
             // TSpeedForm is not handed over as a widget, so it is shown, checked through Form()
             // and hidden by hand.
             speed.Show();
             QStringList problems = CheckWindowLayout(speed.Form());
             speed.Hide();
             return problems;
         }},
        {"TfrmActionShortcuts", [] { return Shown(std::make_unique<TfrmActionShortcuts>()); }},
        {"TfrmChangeShortCut", [] { return Shown(std::make_unique<TfrmChangeShortCut>()); }},
        // coreui
        {"TQzDialog (message)",
         [] {
             return CheckModalWindowLayout([] {
                 // The function builds and runs its own box, which leaves no window object to give
                 // to Shown. The answer is of no interest and is dropped.
                 WarningYesNoMsg(
                     S("Документ \"Остатки товаров на складах\" изменен. Сохранить изменения перед "
                       "закрытием окна?"));
             });
         }},
        {"input query",
         [] {
             QString value = S("Склад");
             return CheckModalWindowLayout(
                 [&] { InputValue(S("Новая папка"), S("Имя папки каталога:"), value); });
         }},
        {"TQzSelectFromListForm",
         [] {
             return CheckModalWindowLayout([] {
                 SelectFromList(S("Выберите склад"), {S("Основной склад"), S("Склад готовой продукции")});
             });
         }},
        // The catalog editor's choice of a catalog to import: its title whole.
        {"TQzSelectFromListForm (long title)",
         [] {
             return CheckModalWindowLayout([] {
                 SelectFromList(S("Выберите приложение для импорта "), {S("SHOP.SVR"), S("WAREHOUSE.SVR")});
             });
         }},
        {"TQzMemoDlgForm",
         [] {
             TQzMemoDlg dialog;
             dialog.SetLines({S("Первая строка описания"), S("Вторая строка")});
             return CheckModalWindowLayout([&] { dialog.Execute(); });
         }},
        {"TQzReconcileErrorDlg", [] { return Shown(std::make_unique<TQzReconcileErrorDlg>()); }},
        {"TQzProgressDlgForm",
         [] {
             QWidget owner;
             auto* progress = new TQzProgressForm(&owner);
             progress->SetCaption(S("Загрузка справочников"));
             progress->Progress().SetCaption(S("Загрузка пользователей и ролей"));
             progress->Progress().SetMax(10);
             // The dialog is looked at between Start and Stop, with its captions and maximum
             // already set.
             progress->Start();
             QStringList problems = CheckWindowLayout(progress->Dialog());
             progress->Stop();
             return problems;
         }},
        {"TQzBrowseFolderForm",
         [] {
             TQzBrowseFolderDialog dialog;
             return CheckModalWindowLayout([&] { dialog.Execute(); });
         }},
        // serverhost
        {"TfmQuarvoServer",
         [] {
             // The server window takes the commands by reference. This object outlives it, as
             // Shown destroys the window before returning.
             IdleCommands commands;
             return Shown(std::make_unique<TfmQuarvoServer>(commands, nullptr));
         }},
        {"TSocketForm", [] { return Shown(std::make_unique<TSocketForm>()); }},
        {"ServerHost::TfrmAbout", [] { return Shown(std::make_unique<ServerHost::TfrmAbout>()); }},
        {"TfrmAppSetup", [] { return Shown(std::make_unique<TfrmAppSetup>()); }},
        {"TfrmImpLoad", [] { return Shown(std::make_unique<TfrmImpLoad>()); }},
    };
    return cases;
}

// The check itself: each thing it looks for, in a window made wrong on purpose.
TEST(WindowLayoutCheck, FindsWhatAUserWouldSeeWrong) {
    QWidget window;
    // The controls below are placed by hand against this size of 300x200, apart from one another,
    // so that each fault comes from the control meant to have it.
    window.resize(300, 200);
    auto* label = new QLabel(S("Наименование товара на складе"), &window);
    label->setGeometry(10, 10, 40, 20);
    auto* button = new QPushButton(S("Добавить в Избранное"), &window);
    button->setGeometry(10, 40, 50, 25);
    auto* outside = new QLineEdit(&window);
    // The right edge is at 250 + 100 = 350, 50 pixels beyond the window. The bottom, 170 + 25 =
    // 195, is still inside.
    outside->setGeometry(250, 170, 100, 25);
    auto* under = new QLineEdit(&window);
    under->setGeometry(10, 100, 100, 25);
    auto* over = new QLineEdit(&window);
    // The two fields share a rectangle: x from 50 to 110 and y from 110 to 125, so 60 by 15
    // pixels.
    over->setGeometry(50, 110, 100, 25);
    auto* wrapped =
        new QLabel(S("Длинное пояснение, которое переносится на несколько строк и не помещается"), &window);
    wrapped->setWordWrap(true);
    // Wrapping lets the text fit the width of 120, but 20 pixels of height do not hold its several
    // lines. The message expected for it therefore speaks of height.
    wrapped->setGeometry(160, 10, 120, 20);
    // An inspector's names in a column the user cannot widen.
    auto* names = new QTreeWidget(&window);
    names->setColumnCount(2);
    names->setHeaderHidden(true);
    auto* category = new QTreeWidgetItem(names, {S("Правка")});
    new QTreeWidgetItem(category, {S("Присоединенный столбец"), S("NAME")});
    // The long name sits in a child row, which is on view only when its category is expanded.
    names->expandAll();
    names->setColumnWidth(0, 90);
    names->setGeometry(10, 140, 130, 50);
    // A negative position puts the top left corner off the screen whatever the screen's size.
    window.move(-50, -50);
    const QStringList problems = CheckWindowLayout(&window);
    const QString all = problems.join(u'\n');
    EXPECT_TRUE(all.contains(S("выходит за экран"))) << all.toStdString();
    EXPECT_TRUE(all.contains(S("\"Наименование товара на складе\": текст не помещается")))
        << all.toStdString();
    EXPECT_TRUE(all.contains(S("\"Добавить в Избранное\": текст не помещается"))) << all.toStdString();
    // The message quotes only the first 40 characters of a text, which is why the expected one
    // breaks off after "н".
    EXPECT_TRUE(
        all.contains(S("\"Длинное пояснение, которое переносится н\": текст не помещается: нужна высота")))
        << all.toStdString();
    EXPECT_TRUE(all.contains(S("выходит за окно"))) << all.toStdString();
    EXPECT_TRUE(all.contains(S("накрывают друг друга"))) << all.toStdString();
    EXPECT_TRUE(all.contains(S("колонка 1 обрезает \"Присоединенный столбец\""))) << all.toStdString();
    EXPECT_FALSE(all.contains(S("\"NAME\""))) << "the last column takes the rest";
    names->setColumnWidth(0, 260);
    const QString widened = WindowLayoutProblems(&window).join(u'\n');
    // Only the complaint about cut text must be gone. The other controls are as wrong as before,
    // so the list as a whole is not expected to be empty.
    EXPECT_FALSE(widened.contains(S("обрезает"))) << widened.toStdString();

    // Laid out, the same controls have room.
    QWidget good;
    auto* layout = new QVBoxLayout(&good);
    layout->addWidget(new QLabel(S("Наименование товара на складе")));
    layout->addWidget(new QPushButton(S("Добавить в Избранное")));
    layout->addWidget(new QLineEdit);
    // The other half of the proof: the same texts placed by a layout must give no complaint at
    // all, or the check would report sound windows too.
    EXPECT_EQ(CheckWindowLayout(&good), QStringList());
}

// Runs in the copy of this program that has the screen of VORNA_LAYOUT_SCREEN.
TEST(WindowLayoutOnScreen, EveryWindowFits) {
    const QString screen = qEnvironmentVariable(ScreenVariable);
    // In an ordinary run of the whole program the variable is not set and the test steps aside.
    // Only the copy, started with a chosen screen, goes on.
    if (screen.isEmpty()) GTEST_SKIP() << "run by WindowLayout.EveryWindowFitsTheScreensOfTheTable";
    // Named as the console names itself: the window system shows the name after every title.
    QGuiApplication::setApplicationDisplayName(DefaultApplicationTitle);
    for (const TWindowCase& window : WindowCases()) {
        const QStringList problems = window.open();
        // ADD_FAILURE does not stop the test, so one run lists the problems of every window, each
        // line opening with the screen size and the window's name.
        for (const QString& problem : problems)
            ADD_FAILURE() << screen.toStdString() << ' ' << window.name << ": " << problem.toStdString();
    }
}

// The platform and its screens are fixed when the application object is created, so a process
// cannot try both sizes. Each size gets its own copy, one after the other.
TEST(WindowLayout, EveryWindowFitsTheScreensOfTheTable) {
    const struct {
        int width;
        int height;
    } screens[] = {{1024, 768}, {1600, 1000}};
    for (const auto& screen : screens) {
        const QString size = S("%1x%2").arg(screen.width).arg(screen.height);
        // Made anew for each size and declared before the process, so the description exists for
        // as long as the copy may read it.
        QTemporaryDir dir;
        const QString config = dir.filePath(S("screen.json"));
        QFile file(config);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The raw string keeps the JSON quotes unescaped, and %1 and %2 become the width and the
        // height. Both sizes use the same 96 dpi, so fonts do not differ between the runs for that
        // reason.
        file.write(
            S(R"({"screens": [{"name": "layout", "x": 0, "y": 0, "width": %1, "height": %2, "logicalDpi": 96}]})")
                .arg(screen.width)
                .arg(screen.height)
                .toUtf8());
        // Closed before the copy starts, otherwise it could read a file that is not yet fully
        // written.
        file.close();
        QProcess copy;
        // The copy inherits the whole environment with two variables set on top. This process's
        // own environment stays as it was, so the on-screen test is still skipped here.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(S("QT_QPA_PLATFORM"), S("offscreen:configfile=") + config);
        env.insert(QString::fromLatin1(ScreenVariable), size);
        copy.setProcessEnvironment(env);
        // Errors and normal output come in one stream, so a single read collects everything for
        // the failure messages.
        copy.setProcessChannelMode(QProcess::MergedChannels);
        // The filter leaves out this test. Without it the copy would start copies of its own, and
        // those would do the same.
        copy.start(QCoreApplication::applicationFilePath(),
                   {S("--gtest_filter=WindowLayoutOnScreen.*"), S("--gtest_brief=1")});
        ASSERT_TRUE(copy.waitForStarted()) << copy.errorString().toStdString();
        // A bound against a hang, not a measure: the copy opens every window of the table.
        const bool ended = copy.waitForFinished(30 * 60 * 1000);
        // Read before the checks, so that even a copy that ran out of time has its output shown.
        // In that case the assertion leaves the test, and destroying the QProcess kills the copy.
        const QString output = QString::fromUtf8(copy.readAll());
        ASSERT_TRUE(ended) << size.toStdString() << ": the copy did not end\n" << output.toStdString();
        // Asked separately from the exit code, which means nothing after a crash. Both are
        // expectations and not assertions, so a failure at 1024x768 does not keep 1600x1000 from
        // being tried.
        EXPECT_EQ(copy.exitStatus(), QProcess::NormalExit) << size.toStdString() << '\n'
                                                           << output.toStdString();
        EXPECT_EQ(copy.exitCode(), 0) << size.toStdString() << '\n' << output.toStdString();
    }
}

} // namespace
