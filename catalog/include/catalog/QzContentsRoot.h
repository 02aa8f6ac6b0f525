#pragma once
// The root node of a catalog: the application-wide properties (help file, icons, pictures, file
// list, parameter lines, the catalog's parameters and the user's parameters) and the classes of
// the folders, documents and modules added through it. The catalog makes its root itself; the
// root's data travels in the properties record of the catalog stream (QzContents.h), not in a
// node record.
//
// TQzContentsFileNode is the root of a catalog file hung into another catalog (the console's
// list of applications); TCatalogEditRootNode is the root the catalog editor works on.

#include "catalog/ContentsImageList.h"
#include "catalog/QzContentNodes.h"
#include "catalog/QzFileList.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class TQzContentsRootNode : public TCustomQzContentNode {
    VORNA_PERSISTENT(TQzContentsRootNode)

    TQzContentsRootNode();
    ~TQzContentsRootNode() override;

    const QString& GetHelpFile() const noexcept { return m_helpFile; }
    void SetHelpFile(const QString& helpFile) { m_helpFile = helpFile; }
    // The bytes of an icon file: 0 the large (32x32), 1 the small (16x16) icon; empty when unset.
    const QByteArray& GetIcon(int index) const;
    void SetIcon(int index, const QByteArray& icon);
    TContentsImageList* GetImages() const noexcept { return m_images.get(); }
    TQzFileList* FileList() const noexcept { return m_fileList.get(); }
    const QStringList& GetParamStrings() const noexcept { return m_paramStrings; }
    void SetParamStrings(const QStringList& lines) { m_paramStrings = lines; }
    TQzParams* Params() const noexcept { return m_params.get(); }
    TQzParams* UserParams() const noexcept { return m_userParams.get(); }

    // The classes of nodes added through the root; nullptr: the catalog's defaults.
    const TClassInfo* GetDocumentClass() const noexcept { return m_documentClass; }
    void SetDocumentClass(const TClassInfo* nodeClass) { m_documentClass = nodeClass; }
    const TClassInfo* GetFolderClass() const noexcept { return m_folderClass; }
    void SetFolderClass(const TClassInfo* nodeClass) { m_folderClass = nodeClass; }
    const TClassInfo* GetModuleClass() const noexcept { return m_moduleClass; }
    void SetModuleClass(const TClassInfo* nodeClass) { m_moduleClass = nodeClass; }

    // A new folder under `parent` (nullptr: this root) of the folder class.
    TCustomQzContentNode* AddFolder(TCustomQzContentNode* parent, const QString& caption,
                                    const QString& hint);
    // A new document under `parent` (nullptr: this root) of `nodeClass` (nullptr: the document
    // class), with caption, hint and a copy of `params` when given. A parent that is a document
    // raises EQzTreeError "Class %s can't contain children!" with the parent's class name; a
    // class that is not a document class raises EQzTreeError.
    TCustomQzDocumentNode* AddDocumentNode(TCustomQzContentNode* parent, const TClassInfo* nodeClass,
                                           const QString& caption, const QString& hint,
                                           const TParams* params = nullptr);
    // The same with the module class, then the run mode.
    TCustomQzDocumentNode* AddModule(TCustomQzContentNode* parent, const QString& caption,
                                     const QString& hint, TDocumentRunMode runMode,
                                     const TParams* params = nullptr);

    // The first node below this root, in tree order, whose ID is `id`; nullptr when none (the
    // root's own ID is not matched).
    TCustomQzContentNode* GetNodeByID(const TGUID& id) const;
    // The captions from the top down to `node`, joined by "-"; with `all` false the walk stops at
    // this root, else it goes on to the top of the tree.
    QString GetFullNodeText(const TCustomQzContentNode* node, bool all) const;

    bool IsProtected() const override { return false; }

    // The content node's copy, then from a root its file list, help file, hint, icons,
    // parameter lines, Params, image list, UserParams, Visible and flag.
    void Assign(const TPersistent& source) override;

private:
    TCustomQzContentNode* AddNode(TCustomQzContentNode* parent, const TClassInfo& nodeClass);

    QString m_helpFile;
    QByteArray m_icons[2];
    TComponentPtr<TContentsImageList> m_images;
    std::unique_ptr<TQzFileList> m_fileList;
    QStringList m_paramStrings;
    std::unique_ptr<TQzParams> m_params;
    std::unique_ptr<TQzParams> m_userParams;
    const TClassInfo* m_documentClass = nullptr;
    const TClassInfo* m_folderClass = nullptr;
    const TClassInfo* m_moduleClass = nullptr;
};

// The root of a catalog file shown inside another catalog.
class TQzContentsFileNode : public TQzContentsRootNode {
    VORNA_PERSISTENT(TQzContentsFileNode)

    // Stored and copied; no behaviour of its own.
    const QString& GetAlias() const noexcept { return m_alias; }
    void SetAlias(const QString& alias) { m_alias = alias; }
    // The catalog file (the forms of the catalog lie in the folder of the same name).
    const QString& GetPath() const noexcept { return m_path; }
    void SetPath(const QString& path) { m_path = path; }
    const TGUID& GetCryptGUID() const noexcept { return m_cryptGUID; }
    void SetCryptGUID(const TGUID& guid) { m_cryptGUID = guid; }

    // True when no file exists at the path and the crypt GUID is null.
    bool IsProtected() const override;

    // The root's copy, then from a file root its strings and crypt GUID.
    void Assign(const TPersistent& source) override;

private:
    QString m_alias;
    QString m_path;
    TGUID m_cryptGUID;
};

class TCatalogEditRootNode : public TQzContentsRootNode {
    VORNA_PERSISTENT(TCatalogEditRootNode)
};
