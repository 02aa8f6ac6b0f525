#pragma once
// Ini files of the platform: "[Section]" headers followed by "Key=Value" lines. Sections and keys
// keep the spelling they were written with and are looked up ignoring case; names and values are
// read without surrounding blanks; values are text. Lines starting with ";" are comments: kept in
// the file, never read as keys.
//
// Every program that edits settings writes through these classes, and they edit a file in place:
// a line that no write touched stays byte for byte as it was (blanks, comments, duplicate keys,
// lines without "=", sections written twice, sections nobody knows), a write of the value a key
// already has changes nothing, a changed key keeps its line, a new key goes at the end of its
// section and a new section at the end of the file. A section written twice is read as one; its
// keys are looked for in every part of it, the first found wins.
//
// Files are read as UTF-8 (a byte order mark kept), or as code page 1251 when their bytes are not
// valid UTF-8, and written back in the same form with the line breaks they had (new lines take
// the file's usual break); a 1251 file takes UTF-8 only once it holds a character 1251 lacks.
// UpdateFile writes nothing when nothing changed; otherwise the file is replaced atomically with
// its permissions kept.
//
//   TMemIniFile  the whole file in memory; UpdateFile writes it back.
//   TIniFile     every read sees the file as it is now, every write goes to it at once.

#include <QString>
#include <QStringList>
#include <vector>

class TCustomIniFile {
public:
    explicit TCustomIniFile(const QString& fileName) : m_fileName(fileName) {}
    virtual ~TCustomIniFile() = default;

    const QString& FileName() const noexcept { return m_fileName; }

    virtual QString ReadString(const QString& section, const QString& ident, const QString& def) = 0;
    virtual void WriteString(const QString& section, const QString& ident, const QString& value) = 0;
    // Decimal, or hexadecimal after "$" or "0x"; the default for anything else. A key that
    // already reads as `value` keeps its text.
    int ReadInteger(const QString& section, const QString& ident, int def);
    void WriteInteger(const QString& section, const QString& ident, int value);
    // An integer other than 0 is true; "True" and "False" are read too; anything else gives the
    // default. Written as 1 or 0, unless the key already reads as `value`.
    bool ReadBool(const QString& section, const QString& ident, bool def);
    void WriteBool(const QString& section, const QString& ident, bool value);
    bool SectionExists(const QString& section);
    bool ValueExists(const QString& section, const QString& ident);

    // Each clears `strings` first: the keys of a section, the section names, the lines of a
    // section ("Key=Value", and bare lines as they stand).
    virtual void ReadSection(const QString& section, QStringList& strings) = 0;
    virtual void ReadSections(QStringList& strings) = 0;
    virtual void ReadSectionValues(const QString& section, QStringList& strings) = 0;
    virtual void EraseSection(const QString& section) = 0;
    virtual void DeleteKey(const QString& section, const QString& ident) = 0;
    virtual void UpdateFile() = 0;

protected:
    QString m_fileName;
};

class TMemIniFile : public TCustomIniFile {
public:
    // Reads the file when it exists; an empty name makes an ini file held only in memory.
    explicit TMemIniFile(const QString& fileName = QString());

    QString ReadString(const QString& section, const QString& ident, const QString& def) override;
    void WriteString(const QString& section, const QString& ident, const QString& value) override;
    void ReadSection(const QString& section, QStringList& strings) override;
    void ReadSections(QStringList& strings) override;
    void ReadSectionValues(const QString& section, QStringList& strings) override;
    // The section's header and lines go; the comment lines just above the next header are that
    // section's and stay.
    void EraseSection(const QString& section) override;
    void DeleteKey(const QString& section, const QString& ident) override;
    // The counterpart of ReadSectionValues for a list kept as lines (package lists): the value
    // lines of the section become `lines`, in order. Lines that stay keep their place and their
    // text, lines that go are removed, new ones are put beside their neighbours in `lines`;
    // comments and blank lines stay. A missing section is added when `lines` is not empty.
    void SetSectionValues(const QString& section, const QStringList& lines);
    // Gives every header of `section` the name `name`, in place; false when there is none.
    bool RenameSection(const QString& section, const QString& name);
    // Writes the text to the file when it changed (or the file is not there); nothing happens
    // without a file name. Raises EWriteError "Не удалось записать файл %s" (the file's name,
    // without its folder) when the file cannot be written.
    void UpdateFile() override;
    // Whether the text differs from what was read (or last written).
    bool Modified() const noexcept { return m_changed; }

    // The whole text as lines (without their line breaks), and back.
    void GetStrings(QStringList& strings) const;
    void SetStrings(const QStringList& strings);
    // The whole file as its bytes, and back (read as a file is).
    QByteArray Bytes() const;
    void SetBytes(const QByteArray& bytes);
    void Clear();
    // Another file name; with `reload` its contents replace the text.
    void Rename(const QString& fileName, bool reload);

protected:
    // Reads the file again (empty text when it does not exist).
    void LoadFromFile();

    // The line of `ident` in `section`: a "Key=Value" line, or with `bare` also a line that is
    // the key alone; -1 when none.
    int FindLine(const QString& section, const QString& ident, bool bare) const;
    // A line's text without its line break and without surrounding blanks; as it stands.
    QString LineText(int index) const;
    QString RawLine(int index) const;
    // Puts `text` in place of a line, keeping its line break; nothing when it reads the same.
    void ReplaceLine(int index, const QString& text);
    void RemoveLine(int index);
    // Adds `text` at the end of the section (after its last key line), the section at the end
    // of the file when it is missing.
    void AddToSection(const QString& section, const QString& text);

private:
    struct Block {
        int Header; // the "[...]" line
        int End;    // the next header, or the number of lines
    };
    std::vector<Block> Blocks(const QString& section) const;
    // The "[...]" lines in order, found once per change of the text: a look-up of a key passes
    // them rather than every line.
    const std::vector<int>& HeaderLines() const;
    void LinesChanged() noexcept { m_headersKnown = false; }
    bool IsHeader(int index) const;
    // The first of the comment lines directly above `header` (the header itself when none).
    int CommentsAbove(int header) const;
    void InsertLine(int index, const QString& text);
    void AppendLine(const QString& text);

    QStringList m_lines; // without their "\n"; a CR-LF line keeps its "\r"
    mutable std::vector<int> m_headerLines;
    mutable bool m_headersKnown = false;
    bool m_crlf = false;      // new lines end with CR-LF
    bool m_finalBreak = true; // the last line ends with a line break
    bool m_bom = false;
    bool m_cp1251 = false;
    bool m_changed = false;
};

class TIniFile : public TMemIniFile {
public:
    explicit TIniFile(const QString& fileName);

    QString ReadString(const QString& section, const QString& ident, const QString& def) override;
    void WriteString(const QString& section, const QString& ident, const QString& value) override;
    void ReadSection(const QString& section, QStringList& strings) override;
    void ReadSections(QStringList& strings) override;
    void ReadSectionValues(const QString& section, QStringList& strings) override;
    void EraseSection(const QString& section) override;
    void DeleteKey(const QString& section, const QString& ident) override;
};
