// The XML form of a data packet:
//
// <datapacket version="1" kind="data|delta|errors" applied="1">
//   <metadata>
//     <field name="ID" type="35" size="38" precision="0" attributes="1" provider="7"/>
//     <field name="LINES" type="29" ...><metadata>...</metadata></field>
//     <index name="" fields="" desc="" caseins="" options="0"/>
//     <property name="X">base64 of the variant</property>
//   </metadata>
//   <rows>
//     <row state="8" id="3" changed="0 2">
//       <values><v>text</v><v null="1"/>...</values>     one <v> per field
//       <original>...</original>                         modified rows
//       <nested><rows>...</rows><log>...</log></nested>   one per dataset field
//     </row>
//   </rows>
//   <log><step row="0" kind="0" prevstate="0"><values>...</values><original>...</original></step></log>
//   <errors><error row="3" code="1" previous="0" assigned="0 1">
//     <message>..</message><context>..</context><values>...</values></error></errors>
// </datapacket>
//
// Numbers are written in the C locale with enough digits to read back the same double; texts
// that XML cannot carry as they are (control characters, carriage returns) and byte values are
// base64 with enc="b64"; values of variant fields are the binary variant encoding in base64.

#include "PacketCodec.h"
#include "dataset/DBErrors.h"

#include <QLocale>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <charconv>
#include <cmath>

using namespace packet;

namespace {

// The default branch serves pkData and any value outside the enum. FromXml compares against the
// same three words, so a new kind must be added in both places.
const char* KindName(TPacketKind k) {
    switch (k) {
    case TPacketKind::pkDelta:
        return "delta";
    case TPacketKind::pkErrors:
        return "errors";
    default:
        return "data";
    }
}

// Seventeen significant digits are what a double needs to survive the trip through text: 0.1 goes
// out as "0.10000000000000001" and reads back as the same bits.
QString Num(double d) {
    // Qt drops the sign of a negative zero, which would read back as a different double.
    if (d == 0 && std::signbit(d)) return QStringLiteral("-0");
    return QString::number(d, 'g', 17);
}

// Looks at single UTF-16 units, so a character made of a surrogate pair, such as an emoji, sends
// the whole text to base64 even when the pair is well formed.
bool NeedsBase64(const QString& s) {
    for (QChar c : s) {
        const char16_t u = c.unicode();
        // Tab and line feed may stand in XML as they are. A carriage return is caught by the first
        // test because a parser would turn it into a line feed: "a\tb" stays plain, "a\rb" does
        // not.
        if ((u < 0x20 && u != '\t' && u != '\n') || u == 0xFFFE || u == 0xFFFF || c.isSurrogate())
            return true;
    }
    return false;
}

// Writes the positions of the set bits: {true, false, true} becomes "0 2", and a mask with nothing
// set becomes an empty string. The length is lost here, so MaskAttr has to be given the number of
// fields.
QString MaskText(const std::vector<bool>& mask) {
    QStringList parts;
    for (std::size_t i = 0; i < mask.size(); ++i)
        if (mask[i]) parts << QString::number(i);
    return parts.join(QLatin1Char(' '));
}

// The writing half. It keeps no state of its own beyond the stream writer, which ToXml also drives
// directly for the root and the errors; the elements opened by a method here are closed before it
// returns.
class XmlOut {
public:
    // The writer keeps the pointer to the byte array and appends to it as it goes, so the array
    // must outlive this object.
    explicit XmlOut(QByteArray* out) : w(out) { w.setAutoFormatting(false); }

    // Produces exactly one <v> whatever the value is, because the reader matches values to fields
    // by position and not by name.
    void Value(TFieldType type, const Variant& v) {
        w.writeStartElement(QStringLiteral("v"));
        // Empty and null variants come out alike, so an empty one reads back as null. Fields of
        // types that are not persisted take this way too, whatever the variant holds.
        if (v.IsEmptyOrNull() || !IsPersistedType(type)) {
            w.writeAttribute(QStringLiteral("null"), QStringLiteral("1"));
            w.writeEndElement();
            return;
        }
        switch (ValueFormOf(type)) {
        case ValueForm::Int32:
        case ValueForm::Int64:
            w.writeCharacters(QString::number(v.ToInt64()));
            break;
        case ValueForm::Boolean:
            w.writeCharacters(v.ToBool() ? QStringLiteral("1") : QStringLiteral("0"));
            break;
        case ValueForm::Double:
            w.writeCharacters(Num(v.ToDouble()));
            break;
        // The scaled integer itself is written, so the amount never passes through a double and
        // cannot be rounded.
        case ValueForm::Scaled:
            w.writeCharacters(QString::number(v.ToCurrencyScaled()));
            break;
        case ValueForm::Date:
            w.writeCharacters(Num(v.ToDate()));
            break;
        case ValueForm::Variant: {
            Writer b;
            WriteVariant(b, v);
            w.writeCharacters(QString::fromLatin1(b.Buffer().toBase64()));
            break;
        }
        // A variant that holds something other than a byte array is written as the UTF-8 bytes of
        // its text; it comes back as a byte array.
        case ValueForm::Bytes:
            w.writeCharacters(
                QString::fromLatin1((v.IsByteArray() ? v.Bytes() : v.ToString().toUtf8()).toBase64()));
            break;
        case ValueForm::Text: {
            const QString s = v.ToString();
            if (NeedsBase64(s)) {
                // An attribute must follow the start tag before any characters are written, so the
                // choice of encoding is made first. The other base64 forms carry no mark: the
                // field type already tells the reader.
                w.writeAttribute(QStringLiteral("enc"), QStringLiteral("b64"));
                w.writeCharacters(QString::fromLatin1(s.toUtf8().toBase64()));
            } else {
                w.writeCharacters(s);
            }
            break;
        }
        }
        w.writeEndElement();
    }

    // The metadata sets the length, not the list: with three fields and two values the third
    // element is <v null="1"/>, and values beyond the last field are not written. Values in XmlIn
    // insists on this exact count.
    void Values(const char* tag, const TPacketMetadata& m, std::span<const Variant> values) {
        w.writeStartElement(QLatin1String(tag));
        for (std::size_t i = 0; i < m.Fields.size(); ++i)
            Value(m.Fields[i].DataType, i < values.size() ? values[i] : Variant::Null());
        w.writeEndElement();
    }

    void Metadata(const TPacketMetadata& m) {
        w.writeStartElement(QStringLiteral("metadata"));
        for (const TPacketField& f : m.Fields) {
            w.writeStartElement(QStringLiteral("field"));
            w.writeAttribute(QStringLiteral("name"), f.Name);
            w.writeAttribute(QStringLiteral("type"), QString::number(int(f.DataType)));
            w.writeAttribute(QStringLiteral("size"), QString::number(f.Size));
            w.writeAttribute(QStringLiteral("precision"), QString::number(f.Precision));
            w.writeAttribute(QStringLiteral("attributes"), QString::number(f.Attributes));
            w.writeAttribute(QStringLiteral("provider"), QString::number(f.ProviderFlags));
            // A dataset field without a description still gets an empty <metadata>, since the
            // reader fails if that child is absent. The call recurses once per level of nesting.
            if (f.DataType == TFieldType::ftDataSet) Metadata(f.Nested ? *f.Nested : TPacketMetadata());
            w.writeEndElement();
        }
        for (const TPacketIndex& i : m.Indexes) {
            w.writeStartElement(QStringLiteral("index"));
            w.writeAttribute(QStringLiteral("name"), i.Name);
            w.writeAttribute(QStringLiteral("fields"), i.Fields);
            w.writeAttribute(QStringLiteral("desc"), i.DescFields);
            w.writeAttribute(QStringLiteral("caseins"), i.CaseInsFields);
            w.writeAttribute(QStringLiteral("options"), QString::number(i.Options));
            w.writeEndElement();
        }
        // A property has no declared type, so its value goes through the binary variant encoding,
        // which carries the type with it.
        for (const auto& [name, value] : m.Properties) {
            w.writeStartElement(QStringLiteral("property"));
            w.writeAttribute(QStringLiteral("name"), name);
            Writer b;
            WriteVariant(b, value);
            w.writeCharacters(QString::fromLatin1(b.Buffer().toBase64()));
            w.writeEndElement();
        }
        w.writeEndElement();
    }

    // Writes <rows> and <log> as two siblings with no element around them; the caller must have
    // opened the parent, which is <datapacket> at the top and <nested> below it.
    void Table(const TPacketMetadata& m, const TPacketTable& t) {
        w.writeStartElement(QStringLiteral("rows"));
        for (const TPacketRow& row : t.Rows) {
            w.writeStartElement(QStringLiteral("row"));
            w.writeAttribute(QStringLiteral("state"), QString::number(row.State));
            w.writeAttribute(QStringLiteral("id"), QString::number(row.RowId));
            // An absent attribute means the row has no mask at all. A mask that exists but has
            // nothing set is written as changed="", and the reader keeps the two cases apart.
            if (!row.Changed.empty()) w.writeAttribute(QStringLiteral("changed"), MaskText(row.Changed));
            Values("values", m, row.Values);
            if (!row.Original.empty()) Values("original", m, row.Original);
            // Counts dataset fields alone: if fields 1 and 3 of four are datasets, they use
            // Nested[0] and Nested[1]. The row must therefore hold an entry for each of them,
            // though the entry may be a null pointer.
            int slot = 0;
            for (const TPacketField& f : m.Fields) {
                if (f.DataType != TFieldType::ftDataSet) continue;
                w.writeStartElement(QStringLiteral("nested"));
                const auto& nested = row.Nested[std::size_t(slot++)];
                // A null nested table is written as an empty one, so it reads back as a table
                // without rows rather than as a null pointer.
                Table(f.Nested ? *f.Nested : TPacketMetadata(), nested ? *nested : TPacketTable());
                w.writeEndElement();
            }
            w.writeEndElement();
        }
        w.writeEndElement();
        // Written even when there are no steps, because the reader requires the element.
        w.writeStartElement(QStringLiteral("log"));
        for (const TPacketLogEntry& e : t.Log) {
            w.writeStartElement(QStringLiteral("step"));
            w.writeAttribute(QStringLiteral("row"), QString::number(e.Row));
            w.writeAttribute(QStringLiteral("kind"), QString::number(int(e.Kind)));
            w.writeAttribute(QStringLiteral("prevstate"), QString::number(e.PreviousState));
            if (!e.PreviousValues.empty()) Values("values", m, e.PreviousValues);
            if (!e.PreviousOriginal.empty()) Values("original", m, e.PreviousOriginal);
            w.writeEndElement();
        }
        w.writeEndElement();
    }

    QXmlStreamWriter w;
};

// The reading half: a recursive descent over one forward-only stream whose position all methods
// share. Metadata, Values and Value start on their element's start tag and return with its end tag
// consumed; Table starts on its parent's start tag and returns after </log>, leaving the parent
// open.
class XmlIn {
public:
    explicit XmlIn(const QByteArray& bytes) : r(bytes) {}

    // Adds the line the reader has reached. Callers count on it not returning: there is no
    // fallback value after a failed check, for instance in the boolean case of Value.
    [[noreturn]] void Fail(const QString& what) {
        Corrupt(QStringLiteral("%1 (строка %2)").arg(what).arg(r.lineNumber()));
    }

    // Moves to the next child element of the current one; false at the current one's end.
    bool Child() {
        // A false result has already consumed the end tag of the current element. Calling again
        // would go on among the children of its parent, so callers must stop at the first false.
        for (;;) {
            const auto t = r.readNext();
            if (t == QXmlStreamReader::StartElement) return true;
            if (t == QXmlStreamReader::EndElement) return false;
            // Lets an indented packet be read, though the writer puts no whitespace between
            // elements.
            if (t == QXmlStreamReader::Characters && r.isWhitespace()) continue;
            if (t == QXmlStreamReader::Comment) continue;
            if (t == QXmlStreamReader::Invalid) Fail(r.errorString());
            if (t == QXmlStreamReader::EndDocument) Fail(QStringLiteral("неожиданный конец документа"));
            // Text between elements, processing instructions and entity references end up here.
            Fail(QStringLiteral("неожиданное содержимое"));
        }
    }

    // Checks the element the reader stands on and does not move.
    void Expect(const char* name) {
        if (r.name() != QLatin1String(name))
            Fail(QStringLiteral("ожидается элемент <%1> вместо <%2>").arg(QLatin1String(name), r.name()));
    }

    // Consumes the end tag of the current element when it succeeds. It must not follow Text or
    // Base64Text, which have consumed that tag already.
    void NoMoreChildren() {
        if (Child()) Fail(QStringLiteral("лишний элемент <%1>").arg(r.name()));
    }

    // Attributes belong to the start tag the reader stands on, so they must be fetched before
    // anything moves it. An optional attribute that is absent gives a null string, while a
    // required one may be present and empty.
    QString Attr(const char* name, bool required = true) {
        const auto a = r.attributes();
        if (!a.hasAttribute(QLatin1String(name))) {
            if (required) Fail(QStringLiteral("нет атрибута %1").arg(QLatin1String(name)));
            return QString();
        }
        return a.value(QLatin1String(name)).toString();
    }

    // Both bounds are inclusive. Callers narrow the result right away, so the range has to match
    // the target type: a state of 256 is refused here instead of wrapping to 0 in a byte.
    qint64 IntAttr(const char* name, qint64 min, qint64 max) {
        bool ok = false;
        const qint64 v = Attr(name).toLongLong(&ok);
        if (!ok || v < min || v > max)
            Fail(QStringLiteral("неправильное значение атрибута %1").arg(QLatin1String(name)));
        return v;
    }

    // With n = 4, "0 2" gives {true, false, true, false}. An absent or empty attribute gives n
    // false bits, a repeated number changes nothing, and a number of n or more fails before it is
    // used as an index.
    std::vector<bool> MaskAttr(const char* name, std::size_t n) {
        std::vector<bool> mask(n);
        const QString text = Attr(name, false);
        for (const QString& part : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            bool ok = false;
            const qulonglong i = part.toULongLong(&ok);
            if (!ok || i >= n)
                Fail(QStringLiteral("неправильный номер поля в атрибуте %1").arg(QLatin1String(name)));
            mask[i] = true;
        }
        return mask;
    }

    // Leaves the reader on the element's own end tag, so the next Child looks for a sibling. A
    // child element inside the text is an error.
    QString Text() {
        const QString s = r.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        if (r.hasError()) Fail(r.errorString());
        return s;
    }

    // Decoding is strict: a character outside the base64 alphabet, even a line break within the
    // data, fails the packet instead of being skipped. Empty text is valid and gives an empty
    // array.
    QByteArray Base64Text() {
        const auto res =
            QByteArray::fromBase64Encoding(Text().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!res) Fail(QStringLiteral("неправильные данные base64"));
        return *res;
    }

    Variant DecodeVariant(const QByteArray& bytes) {
        Reader b(bytes.constData(), bytes.size());
        Variant v = ReadVariant(b);
        // The encoding must fill the bytes exactly; leftovers mean that the value was not what it
        // claimed to be.
        if (b.Remaining()) Fail(QStringLiteral("лишние данные в значении"));
        return v;
    }

    // Tries the fast way first and lets the locale give the final verdict, so a refusal by
    // PlainDouble is not yet an error. An infinity, written as "inf", takes the slower way.
    double Double(const QString& s) {
        double d;
        if (PlainDouble(s, d)) return d;
        bool ok = false;
        d = QLocale::c().toDouble(s, &ok);
        if (!ok) Fail(QStringLiteral("неправильное число '%1'").arg(s));
        return d;
    }

    // A number as the writer puts it (digits, point, sign, exponent), read without the locale
    // machinery; whatever this takes the C locale reads as the same double, and whatever it
    // leaves (a leading '+', blanks, "nan") goes to the locale.
    static bool PlainDouble(const QString& s, double& d) {
        // Large enough for whatever Num writes; its longest results, such as
        // "-1.7976931348623157e+308", take 24 characters. The buffer needs no terminator because
        // from_chars gets both ends.
        char text[32];
        if (s.isEmpty() || s.size() > qsizetype(sizeof text)) return false;
        for (qsizetype i = 0; i < s.size(); ++i) {
            const char16_t c = s[i].unicode();
            if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '-' || c == '+')) return false;
            text[i] = char(c);
        }
        // The character test lets through shapes like "1.5-2". There from_chars stops after "1.5",
        // and comparing the end pointer keeps such a prefix from passing as the number.
        const auto [end, error] = std::from_chars(text, text + s.size(), d);
        return error == std::errc() && end == text + s.size();
    }

    qint64 Integer(const QString& s, qint64 min, qint64 max) {
        bool ok = false;
        const qint64 v = s.toLongLong(&ok);
        if (!ok || v < min || v > max) Fail(QStringLiteral("неправильное целое '%1'").arg(s));
        return v;
    }

    // Mirrors Value in XmlOut: the form comes from the field type in the metadata, so the same
    // text can be read differently under different types. A new ValueForm needs a case in both.
    Variant Value(TFieldType type) {
        Expect("v");
        // The value "1" alone marks a null; null="0" is read as an ordinary value. A null element
        // still has to be empty, which also consumes its end tag.
        if (Attr("null", false) == QLatin1String("1")) {
            NoMoreChildren();
            return Variant::Null();
        }
        // The writer emits such fields as nulls, so a real value here cannot have come from it.
        if (!IsPersistedType(type)) Fail(QStringLiteral("значение у поля без значений"));
        const bool b64 = Attr("enc", false) == QLatin1String("b64");
        switch (ValueFormOf(type)) {
        case ValueForm::Int32:
            return Variant(int(Integer(Text(), INT32_MIN, INT32_MAX)));
        case ValueForm::Int64:
            return Variant(static_cast<long long>(Integer(Text(), INT64_MIN, INT64_MAX)));
        case ValueForm::Boolean: {
            const QString s = Text();
            // The words are accepted as well as the digits, although the writer uses digits alone.
            if (s == QLatin1String("1") || s == QLatin1String("true")) return Variant(true);
            if (s == QLatin1String("0") || s == QLatin1String("false")) return Variant(false);
            Fail(QStringLiteral("неправильное логическое значение '%1'").arg(s));
        }
        case ValueForm::Double:
            return Variant(Double(Text()));
        case ValueForm::Scaled:
            return Variant::FromCurrencyScaled(Integer(Text(), INT64_MIN, INT64_MAX));
        case ValueForm::Date:
            return Variant::FromDate(Double(Text()));
        case ValueForm::Variant:
            return DecodeVariant(Base64Text());
        case ValueForm::Bytes:
            return Variant::FromBytes(Base64Text());
        case ValueForm::Text:
            break;
        }
        // The mark matters for text fields alone. The end tag is consumed either way, by Text
        // itself or by Text within Base64Text.
        if (b64) return Variant(QString::fromUtf8(Base64Text()));
        return Variant(Text());
    }

    TPacketValues Values(const TPacketMetadata& m) {
        TPacketValues values;
        values.reserve(m.Fields.size());
        while (Child()) {
            // Tested before the field is looked up: with three fields, the third value uses
            // Fields[2] and a fourth fails before Fields[3] is touched.
            if (values.size() >= m.Fields.size()) Fail(QStringLiteral("значений больше, чем полей"));
            values.push_back(Value(m.Fields[values.size()].DataType));
        }
        if (values.size() != m.Fields.size()) Fail(QStringLiteral("значений меньше, чем полей"));
        return values;
    }

    // Starts at depth 0 and adds one per nested dataset; the limit bounds the recursion, and with
    // it the stack that a deeply nested document can use.
    std::shared_ptr<TPacketMetadata> Metadata(int depth) {
        if (depth > MaxNesting) Fail(QStringLiteral("слишком глубокая вложенность наборов данных"));
        Expect("metadata");
        auto m = std::make_shared<TPacketMetadata>();
        while (Child()) {
            // Fields, indexes and properties may be mixed in any order, but the order among the
            // fields counts: values and nested tables in the rows follow it.
            if (r.name() == QLatin1String("field")) {
                TPacketField f;
                f.Name = Attr("name");
                if (!FieldTypeFromOrdinal(int(IntAttr("type", 0, 255)), f.DataType))
                    Fail(QStringLiteral("неизвестный тип поля"));
                f.Size = int(IntAttr("size", 0, INT32_MAX));
                f.Precision = int(IntAttr("precision", 0, INT32_MAX));
                f.Attributes = std::uint8_t(IntAttr("attributes", 0, 255));
                f.ProviderFlags = std::uint8_t(IntAttr("provider", 0, 255));
                if (f.DataType == TFieldType::ftDataSet) {
                    if (!Child()) Fail(QStringLiteral("нет описания вложенного набора"));
                    // The inner call consumes </metadata> and leaves the reader inside <field>, so
                    // the shared NoMoreChildren below can close the field for both plain and
                    // dataset types.
                    f.Nested = Metadata(depth + 1);
                }
                NoMoreChildren();
                m->Fields.push_back(std::move(f));
            } else if (r.name() == QLatin1String("index")) {
                TPacketIndex i;
                i.Name = Attr("name");
                i.Fields = Attr("fields");
                i.DescFields = Attr("desc");
                i.CaseInsFields = Attr("caseins");
                i.Options = std::uint8_t(IntAttr("options", 0, 255));
                NoMoreChildren();
                m->Indexes.push_back(std::move(i));
            } else if (r.name() == QLatin1String("property")) {
                // Taken in a statement of its own because Base64Text moves the reader off the
                // start tag, and the order in which the arguments of a call are evaluated is not
                // fixed.
                QString name = Attr("name");
                m->Properties.emplace_back(std::move(name), DecodeVariant(Base64Text()));
            } else {
                Fail(QStringLiteral("неизвестный элемент <%1>").arg(r.name()));
            }
        }
        return m;
    }

    // The metadata must be the one that describes these rows, as it gives the count and types of
    // values and the number of nested tables. The caller closes the parent element itself.
    TPacketTable Table(const TPacketMetadata& m, int depth) {
        if (depth > MaxNesting) Fail(QStringLiteral("слишком глубокая вложенность наборов данных"));
        TPacketTable t;
        const std::size_t n = m.Fields.size();
        if (!Child()) Fail(QStringLiteral("нет элемента <rows>"));
        Expect("rows");
        while (Child()) {
            Expect("row");
            TPacketRow row;
            row.State = std::uint8_t(IntAttr("state", 0, 255));
            row.RowId = std::uint32_t(IntAttr("id", 0, 0xFFFFFFFFll));
            if (r.attributes().hasAttribute(QLatin1String("changed"))) row.Changed = MaskAttr("changed", n);
            if (!Child()) Fail(QStringLiteral("нет значений строки"));
            Expect("values");
            row.Values = Values(m);
            // While true, the reader stands on the start tag of a child not yet handled; once
            // false, </row> is consumed and Child must not be called again for this row. Each
            // optional or repeated part below keeps to this.
            bool more = Child();
            if (more && r.name() == QLatin1String("original")) {
                row.Original = Values(m);
                more = Child();
            }
            // Nested tables carry no field name, so they are matched to dataset fields by order
            // alone, as the writer puts them.
            for (const TPacketField& f : m.Fields) {
                if (f.DataType != TFieldType::ftDataSet) continue;
                if (!more) Fail(QStringLiteral("нет вложенного набора"));
                Expect("nested");
                const TPacketMetadata empty;
                row.Nested.push_back(
                    std::make_shared<TPacketTable>(Table(f.Nested ? *f.Nested : empty, depth + 1)));
                // Table stopped after </log>; this consumes </nested> so that the following Child
                // looks inside the row again.
                NoMoreChildren();
                more = Child();
            }
            if (more) Fail(QStringLiteral("лишний элемент <%1> в строке").arg(r.name()));
            t.Rows.push_back(std::move(row));
        }
        if (!Child()) Fail(QStringLiteral("нет элемента <log>"));
        Expect("log");
        {
            while (Child()) {
                Expect("step");
                TPacketLogEntry e;
                e.Row = std::uint32_t(IntAttr("row", 0, 0xFFFFFFFFll));
                // The range keeps the cast within the three ordinals from 0 to 2.
                e.Kind = static_cast<TUpdateKind>(IntAttr("kind", 0, 2));
                e.PreviousState = std::uint8_t(IntAttr("prevstate", 0, 255));
                // Both lists are optional and independent, but their order is fixed: an <original>
                // before <values> is reported as an extra element.
                bool more = Child();
                if (more && r.name() == QLatin1String("values")) {
                    e.PreviousValues = Values(m).ToVector();
                    more = Child();
                }
                if (more && r.name() == QLatin1String("original")) {
                    e.PreviousOriginal = Values(m).ToVector();
                    more = Child();
                }
                if (more) Fail(QStringLiteral("лишний элемент <%1> в шаге журнала").arg(r.name()));
                t.Log.push_back(std::move(e));
            }
        }
        return t;
    }

    QXmlStreamReader r;
};

} // namespace

// Validation comes first, so an unfit packet is refused before any output exists. The parts then
// go out in the order FromXml reads them, with the metadata ahead of the rows it describes.
QByteArray TDataPacket::ToXml() const {
    Validate();
    QByteArray out;
    XmlOut x(&out);
    x.w.writeStartDocument();
    x.w.writeStartElement(QStringLiteral("datapacket"));
    x.w.writeAttribute(QStringLiteral("version"), QString::number(DataPacketVersion));
    x.w.writeAttribute(QStringLiteral("kind"), QLatin1String(KindName(Kind)));
    x.w.writeAttribute(QStringLiteral("applied"), Applied ? QStringLiteral("1") : QStringLiteral("0"));
    x.Metadata(*Metadata);
    x.Table(*Metadata, Data);
    // Errors go out for this kind alone; FromXml expects the element under the same condition.
    if (Kind == TPacketKind::pkErrors) {
        x.w.writeStartElement(QStringLiteral("errors"));
        for (const TRowError& e : Errors) {
            x.w.writeStartElement(QStringLiteral("error"));
            x.w.writeAttribute(QStringLiteral("row"), QString::number(e.RowId));
            x.w.writeAttribute(QStringLiteral("code"), QString::number(e.ErrorCode));
            x.w.writeAttribute(QStringLiteral("previous"), QString::number(e.PreviousError));
            x.w.writeAttribute(QStringLiteral("assigned"), MaskText(e.CurAssigned));
            // Pairs of tag and pointer let one loop write both texts without copying them. The
            // order, message and then context, is the one the reader demands.
            for (const auto& [tag, text] :
                 {std::pair{"message", &e.Message}, std::pair{"context", &e.Context}}) {
                x.w.writeStartElement(QLatin1String(tag));
                if (NeedsBase64(*text)) {
                    x.w.writeAttribute(QStringLiteral("enc"), QStringLiteral("b64"));
                    x.w.writeCharacters(QString::fromLatin1(text->toUtf8().toBase64()));
                } else {
                    x.w.writeCharacters(*text);
                }
                x.w.writeEndElement();
            }
            // Goes through the same padding as a row, so an error without current values is
            // written as a full list of nulls and comes back at full length.
            x.Values("values", *Metadata, e.CurValues);
            x.w.writeEndElement();
        }
        x.w.writeEndElement();
    }
    x.w.writeEndElement();
    x.w.writeEndDocument();
    return out;
}

// Reads strictly in document order, since the stream cannot go back: the metadata has to be
// complete before rows and errors can be decoded. Any failure leaves through Fail, so no half-read
// packet is returned.
TDataPacket TDataPacket::FromXml(const QByteArray& bytes) {
    XmlIn x(bytes);
    TDataPacket p;
    // Steps over the XML declaration, comments and the like up to the root element.
    for (;;) {
        const auto t = x.r.readNext();
        if (t == QXmlStreamReader::StartElement) break;
        if (t == QXmlStreamReader::Invalid) x.Fail(x.r.errorString());
        if (t == QXmlStreamReader::EndDocument) x.Fail(QStringLiteral("нет корневого элемента"));
        // With no DTD allowed, a document cannot declare entities of its own that would expand
        // while it is read.
        if (t == QXmlStreamReader::DTD) x.Fail(QStringLiteral("объявления DTD не допускаются"));
    }
    x.Expect("datapacket");
    const qint64 version = x.IntAttr("version", 0, 65535);
    // Versions from 1 up to the current one are read by the same code; a newer one gets a message
    // of its own instead of failing later on some unknown element.
    if (version < 1 || version > DataPacketVersion)
        x.Fail(QStringLiteral("неподдерживаемая версия %1").arg(version));
    const QString kind = x.Attr("kind");
    if (kind == QLatin1String("data"))
        p.Kind = TPacketKind::pkData;
    else if (kind == QLatin1String("delta"))
        p.Kind = TPacketKind::pkDelta;
    else if (kind == QLatin1String("errors"))
        p.Kind = TPacketKind::pkErrors;
    else
        x.Fail(QStringLiteral("неизвестный вид пакета '%1'").arg(kind));
    p.Applied = x.IntAttr("applied", 0, 1) == 1;
    if (!x.Child()) x.Fail(QStringLiteral("нет описания полей"));
    auto meta = x.Metadata(0);
    p.Metadata = meta;
    p.Data = x.Table(*meta, 0);
    // In a packet of another kind an <errors> element is not read here and fails below as an extra
    // child of the root.
    if (p.Kind == TPacketKind::pkErrors) {
        if (!x.Child()) x.Fail(QStringLiteral("нет элемента <errors>"));
        x.Expect("errors");
        while (x.Child()) {
            x.Expect("error");
            TRowError e;
            e.RowId = std::uint32_t(x.IntAttr("row", 0, 0xFFFFFFFFll));
            e.ErrorCode = int(x.IntAttr("code", INT32_MIN, INT32_MAX));
            e.PreviousError = int(x.IntAttr("previous", INT32_MIN, INT32_MAX));
            // The attribute may be missing, which gives a mask of the full field count with
            // nothing set.
            e.CurAssigned = x.MaskAttr("assigned", meta->Fields.size());
            for (const auto& [tag, text] :
                 {std::pair{"message", &e.Message}, std::pair{"context", &e.Context}}) {
                // Both elements must be present, even if empty. Reading the text consumes the end
                // tag, so the next turn of the loop finds the sibling.
                if (!x.Child()) x.Fail(QStringLiteral("нет элемента <%1>").arg(QLatin1String(tag)));
                x.Expect(tag);
                *text = x.Attr("enc", false) == QLatin1String("b64") ? QString::fromUtf8(x.Base64Text())
                                                                     : x.Text();
            }
            if (!x.Child()) x.Fail(QStringLiteral("нет значений сервера"));
            x.Expect("values");
            e.CurValues = x.Values(*meta).ToVector();
            x.NoMoreChildren();
            p.Errors.push_back(std::move(e));
        }
    }
    // Requires the root to end here and consumes </datapacket>.
    x.NoMoreChildren();
    // Reads on to the true end of the document, so damage after the root is noticed too. Comments
    // and whitespace may follow; other text or a further element may not.
    for (;;) {
        const auto t = x.r.readNext();
        if (t == QXmlStreamReader::EndDocument) break;
        if (t == QXmlStreamReader::Invalid) x.Fail(x.r.errorString());
        if (t == QXmlStreamReader::StartElement || (t == QXmlStreamReader::Characters && !x.r.isWhitespace()))
            x.Fail(QStringLiteral("лишние данные после пакета"));
    }
    // The parsing above checks form, counts and ranges; the packet's own rules are applied once it
    // is whole, by the same check that ToXml makes before writing.
    p.Validate();
    return p;
}
