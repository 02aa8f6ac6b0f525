/*
 * Connects the script form designer to the console as a plug-in. The constructor registers the
 * commands, installs the form wrappers and sets the handlers for the settings: Prepare before they
 * load, the palette bar after that, UnPrepare before they are saved. Most commands go to
 * m_designer, whose callbacks come back here to adjust a new unit's source, show the palette bar
 * and tell the palette of an inserted component. An event filter on the main window holds back the
 * console's closing until the designer agrees.
 */
#include "scriptdesign/QzDesignerPlug.h"

#include "ConsoleWindow.h"
#include "ScriptDesignLog.h"
#include "scriptdesign/FormWrappers.h"
#include "scriptdesign/ScriptRun.h"

#include <corelib/ConsoleIntf.h>
#include <dataclient/QzDBClient.h>
#include <designer/FormDesigner.h>
#include <script/ScriptRegistry.h>
#include <widgets/BarManager.h>

#include <QCloseEvent>
#include <QKeySequence>
#include <QMainWindow>
#include <QPlainTextEdit>

namespace {

const QString CommandCategory = QStringLiteral("Дизайнер форм");
const QString MainMenuBarName = QStringLiteral("MainMenu");

int Keys(QKeyCombination keys) {
    // Modifiers and key are packed into one int, the type AddCommand takes: Ctrl+D gives
    // 0x04000000 | 0x44 = 0x04000044.
    return keys.toCombined();
}

// The caption the console's main menu bar is known by to AddActionToBar.
QString MainMenuCaption() {
    if (TBarManager* bars = ConsoleBarManager())
        for (int i = 0; i < bars->BarCount(); ++i)
            if (bars->Bars(i)->Name() == MainMenuBarName) return bars->Bars(i)->Caption();
    // Reached with no bar manager or no bar of that name; the name then stands in for the caption.
    return MainMenuBarName;
}

// Whether the console's main menu bar has a link to the item of that name.
bool OnMainMenu(const QString& itemName) {
    TBarManager* bars = ConsoleBarManager();
    TBar* menu = bars ? bars->MainMenuBar() : nullptr;
    // With no main menu the answer is false, so OnFirstRun goes on to AddActionToBar.
    if (!menu) return false;
    const TBarItemLinks links = menu->ItemLinks();
    for (int i = 0; i < links.Count(); ++i)
        if (links.Items(i)->Item() &&
            links.Items(i)->Item()->Name().compare(itemName, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Forms are designed by those the server counts as administrators; nobody else sees the
// designer's menu, its commands or their keys.
bool MayDesign() {
    // The connection is tested first, so the broker entry is asked only when there is a session.
    return IsGlobalAppServerConnected() && GetBrokerEntry()->GetIsAdmin();
}

// Gives null when there is no module service, no active module or an active module of another
// kind. The pointer is not owned: the shared pointer that held the module ends with this function,
// so use the result at once and do not store it.
TQzScripterModule* ActiveScriptModule() {
    const std::shared_ptr<IConsoleModules> modules = ConsoleModulesInterface;
    const std::shared_ptr<IConsoleModule> active = modules ? modules->GetActiveModule() : nullptr;
    return active ? dynamic_cast<TQzScripterModule*>(active->GetObjectInstance()) : nullptr;
}

} // namespace

TQzDesignerPlugin::TQzDesignerPlugin() {
    PluginInfo.Description = QStringLiteral("Дизайнер форм сценариев");
    PluginInfo.PluginID = QStringLiteral("ScriptDesign");
    PluginInfo.PluginVersion = QStringLiteral("3.0");

    AddCommand(QStringLiteral("DesignerOpenCurrent"), QStringLiteral("Открыть текущую форму"),
               Keys(Qt::CTRL | Qt::Key_D), [this] { OpenCurrent(); });
    AddCommand(QStringLiteral("DesignerOpen"), QStringLiteral("Открыть форму..."), Keys(Qt::CTRL | Qt::SHIFT | Qt::Key_O),
               [this] { m_designer.OpenDialog(); });
    AddCommand(QStringLiteral("DesignerToggleInspector"), QStringLiteral("Инспектор объектов"), Keys(QKeyCombination(Qt::Key_F11)),
               [this] { m_designer.ToggleInspector(); });
    AddCommand(QStringLiteral("DesignerNewForm"), QStringLiteral("Новая форма"), Keys(Qt::CTRL | Qt::Key_N),
               [this] { m_designer.NewForm(); });
    AddCommand(QStringLiteral("DesignerNewDataModule"), QStringLiteral("Новый модуль данных"),
               Keys(Qt::CTRL | Qt::SHIFT | Qt::Key_N), [this] { m_designer.NewDataModule(); });
    AddCommand(QStringLiteral("DesignerTogglePalette"), QStringLiteral("Палитра компонентов"),
               Keys(Qt::CTRL | Qt::Key_F11), [this] {
                   // Tested when the command runs, since the palette may be made later by Prepare
                   // or not at all.
                   if (m_palette) m_palette->TogglePalette();
               });
    // The 0 leaves this command without a shortcut.
    AddCommand(QStringLiteral("DesignerSaveAs"), QStringLiteral("Сохранить как..."), 0, [this] { m_designer.SaveAsDialog(); });
    AddCommand(QStringLiteral("DesignerToggleFormUnit"), QStringLiteral("Форма или модуль"),
               Keys(QKeyCombination(Qt::Key_F12)), [this] { m_designer.ToggleFormUnit(); });

    InstallFormWrappers();
    m_mainWindow = ConsoleMainWindow();
    // If the main window is not there yet, Prepare tries again for both the palette and the
    // filter.
    if (m_mainWindow) {
        m_palette = std::make_unique<TPaletteWrapper>(nullptr, m_mainWindow, &m_designer);
        m_mainWindow->installEventFilter(this);
    }

    OnBeforeLoadSettings = [this](TObject*) { Prepare(); };
    OnAfterLoadSettings = [this](TObject*) {
        if (!m_palette) return;
        m_palette->CreatePaletteBar();
        // Shown once a form is designed (and hidden with the last designed window).
        if (TBar* bar = m_palette->PaletteBar(); bar && m_designer.Windows().empty()) bar->SetVisible(false);
    };
    OnBeforeSaveSettings = [this](TObject*) { UnPrepare(); };
    OnFirstRun = [](TObject*) {
        // The main menu holds the sub-menu once, whatever a layout saved before brought back.
        if (OnMainMenu(ScriptDesignSubMenu)) return;
        if (const std::shared_ptr<IConsoleIntf> console = ConsoleInterface)
            console->AddActionToBar(ScriptDesignSubMenu, QString(), MainMenuCaption(), false);
    };
    OnUpdateCommandState = [this](TObject*) { UpdateCommandState(); };
}

TQzDesignerPlugin::~TQzDesignerPlugin() {
    if (m_mainWindow) m_mainWindow->removeEventFilter(this);
    // m_designer is a member and outlives this body, and its destructor deletes the windows still
    // open. The callbacks capture this and use m_palette, so they are cleared before the palette
    // goes.
    m_designer.OnNewObject = nullptr;
    m_designer.OnObjectAdded = nullptr;
    m_designer.OnObjectInserted = nullptr;
    m_palette.reset();
    RemoveFormWrappers();
}

void TQzDesignerPlugin::AddCommand(const QString& name, const QString& caption, int shortCut,
                                   std::function<void()> run) {
    TQzPluginCommand* command = Commands().Add();
    command->Name = name;
    command->Caption = caption;
    command->Category = CommandCategory;
    command->SubMenuName = ScriptDesignSubMenu;
    command->ShortCut = shortCut;
    // A command reports itself handled even when its action found nothing to do, for example with
    // no form open.
    command->OnExecute = [run = std::move(run)](TObject*, bool& handled) {
        run();
        handled = true;
    };
}

void TQzDesignerPlugin::Prepare() {
    // Whatever the constructor already managed is skipped here, so neither the filter nor the
    // palette is set up twice.
    if (!m_mainWindow) {
        m_mainWindow = ConsoleMainWindow();
        if (m_mainWindow) m_mainWindow->installEventFilter(this);
    }
    if (!m_palette && m_mainWindow) m_palette = std::make_unique<TPaletteWrapper>(nullptr, m_mainWindow, &m_designer);
    // Until these three are set the designer's notifications have no effect on the palette or on
    // the new unit's source; the destructor clears them again.
    m_designer.OnNewObject = [this](TFormDesigner* designer) { NewObjectMade(designer); };
    m_designer.OnObjectAdded = [this](TDesignerWindow* window) { ObjectAdded(window); };
    m_designer.OnObjectInserted = [this] {
        if (m_palette) m_palette->CMObjInsert();
    };
    // The design-time registrations of the loaded binding packages, before the palette shows.
    try {
        ScriptRegistry().RunInstantRegistrations();
    } catch (const std::exception& e) {
        // A failed registration is only logged, and the palette is still prepared below.
        qCWarning(lcScriptDesign, "Регистрация компонентов дизайнера: %s", e.what());
    }
    if (m_palette) m_palette->Prepare();
}

void TQzDesignerPlugin::UnPrepare() {
    if (m_palette) m_palette->UnPrepare();
}

void TQzDesignerPlugin::UpdateCommandState() {
    // What is being designed stays reachable until it is closed, whatever the session became.
    const bool shown = MayDesign() || !m_designer.Windows().empty();
    for (int i = 0; i < Commands().Count(); ++i)
        Commands().GetItem(i)->Visible = shown;
    if (TBarManager* bars = ConsoleBarManager())
        if (TBarItem* menu = bars->ItemByName(ScriptDesignSubMenu))
            menu->SetVisible(shown ? ivAlways : ivNever);
    // Enabled is kept apart from Visible: a shown command can still be grey. Opening the current
    // form needs an active script form module, and the toggle needs an object being designed.
    GetCommandNames(QStringLiteral("DesignerOpenCurrent"))->Enabled = ActiveScriptModule() != nullptr;
    GetCommandNames(QStringLiteral("DesignerToggleFormUnit"))->Enabled = m_designer.ActiveObject() != nullptr;
}

bool TQzDesignerPlugin::DoCloseQuery() {
    // Asks about each modified window and closes them all if nothing was refused; false keeps the
    // console open.
    return m_designer.CloseAll();
}

bool TQzDesignerPlugin::eventFilter(QObject* watched, QEvent* event) {
    // Refused here, the console's own close query (the previous handler) never runs.
    if (watched == m_mainWindow && event->type() == QEvent::Close && !DoCloseQuery()) {
        event->ignore();
        return true;
    }
    return TQzConsolePlugin::eventFilter(watched, event);
}

void TQzDesignerPlugin::OpenCurrent() {
    TQzScripterModule* module = ActiveScriptModule();
    if (!module) return;
    // The path is taken before the form closes, and the module is not touched after that. The
    // running form can refuse to close, and then the designer does not open.
    const QString unitFile = module->ScriptFile();
    QWidget* form = module->GetForm();
    if (!form || !form->close()) return;
    m_designer.Open(unitFile);
}

void TQzDesignerPlugin::NewObjectMade(TFormDesigner* designer) {
    // The unit names the plain form class, not the designer's window class.
    QString source = designer->Source();
    // This turns TForm_ into TForm. It replaces each occurrence in the source, so it belongs to
    // the moment a unit is made, when dnNewObject arrives.
    source.replace(QStringLiteral("Form_"), QStringLiteral("Form"));
    designer->SetSource(source);
}

void TQzDesignerPlugin::ObjectAdded(TDesignerWindow* window) {
    window->SetFormObject(window->GetFormObject());
    Variant hideCatalog(false);
    SendParamConsoleAction(actApplicationsList, hideCatalog);
    // The bar was hidden after the settings loaded or with the last designed window; an added
    // object brings it back.
    if (m_palette && m_palette->PaletteBar()) m_palette->PaletteBar()->SetVisible(true);
}
