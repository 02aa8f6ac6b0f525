#pragma once
// Unit dmMDBrowser: the business module "MDBROWSER", one per session. It publishes one provider per
// table and view node of the server catalogs the session's user sees (named by the node's valid
// provider name), a journal provider "_" + that name for every table node that keeps journals,
// and "pvdMDPostings", the posting procedures of the nodes.
//
// What the server holds, not the client:
//   - Changes come as changed rows; the provider applies them with its own statements and bound
//     values, all rows of one apply in one transaction. A form saves its linked documents with
//     its own document: the owner data of the apply may hold [provider name, change packet]
//     pairs (at most 64), which the node's provider applies after its own rows, each by the
//     named node provider of this module on the same connection, in the same transaction. The node's record
//     rights (when it uses permissions) and its read-only option decide which kinds of change it takes.
//   - Identity: the parameters OWNER, USERNAME, USERHINT and USERRANGE of a node's query are the
//     session's user (and "@NAME" of these in its text); OWNER is "admin" for an administrator's
//     session (the node queries show every owner's rows then). Rows of a table with an OWNER column are
//     inserted under the session's user, and a user who is not an administrator changes and deletes only his
//     own.
//   - Journals: the journal provider shows the node's journals of the session's user (of every
//     user for an administrator) and takes new journals and their number and note; posting is
//     the procedure MD_PostJournal, which runs the node's posting procedures with bound values.
//   - A node whose "_AdminOnly_" or "_RunOwners_" refuse the session's user (MDRunRights.h) is
//     published, but every read and every change through its provider is refused.
//   - Two nodes that would publish the same provider name are refused: the first keeps the name,
//     the second is left out and logged.
//   - Database errors are never taken for success: no native error code is ignored (a duplicate
//     key is an error like any other).

#include <srvcore/QzDataModules.h>

#include <QString>
#include <map>
#include <memory>
#include <vector>

class TMDLibrary;
class TCustomQzContents;
class TMDTableNode;
class TCustomMDVisualNode;
class TQzADOConnection;
class TQzADODataSet;
class TQzProvider;
class TClientDataSet;
class TCustomADODataSet;

inline const QString MDPostingsProvider = QStringLiteral("pvdMDPostings");
inline const QString MDPostJournalProc = QStringLiteral("MD_PostJournal");
// The journal commands of the browser (MDJournalCommands.cpp): each takes NODE (the table node's
// GUID text) and changes the rows and journals of that node in one transaction, rows addressed by
// the node's key field and only those the node's query shows the session.
//   MD_AddToJournal  ID (a journal of the node, empty: a new one with DOCNO, DOCNAME), OLDID (the
//                    journal shown, the null GUID: new rows), KEYS (the key values of the rows to
//                    move, one a line), OWNER (the rows' and a new journal's owner), POST (1: post
//                    the journal too), LINEID; answers the journal's ID in ID.
//   MD_CancelJournal ID: its rows return to new rows and the journal goes.
//   MD_DeleteJournal ID: its rows and the journal go.
//   MD_AssignOwner   USER (the new owner), ID (the journal shown), KEYS, SELECTED (1: the rows
//                    also leave their journal; 0: the journal shown gets the owner too).
// Refusals answer the browser's own texts ("Этот Журнал учтен. ...", "Невозможно добавить
// записи в журнал ...").
inline const QString MDAddToJournalProc = QStringLiteral("MD_AddToJournal");
inline const QString MDCancelJournalProc = QStringLiteral("MD_CancelJournal");
inline const QString MDDeleteJournalProc = QStringLiteral("MD_DeleteJournal");
inline const QString MDAssignOwnerProc = QStringLiteral("MD_AssignOwner");
// MD_RepostJournal ID: undoes the posting of a posted journal and posts it again, in one
// transaction (a failure leaves it posted as it was).
inline const QString MDRepostJournalProc = QStringLiteral("MD_RepostJournal");

// A posting procedure of a table node.
struct TMDPostSource {
    QString SrcID;       // the table node's GUID text
    QString TagID;       // the target table node of the derived journal (the null GUID text: none)
    QString CommandText; // the procedure node's SQL text
    QString Name;        // its caption
    int Position = 0;    // among the node's procedure links, from 0
    int Mode = 0;        // 0 run when posting, 1 when posting is undone
};

struct TMDJournalRow;
class TSqlConnection;

class TdmdMDBrowser : public TQzDataModule {
    VORNA_PERSISTENT(TdmdMDBrowser)

    explicit TdmdMDBrowser(std::shared_ptr<TMDLibrary> library = nullptr, bool isAdmin = false);
    ~TdmdMDBrowser() override;

    // Builds the providers from the catalogs the session's user sees (after SetUserInfo).
    void PrepareMDBrowser();
    // Builds the providers of one catalog's table and view nodes and collects their posting
    // procedures.
    void CreateFromTree(TCustomQzContents& catalog);

    bool SessionIsAdmin() const noexcept { return m_isAdmin; }
    const std::vector<TMDPostSource>& PostSources() const noexcept { return m_postSources; }

private:
    struct TNodeData;
    struct TCatalogConnections;

    void CreateNodeProvider(TCustomMDVisualNode& node, TCatalogConnections& connections);
    void CreateJournalProvider(TMDTableNode& node, TNodeData& data);
    void CollectPostSources(TMDTableNode& node);
    bool NameIsFree(const QString& name, const TCustomMDVisualNode& node) const;
    TQzADOConnection* ConnectionFor(const QString& section, TCatalogConnections& connections);

    void DataSetBeforeOpen(TCustomADODataSet& dataSet, bool journal);
    // The session's identity under the names node queries use: OWNER, USERNAME, USERHINT, USERRANGE.
    void IdentityValues(TParams& values) const;
    void CheckOwnerRule(const TNodeData& data, QStringList& sql, TParams& params) const;
    // Refuses a new or changed row that leaves empty a field the database requires, or a text
    // key: the server stores no such row whatever client sent it.
    void CheckRequiredValues(const TNodeData& data, const QStringList& sql, const TParams& params) const;
    // Throws where the node's own "_AdminOnly_" or "_RunOwners_" refuse the session's user.
    void CheckRunRight(const TNodeData& data) const;
    void FillPostings(const QString& nodeID);
    // MD_PostJournal, in the steps below.
    void PostJournal(TParams& params, bool& result, Variant& ownerData);
    // The session's table node holding the journal, nullptr where none does.
    TNodeData* FindJournalNode(const QString& journalID);
    // Throws where the session may not post (or undo the posting of) the journal.
    void CheckMayPost(const TNodeData& data, const TMDJournalRow& journal, bool post) const;
    // The node's posting procedures of the action, with the journal's values bound.
    void RunPostSources(TSqlConnection& connection, const TNodeData& data, const QString& journalID,
                        const TMDJournalRow& journal, bool post, const Variant& lineID);
    // The posting steps of MD_PostJournal inside the caller's transaction.
    void PostInTransaction(TSqlConnection& connection, const TNodeData& data, const QString& journalID,
                           bool post, const Variant& lineID);

    // ---- the journal commands (MDJournalCommands.cpp) ----
    void AddJournalProcedures();
    // The session's table node with journals of that GUID text; throws where there is none.
    TNodeData& JournalNode(const TParams& params) const;
    // The key values among `sentKeys` (one a line) that the node's query shows the session among
    // the rows of journal `postID` (of the session's user only with `ownRowsOnly`); `hasOwner`
    // tells whether the rows have an OWNER column.
    std::vector<Variant> ShownKeys(TNodeData& data, const QString& postID, const QString& sentKeys,
                                   bool ownRowsOnly, bool& hasOwner);
    void AddToJournal(TParams& params);
    void RemoveJournal(TParams& params, bool deleteRows);
    void AssignOwner(TParams& params);
    void RepostJournal(TParams& params);

    std::shared_ptr<TMDLibrary> m_library;
    bool m_isAdmin = false;
    std::shared_ptr<TQzADOConnection> m_qzDB;
    std::vector<std::shared_ptr<TQzADOConnection>> m_connections; // the extra ones, per catalog
    std::vector<std::shared_ptr<TQzADODataSet>> m_dataSets;
    std::vector<std::unique_ptr<TNodeData>> m_nodes;
    std::map<QString, TNodeData*> m_tableNodes; // table nodes with journals, by upper-case GUID text
    std::vector<TMDPostSource> m_postSources;   // in SRC_ID, POSITION order once prepared
    std::unique_ptr<TClientDataSet> m_postings;
    std::vector<TQzProvider*> m_providers; // owned by the module as its components
};
