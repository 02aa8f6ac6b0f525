#pragma once
// Writing the entries a settings page edits (server connections, database connections) back over
// the ini file they were read from, one section per entry, so that what the page never showed
// stays as it was: a deleted entry's section goes, a renamed entry renames its section, and a copy
// of an entry becomes a section of its own.

#include <corelib/IniFiles.h>

#include <QStringList>

inline bool SameSectionName(const QString& a, const QString& b) {
    return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

// `entries` hold `Name` and `AsRead` (a pointer to the entry as read, none for a new one).
// `keepOther(section)` tells a section to keep that is no entry of the page; `write(entry, read)`
// writes an entry's keys over what was read of it (`read` is null for a new entry or a copy).
template <class Entries, class KeepOther, class Write>
void WriteEntrySections(TMemIniFile& ini, const Entries& entries, KeepOther keepOther, Write write) {
    QStringList sections;
    ini.ReadSections(sections);
    for (const QString& section : std::as_const(sections)) {
        bool kept = keepOther(section);
        for (const auto& entry : entries)
            kept = kept || (entry.AsRead && SameSectionName(entry.AsRead->Name, section));
        if (!kept) ini.EraseSection(section);
    }
    QStringList claimed; // a copy carries the entry it was made from: only the first is that one
    for (const auto& entry : entries) {
        const auto* read = entry.AsRead.get();
        for (const QString& name : std::as_const(claimed))
            if (read && SameSectionName(name, read->Name)) read = nullptr;
        if (read) {
            claimed << read->Name;
            if (entry.Name != read->Name) ini.RenameSection(read->Name, entry.Name);
        }
        write(entry, read);
    }
}
