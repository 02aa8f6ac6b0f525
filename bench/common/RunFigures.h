#pragma once
// A console reporter that also keeps every run's figures, so that a benchmark can close with a
// table of ratios against the baseline measured in the same run. With repetitions
// (--benchmark_repetitions=N) a run's figures are the medians of its repetitions.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

class RunFigures : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                m_repetitions[run.run_name.str()].push_back(
                    {run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit),
                     run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit)});
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type == Run::RT_Aggregate && !median) continue;
            Figures& f = m_runs[run.run_name.str()];
            f.realTime = run.GetAdjustedRealTime();
            f.realSeconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            for (const auto& [name, counter] : run.counters)
                f.counters[name] = counter.value;
        }
    }

    // The run's counter (items_per_second, bytes_per_second, a user counter); 0 when absent.
    double Counter(const std::string& run, const std::string& counter) const {
        const auto r = m_runs.find(run);
        if (r == m_runs.end()) return 0.0;
        const auto c = r->second.counters.find(counter);
        return c == r->second.counters.end() ? 0.0 : c->second;
    }
    // Real time per iteration in the run's time unit; 0 when the run is absent.
    double Time(const std::string& run) const {
        const auto r = m_runs.find(run);
        return r == m_runs.end() ? 0.0 : r->second.realTime;
    }
    // Real time per iteration in seconds, whatever the run's time unit; 0 when the run is absent.
    double Seconds(const std::string& run) const {
        const auto r = m_runs.find(run);
        return r == m_runs.end() ? 0.0 : r->second.realSeconds;
    }
    // The median of the ratios time(a) / time(b) of each repetition paired with the one of the same
    // index (CPU time, or wall time with `wall`): with repetitions run in random order
    // (--benchmark_enable_random_interleaving) the two of a pair ran close together, so a change
    // of the machine's speed moves both. 0 without pairs.
    double PairRatio(const std::string& a, const std::string& b, bool wall = false) const {
        const auto ra = m_repetitions.find(a);
        const auto rb = m_repetitions.find(b);
        if (ra == m_repetitions.end() || rb == m_repetitions.end()) return 0.0;
        std::vector<double> ratios;
        for (std::size_t i = 0; i < ra->second.size() && i < rb->second.size(); ++i) {
            const double below = wall ? rb->second[i].realSeconds : rb->second[i].cpuSeconds;
            const double above = wall ? ra->second[i].realSeconds : ra->second[i].cpuSeconds;
            if (below > 0) ratios.push_back(above / below);
        }
        if (ratios.empty()) return 0.0;
        std::sort(ratios.begin(), ratios.end());
        const std::size_t mid = ratios.size() / 2;
        return ratios.size() % 2 ? ratios[mid] : (ratios[mid - 1] + ratios[mid]) / 2;
    }
    bool Has(const std::string& run) const { return m_runs.count(run) != 0; }
    // Names of the runs carrying this counter, in name order.
    std::vector<std::string> RunsWith(const std::string& counter) const {
        std::vector<std::string> names;
        for (const auto& [name, f] : m_runs)
            if (f.counters.count(counter)) names.push_back(name);
        return names;
    }

private:
    struct Figures {
        double realTime = 0.0;
        double realSeconds = 0.0;
        std::map<std::string, double> counters;
    };
    struct Repetition {
        double cpuSeconds = 0.0;
        double realSeconds = 0.0;
    };
    std::map<std::string, Figures> m_runs;
    std::map<std::string, std::vector<Repetition>> m_repetitions;
};
