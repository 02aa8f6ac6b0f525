#pragma once
// The engine under the property storage of TfrmIniForm: reads and writes the stored properties
// of a form in one section of an ini file (the path and value rules are in fmIniForm.h).

#include <QString>
#include <QStringList>

class QWidget;

// A window of a work area tells its place only while it is normal (Qt keeps the place a maximised
// or minimised one comes back to to itself): the form host keeps that place on the window under
// this property as it changes, and the placement stores it while the window is maximised.
inline constexpr char NormalGeometryProperty[] = "vornaNormalGeometry";

// Sets every stored property that the section holds and the form has; the rest stay as they are.
void LoadStoredProperties(QWidget* form, const QString& fileName, const QString& section,
                          const QStringList& props);
// Writes every stored property the form has into the section (other keys of the file stay) and
// writes the file back, creating its folder; EWriteError when it cannot be written.
void SaveStoredProperties(QWidget* form, const QString& fileName, const QString& section,
                          const QStringList& props);
