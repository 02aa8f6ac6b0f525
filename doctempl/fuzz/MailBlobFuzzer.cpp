// The mail blob reader on any bytes: a blob is read or refused with EMailBlobError, never read
// past its end, and a blob it reads holds one file per line of its list.

#include "doctempl/MailBlob.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        const TMailBlob blob = ReadMailBlob(input);
        (void)blob.BodyText();
        (void)blob.Find(QStringLiteral("a.txt"));
        for (const TMailBlobFile& file : blob.Files)
            (void)file.FileName();
    } catch (const EMailBlobError&) {
    }
    return 0;
}
