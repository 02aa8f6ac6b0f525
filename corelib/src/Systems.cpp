/*
 * General helpers: a process-wide lock, rounding to decimal digits, millisecond timing and a
 * memory report. The timing functions build on each other, with DelayTimeout polling
 * TickCountElapsed, which reads GetTickCount. The memory report takes its figures from /proc text
 * through ReadProcFile and ProcFigure, so a file that cannot be read yields zeros and no error.
 * The OLE functions always throw.
 */
#include "corelib/Systems.h"

#include "corelib/SysStrs.h"

#include <QFile>
#include <chrono>
#include <cmath>
#include <mutex>
#include <sys/resource.h>
#include <thread>

namespace {

// Being a function-local static, the mutex is built on first use, even if that happens during
// another file's static initialisation. It is recursive, so a thread may nest LockSysUtils calls,
// but it must unlock once for each lock.
std::recursive_mutex& SysUtilsLock() {
    static std::recursive_mutex lock;
    return lock;
}

double PowerOfTen(int digits) { return std::pow(10.0, digits); }

// "Name:  123 kB" lines of a /proc file, in bytes; 0 for a missing line.
quint64 ProcFigure(const QByteArray& text, const QByteArray& name) {
    // The colon makes the match cover the whole name, so a longer name with the same beginning is
    // passed over.
    const QByteArray prefix = name + ':';
    for (const QByteArray& line : text.split('\n')) {
        if (!line.startsWith(prefix)) continue;
        QByteArray value = line.mid(prefix.size()).trimmed();
        const bool kb = value.endsWith("kB");
        if (kb) value.chop(2);
        // A line ending in "123 kB" gives 123 * 1024 = 125952; without the unit the number is
        // returned as it stands.
        return value.trimmed().toULongLong() * (kb ? 1024 : 1);
    }
    return 0;
}

QByteArray ReadProcFile(const char* name) {
    QFile f(QString::fromLatin1(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

void LockSysUtils() { SysUtilsLock().lock(); }

void UnlockSysUtils() { SysUtilsLock().unlock(); }

bool IsUnique(const QString& text) { return text.isEmpty() || text.isDetached(); }

bool IsUnique(const QByteArray& bytes) { return bytes.isEmpty() || bytes.isDetached(); }

// Halves round away from zero: 2.5 gives 3 and -2.5 gives -3. The range test is written as a
// negation so that NaN, which fails every comparison, also throws.
qint64 RoundInt(double x) {
    const double r = std::round(x);
    // 2^63 is the first double beyond the range.
    if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0))
        throw ESystemError(QString(SInvalidFloatOperation));
    return qint64(r);
}

double RoundFloat(double x) { return std::round(x); }

double RoundPrecision(double x, int digits) {
    const double scale = PowerOfTen(digits);
    // With digits 1, 1.25 scales to 12.5, rounds to 13 and comes back as 1.3. Negative digits
    // round to tens, hundreds and so on.
    return RoundFloat(x * scale) / scale;
}

double TruncPrecision(double x, int digits) {
    const double scale = PowerOfTen(digits);
    return std::trunc(x * scale) / scale;
}

int ComparePrecision(double a, double b, int digits) {
    // The tolerance is one unit of the last digit, excluded: with digits 2, values less than 0.01
    // apart count as equal. Equality is therefore not transitive, which matters if this is used
    // for sorting.
    if (std::fabs(a - b) < PowerOfTen(-digits)) return 0;
    return a > b ? 1 : -1;
}

quint32 GetTickCount() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return quint32(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

quint32 TickCountElapsed(quint32 start) {
    const quint32 now = GetTickCount();
    return now >= start ? now - start : 0xFFFFFFFFu - start + now;
}

quint32 DelayTimeout(quint32 timeout, const TDelayCallback& callback) {
    constexpr quint32 Slice = 10;  // milliseconds between two calls of the callback
    const quint32 start = GetTickCount();
    for (;;) {
        // The callback runs before the time check, so it is called at least once even with a
        // timeout of 0.
        const bool stop = callback && callback();
        const quint32 elapsed = TickCountElapsed(start);
        if (stop || elapsed >= timeout) return elapsed;
        // The last sleep is cut to the time left: a timeout of 25 sleeps about 10, 10 and 5 ms.
        // Sleeps can overrun, so the returned time may exceed the timeout.
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(timeout - elapsed, Slice)));
    }
}

void SetupResourceModule(quint32, void*) {}

void SetupResourceModules(quint32) {}

Variant CreateOleObjectVar(const QString& className) { throw ESystemError(QString(SOleNotSupported).arg(className)); }

Variant GetActiveOleObjectVar(const QString& className) {
    throw ESystemError(QString(SOleNotSupported).arg(className));
}

void AddMemoryStatusToStrings(QStringList* strings) {
    if (!strings) return;
    const QByteArray meminfo = ReadProcFile("/proc/meminfo");
    const quint64 totalPhys = ProcFigure(meminfo, "MemTotal");
    const quint64 availPhys = ProcFigure(meminfo, "MemAvailable");
    const quint64 totalPage = totalPhys + ProcFigure(meminfo, "SwapTotal");
    const quint64 availPage = availPhys + ProcFigure(meminfo, "SwapFree");
    // The address space a process may use: its limit, else the 47 bits of user space.
    rlimit limit{};
    quint64 totalVirtual = quint64(1) << 47;
    if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) totalVirtual = limit.rlim_cur;
    const quint64 used = ProcFigure(ReadProcFile("/proc/self/status"), "VmSize");
    // The subtraction is unsigned, so usage at or above the limit must be caught and reported as
    // 0.
    const quint64 availVirtual = used < totalVirtual ? totalVirtual - used : 0;
    // Percentage in use: 8 GB total with 2 GB available gives 75. The min prevents unsigned
    // wrap-around, and a total of 0 skips the division.
    const quint64 load = totalPhys ? (totalPhys - std::min(availPhys, totalPhys)) * 100 / totalPhys : 0;
    *strings << QStringLiteral("MemoryLoad=%1").arg(load) << QStringLiteral("TotalPhys=%1").arg(totalPhys)
             << QStringLiteral("AvailPhys=%1").arg(availPhys) << QStringLiteral("TotalPageFile=%1").arg(totalPage)
             << QStringLiteral("AvailPageFile=%1").arg(availPage) << QStringLiteral("TotalVirtual=%1").arg(totalVirtual)
             << QStringLiteral("AvailVirtual=%1").arg(availVirtual);
}
