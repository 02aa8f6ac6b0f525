#include "dataclient/QzDBClient.h"

#include "dataclient/DBClientErrors.h"
#include "dataclient/ServersIniFile.h"

#include <corelib/DBClientIntf.h>
#include <corelib/QzParams.h>
#include <dataset/ClientDataSet.h>
#include <variant/SysUtils.h>

namespace {

// The current server description of the process.
QString& CurrentSection() {
    static QString section;
    return section;
}

void CheckConnectionType(int value) {
    if (value < scDCOM || value > scSocket)
        throw EDBClientError(QStringLiteral("Неизвестный тип подключения к серверу: %1").arg(value));
}

void AddInput(TParams& params, TFieldType type, const char* name, const Variant& value) {
    params.CreateParam(type, QString::fromLatin1(name), TParamType::ptInput)->SetValue(value);
}

} // namespace

const TClassInfo& TQzConnectionBroker::StaticClass() {
    using T = TQzConnectionBroker;
    static const TClassInfo info =
        TClassBuilder<T>(QStringLiteral("TQzConnectionBroker"), &TComponent::StaticClass())
            .Creatable()
            .Property(QStringLiteral("Connected"), TypeInfoOf<bool>(), &T::GetConnected, &T::SetConnected)
            .Stored(false)
            .Property(QStringLiteral("ConnectionType"), TypeInfoOf<int>(), &T::ConnectionType,
                      &T::SetConnectionType)
            .Stored(false)
            .Property(QStringLiteral("IniSection"), TypeInfoOf<QString>(), &T::IniSection, &T::SetIniSection)
            .Stored(false)
            .ReadOnly(QStringLiteral("DCOMProperties"), ObjectTypeInfo(&TDCOMProperties::StaticClass()),
                      [](const T& b) { return &b.DCOMProperties(); })
            .ReadOnly(QStringLiteral("SocketProperties"), ObjectTypeInfo(&TSocketProperties::StaticClass()),
                      [](const T& b) { return &b.SocketProperties(); })
            .ReadOnly(QStringLiteral("WebProperties"), ObjectTypeInfo(&TWebProperties::StaticClass()),
                      [](const T& b) { return &b.WebProperties(); })
            .Property(QStringLiteral("ConnectName"), TypeInfoOf<QString>(), &T::GetConnectName,
                      &T::SetConnectName)
            .Stored([](const T& b) { return b.GetConnectName() != QLatin1String(DefaultConnectName); })
            .Build();
    return info;
}

const TClassInfo& TIntrConnectionBroker::StaticClass() {
    static const TClassInfo info =
        TClassBuilder<TIntrConnectionBroker>(QStringLiteral("TIntrConnectionBroker"),
                                             &TQzConnectionBroker::StaticClass())
            .Build();
    return info;
}

TQzConnectionBroker::TQzConnectionBroker(TComponent* owner)
    : TComponent(owner), m_dcom(std::make_unique<TDCOMProperties>(this)),
      m_socket(std::make_unique<TSocketProperties>(this)), m_web(std::make_unique<TWebProperties>(this)) {}

TQzConnectionBroker::~TQzConnectionBroker() = default;

bool TQzConnectionBroker::IsGlobalBroker() const {
    return this == GetBrokerEntry();
}

QString TQzConnectionBroker::IniSection() const {
    return CurrentSection();
}

void TQzConnectionBroker::SetIniSection(const QString& name) {
    if (name == CurrentSection()) return;
    if (GetConnected()) SetConnected(false);
    TServersIniFile ini(TServersIniFile::DefaultFileName());
    try {
        const int kind = ini.ReadConnectionType(name);
        CheckConnectionType(kind);
        SetConnectionType(kind);
    } catch (const std::exception&) {
        if (!IsDesigning()) throw;
    }
    TIntrConnectionBroker* session = GetBrokerEntry();
    switch (ConnectionType()) {
    case scDCOM:
        ini.ReadConnectProperties(DCOMProperties(), name, session->Aliases());
        break;
    case scWeb:
        ini.ReadConnectProperties(WebProperties(), name, session->Aliases());
        break;
    case scSocket:
        ini.ReadConnectProperties(SocketProperties(), name, session->Aliases());
        break;
    }
    StoreOldIniSection();
    CurrentSection() = name.left(MaxIniSectionLength);
}

void TQzConnectionBroker::GetIniSectionList(QStringList* strings) const {
    if (!strings) return;
    TServersIniFile(TServersIniFile::DefaultFileName()).ReadSections(*strings);
}

TQzChannelConnection& TQzConnectionBroker::GetDispatchConnection() const {
    return ServerConnection(ConnectionType());
}

bool TQzConnectionBroker::GetConnected() const {
    return GetDispatchConnection().Connected();
}

void TQzConnectionBroker::SetConnected(bool value) {
    if (value == GetConnected()) return;
    if (value)
        GetBrokerEntry()->SetConnected(true);
    else if (IsDesigning())
        GetBrokerEntry()->SetConnected(false);
}

Variant TQzConnectionBroker::GetAppServer() const {
    return GetDispatchConnection().AppServer();
}

std::shared_ptr<IAppServer> TQzConnectionBroker::GetServer() const {
    return GetDispatchConnection().GetServer();
}

int TQzConnectionBroker::GetCipherDataPackets() const {
    return GetBrokerEntry()->GetCipherDataPackets();
}
int TQzConnectionBroker::GetCompressionDataPackets() const {
    return GetBrokerEntry()->GetCompressionDataPackets();
}
int TQzConnectionBroker::GetCipherFiles() const {
    return GetBrokerEntry()->GetCipherFiles();
}
int TQzConnectionBroker::GetCompressionFiles() const {
    return GetBrokerEntry()->GetCompressionFiles();
}
QStringList TQzConnectionBroker::GetAliases() const {
    return GetBrokerEntry()->GetAliases();
}
int TQzConnectionBroker::GetConnectionType() const {
    return GetBrokerEntry()->GetConnectionType();
}
QString TQzConnectionBroker::GetConnectName() const {
    return GetBrokerEntry()->GetConnectName();
}

void TQzConnectionBroker::SetConnectName(const QString& name) {
    if (!IsDesigning()) return;
    TIntrConnectionBroker* session = GetBrokerEntry();
    if (name == session->GetConnectName()) return;
    if (session->GetConnected()) session->SetConnected(false);
    session->SetConnectName(name);
}

void TQzConnectionBroker::DoSetConnectionType(int value) {
    CheckConnectionType(value);
    TIntrConnectionBroker* session = GetBrokerEntry();
    if (value == session->GetConnectionType() || !CurrentSection().isEmpty()) return;
    if (session->GetConnected()) session->SetConnected(false);
    session->SetConnectionType(value);
}

TIntrConnectionBroker::TIntrConnectionBroker() : m_clientInfo(CreateApplicationInfoParams()) {
    TParams& info = *m_clientInfo;
    AddInput(info, TFieldType::ftString, "ConnectName", Variant(QString::fromLatin1(DefaultConnectName)));
    AddInput(info, TFieldType::ftInteger, "ConnectionType", Variant(int(scDCOM)));
    for (const char* name :
         {"CipherDataPackets", "CompressionDataPackets", "CipherFiles", "CompressionFiles"})
        info.CreateParam(TFieldType::ftWord, QString::fromLatin1(name), TParamType::ptInput)->SetAsWord(0);
    info.CreateParam(TFieldType::ftDateTime, QStringLiteral("LoginTime"), TParamType::ptInput);
}

TIntrConnectionBroker::~TIntrConnectionBroker() = default;

bool TIntrConnectionBroker::GetConnected() const {
    return GetDispatchConnection().Connected();
}

void TIntrConnectionBroker::SetConnected(bool value) {
    GetDispatchConnection().SetConnected(value);
}

void TIntrConnectionBroker::StoreOldIniSection() {
    m_oldSection = CurrentSection();
}

int TIntrConnectionBroker::GetCipherDataPackets() const {
    return m_clientInfo->ParamByName(QStringLiteral("CipherDataPackets"))->AsInteger();
}
int TIntrConnectionBroker::GetCompressionDataPackets() const {
    return m_clientInfo->ParamByName(QStringLiteral("CompressionDataPackets"))->AsInteger();
}
int TIntrConnectionBroker::GetCipherFiles() const {
    return m_clientInfo->ParamByName(QStringLiteral("CipherFiles"))->AsInteger();
}
int TIntrConnectionBroker::GetCompressionFiles() const {
    return m_clientInfo->ParamByName(QStringLiteral("CompressionFiles"))->AsInteger();
}
QStringList TIntrConnectionBroker::GetAliases() const {
    return m_aliases;
}
int TIntrConnectionBroker::GetConnectionType() const {
    return m_clientInfo->ParamByName(QStringLiteral("ConnectionType"))->AsInteger();
}
QString TIntrConnectionBroker::GetConnectName() const {
    return m_clientInfo->ParamByName(QStringLiteral("ConnectName"))->AsString();
}
void TIntrConnectionBroker::SetConnectName(const QString& name) {
    m_clientInfo->ParamByName(QStringLiteral("ConnectName"))->SetAsString(name);
}

void TIntrConnectionBroker::DoSetConnectionType(int value) {
    CheckConnectionType(value);
    m_clientInfo->ParamByName(QStringLiteral("ConnectionType"))->SetAsInteger(value);
}

TIntrConnectionBroker* GetBrokerEntry() {
    static TIntrConnectionBroker broker;
    return &broker;
}

bool IsGlobalAppServerConnected() {
    return GetBrokerEntry()->GetConnected();
}

bool IsModified(TDataSet* dataSet) {
    if (!dataSet || !dataSet->Active()) return false;
    dataSet->CheckBrowseMode();
    if (auto* client = dynamic_cast<TCustomClientDataSet*>(dataSet)) return client->ChangeCount() > 0;
    if (auto* own = dynamic_cast<IDataSet*>(dataSet)) return own->GetChangeCount() > 0;
    return false;
}
