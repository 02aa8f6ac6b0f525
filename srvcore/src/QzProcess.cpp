/*
 * Runs one command on its own thread, either a program from the units folder as a child process or
 * a script through a scripter object taken from a loaded package. The constructor sorts the
 * command line into program or script and decides whether it may run at all. Resume starts the
 * thread; run then calls Execute, which goes through RunCommand to RunProgram or RunScript. The
 * cyclic class repeats RunCommand with a pause after each pass. Terminate sets a flag and wakes
 * that pause, but does not break off a command that is already running.
 */
#include "srvcore/QzProcess.h"

#include "srvcore/QzAppServerModuleObject.h"
#include "srvcore/QzDataModules.h"
#include "SrvCoreLog.h"

#include <corelib/ConsoleSettings.h>
#include <corelib/FileNames.h>
#include <corelib/PropertyTable.h>
#include <corelib/QzIniFiles.h>

#include <QFileInfo>
#include <QProcess>

namespace {

// Zero and below mean normal, 1 high, 2 to 14 highest, 15 and above time critical.
QThread::Priority ThreadPriorityOf(int priority) {
    if (priority <= 0) return QThread::NormalPriority;
    if (priority == 1) return QThread::HighPriority;
    if (priority < 15) return QThread::HighestPriority;
    return QThread::TimeCriticalPriority;
}

} // namespace

TQzProcess::TQzProcess(const QString& commandLine, const TParams* params, bool allowMultiInstance,
                       int priority, const TUserInfo* userInfo)
    : m_commandLine(commandLine), m_unitsPath(DeskClientSettings().GetCommonFullPath(0)),
      m_allowMultiInstance(allowMultiInstance), m_priority(priority),
      m_userInfo(userInfo ? *userInfo : TUserInfo{}) {
    if (params) m_params.Assign(*params);
    const bool inUnits = commandLine.startsWith(m_unitsPath);
    const QString rest = inUnits ? commandLine.mid(m_unitsPath.size()) : commandLine;
    // The name ends at the first blank, so arguments do not disturb the suffix test. With units
    // path "C:/U/" the line "C:/U/job.exe /a" gives rest "job.exe /a" and file "job.exe", hence a
    // program.
    const qsizetype blank = rest.indexOf(u' ');
    const QString file = blank < 0 ? rest : rest.left(blank);
    m_isProgram = QFileInfo(file).suffix().toUpper() == u"EXE";
    // A program drops the folder because RunProgram puts it in front again; a script keeps the
    // full line, which becomes the file name for LoadScriptFile.
    m_command = m_isProgram ? rest : commandLine;
    m_safe = inUnits && IsPlainFileName(m_isProgram ? file : rest);
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

TQzProcess::~TQzProcess() = default;

QThread::Priority TQzProcess::ThreadPriority() const noexcept {
    return ThreadPriorityOf(m_priority);
}

void TQzProcess::SetFreeOnTerminate(bool value) {
    m_freeOnTerminate = value;
    // Dropping the link first leaves at most one connection, even after the one made by the
    // constructor.
    disconnect(this, &QThread::finished, this, &QObject::deleteLater);
    if (value) connect(this, &QThread::finished, this, &QObject::deleteLater);
}

void TQzProcess::Resume() {
    start(ThreadPriority());
}

void TQzProcess::Terminate() {
    {
        // The flag changes under the lock so that it cannot slip in between the test in Pause and
        // its going to sleep; the wake-up would then be lost and the pause would last its full
        // time.
        const std::lock_guard guard(m_pauseLock);
        m_terminated = true;
    }
    m_wake.notify_all();
}

void TQzProcess::Pause(int ms) {
    std::unique_lock guard(m_pauseLock);
    m_wake.wait_for(guard, std::chrono::milliseconds(std::max(ms, 0)),
                    [this] { return m_terminated.load(); });
}

void TQzProcess::run() {
    try {
        Execute();
    } catch (...) {
        // A run that raised (the script package could not be loaded ...) ends the thread.
        qCWarning(lcSrvCore).noquote() << QStringLiteral("Процесс %1 завершен с ошибкой: %2")
                                              .arg(m_command, CaughtErrorText());
    }
    // Set before the handler, which therefore sees a terminated process even when the work simply
    // ended. The handler runs on this thread, not on the one that created the object.
    m_terminated = true;
    if (OnTerminate) OnTerminate(this);
}

void TQzProcess::Execute() {
    if (!Terminated()) RunCommand();
}

void TQzProcess::RunCommand() {
    if (!m_safe) {
        qCWarning(lcSrvCore).noquote()
            << QStringLiteral("Процесс %1 не запущен: команда не из папки модулей").arg(m_commandLine);
        return;
    }
    if (m_isProgram)
        RunProgram();
    else
        RunScript();
}

void TQzProcess::RunProgram() {
    QStringList args = QProcess::splitCommand(m_command);
    // splitCommand interprets quotes, unlike the constructor's cut at the first blank, so the name
    // that will really be started is checked again.
    if (args.isEmpty() || !IsPlainFileName(args.first())) {
        qCWarning(lcSrvCore).noquote() << QStringLiteral("Процесс %1 не запущен: имя программы не простое")
                                              .arg(m_commandLine);
        return;
    }
    const QString program = m_unitsPath + args.takeFirst();
    if (!QFileInfo(program).isFile()) {
        qCWarning(lcSrvCore).noquote() << QStringLiteral("Процесс %1: программа не найдена").arg(m_command);
        return;
    }
    QProcess process;
    process.setProgram(program);
    process.setArguments(args);
    process.setWorkingDirectory(m_unitsPath);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start();
    // With -1 there is no time limit: the thread stays here until the program ends.
    if (process.waitForStarted(-1)) {
        process.waitForFinished(-1);
        return;
    }
    qCWarning(lcSrvCore).noquote() << QStringLiteral("Процесс %1 не запущен: %2").arg(m_command, process.errorString());
}

void TQzProcess::RunScript() {
    void* package = LoadPackage(QLatin1String(ServerScriptPackage));
    // Declared before the engine, so it is destroyed after it: the package must stay loaded while
    // an object of its class exists.
    struct PackageHold {
        void* handle;
        ~PackageHold() { UnloadPackage(handle); }
    } hold{package};
    const TClassInfo* engineClass = GetClass(QLatin1String(ServerScriptClassName));
    if (!engineClass || engineClass->IsAbstract()) {
        qCWarning(lcSrvCore).noquote() << QStringLiteral("Процесс %1: исполнитель сценариев не загружен").arg(m_command);
        return;
    }
    std::unique_ptr<TObject> engine = engineClass->Create();
    auto* scripter = dynamic_cast<IScripter*>(engine.get());
    if (!scripter) return;
    try {
        scripter->SetLanguage(QStringLiteral("DelphiScript"));
        scripter->LoadScriptFile(m_command);
        if (TComponent* module = scripter->GetModule()) {
            if (auto* business = dynamic_cast<IBusinessModule*>(module)) business->SetUserInfo(&m_userInfo);
            auto* dataModule = dynamic_cast<TQzDataModule*>(module);
            // Compares the exact class name, so the procedures of a module of a derived class are
            // not run here.
            if (dataModule && dataModule->ClassName() == u"TQzDataModule") {
                TQzAppServerProcedures* procedures = dataModule->Procedures();
                for (int i = 0; i < procedures->Count(); ++i) {
                    TQzAppServerProcedureItem* item = procedures->GetItem(i);
                    if (!item->Enabled()) continue;
                    try {
                        Variant ownerData;
                        item->Execute(m_params, ownerData);
                    } catch (...) {
                        // One failing procedure does not keep the next from running.
                        qCWarning(lcSrvCore).noquote()
                            << QStringLiteral("Процесс %1: процедура %2 завершена с ошибкой: %3")
                                   .arg(m_command, item->ProcName(), CaughtErrorText());
                    }
                }
            }
        }
    } catch (...) {
        scripter->Stop();
        throw;
    }
    scripter->Stop();
}

TQzCycleProcess::TQzCycleProcess(const QString& commandLine, const TParams* params, bool allowMultiInstance,
                                 int priority, int period, const TUserInfo* userInfo)
    : TQzProcess(commandLine, params, allowMultiInstance, priority, userInfo), m_period(period) {}

void TQzCycleProcess::Execute() {
    // An exception from RunCommand leaves the loop and ends the thread, while a refusal that is
    // just logged, such as a program not found, is tried again after the period.
    while (!Terminated()) {
        RunCommand();
        if (!Terminated()) Pause(m_period);
    }
}
