#include "doctempl/RTFDocTemplates.h"

#include "doctempl/MailBlob.h"

#include <corelib/CodePages.h>
#include <corelib/Filer.h>
#include "ControlsDisabled.h"

#include <dataset/DataSource.h>

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

const QByteArray MissingField = QByteArrayLiteral("???");

bool IsNameLetter(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == 0xA8 || c == 0xB8 || c >= 0xC0;
}

QByteArray RtfEscaped(const QString& value) {
    QByteArray out;
    out.reserve(value.size());
    for (const QChar c : value) {
        const char16_t u = c.unicode();
        if (u == '\\' || u == '{' || u == '}') {
            out += '\\';
            out += char(u);
        } else if (u == '\n') {
            out += "\\par ";
        } else if (u == '\t') {
            out += "\\tab ";
        } else if (u < 0x20) {
            continue; // CR of CR LF, and control characters RTF has no text for
        } else if (u < 0x80) {
            out += char(u);
        } else if (const char byte = CharToCp1251(c); byte != '?') {
            out += "\\'" + QByteArray::number(uchar(byte), 16).rightJustified(2, '0');
        } else {
            out += "\\u" + QByteArray::number(qint16(u)) + '?';
        }
    }
    return out;
}

QByteArray ValueOf(const QByteArray& name, TDataSet* dataSet, TTemplateValues values) {
    if (!dataSet) return name;
    const TField* field = dataSet->FindField(Cp1251ToStr(name));
    if (!field) return MissingField;
    const QString text = field->AsString();
    return values == TTemplateValues::tvRtf ? RtfEscaped(text) : StrToCp1251(text);
}

QByteArray ReadWhole(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("Не удается открыть файл \"%1\": %2").arg(path, file.errorString()));
    return file.readAll();
}


} // namespace

QByteArray FillTemplate(const QByteArray& text, TDataSet* dataSet, TTemplateValues values) {
    QByteArray result;
    result.reserve(text.size());
    qsizetype at = 0;
    for (;;) {
        const qsizetype caret = text.indexOf('^', at);
        if (caret < 0) {
            result.append(QByteArrayView(text).sliced(at));
            return result;
        }
        qsizetype nameStart = caret + 1;
        QByteArrayView prefix;
        if (nameStart < text.size() && text[nameStart] == '}') {
            const qsizetype blank = text.indexOf(' ', nameStart);
            const qsizetype prefixEnd = blank < 0 ? text.size() : blank + 1;
            prefix = QByteArrayView(text).sliced(nameStart, prefixEnd - nameStart);
            nameStart = prefixEnd;
        }
        qsizetype nameEnd = nameStart;
        while (nameEnd < text.size() && IsNameLetter(uchar(text[nameEnd])))
            ++nameEnd;
        result.append(QByteArrayView(text).sliced(at, caret - at));
        if (nameEnd > nameStart) {
            result.append(prefix);
            result += ValueOf(text.mid(nameStart, nameEnd - nameStart), dataSet, values);
        } else {
            // No name: the caret and any prefix stay as they are.
            result += '^';
            result.append(prefix);
        }
        at = nameEnd;
    }
}

void ParseText(const QString& text, TDataSet* dataSet, QIODevice& stream) {
    const QByteArray filled = FillTemplate(StrToCp1251(text), dataSet);
    if (stream.write(filled) != filled.size())
        throw EWriteError(QStringLiteral("Ошибка записи потока: ") + stream.errorString());
}

void ParseRTFFile(const QString& inputFile, TDataSet* dataSet, const QString& outputFile) {
    const QByteArray filled = FillTemplate(ReadWhole(inputFile), dataSet, TTemplateValues::tvRtf);
    QSaveFile out(outputFile);
    if (!out.open(QIODevice::WriteOnly) || out.write(filled) != filled.size() || !out.commit())
        throw EFCreateError(QStringLiteral("Не удается создать файл \"%1\": %2").arg(outputFile, out.errorString()));
}

bool TRTFDocTemplate::IsTemplateFile(const QString& fileName) {
    return fileName.toLower().endsWith(QStringLiteral(".rtf"));
}

QByteArray TRTFDocTemplate::BuildBlob(TDataSet& source, const QByteArray& listText,
                                      const std::vector<QByteArray>& files) const {
    const QString body = m_bodyText.isEmpty() ? QString() : m_bodyText.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
    const QByteArray bodyBytes = body.isEmpty() ? QByteArray() : FillTemplate(StrToCp1251(body), &source);
    std::vector<QByteArray> chunks;
    chunks.reserve(files.size());
    for (std::size_t i = 0; i < files.size(); ++i)
        chunks.push_back(IsTemplateFile(m_attachedFiles[qsizetype(i)])
                             ? FillTemplate(files[i], &source, TTemplateValues::tvRtf)
                             : files[i]);
    const QByteArray blob = WriteMailBlob(bodyBytes, listText, chunks);
    return m_useCompression ? PackLzh(blob) : blob;
}

void TRTFDocTemplate::Execute() {
    TDataSet* source = m_dataSource ? m_dataSource->DataSet() : nullptr;
    if (!source) throw Exception(RSInvalidSourceSettings);
    TDataSet* target = m_targetSource ? m_targetSource->DataSet() : nullptr;
    if (!target || !target->FindField(m_targetField)) throw Exception(RSInvalidTargetSettings);

    m_cancel = false;
    // The attached files are read once; only the templates among them are filled per record.
    QByteArray listText;
    std::vector<QByteArray> files;
    for (const QString& path : m_attachedFiles) {
        listText += StrToCp1251(path) + "\r\n";
        files.push_back(QFileInfo::exists(path) ? ReadWhole(path) : QByteArray());
    }

    const TControlsDisabled sourceControls(*source);
    const TControlsDisabled targetControls(*target);
    if (m_processMode == TQzProcessTemplatesMode::ptmWholeDataSet) source->First();
    while (!source->Eof()) {
        if (BeforeProcessRecord) {
            BeforeProcessRecord(*this, m_cancel);
            if (m_cancel) break;
        }
        target->Append();
        try {
            target->FieldByName(m_targetField)->SetAsBytes(BuildBlob(*source, listText, files));
            target->Post();
        } catch (...) {
            target->Cancel();
            throw;
        }
        if (m_processMode == TQzProcessTemplatesMode::ptmCurrentRecord) break;
        source->Next();
    }
}
