/*
 * Base for application windows that keep settings in the user's ini file and appear in the
 * console's list of forms. Settings are loaded after construction, if that is switched on, and
 * saved before destruction; descendants supply the content through DoLoadSettings and
 * DoSaveSettings. An MDI child is hidden on closing, not freed, and is listed or unlisted as its
 * visibility changes.
 */
#include "modkit/fmAppBase.h"

#include "modkit/FormHost.h"

#include <corelib/ConsoleIntf.h>
#include <corelib/ConsoleSettings.h>
#include <corelib/IniFiles.h>
#include <coreui/QzDialogs.h>

#include <QDir>
#include <QFileInfo>

// Does nothing while the program has no console modules interface.
void ListFormInConsole(QWidget* form, bool add) {
    const std::shared_ptr<IConsoleModules> modules = ConsoleModulesInterface;
    if (!modules) return;
    if (add)
        modules->AddForm(form);
    else
        modules->RemoveForm(form);
}

TfmConsoleAppBase::TfmConsoleAppBase(QWidget* parent) : TfrmIniForm(parent) {
    setWindowFlags(Qt::Window | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    resize(419, 271);
    PropsStorage().SetIniFileName(DeskClientSettings().GetCommonFullPath(int(TDeskValue::UserIniFile)));
    SetTag(-1);
}

void TfmConsoleAppBase::AfterConstruction() {
    TfrmIniForm::AfterConstruction();
    // Kept before any text is added, so that MakeCaption starts from the plain title each time and
    // never piles up texts.
    m_baseCaption = windowTitle();
    if (m_loadSettingsAfterConstruction) LoadSettings();
}

void TfmConsoleAppBase::BeforeDestruction() {
    TfrmIniForm::BeforeDestruction();
    // A failed save is shown to the user and does not stop the destruction.
    try {
        SaveSettings();
    } catch (const Exception& e) {
        ErrorMsg(e.Message());
    }
}

QString TfmConsoleAppBase::GetDefIniFileName() {
    return DeskClientSettings().GetCommonFullPath(int(TDeskValue::UserIniFile));
}

void TfmConsoleAppBase::LoadSettings() {
    TMemIniFile iniFile(GetIniFileNamePath());
    DoLoadSettings(GetSection(), iniFile);
}

void TfmConsoleAppBase::SaveSettings() {
    const QString fileName = GetIniFileNamePath();
    TMemIniFile iniFile(fileName);
    DoSaveSettings(GetSection(), iniFile);
    // The folder may not exist yet, and the file is written only by UpdateFile.
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    iniFile.UpdateFile();
}

void TfmConsoleAppBase::DoSaveSettings(const QString&, TCustomIniFile&) {}

void TfmConsoleAppBase::DoLoadSettings(const QString&, TCustomIniFile&) {}

// Returns whether the title changed. With the base caption "Orders" and the text "May" the title
// becomes "Orders : May"; an empty text restores the base caption.
bool TfmConsoleAppBase::MakeCaption(const QString& text) {
    const QString caption = text.isEmpty() ? m_baseCaption : m_baseCaption + QStringLiteral(" : ") + text;
    if (caption == windowTitle()) return false;
    setWindowTitle(caption);
    return true;
}

void TfmConsoleAppBase::DoClose(TCloseAction& action) {
    TfrmIniForm::DoClose(action);
    if (FormHost().GetFormStyle(this) == fsMDIChild) action = caHide;
    ListFormInConsole(this, false);
}

void TfmConsoleAppBase::setVisible(bool visible) {
    // Has to compare before the base call, which changes isVisible; a repeated show or hide then
    // does not touch the list.
    if (visible != isVisible() && FormHost().GetFormStyle(this) == fsMDIChild)
        ListFormInConsole(this, visible);
    TfrmIniForm::setVisible(visible);
}
