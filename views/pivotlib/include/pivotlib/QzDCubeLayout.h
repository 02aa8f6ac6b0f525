#pragma once
// The layout file of a pivot (".lay"): values in the component filer's encoding (Filer.h):
//
//   "QzDCube"                    the signature, a string
//   65536                        the version, an integer
//   N                            the number of the control's fields at save time
//   per field item: index, text  the index of the item's control field (N when it has none)
//                                and that field's number format
//   collection                   the field items' stored properties
//   collection                   the colour markers (older files end before it)
//
// Collection items carry their stored properties in declaration order: integers, Booleans,
// enumerations as identifiers, sets, strings, Double values as 10-byte extended floats, colours
// by their standard name where they have one and as integers otherwise.

#include "pivotlib/QzDCubeFieldItems.h"
#include "pivotlib/QzDCubeMarkers.h"

#include <variant/Exceptions.h>

#include <QByteArray>
#include <QString>
#include <memory>
#include <utility>
#include <vector>

// A layout file that cannot be read or does not fit the pivot.
VORNA_EXCEPTION(EQzLayoutError, Exception)

inline const QString QzLayoutSignature = QStringLiteral("QzDCube");
inline constexpr int QzLayoutVersion = 65536;
inline const QString QzLayoutLoadError = QStringLiteral("Ошибка загрузки представления.");

struct TQzDCubeLayout {
    int FieldCount = 0;
    // Per field item: its control field's index and number format.
    std::vector<std::pair<int, QString>> Fields;
    std::unique_ptr<TQzDCubeFieldItems> Items = std::make_unique<TQzDCubeFieldItems>();
    std::unique_ptr<TMarkerCollection> Markers = std::make_unique<TMarkerCollection>();
    // The file's collections were there and not empty (an empty or missing one leaves what the
    // pivot has).
    bool HasItems = false;
    bool HasMarkers = false;
};

QByteArray WriteQzDCubeLayout(const TQzDCubeLayout& layout);
// EQzLayoutError "Ошибка загрузки представления." for anything but a whole layout; `used`, when
// given, gets the number of bytes the layout took.
TQzDCubeLayout ReadQzDCubeLayout(const QByteArray& bytes, qint64* used = nullptr);

// A colour's standard name ("clRed", "clBtnFace" ...), or "" when it has none; and back (false
// for a name that is none).
QString QzColorToIdent(qint32 color);
bool QzIdentToColor(const QString& ident, qint32& color);
