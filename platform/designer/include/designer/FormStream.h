#pragma once
// A form as the designer stores it: a tree of objects, each with its class, name, properties in
// stored order and the objects it holds, and its two forms on disk.
//
// The text form (".dfm" text, UTF-8):
//
//   object Form1: TForm                  an object: "object", name ":" class (or the class alone)
//     Caption = 'Счёт '#9'№1'            a text: quoted parts ('' is a quote) and #n characters,
//                                        joined by "+" where a long text is split over lines
//     Left = -12                         an integer (also $hex on reading)
//     Ratio = 1.5                        floats: plain, "s" single, "c" currency, "d" date
//     Align = alClient                   an identifier (False, True, nil and Null among them)
//     Font.Style = [fsBold, fsItalic]    a set; "Object.Property" names a property of an owned object
//     Lines.Strings = (                  a list of values
//       'one'
//       'two')
//     Columns = <                        a collection: items, each with its properties
//       item
//         Width = 40
//       end
//       item [3]                         an item with its order number
//       end>
//     Picture.Data = {                   binary data in hexadecimal, 32 bytes a line
//       0A0B0C}
//     OnClick = Button1Click             an event: the name of a routine of the form's unit
//     object Button1: TButton            the objects it holds, after its properties
//     end
//   end
//
// The binary form is the component stream of the platform's filer: "TPF0", then each object as
// its class name and name (a length byte and code page 1251 bytes each), its properties (the
// name the same way, then the value as a kind byte and data, integers little-endian), a 0 byte,
// the objects it holds, a 0 byte. Value kinds: 2/3/4 integers of 1/2/4 bytes and 19 of 8 (the
// shortest is written), 5 an 80-bit float (read only), 21 double, 15 single, 16 currency
// (x 10000), 17 date (a double), 6 a text of up to 255 code page 1251 bytes, 12 a longer one,
// 20 a UTF-8 text (characters code page 1251 lacks), 18 UTF-16 (text UTF-8 cannot carry), 7 an
// identifier, 8/9 False/True, 13 nil, 0 Null, 11 a set (names, then an empty name), 1 a list
// (values, then 0; a Null in a list is the identifier "Null"), 14 a collection (items: [order],
// 1, properties, 0; then 0), 10 binary (a 32-bit size, then the bytes).
//
// A form written by WriteFormText reads back to the same objects, and the text of those objects
// is the same text again; so is the binary form (text -> binary -> text and binary -> text ->
// binary are both exact for what these writers write).
//
// Readers trust nothing: every length and count is checked against what is left before
// anything is allocated, nesting is limited, and a damaged form raises EReadError with the line
// (text) or the offset (binary) of the fault; a reader never returns part of a form.

#include <variant/Exceptions.h>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

struct TFormItem;

struct TFormValue {
    enum class TKind { Integer, Float, Single, Currency, Date, String, Ident, Set, List, Collection, Binary };
    TKind kind = TKind::Ident;
    qint64 integer = 0;                // Integer; Currency scaled by 10000
    double number = 0;                 // Float, Single, Date
    QString text;                      // String, Ident
    QStringList names;                 // Set
    std::vector<TFormValue> items;     // List
    std::vector<TFormItem> collection; // Collection
    QByteArray bytes;                  // Binary
};

struct TFormProperty {
    QString name;
    TFormValue value;
    int line = 0; // where the text form gave it (0: not read from text)
};

struct TFormItem {
    std::optional<qint64> order;
    std::vector<TFormProperty> properties;
};

TFormValue FormInteger(qint64 value);
TFormValue FormString(const QString& value);
TFormValue FormIdent(const QString& value);
TFormValue FormBinary(const QByteArray& value);

struct TFormObject {
    QString className;
    QString name;
    std::vector<TFormProperty> properties;
    std::vector<TFormObject> children;
    int line = 0; // the line of its "object" in the text form (0: not read from text)

    // The property of that name (ignoring case), nullptr when the object has none.
    const TFormValue* Find(const QString& property) const;
    // Sets a property, keeping its place when it exists, else appending it.
    void Set(const QString& property, const TFormValue& value);
    bool Remove(const QString& property);
};

// The largest form a reader accepts (either form): a form of 16 MB or more is refused.
// What a form text held that could not be made live, as a loader or the designer found it.
struct TFormLoadReport {
    QStringList skippedObjects; // "Name: TClass"
    QStringList unboundEvents;  // "Button1.OnClick = Routine"
    QStringList propertyErrors; // "Button1.Caption: message"
    // The same as a user reads it, one line each, with the line of the form text where the
    // text form gave one: "Строка 12: объект Gadget1 (TGadget) не загружен: ...".
    QStringList messages;
    bool Clean() const {
        return skippedObjects.isEmpty() && unboundEvents.isEmpty() && propertyErrors.isEmpty();
    }
};

inline constexpr qint64 kFormMaxBytes = 16 * 1024 * 1024;

// EReadError for a form of kFormMaxBytes or more (a file's size, before it is read).
void CheckFormSize(qint64 size);

// The deepest nesting of objects, collections and lists a reader accepts.
inline constexpr int kFormMaxDepth = 64;

TFormObject ReadFormText(const QString& text);
QString WriteFormText(const TFormObject& form);
// Several objects one after another (what the designer cuts and pastes); none for blank text.
std::vector<TFormObject> ReadFormTextObjects(const QString& text);

TFormObject ReadFormBinary(const QByteArray& bytes);
QByteArray WriteFormBinary(const TFormObject& form);

// Whether the bytes begin as a binary form ("TPF0") rather than text.
bool IsFormBinary(const QByteArray& bytes);
// Either form: binary when it begins with "TPF0", else UTF-8 text.
TFormObject ReadForm(const QByteArray& bytes);

QByteArray FormTextToBinary(const QString& text);
QString FormBinaryToText(const QByteArray& bytes);
