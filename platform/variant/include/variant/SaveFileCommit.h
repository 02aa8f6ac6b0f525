#pragma once

#include <QSaveFile>

// Commits a QSaveFile only when every byte reached the file. QSaveFile::commit() alone reports
// success when its last buffered bytes fail to flush (a full disk, a file-size limit), and the
// truncated file then replaces the old one. After a failed flush nothing is committed: the
// QSaveFile drops its temporary file when destroyed, the old file stays, and errorString() keeps
// the reason.
inline bool CommitSaveFile(QSaveFile& file) {
    return file.flush() && file.commit();
}

// Replaces the file behind `file` (not yet open) with `bytes`, whole or not at all; false with the
// reason in file.errorString() when it could not.
inline bool SaveWholeFile(QSaveFile& file, const QByteArray& bytes) {
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && CommitSaveFile(file);
}
