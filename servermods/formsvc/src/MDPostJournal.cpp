// Posting a journal on the server: the journal's status and the node's posting procedures change
// together in one transaction, with every value bound.

#include "formsvc/dmMDBrowser.h"

#include "MDLibrary.h"
#include "MDNodeData.h"
#include "formsvc/MDProvidersUtils.h"

#include <adokit/QzADODataSet.h>
#include <catalog/MDTrees.h>
#include <corelib/GuidForms.h>
#include <dataset/DBErrors.h>
#include <sqldb/SqlStatement.h>
#include <sqldb/SqlTransaction.h>
#include <variant/ExceptionText.h>
#include <variant/SysUtils.h>

#include <QDateTime>

namespace {

QString Q(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// The stored procedure texts write the journal and the row in quotes ("':POSTID'"); they are
// values, so they become placeholders.
QString UnquoteMacros(QString text) {
    // Inside quotes a name is plain text to SQL and could not be bound, so the quotes go with the
    // macro. For example, "values (':PostId', ':LINEID')" becomes "values (:POSTID, :LINEID)": the
    // match ignores case and the result takes the upper-case spelling. A name already written
    // without quotes is left as it is.
    for (const char* name : {"POSTID", "LINEID"}) {
        const QString macro = QStringLiteral("':") + QLatin1String(name) + u'\'';
        text.replace(macro, QStringLiteral(":") + QLatin1String(name), Qt::CaseInsensitive);
    }
    return text;
}

void RunText(TSqlConnection& connection, const QString& text, const TParams& values) {
    // The text may hold several statements. They run one by one in their written order, and
    // MDExecuteBound picks from the shared values the ones a statement names. An exception from
    // one statement keeps the later ones from running.
    for (const QString& statement : MDSplitStatements(text))
        MDExecuteBound(connection, statement, values);
}

void AddString(TParams& params, const QString& name, const QString& value) {
    params.CreateParam(TFieldType::ftString, name, TParamType::ptInput)->SetAsString(value);
}

} // namespace

// A journal's row as posting reads it, inside the posting's transaction.
struct TMDJournalRow {
    // CheckMayPost reads 1 as posted and any other number as not posted.
    int Status = 0;
    QString Parent; // the journal it was derived from
    // Compared letter for letter with the session's user name, so a difference in case makes it
    // another owner.
    QString Owner;
    QString DocNo;
    QString DocName;
};

namespace {

TMDJournalRow ReadJournal(TSqlConnection& connection, const QString& journalID) {
    TSqlStatement journal(connection, QStringLiteral("select POSTSTATUS, PARENT_ID, OWNER, DOCNO, DOCNAME "
                                                     "from MDDOCS where ID = :ID"));
    journal.SetParam(QStringLiteral("ID"), Variant(journalID));
    journal.Open();
    // FindJournalNode has seen the row before the transaction began, but it may have been deleted
    // since, so its absence is checked again here.
    if (!journal.Next()) throw EDatabaseError(Q("Журнал %1 не найден").arg(journalID));
    // The values fill TMDJournalRow by position: the columns of the select and the fields of the
    // struct must keep the same order.
    return {journal.Value(0).ToInt(), VarToStr(journal.Value(1)), VarToStr(journal.Value(2)),
            VarToStr(journal.Value(3)), VarToStr(journal.Value(4))};
}

// The update does not look at the old status. PostInTransaction therefore calls CheckMayPost
// first, which refuses to post twice or to undo what is not posted.
void SetPostStatus(TSqlConnection& connection, const QString& journalID, bool post) {
    TParams update;
    update.CreateParam(TFieldType::ftInteger, QStringLiteral("S"), TParamType::ptInput)->SetAsInteger(post ? 1 : 0);
    AddString(update, QStringLiteral("ID"), journalID);
    MDExecuteBound(connection, QStringLiteral("update MDDOCS set POSTSTATUS = :S where ID = :ID"), update);
}

// The posted journal derived from `journal` in the target node `tag`: its new ID.
QString InsertDerivedJournal(TSqlConnection& connection, const QString& journalID, const TMDJournalRow& journal,
                             const QString& tag, const QString& owner) {
    // The ID is made here and not by the database, so that it can be handed back and bound as
    // :MDDOC in the procedure that fills the new journal.
    const QString derived = CreateGUIDStr();
    TParams row;
    AddString(row, QStringLiteral("ID"), derived);
    AddString(row, QStringLiteral("DOCNO"), journal.DocNo);
    AddString(row, QStringLiteral("DOCNAME"), journal.DocName);
    AddString(row, QStringLiteral("TAG"), tag);
    AddString(row, QStringLiteral("PARENT"), journalID);
    AddString(row, QStringLiteral("OWNER"), owner);
    // The server's local time as text, cut to the minute.
    AddString(row, QStringLiteral("POSTDATE"),
              QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")));
    // The row is born with status 1 and with its parent set. CheckMayPost therefore refuses to
    // post it again and to undo it by itself; it goes when the parent's posting is undone, and
    // PARENT_ID is how DeleteDerivedJournals finds it.
    MDExecuteBound(connection,
                   QStringLiteral("insert into MDDOCS (ID,DOCNO,DOCNAME,POSTSTATUS,MDTABLES_ID,PARENT_ID,OWNER,"
                                  "POSTDATE) values (:ID,:DOCNO,:DOCNAME,1,:TAG,:PARENT,:OWNER,:POSTDATE)"),
                   row);
    return derived;
}

// Removes the journals made directly from this one. Finding none is no error, since a posting
// without target nodes makes none.
void DeleteDerivedJournals(TSqlConnection& connection, const QString& journalID) {
    TParams derived;
    AddString(derived, QStringLiteral("ID"), journalID);
    MDExecuteBound(connection, QStringLiteral("delete from MDDOCS where PARENT_ID = :ID"), derived);
}

} // namespace

// Asks the connection of one node with journals after another until one holds the journal. The
// answer is the node named in the journal's own row, which need not be the node whose connection
// was asked. Null means that no connection has the journal, or that its node has no journals in
// this session.
TdmdMDBrowser::TNodeData* TdmdMDBrowser::FindJournalNode(const QString& journalID) {
    for (auto& [id, node] : m_tableNodes) {
        TSqlStatement find(*node->JournalDataSet->Connection(),
                           QStringLiteral("select MDTABLES_ID from MDDOCS where ID = :ID"));
        find.SetParam(QStringLiteral("ID"), Variant(journalID));
        try {
            find.Open();
        } catch (const std::exception& e) {
            MDTraceError(MDPostJournalProc, e); // a connection without journals
            continue;
        }
        if (!find.Next()) continue;
        // CreateJournalProvider stores the keys in upper case, so the ID read from the row is
        // brought to the same form.
        auto it = m_tableNodes.find(VarToStr(find.Value(0)).toUpper());
        return it == m_tableNodes.end() ? nullptr : it->second;
    }
    return nullptr;
}

// Throws on the first rule that fails: the owner, the right to the action, the derived journal,
// then the status. Being an administrator lifts the owner rule alone; the node's posting rights
// still count.
void TdmdMDBrowser::CheckMayPost(const TNodeData& data, const TMDJournalRow& journal, bool post) const {
    if (!m_isAdmin && journal.Owner != GetUserInfoStr(0))
        throw EDatabaseError(Q("Журнал принадлежит другому пользователю"));
    if (post && !(data.Rights & urtPost)) throw EDatabaseError(Q("Учет недоступен для данного Журнала."));
    // Both an empty parent and the null GUID's text mean that the journal was not derived.
    const bool derived = !(journal.Parent.isEmpty() || journal.Parent == MDNullGuidText);
    if (!post && (!(data.Rights & urtUndoPost) || derived))
        throw EDatabaseError(Q("Отмена учета недоступна для данного Журнала."));
    // With status 1, posting compares true with true and is refused. With status 0, undoing
    // compares false with false and is refused. The other two pairs differ and pass.
    if ((journal.Status == 1) == post) throw EDatabaseError(post ? Q("Журнал уже учтен") : Q("Журнал не учтен"));
}

// Runs the node's procedures in the order of their links, because CreateFromTree has sorted
// m_postSources by node and position. One set of values serves them all, and only MDDOC changes
// from one procedure to the next.
void TdmdMDBrowser::RunPostSources(TSqlConnection& connection, const TNodeData& data, const QString& journalID,
                                   const TMDJournalRow& journal, bool post, const Variant& lineID) {
    TParams values;
    AddString(values, QStringLiteral("POSTID"), journalID);
    values.CreateParam(TFieldType::ftString, QStringLiteral("LINEID"), TParamType::ptInput)->SetValue(lineID);
    AddString(values, QStringLiteral("OWNER"), GetUserInfoStr(0));
    AddString(values, QStringLiteral("NGUID"), MDNullGuidText);
    TParam* mdDoc = values.CreateParam(TFieldType::ftString, QStringLiteral("MDDOC"), TParamType::ptInput);
    for (const TMDPostSource& source : m_postSources) {
        // Mode 0 marks a procedure of posting and mode 1 one of undoing.
        if (source.SrcID.compare(data.ID, Qt::CaseInsensitive) != 0 || source.Mode != (post ? 0 : 1)) continue;
        // Without this a procedure that has no target node would receive the derived journal of
        // the procedure before it.
        mdDoc->Clear();
        // A posting procedure with a target node makes a derived journal there first.
        TGUID target;
        // A target that does not read as a GUID, or is the null GUID, means no target node; MDDOC
        // then stays cleared.
        if (post && TryStringToGUID(source.TagID, target) && target != NULL_GUID)
            mdDoc->SetAsString(InsertDerivedJournal(connection, journalID, journal, source.TagID, GetUserInfoStr(0)));
        RunText(connection, UnquoteMacros(source.CommandText), values);
    }
}

// Must run inside the caller's transaction. The row is read and checked before anything is
// written, and the procedures run with the new status already set. On undo the derived journals
// are deleted last, so the undoing procedures can still read them.
void TdmdMDBrowser::PostInTransaction(TSqlConnection& connection, const TNodeData& data,
                                      const QString& journalID, bool post, const Variant& lineID) {
    const TMDJournalRow journal = ReadJournal(connection, journalID);
    CheckMayPost(data, journal, post);
    SetPostStatus(connection, journalID, post);
    RunPostSources(connection, data, journalID, journal, post, lineID);
    if (!post) DeleteDerivedJournals(connection, journalID);
}

// Parameters: ID the journal, POST 1 to post and 0 to undo posting, LINEID (optional) the key of
// the row the form stands on.
void TdmdMDBrowser::PostJournal(TParams& params, bool& result, Variant& ownerData) {
    // Stays false until the commit has succeeded, so an exception at any step reports failure.
    result = false;
    try {
        const TParam* idParam = params.FindParam(QStringLiteral("ID"));
        const TParam* postParam = params.FindParam(QStringLiteral("POST"));
        const TParam* lineParam = params.FindParam(QStringLiteral("LINEID"));
        if (!idParam || idParam->AsString().isEmpty() || !postParam)
            throw EDatabaseError(Q("Не указан журнал или действие"));
        const QString journalID = idParam->AsString();
        // A POST value other than 1 means undo.
        const bool post = postParam->AsInteger() == 1;

        // The journal's node must be one of this session's table nodes with journals.
        TNodeData* data = FindJournalNode(journalID);
        if (!data) throw EDatabaseError(Q("Журнал %1 не найден").arg(journalID));
        TSqlConnection& connection = *data->JournalDataSet->Connection();

        TSqlTransaction transaction(connection);
        PostInTransaction(connection, *data, journalID, post, lineParam ? lineParam->Value() : Variant::Null());
        // Reached only when each step has returned; an exception leaves the block before the
        // commit.
        transaction.Commit();
        // The owner data carries the outcome to the client: an empty text on success, the error's
        // text on failure. Standard exceptions do not leave this method.
        ownerData = Variant(QString());
        result = true;
    } catch (const std::exception& e) {
        ownerData = Variant(ExceptionText(e));
    }
}
