#pragma once
// Unit fmAppBase: an application pane of the console (such as the catalog pane): a small window
// kept on top, usually docked by the console. It keeps its own settings in the user's ini file
// (common path 2), in its section, loaded once built and saved before it is destroyed, and it is
// an entry of the console's window list while it is shown as an MDI child. Closed as an MDI
// child it is hidden, not freed.

#include "modkit/fmIniForm.h"

class TCustomIniFile;

// Puts a form in the console's window list (add) or takes it out; nothing without a console.
void ListFormInConsole(QWidget* form, bool add);

class TfmConsoleAppBase : public TfrmIniForm {
    Q_OBJECT
public:
    explicit TfmConsoleAppBase(QWidget* parent = nullptr);

    // The caption the form had when built.
    const QString& BaseCaption() const noexcept { return m_baseCaption; }
    // Whether the settings are loaded once the form is built (on unless a descendant clears it
    // in its constructor).
    bool LoadSettingsAfterConstruction() const noexcept { return m_loadSettingsAfterConstruction; }
    void SetLoadSettingsAfterConstruction(bool value) { m_loadSettingsAfterConstruction = value; }

    virtual void LoadSettings();
    virtual void SaveSettings();
    // The base caption, " : " and `text` (the base caption alone for an empty text); true when
    // the caption changed.
    virtual bool MakeCaption(const QString& text);

    void setVisible(bool visible) override;

protected:
    // What a descendant keeps: its values in `section` of the user's ini file.
    virtual void DoSaveSettings(const QString& section, TCustomIniFile& iniFile);
    virtual void DoLoadSettings(const QString& section, TCustomIniFile& iniFile);

    void AfterConstruction() override;
    void BeforeDestruction() override;
    QString GetDefIniFileName() override;
    // An MDI child is hidden instead of freed, and leaves the window list.
    void DoClose(TCloseAction& action) override;

private:
    QString m_baseCaption;
    bool m_loadSettingsAfterConstruction = true;
};
