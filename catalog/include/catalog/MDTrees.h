#pragma once
// Unit MDTrees: the forms-and-queries documents of a catalog — database forms described without
// code. A table form over one table (TMDTableNode), a query over several (TMDViewNode), an
// insert procedure (TMDInsertNode), an assignment (TMDAssignNode), an external procedure
// (TMDExtProcNode) and an external view (TMDExternalViewNode). The runner shows them, the
// server module builds providers and datasets from them, the editor edits them.
//
// SQL texts, conditions, joins and results carried by these nodes are stored data: nothing here
// runs them.
//
// Records, after the document record (QzContentNodes.h), in class order; a blob is a 2-byte
// little-endian length n and n raw bytes (QzContents.h has the version marks; "> v" means read
// when the stream's version is above v):
//   TCustomMDDocumentNode  command text (string)
//   TMDSimpleProviderNode  provider name (string), use as source (1 byte)
//   TMDProviderNode        protected SQL kinds (1 byte), linked items (collection),
//                          DB connection (string, > 0x40004), data module reference (2 bytes
//                          signed, > 0x40004), provider text (string, > 0x40005)
//   TCustomMDVisualNode    links bar (1 byte, > 0x40004), group fields (string, > 0x40009),
//                          grid colours (blob, > 0x40011)
//   TMDTableNode           strings 0-7 (below 0x40006: 0-6, the provider text, 7), string 8
//                          (> 0x40007), columns (collection), use options, user rights (1 byte
//                          each), import source (GUID), import bind map (string, > 0x40010),
//                          view style (1 byte), pages style (1 byte, > 0x4000F), table options
//                          (1 byte; below 0x40009 bit 3 is cleared), conditions (blob), update
//                          and delete conditions (blobs, > 0x4000D), linked procedures
//                          (collection), navigator GUID (> 0x40002), when that GUID is not
//                          null its bind map lines and text (strings, > 0x40003; at 0x40003
//                          two strings A and B: a bind map line "B=A" when B is not blank),
//                          copy source (GUID, > 0x40006), copy field map lines (string, > 0x40006)
//   TMDViewNode            view flag (1 byte), joins, results, conditions (blobs; below 0x40001
//                          each length is a filer integer), view columns (collection)
//   TMDInsertNode          insert flag (1 byte), joins, results, conditions (blobs as the view
//                          node's), an old value skipped (below 0x40005), target table (GUID),
//                          insert options (1 byte, > 0x40000)
//   TMDAssignNode          first and second node (GUIDs)
//   TMDExtProcNode         procedure text (string)
//   TMDExternalViewNode    external view text (string)
// Writers always write the current layout. A blob over 65535 bytes is refused when writing
// (NodeRecords.h): its length field holds 16 bits.

#include "catalog/MDColumns.h"
#include "catalog/MDLinkedItems.h"
#include "catalog/MDTableNavigator.h"
#include "catalog/QzContentNodes.h"

#include <corelib/ConsoleIntf.h>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

enum TMDDocType { mdtTable, mdtView, mdtInsert, mdtExtProc, mdtAssign, mdtExternalView };
// A set of document types: bit (1 << type).
using TMDDocTypes = std::uint8_t;
inline constexpr TMDDocTypes MDDocTypeBit(TMDDocType type) {
    return TMDDocTypes(1u << type);
}

enum TProtectSQLKind : std::uint8_t {
    pskCommandText = 0x01,
    pskInsert = 0x02,
    pskUpdate = 0x04,
    pskDelete = 0x08
};
using TProtectSQLKinds = std::uint8_t;
enum TLinksNavStyle : std::uint8_t { lnsNone, lnsLeft, lnsRight };
enum TUseOption : std::uint8_t { useAsDictionary = 0x01, usePostings = 0x02, usePermissions = 0x04 };
using TUseOptions = std::uint8_t;
enum TUserRight : std::uint8_t {
    urtEdit = 0x01,
    urtInsert = 0x02,
    urtDelete = 0x04,
    urtPost = 0x08,
    urtUndoPost = 0x10
};
using TUserRights = std::uint8_t;
inline constexpr TUserRights AllUserRights = 0x1F;
enum TMDTableNodePagesStyle : std::uint8_t { tpsTop, tpsBottom, tpsLeft, tpsRight };
enum TMDTableNodeOption : std::uint8_t {
    tnoDisableGridEdit = 0x01,
    tnoReadOnly = 0x02,
    tnoCustomForm = 0x04,
    tnoShowHeader = 0x08,
    tnoNavPages = 0x10,
    tnoCopyToRecMode = 0x20,
    tnoRefreshAfterSave = 0x40
};
using TMDTableNodeOptions = std::uint8_t;
enum TMDInsertNodeOption : std::uint8_t { inoSilentMode = 0x01 };
using TMDInsertNodeOptions = std::uint8_t;

// Versions of the catalog stream at which fields of these records joined (read when above).
namespace MDVersion {
inline constexpr quint32 InsertOptions = 0x40000;
inline constexpr quint32 RawBlobLength = 0x40001; // below: a filer integer
inline constexpr quint32 NavigatorNode = 0x40002;
inline constexpr quint32 NavigatorText = 0x40003;
inline constexpr quint32 ConnectionAndModule = 0x40004;
inline constexpr quint32 ProviderText = 0x40005;       // also: the insert node's old value below it
inline constexpr quint32 TableStringsLayout = 0x40006; // below: the provider text among them
inline constexpr quint32 CopySource = 0x40006;
inline constexpr quint32 TableString8 = 0x40007;
inline constexpr quint32 GroupFields = 0x40009; // also: tnoShowHeader kept from here
inline constexpr quint32 DeleteUpdateConditions = 0x4000D;
inline constexpr quint32 PagesStyle = 0x4000F;
inline constexpr quint32 ImportBindMap = 0x40010;
inline constexpr quint32 GridColors = 0x40011;
} // namespace MDVersion

// "Unknown metadata document class %s".
VORNA_EXCEPTION(EMDTreeError, Exception)

class TCustomMDDocumentNode : public TCustomQzDocumentNode {
    VORNA_PERSISTENT(TCustomMDDocumentNode)

    // The SQL text of the node's server dataset (stored, never run here).
    const QString& CommandText() const noexcept { return m_commandText; }
    void SetCommandText(const QString& text) { m_commandText = text; }

    // The node's own ID as braced GUID text, so that the runner finds the node by it.
    QString GetModuleName() const override;
    // The event-handler script of the node's windows, relative to the Units folder. It is kept
    // in the document's stored module name, which the ID stands in for when asked.
    QString ScriptFile() const { return TCustomQzDocumentNode::GetModuleName(); }
    void SetScriptFile(const QString& fileName) { SetModuleName(fileName); }
    // The type of the exact class; EMDTreeError "Unknown metadata document class %s" for any
    // other class.
    TMDDocType GetMDDocType() const;
    // From the position of "mdtTable" in ConsoleDocTypes: table +0, view +1, insert and external
    // procedure +2, external view +3; an assignment answers 0.
    int GetDocTypeIndex() const override;

    void Assign(const TPersistent& source) override;
    void WriteNode(TWriter& writer) const override;
    void ReadNode(TReader& reader, quint32 version) override;

protected:
    // The script file the node names; its ID where it names none (as catalogs hold it).
    QString StoredModuleName() const override;

private:
    QString m_commandText;
};

// The class of a document type; nullptr for other values.
const TClassInfo* GetClassByMDDocType(int type);
// An identifier made of a text: Latin letters, digits and "_" kept, Cyrillic letters
// transliterated (upper and lower case kept), a space as "_", anything else as "X".
QString GetValidName(const QString& text);

class TMDSimpleProviderNode : public TCustomMDDocumentNode, public virtual IDbSourceItem {
    VORNA_PERSISTENT(TMDSimpleProviderNode)

    const QString& ProviderName() const noexcept { return m_providerName; }
    void SetProviderName(const QString& name) { m_providerName = name; }
    void SetUseAsSource(bool value) { m_useAsSource = value; }

    // IDbSourceItem: "MDBROWSER", the stored flag, the caption, Params, and GetValidName of the
    // provider name ("pvd" when it is empty).
    QString GetBusinessModule() override;
    bool GetUseAsSource() override { return m_useAsSource; }
    using TCustomQzDocumentNode::GetText;
    QString GetText() override { return TCustomQzDocumentNode::GetText(); }
    TQzParams* GetDbSrcParams() override { return Params(); }
    QString GetValidProviderName() override;

    // IDbSourceItem besides the content node's interfaces.
    IInterfacePtr QueryInterface(const TGUID& iid) override;

    void Assign(const TPersistent& source) override;
    void WriteNode(TWriter& writer) const override;
    void ReadNode(TReader& reader, quint32 version) override;

private:
    QString m_providerName;
    bool m_useAsSource = false;
};

class TMDProviderNode : public TMDSimpleProviderNode {
    VORNA_PERSISTENT(TMDProviderNode)

    TMDProviderNode();
    ~TMDProviderNode() override;

    TProtectSQLKinds ProtectSQLKinds() const noexcept { return m_protectKinds; }
    void SetProtectSQLKinds(TProtectSQLKinds kinds) { m_protectKinds = kinds; }
    bool GetProtectCommandText() const { return (m_protectKinds & pskCommandText) != 0; }
    void SetProtectCommandText(bool value);
    TMDLinkedItems* LinkedItems() const noexcept { return m_linkedItems.get(); }
    void SetLinkedItems(const TMDLinkedItems& items) { m_linkedItems->Assign(items); }
    const QString& DBConnection() const noexcept { return m_dbConnection; }
    void SetDBConnection(const QString& name) { m_dbConnection = name; }
    qint16 DataModuleRef() const noexcept { return m_dataModuleRef; }
    void SetDataModuleRef(qint16 value) { m_dataModuleRef = value; }
    const QString& ProviderText() const noexcept { return m_providerText; }
    void SetProviderText(const QString& text) { m_providerText = text; }

    // The DB connection name when it is not blank; else the text of the catalog root's
    // parameter "pQzDB" when there is one; else empty.
    QString GetDbConnection() const;
    // True when one of the linked items names `node`.
    bool IsUsedByNode(const TCustomQzContentNode* node) const override;

    void Assign(const TPersistent& source) override;
    void WriteNode(TWriter& writer) const override;
    void ReadNode(TReader& reader, quint32 version) override;

protected:
    // The provider text is written by the table node among its strings in the oldest layout.
    void ReadProviderText(TReader& reader) { m_providerText = reader.ReadString(); }

private:
    TProtectSQLKinds m_protectKinds = 0;
    std::unique_ptr<TMDLinkedItems> m_linkedItems;
    QString m_dbConnection;
    qint16 m_dataModuleRef = 0;
    QString m_providerText;
};

// A node shown in a window: links bar, grouping and grid colours.
class TCustomMDVisualNode : public TMDProviderNode {
    VORNA_PERSISTENT(TCustomMDVisualNode)

    TLinksNavStyle LinksBar() const noexcept { return m_linksBar; }
    void SetLinksBar(TLinksNavStyle style) { m_linksBar = style; }
    // Comma-separated field names grouped in the grid.
    const QString& GroupFields() const noexcept { return m_groupFields; }
    void SetGroupFields(const QString& fields) { m_groupFields = fields; }
    const QByteArray& GridColors() const noexcept { return m_gridColors; }
    void SetGridColors(const QByteArray& data) { m_gridColors = data; }

    // Service items: the linked items not shown on the form whose target exists.
    int GetServiceItemCount() const;
    TMDLinkedItem* GetServiceItems(int index) const; // nullptr past the end
    // The same, with the service items of the visual nodes linked on the form (one level).
    int GetAllServiceItemCount() const;
    TMDLinkedItem* GetAllServiceItems(int index) const;

    void Assign(const TPersistent& source) override;
    void WriteNode(TWriter& writer) const override;
    void ReadNode(TReader& reader, quint32 version) override;

private:
    std::vector<TMDLinkedItem*> AllServiceItems() const;

    TLinksNavStyle m_linksBar = lnsNone;
    QString m_groupFields;
    QByteArray m_gridColors;
};

// Indexes of the table strings.
enum TMDTableString {
    tsDBTable,
    tsPartition,
    tsKeyField,
    tsSecondField,
    tsInsertSQL,
    tsUpdateSQL,
    tsDeleteSQL,
    tsCaptionExpr,
    tsString8
};
inline constexpr int MDTableStringCount = 9;
inline constexpr int MDTableBoolCount = 4;

class TMDTableNode : public TCustomMDVisualNode {
    VORNA_PERSISTENT(TMDTableNode)

    TMDTableNode();
    ~TMDTableNode() override;

    QString GetStrProp(int index) const;
    void SetStrProp(int index, const QString& value);
    // Run-time switches: neither stored nor copied.
    bool GetBoolValue(int index) const;
    void SetBoolValue(int index, bool value);

    TMDColumns* Columns() const noexcept { return m_columns.get(); }
    void SetColumns(const TMDColumns& columns) { m_columns->Assign(columns); }
    TLinkedProcItems* LinkedProcs() const noexcept { return m_linkedProcs.get(); }
    void SetLinkedProcs(const TLinkedProcItems& items) { m_linkedProcs->Assign(items); }
    TMDTableNavigator* Navigator() const noexcept { return m_navigator.get(); }
    void SetNavigator(const TMDTableNavigator& navigator) { navigator.AssignTo(*m_navigator); }

    TUseOptions UseOptions() const noexcept { return m_useOptions; }
    void SetUseOptions(TUseOptions options) { m_useOptions = options; }
    TUserRights UserRights() const noexcept { return m_userRights; }
    void SetUserRights(TUserRights rights) { m_userRights = rights; }
    const TGUID& ImportSource() const noexcept { return m_importSource; }
    void SetImportSource(const TGUID& id) { m_importSource = id; }
    const QString& ImportBindMap() const noexcept { return m_importBindMap; }
    void SetImportBindMap(const QString& commaText) { m_importBindMap = commaText; }
    TMDTableNodeViewStyle ViewStyle() const noexcept { return m_viewStyle; }
    void SetViewStyle(TMDTableNodeViewStyle style) { m_viewStyle = style; }
    TMDTableNodePagesStyle PagesStyle() const noexcept { return m_pagesStyle; }
    void SetPagesStyle(TMDTableNodePagesStyle style) { m_pagesStyle = style; }
    TMDTableNodeOptions TableOptions() const noexcept { return m_tableOptions; }
    void SetTableOptions(TMDTableNodeOptions options) { m_tableOptions = options; }
    const QByteArray& ConditionsData() const noexcept { return m_conditions; }
    void SetConditionsData(const QByteArray& data) { m_conditions = data; }
    const QByteArray& UpdConditionsData() const noexcept { return m_updConditions; }
    void SetUpdConditionsData(const QByteArray& data) { m_updConditions = data; }
    const QByteArray& DelConditionsData() const noexcept { return m_delConditions; }
    void SetDelConditionsData(const QByteArray& data) { m_delConditions = data; }
    const TGUID& CopySource() const noexcept { return m_copySource; }
    void SetCopySource(const TGUID& id) { m_copySource = id; }
    TStrings* CopyFieldMap() const noexcept { return m_copyFieldMap.get(); }

    // The custom form file "{ID}.dfm": in the folder of the catalog file when the catalog's
    // form-folder switch is on and the file is there; else in common folder 21 under the
    // catalog's braced ID; empty outside a catalog.
    QString GetFormFileName() const;
    // The provider test; or a column's lookup table, custom editor or details link; or the
    // import source; or, with postings, a linked procedure.
    bool IsUsedByNode(const TCustomQzContentNode* node) const override;

    void Assign(const TPersistent& source) override;
    void WriteNode(TWriter& writer) const override;
    void ReadNode(TReader& reader, quint32 version) override;

private:
    QString m_strings[MDTableStringCount];
    bool m_bools[MDTableBoolCount] = {};
    std::unique_ptr<TMDColumns> m_columns;
    TUseOptions m_useOptions = 0;
    TUserRights m_userRights = AllUserRights;
    TGUID m_importSource;
    QString m_importBindMap;
    TMDTableNodeViewStyle m_viewStyle = tvsNormal;
    TMDTableNodePagesStyle m_pagesStyle = tpsTop;
    TMDTableNodeOptions m_tableOptions = 0;
    QByteArray m_conditions;
    QByteArray m_updConditions;
    QByteArray m_delConditions;
    std::unique_ptr<TLinkedProcItems> m_linkedProcs;
    std::unique_ptr<TMDTableNavigator> m_navigator;
    TGUID m_copySource;
    std::unique_ptr<TStringList> m_copyFieldMap;
};

// Joins, results and conditions of a query or an insert procedure.
struct TMDQueryData {
    quint8 flag = 0;
    QByteArray joins;
    QByteArray results;
    QByteArray conditions;
};

class TMDViewNode : public TCustomMDVisualNode {
    VORNA_PERSISTENT(TMDViewNode)

    TMDViewNode();
    ~TMDViewNode() override;

    quint8 ViewFlag() const noexcept { return m_data.flag; }
    void SetViewFlag(quint8 flag) { m_data.flag = flag; }
    const QByteArray& JoinsData() const noexcept { return m_data.joins; }
    void SetJoinsData(const QByteArray& data) { m_data.joins = data; }
    const QByteArray& ResultsData() const noexcept { return m_data.results; }
    void SetResultsData(const QByteArray& data) { m_data.results = data; }
    const QByteArray& ConditionsData() const noexcept { return m_data.conditions; }
    void SetConditionsData(const QByteArray& data) { m_data.conditions = data; }
    TMDViewColumns* Columns() const noexcept { return m_columns.get(); }
    void SetColumns(const TMDViewColumns& columns) { m_columns->Assign(columns); }

    void Assign(const TPersistent& source) override;
    void WriteNode(TWriter& writer) const override;
    void ReadNode(TReader& reader, quint32 version) override;

private:
    TMDQueryData m_data;
    std::unique_ptr<TMDViewColumns> m_columns;
};

class TMDInsertNode : public TMDProviderNode {
    VORNA_PERSISTENT(TMDInsertNode)

    quint8 InsertFlag() const noexcept { return m_data.flag; }
    void SetInsertFlag(quint8 flag) { m_data.flag = flag; }
    const QByteArray& JoinsData() const noexcept { return m_data.joins; }
    void SetJoinsData(const QByteArray& data) { m_data.joins = data; }
    const QByteArray& ResultsData() const noexcept { return m_data.results; }
    void SetResultsData(const QByteArray& data) { m_data.results = data; }
    const QByteArray& ConditionsData() const noexcept { return m_data.conditions; }
    void SetConditionsData(const QByteArray& data) { m_data.conditions = data; }
    const TGUID& TargetTable() const noexcept { return m_targetTable; }
    void SetTargetTable(const TGUID& id) { m_targetTable = id; }
    TMDInsertNodeOptions InsertOptions() const noexcept { return m_insertOptions; }
    void SetInsertOptions(TMDInsertNodeOptions options) { m_insertOptions = options; }

    void Assign(const TPersistent& source) override;
    void WriteNode(TWriter& writer) const override;
    void ReadNode(TReader& reader, quint32 version) override;

private:
    TMDQueryData m_data;
    TGUID m_targetTable;
    TMDInsertNodeOptions m_insertOptions = 0;
};

class TMDAssignNode : public TCustomMDDocumentNode {
    VORNA_PERSISTENT(TMDAssignNode)

    const TGUID& FirstNode() const noexcept { return m_first; }
    void SetFirstNode(const TGUID& id) { m_first = id; }
    const TGUID& SecondNode() const noexcept { return m_second; }
    void SetSecondNode(const TGUID& id) { m_second = id; }

    void Assign(const TPersistent& source) override;
    void WriteNode(TWriter& writer) const override;
    void ReadNode(TReader& reader, quint32 version) override;

private:
    TGUID m_first;
    TGUID m_second;
};

class TMDExtProcNode : public TCustomMDDocumentNode {
    VORNA_PERSISTENT(TMDExtProcNode)

    const QString& ProcedureText() const noexcept { return m_text; }
    void SetProcedureText(const QString& text) { m_text = text; }

    void Assign(const TPersistent& source) override;
    void WriteNode(TWriter& writer) const override;
    void ReadNode(TReader& reader, quint32 version) override;

private:
    QString m_text;
};

class TMDExternalViewNode : public TMDSimpleProviderNode {
    VORNA_PERSISTENT(TMDExternalViewNode)

    const QString& ExternalViewText() const noexcept { return m_text; }
    void SetExternalViewText(const QString& text) { m_text = text; }

    void Assign(const TPersistent& source) override;
    void WriteNode(TWriter& writer) const override;
    void ReadNode(TReader& reader, quint32 version) override;

private:
    QString m_text;
};

// Lists of the forms-and-queries nodes of one catalog.
class TMDHelper {
public:
    explicit TMDHelper(TCustomQzContents* contents) : m_contents(contents) {}

    // Clears `list` and adds caption and node of every table node used as a dictionary below
    // `start` (nullptr: the root).
    void GetDictionaries(TStrings& list, TCustomQzNode* start = nullptr) const;
    // Clears `list` and adds caption and node of every forms-and-queries node below `start`
    // whose document type is in `types`.
    void GetNodesList(TStrings& list, TMDDocTypes types, TCustomQzNode* start = nullptr) const;

private:
    TCustomQzContents* m_contents;
};

// Brackets and value clauses of generated SQL by dialect mode: "[" and "]" in modes 0 and 1,
// none above; "VALUES (" ... ")" in mode 2, "SELECT" otherwise.
class TSQLSyntaxParams {
public:
    TSQLSyntaxParams() = default;
    explicit TSQLSyntaxParams(TCustomMDDocumentNode* node) : m_node(node) {}

    int Mode() const noexcept { return m_mode; }
    void SetMode(int mode) { m_mode = mode; }
    TCustomMDDocumentNode* Node() const noexcept { return m_node; }

    QString GetOpenBracket() const;
    QString GetCloseBracket() const;
    QString GetValuesOpen() const;
    QString GetValuesClose() const;
    QString IncludeBrackets(const QString& name) const;

private:
    TCustomMDDocumentNode* m_node = nullptr;
    int m_mode = 0;
};

// Captions of the document types by TMDDocType.
extern const QStringList cMDTypeCaptions;
// Captions by ordinal of TMDTableNodeViewStyle and TMDTableNodePagesStyle.
extern const QStringList cMDTableNodeViewStyleDesc;
extern const QStringList cMDTableNodePagesStyleDesc;
