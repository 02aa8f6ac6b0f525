#pragma once
// A console reporter that also keeps every run's figures, so that a benchmark can close with a
// table of ratios against the baseline measured in the same run. With repetitions
// (--benchmark_repetitions=N) a run's figures are the medians of its repetitions.

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

class RunFigures : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs) {
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type == Run::RT_Aggregate && !median) continue;
            Figures& f = m_runs[run.run_name.str()];
            f.realTime = run.GetAdjustedRealTime();
            f.realSeconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            for (const auto& [name, counter] : run.counters) f.counters[name] = counter.value;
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
    std::map<std::string, Figures> m_runs;
};
