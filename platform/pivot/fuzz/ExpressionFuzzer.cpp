// The expression of a calculated field comes from stored view settings: any text must parse to
// a valid expression or be refused, and evaluating a valid one must not fail.

#include "pivot/PivotExpression.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const TPivotExpression expression(text);
    if (expression.Valid())
        (void)expression.Evaluate(
            [](int index) { return index % 3 == 0 ? Variant::Null() : Variant(double(index)); });
    return 0;
}
