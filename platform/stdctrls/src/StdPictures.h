#pragma once
// The palette pictures of the standard controls, drawn here (24 x 24, PNG bytes).

#include <QByteArray>
#include <QString>

namespace stdctrls {

// Empty for a class without a picture of its own.
QByteArray PalettePicture(const QString& className);

} // namespace stdctrls
