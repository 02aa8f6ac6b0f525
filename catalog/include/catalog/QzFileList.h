#pragma once
// The file list of a catalog: one entry per file of the application, its name (relative to the
// folder it installs into) and a packed 32-bit value:
//   byte 0  install flags (TQzContentsFileFlags)
//   byte 1  0
//   byte 2  folder kind (TQzFileDir of ConsoleSettings.h)
//   byte 3  0
// The catalog stream keeps the names as lines (each ended by CR LF) and the values as integers,
// one per line; a name therefore never holds a line break.

#include <corelib/ConsoleSettings.h>
#include <corelib/StringLists.h>

#include <QList>
#include <QString>
#include <cstdint>
#include <vector>

enum TQzContentsFileFlag : std::uint8_t {
    cfExcludeFromInstall = 0x01,
    cfRemoteModule = 0x02,
    cfCrypted = 0x04
};
using TQzContentsFileFlags = std::uint8_t;

// A set of folder kinds: bit n for kind n (kinds above 15 are never members).
using TQzFileDirs = std::uint16_t;
constexpr TQzFileDirs FileDirSet(std::initializer_list<TQzFileDir> kinds) {
    TQzFileDirs set = 0;
    for (TQzFileDir kind : kinds)
        set = TQzFileDirs(set | (1u << kind));
    return set;
}

// An entry picked by GetStringsByFileDir: its name and its position in the list.
struct TQzFileListEntry {
    QString Name;
    int Index = 0;
    bool operator==(const TQzFileListEntry&) const = default;
};

class TQzFileList : public TStringList {
    VORNA_PERSISTENT(TQzFileList)

    // Appends the name with the folder kind (flags 0) and answers its index; a name holding a
    // line break raises EListError "Can not create FileList item!".
    int Add(const QString& name, TQzFileDir kind);
    using TStrings::Add;

    // The folder kind (byte 2) and the install flags (byte 0) of entry `index`; setting one keeps
    // the other bytes. EListError outside the list.
    int GetFileDir(int index) const;
    void SetFileDir(int index, TQzFileDir kind);
    TQzContentsFileFlags GetFileFlags(int index) const;
    void SetFileFlags(int index, TQzContentsFileFlags flags);
    // The whole packed value, as the stream carries it.
    quint32 GetPacked(int index) const;
    void SetPacked(int index, quint32 value);

    // Deletes, from the last entry to the first, the entries of folder kind `kind` whose
    // extension (with its dot) equals `ext` exactly; any extension when `ext` is empty.
    void ClearByFileDir(TQzFileDir kind, const QString& ext);
    // Adds to `list` (nothing when it is null; cleared first with `clear`) each entry whose folder
    // kind is in `kinds` and, when `exts` is not empty, whose extension followed by ";" occurs in
    // `exts` (a ";" is appended to `exts` when it lacks one; a name without an extension passes
    // any list, as ";" alone occurs in each).
    void GetStringsByFileDir(QList<TQzFileListEntry>* list, TQzFileDirs kinds, const QString& exts,
                             bool clear) const;

    // From another file list: names with their packed values; from any other string list: its
    // lines with values 0.
    void Assign(const TPersistent& source) override;

    void InsertObject(int index, const QString& text, TObject* object) override;
    void Delete(int index) override;
    void Clear() override;

private:
    std::vector<quint32> m_values;
};
