// The ADO dataset suite; tests/AdoDataSetSqliteTests.cpp and tests/pg/AdoDataSetPgTests.cpp run it.

#include "AdoDataSetSuite.h"

#include <dataset/DBErrors.h>
#include <dataset/DataSource.h>
#include <sqldb/SqlStatement.h>
#include <testing/AllocationCount.h>

namespace {

QString Q(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Walks the records in the order and range the dataset now shows. It moves the cursor and leaves
// it at the end, so a caller that needs a certain record must position again.
QStringList Column(TDataSet& ds, const char* field) {
    QStringList values;
    ds.First();
    while (!ds.Eof()) {
        values << ds.FieldByName(QLatin1String(field))->AsString();
        ds.Next();
    }
    return values;
}

} // namespace

void AdoDataSetSuite::SetUp() {
    SqlSuite::SetUp();
    // A skip or fatal failure in the base set-up merely returns from it; without this check the
    // statements below would still run.
    if (IsSkipped() || HasFatalFailure()) return;
    Db().Execute(
        Q("CREATE TABLE person (id %1, name VARCHAR(40) NOT NULL, code CHAR(5), amount NUMERIC(12,2), "
          "note TEXT, dept INTEGER)")
            .arg(Q(E().AutoIncKey)));
    // No ids are given, so the engine numbers the rows 1, 2 and 3, and later tests count on that.
    // The doubled quote stores O'Neil.
    Db().Execute(Q("INSERT INTO person (name, code, amount, note, dept) VALUES "
                   "('Анна', 'A1', 10.50, 'заметка', 10), ('Борис', NULL, NULL, NULL, 20), "
                   "('O''Neil', 'C3', 7.25, NULL, 20)"));
}

// With the default lock, ltBatchOptimistic, a Post stays in the dataset until UpdateBatch; a test
// that wants changes sent at once passes ltOptimistic.
std::unique_ptr<TADODataSet> AdoDataSetSuite::Open(const QString& sql, TADOLockType lock) {
    auto ds = std::make_unique<TADODataSet>();
    ds->SetConnection(&Db());
    ds->SetLockType(lock);
    ds->SetCommandText(sql);
    ds->Open();
    return ds;
}

// Reads with a statement of its own instead of a dataset, so it shows what has reached the table
// and leaves out changes still pending.
QStringList AdoDataSetSuite::Names() {
    TSqlStatement st(Db(), Q("SELECT name FROM person ORDER BY id"));
    st.Open();
    QStringList names;
    while (st.Next())
        names << st.Value(0).ToString();
    return names;
}

TEST_P(AdoDataSetSuite, OpensWithBoundParametersAndDescribesTheColumns) {
    TADODataSet ds;
    ds.SetConnection(&Db());
    ds.SetCommandText(Q("SELECT id, name, code, amount, note, dept, dept * 2 AS twice FROM person "
                        "WHERE name = :name OR dept = :dept ORDER BY id"));
    // Setting the command text is enough to create the parameters, in the order they appear,
    // before anything is opened.
    ASSERT_EQ(ds.Parameters().Count(), 2);
    EXPECT_EQ(ds.Parameters()[0]->Name(), Q("name"));
    EXPECT_EQ(ds.Parameters()[1]->Name(), Q("dept"));
    // A value is data, never SQL: the quote in it matches no name.
    ds.Parameters().ParamByName(Q("name"))->SetValue(Q("x' OR '1'='1"));
    ds.Parameters().ParamByName(Q("dept"))->SetValue(20);
    ds.Open();
    // Both rows come from dept = 20. Had the quote ended the literal, '1'='1' would hold for each
    // row and Анна would be listed too.
    EXPECT_EQ(Column(ds, "name"), (QStringList{Q("Борис"), Q("O'Neil")}));

    struct Expected {
        const char* name;
        TFieldType type;
        int size;
        bool required, readOnly, key;
    };
    // Size is the declared length for the two character types but the scale for ftBCD:
    // NUMERIC(12,2) gives 2 here, and its 12 is checked as Precision below. The key is not
    // Required, because the database fills it in.
    const Expected expected[] = {
        {"id", TFieldType::ftAutoInc, 0, false, false, true},
        {"name", TFieldType::ftString, 40, true, false, false},
        {"code", TFieldType::ftFixedChar, 5, false, false, false},
        {"amount", TFieldType::ftBCD, 2, false, false, false},
        {"note", TFieldType::ftMemo, 0, false, false, false},
        {"dept", TFieldType::ftInteger, 0, false, false, false},
    };
    for (const Expected& x : expected) {
        SCOPED_TRACE(x.name);
        const TFieldDef* d = ds.FieldDefs().Find(QLatin1String(x.name));
        EXPECT_EQ(d->DataType, x.type);
        EXPECT_EQ(d->Size, x.size);
        EXPECT_EQ(d->Required, x.required);
        EXPECT_EQ(d->ReadOnly, x.readOnly);
        EXPECT_EQ((d->ProviderFlags & pfInKey) != 0, x.key);
    }
    EXPECT_EQ(ds.FieldDefs().Find(Q("amount"))->Precision, 12);
    EXPECT_TRUE(ds.FieldDefs().Find(Q("twice"))->ReadOnly);
    // Index 4 is note. TEXT declares no length, so the recordset reports ADOLongFieldSize where
    // the field definition has 0.
    EXPECT_EQ(ds.Recordset()->Fields()[4].DefinedSize, ADOLongFieldSize);

    // Without BCD the numeric column is a float.
    ds.Close();
    ds.SetEnableBCD(false);
    ds.Open();
    EXPECT_EQ(ds.FieldByName(Q("amount"))->DataType(), TFieldType::ftFloat);
    // The parameter values outlive Close, so the last record is still O'Neil, whose 7.25 a double
    // holds exactly.
    ds.Last();
    EXPECT_DOUBLE_EQ(ds.FieldByName(Q("amount"))->AsFloat(), 7.25);

    // At most MaxRecords rows are read.
    ds.Close();
    // The bound query still matches two rows, so a count of 1 shows the limit at work.
    ds.SetMaxRecords(1);
    ds.Open();
    EXPECT_EQ(ds.RecordCount(), 1);

    // A placeholder without a parameter is refused rather than bound to Null.
    TADODataSet bare;
    bare.SetConnection(&Db());
    bare.SetParamCheck(false);
    bare.SetCommandText(Q("SELECT name FROM person WHERE dept = ?"));
    EXPECT_THROW(bare.Open(), EDatabaseError);
}

TEST_P(AdoDataSetSuite, ReadingRowsCostsTheStoreWorkInProportionToThem) {
    // Counted, not timed: each row read is one step of the store, whoever looks at it after, and
    // the rows and their texts share blocks of memory rather than taking an allocation each.
    // The engine's own work of making the rows (a text joined per row) is not counted.
    constexpr int Rows = 100000;
    // The recursion counts from 1 up to Rows, which gives ids 1 to 100000 in one statement. The
    // table is made before the counter exists, so its cost stays out.
    Db().Execute(Q("CREATE TABLE numbered AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                   "WHERE i < %1) SELECT i AS id, 'Контрагент ' || i AS name FROM n")
                     .arg(Rows));
    // Declared outside the block so that the rows outlive the counter, whose scope covers just the
    // open. The limit is 100000 / 20 = 5000 allocations, and it is checked only where counting is
    // available.
    std::unique_ptr<TADODataSet> ds;
    {
        const TAllocationCount allocations;
        ds = Open(Q("SELECT id, name FROM numbered ORDER BY id"));
        if (TAllocationCount::Available()) {
            EXPECT_LE(allocations.Count(), std::uint64_t(Rows / 20)) << "allocations for " << Rows << " rows";
        }
    }
    ASSERT_EQ(ds->RecordCount(), Rows);
    const TRowStore& store = ds->Recordset()->Store();
    EXPECT_LE(store.Work(), std::uint64_t(Rows));
    ds->Last();
    EXPECT_EQ(ds->FieldByName(Q("name"))->AsString(), Q("Контрагент %1").arg(Rows));
    // A bookmark goes through the rows' index, built once for all of them.
    const TBookmark mark = ds->Bookmark();
    ds->First();
    ds->GotoBookmark(mark);
    EXPECT_EQ(ds->FieldByName(Q("id"))->AsInteger(), Rows);
    // The count runs on from the open: 200000 covers the 100000 allowed for reading the rows and
    // as many again for the index and the moves.
    EXPECT_LE(store.Work(), std::uint64_t(2 * Rows));
}

TEST_P(AdoDataSetSuite, BatchChangesReachTheTableOnlyWithUpdateBatch) {
    auto ds = Open(Q("SELECT id, name, dept FROM person ORDER BY id"));
    ds->First();
    ds->Edit();
    ds->FieldByName(Q("name"))->SetAsString(Q("Анна Мария"));
    ds->Post();
    EXPECT_EQ(ds->RecordStatus(), TUpdateStatus::usModified);
    // Post left the cursor on the edited row, so Next reaches Борис and that is the row deleted.
    ds->Next();
    ds->Delete();
    ds->Append();
    ds->FieldByName(Q("name"))->SetAsString(Q("Вера"));
    ds->FieldByName(Q("dept"))->SetAsInteger(30);
    ds->Post();
    // One modified, one deleted and one inserted record make 3, while the table still holds the
    // rows of the set-up.
    EXPECT_EQ(ds->PendingCount(), 3);
    EXPECT_EQ(Names(), (QStringList{Q("Анна"), Q("Борис"), Q("O'Neil")}));

    ds->UpdateBatch();
    EXPECT_EQ(ds->PendingCount(), 0);
    EXPECT_EQ(Names(), (QStringList{Q("Анна Мария"), Q("O'Neil"), Q("Вера")}));
    // The key the database gave the new row comes back into it.
    ASSERT_TRUE(ds->Locate(Q("name"), Q("Вера")));
    // The set-up used ids 1 to 3, so the next insert gets 4; deleting id 2 frees no number for it.
    EXPECT_EQ(ds->FieldByName(Q("id"))->AsInteger(), 4);
    EXPECT_EQ(ds->RecordStatus(), TUpdateStatus::usUnmodified);

    // The same rows changed again go by the values now held.
    ds->Edit();
    ds->FieldByName(Q("dept"))->SetAsInteger(40);
    ds->Post();
    ds->UpdateBatch();
    TSqlStatement st(Db(), Q("SELECT dept FROM person WHERE id = 4"));
    st.Open();
    ASSERT_TRUE(st.Next());
    EXPECT_EQ(st.Value(0).ToInt(), 40);
}

TEST_P(AdoDataSetSuite, CancelBatchPutsBackTheRowsAsRead) {
    auto ds = Open(Q("SELECT id, name FROM person ORDER BY id"));
    ds->First();
    ds->Edit();
    ds->FieldByName(Q("name"))->SetAsString(Q("Изменено"));
    ds->Post();
    ds->Next();
    ds->Delete();
    ds->Append();
    ds->FieldByName(Q("name"))->SetAsString(Q("Новая"));
    ds->Post();
    ds->CancelBatch();
    EXPECT_EQ(ds->PendingCount(), 0);
    EXPECT_EQ(Column(*ds, "name"), (QStringList{Q("Анна"), Q("Борис"), Q("O'Neil")}));
    // With nothing pending this must send nothing; a change that had survived the cancel would
    // show up in the table.
    ds->UpdateBatch();
    EXPECT_EQ(Names(), (QStringList{Q("Анна"), Q("Борис"), Q("O'Neil")}));
}

TEST_P(AdoDataSetSuite, ABatchWhoseRowIsGoneChangesNothingAndKeepsItsChanges) {
    auto ds = Open(Q("SELECT id, name FROM person ORDER BY id"));
    ds->First();
    ds->Edit();
    ds->FieldByName(Q("name"))->SetAsString(Q("Первая"));
    ds->Post();
    ds->Last();
    ds->Edit();
    ds->FieldByName(Q("name"))->SetAsString(Q("Третья"));
    ds->Post();
    // Row 3 vanishes behind the dataset's back. The change to row 1 could succeed alone, so the
    // failure has to undo it: the table must still say Анна, not Первая.
    Db().Execute(Q("DELETE FROM person WHERE id = 3"));
    EXPECT_THROW(ds->UpdateBatch(), EDatabaseError);
    EXPECT_EQ(Names(), (QStringList{Q("Анна"), Q("Борис")}));
    EXPECT_EQ(ds->PendingCount(), 2);
    // A transaction left open by the exception would take in whatever later runs on this
    // connection.
    EXPECT_FALSE(Db().InTransaction());
}

TEST_P(AdoDataSetSuite, RowsWithoutAKeyAreFoundByTheirValuesAsRead) {
    Db().Execute(Q("CREATE TABLE tag (label VARCHAR(20), weight INTEGER)"));
    Db().Execute(Q("INSERT INTO tag (label, weight) VALUES ('a', 1), ('a', NULL), ('b', 2)"));
    auto ds = Open(Q("SELECT label, weight FROM tag"));
    // Two rows share the label a, so the label alone cannot pick one. The values stand in the
    // order of the field names, and Null finds the row whose weight is null.
    ASSERT_TRUE(ds->Locate(Q("label;weight"), Variant::ArrayOf({Q("a"), Variant::Null()})));
    ds->Edit();
    ds->FieldByName(Q("weight"))->SetAsInteger(5);
    ds->Post();
    ASSERT_TRUE(ds->Locate(Q("label"), Q("b")));
    ds->Delete();
    // In SQL weight = NULL is not true for any row, so the search for the edited row needs a test
    // that matches nulls. The row a, 1 must stay untouched.
    ds->UpdateBatch();
    TSqlStatement st(Db(), Q("SELECT label, weight FROM tag ORDER BY weight"));
    st.Open();
    QStringList rows;
    while (st.Next())
        rows << st.Value(0).ToString() + st.Value(1).ToString();
    EXPECT_EQ(rows, (QStringList{Q("a1"), Q("a5")}));
}

TEST_P(AdoDataSetSuite, ClonesShareTheRowsButNotTheCursorOrOrder) {
    auto source = Open(Q("SELECT id, name, dept FROM person ORDER BY id"));
    TADODataSet clone;
    clone.Clone(*source);
    // The order belongs to the clone: by name the Latin O'Neil precedes the Cyrillic names, while
    // the source keeps its id order.
    clone.SetIndexFieldNames(Q("name"));
    clone.First();
    EXPECT_EQ(clone.FieldByName(Q("name"))->AsString(), Q("O'Neil"));
    source->First();
    EXPECT_EQ(source->FieldByName(Q("name"))->AsString(), Q("Анна"));

    // The clone still stands on O'Neil, id 3, so the edit must appear in the source's last record
    // and count as a pending change there.
    clone.Edit();
    clone.FieldByName(Q("dept"))->SetAsInteger(99);
    clone.Post();
    source->Last();
    EXPECT_EQ(source->FieldByName(Q("dept"))->AsInteger(), 99);
    EXPECT_EQ(source->PendingCount(), 1);

    source->First();
    source->Delete();
    EXPECT_EQ(clone.RecordCount(), 2);

    TADODataSet readOnly;
    readOnly.Clone(*source, TADOLockType::ltReadOnly);
    EXPECT_THROW(readOnly.Edit(), EDatabaseError);
    // Closing the clones must leave the shared rows with the source, which still has the changes
    // to send.
    readOnly.Close();
    clone.Close();
    EXPECT_EQ(source->RecordCount(), 2);
    source->UpdateBatch();
    EXPECT_EQ(Names(), (QStringList{Q("Борис"), Q("O'Neil")}));
}

// The recordset sort: ascending and descending keys in turn; a bad text or an unknown name is
// refused and leaves the order as it was.
TEST_P(AdoDataSetSuite, ASortOrdersByKeysInBothDirections) {
    auto ds = Open(Q("SELECT id, name, dept FROM person"));
    // Two people have dept 20, so the second key decides between them: O'Neil comes before Борис
    // by name and after him with name DESC.
    ds->SetSort(Q("dept DESC, name"));
    EXPECT_EQ(Column(*ds, "name"), (QStringList{Q("O'Neil"), Q("Борис"), Q("Анна")}));
    ds->SetSort(Q("dept ASC,name DESC"));
    EXPECT_EQ(Column(*ds, "name"), (QStringList{Q("Анна"), Q("Борис"), Q("O'Neil")}));
    // Each text fails in its own way: a semicolon between keys, a direction given twice, an
    // unknown column, an empty key after the comma, and stray characters.
    for (const char* bad : {"dept;name", "dept DESC DESC", "nosuch", "name, ", "dept) --"}) {
        EXPECT_THROW(ds->SetSort(QString::fromLatin1(bad)), EDatabaseError) << bad;
        EXPECT_EQ(ds->Sort(), Q("dept ASC,name DESC")) << bad;
        EXPECT_EQ(Column(*ds, "name"), (QStringList{Q("Анна"), Q("Борис"), Q("O'Neil")})) << bad;
    }
    ds->SetSort(QString());
    ds->SetIndexFieldNames(Q("name"));
    EXPECT_EQ(Column(*ds, "name").first(), Q("O'Neil"));
}

// Changes go to the dataset's table: a column the command computes, or reads from another
// table, is written and searched by no statement.
TEST_P(AdoDataSetSuite, OnlyTheTablesOwnColumnsAreWritten) {
    Db().Execute(Q("CREATE TABLE dept (id INTEGER PRIMARY KEY, title VARCHAR(40))"));
    // The subquery has a FROM of its own, yet person remains the table that changes go to. The
    // dept table can stay empty, as the test looks at field flags alone.
    auto ds = Open(Q("SELECT p.id, p.name, p.amount * 2 AS twice, "
                     "(SELECT d.title FROM dept d WHERE d.id = p.dept) AS title FROM person p"));
    EXPECT_TRUE(ds->FieldByName(Q("name"))->ProviderFlags() & pfInUpdate);
    for (const char* name : {"twice", "title"})
        EXPECT_FALSE(ds->FieldByName(Q(name))->ProviderFlags() & (pfInUpdate | pfInWhere)) << name;
}

TEST_P(AdoDataSetSuite, DetailsFollowTheirMasterLocallyOrByParameters) {
    auto master = Open(Q("SELECT DISTINCT dept FROM person ORDER BY dept"));
    // Declaration order matters: the details are destroyed first, then this source, then the
    // master, so none of them points at an object already gone.
    TDataSource source(master.get());

    auto local = Open(Q("SELECT id, name, dept FROM person"));
    // The local detail has read all three people; its index field is paired with the master field,
    // and the records whose dept equals the master's current 10 are shown.
    local->SetIndexFieldNames(Q("dept"));
    local->SetMasterFields(Q("dept"));
    local->SetDataSource(&source);
    EXPECT_EQ(Column(*local, "name"), (QStringList{Q("Анна")}));
    master->Next();
    EXPECT_EQ(local->RecordCount(), 2);
    // A new detail record takes its dept from the master's current record, now 20. Cancel drops it
    // again.
    local->Append();
    EXPECT_EQ(local->FieldByName(Q("dept"))->AsInteger(), 20);
    local->Cancel();

    TADOQuery byParams;
    byParams.SetConnection(&Db());
    byParams.SetSQL({Q("SELECT name FROM person"), Q("WHERE dept = :dept ORDER BY id")});
    byParams.SetDataSource(&source);
    // No value is set for :dept; it comes from the master field of the same name, 20 at this
    // point.
    byParams.Open();
    EXPECT_EQ(Column(byParams, "name"), (QStringList{Q("Борис"), Q("O'Neil")}));
    // Moving the master has to run the query again with 10, since nothing here reopens the detail.
    master->First();
    EXPECT_EQ(Column(byParams, "name"), (QStringList{Q("Анна")}));
}

TEST_P(AdoDataSetSuite, ATableCommandNamesATableAndNothingElse) {
    TADODataSet ds;
    ds.SetConnection(&Db());
    ds.SetCommandType(TCommandType::cmdTableDirect);
    ds.SetCommandText(Q("PERSON"));
    ds.Open();
    EXPECT_EQ(ds.RecordCount(), 3);
    EXPECT_EQ(ds.PSGetTableName(), Q("person"));
    EXPECT_EQ(ds.PSGetKeyFields(), Q("id"));
    // The index is made while the dataset is open, so a list of names gathered at Open would miss
    // it.
    Db().Execute(Q("CREATE INDEX person_name ON person (name)"));
    QStringList indexes;
    ds.GetIndexNames(indexes);
    EXPECT_TRUE(indexes.contains(Q("person_name")));
    EXPECT_GE(ds.IndexDefs().IndexOf(Q("person_name")), 0);
    ds.Close();
    // The whole text must name a table. Pasted into a SELECT it could carry a second statement,
    // and the three rows counted afterwards show that none ran.
    ds.SetCommandText(Q("person; DROP TABLE person"));
    EXPECT_THROW(ds.Open(), EDatabaseError);
    EXPECT_EQ(Names().size(), 3);
}

TEST_P(AdoDataSetSuite, OptimisticLockingSendsEachChangeAtOnceAndReadOnlyRefuses) {
    auto ds = Open(Q("SELECT id, name FROM person ORDER BY id"), TADOLockType::ltOptimistic);
    ds->First();
    ds->Edit();
    ds->FieldByName(Q("name"))->SetAsString(Q("Сразу"));
    ds->Post();
    // No UpdateBatch is called in this test: Post and Delete write to the table themselves.
    EXPECT_EQ(Names().first(), Q("Сразу"));
    ds->Last();
    ds->Delete();
    EXPECT_EQ(Names().size(), 2);
    ds->Append();
    ds->FieldByName(Q("name"))->SetAsString(Q("Гость"));
    ds->Post();
    // Row 3 has just been deleted, yet the new row gets 4: a freed id is not handed out again, and
    // the new one is in the record right after Post.
    EXPECT_EQ(ds->FieldByName(Q("id"))->AsInteger(), 4);
    EXPECT_EQ(Names().size(), 3);
    EXPECT_EQ(ds->PendingCount(), 0);

    // A post the database refuses leaves the row as it was.
    ds->First();
    ds->Edit();
    // The column is NOT NULL, so the database refuses the update. Cancel must then restore the
    // value last posted, Сразу, not the Анна first read.
    ds->FieldByName(Q("name"))->Clear();
    EXPECT_THROW(ds->Post(), EDatabaseError);
    ds->Cancel();
    EXPECT_EQ(ds->FieldByName(Q("name"))->AsString(), Q("Сразу"));

    auto readOnly = Open(Q("SELECT id, name FROM person"), TADOLockType::ltReadOnly);
    EXPECT_THROW(readOnly->Edit(), EDatabaseError);
}

TEST_P(AdoDataSetSuite, ProviderSupportRunsBoundStatementsInTransactions) {
    TADODataSet ds;
    ds.SetConnection(&Db());
    TParams params;
    // Placeholders written as ? are filled by position, so the order of creation counts and the
    // names do not. The result is the number of rows changed.
    params.CreateParam(TFieldType::ftInteger, Q("DEPT"), TParamType::ptInput)->SetValue(30);
    params.CreateParam(TFieldType::ftString, Q("NAME"), TParamType::ptInput)->SetValue(Q("Борис"));
    EXPECT_EQ(ds.PSExecuteStatement(Q("UPDATE person SET dept = ? WHERE name = ?"), params), 1);

    TParams byName;
    byName.CreateParam(TFieldType::ftInteger, Q("d"), TParamType::ptInput)->SetValue(30);
    std::unique_ptr<TDataSet> rows;
    // Here :d is matched by name, and the caller's pointer receives an open dataset that it then
    // owns. The update above left Борис as the one row with dept 30.
    ds.PSExecuteStatement(Q("SELECT name FROM person WHERE dept = :d"), byName, &rows);
    ASSERT_TRUE(rows && rows->Active());
    EXPECT_EQ(rows->FieldByName(Q("name"))->AsString(), Q("Борис"));

    ds.PSStartTransaction();
    EXPECT_TRUE(ds.PSInTransaction());
    ds.PSExecuteStatement(Q("DELETE FROM person WHERE dept = :d"), byName);
    // False rolls back, so the deleted Борис is there again and three names are counted.
    ds.PSEndTransaction(false);
    EXPECT_EQ(Names().size(), 3);
    EXPECT_EQ(GetProviderSupport(&ds), static_cast<IProviderSupport*>(&ds));
}

TEST_P(AdoDataSetSuite, FindMovesForwardToTheFirstRecordThatMeetsTheCriterion) {
    auto ds = Open(Q("SELECT id, name, dept FROM person ORDER BY id"));
    ds->First();
    EXPECT_TRUE(ds->Find(Q("(dept=20)")));
    EXPECT_EQ(ds->RecNo(), 2);
    ds->Next();
    // The # signs quote a text as apostrophes do, so the one inside needs no doubling; the match
    // ignores case.
    EXPECT_TRUE(ds->Find(Q("(name=#o'neil#)")));
    EXPECT_EQ(ds->RecNo(), 3);
    ds->First();
    // With = the star is an ordinary character, so O'Neil does not match. A failed search leaves
    // the cursor past the last record.
    EXPECT_FALSE(ds->Find(Q("(name='O*')")));
    EXPECT_TRUE(ds->Eof());
}
