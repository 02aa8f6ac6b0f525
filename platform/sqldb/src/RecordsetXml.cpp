// The XML form of a recordset:
//   <recordset version="1" command="1">
//     <fields><field name="ID" type="ftInteger" size="0" precision="0" scale="0"
//                    attributes="32804" table="person" column="ID"/>...</fields>
//     <rows><row status="modified"><v t="3">1</v>...<original><v t="3">1</v>...</original></row>
//     </rows>
//   </recordset>
// A value <v> carries its tag (RecordsetValues.h) in t and its payload as text: numbers in the C
// locale (doubles with every digit they need), Booleans 0 or 1, currency as value * 10000, byte
// arrays in base64; a text that XML cannot carry as it is (control characters, carriage returns)
// is written in base64 of its UTF-8 with enc="base64". Null and Empty have no text.

#include "RecordsetValues.h"

#include <dataset/DBErrors.h>

#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <array>
#include <functional>

using namespace recordset;

namespace {

// The order must follow TUpdateStatus: ToXml takes the name at a status's number, and Read casts
// the index it found back to the enum.
const std::array<QLatin1String, 4> kStatusNames = {QLatin1String("unmodified"), QLatin1String("modified"),
                                                   QLatin1String("inserted"), QLatin1String("deleted")};

// True also for a carriage return: XML allows it, but a parser reads it back as a line feed.
// WriteValue answers with base64; ToXml refuses a field name, since its attributes have no such
// escape.
bool NeedsBase64(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if ((c < 0x20 && c != u'\t' && c != u'\n') || c == 0xFFFE || c == 0xFFFF) return true;
        // A whole pair such as D83D DE00 is one character and passes; i steps over its second
        // half, which would otherwise be taken for a stray one below.
        if (QChar::isHighSurrogate(c)) {
            if (i + 1 >= text.size() || !QChar::isLowSurrogate(text.at(i + 1).unicode())) return true;
            ++i;
        } else if (QChar::isLowSurrogate(c)) {
            return true;
        }
    }
    return false;
}

// TagOf runs before the element is opened, so a value without a tag raises there. XmlReader::Value
// takes the same forms back; a change to one needs its match in the other.
void WriteValue(QXmlStreamWriter& w, const Variant& v) {
    const ValueTag tag = TagOf(v);
    w.writeStartElement(QStringLiteral("v"));
    w.writeAttribute(QStringLiteral("t"), QString::number(tag));
    switch (FormOf(tag)) {
    case TagForm::none:
        break;
    case TagForm::integer:
        w.writeCharacters(QString::number(IntegerPayload(v)));
        break;
    case TagForm::floating:
        // Seventeen significant digits bring a finite double back exactly: 0.1 is written as
        // 0.10000000000000001.
        w.writeCharacters(QString::number(v.ToDouble(), 'g', 17));
        break;
    case TagForm::currency:
        // The scaled integer keeps currency clear of rounding: 12.34 is written as 123400.
        w.writeCharacters(QString::number(v.ToCurrencyScaled()));
        break;
    case TagForm::text: {
        const QString text = v.ToString();
        if (NeedsBase64(text)) {
            // The attribute has to come before the text, because the writer closes the start tag
            // at the first characters.
            w.writeAttribute(QStringLiteral("enc"), QStringLiteral("base64"));
            w.writeCharacters(QString::fromLatin1(text.toUtf8().toBase64()));
        } else {
            w.writeCharacters(text);
        }
        break;
    }
    case TagForm::bytes:
        w.writeCharacters(QString::fromLatin1(v.Bytes().toBase64()));
        break;
    }
    w.writeEndElement();
}

// Reads the document in one forward pass, so each helper must leave the parser where the next one
// can go on. Whatever is wrong ends in an exception, never in a half-read recordset.
class XmlReader {
public:
    explicit XmlReader(const QByteArray& bytes) : m_xml(bytes) {}

    // Fields come before rows because their number bounds the values of a row. Each row goes to
    // append as soon as it is read; fromCommand can be relied on only once Read has returned.
    std::shared_ptr<TADORecordset>
    Read(const std::function<void(TADORecordset&, TUpdateStatus, std::vector<Variant>, std::vector<Variant>)>&
             append,
         bool& fromCommand) {
        // No document type: a recordset declares no entities to expand.
        while (!m_xml.atEnd() && m_xml.readNext() != QXmlStreamReader::StartElement)
            if (m_xml.tokenType() == QXmlStreamReader::DTD) Fail(QStringLiteral("объявление типа документа"));
        if (!m_xml.isStartElement() || m_xml.name() != QLatin1String("recordset"))
            Fail(QStringLiteral("это не набор записей"));
        if (Int(QStringLiteral("version")) != FormVersion) Fail(QStringLiteral("неизвестная версия"));
        const int command = Int(QStringLiteral("command"));
        if (command != 0 && command != 1) Fail(QStringLiteral("неправильный признак command"));
        fromCommand = command == 1;
        auto result = std::make_shared<TADORecordset>();
        Expect(QStringLiteral("fields"));
        // The loop ends at the end tag of fields but also on a parser error; the Expect after it
        // then fails with the parser's message.
        while (m_xml.readNextStartElement()) {
            if (m_xml.name() != QLatin1String("field")) Fail(QStringLiteral("ожидался элемент field"));
            TADOFieldDesc f;
            f.Name = Attr(QStringLiteral("name"));
            f.DataType = Type(Attr(QStringLiteral("type")));
            f.DefinedSize = Int(QStringLiteral("size"));
            f.Precision = Int(QStringLiteral("precision"));
            f.NumericScale = Int(QStringLiteral("scale"));
            bool ok = false;
            // Parsed wide and then bounded to 32 bits: 4294967295 passes, while Int would stop at
            // 2147483647 and refuse a flag in the top bit.
            const qulonglong attributes = Attr(QStringLiteral("attributes")).toULongLong(&ok);
            if (!ok || attributes > 0xFFFFFFFFu) Fail(QStringLiteral("неправильные признаки поля"));
            f.Attributes = std::uint32_t(attributes);
            f.BaseTable = Attr(QStringLiteral("table"));
            f.BaseColumn = Attr(QStringLiteral("column"));
            // A field the recordset does not accept came from the stored form, so it is reported
            // as corrupt data.
            try {
                result->AppendField(f);
            } catch (const EDatabaseError& e) {
                Corrupt(e.Message());
            }
            // Moves to the end tag of this field; without it the next call would meet that tag and
            // end the loop after the first field.
            m_xml.skipCurrentElement();
        }
        Expect(QStringLiteral("rows"));
        const std::size_t n = result->Fields().size();
        while (m_xml.readNextStartElement()) {
            if (m_xml.name() != QLatin1String("row")) Fail(QStringLiteral("ожидался элемент row"));
            const QString statusName = Attr(QStringLiteral("status"));
            std::size_t status = 0;
            // An unknown name leaves status at 4, the size of the table, and is refused before the
            // cast to the enum.
            while (status < kStatusNames.size() && statusName != kStatusNames[status])
                ++status;
            if (status == kStatusNames.size()) Fail(QStringLiteral("неизвестное состояние строки"));
            std::vector<Variant> values, original;
            bool hasOriginal = false;
            while (m_xml.readNextStartElement()) {
                // At most n current values come first, then at most one original; a value after
                // original, or a second original, falls to the last branch.
                if (m_xml.name() == QLatin1String("v") && !hasOriginal && values.size() < n) {
                    values.push_back(Value());
                } else if (m_xml.name() == QLatin1String("original") && !hasOriginal) {
                    hasOriginal = true;
                    while (m_xml.readNextStartElement()) {
                        if (m_xml.name() != QLatin1String("v") || original.size() >= n)
                            Fail(QStringLiteral("лишнее значение строки"));
                        original.push_back(Value());
                    }
                } else {
                    Fail(QStringLiteral("лишний элемент строки"));
                }
            }
            // The loops above refuse only a surplus, so the counts may be below n. A parser error
            // also ends them quietly; unless append raises first, End below reports it and the
            // result is dropped.
            append(*result, TUpdateStatus(status), std::move(values), std::move(original));
        }
        End(); // recordset
        // Reading to the very end makes the parser check what follows the root: comments and
        // blanks pass, another element does not.
        while (!m_xml.atEnd())
            if (m_xml.readNext() == QXmlStreamReader::StartElement) Fail(QStringLiteral("лишние данные"));
        if (m_xml.hasError()) Fail(m_xml.errorString());
        return result;
    }

private:
    // With broken XML the helpers notice just a missing element, so the parser's own error, if
    // there is one, is told in place of what.
    [[noreturn]] void Fail(const QString& what) {
        if (m_xml.hasError() && m_xml.error() != QXmlStreamReader::CustomError)
            Corrupt(QStringLiteral("%1 (строка %2)").arg(m_xml.errorString()).arg(m_xml.lineNumber()));
        Corrupt(QStringLiteral("%1 (строка %2)").arg(what).arg(m_xml.lineNumber()));
    }
    void Expect(const QString& name) {
        if (!m_xml.readNextStartElement() || m_xml.name() != name)
            Fail(QStringLiteral("ожидался элемент %1").arg(name));
    }
    // After the children of the current element: its end must come next.
    void End() {
        if (m_xml.readNextStartElement()) Fail(QStringLiteral("лишний элемент %1").arg(m_xml.name()));
        if (m_xml.hasError()) Fail(m_xml.errorString());
    }
    // To be called while the parser stands on the start tag. A missing attribute is an error, but
    // an empty one is not: a field may have no base table.
    QString Attr(const QString& name) {
        const QXmlStreamAttributes attributes = m_xml.attributes();
        if (!attributes.hasAttribute(name)) Fail(QStringLiteral("нет атрибута %1").arg(name));
        return attributes.value(name).toString();
    }
    int Int(const QString& name) {
        bool ok = false;
        const int v = Attr(name).toInt(&ok);
        if (!ok || v < 0) Fail(QStringLiteral("неправильное значение атрибута %1").arg(name));
        return v;
    }
    TFieldType Type(const QString& name) {
        // The form keeps type names, not ordinals; ordinals that give no type are passed over.
        for (int i = 0; i < FieldTypeCount; ++i) {
            TFieldType type;
            if (FieldTypeFromOrdinal(i, type) && FieldTypeName(type) == name) return type;
        }
        Fail(QStringLiteral("неизвестный тип поля %1").arg(name));
    }
    // Starts on the start tag of v and ends on its end tag, so that the row loops find the next
    // value. Both attributes are taken before readElementText, which moves off the start tag.
    Variant Value() {
        bool ok = false;
        const uint tag = Attr(QStringLiteral("t")).toUInt(&ok);
        // The bound comes before the cast to a byte, or 259 would pass as 3, an integer.
        if (!ok || tag > 0xFF || !IsTag(std::uint8_t(tag))) Fail(QStringLiteral("неизвестный тип значения"));
        const bool base64 = m_xml.attributes().value(QStringLiteral("enc")) == QLatin1String("base64");
        const QString text = m_xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        if (m_xml.hasError()) Fail(m_xml.errorString());
        // Accepts only the exact text toBase64 writes: QQ and QR== could both be read as the one
        // byte of QQ==, and the comparison refuses them.
        auto decoded = [&] {
            const auto r =
                QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
            if (!r || QString::fromLatin1(r.decoded.toBase64()) != text)
                Fail(QStringLiteral("неправильный base64"));
            return r.decoded;
        };
        switch (FormOf(std::uint8_t(tag))) {
        case TagForm::none:
            if (!text.isEmpty()) Fail(QStringLiteral("у пустого значения есть текст"));
            return tag == tagNull ? Variant::Null() : Variant();
        case TagForm::integer: {
            const qlonglong v = text.toLongLong(&ok);
            if (!ok) Fail(QStringLiteral("неправильное число"));
            // Only the 64-bit range is checked by the parse; that of a narrower type is left to
            // IntegerValue, as for 300 under tag 17, a byte.
            return IntegerValue(std::uint8_t(tag), v);
        }
        case TagForm::floating: {
            const double v = text.toDouble(&ok);
            if (!ok) Fail(QStringLiteral("неправильное число"));
            return FloatValue(std::uint8_t(tag), v);
        }
        case TagForm::currency: {
            const qlonglong v = text.toLongLong(&ok);
            if (!ok) Fail(QStringLiteral("неправильное число"));
            return Variant::FromCurrencyScaled(v);
        }
        case TagForm::text: {
            QString value = text;
            if (base64) {
                const QByteArray utf8 = decoded();
                value = QString::fromUtf8(utf8);
                // fromUtf8 does not fail on bad bytes but puts U+FFFD for them: a lone FF would
                // come back as EF BF BD, which this comparison catches.
                if (value.toUtf8() != utf8) Fail(QStringLiteral("текст не в кодировке UTF-8"));
            }
            return Variant::FromString(value, tag == tagString ? varString : varOleStr);
        }
        case TagForm::bytes:
            // Bytes are base64 with or without enc, which counts for text alone.
            return Variant::FromBytes(decoded());
        }
        Fail(QStringLiteral("неизвестный тип значения"));
    }

    QXmlStreamReader m_xml;
};

} // namespace

// Writes fields before rows, as Read needs them. The document is built in memory, so an error on
// the way leaves the caller an exception and no partial bytes.
QByteArray TADORecordset::ToXml() const {
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("recordset"));
    w.writeAttribute(QStringLiteral("version"), QString::number(FormVersion));
    w.writeAttribute(QStringLiteral("command"), m_fromCommand ? QStringLiteral("1") : QStringLiteral("0"));
    w.writeStartElement(QStringLiteral("fields"));
    for (const TADOFieldDesc& f : m_fields) {
        if (NeedsBase64(f.Name) || NeedsBase64(f.BaseTable) || NeedsBase64(f.BaseColumn))
            throw EDataPacketError(QStringLiteral("Имя поля '%1' нельзя сохранить в XML").arg(f.Name));
        w.writeEmptyElement(QStringLiteral("field"));
        w.writeAttribute(QStringLiteral("name"), f.Name);
        w.writeAttribute(QStringLiteral("type"), FieldTypeName(f.DataType));
        w.writeAttribute(QStringLiteral("size"), QString::number(f.DefinedSize));
        w.writeAttribute(QStringLiteral("precision"), QString::number(f.Precision));
        w.writeAttribute(QStringLiteral("scale"), QString::number(f.NumericScale));
        w.writeAttribute(QStringLiteral("attributes"), QString::number(f.Attributes));
        w.writeAttribute(QStringLiteral("table"), f.BaseTable);
        w.writeAttribute(QStringLiteral("column"), f.BaseColumn);
    }
    w.writeEndElement();
    w.writeStartElement(QStringLiteral("rows"));
    for (const TStoredRow* r : m_store.rows) {
        const TUpdateStatus status = r->Status();
        w.writeStartElement(QStringLiteral("row"));
        w.writeAttribute(QStringLiteral("status"), kStatusNames[std::size_t(status)]);
        for (const Variant& v : m_store.Values(*r).ToVector())
            WriteValue(w, v);
        // Other rows are written without original, and Read then passes an empty vector for it.
        if (status == TUpdateStatus::usModified || status == TUpdateStatus::usDeleted) {
            w.writeStartElement(QStringLiteral("original"));
            for (const Variant& v : r->Original())
                WriteValue(w, v);
            w.writeEndElement();
        }
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

// The lambda lets XmlReader add rows without knowing AppendLoaded. The command flag is copied
// after Read has returned, since Read fills it in.
std::shared_ptr<TADORecordset> TADORecordset::FromXml(const QByteArray& bytes) {
    bool fromCommand = false;
    auto result = XmlReader(bytes).Read(
        [](TADORecordset& rs, TUpdateStatus status, std::vector<Variant> values,
           std::vector<Variant> original) {
            rs.AppendLoaded(status, std::move(values), std::move(original));
        },
        fromCommand);
    result->m_fromCommand = fromCommand;
    return result;
}
