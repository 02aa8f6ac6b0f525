#pragma once
// One installation as a whole: files are unpacked beside their targets under temporary names,
// and put in place together once every entry has been read. Until Commit nothing the user had is
// touched; an installation left without Commit (an error, an abort) removes what it unpacked and
// the folders it made. Commit replaces file by file and, should one fail, puts back the files
// already replaced before the error goes on.

#include "catalog/QzAppContents.h"

#include <QString>
#include <vector>

class TQzAppContents::Installation {
public:
    explicit Installation(TQzAppContents& owner) : m_owner(owner) {}
    ~Installation();
    Installation(const Installation&) = delete;
    Installation& operator=(const Installation&) = delete;

    // A new empty temporary file beside `target` (the folders on the way made and remembered),
    // to be written by the caller; `catalog` marks the catalog file.
    QString Stage(const QString& target, bool catalog);
    // Backups of the files replaced (DoSaveOldFile; not of the catalog file), then every file in
    // place; then each is recorded in the
    // installed-files tree and announced (OnFileExtracted, not for the catalog file).
    void Commit();

private:
    struct File {
        QString target;
        QString temp;
        QString previous; // the replaced file while the commit runs
        bool catalog = false;
        bool existed = false;
        bool placed = false;
    };
    void MakeFolders(const QString& folder);
    void RollBack();

    TQzAppContents& m_owner;
    std::vector<File> m_files;
    std::vector<QString> m_madeFolders;
    bool m_committed = false;
};
