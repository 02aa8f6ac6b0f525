// Feeds bytes to the exchange-file reader and makes the script of what it read: a document, or
// ES1ExchangeError. The rules have templates for the seeds' objects and table parts, so that the
// walk over what was read runs too; every statement it makes has text.

#include "formkit/S1Exchange.h"

#include <cstdint>
#include <cstdlib>

namespace {

const TS1Rules& Rules() {
    static const TS1Rules rules =
        TS1Rules::FromIniLines(QString::fromUtf8("[RULES]\n"
                                                 "Док=D(^PARENTKEY^, ^Номер^, ^СсылкаКод^)\n"
                                                 "Строки=L(^PARENTKEY^, ^Кол^)\n"
                                                 "[ALIASES]\n"
                                                 "Ссылка=СсылкаКод\n")
                                   .split(u'\n'));
    return rules;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        const TS1Element top = ReadS1Exchange(bytes);
        int made = 0;
        const TS1Script script =
            GenerateS1Script(top, Rules(), [&made] { return QStringLiteral("{K%1}").arg(++made); });
        for (const QString& statement : script.Statements)
            if (statement.isEmpty()) std::abort();
        (void)S1ScriptText(script.Statements);
    } catch (const ES1ExchangeError&) {
    }
    return 0;
}
