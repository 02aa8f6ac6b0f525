// The ADO provider on each engine: records in each packet type with the reply owner data, the
// cache match, changed recordsets applied through the provider's resolver with the weight rule,
// change scripts from administrators only, and damaged change packets.

#include "AdoProviderSuite.h"

#include <adokit/QzADOProvider.h>
#include <corelib/Components.h>
#include <corelib/QzCiphers.h>
#include <dataset/DataPacket.h>
#include <sqldb/SqlStatement.h>
#include <variant/SysUtils.h>

#include <QtEndian>

namespace {

QString Q(const char* utf8) {
    return QString::fromUtf8(utf8);
}

const TGUID AdminID = TGUID::Parse("{7C3E91D2-5B08-4F6A-9E24-C1D5A8B36F70}");
const TGUID UserID = TGUID::Parse("{11111111-2222-3333-4444-555555555555}");

// The client's side: the recordset of a data packet, shown by a dataset without a connection.
std::unique_ptr<TADODataSet> ClientOf(const Variant& packet, TQzADOPacketType type) {
    auto ds = std::make_unique<TADODataSet>();
    const QByteArray& bytes = packet.Bytes();
    ds->SetRecordset(type == TQzADOPacketType::ptMarshal ? TADORecordset::Unmarshal(bytes)
                                                         : TADORecordset::Load(bytes));
    return ds;
}

QByteArray Script(const QString& text) {
    return QzEncryptVarData(Variant::FromBytes(text.toUtf8()), TGUID{}, 0, 1).Bytes();
}

class ProviderFixture {
public:
    explicit ProviderFixture(TQzADOConnection& db) {
        dataSet.SetConnection(&db);
        dataSet.SetCommandText(Q("doc"));
        dataSet.SetCommandType(TCommandType::cmdTableDirect);
        provider.reset(
            CreateQzADOProvider(Q("{01234567-89AB-CDEF-0123-456789ABCDEF}"), Q("pvdDoc"), &dataSet, nullptr));
        provider->SetHint(Q("Документы"));
    }
    ~ProviderFixture() { SetQzADOAdminCheck(nullptr); }

    Variant Records(Variant& ownerData) {
        int recsOut = -1;
        Variant params = Variant::Null();
        const Variant packet = provider->GetRecords(-1, recsOut, 0, QString(), params, ownerData);
        EXPECT_EQ(recsOut, 0);
        return packet;
    }
    Variant Records() {
        Variant ownerData;
        return Records(ownerData);
    }
    Variant Apply(const QByteArray& delta, int maxErrors, int& errorCount) {
        Variant ownerData;
        return provider->ApplyUpdates(Variant::FromBytes(delta), maxErrors, errorCount, ownerData);
    }

    TQzADODataSet dataSet;
    TComponentPtr<TQzADOProvider> provider;
};

} // namespace

void AdoProviderSuite::SetUp() {
    AdoSuite::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    Db().Execute(Q("CREATE TABLE doc (id INTEGER PRIMARY KEY, name VARCHAR(40), weight INTEGER)"));
    Db().Execute(Q("INSERT INTO doc VALUES (1, 'Счёт', 10), (2, 'Акт', 1), (3, 'Договор', 10)"));
}

QStringList AdoProviderSuite::Rows() {
    TSqlStatement st(Db(), Q("SELECT id, name FROM doc ORDER BY id"));
    st.Open();
    QStringList rows;
    while (st.Next())
        rows << st.Value(0).ToString() + Q(":") + st.Value(1).ToString();
    return rows;
}

TEST_P(AdoProviderSuite, SendsTheRecordsetInEachPacketTypeWithTheReplyOwnerData) {
    ProviderFixture f(Db());
    for (const TQzADOPacketType type :
         {TQzADOPacketType::ptADTG, TQzADOPacketType::ptXML, TQzADOPacketType::ptMarshal}) {
        f.provider->SetPacketType(type);
        Variant ownerData;
        const Variant packet = f.Records(ownerData);
        ASSERT_TRUE(packet.IsByteArray());
        const QByteArray& bytes = packet.Bytes();
        EXPECT_EQ(TADORecordset::IsBinary(bytes), type == TQzADOPacketType::ptADTG);
        EXPECT_EQ(TADORecordset::IsMarshalled(bytes), type == TQzADOPacketType::ptMarshal);
        EXPECT_EQ(ClientOf(packet, type)->RecordCount(), 3);
        EXPECT_FALSE(f.dataSet.Active());

        ASSERT_EQ(ownerData.ElementCount(), 15);
        EXPECT_EQ(ownerData.GetElement(1).VarType(), varByte);
        EXPECT_EQ(ownerData.GetElement(1).ToInt(), int(type));
        EXPECT_EQ(ownerData.GetElement(2).VarType(), varBoolean);
        EXPECT_FALSE(ownerData.GetElement(2).ToBool());
        EXPECT_EQ(ownerData.GetElement(3).VarType(), varWord);
        EXPECT_EQ(ownerData.GetElement(8).ToString(), Q("YYYY-MM-DD"));
        EXPECT_EQ(ownerData.GetElement(12).ToInt(), int(FormatSettings().DecimalSeparator.unicode()));
        EXPECT_EQ(ownerData.GetElement(13).ElementCount(), 3);
        EXPECT_EQ(ownerData.GetElement(13).GetElement(1).ToString(), Q("name"));
        EXPECT_EQ(ownerData.GetElement(14).ToString(), Q("Документы"));
    }

    f.provider->SetPacketType(TQzADOPacketType::ptADTG);
    Variant structure = Variant::ArrayOf({Variant::ArrayOf({Variant(0), Variant(0), Variant(true)})});
    const Variant empty = f.Records(structure);
    ASSERT_TRUE(TADORecordset::IsMarshalled(empty.Bytes()));
    EXPECT_EQ(TADORecordset::Unmarshal(empty.Bytes())->RecordCount(), 0);
    EXPECT_EQ(TADORecordset::Unmarshal(empty.Bytes())->Fields().size(), 3u);
}

TEST_P(AdoProviderSuite, ACachedCopyWithTheSameCountAndFieldsGetsNoData) {
    ProviderFixture f(Db());
    f.dataSet.Open();
    std::vector<Variant> request = {Variant::ArrayOf({Variant(3), Variant(0), Variant(false)})};
    for (int i = 0; i < f.dataSet.FieldCount(); ++i) {
        const TField* field = f.dataSet.Fields(i);
        request.push_back(Variant::ArrayOf({Variant(int(field->DataType())), Variant(QString()),
                                            Variant(field->Size()), Variant(field->Size()), Variant(0)}));
    }
    f.dataSet.Close();
    Variant ownerData = Variant::ArrayOf(request);
    EXPECT_TRUE(f.Records(ownerData).IsEmpty());
    EXPECT_TRUE(ownerData.GetElement(2).ToBool());

    Db().Execute(Q("INSERT INTO doc VALUES (4, 'Накладная', 10)"));
    ownerData = Variant::ArrayOf(request);
    EXPECT_TRUE(f.Records(ownerData).IsByteArray());
    EXPECT_FALSE(ownerData.GetElement(2).ToBool());

    Variant notArray = Variant(5);
    EXPECT_THROW(f.Records(notArray), Exception);
}

TEST_P(AdoProviderSuite, AChangedRecordsetIsAppliedByTheProviderWithTheWeightRule) {
    ProviderFixture f(Db());
    f.provider->SetWeightFieldName(Q("weight"));
    f.provider->SetWeightValue(5);
    f.provider->SetPacketType(TQzADOPacketType::ptADTG);
    auto client = ClientOf(f.Records(), TQzADOPacketType::ptADTG);
    ASSERT_TRUE(client->Locate(Q("id"), Variant(1)));
    client->Edit();
    client->FieldByName(Q("name"))->SetValue(Variant(Q("Счёт-фактура")));
    client->Post();
    ASSERT_TRUE(client->Locate(Q("id"), Variant(2))); // weight 1: below the user's weight
    client->Edit();
    client->FieldByName(Q("name"))->SetValue(Variant(Q("Взлом")));
    client->Post();
    ASSERT_TRUE(client->Locate(Q("id"), Variant(3)));
    client->Delete();
    client->Append();
    client->FieldByName(Q("id"))->SetValue(Variant(7));
    client->FieldByName(Q("name"))->SetValue(Variant(Q("Новый")));
    client->FieldByName(Q("weight"))->SetValue(Variant(10));
    client->Post();
    const QByteArray delta = client->Recordset()->Save(TPersistFormat::pfADTG);

    int errorCount = -1;
    try {
        f.Apply(delta, 0, errorCount);
        ADD_FAILURE() << "a refused row must be reported";
    } catch (const EQzADOApplyError& e) {
        EXPECT_EQ(e.ErrorCount(), 1);
        const TDataPacket errors = TDataPacket::FromVariant(e.Errors());
        ASSERT_EQ(errors.Errors.size(), 1u);
        EXPECT_EQ(errors.Errors[0].RowId, 2u);
        EXPECT_EQ(errors.Errors[0].Message, RecordChangedMessage());
        EXPECT_FALSE(errors.Applied);
    }
    EXPECT_EQ(Rows(), (QStringList{Q("1:Счёт"), Q("2:Акт"), Q("3:Договор")}));

    EXPECT_THROW(f.Apply(client->Recordset()->Marshal(true), -1, errorCount), EQzADOApplyError);
    EXPECT_EQ(Rows(), (QStringList{Q("1:Счёт-фактура"), Q("2:Акт"), Q("7:Новый")}));

    // Rows the weight allows go through without an error; a replacement statement keeps the rule.
    auto again = ClientOf(f.Records(), TQzADOPacketType::ptADTG);
    f.provider->UpdateSQL()->SetText(Q("update doc set name = :name\nwhere id = :OLD_id"));
    ASSERT_TRUE(again->Locate(Q("id"), Variant(7)));
    again->Edit();
    again->FieldByName(Q("name"))->SetValue(Variant(Q("x'); DROP TABLE doc; --")));
    again->Post();
    ASSERT_TRUE(again->Locate(Q("id"), Variant(2)));
    again->Edit();
    again->FieldByName(Q("name"))->SetValue(Variant(Q("Взлом")));
    again->Post();
    EXPECT_THROW(f.Apply(again->Recordset()->Save(TPersistFormat::pfXML), -1, errorCount), EQzADOApplyError);
    EXPECT_EQ(Rows(), (QStringList{Q("1:Счёт-фактура"), Q("2:Акт"), Q("7:x'); DROP TABLE doc; --")}));
}

// A row the database refuses (a duplicate key) is undone alone: the rows after it are applied
// in the same transaction, on PostgreSQL too, where a failed statement would otherwise refuse
// every later one.
TEST_P(AdoProviderSuite, ARowTheDatabaseRefusesIsUndoneAloneAndTheOthersStay) {
    ProviderFixture f(Db());
    f.provider->SetPacketType(TQzADOPacketType::ptADTG);
    auto client = ClientOf(f.Records(), TQzADOPacketType::ptADTG);
    const struct {
        int id;
        const char* name;
    } added[] = {{1, "Дубль"}, {8, "Восьмой"}, {9, "Девятый"}};
    for (const auto& a : added) {
        client->Append();
        client->FieldByName(Q("id"))->SetValue(Variant(a.id));
        client->FieldByName(Q("name"))->SetValue(Variant(Q(a.name)));
        client->Post();
    }
    int errorCount = -1;
    try {
        f.Apply(client->Recordset()->Save(TPersistFormat::pfADTG), -1, errorCount);
        ADD_FAILURE() << "the refused row must be reported";
    } catch (const EQzADOApplyError& e) {
        EXPECT_EQ(e.ErrorCount(), 1);
        const TDataPacket errors = TDataPacket::FromVariant(e.Errors());
        ASSERT_EQ(errors.Errors.size(), 1u);
        EXPECT_TRUE(errors.Applied);
    }
    EXPECT_EQ(Rows(), (QStringList{Q("1:Счёт"), Q("2:Акт"), Q("3:Договор"), Q("8:Восьмой"), Q("9:Девятый")}));
}

TEST_P(AdoProviderSuite, AChangeScriptRunsOnlyForAnAdministratorSession) {
    ProviderFixture f(Db());
    f.provider->SetUpdatesMode(TQzADOUpdatesMode::umSQLScript);
    const QByteArray script =
        Script(Q("UPDATE doc SET name = 'Скрипт' WHERE id = 1;\r\nDELETE FROM doc WHERE id = 2;\r\n"));
    int errorCount = 0;

    // No administrator check installed, then a user the check refuses, then a forged packet.
    f.provider->SetUIDValue(GUIDToString(AdminID));
    EXPECT_THROW(f.Apply(script, -1, errorCount), EDatabaseError);
    SetQzADOAdminCheck([](const TGUID& id) { return id == AdminID; });
    f.provider->SetUIDValue(GUIDToString(UserID));
    try {
        f.Apply(script, -1, errorCount);
        ADD_FAILURE() << "a user's change script must be refused";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), Q("Эта операция разрешена только Администратору"));
    }
    EXPECT_EQ(Rows(), (QStringList{Q("1:Счёт"), Q("2:Акт"), Q("3:Договор")}));

    f.provider->SetUIDValue(GUIDToString(AdminID));
    bool asked = false;
    f.provider->OnScriptExecute = [&](TObject* sender, QStringList& sql, bool& allow) {
        EXPECT_EQ(sender, static_cast<TObject*>(f.provider.get()));
        EXPECT_EQ(sql.size(), 2);
        asked = true;
        allow = false;
    };
    f.Apply(script, -1, errorCount);
    EXPECT_TRUE(asked);
    EXPECT_EQ(Rows().size(), 3);
    f.provider->OnScriptExecute = nullptr;
    f.Apply(QByteArray(4, '\0'), -1, errorCount);
    f.Apply(script, -1, errorCount);
    EXPECT_EQ(errorCount, 0);
    EXPECT_EQ(Rows(), (QStringList{Q("1:Скрипт"), Q("3:Договор")}));

    // Any session may still send its changes as a changed recordset to a script provider.
    f.provider->SetUIDValue(GUIDToString(UserID));
    auto client = ClientOf(f.Records(), TQzADOPacketType::ptMarshal);
    ASSERT_TRUE(client->Locate(Q("id"), Variant(1)));
    client->Edit();
    client->FieldByName(Q("name"))->SetValue(Variant(Q("Набор")));
    client->Post();
    f.Apply(client->Recordset()->Marshal(true), -1, errorCount);
    EXPECT_EQ(Rows(), (QStringList{Q("1:Набор"), Q("3:Договор")}));
}

TEST_P(AdoProviderSuite, DamagedOrUnwantedChangePacketsChangeNothing) {
    ProviderFixture f(Db());
    auto client = ClientOf(f.Records(), TQzADOPacketType::ptMarshal);
    client->Delete();
    QByteArray delta = client->Recordset()->Marshal(true);
    QByteArray damaged = delta;
    damaged[damaged.size() / 2] = char(damaged[damaged.size() / 2] ^ 0x10);
    for (const QByteArray& bad : {damaged, delta.left(delta.size() - 3), QByteArray("garbage"),
                                  QByteArray("<recordset version=\"9\"/>")}) {
        int errorCount = 0;
        EXPECT_THROW(f.Apply(bad, -1, errorCount), EDataPacketError);
        EXPECT_EQ(errorCount, 1);
    }
    int errorCount = 0;
    Variant ownerData;
    EXPECT_THROW(f.provider->ApplyUpdates(Variant(Q("text")), -1, errorCount, ownerData), EDataPacketError);
    EXPECT_EQ(Rows().size(), 3);

    f.provider->SetOptions(poReadOnly);
    EXPECT_TRUE(f.Apply(delta, -1, errorCount).IsNull());
    EXPECT_EQ(errorCount, 0);
    EXPECT_TRUE(f.provider->ApplyUpdates(Variant::Null(), -1, errorCount, ownerData).IsNull());
    EXPECT_EQ(Rows().size(), 3);

    f.provider->SetOptions(0);
    f.provider->SetUpdatesMode(TQzADOUpdatesMode::umSQLScript);
    SetQzADOAdminCheck([](const TGUID&) { return true; });
    f.provider->SetUIDValue(GUIDToString(AdminID));
    QByteArray lying = Script(Q("DELETE FROM doc;\r\n"));
    qToLittleEndian<qint32>(1000, lying.data());
    EXPECT_THROW(f.Apply(lying, -1, errorCount), EQzPacketError);
    EXPECT_EQ(Rows().size(), 3);
}

TEST_P(AdoProviderSuite, RequestParametersReachTheDatasetsCommand) {
    ProviderFixture f(Db());
    f.dataSet.SetCommandType(TCommandType::cmdText);
    f.dataSet.SetCommandText(Q("SELECT id, name FROM doc WHERE weight >= :w ORDER BY id"));
    f.provider->SetPacketType(TQzADOPacketType::ptXML);
    Variant params = Variant::ArrayOf({Variant::ArrayOf(
        {Variant(Q("w")), Variant(5), Variant::OfOrdinal(varShortInt, int(TFieldType::ftInteger)),
         Variant::OfOrdinal(varShortInt, 1)})});
    Variant ownerData = Variant::ArrayOf({Variant::ArrayOf({Variant(0), Variant(1), Variant(false)})});
    int recsOut = 0;
    const Variant packet = f.provider->GetRecords(-1, recsOut, 0, QString(), params, ownerData);
    const auto recordset = TADORecordset::Load(packet.Bytes());
    ASSERT_EQ(recordset->RecordCount(), 1); // MaxRecords 1 of the two rows of weight 10
    EXPECT_EQ(recordset->RowValues(0)[0].ToInt(), 1);
    Variant none;
    EXPECT_THROW(f.provider->GetRecords(-1, recsOut, 0, Q("DELETE FROM doc"), params, none), EDatabaseError);
    EXPECT_EQ(Rows().size(), 3);
}
