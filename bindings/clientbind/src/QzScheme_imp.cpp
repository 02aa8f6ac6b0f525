// Import unit of property schemes: a scheme's entries, its stream and file forms (read with the
// scheme reader's checks: a damaged stream is an error, never a half-read scheme), and laying a
// scheme over a form or a component. Streams cross as byte arrays, pictures as image files.

#include "ImportUnits.h"
#include <bindings/ScriptLines.h>
#include <bindings/ScriptPictures.h>

#include <clientkit/QzScheme.h>

#include <QBuffer>
#include <optional>

namespace {

const QString kScheme = QStringLiteral("TQzScheme");

// The cast is unchecked, so the lambdas below may be bound only to the class registered here as
// TQzScheme; on any other object the reference would be undefined behaviour.
TQzScheme& Scheme(TObject& self) {
    return static_cast<TQzScheme&>(self);
}

// Adapts a method without arguments or result. The member pointer is captured by value, so the
// returned callable outlives this function, and the script gets an empty Variant back.
TScriptMethod Call(void (TQzScheme::*fn)()) {
    return [fn](TObject& self, TScriptArgs&) {
        (Scheme(self).*fn)();
        return Variant();
    };
}

// The texts of an open-array argument, copied.
QStringList TextsArg(const TScriptArgs& a, int index) {
    QStringList texts;
    // Elements need not be strings: each one is turned into text by ToString, in the order given,
    // so an empty array gives an empty list.
    for (const Variant& v : ArgArray(a, index))
        texts.append(v.ToString());
    return texts;
}

// A preview argument (picture = none): an image, or no preview.
std::optional<QImage> PreviewArg(const TScriptArgs& a, int index) {
    // An argument left out and one that yields a null image both end as nullopt, so the callers
    // have a single "no preview" case to pass on.
    if (!HasArg(a, index)) return std::nullopt;
    QImage image = PictureArg(a[index]);
    if (image.isNull()) return std::nullopt;
    return image;
}
// The pointer leads into the optional's own storage. Callers therefore keep the optional in a
// named local until the scheme's call has returned; a temporary passed here would leave the
// pointer dangling.
const QImage* PreviewPtr(const std::optional<QImage>& preview) {
    return preview ? &*preview : nullptr;
}

} // namespace

// The two numbers that end a Method are its least and greatest argument counts: 2, 4 for
// AddFromStream means two required arguments and two optional ones. A lambda may read a[i]
// directly below the least count; beyond it, it goes through helpers that take the index and cope
// with a missing argument.
void Register_QzScheme_imp(TBindingUnit& u) {
    u.Class<TQzScheme>(kScheme, QStringLiteral("TComponent"))
        .Method(QStringLiteral("SetEvents"), Call(&TQzScheme::SetEvents), 0, 0)
        .Method(
            QStringLiteral("IndexOf"),
            [](TObject& self, TScriptArgs& a) { return Variant(Scheme(self).IndexOf(a[0].ToString())); }, 1, 1)
        .Method(
            QStringLiteral("IndexOfName"),
            [](TObject& self, TScriptArgs& a) { return Variant(Scheme(self).IndexOfName(a[0].ToString())); }, 1,
            1)
        .Method(
            QStringLiteral("SetComponentScheme"),
            [](TObject& self, TScriptArgs& a) {
                Scheme(self).SetComponentScheme(QObjectArg(a, 0, true));
                return Variant();
            },
            1, 1)
        // AddFromArray (property names, object, description, picture).
        .Method(
            QStringLiteral("AddFromArray"),
            [](TObject& self, TScriptArgs& a) {
                const std::optional<QImage> preview = PreviewArg(a, 3);
                return Variant(Scheme(self).AddFromArray(TextsArg(a, 0), QObjectArg(a, 1, true), a[2].ToString(),
                                                         PreviewPtr(preview)));
            },
            4, 4)
        .Method(
            QStringLiteral("Delete"),
            [](TObject& self, TScriptArgs& a) {
                Scheme(self).Delete(a[0].ToInt());
                return Variant();
            },
            1, 1)
        .Method(QStringLiteral("Clear"), Call(&TQzScheme::Clear), 0, 0)
        // SaveToStream (var stream): the scheme's stream into the variable.
        .Method(
            QStringLiteral("SaveToStream"),
            [](TObject& self, TScriptArgs& a) {
                // QBuffer writes straight into this array through the pointer, without buffering,
                // so the bytes are complete before the buffer is closed. The array is declared
                // first so that it outlives the buffer.
                QByteArray bytes;
                QBuffer buffer(&bytes);
                buffer.open(QIODevice::WriteOnly);
                Scheme(self).SaveToStream(buffer);
                // The variable is set only after the scheme is fully written: if SaveToStream
                // throws, this line is not reached.
                a.Set(0, BytesValue(bytes));
                return Variant();
            },
            1, 1)
        .Method(
            QStringLiteral("LoadFromStream"),
            [](TObject& self, TScriptArgs& a) {
                // QBuffer keeps a pointer to the array and makes no copy, hence a named local that
                // lives as long as the buffer. An exception from the load passes through here, and
                // both locals are released on the way.
                QByteArray bytes = BytesArg(a[0]);
                QBuffer buffer(&bytes);
                buffer.open(QIODevice::ReadOnly);
                Scheme(self).LoadFromStream(buffer);
                return Variant();
            },
            1, 1)
        .Method(
            QStringLiteral("SaveToFile"),
            [](TObject& self, TScriptArgs& a) {
                Scheme(self).SaveToFile(a[0].ToString());
                return Variant();
            },
            1, 1)
        .Method(
            QStringLiteral("LoadFromFile"),
            [](TObject& self, TScriptArgs& a) {
                Scheme(self).LoadFromFile(a[0].ToString());
                return Variant();
            },
            1, 1)
        .Method(QStringLiteral("Execute"), Call(&TQzScheme::Execute), 0, 0)
        // AddFromStream (stream, object, description = '', picture = none).
        .Method(
            QStringLiteral("AddFromStream"),
            [](TObject& self, TScriptArgs& a) {
                // Reading starts at the first byte, as the buffer is freshly opened. Arguments 0
                // and 1 are required; 2 and 3 may be missing and are read by index through ArgText
                // and PreviewArg.
                QByteArray bytes = BytesArg(a[0]);
                QBuffer buffer(&bytes);
                buffer.open(QIODevice::ReadOnly);
                const std::optional<QImage> preview = PreviewArg(a, 3);
                return Variant(Scheme(self).AddFromStream(&buffer, QObjectArg(a, 1, true), ArgText(a, 2),
                                                          PreviewPtr(preview)));
            },
            2, 4)
        // AddFromStrings (property names, object, description = '', picture = none, further lines =
        // none); the further lines are not used.
        .Method(
            QStringLiteral("AddFromStrings"),
            [](TObject& self, TScriptArgs& a) {
                // The scheme takes the addresses of both lists, so they have to be named locals
                // that last through the call.
                const QStringList names = LinesArg(a, 0);
                const QStringList extra = LinesArg(a, 4);
                const std::optional<QImage> preview = PreviewArg(a, 3);
                // A null pointer stands for "no further lines", which keeps a missing fifth
                // argument apart from an empty list.
                return Variant(Scheme(self).AddFromStrings(&names, QObjectArg(a, 1, true), ArgText(a, 2),
                                                           PreviewPtr(preview), HasArg(a, 4) ? &extra : nullptr));
            },
            2, 5)
        .Property(QStringLiteral("Count"),
                  [](TObject& self, const TScriptArgs&) { return Variant(Scheme(self).GetCount()); })
        .IndexedProperty(
            QStringLiteral("ClassNames"), 1, false,
            [](TObject& self, const TScriptArgs& i) { return Text(Scheme(self).GetClassNames(i[0].ToInt())); },
            [](TObject& self, const TScriptArgs& i, const Variant& v) {
                Scheme(self).SetClassNames(i[0].ToInt(), v.ToString());
            })
        .IndexedProperty(QStringLiteral("StreamScheme"), 1, false,
                         [](TObject& self, const TScriptArgs& i) {
                             // With no setter the property is read-only for scripts. The result is
                             // a byte array counted from 0, so an entry of 10 bytes has a high
                             // bound of 9.
                             return BytesValue(Scheme(self).GetStreamScheme(i[0].ToInt()));
                         })
        // A preview reads as the JPEG file it is kept as; any image file sets it.
        .IndexedProperty(
            QStringLiteral("Previews"), 1, false,
            [](TObject& self, const TScriptArgs& i) {
                const QByteArray& jpeg = Scheme(self).GetPreviewData(i[0].ToInt());
                // An entry without a preview reads as an empty Variant, not as an array of no
                // bytes, so a script can test it with VarIsEmpty.
                return jpeg.isEmpty() ? Variant() : BytesValue(jpeg);
            },
            [](TObject& self, const TScriptArgs& i, const Variant& v) {
                // The picture is decoded here and kept as JPEG, so the bytes read back later need
                // not equal the bytes that were set.
                Scheme(self).SetPreviews(i[0].ToInt(), PictureArg(v));
            })
        .IndexedProperty(
            QStringLiteral("Descriptions"), 1, false,
            [](TObject& self, const TScriptArgs& i) { return Text(Scheme(self).GetDescriptions(i[0].ToInt())); },
            [](TObject& self, const TScriptArgs& i, const Variant& v) {
                Scheme(self).SetDescriptions(i[0].ToInt(), v.ToString());
            });

    // SetComponentScheme (component): the scheme of the component's form laid over it.
    u.Proc(
        QStringLiteral("SetComponentScheme"),
        [](TScriptArgs& a) {
            // Inside this lambda the name means the free function of the client kit. It takes only
            // the component, while the method of the same name works on the scheme it is called
            // on; one is a routine and the other a class member, so the two names do not clash.
            SetComponentScheme(QObjectArg(a, 0, true));
            return Variant();
        },
        1, 1);
    u.Const(QStringLiteral("SCHEME_COMPONENT_NAME"), Text(SCHEME_COMPONENT_NAME));
    u.Const(QStringLiteral("QzSchemeVersion"), Text(QzSchemeVersion));
}
