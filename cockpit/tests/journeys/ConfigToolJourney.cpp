// The site administrator in ConfigTool on the demo site's own settings files, as DemoSite made
// them and the running server reads them: OK without a change leaves every file byte for byte as
// it was, and one setting changed on a page changes exactly its one line of its file. The program
// runs in this process as its main() starts it, blocking in its dialog until the user leaves it,
// so the dialog is driven from a step armed before it starts.

#include "support/SiteJourney.h"

#include <fmSets.h>

#include <testing/ItemViews.h>
#include <testing/ModalWindows.h>
#include <testing/UserScreen.h>
#include <testing/UserSteps.h>
#include <testing/WindowLayoutCheck.h>

#include <QDialog>
#include <QKeySequence>
#include <QPointer>
#include <QTreeView>
#include <gtest/gtest.h>
#include <map>

using namespace journey;
using namespace Qt::StringLiterals;

namespace {

// The settings files ConfigTool edits on the demo site.
const QStringList SettingsFiles{u"Bin/appserver.ini"_s, u"Bin/dbconnect.ini"_s, u"Bin/Cockpit.ini"_s,
                                u"Bin/ServerHost.ini"_s};

std::map<QString, QByteArray> ReadSettings(TJourneySite& site) {
    std::map<QString, QByteArray> files;
    for (const QString& name : SettingsFiles)
        files[name] = site.Server().Read(name);
    return files;
}

QWidget* ConfigToolDialog() {
    for (QWidget* w : VisibleWindows())
        if (TitleOf(w) == ConfigToolTitle) return w;
    return nullptr;
}

// Runs ConfigTool as its main does; `work` acts in its dialog once it shows and leaves it as its
// user does. A step that fails closes the dialog unsaved, so that the program returns and the
// failure is reported, not waited on.
int WorkInConfigTool(const std::function<void(QWidget*)>& work) {
    WhenShown(ConfigToolDialog, [work](QWidget* dialog) {
        QPointer<QWidget> window(dialog);
        const auto leave = [&window] {
            if (auto* setup = qobject_cast<TfmSetup*>(window.data()); setup && setup->isVisible()) setup->Discard();
        };
        try {
            work(dialog);
        } catch (...) {
            leave();
            throw;
        }
        if (window && window->isVisible()) {
            leave();
            ADD_FAILURE() << "ConfigTool остался открыт";
        }
    });
    return RunConfigTool();
}

// Opens the page `path` ("Консоль/Модули запуска") in the page tree.
void OpenPage(QWidget* dialog, const QStringList& path) {
    auto* tree = dialog->findChild<QTreeView*>(u"trvPages"_s);
    ASSERT_NE(tree, nullptr);
    Click(tree, FindItem(tree, path));
    Settle();
}

// The list shown on the page open now (the page tree aside).
QAbstractItemView* PageList(QWidget* dialog) {
    for (QAbstractItemView* view : VisibleViews(dialog))
        if (view->objectName() != u"trvPages"_s) return view;
    return nullptr;
}

// Opens the entry `entry` of the page's list with "Свойства..." and does `edit` in its dialog,
// which `edit` confirms.
void EditEntry(QWidget* dialog, const QString& entry, const std::function<void(QWidget*)>& edit) {
    QAbstractItemView* list = PageList(dialog);
    ASSERT_NE(list, nullptr);
    Click(list, FindItem(list, {entry}));
    InModal(edit, [&] { Press(dialog, u"Свойства..."_s); });
}

// The lines of `after` that differ from `before`: "-old" and "+new", in file order.
QStringList ChangedLines(const QByteArray& before, const QByteArray& after) {
    const QStringList a = QString::fromUtf8(before).split(u'\n');
    const QStringList b = QString::fromUtf8(after).split(u'\n');
    // The common head and tail; what lies between is the change.
    qsizetype head = 0;
    while (head < a.size() && head < b.size() && a[head] == b[head]) ++head;
    qsizetype tail = 0;
    while (tail < a.size() - head && tail < b.size() - head && a[a.size() - 1 - tail] == b[b.size() - 1 - tail])
        ++tail;
    QStringList changed;
    for (qsizetype i = head; i < a.size() - tail; ++i) changed << u'-' + a[i];
    for (qsizetype i = head; i < b.size() - tail; ++i) changed << u'+' + b[i];
    return changed;
}

class ConfigToolJourney : public TSiteJourney {};

TEST_P(ConfigToolJourney, OkWithoutChangesLeavesEverySettingsFileAsItWas) {
    const LayoutWatch layout; // the dialog and each page at 1024x768
    const auto before = ReadSettings(*site);
    const int code = WorkInConfigTool([](QWidget* dialog) {
        // Every page looked at, as a user looking around does, then OK.
        for (const QStringList& page :
             {QStringList{u"Подключения"_s}, {u"Базы данных"_s}, {u"Консоль"_s, u"Библиотеки"_s},
              {u"Консоль"_s, u"Модули запуска"_s}, {u"Консоль"_s, u"Программы"_s}, {u"Консоль"_s, u"Форматы"_s},
              {u"Сервер"_s}, {u"Сервер"_s, u"Библиотеки"_s}, {u"Сервер"_s, u"Компоненты"_s},
              {u"Сервер"_s, u"Сокеты"_s}, {u"Сервер"_s, u"Почта"_s}, {u"Сервер"_s, u"Форматы"_s}})
            OpenPage(dialog, page);
        Press(dialog, u"OK"_s);
    });
    EXPECT_EQ(code, 0);
    const auto after = ReadSettings(*site);
    for (const QString& name : SettingsFiles)
        EXPECT_EQ(ChangedLines(before.at(name), after.at(name)), QStringList()) << name.toStdString();
}

// One setting changed on a page: its file changes in that line alone (or loses that line alone),
// every other file not at all.
TEST_P(ConfigToolJourney, OneChangedSettingChangesOneLine) {
    struct TCase {
        const char* Page;
        QString File;
        std::function<void(QWidget*)> Change;
        QStringList Lines; // what ChangedLines gives for the file
    };
    const QString port = QString::fromUtf8(site->Server().Read(u"Bin/ServerHost.ini"_s))
                             .section(u"Ports="_s, 1, 1)
                             .section(u'\n', 0, 0);
    // The demo's note of its database; the site on PostgreSQL names the database without one, and
    // the new note is then one line more.
    QStringList hint{u"+Hint=Магазин"_s};
    if (site->Server().Read(u"Bin/dbconnect.ini"_s).contains("Hint=Демонстрационный магазин"))
        hint.prepend(u"-Hint=Демонстрационный магазин"_s);
    const std::vector<TCase> cases = {
        {"Подключения", u"Bin/appserver.ini"_s,
         [](QWidget* dialog) {
             EditEntry(dialog, u"Демо"_s, [](QWidget* entry) {
                 TypeInto(entry, u"№ порта:"_s, u"2299"_s);
                 Press(entry, u"OK"_s);
             });
         },
         {u"-Port="_s + port, u"+Port=2299"_s}},
        {"Базы данных", u"Bin/dbconnect.ini"_s,
         [](QWidget* dialog) {
             EditEntry(dialog, u"DEMO"_s, [](QWidget* entry) {
                 TypeInto(entry, u"Примечание:"_s, u"Магазин"_s);
                 Press(entry, u"OK"_s);
             });
         },
         hint},
        {"Консоль/Модули запуска", u"Bin/Cockpit.ini"_s,
         [](QWidget* dialog) {
             QAbstractItemView* list = PageList(dialog);
             ASSERT_NE(list, nullptr);
             Click(list, FindItem(list, {u"libvorna_flashview.so"_s}));
             Press(dialog, u"Удалить"_s);
         },
         {u"-libvorna_flashview.so"_s}},
        {"Сервер", u"Bin/ServerHost.ini"_s,
         [](QWidget* dialog) { PickInCombo(dialog, u"Режим запуска:"_s, u"Приложение"_s); },
         {u"-Start=Service"_s, u"+Start=Application"_s}},
        {"Сервер/Компоненты", u"Bin/ServerHost.ini"_s,
         [](QWidget* dialog) { TypeInto(dialog, u"Сообщения:"_s, u"libDemoChat.so"_s); },
         {u"-Messenger=libDemoShop.so"_s, u"+Messenger=libDemoChat.so"_s}},
    };
    const auto original = ReadSettings(*site);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Page);
        const int code = WorkInConfigTool([&c](QWidget* dialog) {
            OpenPage(dialog, QString::fromUtf8(c.Page).split(u'/'));
            c.Change(dialog);
            Press(dialog, u"OK"_s);
        });
        EXPECT_EQ(code, 0);
        const auto after = ReadSettings(*site);
        for (const QString& name : SettingsFiles)
            EXPECT_EQ(ChangedLines(original.at(name), after.at(name)), name == c.File ? c.Lines : QStringList())
                << name.toStdString();
        for (const auto& [name, bytes] : original)
            site->Server().Write(name, bytes);
    }
}

// Escape with a change pending asks before the change is lost; "Нет" leaves every file as it was.
TEST_P(ConfigToolJourney, EscapeWithAChangeAsksAndNoWritesNothing) {
    const auto before = ReadSettings(*site);
    QString question;
    const int code = WorkInConfigTool([&question](QWidget* dialog) {
        OpenPage(dialog, {u"Сервер"_s, u"Компоненты"_s});
        TypeInto(dialog, u"Сообщения:"_s, u"libDemoChat.so"_s);
        question = AnswerBox(u"Нет"_s, [&] { PressKeys(dialog, QKeySequence(Qt::Key_Escape)); });
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(question, u"Сохранить произведенные изменения?"_s);
    EXPECT_TRUE(ReadSettings(*site) == before);
}

INSTANTIATE_TEST_SUITE_P(, ConfigToolJourney, ShopEngines(), ShopEngineName);

} // namespace
