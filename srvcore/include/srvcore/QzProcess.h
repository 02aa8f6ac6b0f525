#pragma once
// Unit QzProcess: threads that run a server script ("unit") or a program beside the client
// sessions: TQzProcess once, TQzCycleProcess over and over with a pause, until terminated.
//
// The command line is the units folder (common folder 0 of the settings object) followed by the
// unit text that a client sent. The unit text is outside input, so it only ever names a file of
// the units folder:
//   - a unit whose first word ends in ".exe" (any case) is a program: that plain file name in the
//     units folder, started directly with the rest of the text split into arguments (quotes group
//     words; no shell ever sees the text, so ";", "|", "$(...)" are plain characters);
//   - any other unit is a script file of the units folder, run by the server script engine
//     (TQzScripter, loaded by name as for script modules); a module the script builds gets the
//     caller's user, and a plain TQzDataModule has its enabled procedures run in order with the
//     thread's parameters.
// A unit text that is no plain file name (a folder separator, "..", an absolute path) or names a
// program that is not in the units folder does not start; a program that fails to start is
// ignored, its exit code is not read.
//
// Each thread has its own copies of the parameters and of the user info. Threads are made
// suspended; Resume starts them. With FreeOnTerminate (the default) a finished thread is deleted
// through the event loop of the thread that made it (the server's main thread); without it the
// owner waits for it (wait()) and deletes it. Terminate asks a thread to end: a running program
// or script finishes first, a pause between runs ends at once.

#include "srvcore/ServerIntf.h"

#include <dataset/Params.h>

#include <QString>
#include <QStringList>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class TQzProcess : public QThread {
public:
    // A priority below 0 gives the normal priority; 0 or more is the platform's thread priority
    // value (0 normal, 1 above normal, 2 highest, 15 time critical).
    TQzProcess(const QString& commandLine, const TParams* params, bool allowMultiInstance, int priority,
               const TUserInfo* userInfo);
    ~TQzProcess() override;

    const QString& CommandLine() const noexcept { return m_commandLine; }
    // The program with its arguments, or the script file (the whole command line).
    const QString& Command() const noexcept { return m_command; }
    bool IsProgram() const noexcept { return m_isProgram; }
    TParams& Params() noexcept { return m_params; }
    const TUserInfo& UserInfo() const noexcept { return m_userInfo; }
    bool AllowMultiInstance() const noexcept { return m_allowMultiInstance; }
    int Priority() const noexcept { return m_priority; }
    // The priority the thread runs with.
    QThread::Priority ThreadPriority() const noexcept;

    bool FreeOnTerminate() const noexcept { return m_freeOnTerminate; }
    void SetFreeOnTerminate(bool value);

    // Starts the suspended thread.
    void Resume();
    void Terminate();
    bool Terminated() const noexcept { return m_terminated.load(); }

    // Called on the thread when it ends (the server takes it off its process list).
    std::function<void(TQzProcess* sender)> OnTerminate;

protected:
    void run() final;
    // The thread's work: one run here.
    virtual void Execute();
    // Runs the program or the script once; errors of the script package pass on.
    void RunCommand();
    // Sleeps `ms` milliseconds or until Terminate.
    void Pause(int ms);

private:
    void RunProgram();
    void RunScript();

    QString m_commandLine;
    QString m_command;
    QString m_unitsPath;
    bool m_isProgram = false;
    bool m_safe = false; // the unit text names a plain file of the units folder
    TParams m_params;
    bool m_allowMultiInstance;
    int m_priority;
    TUserInfo m_userInfo;
    bool m_freeOnTerminate = true;
    std::atomic<bool> m_terminated{false};
    std::mutex m_pauseLock; // guards the wake-up of Pause
    std::condition_variable m_wake;
};

class TQzCycleProcess : public TQzProcess {
public:
    TQzCycleProcess(const QString& commandLine, const TParams* params, bool allowMultiInstance, int priority,
                    int period, const TUserInfo* userInfo);

    // Milliseconds between runs.
    int Period() const noexcept { return m_period; }

protected:
    void Execute() override;

private:
    int m_period;
};
