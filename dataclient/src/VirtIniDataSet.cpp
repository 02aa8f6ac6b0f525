/*
 * Keeps the data fields of a virtual dataset as keys of an INI file: fetching a field reads its
 * key, posting a record writes its data fields back. Both directions open the file on demand
 * through IniFile(), ask FieldSection() where the key lives, and switch on the same kind from
 * IniKindOf(), so the two switches must stay in step. Writes collect in the in-memory file and are
 * flushed by CloseIniFile(), which runs when the file name changes or the dataset is destroyed.
 */
#include "dataclient/VirtDataSet.h"

#include <corelib/IniFiles.h>
#include <variant/Guid.h>
#include <variant/SysUtils.h>

namespace {

enum class TIniKind { None, Text, Integer, LargeInteger, Boolean, Float, Date, Time, DateTime, Guid };

// Field types that share a storage form fall into one kind. A type not listed becomes None, which
// the read and the write both pass over, so such a field keeps its empty value and gets no key.
TIniKind IniKindOf(TFieldType type) {
    switch (type) {
    case TFieldType::ftString:
    case TFieldType::ftWideString:
        return TIniKind::Text;
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftWord:
        return TIniKind::Integer;
    case TFieldType::ftLargeint:
        return TIniKind::LargeInteger;
    case TFieldType::ftBoolean:
        return TIniKind::Boolean;
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftBCD:
        return TIniKind::Float;
    case TFieldType::ftDate:
        return TIniKind::Date;
    case TFieldType::ftTime:
        return TIniKind::Time;
    case TFieldType::ftDateTime:
        return TIniKind::DateTime;
    case TFieldType::ftGuid:
        return TIniKind::Guid;
    default:
        return TIniKind::None;
    }
}

// A value as text, or the default when it is missing or does not convert.
template <class Parse>
double ReadNumber(TCustomIniFile& ini, const QString& section, const QString& key, double def, Parse parse) {
    const QString text = ini.ReadString(section, key, QString());
    double value = def;
    // The parser may have touched value before it failed, so the default is put back. A missing
    // key and an empty one both skip the parser and give the default.
    if (!text.isEmpty() && !parse(text, value)) value = def;
    return value;
}

} // namespace

TQzIniDataset::TQzIniDataset() = default;

TQzIniDataset::~TQzIniDataset() {
    // A destructor must not let an exception out, as that would end the program, so a failed flush
    // is reported through the handler instead.
    try {
        CloseIniFile();
    } catch (const std::exception& e) {
        HandleVirtualDatasetException(e);
    }
}

void TQzIniDataset::CloseIniFile() {
    if (!m_iniFile) return;
    // Flush before letting go: the posted values may exist only in memory until here. If the flush
    // throws, the file object is kept.
    m_iniFile->UpdateFile();
    m_iniFile.reset();
}

void TQzIniDataset::SetIniFileName(const QString& fileName) {
    if (fileName == m_iniFileName) return;
    // Pending writes go to the old file before the name changes; the next IniFile() call then
    // opens the new one. If the flush throws, the old name stays.
    if (!m_designing) CloseIniFile();
    m_iniFileName = fileName;
}

TMemIniFile* TQzIniDataset::IniFile() {
    // Null at design time, so callers check the result before use. Otherwise the object belongs to
    // the dataset and the pointer holds until CloseIniFile().
    if (m_designing) return nullptr;
    if (!m_iniFile) m_iniFile = std::make_unique<TMemIniFile>(m_iniFileName);
    return m_iniFile.get();
}

QString TQzIniDataset::FieldSection(const QString& fieldName) const {
    if (!m_iniFile) return m_defaultSection;
    QString section;
    bool inSection = false;
    // The list reads like an INI file without values: a bracketed header, then the names of its
    // fields. With "[Main]", "Width", "[View]", "Color", the field "color" gives "View". The first
    // match wins, and names above the first header are ignored, which leaves them in the default
    // section.
    for (const QString& raw : m_iniSections) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            section = line.mid(1, line.size() - 2).trimmed();
            inSection = true;
        } else if (inSection && line.compare(fieldName, Qt::CaseInsensitive) == 0) {
            return section;
        }
    }
    return m_defaultSection;
}

void TQzIniDataset::DoGetFieldValue(TField* field, int, Variant& value) {
    TMemIniFile* ini = IniFile();
    // A value that is already filled in is kept. The record index plays no part: the key is the
    // field name alone, so records share one stored value.
    if (!ini || !value.IsEmpty()) return;
    const QString section = FieldSection(field->FieldName());
    const QString key = field->FieldName();
    switch (IniKindOf(field->DataType())) {
    case TIniKind::Text:
        value = Variant(ini->ReadString(section, key, QString()));
        break;
    case TIniKind::Integer:
        value = Variant(ini->ReadInteger(section, key, 0));
        break;
    case TIniKind::LargeInteger: {
        // Read whole: a 32-bit read would cut values written by this dataset.
        qint64 v = 0;
        if (!TryStrToInt64(ini->ReadString(section, key, QString()).trimmed(), v)) v = 0;
        value = Variant(static_cast<long long>(v));
        break;
    }
    case TIniKind::Boolean:
        value = Variant(ini->ReadBool(section, key, false));
        break;
    case TIniKind::Float:
        value = Variant(ReadNumber(*ini, section, key, 0.0,
                                   [](const QString& t, double& v) { return TryStrToFloat(t, v); }));
        break;
    case TIniKind::Date:
        // Dates and times that are missing or unreadable fall back to the current moment, not to
        // zero as the numbers do.
        value = Variant::FromDate(ReadNumber(*ini, section, key, Date(),
                                             [](const QString& t, double& v) { return TryStrToDate(t, v); }));
        break;
    case TIniKind::Time:
        value = Variant::FromDate(ReadNumber(*ini, section, key, Time(),
                                             [](const QString& t, double& v) { return TryStrToTime(t, v); }));
        break;
    case TIniKind::DateTime:
        value = Variant::FromDate(ReadNumber(
            *ini, section, key, Now(), [](const QString& t, double& v) { return TryStrToDateTime(t, v); }));
        break;
    case TIniKind::Guid:
        value = Variant(ini->ReadString(section, key, GUIDToString(TGUID())));
        break;
    case TIniKind::None:
        break;
    }
}

void TQzIniDataset::DoPostData(int index) {
    // The base class posts first, so if it throws, no key is written.
    TCustomQzVirtualDataset::DoPostData(index);
    TMemIniFile* ini = IniFile();
    if (!ini) return;
    for (int i = 0; i < FieldCount(); ++i) {
        TField* field = Fields(i);
        // Only data fields are stored; the other field kinds are left out of the file.
        if (field->FieldKind() != TFieldKind::fkData) continue;
        const QString section = FieldSection(field->FieldName());
        const QString key = field->FieldName();
        switch (IniKindOf(field->DataType())) {
        case TIniKind::Text:
        case TIniKind::Guid:
            ini->WriteString(section, key, field->AsString());
            break;
        case TIniKind::Integer:
            ini->WriteInteger(section, key, field->AsInteger());
            break;
        case TIniKind::LargeInteger:
            ini->WriteString(section, key, IntToStr(field->AsLargeInt()));
            break;
        case TIniKind::Boolean:
            ini->WriteBool(section, key, field->AsBoolean());
            break;
        case TIniKind::Float:
            ini->WriteString(section, key, FloatToStr(field->AsFloat()));
            break;
        case TIniKind::Date:
            // Dates, times and floats are stored as text that the matching TryStrTo call must be
            // able to read back, so change both sides together.
            ini->WriteString(section, key, DateToStr(field->AsDateTime()));
            break;
        case TIniKind::Time:
            ini->WriteString(section, key, TimeToStr(field->AsDateTime()));
            break;
        case TIniKind::DateTime:
            ini->WriteString(section, key, DateTimeToStr(field->AsDateTime()));
            break;
        case TIniKind::None:
            break;
        }
    }
}
