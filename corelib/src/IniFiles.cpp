#include "corelib/IniFiles.h"

#include "corelib/CodePages.h"

#include <variant/Exceptions.h>
#include <variant/SysUtils.h>

#include <QFile>
#include <variant/SaveFileCommit.h>
#include <QSaveFile>
#include <QStringDecoder>

namespace {

bool IsComment(const QString& line) { return line.startsWith(QLatin1Char(';')); }

// The key of a "Key=Value" line; empty for comments and bare lines.
QString KeyOf(const QString& line) {
    if (IsComment(line)) return QString();
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    return eq < 0 ? QString() : line.left(eq).trimmed();
}

QString ValueOf(const QString& line) { return line.mid(line.indexOf(QLatin1Char('=')) + 1).trimmed(); }

bool SameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

}  // namespace

int TCustomIniFile::ReadInteger(const QString& section, const QString& ident, int def) {
    return StrToIntDef(ReadString(section, ident, QString()).trimmed(), def);
}

void TCustomIniFile::WriteInteger(const QString& section, const QString& ident, int value) {
    WriteString(section, ident, QString::number(value));
}

bool TCustomIniFile::ReadBool(const QString& section, const QString& ident, bool def) {
    const QString text = ReadString(section, ident, QString()).trimmed();
    int number = 0;
    if (TryStrToInt(text, number)) return number != 0;
    if (SameName(text, QStringLiteral("True"))) return true;
    if (SameName(text, QStringLiteral("False"))) return false;
    return def;
}

void TCustomIniFile::WriteBool(const QString& section, const QString& ident, bool value) {
    WriteString(section, ident, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool TCustomIniFile::SectionExists(const QString& section) {
    QStringList sections;
    ReadSections(sections);
    for (const QString& s : sections)
        if (SameName(s, section)) return true;
    return false;
}

bool TCustomIniFile::ValueExists(const QString& section, const QString& ident) {
    QStringList keys;
    ReadSection(section, keys);
    for (const QString& k : keys)
        if (SameName(k, ident)) return true;
    return false;
}

TMemIniFile::TMemIniFile(const QString& fileName) : TCustomIniFile(fileName) { LoadFromFile(); }

void TMemIniFile::LoadFromFile() {
    Clear();
    if (m_fileName.isEmpty()) return;
    QFile file(m_fileName);
    if (!file.open(QIODevice::ReadOnly)) return;
    QByteArray bytes = file.readAll();
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    if (utf8.hasError()) text = Cp1251ToStr(bytes);
    m_crlf = text.contains(QLatin1String("\r\n"));
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    // A line break ends the last line rather than starting an empty one.
    if (text.endsWith(QLatin1Char('\n'))) text.chop(1);
    if (!text.isEmpty()) SetStrings(text.split(QLatin1Char('\n')));
}

void TMemIniFile::Clear() {
    m_preamble.clear();
    m_sections.clear();
}

void TMemIniFile::SetStrings(const QStringList& strings) {
    Clear();
    int current = -1;  // the preamble
    for (const QString& raw : strings) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            // A section written twice goes on where it first stood.
            const QString name = line.mid(1, line.size() - 2).trimmed();
            const Section* s = Find(name);
            if (!s) m_sections.push_back({name, {}});
            current = s ? int(s - m_sections.data()) : int(m_sections.size()) - 1;
            continue;
        }
        (current < 0 ? m_preamble : m_sections[size_t(current)].lines) << line;
    }
}

void TMemIniFile::GetStrings(QStringList& strings) const {
    strings = m_preamble;
    for (const Section& s : m_sections) {
        strings << QLatin1Char('[') + s.name + QLatin1Char(']');
        strings << s.lines;
    }
}

void TMemIniFile::Rename(const QString& fileName, bool reload) {
    m_fileName = fileName;
    if (reload) LoadFromFile();
}

TMemIniFile::Section* TMemIniFile::Find(const QString& section) {
    for (Section& s : m_sections)
        if (SameName(s.name, section)) return &s;
    return nullptr;
}

int TMemIniFile::FindKey(const Section& section, const QString& ident) const {
    for (int i = 0; i < section.lines.size(); ++i)
        if (const QString key = KeyOf(section.lines[i]); !key.isEmpty() && SameName(key, ident)) return i;
    return -1;
}

QString TMemIniFile::ReadString(const QString& section, const QString& ident, const QString& def) {
    const Section* s = Find(section);
    const int i = s ? FindKey(*s, ident) : -1;
    return i < 0 ? def : ValueOf(s->lines[i]);
}

void TMemIniFile::WriteString(const QString& section, const QString& ident, const QString& value) {
    Section* s = Find(section);
    if (!s) {
        QStringList& before = m_sections.empty() ? m_preamble : m_sections.back().lines;
        if (!before.isEmpty() && !before.back().isEmpty()) before << QString();
        m_sections.push_back({section, {}});
        s = &m_sections.back();
    }
    const int i = FindKey(*s, ident);
    if (i >= 0) {
        s->lines[i] = KeyOf(s->lines[i]) + QLatin1Char('=') + value;
        return;
    }
    // After the last line that is not blank, so that the blank line before the next section stays.
    int at = int(s->lines.size());
    while (at > 0 && s->lines[at - 1].isEmpty()) --at;
    s->lines.insert(at, ident + QLatin1Char('=') + value);
}

void TMemIniFile::ReadSection(const QString& section, QStringList& strings) {
    strings.clear();
    if (const Section* s = Find(section))
        for (const QString& line : s->lines)
            if (const QString key = KeyOf(line); !key.isEmpty()) strings << key;
}

void TMemIniFile::ReadSections(QStringList& strings) {
    strings.clear();
    for (const Section& s : m_sections) strings << s.name;
}

void TMemIniFile::ReadSectionValues(const QString& section, QStringList& strings) {
    strings.clear();
    if (const Section* s = Find(section))
        for (const QString& line : s->lines)
            if (!line.isEmpty() && !IsComment(line)) strings << line;
}

void TMemIniFile::EraseSection(const QString& section) {
    if (Section* s = Find(section)) m_sections.erase(m_sections.begin() + (s - m_sections.data()));
}

void TMemIniFile::DeleteKey(const QString& section, const QString& ident) {
    if (Section* s = Find(section))
        if (const int i = FindKey(*s, ident); i >= 0) s->lines.removeAt(i);
}

void TMemIniFile::UpdateFile() {
    if (m_fileName.isEmpty()) return;
    QStringList lines;
    GetStrings(lines);
    const QString br = m_crlf ? QStringLiteral("\r\n") : QStringLiteral("\n");
    QString text = lines.join(br);
    if (!lines.isEmpty()) text += br;
    const QByteArray bytes = text.toUtf8();
    QSaveFile file(m_fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() ||
        !CommitSaveFile(file))
        throw EWriteError(QStringLiteral("Не удалось записать файл %1").arg(m_fileName));
}

TIniFile::TIniFile(const QString& fileName) : TMemIniFile(fileName) {}

QString TIniFile::ReadString(const QString& section, const QString& ident, const QString& def) {
    LoadFromFile();
    return TMemIniFile::ReadString(section, ident, def);
}

void TIniFile::WriteString(const QString& section, const QString& ident, const QString& value) {
    LoadFromFile();
    TMemIniFile::WriteString(section, ident, value);
    UpdateFile();
}

void TIniFile::ReadSection(const QString& section, QStringList& strings) {
    LoadFromFile();
    TMemIniFile::ReadSection(section, strings);
}

void TIniFile::ReadSections(QStringList& strings) {
    LoadFromFile();
    TMemIniFile::ReadSections(strings);
}

void TIniFile::ReadSectionValues(const QString& section, QStringList& strings) {
    LoadFromFile();
    TMemIniFile::ReadSectionValues(section, strings);
}

void TIniFile::EraseSection(const QString& section) {
    LoadFromFile();
    TMemIniFile::EraseSection(section);
    UpdateFile();
}

void TIniFile::DeleteKey(const QString& section, const QString& ident) {
    LoadFromFile();
    TMemIniFile::DeleteKey(section, ident);
    UpdateFile();
}
