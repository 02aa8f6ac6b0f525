#pragma once
// Unit fmIniForm: a form that keeps its size, position and chosen properties in a section of an
// ini file between sessions. They are loaded each time the form is shown and saved when it may
// close, and once more when it is destroyed unless saved since the last load.
//
// Stored properties are paths: "<P>" is the form, any other first part names a child by its
// object name; the second part is Left, Top, Width, Height, WindowState or PixelsPerInch (the
// window's placement; the window of an MDI child is its sub-window), else a Qt property of that
// object, found ignoring case. One key per path, "<P>.Width=640"; a window state is written as
// wsNormal, wsMinimized or wsMaximized. PixelsPerInch is written and never read back. A key that
// is missing or cannot be read leaves the property as it is; a path that names nothing is
// skipped.
//
// Closing: closeEvent and the end of a modal run both ask CloseQuery first and then DoClose for
// the close action (TCloseAction); a form freed on close (caFree) goes with the closing.
//
// A form of this family is complete only once its own constructor has run: FormConstructed (or
// the first show) then calls Loaded and AfterConstruction once. BeforeDestruction runs before a
// form freed through deleteLater or Free goes away.

#include <coreui/Forms.h>

#include <variant/TObject.h>

#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>

class QCloseEvent;
class QShowEvent;

enum TCloseAction { caNone, caHide, caFree, caMinimize };

// Which properties a form stores, and where.
class TPropsStorage {
public:
    // "<P>.Height", "<P>.Left", "<P>.PixelsPerInch", "<P>.Top", "<P>.Width", "<P>.WindowState".
    static QStringList DefaultStoredProps();

    bool Active() const noexcept { return m_active; }
    void SetActive(bool value) { m_active = value; }
    // Empty: the form's default file; a name without folder lies in the form's default folder.
    const QString& IniFileName() const noexcept { return m_iniFileName; }
    void SetIniFileName(const QString& value) { m_iniFileName = value; }
    // Empty: the form's default section.
    const QString& Section() const noexcept { return m_section; }
    void SetSection(const QString& value) { m_section = value; }
    const QStringList& StoredProps() const noexcept { return m_storedProps; }
    void SetStoredProps(const QStringList& value) { m_storedProps = value; }

    // Copies the file, the section and the properties, not Active.
    void Assign(const TPropsStorage& source);

private:
    bool m_active = true;
    QString m_iniFileName;
    QString m_section;
    QStringList m_storedProps = DefaultStoredProps();
};

using TQzOnGetIniFileName = std::function<void(QString& fileName)>;

// The default ini file of the family: the program's file name with ".ini", without folder,
// until a program sets another (the console sets its placement ini).
QString& DefaultIniFileName();
// Lets a program choose the file GetDefaultIniFile answers; no part of the system sets it.
TQzOnGetIniFileName& GlobalOnGetIniFileName();
// DefaultIniFileName passed through GlobalOnGetIniFileName.
QString GetDefaultIniFile();

class TfrmIniForm : public TForm, public TObject {
    Q_OBJECT
public:
    explicit TfrmIniForm(QWidget* parent = nullptr);
    // Saves when not yet saved since the last load (with the file and section of that load).
    ~TfrmIniForm() override;

    // Runs BeforeDestruction, then deletes the form.
    static void Free(TfrmIniForm* form);

    TPropsStorage& PropsStorage() noexcept { return m_propsStorage; }
    void SetPropsStorage(const TPropsStorage& value) { m_propsStorage.Assign(value); }
    int Tag() const noexcept { return m_tag; }
    void SetTag(int value) { m_tag = value; }

    // The storage's file, else GetDefIniFileName, in GetDefIniFilePath when it has no folder.
    QString GetIniFileNamePath();
    // The storage's section, else GetDefSection.
    QString GetSection();
    // Reads the stored properties (clears the saved flag).
    void LoadProperties();
    // Writes them (sets the saved flag); a file that cannot be written raises EWriteError.
    void SaveProperties();
    bool Saved() const noexcept { return m_saved; }

    // Whether the form may close: here always, after saving the stored properties (a failed
    // save is reported and closing goes on).
    virtual bool CloseQuery();
    // Whether the form runs modally now.
    bool IsShownModal() const { return ModalRunning(); }

    // Calls Loaded and AfterConstruction once.
    void Constructed();

    // Keeps the placement as it is (no load) while the form is shown again within the scope,
    // as when the form host moves it into another window.
    class KeepPlacement {
    public:
        explicit KeepPlacement(QWidget* form);
        ~KeepPlacement();
        KeepPlacement(const KeepPlacement&) = delete;
        KeepPlacement& operator=(const KeepPlacement&) = delete;

    private:
        QPointer<TfrmIniForm> m_form;
        bool m_was = false;
    };

    void done(int result) override;

protected:
    virtual QString GetDefSection();
    virtual QString GetDefIniFileName();
    virtual QString GetDefIniFilePath();

    // The form is built (its controls exist).
    virtual void Loaded() {}
    virtual void AfterConstruction() {}
    virtual void BeforeDestruction() {}
    // Before the form is shown: loads the stored properties while Active.
    virtual void DoShow();
    // The form closes: `action` says what becomes of it (caHide unless changed).
    virtual void DoClose(TCloseAction& action);

    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // Takes the form's current file and section for the storage.
    void CheckPropStorageValues();
    // Asks CloseQuery and DoClose; false when the form stays open, else whether it goes.
    bool CloseForm(bool& freeForm);
    void RunBeforeDestruction();
    // Whether the destructor still has to save: shown, Active and not saved since loading.
    bool MustSave() const;

    TPropsStorage m_propsStorage;
    QString m_lastFile;
    QString m_lastSection;
    bool m_saved = false;
    bool m_shown = false;
    bool m_constructed = false;
    bool m_beforeDestructionDone = false;
    bool m_keepPlacement = false;
    bool m_placementLoaded = false;
    int m_tag = 0;
};
