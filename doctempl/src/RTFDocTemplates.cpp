/*
 * Fills "^Name" placeholders in text and RTF from dataset fields, and stores finished mails as
 * blobs. NextPlaceholder finds each placeholder, ValueOf supplies its value and FillTemplate
 * copies the rest unchanged. TRTFDocTemplate::Execute reads the attached files, checks their
 * placeholders against the source, then appends one target record for each source record it
 * handles. Templates are handled as Windows-1251 bytes, so names are converted before a field is
 * looked up.
 */
#include "doctempl/RTFDocTemplates.h"

#include "doctempl/MailBlob.h"

#include <corelib/CodePages.h>
#include <corelib/Filer.h>
#include "ControlsDisabled.h"

#include <dataset/DataSource.h>

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>

namespace {

Q_LOGGING_CATEGORY(lcDocTempl, "vorna.doctempl")

const QByteArray MissingField = QByteArrayLiteral("???");

// Letters of Windows-1251: Latin, 0xA8 and 0xB8 for Ё and ё, and 0xC0 upwards for А to я. Digits
// and underscores end a name, so "^Name2" looks up "Name" and leaves the 2 in place.
bool IsNameLetter(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == 0xA8 || c == 0xB8 || c >= 0xC0;
}

QByteArray RtfEscaped(const QString& value) {
    QByteArray out;
    out.reserve(value.size());
    for (const QChar c : value) {
        const char16_t u = c.unicode();
        // These three are RTF syntax; unescaped, a brace in a field value would open or close a
        // group.
        if (u == '\\' || u == '{' || u == '}') {
            out += '\\';
            out += char(u);
        } else if (u == '\n') {
            // The blank ends the control word and is not shown. Without it the next letters of the
            // value would be read as part of the word.
            out += "\\par ";
        } else if (u == '\t') {
            out += "\\tab ";
        } else if (u < 0x20) {
            continue; // CR of CR LF, and control characters RTF has no text for
        } else if (u < 0x80) {
            // A real question mark leaves by this branch, so the '?' tested next can only mean
            // that Windows-1251 lacks the character.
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
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcDocTempl, "Шаблон %s не открыт: %s", qUtf8Printable(path),
                  qUtf8Printable(file.errorString()));
        throw EFOpenError(QStringLiteral("Не удается открыть файл \"%1\": %2")
                              .arg(QFileInfo(path).fileName(), file.errorString()));
    }
    return file.readAll();
}


} // namespace

namespace {

// One placeholder of a template: the caret, the prefix ("}" up to and including the next blank)
// and the name after it (empty when no letter follows).
struct TPlaceholder {
    qsizetype caret = -1;
    // A view into the searched text, which must stay alive and unchanged while the placeholder is
    // in use.
    QByteArrayView prefix;
    qsizetype nameStart = 0;
    qsizetype nameEnd = 0;
};

// The first placeholder at or after `at`; caret -1 when there is none.
TPlaceholder NextPlaceholder(const QByteArray& text, qsizetype at) {
    TPlaceholder p;
    p.caret = text.indexOf('^', at);
    if (p.caret < 0) return p;
    p.nameStart = p.caret + 1;
    // Formatting can close a group between caret and name. In "{^}{\b Name}" the prefix is "}{\b "
    // and the name is "Name"; FillTemplate writes the prefix back before the value, which keeps
    // the braces balanced.
    if (p.nameStart < text.size() && text[p.nameStart] == '}') {
        const qsizetype blank = text.indexOf(' ', p.nameStart);
        // With no blank left, the prefix takes the rest of the text and the name stays empty.
        const qsizetype prefixEnd = blank < 0 ? text.size() : blank + 1;
        p.prefix = QByteArrayView(text).sliced(p.nameStart, prefixEnd - p.nameStart);
        p.nameStart = prefixEnd;
    }
    p.nameEnd = p.nameStart;
    while (p.nameEnd < text.size() && IsNameLetter(uchar(text[p.nameEnd])))
        ++p.nameEnd;
    return p;
}

// The names of the template's placeholders that `dataSet` has no field for, each once.
QStringList UnknownNames(const QByteArray& text, const TDataSet& dataSet) {
    QStringList names;
    // nameEnd lies past the caret even when there is no name, so each pass moves forward.
    for (TPlaceholder p = NextPlaceholder(text, 0); p.caret >= 0; p = NextPlaceholder(text, p.nameEnd)) {
        if (p.nameEnd == p.nameStart) continue;
        const QString name = Cp1251ToStr(text.mid(p.nameStart, p.nameEnd - p.nameStart));
        if (!dataSet.FindField(name) && !names.contains(name)) names << name;
    }
    return names;
}

} // namespace

QByteArray FillTemplate(const QByteArray& text, TDataSet* dataSet, TTemplateValues values) {
    QByteArray result;
    result.reserve(text.size());
    qsizetype at = 0;
    for (;;) {
        const TPlaceholder p = NextPlaceholder(text, at);
        if (p.caret < 0) {
            result.append(QByteArrayView(text).sliced(at));
            return result;
        }
        // Text between placeholders is copied byte for byte.
        result.append(QByteArrayView(text).sliced(at, p.caret - at));
        if (p.nameEnd > p.nameStart) {
            result.append(p.prefix);
            result += ValueOf(text.mid(p.nameStart, p.nameEnd - p.nameStart), dataSet, values);
        } else {
            // No name: the caret and any prefix stay as they are.
            result += '^';
            result.append(p.prefix);
        }
        // The search goes on in the template, not in the result, so a caret inside a field value
        // is never taken for a placeholder.
        at = p.nameEnd;
    }
}

void ParseText(const QString& text, TDataSet* dataSet, QIODevice& stream) {
    const QByteArray filled = FillTemplate(StrToCp1251(text), dataSet);
    if (stream.write(filled) != filled.size())
        throw EWriteError(QStringLiteral("Ошибка записи потока: ") + stream.errorString());
}

void ParseRTFFile(const QString& inputFile, TDataSet* dataSet, const QString& outputFile) {
    // The template is read and filled before the output is opened, so a missing template leaves
    // the output file alone.
    const QByteArray filled = FillTemplate(ReadWhole(inputFile), dataSet, TTemplateValues::tvRtf);
    QSaveFile out(outputFile);
    // QSaveFile replaces the target only on commit; after a failure an existing document keeps its
    // old content.
    if (!out.open(QIODevice::WriteOnly) || out.write(filled) != filled.size() || !out.commit()) {
        qCWarning(lcDocTempl, "Документ %s не записан: %s", qUtf8Printable(outputFile),
                  qUtf8Printable(out.errorString()));
        throw EFCreateError(QStringLiteral("Не удается создать файл \"%1\": %2")
                                .arg(QFileInfo(outputFile).fileName(), out.errorString()));
    }
}

bool TRTFDocTemplate::IsTemplateFile(const QString& fileName) {
    return fileName.toLower().endsWith(QStringLiteral(".rtf"));
}

QByteArray TRTFDocTemplate::BuildBlob(TDataSet& source, const QByteArray& listText,
                                      const std::vector<QByteArray>& files) const {
    // Every line, the last one too, ends in CR LF: "a" and "b" give "a\r\nb\r\n". No lines at all
    // give an empty body.
    const QString body = m_bodyText.isEmpty() ? QString() : m_bodyText.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
    const QByteArray bodyBytes = body.isEmpty() ? QByteArray() : FillTemplate(StrToCp1251(body), &source);
    std::vector<QByteArray> chunks;
    chunks.reserve(files.size());
    // files[i] belongs to m_attachedFiles[i], so the attachment list must not change while Execute
    // runs. Files that are not templates go in untouched.
    for (std::size_t i = 0; i < files.size(); ++i)
        chunks.push_back(IsTemplateFile(m_attachedFiles[qsizetype(i)])
                             ? FillTemplate(files[i], &source, TTemplateValues::tvRtf)
                             : files[i]);
    const QByteArray blob = WriteMailBlob(bodyBytes, listText, chunks);
    return m_useCompression ? PackLzh(blob) : blob;
}

// Collects the unknown names of the body and all templates before throwing, so one message lists
// them together, each with the place it was found.
void TRTFDocTemplate::CheckTemplateFields(const TDataSet& source, const std::vector<QByteArray>& files) const {
    QStringList unknown;
    const auto check = [&](const QByteArray& text, const QString& where) {
        for (const QString& name : UnknownNames(text, source))
            unknown << QStringLiteral("%1 (%2)").arg(name, where);
    };
    if (!m_bodyText.isEmpty()) check(StrToCp1251(m_bodyText.join(QStringLiteral("\r\n"))), RSMailBodyText);
    for (std::size_t i = 0; i < files.size(); ++i)
        if (IsTemplateFile(m_attachedFiles[qsizetype(i)]))
            check(files[i], QFileInfo(m_attachedFiles[qsizetype(i)]).fileName());
    if (!unknown.isEmpty()) throw Exception(RSUnknownTemplateFields.arg(unknown.join(QStringLiteral(", "))));
}

void TRTFDocTemplate::Execute() {
    TDataSet* source = m_dataSource ? m_dataSource->DataSet() : nullptr;
    // Source and target are both checked before any record is touched.
    if (!source) throw Exception(RSInvalidSourceSettings);
    TDataSet* target = m_targetSource ? m_targetSource->DataSet() : nullptr;
    if (!target || !target->FindField(m_targetField)) throw Exception(RSInvalidTargetSettings);

    m_cancel = false;
    // The attached files are read once; only the templates among them are filled per record.
    QByteArray listText;
    std::vector<QByteArray> files;
    for (const QString& path : m_attachedFiles) {
        // Each path gets a line here and an entry in `files`, in the same order, as the blob's
        // reader pairs them by position.
        listText += StrToCp1251(path) + "\r\n";
        // A missing file still takes an empty entry, which keeps the later files matched to their
        // paths. A file that exists but cannot be opened raises an error.
        files.push_back(QFileInfo::exists(path) ? ReadWhole(path) : QByteArray());
    }

    // Runs before the first Append, so a misspelt name leaves the target without new records.
    CheckTemplateFields(*source, files);

    const TControlsDisabled sourceControls(*source);
    const TControlsDisabled targetControls(*target);
    // In any other mode the run starts at the record the source already stands on.
    if (m_processMode == TQzProcessTemplatesMode::ptmWholeDataSet) source->First();
    while (!source->Eof()) {
        if (BeforeProcessRecord) {
            // Asked before Append, so a cancelled run leaves no half-made record; those already
            // posted stay.
            BeforeProcessRecord(*this, m_cancel);
            if (m_cancel) break;
        }
        target->Append();
        try {
            target->FieldByName(m_targetField)->SetAsBytes(BuildBlob(*source, listText, files));
            target->Post();
        } catch (...) {
            // Drops the record being appended, then passes the error on. Earlier records remain
            // posted.
            target->Cancel();
            throw;
        }
        if (m_processMode == TQzProcessTemplatesMode::ptmCurrentRecord) break;
        source->Next();
    }
}
