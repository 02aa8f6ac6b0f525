#include "pivotlib/QzDCubeLayout.h"

#include <corelib/Filer.h>
#include <corelib/TaggedVariants.h>

#include <array>

namespace {

struct TColorName {
    qint32 Color;
    const char* Name;
};

constexpr qint32 SystemColor(int index) {
    return qint32(0xFF000000u | unsigned(index));
}

const std::array<TColorName, 51> ColorNames{{
    {0x000000, "clBlack"},
    {0x000080, "clMaroon"},
    {0x008000, "clGreen"},
    {0x008080, "clOlive"},
    {0x800000, "clNavy"},
    {0x800080, "clPurple"},
    {0x808000, "clTeal"},
    {0x808080, "clGray"},
    {0xC0C0C0, "clSilver"},
    {0x0000FF, "clRed"},
    {0x00FF00, "clLime"},
    {0x00FFFF, "clYellow"},
    {0xFF0000, "clBlue"},
    {0xFF00FF, "clFuchsia"},
    {0xFFFF00, "clAqua"},
    {0xFFFFFF, "clWhite"},
    {0xC0DCC0, "clMoneyGreen"},
    {0xF0CAA6, "clSkyBlue"},
    {0xF0FBFF, "clCream"},
    {0xA4A0A0, "clMedGray"},
    {SystemColor(0), "clScrollBar"},
    {SystemColor(1), "clBackground"},
    {SystemColor(2), "clActiveCaption"},
    {SystemColor(3), "clInactiveCaption"},
    {SystemColor(4), "clMenu"},
    {SystemColor(5), "clWindow"},
    {SystemColor(6), "clWindowFrame"},
    {SystemColor(7), "clMenuText"},
    {SystemColor(8), "clWindowText"},
    {SystemColor(9), "clCaptionText"},
    {SystemColor(10), "clActiveBorder"},
    {SystemColor(11), "clInactiveBorder"},
    {SystemColor(12), "clAppWorkSpace"},
    {SystemColor(13), "clHighlight"},
    {SystemColor(14), "clHighlightText"},
    {SystemColor(15), "clBtnFace"},
    {SystemColor(16), "clBtnShadow"},
    {SystemColor(17), "clGrayText"},
    {SystemColor(18), "clBtnText"},
    {SystemColor(19), "clInactiveCaptionText"},
    {SystemColor(20), "clBtnHighlight"},
    {SystemColor(21), "cl3DDkShadow"},
    {SystemColor(22), "cl3DLight"},
    {SystemColor(23), "clInfoText"},
    {SystemColor(24), "clInfoBk"},
    {SystemColor(26), "clHotLight"},
    {SystemColor(27), "clGradientActiveCaption"},
    {SystemColor(28), "clGradientInactiveCaption"},
    {SystemColor(29), "clMenuHighlight"},
    {SystemColor(30), "clMenuBar"},
    {0x1FFFFFFF, "clNone"},
}};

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
            if (prop->Kind() == TTypeKind::tkMethod || prop->Kind() == TTypeKind::tkClass) continue;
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
    collection.Clear();
    while (!reader.EndOfList()) {
        // An item may carry its order number first.
        const TValueType kind = reader.NextValue();
        if (kind == vaInt8 || kind == vaInt16 || kind == vaInt32) reader.ReadInteger();
        reader.ReadListBegin();
        TCollectionItem& item = *collection.Add();
        while (!reader.EndOfList()) {
            const TPropInfo* prop = collection.ItemClass().FindProperty(reader.ReadStr());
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
    for (const TColorName& c : ColorNames)
        if (c.Color == color) return QString::fromLatin1(c.Name);
    return {};
}

bool QzIdentToColor(const QString& ident, qint32& color) {
    for (const TColorName& c : ColorNames)
        if (ident.compare(QLatin1String(c.Name), Qt::CaseInsensitive) == 0) {
            color = c.Color;
            return true;
        }
    return false;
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
        if (reader.Position() < bytes.size() && reader.NextValue() == vaCollection) {
            layout.HasMarkers = ReadItems(reader, *layout.Markers);
        }
        if (used) *used = reader.Position();
    } catch (const EQzLayoutError&) {
        throw;
    } catch (const Exception&) {
        Fail();
    }
    return layout;
}
