// Reads arbitrary bytes as a script source: the parser must answer with a parsed unit or an
// EScriptError, never crash, hang or run out of stack.

#include <script/DCScripter.h>

#include <QString>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString source = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    TDCScripter scripter;
    scripter.SetScript(source);
    try {
        scripter.Compile();
    } catch (const EScriptError&) {
    }
    // The same bytes as the value of a constant: the expression grammar on its own.
    scripter.SetScript(QStringLiteral("const X = ") + source + QStringLiteral(";"));
    try {
        scripter.Compile();
    } catch (const EScriptError&) {
    }
    return 0;
}
