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
#include <variant/SysUtils.h>

#include <QDateTime>

namespace {

QString Q(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// The stored procedure texts write the journal and the row in quotes ("':POSTID'"); they are
// values, so they become placeholders.
QString UnquoteMacros(QString text) {
    // Inside quotes a placeholder would be plain text to the database, so the quotes go together
    // with the macro: ':postid' becomes :POSTID. The match ignores case and writes the name as
    // PostJournal binds it. Other quoted text is left alone.
    for (const char* name : {"POSTID", "LINEID"}) {
        const QString macro = QStringLiteral("':") + QLatin1String(name) + u'\'';
        text.replace(macro, QStringLiteral(":") + QLatin1String(name), Qt::CaseInsensitive);
    }
    return text;
}

// Runs the statements in their order with one shared set of values. An exception stops the rest
// and reaches PostJournal, which rolls everything back.
void RunText(TSqlConnection& connection, const QString& text, const TParams& values) {
    for (const QString& statement : MDSplitStatements(text))
        MDExecuteBound(connection, statement, values);
}

} // namespace

// Parameters: ID the journal, POST 1 to post and 0 to undo posting, LINEID (optional) the key of
// the row the form stands on.
void TdmdMDBrowser::PostJournal(TParams& params, bool& result, Variant& ownerData) {
    // Stays false until the commit has succeeded. Standard exceptions do not leave this method:
    // the caller learns the reason from ownerData.
    result = false;
    const TParam* idParam = params.FindParam(QStringLiteral("ID"));
    const TParam* postParam = params.FindParam(QStringLiteral("POST"));
    const TParam* lineParam = params.FindParam(QStringLiteral("LINEID"));
    // Declared outside the try block, with begun, so the handler at the end knows whether there is
    // a transaction to roll back and on which connection.
    TSqlConnection* connection = nullptr;
    bool begun = false;
    try {
        if (!idParam || idParam->AsString().isEmpty() || !postParam)
            throw EDatabaseError(Q("Не указан журнал или действие"));
        const QString journalID = idParam->AsString();
        // Anything other than 1 means undo.
        const bool post = postParam->AsInteger() == 1;

        // The journal's node must be one of this session's table nodes with journals.
        TNodeData* data = nullptr;
        // Nodes may sit on different connections, so each node's connection is searched until one
        // knows the journal. The node that finds it need not be its own: if nodes A and B share a
        // connection, A's search finds B's journal, and MDTABLES_ID then leads to B.
        for (auto& [id, node] : m_tableNodes) {
            TSqlStatement find(
                *node->JournalDataSet->Connection(),
                QStringLiteral("select MDTABLES_ID, POSTSTATUS, PARENT_ID, OWNER, DOCNO, DOCNAME "
                               "from MDDOCS where ID = :ID"));
            find.SetParam(QStringLiteral("ID"), Variant(journalID));
            try {
                find.Open();
            } catch (const std::exception& e) {
                MDTraceError(MDPostJournalProc, e); // a connection without journals
                continue;
            }
            if (!find.Next()) continue;
            // The ID is put in upper case for the lookup, so the case in which MDDOCS stores it
            // does not matter.
            auto it = m_tableNodes.find(VarToStr(find.Value(0)).toUpper());
            // The journal exists but its node is not among this session's nodes. data stays null,
            // and the caller gets the same "not found" message as for an unknown ID.
            if (it == m_tableNodes.end()) break;
            data = it->second;
            connection = data->JournalDataSet->Connection();
            break;
        }
        if (!data) throw EDatabaseError(Q("Журнал %1 не найден").arg(journalID));

        // The journal is read again inside the transaction, and the owner, parent and status
        // checks use these values, not those of the search above.
        connection->BeginTrans();
        // Set only after BeginTrans has returned, so a failed start is not followed by a rollback.
        begun = true;
        TSqlStatement journal(
            *connection, QStringLiteral("select POSTSTATUS, PARENT_ID, OWNER, DOCNO, DOCNAME from MDDOCS "
                                        "where ID = :ID"));
        journal.SetParam(QStringLiteral("ID"), Variant(journalID));
        journal.Open();
        if (!journal.Next()) throw EDatabaseError(Q("Журнал %1 не найден").arg(journalID));
        const int status = journal.Value(0).ToInt();
        const QString parent = VarToStr(journal.Value(1));
        const QString owner = VarToStr(journal.Value(2));
        const QString docNo = VarToStr(journal.Value(3));
        const QString docName = VarToStr(journal.Value(4));
        // The values have been copied out, so the reader is closed before the same row is updated.
        journal.Close();

        // Only the owner may post or undo, except for an administrator.
        if (!m_isAdmin && owner != GetUserInfoStr(0))
            throw EDatabaseError(Q("Журнал принадлежит другому пользователю"));
        if (post && !(data->Rights & urtPost))
            throw EDatabaseError(Q("Учет недоступен для данного Журнала."));
        // Undo also needs a journal without a parent, meaning an empty PARENT_ID or the null GUID.
        // A journal derived by posting has a parent, and is removed when that parent is undone.
        if (!post && (!(data->Rights & urtUndoPost) || !(parent.isEmpty() || parent == MDNullGuidText)))
            throw EDatabaseError(Q("Отмена учета недоступна для данного Журнала."));
        // Refuses a change to the state the journal is already in. Status 1 with post gives true
        // == true, "already posted"; status 0 with undo gives false == false, "not posted". Status
        // 0 with post gives false == true and goes on.
        if ((status == 1) == post) throw EDatabaseError(post ? Q("Журнал уже учтен") : Q("Журнал не учтен"));

        TParams values;
        values.CreateParam(TFieldType::ftString, QStringLiteral("POSTID"), TParamType::ptInput)
            ->SetAsString(journalID);
        // Null when the form sent no row, so the name is bound in either case.
        values.CreateParam(TFieldType::ftString, QStringLiteral("LINEID"), TParamType::ptInput)
            ->SetValue(lineParam ? lineParam->Value() : Variant::Null());
        values.CreateParam(TFieldType::ftString, QStringLiteral("OWNER"), TParamType::ptInput)
            ->SetAsString(GetUserInfoStr(0));
        values.CreateParam(TFieldType::ftString, QStringLiteral("NGUID"), TParamType::ptInput)
            ->SetAsString(MDNullGuidText);
        // The only value that changes from one posting source to the next, so its pointer is kept
        // for the loop.
        TParam* mdDoc =
            values.CreateParam(TFieldType::ftString, QStringLiteral("MDDOC"), TParamType::ptInput);

        TParams update;
        update.CreateParam(TFieldType::ftInteger, QStringLiteral("S"), TParamType::ptInput)
            ->SetAsInteger(post ? 1 : 0);
        update.CreateParam(TFieldType::ftString, QStringLiteral("ID"), TParamType::ptInput)
            ->SetAsString(journalID);
        // The status changes before the posting procedures run, so they see the new one within the
        // same transaction.
        MDExecuteBound(*connection, QStringLiteral("update MDDOCS set POSTSTATUS = :S where ID = :ID"),
                       update);

        // Takes the sources of the journal's own node, in list order: Mode 0 when posting, Mode 1
        // when undoing.
        for (const TMDPostSource& source : m_postSources) {
            if (source.SrcID.compare(data->ID, Qt::CaseInsensitive) != 0 || source.Mode != (post ? 0 : 1))
                continue;
            // Cleared on each pass; otherwise a source without a target would get the derived
            // journal of the source before it.
            mdDoc->Clear();
            TGUID target;
            // A target is used only when posting, and only if TagID is a real, non-null GUID.
            // Otherwise the source's commands still run, with MDDOC left empty.
            if (post && TryStringToGUID(source.TagID, target) && target != NULL_GUID) {
                const QString derived = CreateGUIDStr();
                TParams row;
                // The derived journal takes over the number and name, and is inserted as posted
                // (status 1). Its PARENT_ID is the source journal, which is what both the undo
                // check and the delete below rely on. Its owner is the current user, who can
                // differ from the journal's owner when an administrator posts.
                row.CreateParam(TFieldType::ftString, QStringLiteral("ID"), TParamType::ptInput)
                    ->SetAsString(derived);
                row.CreateParam(TFieldType::ftString, QStringLiteral("DOCNO"), TParamType::ptInput)
                    ->SetAsString(docNo);
                row.CreateParam(TFieldType::ftString, QStringLiteral("DOCNAME"), TParamType::ptInput)
                    ->SetAsString(docName);
                row.CreateParam(TFieldType::ftString, QStringLiteral("TAG"), TParamType::ptInput)
                    ->SetAsString(source.TagID);
                row.CreateParam(TFieldType::ftString, QStringLiteral("PARENT"), TParamType::ptInput)
                    ->SetAsString(journalID);
                row.CreateParam(TFieldType::ftString, QStringLiteral("OWNER"), TParamType::ptInput)
                    ->SetAsString(GetUserInfoStr(0));
                row.CreateParam(TFieldType::ftString, QStringLiteral("POSTDATE"), TParamType::ptInput)
                    ->SetAsString(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")));
                MDExecuteBound(
                    *connection,
                    QStringLiteral("insert into MDDOCS (ID,DOCNO,DOCNAME,POSTSTATUS,MDTABLES_ID,PARENT_ID,"
                                   "OWNER,POSTDATE) values (:ID,:DOCNO,:DOCNAME,1,:TAG,:PARENT,:OWNER,"
                                   ":POSTDATE)"),
                    row);
                // Set after the insert, so the commands run next can refer through :MDDOC to a row
                // that already exists.
                mdDoc->SetAsString(derived);
            }
            RunText(*connection, UnquoteMacros(source.CommandText), values);
        }
        // Runs after the undo commands, so those still find the derived journals. Only direct
        // children are deleted.
        if (!post) {
            TParams derived;
            derived.CreateParam(TFieldType::ftString, QStringLiteral("ID"), TParamType::ptInput)
                ->SetAsString(journalID);
            MDExecuteBound(*connection, QStringLiteral("delete from MDDOCS where PARENT_ID = :ID"), derived);
        }
        connection->CommitTrans();
        // Cleared right after the commit. If CommitTrans throws, the flag is still true and a
        // rollback is tried.
        begun = false;
        ownerData = Variant(QString());
        result = true;
    } catch (const std::exception& e) {
        if (begun) {
            try {
                connection->RollbackTrans();
            } catch (const std::exception& rollback) {
                // A failed rollback is only traced, so the caller still gets the error that caused
                // it.
                MDTraceError(MDPostJournalProc, rollback);
            }
        }
        // The library's own exceptions carry their text as a QString; for others what() is read as
        // UTF-8.
        const auto* own = dynamic_cast<const Exception*>(&e);
        ownerData = Variant(own ? own->Message() : QString::fromUtf8(e.what()));
    }
}
