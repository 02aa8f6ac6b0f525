// Providers over a real SQLite file: records out to a client dataset, changes back through the
// SQL resolver, errors reconciled; and the dataset resolver over a client dataset.

#include "dataset/Provider.h"
#include "dataset/ClientDataSet.h"
#include "dataset/DBErrors.h"
#include "dataset/ProviderAppServer.h"
#include "dataset/Resolver.h"
#include "support/DataSetFixture.h"
#include "support/SqlQueryDataSet.h"

#include <sqldb/SqlConnection.h>
#include <sqldb/SqlStatement.h>

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <string>

namespace {

// Decodes the UTF-8 literals of the source, Cyrillic included.
QString Q(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// A whole chain in one process: a temporary SQLite file, a query dataset over it, a provider, an
// application server and a client dataset. The order of the members matters. The path for db is
// taken from dir, so dir has to come first, and destruction in reverse order lets go of the client
// before the provider, the dataset and the connection, and removes the directory last.
struct Site {
    QTemporaryDir dir;
    TSqlConnection db{Q("Provider=SQLite;Data Source=") + dir.filePath(Q("site.db"))};
    // Made in the constructor body, once the table exists, with the select and the key fields the
    // test asks for.
    std::unique_ptr<TSqlQueryDataSet> ds;
    TDataSetProvider provider;
    std::shared_ptr<TProviderAppServer> server = std::make_shared<TProviderAppServer>();
    TClientDataSet client;

    // The key fields are a parameter so that a test can name a column that is not unique; the
    // select, so that it can take parameters or be a command.
    explicit Site(const QString& keyFields = Q("ID"),
                  const QString& select = Q("select * from person order by ID")) {
        db.Execute(Q("create table person (ID integer primary key, NAME varchar(40), W integer, NOTE text)"));
        // The tests count on these rows: W is 1, 5 and 9, and only the second row has a NOTE.
        db.Execute(Q("insert into person values (1, 'Иванов', 1, null), (2, 'Петров', 5, 'н'), "
                     "(3, 'Сидоров', 9, null)"));
        ds = std::make_unique<TSqlQueryDataSet>(db, select, Q("person"), keyFields);
        provider.SetProviderName(Q("pvdPerson"));
        provider.SetDataSet(ds.get());
        // The starting mode; tests about conflicts choose another one.
        provider.SetUpdateMode(TUpdateMode::upWhereKeyOnly);
        server->RegisterProvider(&provider);
        client.SetAppServer(server);
        client.SetProviderName(Q("pvdPerson"));
    }

    // Asks the database directly, past the provider and the client, so it shows what was really
    // written. Cells are joined by commas and rows by semicolons, with "null" for a Null: NAME and
    // W of the first two rows read "Иванов,1;Петров,5".
    std::string Select(const QString& sql) {
        TSqlStatement st(db, sql);
        st.Open();
        QStringList rows;
        while (st.Next()) {
            QStringList cells;
            for (int i = 0; i < st.ColumnCount(); ++i)
                cells << (st.Value(i).IsNull() ? Q("null") : st.Value(i).ToString());
            rows << cells.join(u',');
        }
        return rows.join(u';').toStdString();
    }
    std::string Names() { return Select(Q("select NAME from person order by ID")); }
    // Changes the row in the client only; the database sees nothing until ApplyUpdates. The client
    // must be open and hold a row with this id.
    void SetName(int id, const QString& name) {
        client.Locate(Q("ID"), Variant(id));
        client.Edit();
        client.FieldByName(Q("NAME"))->SetAsString(name);
        client.Post();
    }
    // The last statement the resolver ran, lines joined by " | ".
    std::string LastSql() const {
        const auto& ran = ds->Statements();
        // replace works in place, so it is given a copy and the recorded statement keeps its line
        // breaks.
        return ran.empty() ? std::string() : QString(ran.back().Sql).replace(u'\n', Q(" | ")).toStdString();
    }
};

TEST(Provider, RecordsReachAClientInPacketsWithTheKeyFlagged) {
    Site s;
    // Three rows in packets of two: opening brings 2, the next request 1, and the 0 after that
    // marks the end.
    s.client.SetPacketRecords(2);
    s.client.Open();
    EXPECT_EQ(s.client.RecordCount(), 2);
    EXPECT_TRUE(s.client.FieldByName(Q("ID"))->IsKey());
    EXPECT_FALSE(s.client.FieldByName(Q("NAME"))->IsKey());
    EXPECT_EQ(s.client.GetNextPacket(), 1);
    EXPECT_EQ(s.client.GetNextPacket(), 0);
    EXPECT_EQ(Names(s.client), (QStringList{Q("Иванов"), Q("Петров"), Q("Сидоров")}));
    // A new request starts over.
    s.client.Close();
    // -1 asks for all rows at once.
    s.client.SetPacketRecords(-1);
    s.client.Open();
    EXPECT_EQ(s.client.RecordCount(), 3);

    // The structure alone.
    Variant owner;
    // Starts at a value other than the expected 0, so the 0 checked below must come from the call.
    int recs = -1;
    Variant params;
    // A count of 0 together with grMetaData asks for the field descriptions without any rows.
    const TDataPacket structure = TDataPacket::FromVariant(
        s.provider.GetRecords(0, recs, grMetaData | grReset, QString(), params, owner));
    EXPECT_EQ(recs, 0);
    EXPECT_TRUE(structure.Data.Rows.empty());
    EXPECT_EQ(structure.Metadata->Fields.size(), 4u);
}

TEST(Provider, ParametersGoOutPackedAndComeBackIntoTheQuery) {
    Site s(Q("ID"), Q("select * from person where W >= :MINW order by ID"));
    // The parameter has to exist on the dataset first, since FetchParams copies the provider's
    // list to the client.
    s.ds->Params().CreateParam(TFieldType::ftInteger, Q("MINW"), TParamType::ptInput)->SetAsInteger(0);
    s.client.FetchParams();
    ASSERT_EQ(s.client.Params().Count(), 1);
    EXPECT_EQ(s.client.Params().Items(0)->Name(), Q("MINW"));
    // Changes the client's copy; opening sends it along, and MINW = 5 leaves the rows with W 5 and
    // 9.
    s.client.Params().Items(0)->SetAsInteger(5);
    s.client.Open();
    EXPECT_EQ(Names(s.client), (QStringList{Q("Петров"), Q("Сидоров")}));
}

TEST(Provider, ExecuteRunsTheDatasetsOwnCommandAndDataRequestsGoToTheHandler) {
    // The dataset's own text is a command here, so Execute has something to run without the client
    // sending any SQL.
    Site s(Q("ID"), Q("update person set W = W + :STEP"));
    s.ds->Params().CreateParam(TFieldType::ftInteger, Q("STEP"), TParamType::ptInput)->SetAsInteger(0);
    s.client.FetchParams();
    s.client.Params().ParamByName(Q("STEP"))->SetAsInteger(10);
    s.client.Execute();
    // 1, 5 and 9 plus 10. The dataset's own STEP was 0, so the 10 can only have come from the
    // client.
    EXPECT_EQ(s.Select(Q("select W from person order by ID")), std::string("11;15;19"));

    // With no handler the answer is Null; the handler set next joins the provider's name and the
    // input.
    EXPECT_TRUE(s.client.DataRequest(Variant(1)).IsNull());
    s.provider.OnDataRequest = [](TCustomProvider& sender, const Variant& input) {
        return Variant(sender.ProviderName() + input.ToString());
    };
    EXPECT_EQ(s.client.DataRequest(Variant(1)).ToString(), Q("pvdPerson1"));
}

TEST(Provider, ChangesAreWrittenAsBoundStatementsOfTheGivenShape) {
    Site s;
    s.client.Open();
    // The apostrophe would end a literal if the value were pasted into the statement; as a bound
    // value it arrives unchanged.
    s.SetName(2, Q("O'Нил"));
    EXPECT_EQ(s.client.ApplyUpdates(-1), 0);
    EXPECT_EQ(s.LastSql(), std::string("update person | set NAME = ? | where ID = ?"));
    const auto& values = s.ds->Statements().back().Values;
    ASSERT_EQ(values.size(), 2u);
    // Values stand in the order of the question marks: the SET part first, the WHERE part after
    // it.
    EXPECT_EQ(values[0].ToString(), Q("O'Нил"));
    EXPECT_EQ(values[1].ToInt(), 2);

    s.client.Append();
    s.client.FieldByName(Q("ID"))->SetAsInteger(4);
    s.client.FieldByName(Q("NAME"))->SetAsString(Q("Новиков"));
    s.client.Post();
    EXPECT_EQ(s.client.ApplyUpdates(-1), 0);
    // W and NOTE were never set, so the insert leaves them out.
    EXPECT_EQ(s.LastSql(), std::string("insert into person | (ID, NAME) | values (?, ?)"));

    s.client.Locate(Q("ID"), Variant(1));
    s.client.Delete();
    EXPECT_EQ(s.client.ApplyUpdates(-1), 0);
    EXPECT_EQ(s.LastSql(), std::string("delete from person | where ID = ?"));
    EXPECT_EQ(s.Names(), std::string("O'Нил;Сидоров;Новиков"));
    // Changes that were applied are merged into the client's data, so none is left pending.
    EXPECT_EQ(s.client.ChangeCount(), 0);
}

// All modes compare the key. upWhereChanged adds the old values of the changed fields, and
// upWhereAll those of every field that can be compared, which is what detects a change made by
// someone else.
TEST(Provider, UpdateModeChoosesTheWhereColumns) {
    struct Case {
        TUpdateMode mode;
        const char* where;
    };
    const Case cases[] = {
        {TUpdateMode::upWhereKeyOnly, "where ID = ?"},
        {TUpdateMode::upWhereChanged, "where ID = ? and NAME = ?"},
        // NOTE is a memo (never compared); W keeps its value; a Null old value is "is null".
        {TUpdateMode::upWhereAll, "where ID = ? and NAME = ? and W = ?"},
    };
    for (const Case& c : cases) {
        // A fresh database for each mode, since every pass renames the same row.
        Site s;
        s.provider.SetUpdateMode(c.mode);
        s.client.Open();
        s.SetName(1, Q("Другой"));
        EXPECT_EQ(s.client.ApplyUpdates(-1), 0);
        EXPECT_EQ(s.LastSql(), std::string("update person | set NAME = ? | ") + c.where) << int(c.mode);
        EXPECT_EQ(s.Names(), std::string("Другой;Петров;Сидоров"));
    }
    // A Null old value is matched with "is null", not with a parameter.
    Site s;
    s.provider.SetUpdateMode(TUpdateMode::upWhereAll);
    // Done before the client opens, so Null is the old value the client holds for W.
    s.db.Execute(Q("update person set W = null where ID = 2"));
    s.client.Open();
    s.SetName(2, Q("Без веса"));
    EXPECT_EQ(s.client.ApplyUpdates(-1), 0);
    // In SQL "W = ?" with a Null bound to it is never true: the row would not be found, and the
    // update would look like a conflict.
    EXPECT_EQ(s.LastSql(),
              std::string("update person | set NAME = ? | where ID = ? and NAME = ? and W is null"));
}

TEST(Provider, RowsChangedBehindTheClientComeBackAsReconcileErrors) {
    Site s;
    s.provider.SetUpdateMode(TUpdateMode::upWhereChanged);
    s.client.Open();
    s.SetName(1, Q("Клиент"));
    s.SetName(2, Q("Принято"));
    // The client still holds 'Иванов' as the old name, so its update with "ID = ? and NAME = ?"
    // finds no row.
    s.db.Execute(Q("update person set NAME = 'Сервер' where ID = 1"));
    int calls = 0;
    // Called for the rejected row alone. CurValue gives what the database holds now, and raCancel
    // drops the client's own change.
    s.client.OnReconcileError = [&](TCustomClientDataSet& d, EReconcileError& e, TUpdateKind kind,
                                    TReconcileAction& action) {
        ++calls;
        EXPECT_EQ(kind, TUpdateKind::ukModify);
        EXPECT_EQ(e.Message(), Q("Запись не найдена или изменена другим пользователем"));
        EXPECT_EQ(d.FieldByName(Q("NAME"))->CurValue().ToString(), Q("Сервер"));
        action = TReconcileAction::raCancel;
    };
    // -1 sets no limit on errors, so the change to row 2 is kept although row 1 failed.
    EXPECT_EQ(s.client.ApplyUpdates(-1), 1);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(s.Names(), std::string("Сервер;Принято;Сидоров"));
    // One change was merged and the other cancelled.
    EXPECT_EQ(s.client.ChangeCount(), 0);
}

TEST(Provider, MoreErrorsThanAllowedRollBackEveryRow) {
    Site s;
    s.provider.SetUpdateMode(TUpdateMode::upWhereChanged);
    s.client.Open();
    s.SetName(1, Q("Клиент"));
    s.SetName(2, Q("Принято"));
    s.db.Execute(Q("update person set NAME = 'Сервер' where ID = 1"));
    // No error is allowed, so the single conflict also takes back the update of row 2, which had
    // nothing wrong with it.
    EXPECT_EQ(s.client.ApplyUpdates(0), 1);
    EXPECT_EQ(s.Names(), std::string("Сервер;Петров;Сидоров"));
    EXPECT_EQ(s.client.ChangeCount(), 2); // nothing was applied, nothing merged
    // The rollback must also end the transaction, or the connection would stay inside it.
    EXPECT_FALSE(s.db.InTransaction());
}

TEST(Provider, AStatementThatChangesSeveralRowsUndoesTheWholeApply) {
    // NAME as the key of a table where it is not unique.
    Site s(Q("NAME"));
    // Rows 2 and 3 now share the value that serves as the key, so "where NAME = ?" reaches both.
    s.db.Execute(Q("update person set NAME = 'Двойник' where ID in (2, 3)"));
    s.client.Open();
    s.SetName(1, Q("Первый"));
    s.client.Locate(Q("ID"), Variant(2));
    s.client.Edit();
    s.client.FieldByName(Q("W"))->SetAsInteger(7);
    s.client.Post();
    // The limit of -1 does not help here: a statement that hits two rows is no ordinary row error.
    // The whole apply is undone, with the rename of row 1, and W stays 5 and 9.
    EXPECT_EQ(s.client.ApplyUpdates(-1), 1);
    EXPECT_EQ(s.Select(Q("select NAME, W from person order by ID")),
              std::string("Иванов,1;Двойник,5;Двойник,9"));
}

TEST(Provider, DeltaColumnsAreMatchedWithTheDatasetNeverPasted) {
    Site s;
    s.client.Open();
    // The delta is built by hand from the client's data packet, because a client dataset would not
    // produce column names and flags like those below.
    TDataPacket delta = s.client.DataPacket();
    delta.Kind = TPacketKind::pkDelta;
    // A copy, so the edits do not reach the metadata the client's packet came with.
    auto meta = std::make_shared<TPacketMetadata>(*delta.Metadata);
    meta->Fields[1].Name = Q("NAME = 'взлом', W"); // a column the dataset does not have
    meta->Fields[2].ProviderFlags = pfInKey;       // flags of a delta are not trusted either
    delta.Metadata = meta;
    TPacketRow row = delta.Data.Rows[0];
    row.State = rsModified;
    // Original takes the old values before the new ones are written over them.
    row.Original = row.Values;
    row.Values[1] = Variant(Q("x"));
    row.Values[2] = Variant(42);
    // In the order ID, NAME, W, NOTE: the renamed column and W are marked as changed.
    row.Changed = {false, true, true, false};
    delta.Data.Rows = {row};
    Variant owner;
    int errors = 0;
    EXPECT_TRUE(s.provider.ApplyUpdates(delta.ToVariant(), -1, errors, owner).IsNull());
    EXPECT_EQ(errors, 0);
    // The column with the strange name is left out. W is written but not used as a key, and ID is
    // the key because the dataset says so, whatever flags the delta carries.
    EXPECT_EQ(s.LastSql(), std::string("update person | set W = ? | where ID = ?"));
    EXPECT_EQ(s.Select(Q("select NAME, W from person where ID = 1")), std::string("Иванов,42"));
}

TEST(Provider, RefusesWhatItDoesNotAllow) {
    Site s;
    s.client.Open();
    Variant owner, params;
    int recs = 0;
    // By default a client may not replace the dataset's own statement with a text of its own.
    EXPECT_THROW(s.provider.GetRecords(-1, recs, grReset, Q("delete from person"), params, owner),
                 EDatabaseError);

    s.provider.SetOptions(poDisableDeletes);
    s.client.Locate(Q("ID"), Variant(3));
    s.client.Delete();
    s.SetName(1, Q("Можно"));
    // The forbidden delete counts as an error of its row, while the rename in the same delta goes
    // through.
    EXPECT_EQ(s.client.ApplyUpdates(-1), 1);
    EXPECT_EQ(s.Names(), std::string("Можно;Петров;Сидоров"));

    s.provider.SetOptions(poReadOnly);
    // A read-only provider raises for the whole call instead of counting errors row by row.
    EXPECT_THROW(s.client.ApplyUpdates(-1), EDatabaseError);
    EXPECT_THROW(s.server->AS_GetParams(Q("pvdNobody"), owner), EDatabaseError);
    // A provider that is not exported stays registered but is no longer listed.
    s.provider.SetExported(false);
    EXPECT_TRUE(s.server->AS_GetProviderNames().ToVector().empty());
}

TEST(Provider, NamesThatAreNotPlainIdentifiersAreQuoted) {
    // A plain name starts with a letter or an underscore, and Cyrillic letters count; an empty
    // name, a leading digit, a blank, a quote or a semicolon makes it one that needs quoting.
    const struct {
        const char* name;
        bool plain;
    } cases[] = {{"NAME", true}, {"_x1", true},   {"Имя", true}, {"1x", false},
                 {"a b", false}, {"a\"b", false}, {"", false},   {"x;drop", false}};
    for (const auto& c : cases)
        EXPECT_EQ(IsPlainIdentifier(Q(c.name)), c.plain) << c.name;

    Site s;
    // Inside a quoted SQL name a doubled quote stands for one, so the second column is called a"b.
    s.db.Execute(Q("create table \"odd table\" (\"my id\" integer primary key, \"a\"\"b\" varchar(10))"));
    s.db.Execute(Q("insert into \"odd table\" values (1, 'x')"));
    TSqlQueryDataSet odd(s.db, Q("select * from \"odd table\""), Q("odd table"), Q("my id"));
    s.provider.SetDataSet(&odd);
    s.client.Open();
    s.client.Edit();
    s.client.Fields(1)->SetAsString(Q("y"));
    s.client.Post();
    EXPECT_EQ(s.client.ApplyUpdates(-1), 0);
    // Table, column and key are each quoted, and the quote inside a"b is doubled again on the way
    // out.
    EXPECT_EQ(odd.Statements().back().Sql.toStdString(),
              "update \"odd table\"\nset \"a\"\"b\" = ?\nwhere \"my id\" = ?");
    EXPECT_EQ(s.Select(Q("select \"a\"\"b\" from \"odd table\"")), std::string("y"));
}

TEST(Provider, AutoRefreshReadsTheRowBackByItsKey) {
    // Records the select used to read the row back and the value of STAMP found in the dataset it
    // receives.
    struct TSpy : TSQLResolver {
        using TSQLResolver::TSQLResolver;
        QString Got;
        void DoGetValues(QStringList& sql, TParams&, TDataSet& ds) override {
            Got = sql.join(Q(" | ")) + Q(" -> ") + ds.FieldByName(Q("STAMP"))->AsString();
        }
    };
    struct TSpyProvider : TDataSetProvider {
        // Does not own the resolver: CreateResolver hands that to the provider and keeps this
        // pointer for the checks after the apply.
        TSpy* spy = nullptr;
        std::unique_ptr<TCustomResolver> CreateResolver() override {
            auto r = std::make_unique<TSpy>(*this);
            spy = r.get();
            return r;
        }
    };
    Site s;
    TSpyProvider p;
    p.SetProviderName(Q("pvdSpy"));
    p.SetDataSet(s.ds.get());
    p.SetOptions(poAutoRefresh);
    // The client sends no STAMP, so the database fills in the default, and only reading the row
    // back can show it.
    s.db.Execute(Q("alter table person add column STAMP varchar(10) default 'сервер'"));
    s.server->RegisterProvider(&p);
    // Has to precede Open, so that the client works through the spying provider and not the one it
    // was given by Site.
    s.client.SetProviderName(Q("pvdSpy"));
    s.client.Open();
    AddRow(s.client, 4, Q("Новиков"));
    // Turns a reconcile error into a test failure that shows its message, where the error count
    // alone would not give the reason.
    s.client.OnReconcileError = [](TCustomClientDataSet&, EReconcileError& e, TUpdateKind,
                                   TReconcileAction&) { ADD_FAILURE() << e.Message().toStdString(); };
    EXPECT_EQ(s.client.ApplyUpdates(-1), 0);
    ASSERT_NE(p.spy, nullptr);
    EXPECT_EQ(p.spy->Got.toStdString(),
              std::string("select ID, NAME, W, NOTE, STAMP | from person | where ID = ? -> сервер"));
}

// The table behind the provider is a client dataset with no SQL, so changes are made by finding
// the record and editing, deleting or inserting it in the dataset itself.
TEST(Provider, ResolvesToADatasetWithoutProviderSupport) {
    auto table = MakeTable();
    TDataSetProvider provider;
    provider.SetProviderName(Q("pvdTest"));
    provider.SetDataSet(table.get());
    provider.SetUpdateMode(TUpdateMode::upWhereKeyOnly);
    auto server = std::make_shared<TProviderAppServer>();
    server->RegisterProvider(&provider);
    TClientDataSet client;
    client.SetAppServer(server);
    client.SetProviderName(Q("pvdTest"));
    client.Open();
    ASSERT_EQ(client.RecordCount(), 3);
    client.Locate(Q("ID"), Variant(2));
    client.Edit();
    client.FieldByName(Q("NAME"))->SetAsString(Q("Изменён"));
    client.Post();
    client.Locate(Q("ID"), Variant(3));
    client.Delete();
    AddRow(client, 7, Q("Новый"));
    EXPECT_EQ(client.ApplyUpdates(-1), 0);
    // One change, one delete and one insert from a single delta, all visible in the table.
    EXPECT_EQ(Names(*table), (QStringList{Q("Иванов"), Q("Изменён"), Q("Новый")}));

    // A record gone from the dataset is reported, not silently skipped.
    table->Locate(Q("ID"), Variant(1));
    // Deleted straight in the table, so the client still holds the row and its later edit has no
    // record to go to.
    table->Delete();
    client.Locate(Q("ID"), Variant(1));
    client.Edit();
    client.FieldByName(Q("NAME"))->SetAsString(Q("Поздно"));
    client.Post();
    EXPECT_EQ(client.ApplyUpdates(-1), 1);
}

} // namespace

namespace {

// The server must drop a freed provider by itself: no call unregisters it here, and both the list
// and the lookup are used afterwards.
TEST(ProviderAppServer, AProviderFreedWithoutBeingUnregisteredIsForgotten) {
    auto table = MakeTable();
    TProviderAppServer server;
    auto gone = std::make_unique<TDataSetProvider>();
    gone->SetProviderName(Q("pvdGone"));
    gone->SetDataSet(table.get());
    TDataSetProvider kept;
    kept.SetProviderName(Q("pvdKept"));
    kept.SetDataSet(table.get());
    server.RegisterProvider(gone.get());
    server.RegisterProvider(&kept);
    EXPECT_EQ(server.ProviderNames(), (QStringList{Q("pvdGone"), Q("pvdKept")}));
    gone.reset();
    EXPECT_EQ(server.ProviderNames(), QStringList{Q("pvdKept")});
    EXPECT_EQ(server.FindProvider(Q("pvdGone")), nullptr);
    int recsOut = 0;
    Variant params, ownerData;
    // Caught by hand, because the text of the message is checked too: it has to name the missing
    // provider.
    try {
        server.AS_GetRecords(Q("pvdGone"), -1, recsOut, 0, QString(), params, ownerData);
        ADD_FAILURE() << "a freed provider was reached";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), Q("Поставщик не опубликован: pvdGone"));
    }
    // The other provider still answers, so forgetting one leaves the rest of the list usable.
    EXPECT_FALSE(server.AS_GetRecords(Q("pvdKept"), -1, recsOut, 0, QString(), params, ownerData).IsNull());
}

} // namespace
