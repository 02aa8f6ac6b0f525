// A console plug-in with two commands of its own (one the plug-in updates, one it never
// updates), one that stands for the catalog action "Новая папка...", and one page in the catalog
// pane's group "Утилиты". Every step it is called for goes to the test log.

#include "libs/PluginLog.h"

#include <catalogui/ContentsClasses.h>
#include <corelib/PackageEntry.h>
#include <pluginhost/ContentsFormPlugin.h>

#include <QKeySequence>

namespace {

// The page's class and destructor live in this library, so each page must be destroyed before the
// library is unloaded. The destructor's log entry lets the test check that order.
class TTestPluginPage : public TCustomContentsPage {
public:
    explicit TTestPluginPage(TContentsPageItem& item)
        : TCustomContentsPage(item.Caption, item.ID, QString(), QString()) {}
    ~TTestPluginPage() override { AppendPluginLog(QStringLiteral("page freed")); }
};

// The constructor only describes the commands and page and stores the handlers; these run later,
// when the host calls them. Handlers that capture this are kept in the plug-in's own members.
// "created" is logged last, once the set-up is complete.
class TTestPlugin : public TQzContentsFormPlugin {
public:
    TTestPlugin() {
        PluginInfo.Author = QStringLiteral("VORNA");
        PluginInfo.Description = QStringLiteral("Проверочный модуль");
        PluginInfo.PluginID = QStringLiteral("Vorna.TestPlugin");
        PluginInfo.PluginVersion = QStringLiteral("1.0");
        GroupID = QStringLiteral("UtilsGroup");
        GroupCaption = QStringLiteral("Утилиты");

        TQzPluginCommand* greet = Commands().Add();
        greet->Name = QStringLiteral("actTestGreet");
        greet->Caption = QStringLiteral("Приветствие");
        greet->Hint = QStringLiteral("Поприветствовать пользователя");
        greet->Category = QStringLiteral("Проверка");
        greet->SubMenuName = QStringLiteral("SubItem_TestPlugin");
        greet->ShortCut = QKeyCombination(Qt::CTRL | Qt::SHIFT, Qt::Key_G).toCombined();
        greet->Tag = 1;
        // The cast relies on the sender being the command itself. With Tag 1 the entry is "greet
        // 1". Setting handled keeps the call from going on to the plug-in's OnExecute.
        greet->OnExecute = [](TObject* sender, bool& handled) {
            AppendPluginLog(QStringLiteral("greet %1").arg(static_cast<TQzPluginCommand*>(sender)->Tag));
            handled = true;
        };
        TQzPluginCommand* steady = Commands().Add();
        steady->Name = QStringLiteral("actTestSteady");
        steady->Caption = QStringLiteral("Без обновления");
        steady->Category = QStringLiteral("Проверка");
        steady->SubMenuName = QStringLiteral("SubItem_TestPlugin");
        steady->Enabled = false;
        // In this mode the Enabled = false above does not reach the console action: the test
        // expects the action to stay enabled.
        steady->UpdateCommandMode = ucmNever;
        TQzPluginCommand* addFolder = Commands().Add();
        // The name matches a catalog action, so the command is bound to that one (code 11 in the
        // test) instead of becoming a new console action.
        addFolder->Name = QStringLiteral("actAddFolder");
        // Left unhandled by the command itself: the plug-in's OnExecute takes it.
        addFolder->OnExecute = [](TObject*, bool& handled) { handled = false; };

        TContentsPageItem* page = Pages().Add();
        page->ID = QStringLiteral("TestPluginPageID");
        page->Caption = QStringLiteral("Проверочная страница");
        // Only the class is handed over here; the page object is made when the catalog builds its
        // groups, and a rebuild makes another one.
        page->OnGetPageClass = [](TContentsPageItem*, TContentsPageClass& pageClass) {
            pageClass = ContentsPageClassOf<TTestPluginPage>();
        };
        page->OnPageIntfAdded = [](TContentsPageItem*) { AppendPluginLog(QStringLiteral("page added")); };
        // Runs before the page is freed. After a rebuild the log can show "page removing", "page
        // added" and only then "page freed", because a caller may still hold the old page.
        page->OnPageIntfRemoving = [](TContentsPageItem*) {
            AppendPluginLog(QStringLiteral("page removing"));
        };

        OnBeforeLoadSettings = [](TObject*) { AppendPluginLog(QStringLiteral("before load")); };
        OnAfterLoadSettings = [](TObject*) { AppendPluginLog(QStringLiteral("after load")); };
        OnFirstRun = [](TObject*) {
            AppendPluginLog(QStringLiteral("first run"));
            // The name must equal the SubMenuName of the commands above, or the bar would get a
            // different item. Doing this on the first run alone is enough: on the same user's next
            // start the sub-menu is on the main menu again, once.
            ConsoleInterface->AddActionToBar(QStringLiteral("SubItem_TestPlugin"), QString(),
                                             QStringLiteral("Главное меню"), false);
        };
        // The own command shows and works only while the plug-in's page is shown.
        OnUpdateCommandState = [this](TObject*) {
            // The result is used without a null check, which holds because the constructor added
            // this command. Enabled and Visible follow the same condition, so a hidden page leaves
            // the command both disabled and hidden.
            GetCommandNames(QStringLiteral("actTestGreet"))->Enabled = Pages().GetActivePageItem() != nullptr;
            GetCommandNames(QStringLiteral("actTestGreet"))->Visible = Pages().GetActivePageItem() != nullptr;
            AppendPluginLog(QStringLiteral("update"));
        };
        // Reached for actAddFolder because its own handler leaves handled false. The action is
        // accepted only while the page is active, so the log shows "catalog actAddFolder 0" with
        // the page hidden and "catalog actAddFolder 1" with it shown.
        OnExecute = [this](TObject*, TQzPluginCommand* command, bool& handled) {
            handled = Pages().GetActivePageItem() != nullptr;
            AppendPluginLog(QStringLiteral("catalog %1 %2").arg(command->Name).arg(handled));
        };
        OnUserEventExecute = [](TObject*, quint32 event, Variant& params, bool& handled) {
            // Other events return before params or handled is touched, leaving them to other
            // listeners. The number comes from registering the name, so sender and receiver need
            // to share only the text.
            if (event != RegisterUserEvent(QStringLiteral("TestPluginEvent"))) return;
            AppendPluginLog(QStringLiteral("user event"));
            // The reply travels back to the sender in the same params that carried the request.
            params = Variant::FromString(QStringLiteral("принято"));
            handled = true;
        };
        OnBeforeSaveSettings = [](TObject*) { AppendPluginLog(QStringLiteral("before save")); };
        AppendPluginLog(QStringLiteral("created"));
    }
    ~TTestPlugin() override { AppendPluginLog(QStringLiteral("plugin freed")); }

    // The ID is compared at call time because it is known only after the console has registered
    // the command. Other actions pass through the base class without a log entry.
    void AfterActionExecute(TConsoleAction action, const Variant& params) override {
        TQzContentsFormPlugin::AfterActionExecute(action, params);
        if (GetCommandNames(QStringLiteral("actTestGreet"))->ActionID() == action)
            AppendPluginLog(QStringLiteral("after greet"));
    }
    // Code 77 with value 2 is logged as "settings 77=2"; the test filters out other codes, which
    // the console may announce at any moment.
    void DoNotifySettingsChanged(int code, const Variant& value) override {
        AppendPluginLog(QStringLiteral("settings %1=%2").arg(code).arg(value.ToString()));
    }
    void NotifyCustomizingForm(TObject*, bool customizing) override {
        AppendPluginLog(QStringLiteral("customizing %1").arg(customizing));
    }

protected:
    // The base class finishes its own work first, so "after save" marks the end of the whole step.
    void DoAfterSaveSettings() override {
        TQzContentsFormPlugin::DoAfterSaveSettings();
        AppendPluginLog(QStringLiteral("after save"));
    }
};

// The library's only owner of the plug-in, filled on registration and emptied on unregistration.
TConsolePluginPtr<TTestPlugin> ConsolePlugin;

// Unloading: the library goes after everything it made.
[[gnu::destructor]] void LibraryUnloaded() {
    // The log is kept in the process environment, not in this library's memory, so the entry can
    // still be read once the library is gone.
    AppendPluginLog(QStringLiteral("library unloaded"));
}

} // namespace

// The test reaches the plug-in through its base class.
extern "C" [[gnu::visibility("default")]] TQzContentsFormPlugin* VornaTestPlugin() {
    // The caller gets a borrowed pointer, null before registration and after unregistration, and
    // must not delete it.
    return ConsolePlugin.get();
}

void VornaPackageRegister() {
    ConsolePlugin = CreateConsolePlugin<TTestPlugin>();
}

void VornaPackageUnregister() {
    // Destroys the plug-in while the library's code is still loaded, which its destructor and
    // stored handlers need. The test expects "plugin freed" before "library unloaded".
    ConsolePlugin.reset();
}

const char* VornaPackageDescription() {
    return "Проверочный модуль";
}
