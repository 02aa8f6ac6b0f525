// The objects of a form stream, and the form found at the head of some bytes.

#include "FormCodePage.h"
#include "designer/FormStream.h"

#include <QStringDecoder>
#include <QStringEncoder>

// Builds single form values, finds and edits an object's properties by name, and turns form bytes
// into an object tree. ReadForm takes bytes of either kind: it checks the size, then goes by the
// signature to the binary reader or decodes UTF-8 for the text reader. The two converters chain
// one form's reader to the other's writer. Encode1251 relies on Decode1251 to check its own
// result.
TFormValue FormInteger(qint64 value) {
    TFormValue v;
    v.kind = TFormValue::TKind::Integer;
    v.integer = value;
    return v;
}

TFormValue FormString(const QString& value) {
    TFormValue v;
    v.kind = TFormValue::TKind::String;
    v.text = value;
    return v;
}

TFormValue FormIdent(const QString& value) {
    TFormValue v;
    v.kind = TFormValue::TKind::Ident;
    v.text = value;
    return v;
}

TFormValue FormBinary(const QByteArray& value) {
    TFormValue v;
    v.kind = TFormValue::TKind::Binary;
    v.bytes = value;
    return v;
}

// The pointer leads into the properties vector, so a Set that appends or a Remove may leave it
// dangling.
const TFormValue* TFormObject::Find(const QString& property) const {
    for (const TFormProperty& p : properties)
        if (p.name.compare(property, Qt::CaseInsensitive) == 0) return &p.value;
    return nullptr;
}

// Replaces the first match in place, keeping its position and the spelling of its name; otherwise
// appends.
void TFormObject::Set(const QString& property, const TFormValue& value) {
    for (TFormProperty& p : properties)
        if (p.name.compare(property, Qt::CaseInsensitive) == 0) {
            p.value = value;
            return;
        }
    properties.push_back({property, value});
}

// Unlike Set, this takes out every match, duplicates included.
bool TFormObject::Remove(const QString& property) {
    return std::erase_if(properties, [&](const TFormProperty& p) {
               return p.name.compare(property, Qt::CaseInsensitive) == 0;
           }) > 0;
}

bool IsFormBinary(const QByteArray& bytes) {
    return bytes.startsWith("TPF0");
}

void CheckFormSize(qint64 size) {
    if (size >= kFormMaxBytes)
        throw EReadError(QStringLiteral("Форма слишком велика: файл формы в 16 МБ и больше не загружается"));
}

TFormObject ReadForm(const QByteArray& bytes) {
    CheckFormSize(bytes.size());
    if (IsFormBinary(bytes)) return ReadFormBinary(bytes);
    // Stateless makes a sequence cut off at the end count as an error instead of waiting for more
    // bytes.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(bytes);
    if (utf8.hasError()) throw EReadError(QStringLiteral("Текст формы не в кодировке UTF-8"));
    return ReadFormText(text);
}

QByteArray FormTextToBinary(const QString& text) {
    return WriteFormBinary(ReadFormText(text));
}

QString FormBinaryToText(const QByteArray& bytes) {
    return WriteFormText(ReadFormBinary(bytes));
}

namespace designer {

std::optional<QByteArray> Encode1251(const QString& text) {
    bool ascii = true;
    for (const QChar c : text)
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    // ASCII needs no converter, so it works even where Qt has no windows-1251.
    if (ascii) return text.toLatin1();
    QStringEncoder encoder("windows-1251", QStringConverter::Flag::Stateless);
    if (!encoder.isValid()) return std::nullopt;
    QByteArray bytes = encoder(text);
    // The trip back through Decode1251 catches a character that the code page lacks and the
    // encoder replaced.
    if (encoder.hasError() || Decode1251(bytes) != text) return std::nullopt;
    return bytes;
}

QString Decode1251(QByteArrayView bytes) {
    QStringDecoder decoder("windows-1251", QStringConverter::Flag::Stateless);
    if (decoder.isValid()) return decoder(bytes);
    return QString::fromLatin1(bytes); // only ASCII is ever written without the converter
}

} // namespace designer
