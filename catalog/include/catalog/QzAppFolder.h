#pragma once
// The tree of what an installation put where: under a top folder named after the catalog, one
// folder per kind of entry (TQzAppFolder) and below them the file names as plain text nodes, in
// a text tree whose nodes name their classes (TQzAppContents::InstalledTree).
//
// Record of TQzAppFolder, after the text node's record: folder type (integer), catalog ID (16 raw
// bytes), hint (string).

#include <corelib/QzTree.h>
#include <variant/Guid.h>

#include <QString>

enum TQzAppFolderType {
    aftRoot,
    aftApplication,
    aftInstFiles,
    aftUpdFiles,
    aftRegFiles,
    aftModFiles,
    aftDatabase
};

// The text of a folder of that type: "Приложения", "Установленные файлы", "Обновленные файлы",
// "Зарегистрированные объекты", "Измененные файлы", "Базы данных"; empty for aftRoot (whose
// text is the catalog's caption) and for numbers that name no type.
QString AppFolderText(int type);

class TQzAppFolder : public TQzTextNode {
    VORNA_PERSISTENT(TQzAppFolder)

    // Kept as read, also a number that names no type.
    int GetFolderType() const noexcept { return m_folderType; }
    void SetFolderType(int type) { m_folderType = type; }
    const TGUID& GetCatalogID() const noexcept { return m_catalogID; }
    void SetCatalogID(const TGUID& id) { m_catalogID = id; }
    const QString& GetHint() const noexcept { return m_hint; }
    void SetHint(const QString& hint) { m_hint = hint; }

    // The text node's copy, then from a folder its type, catalog ID and hint.
    void Assign(const TPersistent& source) override;
    void WriteNode(TWriter& writer) const override;
    void ReadNode(TReader& reader, quint32 version) override;

private:
    int m_folderType = aftRoot;
    TGUID m_catalogID;
    QString m_hint;
};
