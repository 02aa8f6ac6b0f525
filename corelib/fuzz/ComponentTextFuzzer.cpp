// Converts any bytes both ways between the binary and the text form of component streams: an
// input with an even first byte as a binary stream (after that byte), else as UTF-8 text. A
// malformed input is its own error and nothing else; what converts, converts back, and the
// second conversion gives the first one's result again.
#include "corelib/ComponentText.h"
#include "corelib/QzParams.h"

#include <variant/Exceptions.h>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const QByteArray rest(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    if (data[0] % 2 == 0) {
        QString text;
        try {
            text = ObjectBinaryToText(rest);
        } catch (const EReadError&) {
            return 0;
        }
        if (ObjectBinaryToText(ObjectTextToBinary(text)) != text) std::abort();
    } else {
        QByteArray binary;
        try {
            binary = ObjectTextToBinary(QString::fromUtf8(rest));
        } catch (const EParserError&) {
            return 0;
        }
        if (ObjectTextToBinary(ObjectBinaryToText(binary)) != binary) std::abort();
    }
    return 0;
}
