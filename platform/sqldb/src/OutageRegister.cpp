#include "OutageRegister.h"

#include <QHash>
#include <QLoggingCategory>
#include <QSet>
#include <algorithm>
#include <chrono>
#include <mutex>

namespace {

Q_LOGGING_CATEGORY(lcSqlDb, "vorna.sqldb")

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr milliseconds FirstBackOff{200};
constexpr milliseconds LongestBackOff{2000};

struct TTarget {
    TSqlLoss Loss = TSqlLoss::None;
    Clock::time_point NextTry;
    milliseconds BackOff{0};
};

std::mutex& Lock() {
    static std::mutex lock;
    return lock;
}

QHash<QString, TTarget>& Targets() {
    static QHash<QString, TTarget> targets;
    return targets;
}

QHash<QString, quint64>& Begun() {
    static QHash<QString, quint64> begun;
    return begun;
}

QSet<QString>& EverReachedTargets() {
    static QSet<QString> reached;
    return reached;
}

QString LossText(TSqlLoss loss) {
    switch (loss) {
    case TSqlLoss::FileMissing:
        return QStringLiteral("файл базы данных недоступен");
    case TSqlLoss::ReadOnly:
        return QStringLiteral("база данных доступна только для чтения");
    default:
        return QStringLiteral("связь с сервером базы данных прервана");
    }
}

} // namespace

namespace OutageRegister {

bool MayTry(const QString& target) {
    const std::lock_guard<std::mutex> guard(Lock());
    const auto it = Targets().find(target);
    if (it == Targets().end() || it->Loss == TSqlLoss::None) return true;
    const Clock::time_point now = Clock::now();
    if (now < it->NextTry) return false;
    // One connection tries at a time; the others fail at once until it has been answered.
    it->NextTry = now + std::max(it->BackOff, FirstBackOff);
    return true;
}

void Lost(const QString& target, const QString& name, TSqlLoss loss, const QString& why) {
    const std::lock_guard<std::mutex> guard(Lock());
    TTarget& t = Targets()[target];
    if (t.Loss != TSqlLoss::None) return;
    t.Loss = loss;
    t.BackOff = milliseconds(0);
    t.NextTry = Clock::now();
    ++Begun()[target];
    qCWarning(lcSqlDb).noquote()
        << QStringLiteral("База данных %1 недоступна (%2): %3").arg(name, LossText(loss), why);
}

void AttemptFailed(const QString& target) {
    const std::lock_guard<std::mutex> guard(Lock());
    const auto it = Targets().find(target);
    if (it == Targets().end() || it->Loss == TSqlLoss::None) return;
    it->BackOff = std::clamp(it->BackOff * 2, FirstBackOff, LongestBackOff);
    it->NextTry = Clock::now() + it->BackOff;
}

void Reached(const QString& target, const QString& name) {
    const std::lock_guard<std::mutex> guard(Lock());
    EverReachedTargets().insert(target);
    const auto it = Targets().find(target);
    if (it == Targets().end() || it->Loss == TSqlLoss::None) return;
    Targets().erase(it);
    qCInfo(lcSqlDb).noquote() << QStringLiteral("База данных %1 снова доступна").arg(name);
}

bool EverReached(const QString& target) {
    const std::lock_guard<std::mutex> guard(Lock());
    return EverReachedTargets().contains(target);
}

quint64 OutagesBegun(const QString& target) {
    const std::lock_guard<std::mutex> guard(Lock());
    return Begun().value(target);
}

TSqlLoss Outage(const QString& target) {
    const std::lock_guard<std::mutex> guard(Lock());
    const auto it = Targets().constFind(target);
    return it == Targets().cend() ? TSqlLoss::None : it->Loss;
}

} // namespace OutageRegister
