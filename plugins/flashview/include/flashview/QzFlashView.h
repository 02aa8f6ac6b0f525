#pragma once
// Unit QzFlashView: Flash movies (".swf" files of the movie folder, common path 15) opened as
// documents of the console. The runner claims a movie whose file is in the movie folder, the
// module shows it in a form that fills itself with a movie player (FlashPlayer.h) and plays it
// when shown; the movie's FSCommand "DelphiScript" (any case) evaluates its argument as a script
// expression when the site allows it (FlashScriptPolicy.h), any other command is ignored.

#include "flashview/FlashPlayer.h"
#include "flashview/FlashScriptPolicy.h"

#include <modkit/ConsoleModules.h>
#include <modkit/QzRunner.h>
#include <modkit/fmFormBase.h>

#include <memory>

class TDCScripter;

// The movie file `moduleName` stands for in `movieFolder`: a plain name inside it, or a name
// with a folder part that still leads inside it (links resolved); empty when the name leaves the
// folder or no such file exists.
QString ResolveMovieFile(const QString& movieFolder, const QString& moduleName);
// Why the file is not a movie a player can load, in Russian (it names the file, not its
// folder); empty for a movie: a file that starts with a movie's header ("FWS", "CWS" or "ZWS",
// a version, a length) and, uncompressed, is as long as its header says.
QString MovieFileProblem(const QString& fileName);

class TQzFlashModuleRunner : public TCustomQzRunner {
public:
    TQzFlashModuleRunner() : TCustomQzRunner(QStringLiteral(".swf")) {}

    // A ".swf" name whose file ResolveMovieFile finds in the movie folder.
    bool IsSupports(const QString& moduleName, TDocumentRunMode mode, TQzParams* params,
                    TQzRunnerSupportOptions& options) override;
    using TCustomQzRunner::IsSupports;
    // The movie folder (common path 15).
    QString GetDefaultPath() override;
    QString GetModuleDescription() override { return QStringLiteral("Macromedia Flash"); }
    TModuleClass GetModuleClass() override;
    TQzRunnerSupportOptions GetSupportOptions() override;
};

class TQzFlashModule : public TCustomQzModule {
public:
    // Handles no console action.
    void ActionExecute(TConsoleAction action, Variant& params, bool& handled) override;

protected:
    // Form storage on, form class TQzFlashForm.
    void Initialize() override;
    // The form captioned with the module caption, the movie loaded into layer 0; a movie that
    // is not in the movie folder raises EQzModuleError (which names it, not the folder) and no
    // form stays.
    QWidget* CreateModuleForm() override;
};

class TQzFlashForm : public TfmConsoleFormBase {
    Q_OBJECT
public:
    explicit TQzFlashForm(const std::shared_ptr<IConsoleModule>& module = nullptr);
    ~TQzFlashForm() override;

    // The player, made when the movie is loaded; nullptr before.
    TFlashPlayer* FlashPlayer() const { return m_player; }
    // Loads the movie into layer 0 of a new player: the console's player (FlashPlayer.h) for a
    // movie, the placeholder with MovieFileProblem for any other file.
    void LoadMovie(const QString& fileName);
    const TFlashScriptPolicy& ScriptPolicy() const noexcept { return m_policy; }

    // The movie's FSCommand: "DelphiScript" in any case is evaluated when the policy allows it
    // (a script error is shown and the movie goes on), refused with a log line when not; any
    // other command does nothing.
    void FlashFSCommand(const QString& command, const QString& args);

protected:
    void showEvent(QShowEvent* event) override;

private:
    TFlashPlayer* m_player = nullptr;
    TFlashScriptPolicy m_policy;
    std::unique_ptr<TDCScripter> m_scripter;
};
