#pragma once
// The nodes of a catalog: every node is a TCustomQzContentNode with a caption (the text of the
// tree base's text node), a hint, a GUID that is its identity (nodes refer to others by GUID
// only), a Visible switch, the time of its last change and a flag byte. Folders hold other
// nodes; documents name the module that runs them with their parameters; module nodes are plain
// documents whose kind follows from the module name; favourites point at a node of a catalog.
//
// Node kinds of other packages derive from these classes and register themselves by class name
// (RegisterNodeClass of QzTree.h) so that a catalog stream can create them.
//
// Records (WriteNode/ReadNode), after the text node's record of the tree base; the version is
// that of the catalog stream's header (QzContents.h):
//   content node  hint (string), ID (16 raw bytes), Visible (1 raw byte), UpTime (8 raw bytes,
//                 a double; above 0x4000E), flag (1 raw byte; above 0x40013)
//   document      module name (string), Params (collection), help reference (string),
//                 reserved, options and run mode (1 raw byte each), image index (4 raw bytes,
//                 signed; above 0x4000C)
//   favourite     target node GUID, target catalog GUID (16 raw bytes each), document type
//                 name (string)
// Folders and module nodes add nothing. Fields that an older version lacks keep their defaults.
//
// Interfaces: a node is its own IContentsDocument and IContentsVisibility. The references it
// hands out do not own it (the catalog owns its nodes).

#include <corelib/ConsoleIntf.h>
#include <corelib/QzParams.h>
#include <corelib/QzTree.h>

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

class TCustomQzContents;
class TQzContentsRootNode;

// Which of a node's children are shown.
class IContentsVisibility : public virtual IInterface {
public:
    static constexpr TGUID IID = TGUID::Parse("{CD95C91A-0C16-4340-A617-37E7B6018431}");

    virtual bool GetVisible() = 0;
    virtual void SetVisible(bool visible) = 0;
    virtual int GetVisibleCount() = 0;
    virtual TCustomQzNode* GetVisibleItem(int index) = 0;
    virtual void SetVisibleItem(int index, TCustomQzNode* node) = 0;
};

class TCustomQzContentNode : public TQzTextNode,
                             public virtual IContentsDocument,
                             public virtual IContentsVisibility {
    VORNA_PERSISTENT(TCustomQzContentNode)

    // A new GUID, Visible, UpTime 0, flag 0.
    TCustomQzContentNode();

    const TGUID& ID() const noexcept { return m_id; }
    void SetID(const TGUID& id) { m_id = id; }
    const QString& Hint() const noexcept { return m_hint; }
    void SetHint(const QString& hint) { m_hint = hint; }
    bool Visible() const noexcept { return m_visible; }
    // The date-time of the last change (days since 1899-12-30).
    double GetUpTime() const noexcept { return m_upTime; }
    void SetUpTime(double upTime) { m_upTime = upTime; }
    // Stored and copied; no behaviour of its own.
    std::uint8_t GetFlag() const noexcept { return m_flag; }
    void SetFlag(std::uint8_t flag) { m_flag = flag; }

    // The catalog the node lies in (nullptr outside one).
    TCustomQzContents* GetContents() const;
    // The first catalog root at or above the node: this node when it is one, else up through
    // the parents, a top-level node continuing at its tree's root; nullptr when none.
    TQzContentsRootNode* GetContentsRootNode() const;
    // The node of that GUID in the own catalog, else (when the console's catalog services are
    // there) in any catalog the console has loaded; nullptr when none has it.
    TCustomQzContentNode* FindNode(const TGUID& id) const;
    // Clears `list` and adds every other node of the own catalog that uses this one (whose
    // IsUsedByNode with this node answers true), in tree order.
    void GetDependedNodesList(std::vector<TCustomQzContentNode*>& list) const;

    // A non-owning reference to IContentsDocument (or its base ISimpleDocument) or
    // IContentsVisibility; nullptr for any other interface.
    virtual IInterfacePtr QueryInterface(const TGUID& iid);
    // The catalog root's answer (a root answers for itself).
    virtual bool IsProtected() const;
    // Whether this node refers to `node`; false here (kinds that refer to others answer).
    virtual bool IsUsedByNode(const TCustomQzContentNode* node) const;
    // Runs the node in the console and answers the running module; nothing here.
    virtual std::shared_ptr<IConsoleModule> RunNode();

    // ISimpleDocument, IContentsDocument
    TObject* GetObjectInstance() override { return this; }
    QString GetCaption() override { return GetText(); }
    QString GetHint() override { return m_hint; }
    QString GetID() override; // the braced GUID text
    bool GetReadOnly() override { return IsProtected(); }
    bool GetRunEnabled() override { return false; }
    bool GetCanContainChild() override { return false; }
    void Run() override { RunNode(); }

    // IContentsVisibility. GetVisibleCount: the children less those that offer the interface
    // and are hidden. GetVisibleItem: the child at that position among the visible ones;
    // EQzTreeError "Item index out of bounds!" outside 0..GetVisibleCount-1. SetVisibleItem does
    // nothing.
    bool GetVisible() override { return m_visible; }
    void SetVisible(bool visible) override { m_visible = visible; }
    int GetVisibleCount() override;
    TCustomQzNode* GetVisibleItem(int index) override;
    void SetVisibleItem(int, TCustomQzNode*) override {}

    // The text node's copy, then from a content node its hint, ID, Visible, UpTime and flag.
    void Assign(const TPersistent& source) override;
    void WriteNode(TWriter& writer) const override;
    void ReadNode(TReader& reader, quint32 version) override;

private:
    QString m_hint;
    TGUID m_id;
    bool m_visible = true;
    double m_upTime = 0;
    std::uint8_t m_flag = 0;
};

class TQzFolderNode : public TCustomQzContentNode {
    VORNA_PERSISTENT(TQzFolderNode)

    bool GetCanContainChild() override { return true; }
};

enum TCustomDocumentOption : std::uint8_t { cdoMultiInstance = 0x01, cdoAutoRun = 0x02 };
using TCustomDocumentOptions = std::uint8_t;

class TCustomQzDocumentNode : public TCustomQzContentNode {
    VORNA_PERSISTENT(TCustomQzDocumentNode)

    // Params of CreateParams, empty help reference, image index -1.
    TCustomQzDocumentNode();
    ~TCustomQzDocumentNode() override;

    virtual QString GetModuleName() const { return m_moduleName; }
    virtual void SetModuleName(const QString& name) { m_moduleName = name; }

    // The run parameters; SetParams copies.
    TQzParams* Params() const noexcept { return m_params; }
    void SetParams(const TParams& params);

    // "file:topic" or "file:number"; see GetHelpFile, GetHelpContext, GetTopicID.
    const QString& GetHelpReference() const noexcept { return m_helpReference; }
    void SetHelpReference(const QString& reference) { m_helpReference = reference; }
    // The trimmed text before the first ":" (empty without one), else the catalog's help file.
    QString GetHelpFile() const;
    // The text after the first ":" (all of it without one) as an integer; 0 when it is none.
    int GetHelpContext() const;
    // That same text when it is not an integer; else empty.
    QString GetTopicID() const;

    // Stored and copied; no behaviour.
    std::uint8_t GetReserved() const noexcept { return m_reserved; }
    void SetReserved(std::uint8_t value) { m_reserved = value; }
    TCustomDocumentOptions GetOptions() const noexcept { return m_options; }
    void SetOptions(TCustomDocumentOptions options) { m_options = options; }
    virtual bool GetAllowMultiInstance() const { return (m_options & cdoMultiInstance) != 0; }
    virtual void SetAllowMultiInstance(bool allow);
    // The stored byte is kept as read; a value that names no run mode reads as drmMDIChild.
    TDocumentRunMode GetRunMode() const;
    void SetRunMode(TDocumentRunMode mode) { m_runMode = std::uint8_t(mode); }
    std::uint8_t GetRunModeByte() const noexcept { return m_runMode; }
    void SetRunModeByte(std::uint8_t value) { m_runMode = value; }
    // -1: the picture of the document type; n >= 0: picture n of the catalog's image list.
    int GetImageIndex() const noexcept { return m_imageIndex; }
    void SetImageIndex(int index) { m_imageIndex = index; }

    // The position of the node's document type in ConsoleDocTypes(); -1 here (kinds answer).
    virtual int GetDocTypeIndex() const { return -1; }
    // The node's picture in the console's image list, where the catalog's pictures follow the
    // document-type pictures: GetDocTypeIndex() for an image index below 0 (and always for a
    // favourite), else ConsoleDocTypes().Count() + image index.
    virtual int GetImageListIndex() const;

    bool GetRunEnabled() override { return true; }
    // With the console: ContentsInterface's RunNode (this node, no parameters, default form
    // style, default parameter mode). nullptr outside the console.
    std::shared_ptr<IConsoleModule> RunNode() override;

    // The content node's copy, then from a document node its module name (through
    // SetModuleName), help reference, reserved byte, options, run mode, image index and a copy
    // of its Params.
    void Assign(const TPersistent& source) override;
    void WriteNode(TWriter& writer) const override;
    void ReadNode(TReader& reader, quint32 version) override;

protected:
    // The module name the record holds: GetModuleName here.
    virtual QString StoredModuleName() const { return GetModuleName(); }
    // The class of Params (GetParamsClass): TQzParams here. A kind that answers another class
    // calls RecreateParams in its own constructor.
    virtual std::unique_ptr<TQzParams> CreateParams();
    void RecreateParams();

private:
    QString m_moduleName;
    // The list of the base class is held in the node (catalogs hold thousands of documents, and
    // a list apart costs an allocation each); a kind's own class is held apart.
    TQzParams m_ownParams{this};
    std::unique_ptr<TQzParams> m_otherParams;
    TQzParams* m_params = &m_ownParams;
    QString m_helpReference;
    std::uint8_t m_reserved = 0;
    TCustomDocumentOptions m_options = 0;
    std::uint8_t m_runMode = drmMDIChild;
    int m_imageIndex = -1;
};

// A document whose kind follows from its module name: 4 (web module) for a name beginning
// "http://" or "ftp://" in any case; else the row of the table below whose text holds the
// lower-cased extension (dot included); else 0.
//   1 ".frf;.frp;"   2 ".cub;"   3 ".chart;"   4 ".htm;html;shtml;.swf;.xls;*.doc;.ppt;"
// The numbers are positions in the console's document types (0 default document, 1 report,
// 2 pivot cube, 3 chart, 4 web module).
class TQzModuleNode : public TCustomQzDocumentNode {
    VORNA_PERSISTENT(TQzModuleNode)

    void SetModuleName(const QString& name) override;
    int GetDocTypeIndex() const override { return m_docTypeIndex; }

private:
    int m_docTypeIndex = 0;
};

// A favourite: a link to node `GetNodeID` of catalog `GetContentsID`, shown with the picture of
// the document type named `GetDocTypeName`.
class TQzFavNode : public TCustomQzDocumentNode {
    VORNA_PERSISTENT(TQzFavNode)

    const TGUID& GetNodeID() const noexcept { return m_nodeID; }
    void SetNodeID(const TGUID& id) { m_nodeID = id; }
    const TGUID& GetContentsID() const noexcept { return m_contentsID; }
    void SetContentsID(const TGUID& id) { m_contentsID = id; }
    const QString& GetDocTypeName() const noexcept { return m_docTypeName; }
    void SetDocTypeName(const QString& name) { m_docTypeName = name; }

    // The position of the document type name in ConsoleDocTypes(), 0 when it is not there.
    int GetDocTypeIndex() const override;
    int GetImageListIndex() const override { return GetDocTypeIndex(); }

    // The document node's copy, then the two GUIDs and the type name of a favourite.
    void Assign(const TPersistent& source) override;
    void WriteNode(TWriter& writer) const override;
    void ReadNode(TReader& reader, quint32 version) override;

private:
    TGUID m_nodeID;
    TGUID m_contentsID;
    QString m_docTypeName;
};
