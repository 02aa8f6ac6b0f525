// The remote client dataset without a server: system-field stamping by field type and size, new
// GUID keys, posting errors, record copies, packet protection against a provider-calls object
// of the test's own, reconcile routing and the provider-side parameters. What needs a session
// runs over a socket in integration/RemoteClientDataSetTest.cpp.

#include "dataclient/QzClientDataSet.h"
#include "dataclient/QzDBClient.h"

#include <corelib/GuidForms.h>
#include <corelib/QzCiphers.h>
#include <coreui/QzDialogAnswers.h>
#include <coreui/QzRecErrHandler.h>
#include <dataset/DataPacket.h>

#include <gtest/gtest.h>

namespace {

QString Q(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// ID, NAME, NOTE and system fields of the sizes and types a test asks for, with three records.
std::unique_ptr<TQzClientDataSet>
Table(const std::vector<std::tuple<const char*, TFieldType, int>>& extra = {}) {
    auto ds = std::make_unique<TQzClientDataSet>();
    ds->FieldDefs().Add(Q("ID"), TFieldType::ftInteger);
    ds->FieldDefs().Add(Q("NAME"), TFieldType::ftString, 40);
    ds->FieldDefs().Add(Q("NOTE"), TFieldType::ftString, 40);
    for (const auto& [name, type, size] : extra)
        ds->FieldDefs().Add(Q(name), type, size);
    ds->CreateDataSet();
    for (int i = 1; i <= 3; ++i) {
        ds->Append();
        ds->FieldByName(Q("ID"))->SetAsInteger(i);
        ds->FieldByName(Q("NAME"))->SetAsString(Q("запись %1").arg(i));
        ds->FieldByName(Q("NOTE"))->SetAsString(Q("примечание %1").arg(i));
        ds->Post();
    }
    ds->MergeChangeLog();
    return ds;
}

TEST(QzClientDataSet, StampsTheSessionUserByFieldSizeAndTheWeightByFieldType) {
    // Off line the session's user is the null GUID and its weight 1: the forms still tell apart.
    struct Case {
        TFieldType type;
        int size;
        Variant expected;
    };
    const Case cases[] = {
        {TFieldType::ftString, 22, Variant(GUIDToSixString(NULL_GUID))},
        {TFieldType::ftString, 24, Variant(GUIDToSexString(NULL_GUID))},
        {TFieldType::ftString, 26, Variant(GUIDToStr26(NULL_GUID))},
        {TFieldType::ftWideString, 32, Variant(GUIDToStringEx(NULL_GUID, 32))},
        {TFieldType::ftString, 38, Variant(GUIDToString(NULL_GUID))},
        {TFieldType::ftString, 30, Variant::Null()},
        {TFieldType::ftString, 40, Variant::Null()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        auto ds = Table({{"UID", c.type, c.size}, {"W", TFieldType::ftInteger, 0}});
        ds->SetRemoteServer(GetBrokerEntry());
        ds->SysFields().SetUIDFieldName(Q("UID"));
        ds->SysFields().SetWeightFieldName(Q("W"));
        ds->First();
        ds->Edit();
        ds->FieldByName(Q("NAME"))->SetAsString(Q("изменено"));
        ds->Post();
        const Variant uid = ds->FieldByName(Q("UID"))->Value();
        EXPECT_TRUE(c.expected.IsNull() ? uid.IsEmptyOrNull() : uid.ToString() == c.expected.ToString())
            << uid.ToString().toStdString();
        EXPECT_EQ(ds->FieldByName(Q("W"))->AsInteger(), 1);
    }

    auto floating = Table({{"W", TFieldType::ftFloat, 0}});
    floating->SetRemoteServer(GetBrokerEntry());
    floating->SysFields().SetWeightFieldName(Q("W"));
    floating->Edit();
    floating->Post();
    EXPECT_TRUE(floating->FieldByName(Q("W"))->IsNull());

    // Without a broker nothing is stamped.
    auto alone = Table({{"W", TFieldType::ftInteger, 0}});
    alone->SysFields().SetWeightFieldName(Q("W"));
    alone->Edit();
    alone->Post();
    EXPECT_TRUE(alone->FieldByName(Q("W"))->IsNull());
}

TEST(QzClientDataSet, NewRecordsGetAGUIDKeyOnlyWithAKeyFieldAndGUIDKey) {
    auto ds = Table({{"KEY", TFieldType::ftString, 38}, {"G", TFieldType::ftGuid, 38}});
    int seenByEvent = 0;
    ds->OnNewRecord = [&](TDataSet& d) { seenByEvent += d.FieldByName(Q("KEY"))->IsNull() ? 0 : 1; };
    ds->SysFields().SetGUIDKey(true);
    ds->Append();
    EXPECT_TRUE(ds->FieldByName(Q("KEY"))->IsNull()); // no key field name: nothing
    ds->Cancel();

    ds->SysFields().SetIDFieldName(Q("KEY"));
    ds->Append();
    const QString key = ds->FieldByName(Q("KEY"))->AsString();
    EXPECT_EQ(key.size(), 38);
    EXPECT_FALSE(IsNullGUID(StringToGUIDEx(key)));
    EXPECT_EQ(seenByEvent, 1);
    // An empty GUID field is posted as Null.
    ds->FieldByName(Q("G"))->SetAsString(QString());
    ds->Post();
    EXPECT_TRUE(ds->FieldByName(Q("G"))->IsNull());
}

TEST(QzClientDataSet, PostHandsKeyViolationsToTheEventAndPassesEveryOtherError) {
    auto ds = Table();
    ds->AddIndex(Q("pk"), Q("ID"), ixPrimary);
    ds->FieldByName(Q("ID"))->SetCustomConstraint(Q("ID < 100"));
    TQzDialogAnswerScope answers({TQzDialogAnswer::Enter()});

    QString seen;
    ds->OnKeyViolation = [&](TDataSet&, QString& text, bool& show) {
        seen = text;
        show = false;
    };
    ds->Append();
    ds->FieldByName(Q("ID"))->SetAsInteger(2);
    ds->FieldByName(Q("NAME"))->SetAsString(Q("дубль"));
    EXPECT_NO_THROW(ds->Post());
    EXPECT_EQ(ds->State(), TDataSetState::dsInsert);
    EXPECT_FALSE(seen.isEmpty());
    EXPECT_TRUE(answers.Requests().empty());

    // Shown as a warning when the event lets it (or there is none).
    ds->OnKeyViolation = [](TDataSet&, QString& text, bool&) { text = Q("Такой код уже есть"); };
    EXPECT_NO_THROW(ds->Post());
    ASSERT_EQ(answers.Requests().size(), 1u);
    EXPECT_EQ(answers.Requests()[0].Text, Q("Такой код уже есть"));

    // Any other error of the data engine reaches the caller, and the record stays being edited.
    ds->FieldByName(Q("ID"))->SetAsInteger(100);
    try {
        ds->Post();
        ADD_FAILURE() << "the constraint did not fail";
    } catch (const EDBClient& e) {
        EXPECT_EQ(e.ErrorCode(), DBERR_CONSTRAINTFAILED);
    }
    EXPECT_EQ(ds->State(), TDataSetState::dsInsert);
    ds->FieldByName(Q("ID"))->SetAsInteger(10);
    ds->Post();
    EXPECT_EQ(ds->RecordCount(), 4);
}

TEST(QzClientDataSet, CloneRecordCopiesAllButSystemAndExcludedFields) {
    auto ds = Table({{"UID", TFieldType::ftString, 26}, {"W", TFieldType::ftInteger, 0}});
    ds->SysFields().SetIDFieldName(Q("ID"));
    ds->SysFields().SetUIDFieldName(Q("UID"));
    ds->SysFields().SetWeightFieldName(Q("W"));
    ds->Last();
    ds->Edit();
    ds->FieldByName(Q("UID"))->SetAsString(Q("X").repeated(26));
    ds->FieldByName(Q("W"))->SetAsInteger(7);
    ds->Post();

    ds->CloneRecord();
    EXPECT_EQ(ds->RecordCount(), 4);
    EXPECT_EQ(ds->FieldByName(Q("NAME"))->AsString(), Q("запись 3"));
    EXPECT_EQ(ds->FieldByName(Q("NOTE"))->AsString(), Q("примечание 3"));
    EXPECT_TRUE(ds->FieldByName(Q("ID"))->IsNull());
    EXPECT_TRUE(ds->FieldByName(Q("UID"))->IsNull());
    EXPECT_TRUE(ds->FieldByName(Q("W"))->IsNull());
    const TBookmark copy = ds->Bookmark();

    ds->First();
    ds->CloneRecordEx({Variant(Q("NOTE")), Variant(42), Variant(Q("name"))}, 2, false);
    EXPECT_EQ(ds->RecNo(), 2);
    ds->Last();
    EXPECT_NE(ds->Bookmark(), copy);
    EXPECT_EQ(ds->FieldByName(Q("NAME"))->AsString(), Q("запись 2")); // "name" names no field
    EXPECT_TRUE(ds->FieldByName(Q("NOTE"))->IsNull());
}

// Provider calls that keep what they were sent and answer the packets the test gives.
class TRecordingServer : public IAppServer {
public:
    Variant sent;
    Variant answer;
    Variant AS_ApplyUpdates(const QString&, const Variant& delta, int, int& errorCount, Variant&) override {
        sent = delta;
        errorCount = 0;
        return answer;
    }
    Variant AS_GetRecords(const QString&, int, int& recsOut, int, const QString&, Variant&,
                          Variant&) override {
        recsOut = 0;
        return answer;
    }
    Variant AS_DataRequest(const QString&, const Variant& data) override {
        sent = data;
        return answer;
    }
    Variant AS_GetProviderNames() override {
        return Variant::ArrayOf({Variant(Q("pvdA")), Variant(Q("pvdB"))});
    }
    Variant AS_GetParams(const QString&, Variant&) override { return Variant::Null(); }
    Variant AS_RowRequest(const QString&, const Variant& row, int, Variant&) override {
        sent = row;
        return answer;
    }
    void AS_Execute(const QString&, const QString&, Variant&, Variant&) override {}
};

// The session's packet settings for one test (the process's broker is shared).
struct PacketSettings {
    PacketSettings(int cipher, int compression) { Set(cipher, compression); }
    ~PacketSettings() { Set(0, 0); }
    static void Set(int cipher, int compression) {
        TParams& info = GetBrokerEntry()->ClientInfo();
        info.ParamByName(Q("CipherDataPackets"))->SetAsInteger(cipher);
        info.ParamByName(Q("CompressionDataPackets"))->SetAsInteger(compression);
    }
};

TEST(QzClientDataSet, PacketsAreProtectedAsTheSessionAsks) {
    auto server = std::make_shared<TRecordingServer>();
    TQzClientDataSet ds;
    ds.SetProviderName(Q("pvdA"));
    ds.SetAppServer(server);
    const QByteArray payload = Q("данные пакета ").repeated(20).toUtf8();
    const Variant plain = Variant::FromBytes(payload);

    // Without a broker, and with a broker asking for nothing, packets pass unchanged.
    server->answer = plain;
    EXPECT_EQ(ds.DataRequest(plain).Bytes(), payload);
    EXPECT_EQ(server->sent.Bytes(), payload);
    ds.SetRemoteServer(GetBrokerEntry());
    EXPECT_EQ(ds.DataRequest(plain).Bytes(), payload);
    EXPECT_EQ(server->sent.Bytes(), payload);

    // Compression only: compressed both ways, not enciphered (plain inflation gives it back).
    PacketSettings settings(0, 2);
    server->answer = QzEncryptVarData(plain, TGUID{}, 0, 2);
    EXPECT_EQ(ds.DataRequest(plain).Bytes(), payload);
    EXPECT_NE(server->sent.Bytes(), payload);
    EXPECT_EQ(QzDecryptVarData(server->sent, TGUID{}, 0, 2).Bytes(), payload);
    // Null passes through protection unchanged; a corrupt answer reaches the caller as an error.
    server->answer = Variant::Null();
    EXPECT_TRUE(ds.DataRequest(Variant::Null()).IsNull());
    EXPECT_TRUE(server->sent.IsNull());
    server->answer = Variant::FromBytes("not a packet");
    EXPECT_ANY_THROW(ds.DataRequest(plain));

    // Cipher and compression: what travels is neither the packet nor its compressed form.
    PacketSettings::Set(1, 2);
    server->answer = QzEncryptVarData(plain, TGUID{}, 1, 2);
    EXPECT_EQ(ds.DataRequest(plain).Bytes(), payload);
    EXPECT_NE(server->sent.Bytes(), QzEncryptVarData(plain, TGUID{}, 0, 2).Bytes());
    EXPECT_FALSE(server->sent.Bytes().contains(payload.left(16)));
    EXPECT_EQ(QzDecryptVarData(server->sent, TGUID{}, 1, 2).Bytes(), payload);
}

TEST(QzClientDataSet, AFailedApplyRaisesAndKeepsEveryChange) {
    auto ds = Table();
    ds->SetProviderName(Q("pvdA"));
    ds->Edit();
    ds->FieldByName(Q("NAME"))->SetAsString(Q("изменено"));
    ds->Post();
    // No server at all, then a server whose answer cannot be read.
    EXPECT_THROW(ds->ApplyUpdates(-1), EDatabaseError);
    EXPECT_EQ(ds->ChangeCount(), 1);
    auto server = std::make_shared<TRecordingServer>();
    server->answer = Variant::FromBytes("broken");
    ds->SetAppServer(server);
    EXPECT_ANY_THROW(ds->ApplyUpdates(-1));
    EXPECT_EQ(ds->ChangeCount(), 1);
    EXPECT_EQ(ds->FieldByName(Q("NAME"))->AsString(), Q("изменено"));
    // What the server takes is merged.
    server->answer = Variant::Null();
    EXPECT_EQ(ds->ApplyUpdates(-1), 0);
    EXPECT_EQ(ds->ChangeCount(), 0);
    EXPECT_FALSE(server->sent.IsEmptyOrNull());
}

TEST(QzClientDataSet, RefusedRowsGoToTheEventElseToTheHandler) {
    auto ds = Table();
    TReconcileErrorHandler handler;
    ds->SetReconcileHandler(&handler);
    TQzDialogAnswerScope answers({TQzDialogAnswer::Enter()});
    // An error packet refusing the one changed row.
    auto refuse = [&] {
        ds->Edit();
        ds->FieldByName(Q("NAME"))->SetAsString(Q("изменено"));
        ds->Post();
        TDataPacket delta = TDataPacket::FromVariant(ds->Delta());
        TDataPacket errors;
        errors.Kind = TPacketKind::pkErrors;
        errors.Metadata = delta.Metadata;
        errors.Data = delta.Data;
        TRowError e;
        e.RowId = delta.Data.Rows.at(0).RowId;
        e.Message = Q("Запись изменена другим пользователем");
        errors.Errors.push_back(e);
        return errors.ToVariant();
    };

    TUpdateKind kind = TUpdateKind::ukDelete;
    QString message;
    ds->OnReconcileError = [&](TCustomClientDataSet&, EReconcileError& e, TUpdateKind k,
                               TReconcileAction& a) {
        message = e.Message();
        kind = k;
        a = TReconcileAction::raCancel;
    };
    ds->Reconcile(refuse());
    EXPECT_EQ(kind, TUpdateKind::ukModify);
    EXPECT_EQ(message, Q("Запись изменена другим пользователем"));
    EXPECT_TRUE(answers.Requests().empty());
    EXPECT_EQ(ds->ChangeCount(), 0); // cancelled by the event

    ds->OnReconcileError = nullptr;
    EXPECT_FALSE(ds->Reconcile(refuse()));
    ASSERT_EQ(answers.Requests().size(), 1u);
    EXPECT_EQ(answers.Requests()[0].Text, RSRecDeleteAnotherUser);
    EXPECT_EQ(ds->ChangeCount(), 1); // the handler aborted: the change stays
}

TEST(QzClientDataSet, ProviderSideParametersAndProviderList) {
    auto ds = Table();
    ds->Params().CreateParam(TFieldType::ftInteger, Q("TOP"), TParamType::ptInput)->SetAsInteger(5);
    ds->Next();
    TParams none;
    ds->PSSetParams(none);
    EXPECT_TRUE(ds->Active());
    EXPECT_EQ(ds->RecNo(), 1); // reset all the same
    EXPECT_EQ(ds->Params().Count(), 1);
    EXPECT_EQ(ds->PSGetParams(), &ds->Params());

    TParams some;
    some.CreateParam(TFieldType::ftString, Q("CITY"), TParamType::ptInput)->SetAsString(Q("Вологда"));
    ds->PSSetParams(some);
    EXPECT_FALSE(ds->Active());
    ASSERT_EQ(ds->Params().Count(), 1);
    EXPECT_EQ(ds->Params()[0]->Name(), Q("CITY"));

    // The wire form goes both ways.
    TQzClientDataSet other;
    other.SetOleParams(ds->GetParams());
    EXPECT_EQ(other.Params().ParamByName(Q("CITY"))->AsString(), Q("Вологда"));

    QStringList names{Q("уже было")};
    other.GetProviderList(&names);
    EXPECT_EQ(names.size(), 1); // no server
    other.SetAppServer(std::make_shared<TRecordingServer>());
    other.GetProviderList(&names);
    EXPECT_EQ(names, (QStringList{Q("уже было"), Q("pvdA"), Q("pvdB")}));
    other.GetProviderList(nullptr);

    // Off line there is no cached-copy name.
    other.SetProviderName(Q("pvdA"));
    other.SetRemoteServer(GetBrokerEntry());
    EXPECT_TRUE(other.GetBriefcaseFileName().isEmpty());

    // A broker or handler that goes first leaves no reference behind.
    {
        TQzConnectionBroker broker;
        TReconcileErrorHandler handler;
        other.SetRemoteServer(&broker);
        other.SetReconcileHandler(&handler);
        EXPECT_EQ(other.RemoteServer(), &broker);
    }
    EXPECT_EQ(other.RemoteServer(), nullptr);
    EXPECT_EQ(other.ReconcileHandler(), nullptr);
}

} // namespace
