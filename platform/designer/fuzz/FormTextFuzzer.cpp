// Reads arbitrary bytes as the text form of a form: the reader must answer with a form or an
// EReadError, never crash, hang or run out of stack; what it read writes back to a text that
// reads to the same text again, and to a binary form that reads back to the same bytes.

#include <designer/FormStream.h>

#include <QString>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString source = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    TFormObject form;
    try {
        form = ReadFormText(source);
    } catch (const EReadError&) {
        return 0;
    }
    const QString text = WriteFormText(form);
    if (WriteFormText(ReadFormText(text)) != text) __builtin_trap();
    QByteArray binary;
    try {
        binary = WriteFormBinary(form);
    } catch (const EWriteError&) {
        return 0; // names code page 1251 cannot hold, or longer than 255 bytes
    }
    if (WriteFormBinary(ReadFormBinary(binary)) != binary) __builtin_trap();
    return 0;
}
