// Process threads for real: programs of the units folder started with their arguments and no
// shell, scripts whose plain modules have their procedures run, repeated runs ended by Terminate,
// priorities, and a thread that frees itself. Every thread is waited for.

#include "srvcore/QzProcess.h"

#include <corelib/ConsoleSettings.h>

#include "support/ServerScriptFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

namespace {

QString Q(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Names are appended directly to the result, so the path has to end with a separator. The folder
// is created if needed, since the tests write into it at once.
QString Units() {
    const QString units = DeskClientSettings().GetCommonFullPath(0);
    QDir().mkpath(units);
    return units;
}

// A thread the test owns and waits for.
template <class T, class... Args> std::unique_ptr<T> Owned(Args&&... args) {
    // The unique_ptr deletes the thread object, so the thread must not free itself too. The flag
    // has to be cleared before Resume, otherwise a quick thread could already be gone.
    auto p = std::make_unique<T>(std::forward<Args>(args)...);
    p->SetFreeOnTerminate(false);
    return p;
}

// The deadline turns a hanging thread into a failed test. ASSERT_TRUE leaves only this helper, so
// the calling test goes on after a failure.
void RunAndWait(TQzProcess& p) {
    p.Resume();
    ASSERT_TRUE(p.wait(QDeadlineTimer(30000)));
}

// A program of the units folder that appends its arguments, one line per run, to a file beside it.
struct Program {
    // The process number keeps test programs that run at the same time from sharing a file.
    QString name = QStringLiteral("report_%1.exe").arg(::getpid());
    QString out = Units() + name + Q(".out");
    Program() {
        const QString path = Units() + name;
        // Each argument is followed by a bar and each run by a line break, so the arguments /q and
        // "два слова" give the line /q|два слова|. The script finds its output file through $0,
        // without depending on the working directory.
        WriteTextFile(path, "#!/bin/sh\nprintf '%s|' \"$@\" >> \"$0.out\"\necho >> \"$0.out\"\n");
        // The script is written as plain text and cannot be started until its owner may execute
        // it.
        QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner);
        // Clears what an earlier program of the same name left behind, so the count of runs starts
        // at zero.
        QFile::remove(out);
    }
    ~Program() {
        QFile::remove(Units() + name);
        QFile::remove(out);
    }
    // A missing output file means that the program has not run. A run without arguments still
    // counts, because printf then writes a single bar and the line is not empty.
    QStringList Runs() const {
        QFile f(out);
        if (!f.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
};

// The kind follows from the extension of the first word, ignoring case: report.exe /q is a
// program, while tool.exe.pas ends in .pas and is a script.
TEST(QzProcess, TellsProgramsFromScriptsByTheUnitText) {
    const QString units = Units();
    const struct {
        const char* unit;
        bool program;
        const char* command; // "" : the whole command line
    } cases[] = {
        {"report.exe /q", true, "report.exe /q"},
        {"Report.EXE", true, "Report.EXE"},
        {"daily.pas", false, ""},
        {"notes.txt -x", false, ""},
        {"tool.exe.pas", false, ""},
    };
    for (const auto& c : cases) {
        // The object is never resumed, so it can live on the stack; only what the constructor
        // works out is checked.
        TQzProcess p(units + Q(c.unit), nullptr, true, -1, nullptr);
        EXPECT_EQ(p.IsProgram(), c.program) << c.unit;
        // For a program the units folder is cut off the front and the arguments stay; for a script
        // the command line is kept whole.
        EXPECT_EQ(p.Command(), *c.command ? Q(c.command) : units + Q(c.unit)) << c.unit;
    }
}

TEST(QzProcess, RunsAProgramWithItsArgumentsAndNoShell) {
    Program program;
    QTemporaryDir dir;
    const QString marker = dir.filePath(Q("pwned"));
    // The quotation marks group two words into one argument and are not passed on themselves.
    auto p = Owned<TQzProcess>(Units() + program.name + Q(" /q \"два слова\""), nullptr, false, -1, nullptr);
    RunAndWait(*p);
    EXPECT_TRUE(p->Terminated());
    // Text that a shell would act on is only arguments.
    auto q = Owned<TQzProcess>(Units() + program.name + Q(" /q; touch ") + marker + Q(" $(id)"), nullptr,
                               false, -1, nullptr);
    RunAndWait(*q);
    // The semicolon stays attached to /q, and touch, the path and $(id) arrive as three more plain
    // arguments.
    EXPECT_EQ(program.Runs(), (QStringList{Q("/q|два слова|"), Q("/q;|touch|") + marker + Q("|$(id)|")}));
    EXPECT_FALSE(QFile::exists(marker));
}

TEST(QzProcess, UnitsThatLeaveTheUnitsFolderDoNotStart) {
    Program program;
    const QString units = Units();
    // The first two lead to a program that exists but name it through a folder part, so they must
    // be refused for their form. The others are an absolute path behind the folder name and a file
    // that is not there.
    const QString escaping[] = {
        Q("../") + QDir(units).dirName() + u'/' + program.name,
        Q("./") + program.name,
        Q("/bin/sh.exe -c true"),
        Q("missing.exe"),
    };
    for (const QString& unit : escaping) {
        auto p = Owned<TQzProcess>(units + unit, nullptr, false, -1, nullptr);
        // A refused unit still ends its thread normally, so waiting for it works as for a
        // successful run.
        RunAndWait(*p);
    }
    // A command line that is not the units folder's does not start either.
    auto outside = Owned<TQzProcess>(Q("/tmp/") + program.name, nullptr, false, -1, nullptr);
    RunAndWait(*outside);
    EXPECT_TRUE(program.Runs().isEmpty());
}

// Handlers are bound by the name of a script procedure. Off shares StepThree with Three, so
// running it by mistake would add a second "three;" to the log. Broken fails on a missing
// parameter ahead of Three, which must run all the same.
const char* const DailyScript = R"(
var M, P;

procedure StepOne(Sender, Params; var Result, OwnerData);
begin
  Params.ParamByName('Log').Value := Params.ParamByName('Log').Value + 'one;';
  Params.ParamByName('User').Value := M.GetUserInfoStr(0);
end;

procedure StepThree(Sender, Params; var Result, OwnerData);
begin
  Params.ParamByName('Log').Value := Params.ParamByName('Log').Value + 'three;';
end;

procedure Broken(Sender, Params; var Result, OwnerData);
begin
  Params.ParamByName('Missing').Value := 1;
end;

begin
  M := TQzDataModule.Create(nil);
  P := M.Procedures.Add;
  P.ProcName := 'One';
  P.OnExecute := 'StepOne';
  P := M.Procedures.Add;
  P.ProcName := 'Off';
  P.Enabled := False;
  P.OnExecute := 'StepThree';
  P := M.Procedures.Add;
  P.ProcName := 'Broken';
  P.OnExecute := 'Broken';
  P := M.Procedures.Add;
  P.ProcName := 'Three';
  P.OnExecute := 'StepThree';
end.
)";

TEST(QzProcess, RunsTheEnabledProceduresOfAScriptModuleInOrder) {
    const QString name = QStringLiteral("daily_%1.pas").arg(::getpid());
    WriteTextFile(Units() + name, DailyScript);
    TParams params;
    // Log starts as an empty string so that the script can append to it, and User is there for
    // StepOne to fill in.
    params.CreateParam(TFieldType::ftString, Q("Log"), TParamType::ptInput)->SetAsString(Q(""));
    params.CreateParam(TFieldType::ftString, Q("User"), TParamType::ptInput);
    TUserInfo user;
    user.UserName = Q("Иванов");
    auto p = Owned<TQzProcess>(Units() + name, &params, true, -1, &user);
    user.UserName = Q("Другой"); // the thread keeps its own copy
    RunAndWait(*p);
    // Off is skipped and the exception in Broken does not end the series, which leaves "one;" and
    // "three;" in the order of the collection.
    EXPECT_EQ(p->Params().ParamByName(Q("Log"))->AsString(), Q("one;three;"));
    EXPECT_EQ(p->Params().ParamByName(Q("User"))->AsString(), Q("Иванов"));
    // The thread works on its own copy of the parameters; the caller's set stays unchanged and
    // results are read through Params().
    EXPECT_EQ(params.ParamByName(Q("Log"))->AsString(), Q(""));

    // A script named with a folder does not run.
    auto q = Owned<TQzProcess>(Units() + Q("../") + QDir(Units()).dirName() + u'/' + name, &params, true, -1,
                               &user);
    RunAndWait(*q);
    // The copy given to this thread also began with an empty log, so any text here would mean that
    // the script had run.
    EXPECT_EQ(q->Params().ParamByName(Q("Log"))->AsString(), Q(""));
    QFile::remove(Units() + name);
}

TEST(QzProcess, ACycleRepeatsUntilTerminatedAndTerminateEndsItsPause) {
    Program program;
    {
        // The period is in milliseconds, so 20 lets several runs happen within moments.
        auto p = Owned<TQzCycleProcess>(Units() + program.name + Q(" tick"), nullptr, true, -1, 20, nullptr);
        EXPECT_EQ(p->Period(), 20);
        p->Resume();
        QElapsedTimer t;
        t.start();
        // The number of runs is polled with a time limit, so a cycle that never starts fails the
        // check below and does not hang the test.
        while (program.Runs().size() < 3 && t.elapsed() < 20000)
            QThread::msleep(10);
        p->Terminate();
        ASSERT_TRUE(p->wait(QDeadlineTimer(30000)));
        EXPECT_GE(program.Runs().size(), 3);
    }
    {
        // The first thread has ended by now, so nothing can write to the file again and the next
        // count starts from zero.
        QFile::remove(program.out);
        auto p = Owned<TQzCycleProcess>(Units() + program.name, nullptr, true, -1, 3600000, nullptr);
        p->Resume();
        QElapsedTimer t;
        t.start();
        // Waiting for the first run ensures that Terminate comes after the program has started,
        // with the long pause as what remains.
        while (program.Runs().isEmpty() && t.elapsed() < 20000)
            QThread::msleep(10);
        p->Terminate();
        // An hour's pause does not hold the server's shutdown.
        ASSERT_TRUE(p->wait(QDeadlineTimer(10000)));
        // Exactly one run shows that Terminate ends the pause without starting the program once
        // more.
        EXPECT_EQ(program.Runs().size(), 1);
    }
}

TEST(QzProcess, PrioritiesFollowThePlatformsValues) {
    // Negative values and 0 give the normal priority, and positive ones raise it, up to time
    // critical at 15. Priority() still returns the number that was given.
    const struct {
        int given;
        QThread::Priority expected;
    } cases[] = {{-5, QThread::NormalPriority}, {-1, QThread::NormalPriority},
                 {0, QThread::NormalPriority},  {1, QThread::HighPriority},
                 {2, QThread::HighestPriority}, {15, QThread::TimeCriticalPriority}};
    for (const auto& c : cases) {
        TQzProcess p(Units() + Q("x.pas"), nullptr, false, c.given, nullptr);
        EXPECT_EQ(p.Priority(), c.given);
        EXPECT_EQ(p.ThreadPriority(), c.expected) << c.given;
    }
    // A running thread has the normal priority for a negative value.
    auto p = Owned<TQzCycleProcess>(Units() + Q("missing.exe"), nullptr, false, -3, 3600000, nullptr);
    p->Resume();
    // Qt reports a real priority only for a running thread. The hour's pause keeps this one alive
    // long enough to be asked, although its program does not exist.
    EXPECT_EQ(p->priority(), QThread::NormalPriority);
    p->Terminate();
    ASSERT_TRUE(p->wait(QDeadlineTimer(10000)));
}

TEST(QzProcess, AFinishedThreadTellsItsOwnerAndFreesItself) {
    // QCoreApplication keeps references to argc and argv, so both must live as long as the
    // application object.
    int argc = 1;
    char name[] = "srvcore_tests";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    std::atomic<int> told{0};
    // Held by a raw pointer on purpose: with FreeOnTerminate set, the thread object deletes itself
    // and must not have a second owner.
    auto* p = new TQzProcess(Units() + Q("missing.exe"), nullptr, true, -1, nullptr);
    EXPECT_TRUE(p->FreeOnTerminate());
    EXPECT_TRUE(p->AllowMultiInstance());
    p->OnTerminate = [&](TQzProcess*) { ++told; };
    // QPointer turns null when the object is destroyed, so the loop can watch for the deletion
    // without touching freed memory.
    QPointer<QThread> watch(p);
    p->Resume();
    QElapsedTimer t;
    t.start();
    while (watch && t.elapsed() < 20000) {
        QCoreApplication::processEvents();
        // Deferred deletions are not handled by processEvents() when no event loop is running, so
        // they are sent explicitly; without this the object would stay alive until the time limit.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(5);
    }
    EXPECT_TRUE(watch.isNull());
    // The owner is told once, and by the time the object is gone the notice has already arrived.
    EXPECT_EQ(told.load(), 1);
}

} // namespace
