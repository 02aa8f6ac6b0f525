#pragma once
// One transaction of a connection as a scope: begun when made, committed when asked, rolled back
// when the scope ends without a commit (an error, an early return), so that nothing of what ran
// inside it stays. A rollback that fails there is logged (vorna.sqldb), never thrown: the error
// that ended the scope is the one its caller sees.
//
//     TSqlTransaction transaction(connection);
//     ... statements ...
//     transaction.Commit();

class TSqlConnection;

class TSqlTransaction {
public:
    explicit TSqlTransaction(TSqlConnection& connection);
    ~TSqlTransaction();
    TSqlTransaction(const TSqlTransaction&) = delete;
    TSqlTransaction& operator=(const TSqlTransaction&) = delete;

    // Commits what ran; as TSqlConnection::CommitTrans, a transaction an error has broken is
    // rolled back and reported instead. A commit that fails with the transaction still open
    // leaves it to the end of the scope, which rolls it back.
    void Commit();

private:
    TSqlConnection& m_connection;
    bool m_open = false;
};
