#pragma once
// Unit fmFormBase: the form of a running module. It keeps the module's IConsoleModule (and so
// the module alive), binds its buttons to console actions by their captions, lays the user's
// property scheme over its controls when shown, keeps the console's window list and action state
// current, asks the form event handler before it closes, and frees itself when closed.
//
// Its placement is kept in the placement ini (common path 19, in the form placement folder of
// common path 18), in the section of the module's node GUID (braced), else of its class name; a
// module sets the section itself (ConsoleModules.h). Every step that reaches the console is
// skipped without one.

#include "modkit/fmIniForm.h"

#include <corelib/ConsoleIntf.h>

#include <memory>

class TQzParams;
class TQzScheme;

class TfmConsoleFormBase : public TfrmIniForm {
    Q_OBJECT
public:
    // The module is known from the start, while the form builds its controls.
    explicit TfmConsoleFormBase(const std::shared_ptr<IConsoleModule>& module = nullptr);
    // Tells a module of this framework that its form is going.
    ~TfmConsoleFormBase() override;

    const std::shared_ptr<IConsoleModule>& Module() const noexcept { return m_module; }
    // Drops the form's reference to its module (the console does so before it closes).
    void ReleaseModule() { m_module.reset(); }
    // The module's run mode (drmMDIChild without a module) and run parameters (nullptr without).
    TDocumentRunMode DocumentRunMode() const;
    TQzParams* RunParams() const;

    // While set (from construction until the console has listed the form), caption changes are
    // not reported to the console.
    bool SuppressCaptionUpdate() const noexcept { return m_suppressCaptionUpdate; }
    void SetSuppressCaptionUpdate(bool value) { m_suppressCaptionUpdate = value; }

    // The placement ini's storage, then the form event handler's consent.
    bool CloseQuery() override;
    // Asked before the console closes or ends its session while the form is open: a form that
    // holds work not yet saved asks its user and saves or drops it as answered; false when the
    // user chose to stay, which keeps the console as it is.
    virtual bool SettleUnsavedWork() { return true; }

protected:
    // The property scheme the form applies when shown (its component "__QzScheme").
    virtual TQzScheme* GetSchemeComponent() { return m_scheme; }
    // Whether the form event handler lets the form close (saving first when the user asks).
    virtual bool DoCloseQuery();

    // Buttons captioned with the name of a console action become that action; a modal form with
    // a frame gets the window menu as its only title-bar button.
    void Loaded() override;
    QString GetDefSection() override;
    QString GetDefIniFileName() override;
    QString GetDefIniFilePath() override;
    // Leaves the console's window list (unless modal); the form is always freed.
    void DoClose(TCloseAction& action) override;

    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Buttons captioned with a console action's name take over that action.
    void CheckComponents();
    void FocusChanged(QWidget* now);

    std::shared_ptr<IConsoleModule> m_module;
    QMetaObject::Connection m_focusWatch;
    bool m_suppressCaptionUpdate = true;
    TQzScheme* m_scheme; // a child of the form
};
