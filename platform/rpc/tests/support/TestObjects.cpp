/*
 * Implements the server objects the RPC tests call and the registry that creates them. Each
 * constructor binds numbered, named members to lambdas, which read their arguments from the call
 * and write by-reference results back into it. Meet, Hold and the instance count work through
 * process-wide atomics, so calls on different threads and the test itself see the same values. The
 * Meet and Hold counters only grow here and the release flag is only read, so a test that reuses
 * them sets them first.
 */
#include "support/TestObjects.h"

#include "rpc/SocketServer.h"

#include "variant/Guid.h"

#include <QThread>
#include <functional>
#include <mutex>
#include <thread>

std::atomic<int> gLiveCalcs{0};
std::atomic<int> gMet{0};
std::atomic<bool> gReleaseHeld{false};
std::atomic<int> gHolding{0};

namespace {

// Waits up to half a minute for `done`; whether it came.
template <class F> bool WaitUpTo30s(F done) {
    // The condition is tested before the first sleep, so one that already holds costs no delay;
    // 3000 sleeps of 10 ms make the half minute.
    for (int i = 0; i < 3000 && !done(); ++i)
        QThread::msleep(10);
    return done();
}

} // namespace

TCalc::TCalc() {
    ++gLiveCalcs;
    AddMethod(
        1, Q("Add"), [](TDispCall& c) { return Variant(c[0].ToInt() + c[1].ToInt()); }, 2, 2);
    // Swap(var A, var B; Factor): both references come back swapped and multiplied.
    AddMethod(
        2, Q("Swap"),
        [](TDispCall& c) {
            // The copy is needed because c[0] is overwritten before c[1] is computed: Swap(2, 5;
            // 10) leaves 50 and 20.
            const Variant a = c[0];
            c[0] = c[1].ToInt() * c[2].ToInt();
            c[1] = a.ToInt() * c[2].ToInt();
            return Variant(true);
        },
        3, 3);
    AddMethod(3, Q("Fail"), [](TDispCall& c) -> Variant {
        // Changed before the raise, so a caller can see what a failed call does to its argument.
        if (c.Count() > 0) c[0] = Q("изменено до ошибки");
        throw Exception(Q("Ошибка в методе сервера"));
    });
    AddMethod(
        4, Q("Sleep"),
        [](TDispCall& c) {
            QThread::msleep(c[0].ToInt());
            return Variant(c[0].ToInt());
        },
        1, 1);
    AddProperty(
        5, Q("Name"), [this](TDispCall&) { return Variant(m_name); },
        [this](TDispCall& c) {
            // The new value is the last argument of a property write.
            m_name = c[c.Count() - 1].ToString();
            return Variant();
        });
    AddMethod(
        6, Q("NewCalc"),
        [](TDispCall&) { return Variant::FromInterface(std::make_shared<TCalc>(), varDispatch); }, 0, 0);
    // Calls Add(x, 1) on an object of the caller (a callback).
    AddMethod(
        7, Q("CallBack"),
        [](TDispCall& c) {
            auto target = c[0].ToInterface<IDispatch>();
            if (!target) throw Exception(Q("нет объекта"));
            return DispatchCall(*target, Q("Add"), {TDispArg(c[1]), TDispArg(Variant(1))});
        },
        2, 2);
    AddMethod(
        8, Q("ThreadId"),
        [](TDispCall&) {
            // The mask keeps the low 47 bits, so the number is never negative.
            return Variant(qint64(std::hash<std::thread::id>()(std::this_thread::get_id()) & 0x7FFFFFFFFFFF));
        },
        0, 0);
    // Echo(var Value): answers the value as it came and leaves it in place.
    AddMethod(
        9, Q("Echo"), [](TDispCall& c) { return c[0]; }, 1, 1);
    // Meet(Count): true once Count callers are inside at the same time (false after 30 s).
    AddMethod(
        10, Q("Meet"),
        [](TDispCall& c) {
            const int count = c[0].ToInt();
            // Counted before waiting, so a caller counts itself: Meet(1) answers at once.
            ++gMet;
            return Variant(WaitUpTo30s([count] { return gMet >= count; }));
        },
        1, 1);
    // Hold: returns once the test sets gReleaseHeld (or after 30 s).
    AddMethod(
        11, Q("Hold"),
        [](TDispCall&) {
            ++gHolding;
            return Variant(WaitUpTo30s([] { return gReleaseHeld.load(); }));
        },
        0, 0);
}

TCalc::~TCalc() {
    --gLiveCalcs;
}

TTestSession::TTestSession() {
    // Login and Logout answer the previous state, so a first Login gives false.
    AddMethod(
        1, Q("Login"), [this](TDispCall&) { return Variant(m_loggedIn.exchange(true)); }, 0, 0);
    AddMethod(
        2, Q("Logout"), [this](TDispCall&) { return Variant(m_loggedIn.exchange(false)); }, 0, 0);
    AddMethod(
        3, Q("Echo"), [](TDispCall& c) { return c[0]; }, 1, 1);
    AddMethod(
        4, Q("End"),
        [this](TDispCall& c) { return Variant(End(c.Count() > 0 ? c[0].ToString() : QString())); }, 0, 1);
}

bool TTestSession::End(const QString& reason) {
    {
        // The reason is stored before m_ended is set, so whoever sees the session ended also finds
        // its reason.
        std::lock_guard lock(m_reasonLock);
        m_reason = reason;
    }
    m_ended = true;
    // The exchange lets only one of several simultaneous calls report that it ended a login.
    const bool wasLoggedIn = m_loggedIn.exchange(false);
    // Comes last, so whatever it wakes reads the new state.
    WakeRpcServing();
    return wasLoggedIn;
}

void TTestSession::RpcEndSession(const QString& reason) {
    End(reason);
}

QString TTestSession::RpcSessionEndReason() const {
    std::lock_guard lock(m_reasonLock);
    return m_reason;
}

void RegisterTestClasses(TRpcClassRegistry& registry) {
    registry.Register({Q("test.Calc"), TGUID::Parse("{6B0C1E52-6A43-4C3E-9E4B-2B7B0F2A1C11}"), true,
                       [] { return std::make_shared<TCalc>(); }});
    registry.Register({Q("test.Hidden"), TGUID::Parse("{6B0C1E52-6A43-4C3E-9E4B-2B7B0F2A1C12}"), false,
                       [] { return std::make_shared<TCalc>(); }});
}

TRpcClassRegistry& TestClasses() {
    static TRpcClassRegistry registry;
    static std::once_flag once;
    // Concurrent first callers wait here until the registry is filled, and later calls register
    // nothing twice.
    std::call_once(once, [] {
        RegisterTestClasses(registry);
        registry.Register({Q("test.Session"), TGUID::Parse("{6B0C1E52-6A43-4C3E-9E4B-2B7B0F2A1C13}"), true,
                           [] { return std::make_shared<TTestSession>(); }});
    });
    return registry;
}
