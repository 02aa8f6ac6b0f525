#include "pivot/PivotAccumulator.h"

#include <cmath>

void TPivotAccumulator::Merge(const TPivotAccumulator& other) noexcept {
    NonNull += other.NonNull;
    if (other.N == 0) return;
    if (N == 0) {
        N = other.N;
        Sum = other.Sum;
        Mean = other.Mean;
        M2 = other.M2;
        Min = other.Min;
        Max = other.Max;
        return;
    }
    const double n = double(N + other.N);
    const double delta = other.Mean - Mean;
    M2 += other.M2 + delta * delta * double(N) * double(other.N) / n;
    Mean += delta * double(other.N) / n;
    N += other.N;
    Sum += other.Sum;
    if (other.Min < Min) Min = other.Min;
    if (other.Max > Max) Max = other.Max;
}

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
        return N < 2 ? Variant::Null() : Variant(M2 / double(N - 1));
    case TPivotAggregate::VarP:
        return Variant(M2 / double(N));
    case TPivotAggregate::StDev:
        return N < 2 ? Variant::Null() : Variant(std::sqrt(M2 / double(N - 1)));
    case TPivotAggregate::StDevP:
        return Variant(std::sqrt(M2 / double(N)));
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
