#pragma once
// The mail blob: one mail of a mail-queue record, written by the document templates and read by
// the dataset-driven mail sender. Integers are 32-bit little-endian, lengths in bytes, texts in
// code page 1251:
//
//   int32 L1, then L1 bytes of body text (CR LF line breaks)
//   int32 L2, then L2 bytes of file list: the attached files' paths, each line ended by CR LF
//   per line of the list, in list order: int32 Ln, then Ln bytes of that file's content
//
// When L2 is 0 no chunks follow (and whatever follows is not read). A chunk whose first three
// bytes are "LZH" is the LZH-packed form of the file's content (LZH.h); any other chunk is the
// content as it is. A blob that itself begins with "LZH" was packed whole: it is unpacked first,
// and the unpacked bytes have the layout above.
//
// Body "Hi" with the one file "a.txt" holding "xyz":
//   02000000 4869 07000000 612E7478740D0A 03000000 78797A

#include <variant/Exceptions.h>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

// A length that points past the end of the blob, or a negative one.
VORNA_EXCEPTION(EMailBlobError, Exception)

inline const QString RSDamagedMailBlob = QStringLiteral("Поврежден блок письма: %1.");

struct TMailBlobFile {
    QString Path;       // as listed, with its folder
    QByteArray Content; // unpacked
    // The path's file name without its folder ("\" and "/" both end a folder).
    QString FileName() const;
};

struct TMailBlob {
    QByteArray Body; // code page 1251
    std::vector<TMailBlobFile> Files;

    QString BodyText() const;
    QStringList Paths() const;
    // The file whose path, or whose file name alone, equals `name` ignoring case; nullptr when
    // none does.
    const TMailBlobFile* Find(const QString& name) const;
};

// The blob of a body, a list text and one chunk per line of the list (chunks as stored).
QByteArray WriteMailBlob(const QByteArray& body, const QByteArray& listText, const std::vector<QByteArray>& chunks);
// Reads a blob (EMailBlobError when it is damaged); packed chunks are unpacked.
TMailBlob ReadMailBlob(const QByteArray& blob);

// The lines of a list text: CR LF, LF or CR end a line; a last line needs none.
QList<QByteArray> ListLines(const QByteArray& listText);
// LZH.h's packed form of `data` ("LZH" first) and back; UnpackLzh gives `data` itself when it
// does not begin with "LZH".
QByteArray PackLzh(const QByteArray& data);
QByteArray UnpackLzh(const QByteArray& data);
