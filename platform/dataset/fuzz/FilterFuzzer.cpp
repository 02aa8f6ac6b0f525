// Parses arbitrary filter texts and evaluates them over one row of mixed values: the parser and
// evaluator either work or raise EFilterError.

#include "dataset/DBErrors.h"
#include "dataset/FilterExpression.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const Variant row[] = {Variant(QStringLiteral("Иванов")), Variant(42),  Variant(2.5), Variant::Null(),
                           Variant::FromDate(45000.25),       Variant(true)};
    try {
        TFilterExpression e = TFilterExpression::Parse(text);
        e.Bind([](const QString& name) { return int(qHash(name.toUpper()) % 6); });
        e.Evaluate([&](int slot) { return row[slot]; });
    } catch (const EFilterError&) {
    }
    return 0;
}
