// Deciphers any bytes as a DES and a Blowfish stream and string: a result or the cipher's own
// exception, never a read out of range.
#include "corelib/BlockCiphers.h"

#include <variant/Exceptions.h>

#include <QBuffer>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const TDESCipher des(QByteArray("\x01\x23\x45\x67\x89\xAB\xCD\xEF", 8));
    static const TBlowfishCipher blowfish(QByteArray("fuzzing key"));
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const T64BitBlockCipher* cipher : {static_cast<const T64BitBlockCipher*>(&des),
                                            static_cast<const T64BitBlockCipher*>(&blowfish)}) {
        QBuffer source, dest;
        source.setData(text);
        source.open(QIODevice::ReadOnly);
        dest.open(QIODevice::WriteOnly);
        try {
            cipher->DecryptStream(source, dest);
        } catch (const Exception&) {
        }
        try {
            cipher->DecryptedString(text);
        } catch (const Exception&) {
        }
    }
    return 0;
}
