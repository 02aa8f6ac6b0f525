#pragma once
// A band-report layout kept on the server: the file of the server's reports folder, read through
// the session broker into a buffer that takes at most a given number of bytes. A larger file is
// refused as its bytes arrive, never copied whole into the layout.

#include <QByteArray>
#include <QString>

class TQzConnectionBroker;

enum class TServerLayoutRead { Missing, Read, TooLarge };

// Reads `fileName` of the reports folder into `layout` (empty unless Read). What the broker
// raises goes to the caller.
TServerLayoutRead ReadServerLayout(TQzConnectionBroker& broker, const QString& fileName, qint64 maxBytes,
                                   QByteArray& layout);
