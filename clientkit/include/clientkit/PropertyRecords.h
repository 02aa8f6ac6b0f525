#pragma once
// Property streams of one object, as property schemes store them: the signature "TPF0", property
// records, and a zero byte that ends the list (no class or component name, unlike a component
// stream). A record is the property path as a name (a length byte and the characters; a property
// of an owned object as "Font.Style") followed by its value in the filer's encoding (Filer.h).
//
// Integer properties whose type maps values to identifiers (colours: "clBtnFace") are written
// by name where a name exists, and read from a name or a number.
//
// Reading is forgiving about names and strict about values: a record whose property the object
// does not have (or cannot set) is skipped with a warning in the log category
// "vorna.properties"; a value of the wrong kind, or a stream that breaks off, raises EReadError.

#include <corelib/Filer.h>

#include <QByteArray>
#include <QStringList>
#include <functional>

// The identifier of an integer value (empty when it has none), and the value of an identifier.
using TIntToIdent = std::function<QString(qint64 value)>;
using TIdentToInt = std::function<bool(const QString& ident, qint64& value)>;

// Names for the values of an integer type; TColor (Colors.h) has its names from the start.
void RegisterIntegerIdents(const TTypeInfo& type, TIntToIdent toIdent, TIdentToInt fromIdent);

// A component that a record names by reference (a property of a class type written as an
// identifier); nullptr when there is none.
using TReferenceLookup = std::function<TObject*(const QString& name)>;

// Reads a property stream from `stream` into `object` and leaves the stream after the end
// byte. EReadError "Недопустимый формат потока компонента" without the signature. References
// are looked up with `lookup`, or among the owner's components when the object is a TComponent;
// one that is not found is skipped with a warning.
void ReadPropertyRecords(QIODevice& stream, TObject& object, const TReferenceLookup& lookup = {});

// A property stream of the published properties of `object` named in `propNames`, in that order
// (names it does not have are left out). Integer, character, enumeration and set properties are
// written whatever their value, so that laying the stream over another object resets them too;
// any other property as the filer writes it (left out at its default).
QByteArray WritePropertyRecords(const TObject& object, const QStringList& propNames);
