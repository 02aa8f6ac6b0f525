#pragma once
// Page faults per iteration, shown next to each run: memory a read finds written already costs
// none, fresh memory (or heap the C library handed back to the system and faults in again) one
// per page, which a rate alone hides.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

class FaultCount {
public:
    explicit FaultCount(benchmark::State& state) : m_state(state), m_start(Faults()) {}
    ~FaultCount() {
        m_state.counters["faults"] =
            benchmark::Counter(double(Faults() - m_start), benchmark::Counter::kAvgIterations);
    }

private:
    static long Faults() {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return usage.ru_minflt + usage.ru_majflt;
    }
    benchmark::State& m_state;
    const long m_start;
};
