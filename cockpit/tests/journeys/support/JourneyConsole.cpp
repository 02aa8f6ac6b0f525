#include "support/JourneyConsole.h"

#include "support/DemoClient.h"

#include <Cockpit.h>
#include <ConsoleApplication.h>
#include <HistoryList.h>

#include <clientkit/ClientIni.h>
#include <corelib/ConsoleSettings.h>
#include <coreui/WindowPlacement.h>
#include <dataclient/LoginService.h>
#include <dataclient/QzLoginProfileDlg.h>
#include <modkit/fmIniForm.h>
#include <rpc/Dispatch.h>
#include <testing/ItemViews.h>
#include <testing/JourneyRecord.h>
#include <testing/ModalWindows.h>
#include <testing/UserScreen.h>
#include <testing/UserSteps.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSet>
#include <QToolBar>
#include <functional>
#include <memory>

using namespace journey;

namespace {

// The console's journeys run under the console's own application object: an error that escapes
// a command is shown in a box, as the program shows it. The program names itself as it does at
// start, so that window titles are checked as the window system shows them, with its name.
const bool ConsoleApplicationMade = [] {
    SetApplicationFactory([](int& argc, char** argv) -> QApplication* {
        auto* app = new TConsoleApplication(argc, argv);
        QApplication::setApplicationDisplayName(DefaultApplicationTitle);
        return app;
    });
    return true;
}();

// Every visible item view of the console's windows: the catalog pane may be docked or floating.
QList<QAbstractItemView*> PaneViews(QWidget* main) {
    QList<QAbstractItemView*> views;
    for (QWidget* window : VisibleWindows())
        if (window == main || window->parentWidget() == main || window->window() == main)
            views << VisibleViews(window);
    return views;
}

// The item at the path of texts anywhere in `view`, starting at its top level or one level
// down (a pane may show its catalog's root node): invalid when the view has none.
QModelIndex ItemAt(QAbstractItemView* view, const QStringList& path) {
    const TQuietProbe probe;
    try {
        return FindItem(view, path);
    } catch (const TStepFailed&) {
        return {};
    }
}

} // namespace

TJourneyConsole::TJourneyConsole(TJourneySite& site, const QString& user, const QString& password)
    : m_site(site) {
    (void)ConsoleApplicationMade;
    const QString typed = !password.isEmpty()                   ? password
                          : user == u"admin"                    ? TJourneySite::AdminPassword
                                                                : TJourneySite::SellerPassword;
    Start([&](QWidget* login) {
        TypeInto(login, QStringLiteral("Имя"), user);
        TypeInto(login, QStringLiteral("Пароль"), typed);
        Press(login, QStringLiteral("Вход"));
        // A refused login keeps the dialog with the server's answer.
        if (login->isVisible() && QApplication::activeModalWidget() == login)
            Fail(QStringLiteral("Вход не выполнен"), login);
    });
    if (!WaitUntil([&] { return m_cockpit->IsConnected(); }))
        Fail(QStringLiteral("Консоль не подключилась к серверу\n") + m_site.Output(), m_cockpit.get());
    Settle();
}

TJourneyConsole::TJourneyConsole(TJourneySite& site, const std::function<void(QWidget* login)>& login)
    : m_site(site) {
    (void)ConsoleApplicationMade;
    Start(login);
    Settle();
}

// As the program starts: the user's files, the console ini (its packages load at Start), the
// placement file, the real login dialogs.
void TJourneyConsole::Start(const std::function<void(QWidget* login)>& login) {
    DeskClientSettings().CheckUserAppDataFiles();
    auto ini = std::make_unique<TDeskClientIni>(nullptr, nullptr, false, true);
    DefaultIniFileName() = DeskClientSettings().GetCommonFullPath(int(TDeskValue::PlacementIniFile));
    SetWindowSizeFile(DefaultIniFileName());
    SetLoginService(std::make_shared<TLoginDialogs>());
    m_cockpit = std::make_unique<TCockpit>(std::move(ini), QStringList{QStringLiteral("Cockpit")});
    InModal(login, [&] { m_cockpit->Start(); });
}

TJourneyConsole::~TJourneyConsole() {
    if (!m_cockpit) return;
    // The question whether to close, answered; a form that keeps the console open is closed
    // with it all the same when the object goes.
    if (m_cockpit->isVisible()) {
        // The console asks only while some window is listed.
        if (m_cockpit->History()->Count() > 0)
            WhenModal([](QWidget* box) {
                try {
                    Press(box, QStringLiteral("Да"));
                } catch (const TStepFailed&) {
                    CloseWindow(box);
                }
            });
        m_cockpit->close();
        Settle();
    }
    m_cockpit.reset();
    SetLoginService(nullptr);
    Settle();
}

QWidget* TJourneyConsole::Window() const {
    return m_cockpit.get();
}

QAbstractItemView* TJourneyConsole::Select(const QString& path) {
    const QStringList parts = path.split(u'/');
    const auto find = [&]() -> std::pair<QAbstractItemView*, QModelIndex> {
        for (QAbstractItemView* view : PaneViews(m_cockpit.get())) {
            // The whole path from the top, or its part below the application when the pane
            // shows the application's catalog already.
            for (int skip = 0; skip < parts.size() && skip < 2; ++skip)
                if (QModelIndex at = ItemAt(view, parts.mid(skip)); at.isValid()) return {view, at};
        }
        return {nullptr, {}};
    };
    auto [view, index] = find();
    if (!view) {
        // The application first: its item in the pane's list of applications.
        for (QAbstractItemView* list : PaneViews(m_cockpit.get())) {
            QModelIndex app = ItemAt(list, {parts.first()});
            if (!app.isValid()) {
                // One level down: the applications under their group.
                const QAbstractItemModel* model = list->model();
                for (int row = 0; row < model->rowCount() && !app.isValid(); ++row) {
                    const QModelIndex group = model->index(row, 0);
                    for (int inner = 0; inner < model->rowCount(group); ++inner)
                        if (Plain(model->index(inner, 0, group).data().toString()) == parts.first()) {
                            app = model->index(inner, 0, group);
                            break;
                        }
                }
            }
            if (app.isValid()) {
                Click(list, app);
                Settle();
                break;
            }
        }
        std::tie(view, index) = find();
    }
    if (!view) {
        QStringList seen;
        for (QAbstractItemView* v : PaneViews(m_cockpit.get()))
            seen << QStringLiteral("[%1]").arg(RowTexts(v).mid(0, 20).join(QStringLiteral(", ")));
        Fail(QStringLiteral("В содержании нет «%1». Видно: %2").arg(path, seen.join(u' ')), m_cockpit.get());
    }
    Click(view, index);
    return view;
}

QStringList TJourneyConsole::LeafPaths(const QString& path) {
    const QAbstractItemModel* model = Select(path)->model();
    QStringList paths;
    const std::function<void(const QModelIndex&, const QString&)> walk = [&](const QModelIndex& parent,
                                                                             const QString& prefix) {
        for (int row = 0; row < model->rowCount(parent); ++row) {
            const QModelIndex item = model->index(row, 0, parent);
            const QString at = prefix + Plain(item.data().toString());
            if (model->rowCount(item) > 0)
                walk(item, at + u'/');
            else
                paths << at;
        }
    };
    walk({}, {});
    return paths;
}

QStringList TJourneyConsole::Exit(const QString& saveAnswer) {
    // The question to save comes once the first is answered and its box gone.
    const auto asked = std::make_shared<QStringList>();
    InModal(
        [asked, saveAnswer](QWidget* closing) {
            *asked << BoxText(closing);
            WhenModal([asked, saveAnswer](QWidget* save) {
                *asked << BoxText(save);
                Press(save, saveAnswer);
            });
            Press(closing, QStringLiteral("Да"));
        },
        [&] { Trigger(Window(), QStringLiteral("Выход")); });
    if (!WaitUntil([&] { return !m_cockpit->isVisible(); }))
        Fail(QStringLiteral("Консоль не закрылась. Спрошено: %1").arg(asked->join(u'\n')), ActiveWindow());
    return *asked;
}

QWidget* TJourneyConsole::Open(const QString& path) {
    Select(path);
    const QString caption = path.section(u'/', -1);
    QSet<QWidget*> before;
    for (QWidget* w : TitledWindows())
        before.insert(w);
    QAbstractItemView* view = nullptr;
    QModelIndex index;
    for (QAbstractItemView* v : PaneViews(m_cockpit.get()))
        if (v->currentIndex().isValid() && Plain(v->currentIndex().data().toString()) == caption) {
            view = v;
            index = v->currentIndex();
            break;
        }
    if (!view) Fail(QStringLiteral("Узел «%1» не выбран").arg(path), m_cockpit.get());
    DoubleClick(view, index);
    QWidget* opened = nullptr;
    const bool came = WaitUntil([&] {
        for (QWidget* w : TitledWindows())
            if (!before.contains(w) && w != m_cockpit.get()) {
                opened = w;
                return true;
            }
        return false;
    });
    if (!came) Fail(QStringLiteral("Документ «%1» не открылся").arg(path), ActiveWindow());
    Settle();
    return opened;
}

void TJourneyConsole::Close(QWidget* window) {
    QPointer<QWidget> closing(window);
    if (auto* child = qobject_cast<QMdiSubWindow*>(window->parentWidget()))
        if (QMdiArea* area = child->mdiArea()) area->setActiveSubWindow(child);
    Settle();
    Trigger(m_cockpit.get(), QStringLiteral("Окна/Закрыть"));
    if (!WaitUntil([&] { return closing.isNull() || !closing->isVisible(); }))
        Fail(QStringLiteral("Окно «%1» не закрылось").arg(TitleOf(closing)), ActiveWindow());
    Settle();
}

QWidget* TJourneyConsole::OpenInCatalogEditor(const QString& file) {
    using namespace journey;
    PickInCombo(Window(), QStringLiteral("Раздел"), QStringLiteral("Редактор содержания"));
    QWidget* pane = WaitForWindow(QStringLiteral("Содержание"));
    InModal(
        [file](QWidget* choose) {
            QAbstractItemView* list = VisibleViews(choose).value(0);
            Click(list, FindItem(list, {file}));
            Press(choose, QStringLiteral("OK"));
        },
        [&] { Trigger(pane, QStringLiteral("Открыть приложение...")); });
    return pane;
}

QStringList ConsoleStatus(QWidget* console) {
    for (QToolBar* bar : console->findChildren<QToolBar*>())
        if (bar->windowTitle() == u"Статус" && bar->isVisible()) return VisibleTexts(bar);
    Fail(QStringLiteral("Нет строки состояния"), console);
}

QStringList OnlineUsers(TJourneySite& site) {
    TDemoClient admin(site.Server());
    admin.LoginOnOwnLine(QStringLiteral("admin"), TJourneySite::AdminPassword, false);
    std::vector<TDispArg> online{TDispArg::ByRef(Variant())};
    DispatchCall(admin.Session().Server(), QStringLiteral("GetOnlineUsers"), online);
    QStringList names;
    for (const Variant& name : online[0].value.ToVector())
        names << name.ToString();
    return names;
}
