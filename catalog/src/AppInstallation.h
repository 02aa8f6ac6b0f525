#pragma once
// One installation as a whole: files are unpacked beside their targets under temporary names,
// and put in place together once every entry has been read. Until Commit nothing the user had is
// touched; an installation left without Commit (an error, an abort) removes what it unpacked and
// the folders it made. Commit replaces file by file and, should one fail, puts back the files
// already replaced before the error goes on.

#include "catalog/QzAppContents.h"

#include "catalog/CatalogEditMark.h"

#include <QString>
#include <memory>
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
    // The catalog file `catalogPath` is not edited meanwhile: its edit mark is held until the
    // installation ends; EQzAppContentsError when a console edits it now.
    void HoldEditMark(const QString& catalogPath);
    // Backups of the files replaced (DoSaveOldFile, the catalog file too), then every file in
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
    std::vector<std::unique_ptr<TCatalogEditMark>> m_marks;
    bool m_committed = false;
};
