#pragma once
// Mutated zip bytes rarely pass the archive's checksums, so the fuzzers also put the raw input
// into a sound package as one of its XML parts: the XML readers then see the mutations.

#include <zip.h>

#include <QByteArray>
#include <QString>
#include <utility>
#include <vector>

// The bytes of a zip holding `parts`; empty when libzip fails.
inline QByteArray PackageOfParts(const std::vector<std::pair<QString, QByteArray>>& parts) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_error_fini(&error);
    if (!buffer) return {};
    zip_source_keep(buffer);
    zip_t* zip = zip_open_from_source(buffer, ZIP_TRUNCATE, nullptr);
    QByteArray bytes;
    if (zip) {
        bool ok = true;
        for (const auto& [name, data] : parts) {
            zip_source_t* source = zip_source_buffer(zip, data.constData(), zip_uint64_t(data.size()), 0);
            if (!source || zip_file_add(zip, name.toUtf8().constData(), source, 0) < 0) {
                if (source) zip_source_free(source);
                ok = false;
                break;
            }
        }
        if (!ok) zip_discard(zip);
        else if (zip_close(zip) != 0) zip_discard(zip);
        else if (zip_source_open(buffer) == 0) {
            char chunk[4096];
            for (zip_int64_t n; (n = zip_source_read(buffer, chunk, sizeof chunk)) > 0;) bytes.append(chunk, qsizetype(n));
            zip_source_close(buffer);
        }
    }
    zip_source_free(buffer);
    return bytes;
}
