/*
 * Holds the settings and the result of a folder picker and runs its window. Execute goes through
 * DoExecute, which shows the form modally; the form calls Initialized once it is shown and Changed
 * at each new choice, and the final path passes through Chosen. The window pointer is set only
 * from Initialized to the end of Execute; outside that time the status text goes nowhere.
 * BrowseForFolder creates its dialog through a global class object that can be replaced.
 */
#include "coreui/QzBrowseFolder.h"

#include "QzBrowseFolderForm.h"
#include "coreui/ModalResults.h"
#include "coreui/QzDialogs.h"

#include <variant/Exceptions.h>
#include <variant/ExceptionText.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QStandardPaths>
#include <QWidget>

TOptionsDir DefaultOptionsDir() {
    TOptionsDir options;
    options.set(odStatusAvailable).set(odNewDialogStyle);
    return options;
}

TQzBrowseFolderDialog::TQzBrowseFolderDialog(QObject* owner)
    : QObject(owner), m_options(DefaultOptionsDir()) {}

TQzBrowseFolderDialog::~TQzBrowseFolderDialog() = default;

namespace {

QString Writable(QStandardPaths::StandardLocation location) {
    return QStandardPaths::writableLocation(location);
}

QString Home(const QString& name) {
    return QDir::home().filePath(name);
}

// The window the picker belongs to: that of the owner when it is a control or sits on one, else
// the active window, else the one with the focus.
QWidget* OwnerWindow(QObject* owner) {
    for (QObject* o = owner; o; o = o->parent())
        if (auto* widget = qobject_cast<QWidget*>(o)) return widget->window();
    if (QWidget* active = QApplication::activeWindow()) return active;
    if (QWidget* focus = QApplication::focusWidget()) return focus->window();
    return nullptr;
}

} // namespace

// Gives the directory behind a root. An empty result means that the root has none: it is a name
// space root or a place known only by its name.
QString TQzBrowseFolderDialog::RootPath(TFromDirectory root) {
    switch (root) {
    case fdRecycleBin:
        return QDir(Writable(QStandardPaths::GenericDataLocation)).filePath(QStringLiteral("Trash/files"));
    case fdDesktopDirectory:
        return Writable(QStandardPaths::DesktopLocation);
    case fdFonts:
        return Writable(QStandardPaths::FontsLocation);
    case fdPersonal:
        return Writable(QStandardPaths::DocumentsLocation);
    case fdPrograms:
    case fdStartMenu:
        return Writable(QStandardPaths::ApplicationsLocation);
    case fdStartup:
        return QDir(Writable(QStandardPaths::GenericConfigLocation)).filePath(QStringLiteral("autostart"));
    case fdTemplates:
        return Home(QStringLiteral("Templates"));
    default:
        return {};
    }
}

// RootPath is empty for these roots too, so a caller must ask here first to tell the whole file
// system from a place without a folder.
bool TQzBrowseFolderDialog::IsNameSpaceRoot(TFromDirectory root) {
    return root == fdRootFolder || root == fdDesktop || root == fdMyComputer;
}

QString TQzBrowseFolderDialog::RootDisplayName(TFromDirectory root) {
    switch (root) {
    case fdControlPanel:
        return QStringLiteral("Панель управления");
    case fdNetHood:
        return QStringLiteral("Сетевое окружение");
    case fdNetWork:
        return QStringLiteral("Сеть");
    case fdPrinters:
        return QStringLiteral("Принтеры");
    case fdRecent:
        return QStringLiteral("Недавние документы");
    case fdSendTo:
        return QStringLiteral("Отправить");
    default: {
        const QString path = RootPath(root);
        // A root with a directory is named after its last part: fdStartup gives "autostart".
        return path.isEmpty() ? QStringLiteral("/") : QFileInfo(path).fileName();
    }
    }
}

bool TQzBrowseFolderDialog::Execute() {
    // A handler may have disabled OK in an earlier run of the same dialog.
    m_okEnabled = true;
    const bool chosen = DoExecute(OwnerWindow(parent()));
    // The form was a local of DoExecute and no longer exists.
    m_window = nullptr;
    return chosen;
}

bool TQzBrowseFolderDialog::DoExecute(QWidget* ownerWindow) {
    TQzBrowseFolderForm form(*this, ownerWindow);
    // Cancel leaves before Chosen, so the directory and display name keep their former values.
    if (form.ShowModal() != mrOk) return false;
    return Chosen(form.ChosenPath(), form.ChosenDisplayName());
}

void TQzBrowseFolderDialog::ShowStatusText(const QString& text) {
    if (auto* form = qobject_cast<TQzBrowseFolderForm*>(m_window.data())) form->ShowStatus(text);
}

void TQzBrowseFolderDialog::SetOkEnabled(bool enabled) {
    // The flag is kept even without a window, because Changed returns it as its answer.
    m_okEnabled = enabled;
    if (auto* form = qobject_cast<TQzBrowseFolderForm*>(m_window.data())) form->SetOkEnabled(enabled);
}

void TQzBrowseFolderDialog::Initialized(QWidget* window, const QString& path) {
    // Must come first: ShowStatusText and StatusFor both look for the form through this pointer.
    m_window = window;
    ReportErrors([&] {
        if (m_options.test(odStatusAvailable)) ShowStatusText(StatusFor(path));
        if (OnInitialized) OnInitialized(this);
    });
}

bool TQzBrowseFolderDialog::Changed(const QString& path) {
    // Starts as true, so OK is enabled when no handler is set or when the handler raises before it
    // decides.
    bool accept = true;
    ReportErrors([&] {
        if (OnAcceptChange) OnAcceptChange(this, path, accept);
    });
    SetOkEnabled(accept);
    // A separate guarded step, so that an error in OnAcceptChange does not suppress the status
    // text and OnChange.
    ReportErrors([&] {
        if (m_options.test(odStatusAvailable)) ShowStatusText(StatusFor(path));
        if (OnChange) OnChange(this, path);
    });
    // Reads the member rather than the local, since OnChange may itself call SetOkEnabled: accept
    // true followed by SetOkEnabled(false) gives false.
    return m_okEnabled;
}

bool TQzBrowseFolderDialog::Chosen(const QString& path, const QString& displayName) {
    m_displayName = displayName;
    // An empty path is a place without a folder; it counts as no choice and leaves the directory
    // as it was.
    if (path.isEmpty()) return false;
    m_directory = path;
    return true;
}

QString TQzBrowseFolderDialog::StatusFor(const QString& path) const {
    // A text set by the caller takes precedence over the path; without a form to measure, the path
    // is returned unshortened.
    if (!m_statusText.isEmpty()) return m_statusText;
    const auto* form = qobject_cast<const TQzBrowseFolderForm*>(m_window.data());
    if (!form) return path;
    const QWidget* owner = form->parentWidget();
    const QFontMetrics metrics(owner ? owner->font() : QApplication::font());
    return metrics.elidedText(QDir::toNativeSeparators(path), Qt::ElideMiddle, form->StatusWidth());
}

// Handlers run inside the form's Qt events, and Qt does not support exceptions that pass through
// its event handling, so errors end here as messages.
void TQzBrowseFolderDialog::ReportErrors(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const Exception& e) {
        ErrorMsg(e.Message());
    } catch (const std::exception& e) {
        ErrorMsg(ExceptionText(e));
    }
}

bool BrowseForFolder(const QString& title, bool newStyle, QString& directory) {
    const std::unique_ptr<TQzBrowseFolderDialog> dialog = GlobalBrowseFolderDialogClass()->Create(nullptr);
    dialog->SetPosition(fpScreenCenter);
    dialog->SetDirectory(directory);
    dialog->SetTitle(title);
    TOptionsDir options = dialog->Options();
    // DefaultOptionsDir includes this option, so an old-style request has to clear it.
    options.set(odNewDialogStyle, newStyle);
    dialog->SetOptions(options);
    if (!dialog->Execute()) return false;
    directory = dialog->Directory();
    return true;
}

std::unique_ptr<TQzBrowseFolderDialog> TQzBrowseFolderDialogClass::Create(QObject* owner) const {
    return std::make_unique<TQzBrowseFolderDialog>(owner);
}

namespace {

std::shared_ptr<const TQzBrowseFolderDialogClass>& GlobalClass() {
    // A local static is built at first use, so static initialisers elsewhere may already ask for
    // it.
    static std::shared_ptr<const TQzBrowseFolderDialogClass> dialogClass =
        std::make_shared<TQzBrowseFolderDialogClass>();
    return dialogClass;
}

} // namespace

std::shared_ptr<const TQzBrowseFolderDialogClass> GlobalBrowseFolderDialogClass() {
    return GlobalClass();
}

void SetGlobalBrowseFolderDialogClass(std::shared_ptr<const TQzBrowseFolderDialogClass> dialogClass) {
    // Null brings back the standard class; the getter therefore never returns null, and
    // BrowseForFolder can dereference it without a test.
    GlobalClass() = dialogClass ? std::move(dialogClass) : std::make_shared<TQzBrowseFolderDialogClass>();
}
