#pragma once
// The text form of component streams (Filer.h): what a component stream says, one property a
// line, readable and editable, and back. The conversion knows no classes: it walks the kinds of
// the binary form, so any component stream converts, registered classes or not.
//
//   object <Name>: <ClassName>           ("object <ClassName>" for a component without a name)
//     <Property> = <value>               one line per property, "Object.Property" as streamed
//     object <Child>: <ClassName>        the components it holds, the same way
//     end
//   end
//
// Values, by the kind they stand for:
//
//   12  -7  100000  2147483648           integers (written back in the shortest kind)
//   1.5  -0.0  1e+20  +inf  -inf  +nan   floats (double; an integer value keeps a ".0")
//   1.5s   12.3400c   45000.25d          single, currency (exactly four decimals), date
//   'It''s'#13#10'ok'                    texts: quotes doubled, control characters and
//                                        unpaired surrogates as #<code> between the quoted parts
//   Name  Form1.Orders  True  nil  Null  identifiers; False, True, nil and Null (any case) are
//                                        their own kinds, except "Null" inside a list, which
//                                        stays an identifier (the kind Null would end the list)
//   ( value value ... )                  a list
//   [ name, name ]                       a set
//   < item [order] <properties> end ... > a collection; the order number only where the binary
//                                        form has one
//   { 0A1B... }                          binary bytes in hex, 32 bytes a line
//
// Texts come through in the binary kinds the writer chooses for them (Filer.h), so the text of
// a stream that the writer wrote converts back to the very same bytes. Names and identifiers
// must be identifiers (a letter or "_", then letters, digits, "_" and "."): a binary stream
// holding another one has no text form (EReadError).
//
// Both directions trust nothing: a malformed binary stream raises EReadError as the reader does,
// a malformed text EParserError with its line number; nesting is limited to 64 levels.

#include <QByteArray>
#include <QString>

// The text form of a component stream ("TPF0" and one component).
QString ObjectBinaryToText(const QByteArray& binary);
// The component stream a text form stands for.
QByteArray ObjectTextToBinary(const QString& text);
