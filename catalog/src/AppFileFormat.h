#pragma once
// The pieces of a distribution file that are not the catalog: little-endian words, packed DOS
// date-times, the names of entries and their zlib streams.

#include <QDateTime>
#include <QIODevice>
#include <QString>
#include <functional>

void WriteLE32(QIODevice& stream, quint32 value);
// False when fewer than `size` bytes are left.
bool ReadExact(QIODevice& stream, char* data, qint64 size);
quint32 LE32(const char* bytes);

// Date in the high word (years from 1980, month, day), time in the low word (hours, minutes,
// seconds / 2); local time. 0 for a moment outside 1980-2107.
quint32 ToDosDateTime(const QDateTime& time);
// An invalid QDateTime for a value that is no date.
QDateTime FromDosDateTime(quint32 value);

// The entry name as a path below its folder ("\" read as "/"); empty when the name could leave
// the folder or is no file name: empty, absolute, a drive, a "..", "." or empty part, control
// characters.
QString ConfinedRelativePath(const QString& name);
// A plain file name: the same, and no folder part either.
bool IsPlainFileName(const QString& name);
// The reason `base` + `relative` may not be written, empty when it may: a symbolic link or a file
// in the way of a folder on the path below `base`, or a target that is a link or a folder.
QString TargetRefusal(const QString& base, const QString& relative);

using TPackProgress = std::function<void(int percent)>;
// The zlib stream (best level) of the rest of `source`, `size` bytes.
QByteArray DeflateBest(QIODevice& source, qint64 size, const TPackProgress& progress);
// Unpacks the zlib stream in the next `packed` bytes of `source` into `sink`; false unless it is
// one whole zlib stream that unpacks to exactly `size` bytes. Reads at most `packed` bytes.
bool InflateExact(QIODevice& source, quint32 packed, quint32 size, QIODevice& sink,
                  const TPackProgress& progress);
