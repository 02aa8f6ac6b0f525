#pragma once
// The running figures of one data field over a group of records. They merge exactly, so that
// totals of any group are built from the totals of its parts without going back to the records.

#include "pivot/PivotTypes.h"

#include <variant/Variant.h>

#include <cstdint>

struct TPivotAccumulator {
    std::int64_t NonNull = 0; // values that were not Null (what Count counts)
    std::int64_t N = 0;       // values that are numbers
    double Sum = 0.0;
    // Sums of the numbers and of their squares after subtracting one shift the whole computation
    // shares (a typical value of the field): variances without the cancellation of raw squares.
    double Shifted = 0.0;
    double ShiftedSquares = 0.0;
    double Min = 0.0;
    double Max = 0.0;

    void AddText() noexcept { ++NonNull; }
    void Add(double value, double shift) noexcept {
        ++NonNull;
        ++N;
        Sum += value;
        const double d = value - shift;
        Shifted += d;
        ShiftedSquares += d * d;
        if (N == 1 || value < Min) Min = value;
        if (N == 1 || value > Max) Max = value;
    }
    void Merge(const TPivotAccumulator& other) noexcept;

    // The aggregate, Null where it has no value (no numbers; fewer than two for the sample forms).
    Variant Value(TPivotAggregate aggregate) const;
    // What a group footer of that type shows (Calculated: the field's own aggregate).
    Variant FooterValue(TPivotFooterType type, TPivotAggregate aggregate) const;
};
