/*
 * Gives a form staged construction, closing and destruction, and keeps chosen properties of it in
 * an ini file. The first show completes construction, then loads the properties; closing or
 * destruction saves them. Flags shared by these steps make each stage run once and keep a nested
 * show from loading again. Ini file and section come from the property storage, or from
 * overridable defaults when it names none.
 */
#include "modkit/fmIniForm.h"

#include "IniPropStorage.h"
#include "modkit/FormClasses.h"

#include <corelib/Files.h>
#include <coreui/ModalResults.h>
#include <coreui/QzDialogs.h>
#include <coreui/WindowPlacement.h>
#include <variant/Exceptions.h>

#include <QCloseEvent>
#include <QFileInfo>
#include <QShowEvent>
#include <QtDebug>

namespace {

bool HasFolder(const QString& fileName) {
    return fileName.contains(u'/') || fileName.contains(u'\\');
}

} // namespace

QStringList TPropsStorage::DefaultStoredProps() {
    return {QStringLiteral("<P>.Height"), QStringLiteral("<P>.Left"),  QStringLiteral("<P>.PixelsPerInch"),
            QStringLiteral("<P>.Top"),    QStringLiteral("<P>.Width"), QStringLiteral("<P>.WindowState")};
}

// Copies where and what to store; whether the storage is active stays the target's own setting.
void TPropsStorage::Assign(const TPropsStorage& source) {
    m_iniFileName = source.m_iniFileName;
    m_section = source.m_section;
    m_storedProps = source.m_storedProps;
}

// Returns a reference, so the program can change the default name for all forms that use it.
QString& DefaultIniFileName() {
    static QString name = QFileInfo(GetModuleFileName()).completeBaseName() + QStringLiteral(".ini");
    return name;
}

TQzOnGetIniFileName& GlobalOnGetIniFileName() {
    static TQzOnGetIniFileName handler;
    return handler;
}

// The handler changes a copy, so its answer holds for this call and the default name stays.
QString GetDefaultIniFile() {
    QString fileName = DefaultIniFileName();
    if (const TQzOnGetIniFileName& handler = GlobalOnGetIniFileName()) handler(fileName);
    return fileName;
}

// For whoever creates a form and needs it complete before its first show. Null or a widget of
// another kind is ignored.
void FormConstructed(QWidget* form) {
    if (auto* iniForm = qobject_cast<TfrmIniForm*>(form)) iniForm->Constructed();
}

TfrmIniForm::TfrmIniForm(QWidget* parent) : TForm(parent) {
    // The form's own property storage keeps its placement; the screen still bounds it.
    WatchWindowPlacement(this, false);
}

TfrmIniForm::~TfrmIniForm() {
    // Reached with something to save only if neither closing nor RunBeforeDestruction has done it.
    if (!MustSave()) return;
    // A descendant's own file and section are gone with it: those of the last load hold.
    try {
        SaveStoredProperties(this, m_lastFile, m_lastSection, m_propsStorage.StoredProps());
    } catch (const Exception& e) {
        ErrorMsg(e.Message());
    }
}

// Runs the last stage while the object is still whole, as virtual calls from a destructor no
// longer reach a descendant.
void TfrmIniForm::Free(TfrmIniForm* form) {
    if (!form) return;
    form->RunBeforeDestruction();
    delete form;
}

// A name without a folder gets the default path in front; one with a folder, even a relative one
// like "cfg\desk.ini", is used as given with forward slashes.
QString TfrmIniForm::GetIniFileNamePath() {
    QString fileName = m_propsStorage.IniFileName();
    if (fileName.isEmpty()) fileName = GetDefIniFileName();
    fileName.replace(u'\\', u'/');
    if (!HasFolder(fileName)) fileName = AddBackslash(GetDefIniFilePath()) + fileName;
    return fileName;
}

QString TfrmIniForm::GetSection() {
    return m_propsStorage.Section().isEmpty() ? GetDefSection() : m_propsStorage.Section();
}

// Remembers the names for the destructor, which can no longer ask a descendant for them.
void TfrmIniForm::CheckPropStorageValues() {
    m_lastSection = GetSection();
    m_lastFile = GetIniFileNamePath();
}

void TfrmIniForm::LoadProperties() {
    m_saved = false;
    CheckPropStorageValues();
    LoadStoredProperties(this, m_lastFile, m_lastSection, m_propsStorage.StoredProps());
}

void TfrmIniForm::SaveProperties() {
    CheckPropStorageValues();
    SaveStoredProperties(this, m_lastFile, m_lastSection, m_propsStorage.StoredProps());
    m_saved = true;
}

// A form never shown, or with no file determined yet, has no placement worth writing over the
// stored one.
bool TfrmIniForm::MustSave() const {
    return m_shown && !m_saved && m_propsStorage.Active() && !m_lastFile.isEmpty();
}

// Always allows the close: a failed save is reported but does not trap the user in the form.
bool TfrmIniForm::CloseQuery() {
    if (m_shown && m_propsStorage.Active()) {
        try {
            SaveProperties();
        } catch (const Exception& e) {
            ErrorMsg(e.Message());
        }
    }
    return true;
}

void TfrmIniForm::Constructed() {
    if (m_constructed) return;
    // Set before the virtual calls, so a show or FormConstructed inside them does not start the
    // stage again.
    m_constructed = true;
    Loaded();
    AfterConstruction();
}

QString TfrmIniForm::GetDefSection() {
    return ClassName();
}

QString TfrmIniForm::GetDefIniFileName() {
    return DefaultIniFileName();
}

QString TfrmIniForm::GetDefIniFilePath() {
    return QFileInfo(GetModuleFileName()).absolutePath();
}

void TfrmIniForm::DoShow() {
    m_shown = true;
    // Placing the window may show it anew (an MDI sub-window does): that show loads nothing. So
    // does a showing in between, once the placement is loaded and until it is saved (Qt hides
    // and shows a window of a work area while it maximises or restores it: putting back the
    // stored state then would undo the user's command).
    if (!m_propsStorage.Active() || m_keepPlacement || (m_placementLoaded && !m_saved)) return;
    // Holds off nested loading while LoadProperties moves or reshows the window. After a save, the
    // next show loads anew.
    const KeepPlacement loading(this);
    LoadProperties();
    m_placementLoaded = true;
}

void TfrmIniForm::DoClose(TCloseAction&) {}

// Returns false when the form stays open, be it refused, caNone or merely minimized. freeForm is
// true only for caFree; DoClose starts from caHide, so a form that says nothing is hidden and
// kept.
bool TfrmIniForm::CloseForm(bool& freeForm) {
    freeForm = false;
    if (!CloseQuery()) return false;
    TCloseAction action = caHide;
    DoClose(action);
    switch (action) {
    case caNone:
        return false;
    case caMinimize:
        showMinimized();
        return false;
    case caFree:
        freeForm = true;
        return true;
    case caHide:
        return true;
    }
    return true;
}

void TfrmIniForm::RunBeforeDestruction() {
    if (m_beforeDestructionDone) return;
    m_beforeDestructionDone = true;
    BeforeDestruction();
    if (!MustSave()) return;
    try {
        SaveProperties();
    } catch (const Exception& e) {
        ErrorMsg(e.Message());
    }
}

// A modal form is asked here, whichever way it ends. On refusal the result goes back to mrNone and
// the base done is not called, so the run goes on.
void TfrmIniForm::done(int result) {
    if (IsShownModal()) {
        bool freeForm = false;
        if (!CloseForm(freeForm)) {
            SetModalResult(mrNone);
            return;
        }
        if (freeForm) setAttribute(Qt::WA_DeleteOnClose);
    }
    TForm::done(result);
}

bool TfrmIniForm::event(QEvent* event) {
    // deleteLater arrives as this event, the last moment at which the whole object can still be
    // asked.
    if (event->type() == QEvent::DeferredDelete) RunBeforeDestruction();
    return TForm::event(event);
}

void TfrmIniForm::showEvent(QShowEvent* event) {
    if (!event->spontaneous()) {
        // Construction has to be complete before the placement loads, and both happen before the
        // base class handles the show.
        Constructed();
        DoShow();
    }
    TForm::showEvent(event);
}

void TfrmIniForm::closeEvent(QCloseEvent* event) {
    if (IsShownModal()) {
        // The modal run ends through done, which asks the form.
        event->ignore();
        SetModalResult(mrCancel);
        return;
    }
    bool freeForm = false;
    if (!CloseForm(freeForm)) {
        event->ignore();
        return;
    }
    // Sets the attribute both ways, so a form that chose caHide survives even if it was marked for
    // deletion before.
    setAttribute(Qt::WA_DeleteOnClose, freeForm);
    event->accept();
}

TfrmIniForm::KeepPlacement::KeepPlacement(QWidget* form) : m_form(qobject_cast<TfrmIniForm*>(form)) {
    if (!m_form) return;
    m_was = m_form->m_keepPlacement;
    m_form->m_keepPlacement = true;
}

// Puts back the former value instead of false, so that guards can be nested.
TfrmIniForm::KeepPlacement::~KeepPlacement() {
    if (m_form) m_form->m_keepPlacement = m_was;
}
