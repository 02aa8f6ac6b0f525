#pragma once
// benchmark::Initialize with every run repeated 5 times, the repetitions of all runs in random
// order, unless the arguments say otherwise: this machine's speed may change for seconds at a
// time, and a change that fell on one run alone would move its ratio; RunFigures::PairRatio then
// pairs the repetitions in run order.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

inline void InitializeInterleaved(std::vector<char*> args) {
    const auto given = [&](std::string_view option) {
        return std::any_of(args.begin(), args.end(),
                           [&](const char* a) { return std::string_view(a).starts_with(option); });
    };
    static std::string repetitions = "--benchmark_repetitions=5";
    static std::string interleaving = "--benchmark_enable_random_interleaving=true";
    if (!given("--benchmark_repetitions")) args.push_back(repetitions.data());
    if (!given("--benchmark_enable_random_interleaving")) args.push_back(interleaving.data());
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
}
