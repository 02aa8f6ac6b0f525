#pragma once
// Unit QzBrowseFolder: the folder picker as a dialog component and a one-call routine.
//
// The picker shows the folders under its root as a tree, with the title above it, a status line
// and an edit line when the options ask for them, and the buttons OK and Отмена. Only a choice
// that is a folder (or, with odIncludeFiles, a file) of the file system makes Execute true.
// BrowseForFolder runs the dialog class held in GlobalBrowseFolderDialogClass, so that a test can
// answer it (QzBrowseFolderAnswers.h). Main thread only.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <bitset>
#include <functional>
#include <memory>

enum TOptionDirectory {
    odBrowseForComputer,
    odOnlyDirectory,
    odOnlyPrinters,
    odNoBelowDomain,
    odSystemAncestorsOnly,
    odFileSystemDirectoryOnly,
    odStatusAvailable,
    odIncludeFiles,
    odIncludeUrls,
    odEditBox,
    odNewDialogStyle,
    odShareable
};
using TOptionsDir = std::bitset<12>; // indexed by TOptionDirectory

// [odStatusAvailable, odNewDialogStyle]
TOptionsDir DefaultOptionsDir();

enum TQzFolderPos {
    fpDefault,
    fpScreenCenter,
    fpFormCenter,
    fpTopLeft,
    fpTopRight,
    fpBottomLeft,
    fpBottomRight
};

// The root of the picker. The roots of the whole name space (fdRootFolder, fdDesktop,
// fdMyComputer) show the file system from "/"; the others are folders of the user's desktop
// (fdPersonal the documents, fdFonts the user's fonts, fdPrograms and fdStartMenu the
// application entries, fdStartup the autostart entries, fdTemplates the templates,
// fdRecycleBin the files in the trash) or places with no folder of their own here
// (fdControlPanel, fdNetHood, fdNetWork, fdPrinters, fdRecent, fdSendTo), which offer nothing to
// choose.
enum TFromDirectory {
    fdRootFolder,
    fdRecycleBin,
    fdControlPanel,
    fdDesktop,
    fdDesktopDirectory,
    fdMyComputer,
    fdFonts,
    fdNetHood,
    fdNetWork,
    fdPersonal,
    fdPrinters,
    fdPrograms,
    fdRecent,
    fdSendTo,
    fdStartMenu,
    fdStartup,
    fdTemplates
};

using TQzBrowseAcceptChange = std::function<void(QObject* sender, const QString& newFolder, bool& accept)>;
using TQzDirChange = std::function<void(QObject* sender, const QString& directory)>;

class TQzBrowseFolderDialog : public QObject {
    Q_OBJECT
public:
    explicit TQzBrowseFolderDialog(QObject* owner = nullptr);
    ~TQzBrowseFolderDialog() override;

    // The folder chosen first and the one chosen at the end.
    QString Directory() const { return m_directory; }
    void SetDirectory(const QString& directory) { m_directory = directory; }
    // The name of the last choice as the picker showed it.
    QString DisplayName() const { return m_displayName; }
    void SetDisplayName(const QString& name) { m_displayName = name; }
    TOptionsDir Options() const { return m_options; }
    void SetOptions(const TOptionsDir& options) { m_options = options; }
    TQzFolderPos Position() const { return m_position; }
    void SetPosition(TQzFolderPos position) { m_position = position; }
    TFromDirectory RootDirectory() const { return m_rootDirectory; }
    void SetRootDirectory(TFromDirectory root) { m_rootDirectory = root; }
    // The text above the tree.
    QString Title() const { return m_title; }
    void SetTitle(const QString& title) { m_title = title; }
    // Shown in the status line in place of the chosen path; empty: the path.
    QString StatusText() const { return m_statusText; }
    void SetStatusText(const QString& text) { m_statusText = text; }

    // May refuse a folder: OK stays disabled while it is chosen.
    TQzBrowseAcceptChange OnAcceptChange;
    // The dialog is up, its first folder chosen.
    std::function<void(QObject* sender)> OnInitialized;
    // Another folder was chosen.
    TQzDirChange OnChange;

    // Runs the picker modally over the owner's window. True when a folder of the file system was
    // chosen: Directory is then that folder. DisplayName receives the name of any choice.
    bool Execute();

    // While the picker is open: shows `text` in the status line until the next choice, and
    // enables or disables OK.
    void ShowStatusText(const QString& text);
    void SetOkEnabled(bool enabled);
    bool OkEnabled() const { return m_okEnabled; }
    // The picker's window while it is open, else nullptr.
    QWidget* DialogWindow() const { return m_window; }

    // The folder a root stands for; empty for the whole name space and for places without one.
    static QString RootPath(TFromDirectory root);
    // Whether the root is the whole name space (the file system from "/").
    static bool IsNameSpaceRoot(TFromDirectory root);
    // What the picker calls a root without a folder.
    static QString RootDisplayName(TFromDirectory root);

protected:
    // Shows the picker and lets the user choose; the base runs the Qt dialog.
    virtual bool DoExecute(QWidget* ownerWindow);

    // The steps of a run, which a descendant that shows no window takes as well. An error of a
    // handler is shown in an error box and the run goes on.
    //
    // The picker is up (`window`: its window, if any) with `path` chosen first: the status line
    // shows it and OnInitialized fires.
    void Initialized(QWidget* window, const QString& path);
    // Another choice (empty: a place without a folder): OnAcceptChange decides whether OK is
    // enabled, the status line shows it, OnChange fires; answers whether OK is enabled.
    bool Changed(const QString& path);
    // The user took `path` (empty: no folder of the file system) shown as `displayName`;
    // answers what Execute answers.
    bool Chosen(const QString& path, const QString& displayName);

private:
    friend class TQzBrowseFolderForm;

    // The status line for a choice: StatusText, or the path shortened to fit the dialog.
    QString StatusFor(const QString& path) const;
    static void ReportErrors(const std::function<void()>& handler);

    QString m_directory;
    QString m_displayName;
    TOptionsDir m_options;
    TQzFolderPos m_position = fpDefault;
    TFromDirectory m_rootDirectory = fdRootFolder;
    QString m_title;
    QString m_statusText;
    QPointer<QWidget> m_window;
    bool m_okEnabled = true;
};

// Runs a picker placed at the screen centre with this title and first folder, in the new style
// or not; true when a folder was chosen, which then is in `directory`.
bool BrowseForFolder(const QString& title, bool newStyle, QString& directory);

// A class reference for the picker that BrowseForFolder runs.
class TQzBrowseFolderDialogClass {
public:
    virtual ~TQzBrowseFolderDialogClass() = default;
    virtual std::unique_ptr<TQzBrowseFolderDialog> Create(QObject* owner) const;
};

// TQzBrowseFolderDialog until a program or a test puts another class in place.
std::shared_ptr<const TQzBrowseFolderDialogClass> GlobalBrowseFolderDialogClass();
void SetGlobalBrowseFolderDialogClass(std::shared_ptr<const TQzBrowseFolderDialogClass> dialogClass);
