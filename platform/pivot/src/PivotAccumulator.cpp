/*
 * Turns the running counts, sums and extremes of one cell into the aggregate that is asked for.
 * Merge folds one accumulator into another, so a group's total needs no second pass over the
 * records; Value and FooterValue then read the result. Without numbers the answer is null, except
 * for Count, which works from NonNull.
 */
#include "pivot/PivotAccumulator.h"

#include <algorithm>
#include <cmath>

// The extremes are compared before N grows, because N == 0 marks Min and Max as unset. The shifted
// sums may be added only if both sides used the same shift.
void TPivotAccumulator::Merge(const TPivotAccumulator& other) noexcept {
    NonNull += other.NonNull;
    if (other.N == 0) return;
    if (N == 0 || other.Min < Min) Min = other.Min;
    if (N == 0 || other.Max > Max) Max = other.Max;
    N += other.N;
    Sum += other.Sum;
    Shifted += other.Shifted;
    ShiftedSquares += other.ShiftedSquares;
}

namespace {

// Needs N > 0. For 1, 2, 3 with shift 2 the two sums are 0 and 2, so this gives 2 and Var gives 2
// / 2 = 1. The max keeps rounding from producing a negative number.
double SquaredDeviations(const TPivotAccumulator& a) {
    return std::max(0.0, a.ShiftedSquares - a.Shifted * a.Shifted / double(a.N));
}

} // namespace

Variant TPivotAccumulator::Value(TPivotAggregate aggregate) const {
    if (aggregate == TPivotAggregate::Count) return NonNull > 0 ? Variant(double(NonNull)) : Variant::Null();
    if (N == 0) return Variant::Null();
    switch (aggregate) {
    case TPivotAggregate::Sum:
        return Variant(Sum);
    case TPivotAggregate::Avg:
        return Variant(Sum / double(N));
    case TPivotAggregate::Max:
        return Variant(Max);
    case TPivotAggregate::Min:
        return Variant(Min);
    case TPivotAggregate::Var:
        return N < 2 ? Variant::Null() : Variant(SquaredDeviations(*this) / double(N - 1));
    case TPivotAggregate::VarP:
        return Variant(SquaredDeviations(*this) / double(N));
    case TPivotAggregate::StDev:
        return N < 2 ? Variant::Null() : Variant(std::sqrt(SquaredDeviations(*this) / double(N - 1)));
    case TPivotAggregate::StDevP:
        return Variant(std::sqrt(SquaredDeviations(*this) / double(N)));
    case TPivotAggregate::Count:
        break;
    }
    return Variant::Null();
}

Variant TPivotAccumulator::FooterValue(TPivotFooterType type, TPivotAggregate aggregate) const {
    switch (type) {
    case TPivotFooterType::None:
        return Variant::Null();
    case TPivotFooterType::Sum:
        return Value(TPivotAggregate::Sum);
    case TPivotFooterType::Average:
        return Value(TPivotAggregate::Avg);
    case TPivotFooterType::Count:
        return Value(TPivotAggregate::Count);
    case TPivotFooterType::Calculated:
        break;
    }
    return Value(aggregate);
}
