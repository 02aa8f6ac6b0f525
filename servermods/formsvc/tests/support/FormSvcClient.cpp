/*
 * Drives a running site the way a remote client does, for the tests of the form service modules. A
 * constructor logs in and then opens both modules, and every later call goes through that session.
 * Reads and updates pack their parameters, call the application server and strip or add the
 * session's protection around the data; catalogs, hints and procedures go through DispatchCall,
 * with answers coming back in by-reference arguments. StartDemoSite prepares the site beforehand
 * and must have run before a client is made.
 */
#include "support/FormSvcClient.h"

#include <corelib/VarContents.h>
#include <rpc/Dispatch.h>

#include <QBuffer>

#include <stdexcept>

// Everyone but "admin" chooses a profile at login; the four-argument form lets a test decide
// otherwise.
TFormSvcClient::TFormSvcClient(const TServerProcess& site, const QString& user, const QString& password)
    : TFormSvcClient(site, user, password, user != QLatin1String("admin")) {}

TFormSvcClient::TFormSvcClient(const TServerProcess& site, const QString& user, const QString& password,
                               bool chooseProfile)
    : m_client(site) {
    m_client.Login(user, password, chooseProfile);
    OpenModules();
}

TFormSvcClient::TFormSvcClient(const TServerProcess& site, const QString& user, const QString& password, TOwnLine)
    : m_client(site) {
    m_client.LoginOnOwnLine(user, password, user != QLatin1String("admin"));
    OpenModules();
}

// Needs a session that is already logged in, so each constructor calls it last.
void TFormSvcClient::OpenModules() {
    // Module names are asked for in any letter case.
    for (const char* module : {"MDBrowser", "md_system"})
        DispatchCall(Session().Server(), QStringLiteral("CreateBusinessModule"),
                     {TDispArg(Variant(QLatin1String(module))), TDispArg(Variant())});
}

std::unique_ptr<TQzContents> TFormSvcClient::Catalog(const QString& fileName) {
    std::vector<TDispArg> args{TDispArg(Variant(fileName)), TDispArg::ByRef(Variant()),
                               TDispArg(Variant(int(ctDefault))), TDispArg(Variant(false)),
                               TDispArg(Variant(false))};
    DispatchCall(Session().Server(), QStringLiteral("GetContents"), args);
    // No catalog in the answer gives a null pointer, which the caller has to check.
    if (args[1].value.IsEmptyOrNull()) return nullptr;
    QBuffer stream;
    stream.open(QIODevice::ReadWrite);
    const TGUID key = VarToContentsStream(args[1].value, &stream);
    // Unpacking leaves the stream at its end, so it is rewound before loading. The key that came
    // with the data goes to the catalog's constructor, ahead of LoadFromStream.
    stream.seek(0);
    auto catalog = std::make_unique<TQzContents>(key);
    catalog->LoadFromStream(stream);
    return catalog;
}

QStringList TFormSvcClient::ProviderNames() {
    std::vector<TDispArg> args{TDispArg::ByRef(Variant()), TDispArg::ByRef(Variant())};
    DispatchCall(Session().Server(), QStringLiteral("GetProviderHints"), args);
    QStringList names;
    const Variant& list = args[0].value;
    // An answer that is not an array gives an empty list. The array's own bounds are used, so it
    // need not start at zero.
    if (list.IsArray())
        for (int i = list.LowBound(); i <= list.HighBound(); ++i)
            names << list.GetElement(i).ToString();
    return names;
}

std::unique_ptr<TADODataSet> TFormSvcClient::Read(const QString& provider, const TParams* params) {
    int count = 0;
    Variant packed = params ? PackProviderParams(*params) : Variant::Null();
    Variant owner;
    const Variant packet =
        Session().App().AS_GetRecords(provider, -1, count, grMetaData | grReset, QString(), packed, owner);
    const Variant bytes = Session().Unprotect(packet);
    // Turns an answer without row data into an exception that names the provider, instead of
    // passing it on to the recordset loader.
    if (!bytes.IsByteArray()) throw std::runtime_error("no rows from " + provider.toStdString());
    auto rows = std::make_unique<TADODataSet>();
    rows->SetRecordset(TADORecordset::Load(bytes.Bytes()));
    return rows;
}

// Returns the server's error text, or an empty string when the command was accepted; the rows
// themselves are dropped.
QString TFormSvcClient::ReadWithCommand(const QString& provider, const QString& commandText) {
    int count = 0;
    Variant params = Variant::Null(), owner;
    try {
        Session().App().AS_GetRecords(provider, -1, count, grMetaData | grReset, commandText, params, owner);
    } catch (const Exception& e) {
        return e.Message();
    }
    return QString();
}

void TFormSvcClient::ReadPacket(const QString& provider, const TParams* params, TClientDataSet& rows) {
    int count = 0;
    Variant packed = params ? PackProviderParams(*params) : Variant::Null();
    Variant owner;
    rows.SetData(Session().Unprotect(
        Session().App().AS_GetRecords(provider, -1, count, grMetaData | grReset, QString(), packed, owner)));
}

QString TFormSvcClient::Apply(const QString& provider, TADODataSet& rows, int maxErrors) {
    return ApplyWith(provider, rows, Variant(), maxErrors);
}

// An empty result means success. Otherwise it is the text of the exception or, when the call
// returns with errors counted, a line such as "refused rows: 2". `owner` is a copy, so changes
// made to it by the call do not reach the caller.
QString TFormSvcClient::ApplyWith(const QString& provider, TADODataSet& rows, Variant owner, int maxErrors) {
    int errors = 0;
    try {
        Session().App().AS_ApplyUpdates(
            provider, Session().Protect(Variant::FromBytes(rows.Recordset()->Save(TPersistFormat::pfADTG))),
            maxErrors, errors, owner);
    } catch (const Exception& e) {
        return e.Message();
    }
    return errors == 0 ? QString() : QStringLiteral("refused rows: %1").arg(errors);
}

bool TFormSvcClient::Exec(const QString& procedure, TParams& params, Variant& result) {
    std::vector<TDispArg> args{TDispArg(Variant(procedure)), TDispArg::ByRef(PackProviderParams(params)),
                               TDispArg::ByRef(Variant())};
    const bool ok = DispatchCall(Session().Server(), QStringLiteral("ExecProc"), args).ToBool();
    // The parameters are replaced by those the server sent back. This happens after the call, so
    // an exception from it leaves `params` as they were.
    params.Clear();
    UnpackProviderParams(args[1].value, params);
    result = args[2].value;
    return ok;
}

// A given connection string serves both sections and is written before the demo is installed.
// Without one, the ini left by the installation is read back and only the QzDB section is added,
// pointing at the SQLite file. Either way the site starts last, with its settings complete.
void StartDemoSite(TServerProcess& site, const QString& connectionString) {
    if (!connectionString.isEmpty())
        site.Write(QStringLiteral("Bin/dbconnect.ini"),
                   QStringLiteral("[DEMO]\nConnectionString=%1\nDriverFamily=dfADO\n"
                                  "[QzDB]\nConnectionString=%1\nDriverFamily=dfADO\n")
                       .arg(connectionString)
                       .toUtf8());
    site.InstallDemo(FormSvcAdminPassword, FormSvcUserPassword);
    if (connectionString.isEmpty()) {
        QByteArray ini = site.Read(QStringLiteral("Bin/dbconnect.ini"));
        // The leading line break keeps the section header on a line of its own even if the
        // existing text does not end with one.
        ini += "\n[QzDB]\nConnectionString=Provider=SQLite;Data Source=" +
               site.Path(QStringLiteral("DB/qzdb.db")).toUtf8() + "\nDriverFamily=dfADO\n";
        site.Write(QStringLiteral("Bin/dbconnect.ini"), ini);
    }
    site.StartOnFreePort();
}
