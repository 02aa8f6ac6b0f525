#pragma once
// What a dataset offers to the provider that publishes it (TDataSetProvider) and to the resolvers
// that apply a client's changes to the database behind it.
//
// A dataset takes part by deriving from TDataSet and from IProviderSupport; the provider finds the
// interface with GetProviderSupport (a dynamic_cast). A dataset without it can still be published
// (records are read through TDataSet) and its changes resolved to the dataset itself.
//
// The contract, operation by operation:
//   PSStartTransaction / PSEndTransaction(commit) / PSInTransaction
//       The transaction of the dataset's connection around one ApplyUpdates: started before the
//       first row, ended with commit true when the rows are to stay, false to roll them back.
//   PSStartRow / PSEndRow(keep)
//       Around the statements of one row inside that transaction, so that a row that failed is
//       undone on its own (keep false) while the rows before it stay and the transaction goes on
//       (a database such as PostgreSQL refuses every later statement of a transaction in which
//       one failed). A SQL dataset marks a savepoint; the default marks nothing. PSEndRow raises
//       when the row cannot be undone.
//   PSIsSQLBased      true when changes are applied by SQL statements (PSExecuteStatement);
//                     the provider then resolves with TSQLResolver, else with TDataSetResolver.
//   PSIsSQLSupported  true when PSExecuteStatement can run statements.
//   PSGetQuoteChar    the character that quotes identifiers in this dialect ("\"" for SQLite and
//                     PostgreSQL); empty when the dialect has none.
//   PSGetTableName    the one table that INSERT, UPDATE and DELETE statements go to, as the
//                     database names it ("person", "public.person"); empty when not known.
//   PSGetKeyFields    the key columns "A;B"; empty when the dataset does not know them (the
//                     provider then uses the fields flagged pfInKey).
//   PSGetParams       the dataset's own parameter collection (a TQzParams when the dataset keeps
//                     one), or nullptr when it has none. The dataset keeps ownership.
//   PSSetParams       replaces the values of the dataset's parameters by the given ones.
//   PSGetCommandText / PSSetCommandText
//                     the statement the dataset opens (a client's CommandText, when the provider
//                     allows it, arrives here).
//   PSExecute         runs the dataset's command without opening it (AS_Execute).
//   PSReset           puts the dataset back to its first record after the provider read it.
//   PSExecuteStatement(sql, params, resultSet)
//       Runs one statement with bound parameters and answers the rows it changed. Values are never
//       pasted into the text: a ":name" placeholder takes the parameter of that name (ignoring
//       case); the k-th "?" placeholder takes the k-th parameter of `params` counting only "?"
//       placeholders. A parameter's Null value binds SQL NULL; its DataType tells the column type
//       where the engine needs one. With `resultSet` given, the statement's rows come back there
//       as an open dataset positioned on the first record (the caller owns it). Errors raise
//       EDatabaseError (or a descendant carrying the database's native error).
//
// Generated statements name their parameters after the columns: new values by the column name,
// values of the row as it was read (used in WHERE) by "OLD_" and the column name, and they write
// each placeholder as "?" in that same order. A replacement statement may use either form.

#include <QString>
#include <QtGlobal>
#include <memory>

class TDataSet;
class TParams;

class IProviderSupport {
public:
    virtual ~IProviderSupport() = default;

    virtual void PSStartTransaction() = 0;
    virtual void PSEndTransaction(bool commit) = 0;
    virtual bool PSInTransaction() = 0;
    virtual void PSStartRow() {}
    virtual void PSEndRow(bool keep) { (void)keep; }

    virtual bool PSIsSQLBased() = 0;
    virtual bool PSIsSQLSupported() = 0;
    virtual QString PSGetQuoteChar() = 0;
    virtual QString PSGetTableName() = 0;
    virtual QString PSGetKeyFields() = 0;

    virtual TParams* PSGetParams() = 0;
    virtual void PSSetParams(const TParams& params) = 0;
    virtual QString PSGetCommandText() = 0;
    virtual void PSSetCommandText(const QString& text) = 0;
    virtual void PSExecute() = 0;
    virtual void PSReset() = 0;

    virtual qint64 PSExecuteStatement(const QString& sql, const TParams& params,
                                      std::unique_ptr<TDataSet>* resultSet = nullptr) = 0;
};

// The provider support of a dataset, or nullptr when it offers none.
IProviderSupport* GetProviderSupport(TDataSet* dataSet);
