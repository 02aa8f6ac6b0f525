#pragma once
// The catalog ("содержание"): the description of one business application as a tree of folders
// and documents (QzContentNodes.h) under a root that holds the application-wide properties
// (QzContentsRoot.h). The console shows and runs it, the editor edits it, the server keeps one per
// role and the installer ships it inside application packages.
//
// Catalog stream (SaveToStream / LoadFromStream), the one form in which a catalog travels:
//
//   header      the tree header through a filer writer: "QFTC" as a short string (06 04 'QFTC'),
//               then the version (0x40015) as a filer integer
//   L           32-bit little-endian length of the next part (raw)
//   properties  L bytes: DES of the properties record
//   body        to the end of the stream: DES of the LZH-packed tree body (QzTree.h)
//
// DES is TDESCipher's stream form (BlockCiphers.h): ECB over the whole part, the last block
// padded, its last byte the pad count. The key is the 16 bytes of DoGetCryptGUID's GUID in memory
// order: the catalog's crypt GUID, else the site key (ContentsKey.h), then OnGetCryptGUID may
// replace it. The body runs to the end of the stream, so a catalog stream is never followed by
// other data: bytes appended to one make it unreadable.
//
// Properties record, filer values in this order (read when the header version is):
//    1 inner signature "QDS"                 always
//    2 inner version 0x10000                 always
//    3 an integer, skipped                   below 0x40000 (never written)
//    4 root ID (16 raw bytes)                always
//    5-7 caption, hint, help file            always
//    8 ini-file script lines (one string, each line ended by CR LF)
//    9 reserved integer
//   10 application version (the bits of an unsigned 32-bit value)
//   11 parameter lines, 12 file list names (strings of lines)
//   13 one integer per file list name: its packed value (QzFileList.h)
//   14, 15 large and small icon: integer N, then N raw bytes (N = 0: no icon)
//   16 Params (collection)                   above 0x40001
//   17 image list (component stream)         above 0x4000A
//   18 UserParams (collection)               above 0x4000B
//   19 root Visible (Boolean)                above 0x40012
//   20 root flag (Boolean)                   above 0x40014
// Fields an older version lacks take their defaults.
//
// A stream that does not begin with the "QFTC" header is of the old format: DES of a whole tree
// stream (header and body, no properties record), whose header may read "QzContents",
// "QzUserReport", "QzDBModel" or "QFTC".
//
// Errors: a refused header signature (EQzTreeError of the tree base); an inner signature other
// than "QDS": EQzTreeError "Invalid Signature!"; an enciphered part that is empty or not whole
// blocks: "Ciphertext length is not a multiple of 8."; a wrong key: a pad count out of range,
// "Invalid Signature!" or a filer read error. Every length is checked against the bytes left; a
// part with bytes left over after its record raises EQzTreeError "Поток содержания повреждён: ...".
// After an error the catalog holds what was read before it; callers discard it.

#include "catalog/ContentsKey.h"
#include "catalog/QzContentNodes.h"
#include "catalog/QzContentsRoot.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

// Header versions at which fields joined the catalog stream (a field is read when the stream's
// version is above its mark).
namespace ContentsVersion {
inline constexpr quint32 Current = 0x40015;
inline constexpr quint32 SkippedInteger = 0x40000; // read below this one
inline constexpr quint32 Params = 0x40001;
inline constexpr quint32 ImageList = 0x4000A;
inline constexpr quint32 UserParams = 0x4000B;
inline constexpr quint32 ImageIndex = 0x4000C;
inline constexpr quint32 UpTime = 0x4000E;
inline constexpr quint32 RootVisible = 0x40012;
inline constexpr quint32 NodeFlag = 0x40013;
inline constexpr quint32 RootFlag = 0x40014;
} // namespace ContentsVersion

inline const QString ContentsSignature = QStringLiteral("QFTC");
inline const QString ContentsInternalSignature = QStringLiteral("QDS");
inline constexpr quint32 ContentsInternalVersion = 0x10000;

// Called with the catalog and the key chosen; may replace the key.
using TGetCryptGUIDEvent = std::function<void(TObject* sender, TGUID& guid)>;

class TCustomQzContents : public TQzTextTree {
    VORNA_PERSISTENT(TCustomQzContents)

    TCustomQzContents();
    // The same, with `cryptGUID` as the catalog's key.
    explicit TCustomQzContents(const TGUID& cryptGUID);
    ~TCustomQzContents() override;

    TQzContentsRootNode* GetRootNode() const;

    // The root's caption, hint, help file and ID.
    QString GetCaption() const;
    void SetCaption(const QString& caption);
    QString GetHint() const;
    void SetHint(const QString& hint);
    QString GetHelpFile() const;
    void SetHelpFile(const QString& helpFile);
    TGUID GetID() const;
    void SetID(const TGUID& id);
    const TQzFileList& GetFileList() const;
    void SetFileList(const TQzFileList& list); // a copy
    QStringList GetParamStrings() const;
    void SetParamStrings(const QStringList& lines);
    // The ini-file script lines the installer applies.
    const QStringList& GetIniFiles() const noexcept { return m_iniFiles; }
    void SetIniFiles(const QStringList& lines) { m_iniFiles = lines; }
    // 0 the large, 1 the small icon (the bytes of an icon file); other indexes answer an empty
    // icon or do nothing.
    QByteArray GetIcon(int index) const;
    void SetIcon(int index, const QByteArray& icon);

    // One byte per part, major in the top byte; 1.0.0.0 for a new catalog.
    quint32 GetAppVersion() const noexcept { return m_appVersion; }
    void SetAppVersion(quint32 version) { m_appVersion = version; }
    // Carried through the stream; no behaviour.
    qint32 GetReserved() const noexcept { return m_reserved; }
    void SetReserved(qint32 value) { m_reserved = value; }
    const QString& GetInternalSignature() const noexcept { return m_internalSignature; }
    quint32 GetInternalVersion() const noexcept { return m_internalVersion; }
    // Table forms look for their form files in the folder of the catalog file (QzContentsRoot.h).
    bool GetFormFolderSwitch() const noexcept { return m_formFolderSwitch; }
    void SetFormFolderSwitch(bool on) { m_formFolderSwitch = on; }

    // The catalog's own key; GUID_NULL: the site key.
    const TGUID& GetCryptGUID() const noexcept { return m_cryptGUID; }
    void SetCryptGUID(const TGUID& guid) { m_cryptGUID = guid; }
    TGetCryptGUIDEvent OnGetCryptGUID;

    // The classes the root adds when it has no class of its own.
    const TClassInfo& GetDefaultModuleClass() const noexcept { return *m_moduleClass; }
    void SetDefaultModuleClass(const TClassInfo& nodeClass);
    const TClassInfo& GetDefaultFolderClass() const noexcept { return *m_folderClass; }
    void SetDefaultFolderClass(const TClassInfo& nodeClass);
    const TClassInfo& GetDefaultDocumentClass() const noexcept { return *m_documentClass; }
    void SetDefaultDocumentClass(const TClassInfo& nodeClass);

    // Tree order over the nodes below the root (QzTree.h), typed.
    TCustomQzContentNode* GetFirst() const;
    TCustomQzContentNode* GetNext(const TCustomQzNode* node) const;
    TCustomQzContentNode* GetPrev(const TCustomQzNode* node) const;
    TCustomQzContentNode* GetLast() const;
    TCustomQzContentNode* GetFirstChild(const TCustomQzNode* node) const;
    TCustomQzContentNode* GetLastChild(const TCustomQzNode* node) const;
    TCustomQzContentNode* GetNextSibling(const TCustomQzNode* node) const;
    TCustomQzContentNode* GetPrevSibling(const TCustomQzNode* node) const;
    static bool IsFolderNode(const TCustomQzNode* node);
    static bool IsModuleNode(const TCustomQzNode* node);

    virtual TQzContentsType GetContentsType() const { return ctDefault; }

    // The nodes (the tree base's copy); from a catalog also its root (caption, hint, ID, help
    // file, icons, file list, parameter lines, Params, UserParams, pictures, Visible, flag), its
    // ini-file lines, reserved integer, application version, inner signature and inner version.
    // The crypt GUID is not copied.
    void Assign(const TPersistent& source) override;

    // "QzContents", "QzUserReport", "QzDBModel" and "QFTC".
    bool IsValidSignature(const QString& signature) const override;
    const TClassInfo& GetRootNodeClass() const override;
    void SaveToStream(QIODevice& stream) override;
    void LoadFromStream(QIODevice& stream) override;

    // Sets the header and inner signatures and versions of the stream about to be written.
    // A file list name with a line break (which would misread) raises EWriteError.
    virtual void CheckSaveToStream();
    virtual void WriteContentsProperties(TWriter& writer) const;
    virtual void ReadContentsProperties(TReader& reader, quint32 version);
    // The key of both enciphered parts (see the top of this file).
    virtual TGUID DoGetCryptGUID();
    // "QDS" only.
    virtual bool IsValidInternalSignature(const QString& signature) const;

    // Fields 14 and 15 of the properties record.
    static void WriteIcon(TWriter& writer, const QByteArray& icon);
    static QByteArray ReadIcon(TReader& reader);

private:
    // The keys to try when reading: the chosen one, then the built-in key when the chosen one is
    // a site key of this installation (catalogs written before it was set).
    std::vector<TGUID> ReadingKeys();
    void LoadOldFormat(QIODevice& stream, const std::vector<TGUID>& keys);
    void ReadProperties(const QByteArray& enciphered, const TGUID& key, quint32 version);
    void ReadBodyPart(const QByteArray& enciphered, const TGUID& key, quint32 version);
    void CheckContentNodes() const;

    TGUID m_cryptGUID;
    const TClassInfo* m_moduleClass;
    const TClassInfo* m_folderClass;
    const TClassInfo* m_documentClass;
    QStringList m_iniFiles;
    qint32 m_reserved = 0;
    quint32 m_appVersion = 0x01000000;
    QString m_internalSignature;
    quint32 m_internalVersion = 0;
    bool m_formFolderSwitch = false;
};

class TQzContents : public TCustomQzContents {
    VORNA_PERSISTENT(TQzContents)

    using TCustomQzContents::TCustomQzContents;
};

// "%d.%d.%d.%d" of the four bytes of `version`, the top byte first.
QString AppVersionToStr(quint32 version);
