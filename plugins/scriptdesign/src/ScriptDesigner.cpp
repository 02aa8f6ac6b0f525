/*
 * Keeps the open designer windows and source editors and carries out the commands on them: making,
 * opening, saving and closing units. A designer window passes through Design, which hooks up its
 * callbacks before a form is made or loaded, so the designer's notifications already arrive here.
 * Paths to open or save go through ConfinedUnitFile, which throws for a unit outside the units
 * folder. Windows are held by QPointer, and the entries of destroyed ones stay in the lists as
 * null, so use Windows() or test each entry. m_active follows the focus among designer windows,
 * and the commands act on it through ActiveObject.
 */
#include "scriptdesign/ScriptDesigner.h"

#include "ScriptDesignLog.h"
#include "scriptdesign/FormWrappers.h"

#include <corelib/ConsoleSettings.h>
#include <corelib/FileNames.h>
#include <coreui/ModalResults.h>
#include <coreui/QzDialogs.h>
#include <designer/ComponentPalette.h>
#include <designer/FormDesigner.h>
#include <modkit/FormHost.h>
#include <script/ScriptRegistry.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <algorithm>

Q_LOGGING_CATEGORY(lcScriptDesign, "vorna.scriptdesign")

namespace {

const QString UnitFilter = QStringLiteral("Модули сценариев (*.pas)");

QString FormFileOf(const QString& unitFile) {
    const QFileInfo info(unitFile);
    // completeBaseName drops the last suffix only: Unit1.pas gives Unit1.dfm and a.b.pas gives
    // a.b.dfm, in the same folder.
    return info.dir().filePath(info.completeBaseName() + QStringLiteral(".dfm"));
}

void ShowDesignerWindow(QWidget* window) {
    FormHost().SetFormStyle(window, fsMDIChild);
    FormHost().ShowForm(window);
}

} // namespace

TScriptDesigner::TScriptDesigner(QObject* parent) : QObject(parent) {}

TScriptDesigner::~TScriptDesigner() {
    // Windows destroyed earlier have left null pointers here, and deleting null does nothing.
    for (const QPointer<TDesignerWindow>& window : m_windows)
        delete window.data();
    for (const QPointer<TQzEditForm>& editor : m_editors)
        delete editor.data();
}

QString TScriptDesigner::UnitsFolder() const {
    return DeskClientSettings().GetCommonFullPath(int(TDeskValue::UnitsDir));
}

QString TScriptDesigner::ConfinedUnitFile(const QString& chosen) const {
    const QString folder = UnitsFolder();
    const QFileInfo info(chosen);
    // Canonical paths have links and ".." resolved, so the real folders are compared. Only the
    // folder must exist for this comparison, not the unit itself. A unit in a subfolder is
    // refused, because units/sub is not equal to units.
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    const QString chosenFolder = info.dir().canonicalPath();
    // The empty test matters: two missing folders would both give an empty path and so compare
    // equal.
    const QString unitFile = canonicalFolder.isEmpty() || chosenFolder != canonicalFolder
                                 ? QString()
                                 : ConfinedFilePath(folder, info.fileName());
    // The form file must pass as well, since Open reads Unit1.dfm when it is given Unit1.pas.
    if (unitFile.isEmpty() ||
        ConfinedFilePath(folder, QFileInfo(FormFileOf(unitFile)).fileName()).isEmpty()) {
        qCWarning(lcScriptDesign, "Файл %s не в папке модулей %s", qUtf8Printable(chosen),
                  qUtf8Printable(folder));
        // The full paths go to the log; the message names the file alone.
        throw EQzUnitsFolderError(RSUnitsFolderOnly.arg(info.fileName()));
    }
    return unitFile;
}

void TScriptDesigner::ShowError(const Exception& e) const {
    if (dynamic_cast<const EQzUnitsFolderError*>(&e))
        FileMsg(diStop, e.Message(), UnitsFolder());
    else
        ErrorMsg(e.Message());
}

TDesignerWindow* TScriptDesigner::Design(TDesignerWindow* window, TFormDesigner* designer) {
    // Call this before the designer makes or loads its form. The window gets its form object only
    // when dnObjectAdded arrives, so a connection made later would leave it without one.
    window->OnCloseObject = [this](TDesignerWindow* w) { return CloseObject(w); };
    Listen(window, designer);
    m_windows.emplace_back(window);
    m_active = window;
    return window;
}

void TScriptDesigner::Listen(TDesignerWindow* window, TFormDesigner* designer) {
    designer->Palette()->hide(); // the console's palette bar stands in for it
    // A class may have been picked in the palette before this window existed, so the new designer
    // starts with the current choice.
    designer->ChooseInsertClass(m_insertClass);
    designer->SetPermanentInsert(m_permanentInsert);
    connect(designer, &TFormDesigner::Notification, this,
            [this, window, designer](int code, const QString& detail) {
                switch (code) {
                case dnVerbFailed:
                    ErrorMsg(detail);
                    break;
                case dnNewObject:
                    if (OnNewObject) OnNewObject(designer);
                    break;
                case dnObjectAdded:
                    // The window takes the designer before OnObjectAdded runs, so the handler can
                    // already get it through GetFormObject.
                    window->SetFormObject(designer);
                    if (OnObjectAdded) OnObjectAdded(window);
                    break;
                case dnObjectInserted:
                    if (OnObjectInserted) OnObjectInserted();
                    break;
                default:
                    break;
                }
            });
    QPointer<TDesignerWindow> guarded(window);
    // The window is the context object, so the connection ends with it. Focus that moves outside
    // the designer windows leaves m_active as it was, and commands given from there still reach
    // the form last worked on.
    connect(qApp, &QApplication::focusChanged, window, [this, guarded](QWidget*, QWidget* now) {
        if (guarded && now && guarded->isAncestorOf(now)) m_active = guarded;
    });
}

TDesignerWindow* TScriptDesigner::NewForm() {
    ScriptRegistry().RunInstantRegistrations();
    auto* window = new TForm_;
    auto* designer = new TFormDesigner(window);
    Design(window, designer);
    try {
        designer->NewForm(DefaultFormClass(), QStringLiteral("Form1"));
    } catch (const Exception& e) {
        // m_windows already holds this window; its QPointer turns null here, so the entry needs no
        // removal.
        delete window;
        ErrorMsg(e.Message());
        return nullptr;
    }
    // Changes signalled while the form was built do not count as the user's, so an untouched new
    // form closes without a question.
    window->SetModified(false);
    ShowDesignerWindow(window);
    return window;
}

TDesignerWindow* TScriptDesigner::NewDataModule() {
    ScriptRegistry().RunInstantRegistrations();
    // The steps and their order are those of NewForm, but the class is fixed here instead of
    // coming from DefaultFormClass.
    auto* window = new TQzDataModuleWrapper;
    auto* designer = new TFormDesigner(window);
    Design(window, designer);
    try {
        designer->NewForm(QStringLiteral("TQzDataModule"), QStringLiteral("DataModule1"));
    } catch (const Exception& e) {
        delete window;
        ErrorMsg(QStringLiteral("%1. Модули данных проектируются, когда загружен пакет SrvBind.")
                     .arg(e.Message()));
        return nullptr;
    }
    window->SetModified(false);
    ShowDesignerWindow(window);
    return window;
}

QWidget* TScriptDesigner::Open(const QString& unitFile) {
    try {
        ScriptRegistry().RunInstantRegistrations();
        const QString file = ConfinedUnitFile(unitFile);
        // Without a form file there is nothing to design, so the unit opens as text. Such editors
        // go to m_editors, where ActiveObject and Windows do not see them.
        if (!QFileInfo::exists(FormFileOf(file))) {
            auto* editor = new TQzEditForm;
            try {
                editor->Open(file);
            } catch (...) {
                delete editor;
                throw;
            }
            m_editors.emplace_back(editor);
            ShowDesignerWindow(editor);
            return editor;
        }
        QFile form(FormFileOf(file));
        if (!form.open(QIODevice::ReadOnly)) {
            qCWarning(lcScriptDesign, "Файл %s не открыт: %s", qUtf8Printable(form.fileName()),
                      qUtf8Printable(form.errorString()));
            throw EQzDesignerError(QStringLiteral("Не удалось открыть файл %1: %2")
                                       .arg(QFileInfo(form.fileName()).fileName(), form.errorString()));
        }
        // The form is read here only to choose the window class; the designer is then given the
        // unit's path and does its own loading.
        const bool dataModule = IsDataModuleStream(form.readAll());
        TDesignerWindow* window =
            dataModule ? static_cast<TDesignerWindow*>(new TQzDataModuleWrapper) : new TForm_;
        auto* designer = new TFormDesigner(window);
        Design(window, designer);
        try {
            designer->Open(file);
        } catch (...) {
            // Only the cleanup happens here; the outer catch reports the Exception and returns
            // null.
            delete window;
            throw;
        }
        window->SetUnitFile(file);
        window->SetModified(false);
        ShowDesignerWindow(window);
        // What could not be shown stays in the form text untouched; the user is told what it is.
        if (const QStringList leftOut = designer->LoadReport().messages; !leftOut.isEmpty())
            WarningMsg(QStringLiteral("Форма %1 открыта не полностью:\n%2")
                           .arg(QFileInfo(FormFileOf(file)).fileName(), leftOut.join(u'\n')));
        return window;
    } catch (const Exception& e) {
        ShowError(e);
        return nullptr;
    }
}

QWidget* TScriptDesigner::OpenDialog() {
    const QString file =
        QFileDialog::getOpenFileName(nullptr, QStringLiteral("Открыть модуль"), UnitsFolder(), UnitFilter);
    return file.isEmpty() ? nullptr : Open(file);
}

bool TScriptDesigner::SaveAs(TDesignerWindow* window, const QString& unitFile) {
    if (!window || !window->GetFormObject()) return false;
    try {
        const QString file = ConfinedUnitFile(unitFile);
        // The path and the modified mark change only after the save has succeeded, so a failure
        // leaves the window modified and on its old file.
        window->GetFormObject()->SaveAs(file);
        window->SetUnitFile(file);
        window->SetModified(false);
        return true;
    } catch (const Exception& e) {
        ShowError(e);
        return false;
    }
}

bool TScriptDesigner::SaveAsDialog() {
    // The dialog serves the active window, which is why CloseObject sets m_active before it comes
    // here.
    TDesignerWindow* window = ActiveObject();
    if (!window) return false;
    const QString suggested = window->UnitFile().isEmpty()
                                  ? QDir(UnitsFolder()).filePath(QStringLiteral("Unit1.pas"))
                                  : window->UnitFile();
    // The question to replace a unit is the console's own, naming the file.
    const QString file =
        QFileDialog::getSaveFileName(nullptr, QStringLiteral("Сохранить модуль как"), suggested, UnitFilter,
                                     nullptr, QFileDialog::DontConfirmOverwrite);
    if (file.isEmpty()) return false;
    // Declining counts as not saved; when CloseObject asked for the save, that keeps the window
    // open.
    if (QFileInfo::exists(file) &&
        !ConfirmMsg(QStringLiteral("Модуль %1 уже есть. Заменить его?").arg(QFileInfo(file).fileName()),
                    btNo))
        return false;
    return SaveAs(window, file);
}

TDesignerWindow* TScriptDesigner::ActiveObject() const {
    if (m_active) return m_active;
    // The list is walked from its end, so the newest window still open is taken; null means that
    // none is left.
    for (auto it = m_windows.rbegin(); it != m_windows.rend(); ++it)
        if (*it) return *it;
    return nullptr;
}

std::vector<TDesignerWindow*> TScriptDesigner::Windows() const {
    std::vector<TDesignerWindow*> windows;
    for (const QPointer<TDesignerWindow>& window : m_windows)
        if (window) windows.push_back(window);
    return windows;
}

bool TScriptDesigner::CloseObject(TDesignerWindow* window) {
    // True means the window may close, which an unmodified or null window always may.
    if (!window || !window->Modified()) return true;
    const QString name =
        window->GetFormObject() ? window->GetFormObject()->Form().name : window->windowTitle();
    // Yes lets the window close only if the save succeeds, No drops the changes, and any other
    // answer keeps the window open.
    switch (YesNoCancelMsg(QStringLiteral("Сохранить изменения в %1?").arg(name))) {
    case mrYes:
        if (window->UnitFile().isEmpty()) {
            m_active = window;
            return SaveAsDialog();
        }
        return SaveAs(window, window->UnitFile());
    case mrNo:
        return true;
    default:
        return false;
    }
}

bool TScriptDesigner::CloseAll() {
    const std::vector<TDesignerWindow*> windows = Windows();
    // All questions come before the first close. With three modified windows, a cancel at the
    // third leaves all three open, though what was saved for the first two stays saved.
    for (TDesignerWindow* window : windows)
        if (!CloseObject(window)) return false;
    // A window answered with No is still marked modified, and a plain close would ask about it
    // again.
    for (TDesignerWindow* window : windows)
        window->CloseAgreed();
    return true;
}

void TScriptDesigner::ToggleInspector() {
    // Nothing happens while no form is being designed or the window has no designer yet.
    if (TDesignerWindow* window = ActiveObject(); window && window->GetFormObject())
        window->GetFormObject()->ToggleInspector();
}

void TScriptDesigner::ToggleFormUnit() {
    if (TDesignerWindow* window = ActiveObject(); window && window->GetFormObject())
        window->GetFormObject()->ToggleFormUnit();
}

void TScriptDesigner::SetInsertClass(const QString& className) {
    // The name is kept for designers made later, which get it in Listen, and is passed on to those
    // already open.
    m_insertClass = className;
    for (TDesignerWindow* window : Windows())
        if (TFormDesigner* designer = window->GetFormObject()) designer->ChooseInsertClass(className);
}

void TScriptDesigner::PaletteNotification(int code, const QString& className, int value) {
    if (code != TPaletteWrapper::PaletteNotificationCode) return;
    // A double click (64) or Shift keeps the class for every following click.
    m_permanentInsert = !className.isEmpty() && value != 0;
    // A class name with value 64 gives true here and with value 0 gives false. An empty name gives
    // false whatever the value, so clearing the choice also ends repeated inserting.
    for (TDesignerWindow* window : Windows())
        if (TFormDesigner* designer = window->GetFormObject())
            designer->SetPermanentInsert(m_permanentInsert);
}
