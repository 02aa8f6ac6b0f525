// The server's object lock table under many held locks: a call that takes and lets go of a lock,
// and one that asks who holds a lock, each timed with 20 and with 20000 locks held (20 users with
// the default bound of 1000 each). Lookups go by hash, so the time of a call does not grow with
// the table as a walk of it would (1000 times from 20 to 20000 locks); what remains is the cache
// misses of a larger table. The bench closes with the ratio of the medians of five repetitions
// (goal: at most 3).

#include "ObjectLocks.h"

#include <common/RunFigures.h>

#include <benchmark/benchmark.h>

#include <QString>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int LocksPerUser = 1000;
constexpr int FewLocks = 20;
constexpr int ManyLocks = 20000;
constexpr int Repetitions = 5;

TGUID UserID(int user) {
    TGUID id{};
    id.Data1 = static_cast<std::uint32_t>(user + 1);
    return id;
}

QString UserName(int user) {
    return QStringLiteral("user%1").arg(user);
}

// Document IDs as clients send them: one prefix, then a number.
QString ObjectID(int index) {
    return QStringLiteral("DOC-{8C3A1F20-5B7E-4D21-9A44-0E6F2B7D%1}").arg(index, 6, 10, QLatin1Char('0'));
}

// A table holding `held` locks, LocksPerUser by each user.
std::unique_ptr<TObjectLocks> TableHolding(int held) {
    auto locks = std::make_unique<TObjectLocks>(LocksPerUser);
    QString holder;
    QString message;
    for (int i = 0; i < held; ++i) {
        const int user = i / LocksPerUser;
        locks->LockObject(UserID(user), UserName(user), holder, message, TLockObjectState::lsLock,
                          ObjectID(i));
        if (!holder.isEmpty()) throw std::runtime_error("a lock of the fixture was refused");
    }
    if (locks->Count() != held) throw std::runtime_error("the fixture holds the wrong number of locks");
    return locks;
}

// A table holding `held` locks, the user who calls it and the 1024 names the calls go round.
struct TCalls {
    TCalls(int held, const std::function<int(int)>& nameIndex)
        : locks(TableHolding(held)), caller(UserID(held / LocksPerUser + 1)) {
        for (int i = 0; i < 1024; ++i)
            names.push_back(ObjectID(nameIndex(i)));
    }
    const QString& NextName() { return names[next++ % names.size()]; }

    std::unique_ptr<TObjectLocks> locks;
    const TGUID caller;
    const QString callerName = QStringLiteral("caller");
    std::vector<QString> names;
    std::size_t next = 0;
    QString holder;
    QString message;
};

// One more user takes a lock that nobody holds and lets go of it again.
void LockAndUnlock(benchmark::State& state) {
    TCalls c(static_cast<int>(state.range(0)), [](int i) { return ManyLocks + i; });
    for (auto _ : state) {
        const QString& name = c.NextName();
        c.locks->LockObject(c.caller, c.callerName, c.holder, c.message, TLockObjectState::lsLock, name);
        c.locks->LockObject(c.caller, c.callerName, c.holder, c.message, TLockObjectState::lsUnlock, name);
        benchmark::DoNotOptimize(c.holder);
    }
    state.SetItemsProcessed(state.iterations() * 2);
}

// Another user asks who holds a lock of the table.
void CheckHeld(benchmark::State& state) {
    const int held = static_cast<int>(state.range(0));
    TCalls c(held, [held](int i) { return (i * 7919) % held; });
    for (auto _ : state) {
        c.locks->LockObject(c.caller, c.callerName, c.holder, c.message, TLockObjectState::lsCheck,
                            c.NextName());
        benchmark::DoNotOptimize(c.holder);
    }
    state.SetItemsProcessed(state.iterations());
}

std::string RunName(const char* bench, int held) {
    return std::string(bench) + "/" + std::to_string(held) + "/repeats:" + std::to_string(Repetitions);
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    for (const int held : {FewLocks, ManyLocks}) {
        for (auto* run : {benchmark::RegisterBenchmark("LockAndUnlock", LockAndUnlock),
                          benchmark::RegisterBenchmark("CheckHeld", CheckHeld)})
            run->Arg(held)
                ->Unit(benchmark::kNanosecond)
                ->Repetitions(Repetitions)
                ->ReportAggregatesOnly(true);
    }
    RunFigures figures;
    try {
        benchmark::RunSpecifiedBenchmarks(&figures);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "The lock bench failed: %s\n", e.what());
        return 1;
    }
    for (const char* bench : {"LockAndUnlock", "CheckHeld"}) {
        // Per call: a lock and an unlock are two calls.
        const double calls = std::string(bench) == "LockAndUnlock" ? 2.0 : 1.0;
        const double few = figures.Time(RunName(bench, FewLocks)) / calls;
        const double many = figures.Time(RunName(bench, ManyLocks)) / calls;
        std::printf("%s: %.0f ns a call with %d locks held, %.0f ns with %d (ratio %.2f, goal: at most 3)\n",
                    bench, few, FewLocks, many, ManyLocks, many / std::max(few, 1.0));
    }
    return 0;
}
