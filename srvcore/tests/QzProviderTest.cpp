// The server provider: the weight rule and custom statements on their own and against a real
// SQLite file, the session identity, parameters in the system's wire form and the preparation
// step.

#include "srvcore/QzProvider.h"

#include <corelib/GuidForms.h>
#include <corelib/PropertyTable.h>
#include <dataset/DBErrors.h>
#include <dataset/ProviderAppServer.h>
#include <sqldb/SqlConnection.h>
#include <sqldb/SqlStatement.h>

#include "support/DataSetFixture.h"
#include "support/SqlQueryDataSet.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <string>

namespace {

// The texts below hold Cyrillic letters, so the bytes of a literal are decoded explicitly as
// UTF-8.
QString Q(const char* utf8) {
    return QString::fromUtf8(utf8);
}
// Joining with a visible separator lets one string comparison check both the words and the places
// of the line breaks: {"update T", "set A = ?"} becomes "update T | set A = ?".
std::string S(const QStringList& lines) {
    return lines.join(Q(" | ")).toStdString();
}

const TGUID Guid = TGUID::Parse("{7C3E91D2-5B08-4F6A-9E24-C1D5A8B36F70}");

// Each case calls the step that runs before a statement directly, on a fresh provider without a
// dataset. The step edits the list of lines in place, so the list passed in is also the result.
TEST(QzProvider, BeforeStepAppliesCustomStatementsAndTheWeightRule) {
    struct Case {
        const char* name;
        const char* weightField;
        qint32 weight;
        QStringList sql;
        const char* expected;
    };
    const QStringList update{Q("update T"), Q("set A = ?"), Q("where ID = :1")};
    // With weight field W and weight 3, a last line that starts with "where " gets " and (W>=3)"
    // appended; otherwise a line "where (W>=3)" is added. A condition holding OR is put in
    // parentheses first, because AND binds tighter: without them "A = ? OR B = ? and (W>=3)" would
    // accept a row matching A whatever its weight.
    const Case cases[] = {
        {"rule off without a field", "", 3, update, "update T | set A = ? | where ID = :1"},
        {"rule off with a negative weight", "W", -1, update, "update T | set A = ? | where ID = :1"},
        {"joined to the where line", "W", 3, update, "update T | set A = ? | where ID = :1 and (W>=3)"},
        {"weight 0 still restricts", "W", 0, update, "update T | set A = ? | where ID = :1 and (W>=0)"},
        {"new where line", "W", 3, {Q("update T"), Q("set A = ?")}, "update T | set A = ? | where (W>=3)"},
        {"last line only",
         "W",
         3,
         {Q("update T"), Q("where ID = ?"), Q("  and B = ?")},
         "update T | where ID = ? |   and B = ? | where (W>=3)"},
        {"an OR is kept whole",
         "W",
         3,
         {Q("update T"), Q("set A = ?"), Q("where A = ? OR B = ?")},
         "update T | set A = ? | where (A = ? OR B = ?) and (W>=3)"},
        {"a word holding 'or' is no OR",
         "W",
         3,
         {Q("update T"), Q("set A = ?"), Q("where ORDER_NO = ?")},
         "update T | set A = ? | where ORDER_NO = ? and (W>=3)"},
        {"upper-case WHERE is not a where line",
         "W",
         3,
         {Q("update T"), Q("WHERE ID = ?")},
         "update T | WHERE ID = ? | where (W>=3)"},
        {"upper-case INSERT not recognised",
         "W",
         3,
         {Q("INSERT INTO T"), Q("values (?)")},
         "INSERT INTO T | values (?)"},
        {"upper-case UPDATE not recognised",
         "W",
         3,
         {Q("UPDATE T"), Q("where ID = ?")},
         "UPDATE T | where ID = ?"},
        {"the blank after the word is needed",
         "W",
         3,
         {Q("update\tT"), Q("where ID = ?")},
         "update\tT | where ID = ?"},
        {"custom delete still restricted",
         "W",
         3,
         {Q("delete from T"), Q("where ID = ?")},
         "delete from T2 | where K = :OLD_ID and (W>=3)"},
        {"custom insert never restricted",
         "W",
         3,
         {Q("insert into T"), Q("(ID)"), Q("values (?)")},
         "insert into T2 (K) values (:ID)"},
        {"no lines", "W", 3, {}, ""},
    };
    for (const Case& c : cases) {
        TQzProvider p;
        p.SetWeightFieldName(Q(c.weightField));
        p.SetWeightValue(c.weight);
        // Both custom texts are set for every case, including the updates, which must come out
        // without them. They replace the generated text only when its first line is recognised:
        // "INSERT INTO T" in capitals keeps its own lines, while "insert into T" becomes the
        // custom insert.
        p.InsertSQL()->SetStrings({Q("insert into T2 (K) values (:ID)")});
        p.DeleteSQL()->SetStrings({Q("delete from T2"), Q("where K = :OLD_ID")});
        QStringList sql = c.sql;
        TParams params;
        // The flag starts as true and must stay so: this step rewrites the text but does not veto
        // it, not even when the list of lines is empty.
        bool canDefault = true;
        p.DoResolverBeforeExecSQL(sql, params, canDefault);
        EXPECT_EQ(S(sql), c.expected) << c.name;
        EXPECT_TRUE(canDefault) << c.name;
    }
}

// The column name becomes part of the statement text, as in "(W>=3)", and is not sent as a
// parameter. A name that is not a plain identifier would change the condition itself, so building
// the statement throws.
TEST(QzProvider, AWeightColumnNameThatIsNotAPlainIdentifierIsRefused) {
    for (const char* bad : {"W>=0) or (1=1", "W; drop table T", "\"W\"", "1W"}) {
        TQzProvider p;
        // The setter takes the name without complaint; the refusal comes when an update is
        // prepared. A provider can therefore hold an unusable name until its first restricted
        // statement.
        p.SetWeightFieldName(Q(bad));
        p.SetWeightValue(3);
        QStringList sql{Q("update T"), Q("set A = ?"), Q("where ID = ?")};
        TParams params;
        bool canDefault = true;
        EXPECT_THROW(p.DoResolverBeforeExecSQL(sql, params, canDefault), EDatabaseError) << bad;
        // Inserts never carry the column, so they are not stopped by it.
        QStringList insert{Q("insert into T"), Q("(ID)"), Q("values (?)")};
        EXPECT_NO_THROW(p.DoResolverBeforeExecSQL(insert, params, canDefault)) << bad;
    }
}

// A table of rows with weights 1, 5 and 9 served by a provider to a client dataset, with the
// session user's weight 5.
struct Site {
    // Declared first because db builds its file path from it, and because members are destroyed in
    // reverse order: the folder must outlive the connection to the database file inside it.
    QTemporaryDir dir;
    TSqlConnection db{Q("Provider=SQLite;Data Source=") + dir.filePath(Q("site.db"))};
    // Filled in the constructor body, once the table exists. It stands after db so that it is
    // destroyed before the connection it works on.
    std::unique_ptr<TSqlQueryDataSet> ds;
    TComponent module;
    // A plain pointer, since the provider is created with module as its owner and is not deleted
    // here.
    TQzProvider* provider = nullptr;
    std::shared_ptr<TProviderAppServer> server = std::make_shared<TProviderAppServer>();
    TClientDataSet client;
    std::vector<QString> reconciled;

    // Builds the chain from the table through the dataset, the provider and the server to the
    // client. Open comes last because the client fetches its rows through the server by the
    // provider's name, so both must be set by then.
    Site() {
        db.Execute(Q("create table person (ID integer primary key, NAME varchar(40), W integer)"));
        db.Execute(Q("insert into person values (1, 'Лёгкий', 1), (2, 'Равный', 5), (3, 'Тяжёлый', 9)"));
        ds = std::make_unique<TSqlQueryDataSet>(db, Q("select * from person order by ID"), Q("person"),
                                                Q("ID"));
        provider = CreateQzProvider(GUIDToString(Guid), Q("pvdPerson"), ds.get(), &module);
        provider->SetWeightFieldName(Q("W"));
        // Against the weights 1, 5 and 9 this puts one row below the limit, one exactly on it and
        // one above, so the comparison is shown to be "at least" and not "greater than".
        provider->SetWeightValue(5);
        server->RegisterProvider(provider);
        client.SetAppServer(server);
        client.SetProviderName(Q("pvdPerson"));
        // Notes a refusal as "ID: message" for the tests to compare. Cancelling drops the refused
        // change from the client, so that a later ApplyUpdates does not send it again.
        client.OnReconcileError = [this](TCustomClientDataSet& d, EReconcileError& e, TUpdateKind,
                                         TReconcileAction& action) {
            reconciled.push_back(d.FieldByName(Q("ID"))->AsString() + Q(": ") + e.Message());
            action = TReconcileAction::raCancel;
        };
        client.Open();
    }
    // Changes only the client's own copy; the database sees nothing until ApplyUpdates. The ID
    // must belong to a loaded row, since the edit goes to whichever row is current after Locate.
    void SetName(int id, const QString& name) {
        client.Locate(Q("ID"), Variant(id));
        client.Edit();
        client.FieldByName(Q("NAME"))->SetAsString(name);
        client.Post();
    }
    void Delete(int id) {
        client.Locate(Q("ID"), Variant(id));
        client.Delete();
    }
    // Reads with a statement of its own on the connection, past the client and its dataset, so the
    // result is what is really stored, for example "1 Лёгкий; 2 Равный; 3 Тяжёлый".
    std::string Rows() {
        TSqlStatement st(db, Q("select ID, NAME from person order by ID"));
        st.Open();
        QStringList rows;
        while (st.Next())
            rows << st.Value(0).ToString() + Q(" ") + st.Value(1).ToString();
        return rows.join(Q("; ")).toStdString();
    }
    // Needs at least one statement recorded by the dataset, so it is called only after
    // ApplyUpdates.
    std::string LastSql() const { return ds->Statements().back().Sql.toStdString(); }
};

// A row that is too light gets the same message as a missing or changed one: the added condition
// makes the statement match no row, and that is what is reported.
const char* const Refused = "Запись не найдена или изменена другим пользователем";

TEST(QzProvider, WeightStopsChangesOfLighterRowsAndLetsHeavierOnesThrough) {
    Site s;
    s.SetName(1, Q("Правка"));
    s.SetName(2, Q("Правка"));
    s.SetName(3, Q("Правка"));
    // The limit of -1 lets the run go on past errors, so the refused row 1 does not hold back rows
    // 2 and 3. The result is the number of errors.
    EXPECT_EQ(s.client.ApplyUpdates(-1), 1);
    EXPECT_EQ(s.Rows(), "1 Лёгкий; 2 Правка; 3 Правка");
    ASSERT_EQ(s.reconciled.size(), 1u);
    EXPECT_EQ(s.reconciled[0].toStdString(), std::string("1: ") + Refused);
    EXPECT_EQ(s.LastSql(), "update person\nset NAME = ?\nwhere ID = ? and (W>=5)");

    // The same user stamped with weight 0 reaches every row; -1 switches the rule off.
    s.provider->SetWeightValue(-1);
    // Row 1 has weight 1 and was refused above; it passes now because the condition is gone from
    // the statement.
    s.SetName(1, Q("Без правила"));
    EXPECT_EQ(s.client.ApplyUpdates(-1), 0);
    EXPECT_EQ(s.LastSql(), "update person\nset NAME = ?\nwhere ID = ?");
}

TEST(QzProvider, CustomDeleteIsRestrictedCustomInsertIsNot) {
    Site s;
    s.provider->DeleteSQL()->SetStrings({Q("delete from person"), Q("where ID = :OLD_ID")});
    s.provider->InsertSQL()->SetStrings({Q("insert into person (ID, NAME, W)"), Q("values (:ID, :NAME, 0)")});
    // The row with weight 1 is refused and the one with weight 9 is deleted. Both deletions come
    // before the insertion, and the checks by position at the end of the test rely on that order.
    s.Delete(1);
    s.Delete(3);
    AddRow(s.client, 4, Q("Новый"));
    EXPECT_EQ(s.client.ApplyUpdates(-1), 1);
    EXPECT_EQ(s.Rows(), "1 Лёгкий; 2 Равный; 4 Новый");
    ASSERT_EQ(s.reconciled.size(), 1u);
    EXPECT_EQ(s.reconciled[0].toStdString(), std::string("1: ") + Refused);
    // The new row is as light as can be: inserting it was not restricted.
    const auto& ran = s.ds->Statements();
    EXPECT_EQ(ran.back().Sql.toStdString(), "insert into person (ID, NAME, W)\nvalues (:ID, :NAME, 0)");
    // The statement before the last is the deletion of row 3. Custom texts are recorded with their
    // named parameters, unlike the generated ones, which show a question mark.
    EXPECT_EQ(ran[ran.size() - 2].Sql.toStdString(), "delete from person\nwhere ID = :OLD_ID and (W>=5)");
}

TEST(QzProvider, AVetoedStatementIsSkippedWithoutTheAfterEvent) {
    Site s;
    QStringList before, after;
    s.provider->OnResolverBeforeExecSQL = [&](TQzProvider&, QStringList& sql, TParams& params,
                                              bool& canDefault) {
        before << sql.join(u' ');
        // OLD_ID holds the key of the row being changed: 2 gives true and the update runs, 3 gives
        // false and it is skipped.
        canDefault = params.ParamByName(Q("OLD_ID"))->AsInteger() != 3;
    };
    s.provider->OnResolverAfterExecSQL = [&](TQzProvider&, const QStringList& sql, TParams&) {
        after << sql.join(u' ');
    };
    s.SetName(2, Q("Принято"));
    s.SetName(3, Q("Отклонено"));
    // A veto is not counted as an error. The client is told of no failure although row 3 keeps its
    // old name in the database.
    EXPECT_EQ(s.client.ApplyUpdates(-1), 0);
    EXPECT_EQ(s.Rows(), "1 Лёгкий; 2 Принято; 3 Тяжёлый");
    EXPECT_EQ(before.size(), 2);
    EXPECT_EQ(after, QStringList{Q("update person set NAME = ? where ID = ? and (W>=5)")});
}

TEST(QzProvider, RowsReadBackReachOnResolverGetValues) {
    Site s;
    // With this option the provider reads a row back after updating it, and that is what raises
    // the event below.
    s.provider->SetOptions(poAutoRefresh);
    QString seen;
    s.provider->OnResolverGetValues = [&](TQzProvider&, const QStringList&, TParams&, TDataSet& ds) {
        seen = ds.FieldByName(Q("W"))->AsString();
    };
    s.SetName(3, Q("Другой"));
    EXPECT_EQ(s.client.ApplyUpdates(-1), 0);
    // The client changed NAME only, so a weight of 9 shows that the event is given the stored row
    // and not just the changed field. Had the event not been raised, the text would still be
    // empty.
    EXPECT_EQ(seen, Q("9"));
}

TEST(QzProvider, ResolvingThroughTheDatasetKeepsTheWeightRule) {
    auto table = MakeTable(); // ID 1..3; QTY 5, Null, -32768
    TComponent module;
    TQzProvider* p = CreateQzProvider(QString(), Q("pvdTable"), table.get(), &module);
    // QTY plays the part of the weight column, so the three rows cover a value above the limit, no
    // value and a value below it.
    p->SetWeightFieldName(Q("QTY"));
    p->SetWeightValue(0);
    auto server = std::make_shared<TProviderAppServer>();
    server->RegisterProvider(p);
    TClientDataSet client;
    client.SetAppServer(server);
    client.SetProviderName(Q("pvdTable"));
    client.Open();
    for (int id : {1, 2, 3}) {
        client.Locate(Q("ID"), Variant(id));
        client.Edit();
        client.FieldByName(Q("NAME"))->SetAsString(Q("Правка"));
        client.Post();
    }
    // The limit is 0: 5 passes, Null satisfies no comparison and -32768 is too small. That makes
    // two errors and one changed name, read from the source table itself.
    EXPECT_EQ(client.ApplyUpdates(-1), 2);
    EXPECT_EQ(Names(*table), (QStringList{Q("Правка"), Q("Петров"), Q("Сидоров")}));
}

TEST(QzProvider, SessionIdentityIsSetAtRunTimeOnly) {
    TComponent designer;
    // Must be set before the provider is constructed. Under a designing owner the provider has a
    // GUID from the start, while the one made without an owner further down begins with a null
    // GUID.
    designer.SetDesigning(true);
    TQzProvider designed(&designer);
    EXPECT_FALSE(IsNullGUID(designed.GUID()));
    EXPECT_EQ(designed.UpdateMode(), TUpdateMode::upWhereKeyOnly);
    EXPECT_EQ(designed.WeightValue(), -1);
    try {
        designed.SetWeightValue(3);
        ADD_FAILURE() << "set in the designer";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), Q("Свойство устанавливается только в RUN-TIME !"));
    }
    EXPECT_THROW(designed.SetUIDValue(GUIDToString(Guid)), Exception);
    // The refused setter left the value alone: it still holds the initial -1, which means no
    // restriction.
    EXPECT_EQ(designed.WeightValue(), -1);

    TQzProvider running;
    EXPECT_TRUE(IsNullGUID(running.GUID()));
    running.SetGUID(GUIDToString(Guid)); // outside loading: no effect
    EXPECT_TRUE(IsNullGUID(running.GUID()));
    running.GenGUID();
    const TGUID generated = running.GUID();
    EXPECT_FALSE(IsNullGUID(generated));
    // Each call replaces the GUID, even when one is already set, so calling it again changes the
    // provider's identity.
    running.GenGUID();
    EXPECT_NE(running.GUID(), generated);
    running.SetWeightValue(7);
    EXPECT_EQ(running.WeightValue(), 7);
}

TEST(QzProvider, PublishedPropertiesReadAndWriteThroughTheClassTable) {
    QStringList names;
    const TClassInfo& info = TQzProvider::StaticClass();
    // Names inherited from TComponent are left out. The rest are compared in the order of the
    // class table, so adding or moving a published property means changing the expected text too.
    for (const TPropInfo* prop : info.Properties())
        if (!TComponent::StaticClass().FindProperty(prop->Name)) names << prop->Name;
    EXPECT_EQ(
        names.join(u' ').toStdString(),
        "GUID Params Hint InspectOption WeightFieldName UIDFieldName DataSet UpdateMode Exported InsertSQL "
        "UpdateSQL DeleteSQL OnPrepareData OnResolverBeforeExecSQL OnResolverAfterExecSQL "
        "OnResolverGetValues");
    auto table = MakeTable();
    TQzProvider p;
    SetPropValue(p, Q("WeightFieldName"), Variant(Q("W")));
    // Enumerations pass through the table as their numbers: 2 arrives as ioDelta, and UpdateMode
    // below is read back as an integer.
    SetPropValue(p, Q("InspectOption"), Variant(2));
    SetPropValue(p, Q("DataSet"), Variant::FromObject(table.get()));
    TStringList lines({Q("delete from T"), Q("where ID = :OLD_ID")});
    SetPropValue(p, Q("DeleteSQL"), Variant::FromObject(&lines));
    EXPECT_EQ(p.WeightFieldName(), Q("W"));
    EXPECT_EQ(p.InspectOption(), TQzInspectOption::ioDelta);
    EXPECT_EQ(p.DataSet(), table.get());
    EXPECT_EQ(p.DeleteSQL()->Text(), lines.Text());
    // The property copies the lines into the provider's own list, so the caller keeps its list and
    // may free it. The dataset, in contrast, is held as the very object passed in.
    EXPECT_NE(p.DeleteSQL(), &lines);
    EXPECT_EQ(GetPropValue(p, Q("UpdateMode")).ToInt(), int(TUpdateMode::upWhereKeyOnly));
}

// The last case has the 38 characters of a braced GUID but ends in a letter that is no hexadecimal
// digit. Text that cannot be read gives the null GUID and does not throw.
TEST(QzProvider, UIDTextIsReadByItsLength) {
    const struct {
        QString text;
        TGUID expected;
    } cases[] = {
        {QString(), NULL_GUID},        {GUIDToString(Guid), Guid},
        {GUIDToSixString(Guid), Guid}, {GUIDToSexString(Guid), Guid},
        {Q("не GUID"), NULL_GUID},     {Q("{7C3E91D2-5B08-4F6A-9E24-C1D5A8B36F7Z}"), NULL_GUID},
    };
    for (const auto& c : cases) {
        TQzProvider p;
        p.SetUIDValue(c.text);
        EXPECT_TRUE(p._UID() == c.expected) << c.text.toStdString();
    }
}

TEST(QzProvider, CreateQzProviderReadsABracedGuidOnly) {
    TComponent module;
    auto table = MakeTable();
    TQzProvider* p = CreateQzProvider(GUIDToString(Guid), Q("pvdA"), table.get(), &module);
    EXPECT_TRUE(p->GUID() == Guid);
    EXPECT_EQ(p->ProviderName(), Q("pvdA"));
    EXPECT_EQ(p->DataSet(), table.get());
    EXPECT_EQ(p->Owner(), &module);
    // The short form that SetUIDValue reads in the test above is not accepted here; the provider
    // is still created, with a null GUID.
    EXPECT_TRUE(IsNullGUID(CreateQzProvider(GUIDToSixString(Guid), Q("pvdB"), nullptr, &module)->GUID()));
    EXPECT_EQ(p->GetProviderType(), TQzAppServerProviderType::ptDataPacket);
    EXPECT_TRUE(p->GetRecordSet().IsNull());
    // The name is already taken under this owner. The count after it shows that the failed
    // provider is not left behind among the owner's components.
    EXPECT_THROW(CreateQzProvider(QString(), Q("pvdA"), nullptr, &module), EComponentError);
    EXPECT_EQ(module.ComponentCount(), 2);
}

// A dataset whose parameters are the system's list.
class TQzParamsDataSet : public TSqlQueryDataSet {
public:
    using TSqlQueryDataSet::TSqlQueryDataSet;
    TQzParams QzParams;
    // The provider asks its dataset for parameters through this method, so with this class it
    // meets a TQzParams and with the base class a plain TParams.
    TParams* PSGetParams() override { return &QzParams; }
};

TEST(QzProvider, ParametersTravelInTheWireFormOfTheirList) {
    QTemporaryDir dir;
    TSqlConnection db(Q("Provider=SQLite;Data Source=") + dir.filePath(Q("p.db")));
    TQzParamsDataSet qz(db, Q("select 1"));
    TSqlQueryDataSet plain(db, Q("select 1"));
    TQzProvider p;
    Variant owner;
    EXPECT_THROW(p.GetParams(owner), EDatabaseError); // no dataset

    p.SetDataSet(&qz);
    // An empty parameter list travels as Null and not as an array without elements.
    EXPECT_TRUE(p.GetParams(owner).IsNull());
    qz.QzParams.CreateParamEx(TFieldType::ftInteger, Q("LIMIT"), Q("Предел"), Q("Выборка"), poHidden,
                              TParamType::ptInput);
    const Variant wire = p.GetParams(owner);
    ASSERT_TRUE(wire.IsArray());
    // Elements count from 0, so a high bound of 9 means ten values for one parameter, with the
    // caption at index 4. The plain list at the end sends the same parameter with seven.
    EXPECT_EQ(wire.GetElement(0).HighBound(), 9);
    EXPECT_EQ(wire.GetElement(0).GetElement(4).ToString(), Q("Предел"));

    p.SetDataSet(&plain);
    plain.Params().CreateParam(TFieldType::ftInteger, Q("LIMIT"), TParamType::ptInput);
    EXPECT_EQ(p.GetParams(owner).GetElement(0).HighBound(), 6);
}

TEST(QzProvider, PrepareProviderDataWorksOnItsOwnDataset) {
    auto table = MakeTable();
    const Variant packet = table->Data();
    TQzProvider p;
    // Without a handler the packet passes through the provider's own dataset and comes out with
    // the same rows and fields.
    const Variant same = p.PrepareProviderData(packet, 0);
    TClientDataSet reread;
    reread.SetData(same);
    EXPECT_EQ(Names(reread), Names(*table));
    EXPECT_EQ(reread.FieldCount(), table->FieldCount());

    int tagSeen = 0;
    p.OnPrepareData = [&](TQzProvider& sender, const Variant&, int tag, Variant& result) {
        tagSeen = tag;
        TClientDataSet& ds = *sender.PrepareDataSet();
        ds.Locate(Q("ID"), Variant(2));
        ds.Delete();
        // This value is ignored: the prepared packet is taken from the dataset the handler has
        // edited.
        result = Variant(Q("не используется"));
    };
    const Variant prepared = p.PrepareProviderData(packet, 42);
    EXPECT_EQ(tagSeen, 42);
    reread.SetData(prepared);
    EXPECT_EQ(Names(reread), (QStringList{Q("Иванов"), Q("Сидоров")}));
    // A second call starts from the packet it is given.
    p.OnPrepareData = nullptr;
    reread.SetData(p.PrepareProviderData(packet, 0));
    // The earlier call deleted the row with ID 2 from the provider's dataset. Three rows here show
    // that the dataset is loaded afresh from the packet and that the packet was not altered.
    EXPECT_EQ(reread.RecordCount(), 3);
}

} // namespace
