// Unpacks any bytes as an LZH body; packing the output again must give the bytes of the plain
// tree walk and round-trip. One coder serves every run, as its buffers are large.
#include "../tests/support/LzhReference.h"

#include "corelib/LZH.h"

#include <QByteArray>
#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

QByteArray Run(TLZCoder& coder, void (TLZCoder::*step)(const TLZReadProc&, const TLZWriteProc&),
               const QByteArray& input) {
    QByteArray output;
    qsizetype at = 0;
    (coder.*step)(
        [&](char* buffer, int capacity) {
            // Small reads, so that the refilling of the input buffer is exercised too.
            const int n = int(std::min<qsizetype>({qsizetype(capacity), input.size() - at, 1000}));
            std::memcpy(buffer, input.constData() + at, size_t(n));
            at += n;
            return n;
        },
        [&](const char* buffer, int count) {
            output.append(buffer, count);
            return count;
        });
    return output;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static TLZCoder coder;
    static const bool ready = coder.LZInit();
    if (!ready) std::abort();
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const QByteArray plain = Run(coder, &TLZCoder::LZUnPack, input);
    const QByteArray packed = Run(coder, &TLZCoder::LZPack, plain);
    if (packed != LzhReference::Pack(plain)) std::abort();
    if (Run(coder, &TLZCoder::LZUnPack, packed) != plain) std::abort();
    return 0;
}
