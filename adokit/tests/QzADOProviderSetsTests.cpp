// Provider sets declared in an ini file, over a real SQLite file reached through the
// connections file of the settings.

#include <adokit/QzADOProvider.h>
#include <corelib/ConsoleSettings.h>
#include <corelib/Filer.h>
#include <corelib/GuidForms.h>
#include <srvcore/QzDataModules.h>

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

QString Q(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// ASSERT_TRUE needs a function returning void and leaves only this function when it fails. The
// file is flushed and closed when f goes out of scope.
void Write(const QString& path, const QString& text) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text.toUtf8());
}

} // namespace

TEST(CreateADOProviderSets, MakesOneProviderPerLineOnOneConnection) {
    QTemporaryDir dir;
    const QString db = dir.filePath(Q("sets.db"));
    {
        // The inner block ends this connection before the providers open the same file. The table
        // plain is left without rows on purpose.
        TQzADOConnection c;
        c.SetConnectionString(Q("Provider=SQLite;Data Source=") + db);
        c.Open();
        c.Execute(Q("CREATE TABLE doc (id INTEGER PRIMARY KEY, name VARCHAR(40))"));
        c.Execute(Q("CREATE TABLE plain (id INTEGER PRIMARY KEY)"));
        c.Execute(Q("INSERT INTO doc VALUES (1, 'Счёт')"));
    }
    const QString connections = dir.filePath(Q("dbconnect.ini"));
    // The section name Main is the connection name passed to CreateADOProviderSets below.
    Write(connections, Q("[Main]\r\nConnectionString=Provider=SQLite;Data Source=%1\r\n").arg(db));
    TDeskClientSettings& settings = DeskClientSettings();
    // The settings object is shared by the whole process, so the old path is kept and put back
    // straight after the call, before any check can end the test early.
    const QString stored = settings.Value(TDeskValue::DBConnectionsIniFile);
    settings.SetValue(TDeskValue::DBConnectionsIniFile, connections);

    const QString sets = dir.filePath(Q("providers.ini"));
    // Each line under Providers gives a provider name and its hint, and a section of the same name
    // may hold details. Here doc has a full section, plain has none, and bad has values that can't
    // be read.
    Write(sets, Q("[Providers]\r\ndoc=Документы\r\nplain=Простой\r\nbad=Отвергнутый\r\n"
                  "[doc]\r\nID={01234567-89AB-CDEF-0123-456789ABCDEF}\r\nCommandType=cmdText\r\n"
                  "CommandText=SELECT id, name FROM doc\r\nUpdateSQL=update doc set name = :name where id = "
                  ":OLD_id\r\n"
                  "UpdatesMode=umSQLScript\r\nPacketType=ptXML\r\n"
                  "[bad]\r\nID=nonsense\r\nPacketType=ptNothing\r\nUpdatesMode=umNothing\r\n"));
    TUserInfo user;
    user.UserID = TGUID::Parse("{11111111-2222-3333-4444-555555555555}");
    user.Weight = 7;
    QStringList registered;
    auto module = std::make_unique<TComponent>();
    // The callback sees each provider once it is made. Throwing for bad leaves it out of the
    // count, and the remaining providers are still handled.
    const int count = CreateADOProviderSets(sets, Q("Main"), module.get(), &user, [&](TCustomProvider* p) {
        if (p->ProviderName() == Q("bad")) throw EDatabaseError(Q("не нужен"));
        registered << p->ProviderName();
    });
    settings.SetValue(TDeskValue::DBConnectionsIniFile, stored);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(registered, (QStringList{Q("doc"), Q("plain")}));
    // The three are doc, plain and bad: a provider refused by the callback still belongs to the
    // module, although the count is 2.
    ASSERT_EQ(module->ComponentCount(), 3);

    auto* doc = dynamic_cast<TQzADOProvider*>(module->FindComponent(Q("doc")));
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(GUIDToString(doc->GUID()), Q("{01234567-89AB-CDEF-0123-456789ABCDEF}"));
    EXPECT_EQ(doc->Hint(), Q("Документы"));
    EXPECT_EQ(doc->PacketType(), TQzADOPacketType::ptXML);
    EXPECT_EQ(doc->UpdatesMode(), TQzADOUpdatesMode::umSQLScript);
    EXPECT_EQ(doc->UpdateSQL()->ToStringList(),
              QStringList{Q("update doc set name = :name where id = :OLD_id")});
    // The section has no InsertSQL line, so that list stays empty.
    EXPECT_EQ(doc->InsertSQL()->Count(), 0);
    EXPECT_EQ(doc->DataSet()->CommandType(), TCommandType::cmdText);
    // The user passed in reaches the provider as two plain values, the GUID as text and the
    // weight.
    EXPECT_EQ(doc->UIDValue(), GUIDToString(user.UserID));
    EXPECT_EQ(doc->WeightValue(), 7);
    EXPECT_EQ(doc->GetProviderType(), TQzAppServerProviderType::ptRecordset);

    auto* plain = dynamic_cast<TQzADOProvider*>(module->FindComponent(Q("plain")));
    ASSERT_NE(plain, nullptr);
    // Without a section the defaults apply: an empty GUID, marshalled packets, and the provider
    // name opened directly as a table.
    EXPECT_EQ(plain->GUID(), NULL_GUID);
    EXPECT_EQ(plain->Hint(), Q("Простой"));
    EXPECT_EQ(plain->PacketType(), TQzADOPacketType::ptMarshal);
    EXPECT_EQ(plain->DataSet()->CommandType(), TCommandType::cmdTableDirect);
    EXPECT_EQ(plain->DataSet()->CommandText(), Q("plain"));
    // Comparing pointers shows that both datasets share one connection object.
    EXPECT_EQ(doc->DataSet()->Connection(), plain->DataSet()->Connection());

    auto* bad = dynamic_cast<TQzADOProvider*>(module->FindComponent(Q("bad")));
    ASSERT_NE(bad, nullptr);
    // Values that can't be read fall back to the same defaults instead of raising an error.
    EXPECT_EQ(bad->GUID(), NULL_GUID);
    EXPECT_EQ(bad->PacketType(), TQzADOPacketType::ptMarshal);
    EXPECT_EQ(bad->UpdatesMode(), TQzADOUpdatesMode::umDefault);

    int recsOut = 0;
    Variant params = Variant::Null(), ownerData;
    const Variant packet = doc->GetRecords(-1, recsOut, 0, QString(), params, ownerData);
    // The packet loads as a recordset even though this provider is set to ptXML. Column 1 is name,
    // the second one selected.
    const auto recordset = TADORecordset::Load(packet.Bytes());
    EXPECT_EQ(recordset->RecordCount(), 1);
    EXPECT_EQ(recordset->RowValues(0)[1].ToString(), Q("Счёт"));
    // The table has no rows, and a marshalled recordset is returned all the same.
    EXPECT_TRUE(TADORecordset::IsMarshalled(plain->GetRecordSet().Bytes()));
    // The providers are destroyed with their owner here, before the temporary directory that holds
    // their database.
    module.reset();
}

TEST(CreateADOProviderSets, AFileWithoutProvidersMakesNone) {
    QTemporaryDir dir;
    const QString sets = dir.filePath(Q("providers.ini"));
    // The section doc exists but isn't listed under Providers, and only listed names make a
    // provider.
    Write(sets, Q("[Providers]\r\n[doc]\r\nID={01234567-89AB-CDEF-0123-456789ABCDEF}\r\n"));
    TComponent module;
    EXPECT_EQ(CreateADOProviderSets(sets, Q("Main"), &module, nullptr, nullptr), 0);
    // A file that doesn't exist counts as one without providers and raises no error.
    EXPECT_EQ(CreateADOProviderSets(dir.filePath(Q("missing.ini")), Q("Main"), &module, nullptr, nullptr), 0);
    EXPECT_EQ(module.ComponentCount(), 0);
}

TEST(TQzADOProvider, ABusinessModuleFormHoldingOneReadsBack) {
    QByteArray form;
    {
        // The designed module lives only in this block, so the second module can be built from
        // nothing but the bytes in form.
        TQzDataModule designed;
        designed.SetName(Q("dmStore"));
        // The module owns the provider and deletes it, so no delete is needed.
        auto* provider = new TQzADOProvider(&designed);
        provider->SetName(Q("pvdGoods"));
        provider->SetHint(Q("товары"));
        QBuffer out(&form);
        out.open(QIODevice::WriteOnly);
        WriteComponentToStream(out, designed);
    }
    // Nothing registers the class by hand: the library did when it was loaded.
    TQzDataModule module(nullptr, form);
    auto* provider = dynamic_cast<TQzADOProvider*>(module.GetProvider(Q("pvdGoods")));
    ASSERT_NE(provider, nullptr);
    EXPECT_EQ(provider->Hint(), Q("товары"));
}
