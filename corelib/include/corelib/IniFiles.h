#pragma once
// Ini files of the platform: "[Section]" headers followed by "Key=Value" lines. Sections and keys
// keep the spelling they were written with and are looked up ignoring case; names and values are
// read without surrounding blanks; values are text. Lines starting with ";" are comments: kept in
// the file, never read as keys.
//
// Files are read as UTF-8, or as code page 1251 when their bytes are not valid UTF-8, and
// written back as UTF-8 (with the line breaks they had), replaced atomically with their
// permissions kept.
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
    // Decimal, or hexadecimal after "$" or "0x"; the default for anything else.
    int ReadInteger(const QString& section, const QString& ident, int def);
    void WriteInteger(const QString& section, const QString& ident, int value);
    // An integer other than 0 is true; "True" and "False" are read too; anything else gives the
    // default. Written as 1 or 0.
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
    void EraseSection(const QString& section) override;
    void DeleteKey(const QString& section, const QString& ident) override;
    // Writes the text to the file; nothing happens without a file name. Raises EWriteError
    // "Не удалось записать файл %s" when the file cannot be written.
    void UpdateFile() override;

    // The whole text as lines, and back.
    void GetStrings(QStringList& strings) const;
    void SetStrings(const QStringList& strings);
    void Clear();
    // Another file name; with `reload` its contents replace the text.
    void Rename(const QString& fileName, bool reload);

protected:
    // Reads the file again (empty text when it does not exist).
    void LoadFromFile();

private:
    struct Section {
        QString name;
        QStringList lines;  // as written, without surrounding blanks
    };
    Section* Find(const QString& section);
    int FindKey(const Section& section, const QString& ident) const;

    QStringList m_preamble;  // lines before the first section
    std::vector<Section> m_sections;
    bool m_crlf = false;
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
