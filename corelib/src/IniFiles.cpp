/*
 * Reads and edits INI text while keeping its comments, blank lines, spelling, encoding and line
 * breaks. The base class builds typed access on string reads and writes. The in-memory class holds
 * the file as a list of lines, finds sections through a cached list of header lines, and writes to
 * disk only when UpdateFile is called. The file-bound class reloads before each operation it
 * overrides and saves after each change. Names of sections and keys are compared ignoring case.
 */
#include "corelib/IniFiles.h"

#include "corelib/CodePages.h"

#include <variant/Exceptions.h>
#include <variant/SysUtils.h>

#include <QFile>
#include <QFileInfo>
#include <variant/SaveFileCommit.h>
#include <QSaveFile>
#include <QStringDecoder>

#include <algorithm>

namespace {

bool IsComment(QStringView line) { return line.startsWith(QLatin1Char(';')); }

// The key of a "Key=Value" line; empty for comments and bare lines.
QStringView KeyOf(QStringView line) {
    if (IsComment(line)) return {};
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    // A line such as "=x" also yields an empty key, so callers treat it like a line without one.
    return eq < 0 ? QStringView() : line.first(eq).trimmed();
}

// A line's trimmed text that is a "[section]" header.
bool IsHeaderText(QStringView text) {
    return text.startsWith(QLatin1Char('[')) && text.endsWith(QLatin1Char(']'));
}

// The name of the section a header line opens, as it is spelled there.
QStringView SectionName(QStringView header) {
    // The text must have passed IsHeaderText: both brackets are then present, so the length to
    // slice is not negative.
    const QStringView text = header.trimmed();
    return text.sliced(1, text.size() - 2).trimmed();
}

// Splits at the first "=", so "a=b=c" has the value "b=c".
QString ValueOf(const QString& line) { return line.mid(line.indexOf(QLatin1Char('=')) + 1).trimmed(); }

bool SameName(QStringView a, QStringView b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

}  // namespace

int TCustomIniFile::ReadInteger(const QString& section, const QString& ident, int def) {
    return StrToIntDef(ReadString(section, ident, QString()).trimmed(), def);
}

// Compares numbers, not texts, so another spelling of the same number stays in the file.
void TCustomIniFile::WriteInteger(const QString& section, const QString& ident, int value) {
    int current = 0;
    if (ValueExists(section, ident) && TryStrToInt(ReadString(section, ident, QString()).trimmed(), current) &&
        current == value)
        return;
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

// Passing the opposite value as the default makes text that is no boolean count as different, so
// it gets overwritten.
void TCustomIniFile::WriteBool(const QString& section, const QString& ident, bool value) {
    if (ValueExists(section, ident) && ReadBool(section, ident, !value) == value) return;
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

// A missing or unreadable file leaves the object empty and unchanged.
void TMemIniFile::LoadFromFile() {
    Clear();
    // Clear() marks dropped lines as a change; loading is not one, so the flag is reset here and
    // again after SetBytes.
    m_changed = false;
    if (m_fileName.isEmpty()) return;
    QFile file(m_fileName);
    if (!file.open(QIODevice::ReadOnly)) return;
    SetBytes(file.readAll());
    m_changed = false;
}

// Besides the lines this records the byte order mark, the encoding and the line-break style, from
// which Bytes() rebuilds the file.
void TMemIniFile::SetBytes(const QByteArray& data) {
    QByteArray bytes = data;
    m_bom = bytes.startsWith("\xEF\xBB\xBF");
    if (m_bom) bytes.remove(0, 3);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    m_cp1251 = utf8.hasError();
    if (m_cp1251) {
        text = Cp1251ToStr(bytes);
        m_bom = false;
    }
    const QStringList before = m_lines;
    m_lines.clear();
    LinesChanged();
    // Has to be read before the last break is chopped off. Empty text counts as ending in a break,
    // so a new file gets one after its last line.
    m_finalBreak = text.isEmpty() || text.endsWith(QLatin1Char('\n'));
    // A line break ends the last line rather than starting an empty one.
    if (text.endsWith(QLatin1Char('\n'))) text.chop(1);
    if (!text.isEmpty()) m_lines = text.split(QLatin1Char('\n'));
    qsizetype crlf = 0;
    for (const QString& line : std::as_const(m_lines))
        if (line.endsWith(QLatin1Char('\r'))) ++crlf;
    // Each line keeps its own "\r"; the majority only decides what new lines get. Two of three
    // lines with "\r" give true (4 > 3), one of two gives false.
    m_crlf = crlf * 2 > m_lines.size();
    m_changed = m_changed || before != m_lines;
}

QByteArray TMemIniFile::Bytes() const {
    QString text = m_lines.join(QLatin1Char('\n'));
    if (m_finalBreak && !m_lines.isEmpty()) text += QLatin1Char('\n');
    if (m_cp1251) {
        const QByteArray bytes = StrToCp1251(text);
        // The round trip shows whether code page 1251 can hold the text. If a character got lost,
        // the file is written as UTF-8 instead.
        if (Cp1251ToStr(bytes) == text) return bytes;
    }
    return (m_bom ? QByteArray("\xEF\xBB\xBF") : QByteArray()) + text.toUtf8();
}

void TMemIniFile::Clear() {
    if (!m_lines.isEmpty()) m_changed = true;
    m_lines.clear();
    LinesChanged();
}

// Entries with line breaks inside are split, and each line takes the prevailing break style. An
// identical result leaves the change flag alone.
void TMemIniFile::SetStrings(const QStringList& strings) {
    QStringList lines;
    for (const QString& given : strings)
        for (QString line : given.split(QLatin1Char('\n'))) {
            if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
            lines << (m_crlf ? line + QLatin1Char('\r') : line);
        }
    if (lines == m_lines) return;
    m_lines = lines;
    LinesChanged();
    m_changed = true;
}

void TMemIniFile::GetStrings(QStringList& strings) const {
    strings.clear();
    for (const QString& line : m_lines)
        strings << (line.endsWith(QLatin1Char('\r')) ? line.left(line.size() - 1) : line);
}

// With reload, edits in memory are dropped for the contents of the new file. Without it, the lines
// stay and the next UpdateFile writes them under the new name.
void TMemIniFile::Rename(const QString& fileName, bool reload) {
    m_fileName = fileName;
    if (reload)
        LoadFromFile();
    else
        m_changed = true;
}

bool TMemIniFile::IsHeader(int index) const {
    return IsHeaderText(QStringView(m_lines[index]).trimmed());
}

QString TMemIniFile::LineText(int index) const { return m_lines[index].trimmed(); }

QString TMemIniFile::RawLine(int index) const {
    const QString& line = m_lines[index];
    return line.endsWith(QLatin1Char('\r')) ? line.left(line.size() - 1) : line;
}

// The cached list is returned while m_headersKnown is set, so edits that move or alter a header
// have to call LinesChanged().
const std::vector<int>& TMemIniFile::HeaderLines() const {
    if (m_headersKnown) return m_headerLines;
    m_headerLines.clear();
    for (int i = 0; i < m_lines.size(); ++i)
        if (IsHeader(i)) m_headerLines.push_back(i);
    m_headersKnown = true;
    return m_headerLines;
}

// A section may occur several times, and each occurrence gives a block from its header up to, not
// including, End. With 12 lines and headers at 0, 4 and 9, of which the first and last match, the
// blocks are 0-4 and 9-12. These are plain line numbers, outdated once a line is inserted or
// removed.
std::vector<TMemIniFile::Block> TMemIniFile::Blocks(const QString& section) const {
    std::vector<Block> blocks;
    const QString wanted = section.trimmed();
    const std::vector<int>& headers = HeaderLines();
    for (std::size_t h = 0; h < headers.size(); ++h) {
        if (!SameName(SectionName(m_lines[headers[h]]), wanted)) continue;
        blocks.push_back({headers[h], h + 1 < headers.size() ? headers[h + 1] : int(m_lines.size())});
    }
    return blocks;
}

// Gives the first of the comment lines directly above the header, or the header itself; a blank
// line ends the run.
int TMemIniFile::CommentsAbove(int header) const {
    int first = header;
    while (first > 0 && IsComment(LineText(first - 1))) --first;
    return first;
}

// The first match across the blocks wins when a key is repeated. With bare set, a line without a
// key can match by its whole text.
int TMemIniFile::FindLine(const QString& section, const QString& ident, bool bare) const {
    const QString wanted = ident.trimmed();
    for (const Block& block : Blocks(section))
        for (int i = block.Header + 1; i < block.End; ++i) {
            const QStringView line = QStringView(m_lines[i]).trimmed();
            if (line.isEmpty() || IsComment(line)) continue;
            const QStringView key = KeyOf(line);
            if (!key.isEmpty() ? SameName(key, wanted) : bare && SameName(line, wanted)) return i;
        }
    return -1;
}

// The line keeps its "\r" or the lack of it. The number of lines does not change, so the header
// list is dropped only when the line was a header or becomes one.
void TMemIniFile::ReplaceLine(int index, const QString& text) {
    QString& line = m_lines[index];
    const bool cr = line.endsWith(QLatin1Char('\r'));
    const QString replaced = cr ? text + QLatin1Char('\r') : text;
    if (replaced == line) return;
    const bool headerBefore = IsHeader(index);
    line = replaced;
    m_changed = true;
    if (headerBefore || IsHeader(index)) LinesChanged();
}

void TMemIniFile::RemoveLine(int index) {
    // A last line without a line break passes that on to the line before it.
    if (index == m_lines.size() - 1 && index > 0 && !m_finalBreak && m_lines[index - 1].endsWith(QLatin1Char('\r')))
        m_lines[index - 1].chop(1);
    m_lines.removeAt(index);
    m_changed = true;
    LinesChanged();
}

// An index at the line count appends. With "\r\n" breaks and none at the end, adding c after a, b
// gives b a "\r" and leaves c without one.
void TMemIniFile::InsertLine(int index, const QString& text) {
    const bool last = index >= m_lines.size();
    QString line = m_crlf ? text + QLatin1Char('\r') : text;
    if (last && !m_finalBreak) {
        // The new line becomes the last one and takes over the missing line break.
        if (m_crlf && !m_lines.isEmpty()) m_lines.back() += QLatin1Char('\r');
        if (m_crlf) line.chop(1);
    }
    m_lines.insert(index, line);
    m_changed = true;
    LinesChanged();
}

void TMemIniFile::AppendLine(const QString& text) {
    InsertLine(int(m_lines.size()), text);
}

// A missing section is created at the end of the file, set off by a blank line. Otherwise the text
// goes into the last block of that name, below its last line that is neither blank nor a comment,
// so blank lines before the next header stay below it.
void TMemIniFile::AddToSection(const QString& section, const QString& text) {
    const std::vector<Block> blocks = Blocks(section);
    if (blocks.empty()) {
        if (!m_lines.isEmpty() && !LineText(int(m_lines.size()) - 1).isEmpty()) AppendLine(QString());
        AppendLine(QLatin1Char('[') + section.trimmed() + QLatin1Char(']'));
        AppendLine(text);
        return;
    }
    const Block& block = blocks.back();
    // The comments just above the next header are that section's.
    const int end = block.End < m_lines.size() ? CommentsAbove(block.End) : block.End;
    int at = block.Header + 1;
    bool keys = false;
    for (int i = block.Header + 1; i < end; ++i) {
        const QString line = LineText(i);
        if (!line.isEmpty() && !IsComment(line)) {
            at = i + 1;
            keys = true;
        }
    }
    // In a section of comments alone the key goes below them.
    if (!keys)
        while (at < end && IsComment(LineText(at))) ++at;
    InsertLine(at, text);
}

QString TMemIniFile::ReadString(const QString& section, const QString& ident, const QString& def) {
    const int i = FindLine(section, ident, false);
    // The default stands in for a missing key only; "Key=" gives an empty string.
    return i < 0 ? def : ValueOf(LineText(i));
}

void TMemIniFile::WriteString(const QString& section, const QString& ident, const QString& value) {
    const int i = FindLine(section, ident, false);
    if (i < 0) {
        AddToSection(section, ident.trimmed() + QLatin1Char('=') + value);
        return;
    }
    if (ValueOf(LineText(i)) == value.trimmed()) return;
    // The key as it is written, and the blanks around "=", stay.
    const QString line = RawLine(i);
    // For "Key = old" this ends at 6, so "Key = " stays and only "old" is replaced. The "\r" was
    // cut off beforehand, since it would count as a blank; ReplaceLine puts it back.
    qsizetype at = line.indexOf(QLatin1Char('=')) + 1;
    while (at < line.size() && line[at].isSpace()) ++at;
    ReplaceLine(i, line.left(at) + value);
}

// Repeated keys are listed as often as they occur, and lines without a key are left out.
void TMemIniFile::ReadSection(const QString& section, QStringList& strings) {
    strings.clear();
    for (const Block& block : Blocks(section))
        for (int i = block.Header + 1; i < block.End; ++i)
            if (const QStringView key = KeyOf(QStringView(m_lines[i]).trimmed()); !key.isEmpty())
                strings << key.toString();
}

// Sections that occur several times are listed once, in the spelling and place of the first.
void TMemIniFile::ReadSections(QStringList& strings) {
    strings.clear();
    for (const int header : HeaderLines()) {
        const QStringView name = SectionName(m_lines[header]);
        bool known = false;
        for (const QString& s : std::as_const(strings))
            known = known || SameName(s, name);
        if (!known) strings << name.toString();
    }
}

// Renames every block of that name. Replacing lines does not shift them, so the block numbers hold
// throughout the loop.
bool TMemIniFile::RenameSection(const QString& section, const QString& name) {
    const std::vector<Block> blocks = Blocks(section);
    for (const Block& block : blocks) {
        const QString line = RawLine(block.Header);
        const qsizetype open = line.indexOf(QLatin1Char('['));
        ReplaceLine(block.Header, line.left(open) + QLatin1Char('[') + name.trimmed() + QLatin1Char(']'));
    }
    return !blocks.empty();
}

// Unlike ReadSection this also returns lines without "=".
void TMemIniFile::ReadSectionValues(const QString& section, QStringList& strings) {
    strings.clear();
    for (const Block& block : Blocks(section))
        for (int i = block.Header + 1; i < block.End; ++i)
            if (const QString line = LineText(i); !line.isEmpty() && !IsComment(line)) strings << line;
}

void TMemIniFile::EraseSection(const QString& section) {
    const std::vector<Block> blocks = Blocks(section);
    // Going from the last block and line upwards keeps the line numbers still to be used valid.
    // Comments just above the next header are spared.
    for (auto block = blocks.rbegin(); block != blocks.rend(); ++block) {
        const int end = block->End < m_lines.size() ? CommentsAbove(block->End) : block->End;
        for (int i = end - 1; i >= block->Header; --i)
            RemoveLine(i);
    }
}

// Removes the first match only, so a repeated key further down becomes the one that is read.
void TMemIniFile::DeleteKey(const QString& section, const QString& ident) {
    if (const int i = FindLine(section, ident, false); i >= 0) RemoveLine(i);
}

// Makes the value lines equal to `wanted` with few edits: lines that can stay are not touched, and
// comments and blank lines survive.
void TMemIniFile::SetSectionValues(const QString& section, const QStringList& wanted) {
    const std::vector<Block> blocks = Blocks(section);
    if (blocks.empty()) {
        if (wanted.isEmpty()) return;
        for (const QString& line : wanted)
            AddToSection(section, line.trimmed());
        return;
    }
    // The value lines as they stand, and the longest run of them that `wanted` keeps in order.
    std::vector<int> at;
    QStringList have;
    for (const Block& block : blocks)
        for (int i = block.Header + 1; i < block.End; ++i)
            if (const QString line = LineText(i); !line.isEmpty() && !IsComment(line)) {
                at.push_back(i);
                have << line;
            }
    QStringList want;
    for (const QString& line : wanted) want << line.trimmed();
    if (have == want) return;
    const qsizetype n = have.size(), m = want.size();
    // common[i][j] is the length of the longest common run, gaps allowed, of have from i and want
    // from j. The extra row and column of zeros stand for an exhausted list, so the table is
    // filled from the end.
    std::vector<std::vector<int>> common(size_t(n + 1), std::vector<int>(size_t(m + 1), 0));
    for (qsizetype i = n - 1; i >= 0; --i)
        for (qsizetype j = m - 1; j >= 0; --j)
            common[size_t(i)][size_t(j)] = have[i] == want[j]
                                               ? common[size_t(i + 1)][size_t(j + 1)] + 1
                                               : std::max(common[size_t(i + 1)][size_t(j)], common[size_t(i)][size_t(j + 1)]);
    std::vector<int> keptAt(size_t(m), -1); // the line each wanted entry keeps, -1: a new one
    std::vector<bool> kept(size_t(n), false);
    // Follows the table from the start. With have a=1, b=2, c=3 and want a=1, x=9, c=3 it keeps
    // the first and third lines; b=2 is later removed and x=9 goes in after a=1.
    for (qsizetype i = 0, j = 0; i < n && j < m;) {
        if (have[i] == want[j]) {
            keptAt[size_t(j)] = at[size_t(i)];
            kept[size_t(i)] = true;
            ++i, ++j;
        } else if (common[size_t(i + 1)][size_t(j)] >= common[size_t(i)][size_t(j + 1)]) {
            ++i;
        } else {
            ++j;
        }
    }
    // New entries go after the kept line before them, or before the kept line after them; with
    // none kept, at the end of the section.
    std::vector<QStringList> after(size_t(m_lines.size()) + 1), before(size_t(m_lines.size()) + 1);
    int anchor = -1;
    QStringList leading;
    for (qsizetype j = 0; j < m; ++j) {
        if (keptAt[size_t(j)] >= 0) {
            anchor = keptAt[size_t(j)];
            before[size_t(anchor)] << leading;
            leading.clear();
        } else if (anchor >= 0) {
            after[size_t(anchor)] << want[j];
        } else {
            leading << want[j];
        }
    }
    // Removal runs from the bottom so that the smaller numbers in `at` stay valid. Only kept lines
    // are anchors, so the lists erased here are empty.
    for (qsizetype i = n - 1; i >= 0; --i)
        if (!kept[size_t(i)]) {
            // Removing shifts the anchors below; the lists move with their lines.
            const int line = at[size_t(i)];
            RemoveLine(line);
            after.erase(after.begin() + line);
            before.erase(before.begin() + line);
        }
    // Inserting from the bottom leaves the lines still to be visited in place. The inner loops run
    // backwards because each insertion at the same spot pushes the earlier one down.
    for (int i = int(m_lines.size()) - 1; i >= 0; --i) {
        for (qsizetype k = after[size_t(i)].size() - 1; k >= 0; --k) InsertLine(i + 1, after[size_t(i)][k]);
        for (qsizetype k = before[size_t(i)].size() - 1; k >= 0; --k) InsertLine(i, before[size_t(i)][k]);
    }
    // Something is left here only when no line was kept.
    for (const QString& line : std::as_const(leading)) AddToSection(section, line);
}

// Also writes when nothing changed but the file is missing. After a failed write m_changed stays
// set, so a later call tries again.
void TMemIniFile::UpdateFile() {
    if (m_fileName.isEmpty()) return;
    if (!m_changed && QFile::exists(m_fileName)) return;
    const QByteArray bytes = Bytes();
    QSaveFile file(m_fileName);
    if (!SaveWholeFile(file, bytes))
        // The name alone: the user knows the settings files by name, the folder is the site's.
        throw EWriteError(QStringLiteral("Не удалось записать файл %1").arg(QFileInfo(m_fileName).fileName()));
    m_changed = false;
}

TIniFile::TIniFile(const QString& fileName) : TMemIniFile(fileName) {}

// Reloading shows what others have written meanwhile and drops edits that were made only in
// memory. The qualified call runs the in-memory version instead of coming back here.
QString TIniFile::ReadString(const QString& section, const QString& ident, const QString& def) {
    LoadFromFile();
    return TMemIniFile::ReadString(section, ident, def);
}

void TIniFile::WriteString(const QString& section, const QString& ident, const QString& value) {
    LoadFromFile();
    TMemIniFile::WriteString(section, ident, value);
    // When the value was already there, m_changed is still false after the load and an existing
    // file is not rewritten.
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
