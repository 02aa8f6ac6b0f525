// The browser's journal commands on the server: adding rows to a journal, cancelling and deleting
// a journal, and giving rows an owner. Each runs in one transaction of the node's connection with
// every value bound; the rows are those the client names by their key and the node's query shows
// the session, so a row the user never saw is never touched. Identity and rights are the
// session's: an owner the client sends is only the owner the rows are given.

#include "formsvc/dmMDBrowser.h"

#include "MDLibrary.h"
#include "MDNodeData.h"
#include "formsvc/MDProvidersUtils.h"

#include <adokit/QzADODataSet.h>
#include <catalog/MDTrees.h>
#include <corelib/GuidForms.h>
#include <dataset/DBErrors.h>
#include <dataset/Fields.h>
#include <dataset/SqlQuoting.h>
#include <sqldb/SqlStatement.h>
#include <sqldb/SqlTransaction.h>
#include <variant/ExceptionText.h>
#include <variant/SysUtils.h>

#include <QDateTime>
#include <QSet>

namespace {

// Decodes the literal as UTF-8 so that its Cyrillic letters arrive whole; the callers fill any
// "%1" in it with arg().
QString Q(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Thrown when POSTSTATUS is 1: by RemoveJournal for cancelling as well as deleting, and by
// AssignOwner when the selected rows would leave the journal.
const QString PostedRefusal =
    Q("Этот Журнал учтен.\rНеобходимо предварительно выполнить процедуру отмены учета.");
// Concerns deleting only: RemoveJournal does not raise it when it merely cancels a journal.
const QString DerivedRefusal =
    Q("Этот производный Журнал создан автоматически процедурой учета.\rОтмените процедуру "
      "учета или удалите главный журнал.");

// A missing parameter, a null and an empty value all come back as the same empty string, so
// callers test isEmpty() and nothing else.
QString Text(const TParams& params, const char* name) {
    const TParam* param = params.FindParam(QLatin1String(name));
    return param && !param->Value().IsEmptyOrNull() ? param->AsString() : QString();
}

// Only the integer 1 switches a flag on; a missing, null or empty parameter, or a number such as
// 2, leaves it off.
bool Flag(const TParams& params, const char* name) {
    const TParam* param = params.FindParam(QLatin1String(name));
    return param && !param->Value().IsEmptyOrNull() && param->AsInteger() == 1;
}

// "No journal" has two spellings, the empty text and MDNullGuidText, the value RemoveJournal
// writes into POSTID when it frees rows. Both must be accepted wherever a journal ID is tested.
bool IsNullJournal(const QString& id) {
    return id.isEmpty() || id == MDNullGuidText;
}

// Declares the value as a string. Row keys do not go through here: the commands make an ftUnknown
// parameter for them, so a key is not declared as text.
void AddValue(TParams& params, const QString& name, const Variant& value) {
    params.CreateParam(TFieldType::ftString, name, TParamType::ptInput)->SetValue(value);
}

// The journal row of `id` as the commands check it.
struct TJournalState {
    // MDTABLES_ID; the commands compare it with the node's ID ignoring case, so a journal of
    // another document is never changed through this one.
    QString Node;
    QString Owner;
    QString Parent;
    // AddToJournal creates journals with 0 and adds rows only to a journal at 0, while
    // RemoveJournal and AssignOwner refuse exactly 1.
    int Status = 0;
    // A journal made by AddToJournal has a NULL PARENT_ID and so is not derived; one whose
    // PARENT_ID names another journal is.
    bool Derived() const { return !IsNullJournal(Parent); }
};

// Returns false and leaves `state` untouched when the ID has no row, so callers must test the
// result before they look at the state. They call it inside their open transaction, which ties the
// check to the changes that follow it.
bool ReadJournalState(TSqlConnection& connection, const QString& id, TJournalState& state) {
    TSqlStatement journal(
        connection,
        QStringLiteral("select MDTABLES_ID, OWNER, PARENT_ID, POSTSTATUS from MDDOCS where ID = :ID"));
    journal.SetParam(QStringLiteral("ID"), Variant(id));
    journal.Open();
    if (!journal.Next()) return false;
    // Columns are read by position: the select list, these indexes and the member order of
    // TJournalState must change together.
    state = {VarToStr(journal.Value(0)), VarToStr(journal.Value(1)), VarToStr(journal.Value(2)),
             journal.Value(3).ToInt()};
    return true;
}

// A new owner is a user's name: a pattern ("%" is what a browser sends while a journal is open)
// or nothing is no one's name.
void CheckOwnerName(const QString& owner) {
    // Blanks alone count as no name, and one "%" anywhere is enough to refuse: "  " and "IVAN%"
    // both throw, "IVAN" passes.
    if (owner.trimmed().isEmpty() || owner.contains(u'%'))
        throw EDatabaseError(Q("Недопустимый владелец записей: '%1'").arg(owner));
}

} // namespace

// Registers the five commands in the module's procedure list behind one common wrapper. A command
// only has to throw to refuse; the wrapper turns that into the answer, so new commands need no
// error handling of their own. The stored lambdas hold `this`, so the items must not be run after
// the module is gone.
void TdmdMDBrowser::AddJournalProcedures() {
    const struct {
        const char* Guid;
        const QString& Name;
        const char* Hint;
        std::function<void(TParams&)> Run;
    } procedures[] = {
        {"{6F1C2B3A-7D4E-4A8B-9C0D-1E2F3A4B5C6E}", MDAddToJournalProc, "Добавить записи в журнал",
         [this](TParams& params) { AddToJournal(params); }},
        {"{6F1C2B3A-7D4E-4A8B-9C0D-1E2F3A4B5C6F}", MDCancelJournalProc, "Отменить журнал",
         [this](TParams& params) { RemoveJournal(params, false); }},
        {"{6F1C2B3A-7D4E-4A8B-9C0D-1E2F3A4B5C70}", MDDeleteJournalProc, "Удалить журнал",
         [this](TParams& params) { RemoveJournal(params, true); }},
        {"{6F1C2B3A-7D4E-4A8B-9C0D-1E2F3A4B5C71}", MDAssignOwnerProc, "Назначить владельца",
         [this](TParams& params) { AssignOwner(params); }},
        {"{6F1C2B3A-7D4E-4A8B-9C0D-1E2F3A4B5C72}", MDRepostJournalProc, "Повторный учет журнала",
         [this](TParams& params) { RepostJournal(params); }},
    };
    for (const auto& procedure : procedures) {
        TQzAppServerProcedureItem* item = Procedures()->Add();
        item->SetGUID(QString::fromLatin1(procedure.Guid));
        item->SetProcName(procedure.Name);
        item->SetHint(Q(procedure.Hint));
        // The table of procedures is local and holds its names by reference, while the handler
        // lives on after this method returns. It therefore captures copies of both the name and
        // the function.
        const QString name = procedure.Name;
        item->OnExecute = [run = procedure.Run, name](TQzAppServerProcedureItem&, TParams& params,
                                                      bool& result, Variant& ownerData) {
            // Set before the command runs, so that success is reported only once run() has
            // returned.
            result = false;
            try {
                run(params);
                ownerData = Variant(QString());
                result = true;
            } catch (const std::exception& e) {
                // On failure the client gets the exception's text in ownerData, and the same text
                // goes to the log under the procedure's name; on success ownerData is an empty
                // string.
                ownerData = Variant(ExceptionText(e));
                MDTrace(name, ownerData.ToString());
            }
        };
    }
}

// The common entry check of adding, removing and assigning: each calls it before it touches the
// database. Nodes are stored under their upper-case ID, so the letter case of NODE does not
// matter. RepostJournal has no NODE and finds its node by the journal instead.
TdmdMDBrowser::TNodeData& TdmdMDBrowser::JournalNode(const TParams& params) const {
    const QString node = Text(params, "NODE");
    const auto found = m_tableNodes.find(node.toUpper());
    if (node.isEmpty() || found == m_tableNodes.end())
        throw EDatabaseError(Q("Документ %1 не ведет журналов").arg(node));
    CheckRunRight(*found->second);
    // Both names are built into the text of the update and delete statements, which cannot be
    // formed without them.
    if (found->second->DBTable.isEmpty() || found->second->KeyField.isEmpty())
        throw EDatabaseError(
            Q("У документа \"%1\" не указаны таблица или ключевое поле").arg(found->second->Caption));
    return *found->second;
}

// Returns the keys that are both sent by the client and shown by the node's query. The values come
// from the query's rows, not from the client's text, so they keep the field's own type. Repeated
// keys collapse and unknown ones drop out silently: for "5\n7\n5\n" with rows 5 and 6 shown, the
// sent set is {5, 7} and the result is just 5.
std::vector<Variant> TdmdMDBrowser::ShownKeys(TNodeData& data, const QString& postID, const QString& sentKeys,
                                              bool ownRowsOnly, bool& hasOwner) {
    QSet<QString> sent;
    const QStringList lines = sentKeys.split(u'\n');
    for (int line = 0; line < lines.size(); ++line) {
        // A row without its key could not be moved: the whole call is refused rather than the
        // journal made without it.
        if (lines[line].trimmed().isEmpty()) {
            // Traced: "A\n" splits into "A" and "", and the last is skipped; "" is one blank line
            // and ends the loop with no keys; "A\n\nB" throws for row 2.
            if (line + 1 == lines.size() && line > 0) continue; // the text's closing line break
            if (lines.size() == 1) break;                     // no rows at all
            throw EDatabaseError(Q("Строка %1 документа \"%2\" не имеет значения поля %3: журнал не изменен.")
                                     .arg(line + 1)
                                     .arg(data.Caption, data.KeyField));
        }
        // Trimmed here and again when the rows are compared, so padding in a fixed-width key
        // column does not prevent a match.
        sent.insert(lines[line].trimmed());
    }
    std::vector<Variant> keys;
    TQzADODataSet& rows = *data.DataSet;
    // POSTID has to be set before the query opens, since the open picks the rows; a data set left
    // open would still show those of an earlier journal.
    if (rows.Active()) rows.Close();
    // A query without a POSTID parameter is opened as it stands. Where there is one, an empty ID
    // becomes MDNullGuidText, which selects the rows outside any journal.
    if (TParam* journal = rows.Parameters().FindParam(QStringLiteral("POSTID")))
        journal->SetValue(Variant(IsNullJournal(postID) ? MDNullGuidText : postID));
    rows.Open();
    try {
        TField* key = rows.FindField(data.KeyField);
        if (!key) throw EDatabaseError(Q("У документа \"%1\" нет поля %2").arg(data.Caption, data.KeyField));
        // Tells the caller whether the query has an OWNER column: AddToJournal then sets it along
        // with POSTID, and AssignOwner cannot work without it.
        hasOwner = rows.FindField(QStringLiteral("OWNER")) != nullptr;
        // Stays null when no filter is asked for or the query has no OWNER column; in both cases
        // the loop below accepts rows whoever owns them.
        TField* owner = ownRowsOnly ? rows.FindField(QStringLiteral("OWNER")) : nullptr;
        for (rows.First(); !rows.Eof(); rows.Next()) {
            if (!sent.contains(key->AsString().trimmed())) continue;
            if (owner && owner->AsString() != GetUserInfoStr(0)) continue;
            keys.push_back(key->Value());
        }
    } catch (...) {
        // The data set belongs to the node and serves later calls too, so it is closed on the
        // failing path as well.
        rows.Close();
        throw;
    }
    rows.Close();
    return keys;
}

// Moves the sent rows into a new or an existing journal and, when POST is 1, posts it. The keys
// are read first; then one transaction covers creating or checking the journal, moving the rows,
// posting, and handing over to the chosen owner. ID and MOVED are written back only after the
// commit, so a failed call does not report a journal that was not kept.
void TdmdMDBrowser::AddToJournal(TParams& params) {
    TNodeData& data = JournalNode(params);
    if (data.ReadOnly || (data.UsePermissions && !(data.Rights & urtEdit)))
        throw EDatabaseError(Q("Изменение записей документа \"%1\" недоступно").arg(data.Caption));
    const QString owner = Text(params, "OWNER").isEmpty() ? GetUserInfoStr(0) : Text(params, "OWNER");
    CheckOwnerName(owner);
    const QString oldID = Text(params, "OLDID");
    QString journalID = Text(params, "ID");
    const bool post = Flag(params, "POST");
    TSqlConnection& connection = *data.JournalDataSet->Connection();

    // Rows of others stay where they are, unless an administrator moves them.
    bool hasOwner = false;
    const std::vector<Variant> keys =
        ShownKeys(data, oldID, Text(params, "KEYS"), !m_isAdmin && IsNullJournal(oldID), hasOwner);

    TSqlTransaction transaction(connection);
    // An empty ID asks for a new journal. Remembered because journalID is filled next, and the
    // change of owner at the end applies to new journals only.
    const bool created = journalID.isEmpty();
    if (created) {
        journalID = CreateGUIDStr();
        TParams row;
        AddValue(row, QStringLiteral("ID"), Variant(journalID));
        AddValue(row, QStringLiteral("DOCNO"), Variant(Text(params, "DOCNO")));
        AddValue(row, QStringLiteral("DOCNAME"), Variant(Text(params, "DOCNAME")));
        AddValue(row, QStringLiteral("NODE"), Variant(data.ID));
        // The maker owns it while it is posted; the chosen owner takes it at the end.
        AddValue(row, QStringLiteral("OWNER"), Variant(GetUserInfoStr(0)));
        AddValue(row, QStringLiteral("POSTDATE"),
                 Variant(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"))));
        // Status 0 and a NULL parent make the journal unposted and not derived, which is what the
        // later checks of ReadJournalState's result expect.
        MDExecuteBound(
            connection,
            QStringLiteral("insert into MDDOCS (ID,DOCNO,DOCNAME,POSTSTATUS,MDTABLES_ID,PARENT_ID,OWNER,"
                           "POSTDATE) values (:ID,:DOCNO,:DOCNAME,0,:NODE,NULL,:OWNER,:POSTDATE)"),
            row);
    } else {
        TJournalState state;
        const bool found = ReadJournalState(connection, journalID, state);
        // The journal must exist, belong to this node, be unposted and, except for an
        // administrator, belong to the session's user. One message answers all four cases.
        if (!found || state.Node.compare(data.ID, Qt::CaseInsensitive) != 0 || state.Status != 0 ||
            (!m_isAdmin && state.Owner != GetUserInfoStr(0)))
            throw EDatabaseError(Q("Невозможно добавить записи в журнал %1 ").arg(journalID));
    }

    // Table and column names cannot be bound as parameters, so they are quoted into the text; the
    // values stay bound.
    const QString table = SqlQuotedName(data.DBTable);
    QString move = QStringLiteral("update ") + table + QStringLiteral(" set POSTID = :POSTID");
    if (hasOwner) move += QStringLiteral(", OWNER = :OWNER");
    move += QStringLiteral(" where ") + SqlQuotedName(data.KeyField) + QStringLiteral(" = :KEY");
    TParams values;
    AddValue(values, QStringLiteral("POSTID"), Variant(journalID));
    // Filled in either case, though the statement mentions :OWNER only when the query has that
    // column.
    AddValue(values, QStringLiteral("OWNER"), Variant(owner));
    // One parameter serves the whole loop: its value is replaced for each key and the same
    // statement runs again, one row key at a time.
    TParam* key = values.CreateParam(TFieldType::ftUnknown, QStringLiteral("KEY"), TParamType::ptInput);
    for (const Variant& value : keys) {
        key->SetValue(value);
        MDExecuteBound(connection, move, values);
    }

    if (post) {
        const TParam* line = params.FindParam(QStringLiteral("LINEID"));
        // Runs inside the open transaction, after the moves, so posting sees the rows just added
        // and a failure there also prevents the commit of the journal and the moves. A call
        // without LINEID passes null.
        PostInTransaction(connection, data, journalID, true, line ? line->Value() : Variant::Null());
    }
    // For an existing journal OWNER reaches only the rows; its MDDOCS row keeps the owner it had.
    if (created && owner != GetUserInfoStr(0)) {
        TParams journal;
        AddValue(journal, QStringLiteral("OWNER"), Variant(owner));
        AddValue(journal, QStringLiteral("ID"), Variant(journalID));
        MDExecuteBound(connection, QStringLiteral("update MDDOCS set OWNER = :OWNER where ID = :ID"),
                       journal);
    }
    transaction.Commit();
    TParam* answer = params.FindParam(QStringLiteral("ID"));
    if (!answer)
        answer = params.CreateParam(TFieldType::ftString, QStringLiteral("ID"), TParamType::ptInputOutput);
    // The client learns the GUID of a new journal from here; for an existing one the ID it sent
    // comes back.
    answer->SetAsString(journalID);
    TParam* moved = params.FindParam(QStringLiteral("MOVED"));
    if (!moved)
        moved = params.CreateParam(TFieldType::ftInteger, QStringLiteral("MOVED"), TParamType::ptInputOutput);
    // Counts the keys that passed ShownKeys, not the lines sent: three keys sent with two of them
    // shown gives 2.
    moved->SetAsInteger(int(keys.size()));
}

// Cancelling and deleting share this path and differ in three points: the right they need, the
// refusal of derived journals, and whether the rows are set free or deleted with the journal.
void TdmdMDBrowser::RemoveJournal(TParams& params, bool deleteRows) {
    TNodeData& data = JournalNode(params);
    const QString journalID = Text(params, "ID");
    // Read-only refuses both actions. The rights mask counts only when the node uses permissions:
    // urtDelete for deleting, urtEdit for cancelling.
    if (deleteRows ? (data.ReadOnly || (data.UsePermissions && !(data.Rights & urtDelete)))
                   : (data.ReadOnly || (data.UsePermissions && !(data.Rights & urtEdit))))
        throw EDatabaseError(deleteRows
                                 ? Q("Удаление журналов документа \"%1\" недоступно").arg(data.Caption)
                                 : Q("Изменение записей документа \"%1\" недоступно").arg(data.Caption));
    TSqlConnection& connection = *data.JournalDataSet->Connection();
    TSqlTransaction transaction(connection);
    TJournalState state;
    // The order of the tests matters: the null journal is refused before any query, and state.Node
    // is looked at only after the read has succeeded.
    if (IsNullJournal(journalID) || !ReadJournalState(connection, journalID, state) ||
        state.Node.compare(data.ID, Qt::CaseInsensitive) != 0)
        throw EDatabaseError(Q("Журнал %1 не найден").arg(journalID));
    if (!m_isAdmin && state.Owner != GetUserInfoStr(0))
        throw EDatabaseError(Q("Журнал принадлежит другому пользователю"));
    // Tested before the status, so deleting a derived journal that is also posted names the main
    // journal as the way out rather than the cancelling of the posting.
    if (deleteRows && state.Derived()) throw EDatabaseError(DerivedRefusal);
    if (state.Status == 1) throw EDatabaseError(PostedRefusal);

    TParams values;
    AddValue(values, QStringLiteral("ID"), Variant(journalID));
    AddValue(values, QStringLiteral("NGUID"), Variant(MDNullGuidText));
    const QString table = SqlQuotedName(data.DBTable);
    // The rows are dealt with while the journal's record still exists, in the same transaction, so
    // no row is left pointing at a deleted journal. Only the cancelling form uses :NGUID.
    MDExecuteBound(connection,
                   deleteRows ? QStringLiteral("delete from ") + table + QStringLiteral(" where POSTID = :ID")
                              : QStringLiteral("update ") + table +
                                    QStringLiteral(" set POSTID = :NGUID where POSTID = :ID"),
                   values);
    MDExecuteBound(connection, QStringLiteral("delete from MDDOCS where ID = :ID"), values);
    // Records that name this journal as their parent go too; otherwise their PARENT_ID would point
    // to nothing.
    MDExecuteBound(connection, QStringLiteral("delete from MDDOCS where PARENT_ID = :ID"), values);
    transaction.Commit();
}

// Works in two ways. With SELECTED = 1 the sent rows get the new owner and leave their journal;
// otherwise they stay in place and, if a journal is open, its MDDOCS row gets the new owner as
// well.
void TdmdMDBrowser::AssignOwner(TParams& params) {
    TNodeData& data = JournalNode(params);
    if (data.ReadOnly || (data.UsePermissions && !(data.Rights & urtEdit)))
        throw EDatabaseError(Q("Изменение записей документа \"%1\" недоступно").arg(data.Caption));
    const QString user = Text(params, "USER");
    CheckOwnerName(user);
    const QString journalID = IsNullJournal(Text(params, "ID")) ? MDNullGuidText : Text(params, "ID");
    const bool selected = Flag(params, "SELECTED");
    TSqlConnection& connection = *data.JournalDataSet->Connection();
    bool hasOwner = false;
    const std::vector<Variant> keys = ShownKeys(data, journalID, Text(params, "KEYS"), false, hasOwner);
    // Can be tested only now, because the columns are known from the opened query.
    if (!hasOwner) throw EDatabaseError(Q("У документа \"%1\" нет поля OWNER").arg(data.Caption));

    TSqlTransaction transaction(connection);
    TJournalState state;
    // With no journal open there is no MDDOCS row to check or to change, and only the rows are
    // updated.
    const bool journalOpen = !IsNullJournal(journalID);
    if (journalOpen) {
        if (!ReadJournalState(connection, journalID, state) ||
            state.Node.compare(data.ID, Qt::CaseInsensitive) != 0)
            throw EDatabaseError(Q("Журнал %1 не найден").arg(journalID));
        if (!m_isAdmin && state.Owner != GetUserInfoStr(0))
            throw EDatabaseError(Q("Журнал принадлежит другому пользователю"));
        // Rows leaving a posted journal would leave its posting behind them.
        if (selected && state.Status == 1) throw EDatabaseError(PostedRefusal);
    }
    const QString table = SqlQuotedName(data.DBTable);
    QString update = QStringLiteral("update ") + table + QStringLiteral(" set OWNER = :USER");
    if (selected) update += QStringLiteral(", POSTID = :NGUID");
    update += QStringLiteral(" where ") + SqlQuotedName(data.KeyField) + QStringLiteral(" = :KEY");
    TParams values;
    AddValue(values, QStringLiteral("USER"), Variant(user));
    AddValue(values, QStringLiteral("NGUID"), Variant(MDNullGuidText));
    AddValue(values, QStringLiteral("ID"), Variant(journalID));
    TParam* key = values.CreateParam(TFieldType::ftUnknown, QStringLiteral("KEY"), TParamType::ptInput);
    for (const Variant& value : keys) {
        key->SetValue(value);
        MDExecuteBound(connection, update, values);
    }
    // Needed even when no keys were sent: the journal itself then still changes hands.
    if (!selected && journalOpen)
        MDExecuteBound(connection, QStringLiteral("update MDDOCS set OWNER = :USER where ID = :ID"), values);
    transaction.Commit();
}

// Takes the posting back and posts again with the same LINEID. Both steps share one transaction,
// so if the second fails the cancelled posting is not committed alone.
void TdmdMDBrowser::RepostJournal(TParams& params) {
    const QString journalID = Text(params, "ID");
    // The null journal skips the search and ends in the same "not found" answer as an unknown ID.
    TNodeData* data = IsNullJournal(journalID) ? nullptr : FindJournalNode(journalID);
    if (!data) throw EDatabaseError(Q("Журнал %1 не найден").arg(journalID));
    TSqlConnection& connection = *data->JournalDataSet->Connection();
    const TParam* line = params.FindParam(QStringLiteral("LINEID"));
    const Variant lineID = line ? line->Value() : Variant::Null();
    TSqlTransaction transaction(connection);
    PostInTransaction(connection, *data, journalID, false, lineID);
    PostInTransaction(connection, *data, journalID, true, lineID);
    transaction.Commit();
}
