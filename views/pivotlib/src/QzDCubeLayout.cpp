/*
 * Converts a cube layout to and from a tagged binary stream: signature, version, field count,
 * index and format records, then the field items and the markers as collections. Writing and
 * reading both use the item class's property table, so a property is stored by name and its
 * declared kind decides the encoding. The order of the parts is fixed, as the reader tells them
 * apart by position and by the tag of the next value. Damage found by the reader surfaces as
 * EQzLayoutError.
 */
#include "pivotlib/QzDCubeLayout.h"

#include <corelib/Filer.h>
#include <corelib/TaggedVariants.h>
#include <coreui/Colors.h>

#include <array>

namespace {

bool IsColor(const TPropInfo& prop) {
    return prop.Kind() == TTypeKind::tkInteger && prop.PropType->Name == u"TColor";
}

[[noreturn]] void Fail() {
    throw EQzLayoutError(QzLayoutLoadError);
}

void WriteItemProperty(TWriter& writer, const TObject& item, const TPropInfo& prop) {
    const Variant value = GetPropValue(item, prop);
    switch (prop.Kind()) {
    case TTypeKind::tkInteger: {
        // A named colour goes out as an identifier, others as a number: 0x0000FF becomes clRed,
        // while 0x123456 has no name and stays an integer.
        const QString name = IsColor(prop) ? QzColorToIdent(qint32(value.ToInt64())) : QString();
        if (name.isEmpty())
            writer.WriteInteger(value.ToInt64());
        else
            writer.WriteIdent(name);
        break;
    }
    case TTypeKind::tkEnumeration:
        if (prop.PropType->IsBoolean())
            writer.WriteBoolean(value.ToBool());
        else
            writer.WriteIdent(prop.PropType->Names.value(int(OrdinalOf(value))));
        break;
    case TTypeKind::tkSet:
        writer.WriteSet(quint64(OrdinalOf(value)), *prop.PropType);
        break;
    case TTypeKind::tkFloat:
        // The float is widened to the 10-byte extended form, so its tag is written by hand before
        // the raw bytes.
        writer.WriteValue(vaExtended);
        writer.Write(ExtendedToBytes(value.ToDouble()));
        break;
    default:
        writer.WriteString(value.ToString());
        break;
    }
}

void WriteItems(TWriter& writer, const TCollection& collection) {
    writer.WriteValue(vaCollection);
    for (int i = 0; i < collection.Count(); ++i) {
        const TCollectionItem& item = *collection.Items(i);
        writer.WriteListBegin();
        for (const TPropInfo* prop : collection.ItemClass().Properties()) {
            // Events and nested objects have no encoding here; ReadItems refuses them by the same
            // test.
            if (prop->Kind() == TTypeKind::tkMethod || prop->Kind() == TTypeKind::tkClass) continue;
            // Values equal to their default are left out, relying on a new item to start with
            // them.
            if (!IsStoredProp(item, *prop)) continue;
            writer.WriteStr(prop->Name);
            WriteItemProperty(writer, item, *prop);
        }
        writer.WriteListEnd();
    }
    writer.WriteListEnd();
}

Variant ReadItemProperty(TReader& reader, const TPropInfo& prop) {
    switch (prop.Kind()) {
    case TTypeKind::tkInteger:
        // The tag decides: a colour may be an identifier or a plain number, whichever
        // WriteItemProperty would have chosen.
        if (IsColor(prop) && reader.NextValue() == vaIdent) {
            qint32 color = 0;
            if (!QzIdentToColor(reader.ReadIdent(), color)) Fail();
            return Variant(int(color));
        }
        return Variant(reader.ReadInteger());
    case TTypeKind::tkEnumeration: {
        if (prop.PropType->IsBoolean()) return Variant(reader.ReadBoolean());
        const int ordinal = prop.PropType->EnumValue(reader.ReadIdent());
        if (ordinal < 0) Fail();
        return Variant(ordinal);
    }
    case TTypeKind::tkSet:
        return Variant(qint64(reader.ReadSet(*prop.PropType)));
    case TTypeKind::tkFloat:
        return Variant(reader.ReadFloat());
    case TTypeKind::tkString:
    case TTypeKind::tkLString:
    case TTypeKind::tkWString:
        return Variant(reader.ReadString());
    default:
        Fail();
    }
}

// Items read into `collection`; an empty collection in the file leaves it as it was.
bool ReadItems(TReader& reader, TCollection& collection) {
    reader.CheckValue(vaCollection);
    if (reader.EndOfList()) {
        reader.ReadListEnd();
        return false;
    }
    // Clearing waits until an item is known to follow. The early return above must consume the
    // list end, or the next part would start in the wrong place.
    collection.Clear();
    while (!reader.EndOfList()) {
        // An item may carry its order number first.
        const TValueType kind = reader.NextValue();
        // The number is dropped: items are added in stream order.
        if (kind == vaInt8 || kind == vaInt16 || kind == vaInt32) reader.ReadInteger();
        reader.ReadListBegin();
        TCollectionItem& item = *collection.Add();
        while (!reader.EndOfList()) {
            const TPropInfo* prop = collection.ItemClass().FindProperty(reader.ReadStr());
            // An unknown or read-only property ends the load, since the declared kind is what
            // tells how to read the value.
            if (!prop || !prop->Set || prop->Kind() == TTypeKind::tkMethod ||
                prop->Kind() == TTypeKind::tkClass)
                Fail();
            SetPropValue(item, *prop, ReadItemProperty(reader, *prop));
        }
        reader.ReadListEnd();
    }
    reader.ReadListEnd();
    return true;
}

} // namespace

QString QzColorToIdent(qint32 color) {
    return ColorToIdent(color);
}

bool QzIdentToColor(const QString& ident, qint32& color) {
    return IdentToColor(ident, color);
}

QByteArray WriteQzDCubeLayout(const TQzDCubeLayout& layout) {
    TWriter writer;
    writer.WriteString(QzLayoutSignature);
    writer.WriteInteger(QzLayoutVersion);
    writer.WriteInteger(layout.FieldCount);
    for (const auto& [index, format] : layout.Fields) {
        writer.WriteInteger(index);
        writer.WriteString(format);
    }
    WriteItems(writer, *layout.Items);
    WriteItems(writer, *layout.Markers);
    return writer.Data();
}

TQzDCubeLayout ReadQzDCubeLayout(const QByteArray& bytes, qint64* used) {
    TQzDCubeLayout layout;
    try {
        TReader reader(bytes);
        if (reader.NextValue() != vaString || reader.ReadString() != QzLayoutSignature) Fail();
        // The version is read past without a check, so files with another number load too.
        reader.ReadInteger();
        layout.FieldCount = reader.ReadInteger();
        if (layout.FieldCount < 0) Fail();
        // One record per field item: they run up to the item collection (the header counts the
        // control's fields, which is fewer when some items built none).
        while (reader.NextValue() != vaCollection) {
            const int index = reader.ReadInteger();
            layout.Fields.emplace_back(index, reader.ReadString());
        }
        layout.HasItems = ReadItems(reader, *layout.Items);
        // Markers are optional: if the file ends here, or goes on without a collection tag,
        // Markers and HasMarkers keep their initial state.
        if (reader.Position() < bytes.size() && reader.NextValue() == vaCollection) {
            layout.HasMarkers = ReadItems(reader, *layout.Markers);
        }
        if (used) *used = reader.Position();
    } catch (const EQzLayoutError&) {
        // Already the right error type, so it passes unchanged; reader errors are turned into the
        // same type below.
        throw;
    } catch (const Exception&) {
        Fail();
    }
    return layout;
}
