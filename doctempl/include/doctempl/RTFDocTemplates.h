#pragma once
// Document templates filled from dataset fields, and the component that makes one mail blob
// (MailBlob.h) per record of a source dataset.
//
// Templates are single-byte text in code page 1251 (plain text, or RTF source). A placeholder
// begins with "^". When "}" follows the caret, everything from that "}" up to and including the
// next blank (or to the end of the text) is the placeholder's prefix and the name starts after
// it; otherwise the name starts right after the caret. The name is the longest run of letters
// A-Z, a-z and the Cyrillic letters of code page 1251 (bytes A8, B8, C0-FF); a digit, "_" or any
// other character ends it, and stays in the text. A placeholder with a name becomes its prefix
// and the value: the field of that name as text, "???" when the dataset has no such field, the
// name itself with no dataset. A caret with neither a name nor a prefix stays as it is; a prefix
// with no name stays too, caret and all.
//
// Values written into RTF are escaped ("\", "{", "}" and line breaks; letters outside ASCII as
// \'hh in code page 1251, or \uN? beyond it), so that no value changes the document's structure.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

class QIODevice;
class TDataSet;
class TDataSource;

enum class TTemplateValues { tvPlain, tvRtf };

// The text with its placeholders filled from the current record of `dataSet` (may be null).
QByteArray FillTemplate(const QByteArray& text, TDataSet* dataSet, TTemplateValues values = TTemplateValues::tvPlain);
// FillTemplate of `text` (converted to code page 1251) written to `stream` at its position.
void ParseText(const QString& text, TDataSet* dataSet, QIODevice& stream);
// The whole input file filled (values escaped for RTF) into the output file, created or
// replaced; EFOpenError / EFCreateError when either cannot be opened.
void ParseRTFFile(const QString& inputFile, TDataSet* dataSet, const QString& outputFile);

enum class TQzProcessTemplatesMode { ptmCurrentRecord, ptmWholeDataSet };

inline const QString RSInvalidSourceSettings = QStringLiteral("Invalid Source Settings.");
inline const QString RSInvalidTargetSettings = QStringLiteral("Invalid Target Settings.");
// Execute refuses templates that name fields the source lacks, before anything is written.
inline const QString RSUnknownTemplateFields =
    QStringLiteral("В шаблоне есть поля, которых нет в источнике данных: %1. Письма не подготовлены.");
inline const QString RSMailBodyText = QStringLiteral("текст письма");

class TRTFDocTemplate {
public:
    // Called before each source record; setting Cancel stops the run there.
    using TQzExecuteTaskEvent = std::function<void(TRTFDocTemplate& sender, bool& cancel)>;

    TRTFDocTemplate() = default;
    TRTFDocTemplate(const TRTFDocTemplate&) = delete;
    TRTFDocTemplate& operator=(const TRTFDocTemplate&) = delete;

    // The records whose fields fill the templates.
    TDataSource* DataSource() const noexcept { return m_dataSource; }
    void SetDataSource(TDataSource* source) { m_dataSource = source; }
    // The blob field of the target that receives each record's mail blob.
    const QString& TargetField() const noexcept { return m_targetField; }
    void SetTargetField(const QString& name) { m_targetField = name; }
    // One record is appended to this dataset per processed source record.
    TDataSource* TargetSource() const noexcept { return m_targetSource; }
    void SetTargetSource(TDataSource* source) { m_targetSource = source; }
    // Files attached to every mail; ".rtf" files among them are templates.
    const QStringList& AttachedFiles() const noexcept { return m_attachedFiles; }
    void SetAttachedFiles(const QStringList& files) { m_attachedFiles = files; }
    TQzExecuteTaskEvent BeforeProcessRecord;
    // The mail body template.
    const QStringList& BodyText() const noexcept { return m_bodyText; }
    void SetBodyText(const QStringList& lines) { m_bodyText = lines; }
    TQzProcessTemplatesMode ProcessMode() const noexcept { return m_processMode; }
    void SetProcessMode(TQzProcessTemplatesMode mode) { m_processMode = mode; }
    // Packs each whole blob with the LZH packer.
    bool UseCompression() const noexcept { return m_useCompression; }
    void SetUseCompression(bool use) { m_useCompression = use; }

    static bool IsTemplateFile(const QString& fileName);
    // Appends one target record per source record (or for the current one only); the settings
    // errors come before anything is read or written, and so does RSUnknownTemplateFields for
    // placeholders of the body or of a ".rtf" file that name no field of the source (each name
    // with where it stands). A failing record is cancelled and its error goes on; the records
    // posted before it stay.
    void Execute();

private:
    QByteArray BuildBlob(TDataSet& source, const QByteArray& listText, const std::vector<QByteArray>& files) const;
    void CheckTemplateFields(const TDataSet& source, const std::vector<QByteArray>& files) const;

    TDataSource* m_dataSource = nullptr;
    QString m_targetField;
    TDataSource* m_targetSource = nullptr;
    QStringList m_attachedFiles;
    QStringList m_bodyText;
    TQzProcessTemplatesMode m_processMode = TQzProcessTemplatesMode::ptmWholeDataSet;
    bool m_useCompression = false;
    bool m_cancel = false;
};
