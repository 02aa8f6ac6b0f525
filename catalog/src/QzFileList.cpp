/*
 * Keeps a list of file names with one 32-bit value beside each name, which holds the directory
 * kind in bits 16 to 23 and the flags in bits 0 to 7. A method that adds or removes strings must
 * change m_values at the same index, or names and values drift apart.
 */
#include "catalog/QzFileList.h"

#include "FileNames.h"

const TClassInfo& TQzFileList::StaticClass() {
    static const TClassInfo info =
        TClassBuilder<TQzFileList>(QStringLiteral("TQzFileList"), &TStringList::StaticClass())
            .Creatable()
            .Build();
    return info;
}

int TQzFileList::Add(const QString& name, TQzFileDir kind) {
    if (name.contains(u'\r') || name.contains(u'\n'))
        throw EListError(QStringLiteral("Can not create FileList item!"));
    const int index = TStrings::Add(name);
    // Needs the value slot that InsertObject creates, so the insertion has to come first.
    SetFileDir(index, kind);
    return index;
}

quint32 TQzFileList::GetPacked(int index) const {
    Get(index); // EListError outside the list
    return m_values[size_t(index)];
}

void TQzFileList::SetPacked(int index, quint32 value) {
    Get(index);
    m_values[size_t(index)] = value;
}

int TQzFileList::GetFileDir(int index) const {
    return int((GetPacked(index) >> 16) & 0xFF);
}

void TQzFileList::SetFileDir(int index, TQzFileDir kind) {
    // Kind 2 on a value of 0x00000005 gives 0x00020005: the flags and the remaining bits survive.
    SetPacked(index, (GetPacked(index) & ~0x00FF0000u) | (quint32(quint8(kind)) << 16));
}

TQzContentsFileFlags TQzFileList::GetFileFlags(int index) const {
    return TQzContentsFileFlags(GetPacked(index) & 0xFF);
}

void TQzFileList::SetFileFlags(int index, TQzContentsFileFlags flags) {
    SetPacked(index, (GetPacked(index) & ~0xFFu) | flags);
}

void TQzFileList::ClearByFileDir(TQzFileDir kind, const QString& ext) {
    // Runs backwards so that a deletion does not shift entries still to be checked.
    for (int i = Count() - 1; i >= 0; --i)
        if (GetFileDir(i) == kind && (ext.isEmpty() || ExtractFileExt(Get(i)) == ext)) Delete(i);
}

void TQzFileList::GetStringsByFileDir(QList<TQzFileListEntry>* list, TQzFileDirs kinds, const QString& exts,
                                      bool clear) const {
    if (!list) return;
    if (clear) list->clear();
    QString filter = exts;
    // The closing semicolon lets the last extension match: ".frf;.cub" becomes ".frf;.cub;", in
    // which ".cub;" is found.
    if (!filter.isEmpty() && !filter.endsWith(u';')) filter += u';';
    for (int i = 0; i < Count(); ++i) {
        const int kind = GetFileDir(i);
        // kinds holds one bit per kind, so 0x5 selects kinds 0 and 2.
        if (kind > 15 || !(kinds & (1u << kind))) continue;
        if (!filter.isEmpty() && !filter.contains(ExtractFileExt(Get(i)) + u';')) continue;
        list->append({Get(i), i});
    }
}

void TQzFileList::Assign(const TPersistent& source) {
    TStringList::Assign(source);
    if (auto* other = dynamic_cast<const TQzFileList*>(&source)) m_values = other->m_values;
}

void TQzFileList::InsertObject(int index, const QString& text, TObject* object) {
    // The base goes first: if it throws for a bad index, m_values is still untouched.
    TStringList::InsertObject(index, text, object);
    m_values.insert(m_values.begin() + index, 0);
}

void TQzFileList::Delete(int index) {
    TStringList::Delete(index);
    m_values.erase(m_values.begin() + index);
}

void TQzFileList::Clear() {
    TStringList::Clear();
    m_values.clear();
}
