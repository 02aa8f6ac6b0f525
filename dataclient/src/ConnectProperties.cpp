/*
 * Offers a broker's connection settings as named properties: a common set for protection and the
 * connection name, and one class each for the DCOM, socket and web transports. Reads are forwarded
 * to the broker or to the transport's connection object. Writes first pass a check of the broker:
 * the common settings go to GetBrokerEntry() for a global broker alone, while the transport
 * settings are also accepted from a broker in design mode. A refused write returns without an
 * error, so a caller that must know reads the value back.
 */
#include "dataclient/ConnectProperties.h"

#include "dataclient/QzDBClient.h"

// The description is built on the first call and kept in a local static, which C++ initialises
// once even when threads race for it; later calls return the same object. The values behind these
// properties are read from the broker, and the properties are marked Stored(false).
const TClassInfo& TConnectProperties::StaticClass() {
    using T = TConnectProperties;
    static const TClassInfo info =
        TClassBuilder<T>(QStringLiteral("TConnectProperties"), &TPersistent::StaticClass())
            .Property(QStringLiteral("CipherDataPackets"), TypeInfoOf<int>(), &T::CipherDataPackets,
                      &T::SetCipherDataPackets)
            .Stored(false)
            .Property(QStringLiteral("CompressionDataPackets"), TypeInfoOf<int>(), &T::CompressionDataPackets,
                      &T::SetCompressionDataPackets)
            .Stored(false)
            .Property(QStringLiteral("CipherFiles"), TypeInfoOf<int>(), &T::CipherFiles, &T::SetCipherFiles)
            .Stored(false)
            .Property(QStringLiteral("CompressionFiles"), TypeInfoOf<int>(), &T::CompressionFiles,
                      &T::SetCompressionFiles)
            .Stored(false)
            .Property(QStringLiteral("ConnectName"), TypeInfoOf<QString>(), &T::ConnectName,
                      &T::SetConnectName)
            .Stored(false)
            .Build();
    return info;
}

// The parent's StaticClass() is evaluated while this description is being built, so the parent's
// description exists before this one. Tls() is not among the listed properties and is reached from
// code alone.
const TClassInfo& TDCOMProperties::StaticClass() {
    using T = TDCOMProperties;
    static const TClassInfo info =
        TClassBuilder<T>(QStringLiteral("TDCOMProperties"), &TConnectProperties::StaticClass())
            .Property(QStringLiteral("ComputerName"), TypeInfoOf<QString>(), &T::ComputerName,
                      &T::SetComputerName)
            .Stored(false)
            .Build();
    return info;
}

const TClassInfo& TSocketProperties::StaticClass() {
    using T = TSocketProperties;
    static const TClassInfo info =
        TClassBuilder<T>(QStringLiteral("TSocketProperties"), &TConnectProperties::StaticClass())
            .Property(QStringLiteral("Host"), TypeInfoOf<QString>(), &T::Host, &T::SetHost)
            .Stored(false)
            .Property(QStringLiteral("Port"), TypeInfoOf<int>(), &T::Port, &T::SetPort)
            .Stored(false)
            .Build();
    return info;
}

// The getter given for Password is a lambda that returns an empty string, so reading the property
// through the class description does not reveal the password. Code that needs to know whether one
// is set asks HasPassword(), which is not listed here.
const TClassInfo& TWebProperties::StaticClass() {
    using T = TWebProperties;
    static const TClassInfo info =
        TClassBuilder<T>(QStringLiteral("TWebProperties"), &TConnectProperties::StaticClass())
            .Property(QStringLiteral("URL"), TypeInfoOf<QString>(), &T::URL, &T::SetURL)
            .Stored(false)
            .Property(QStringLiteral("UserName"), TypeInfoOf<QString>(), &T::UserName, &T::SetUserName)
            .Stored(false)
            .Property(
                QStringLiteral("Password"), TypeInfoOf<QString>(), [](const T&) { return QString(); },
                &T::SetPassword)
            .Stored(false)
            .Property(QStringLiteral("Proxy"), TypeInfoOf<QString>(), &T::Proxy, &T::SetProxy)
            .Stored(false)
            .Property(QStringLiteral("ProxyByPass"), TypeInfoOf<QString>(), &T::ProxyByPass,
                      &T::SetProxyByPass)
            .Stored(false)
            .Build();
    return info;
}

// May be null: the other methods check m_broker before they use it.
TPersistent* TConnectProperties::GetOwner() const {
    return m_broker;
}

// Common path of the numeric setters. The value is cut to 16 bits before it is stored: 65537
// arrives as 1 and -1 as 65535. Without a broker, or with one that is not global, nothing is
// written.
void TConnectProperties::SetClientInfoValue(const char* name, int value) {
    if (!m_broker || !m_broker->IsGlobalBroker()) return;
    GetBrokerEntry()->ClientInfo().ParamByName(QString::fromLatin1(name))->SetAsWord(quint16(value));
}

// Without a broker the numeric getters answer 0, which a caller can't tell from a setting that
// really is 0.
int TConnectProperties::CipherDataPackets() const {
    return m_broker ? m_broker->GetCipherDataPackets() : 0;
}
void TConnectProperties::SetCipherDataPackets(int value) {
    SetClientInfoValue("CipherDataPackets", value);
}
int TConnectProperties::CompressionDataPackets() const {
    return m_broker ? m_broker->GetCompressionDataPackets() : 0;
}
void TConnectProperties::SetCompressionDataPackets(int value) {
    SetClientInfoValue("CompressionDataPackets", value);
}
int TConnectProperties::CipherFiles() const {
    return m_broker ? m_broker->GetCipherFiles() : 0;
}
void TConnectProperties::SetCipherFiles(int value) {
    SetClientInfoValue("CipherFiles", value);
}
int TConnectProperties::CompressionFiles() const {
    return m_broker ? m_broker->GetCompressionFiles() : 0;
}
void TConnectProperties::SetCompressionFiles(int value) {
    SetClientInfoValue("CompressionFiles", value);
}

QString TConnectProperties::ConnectName() const {
    return m_broker ? m_broker->GetConnectName() : QString();
}

// The name is text, so it can't travel through SetClientInfoValue, which carries 16-bit numbers;
// the condition for writing is the same as there.
void TConnectProperties::SetConnectName(const QString& value) {
    if (m_broker && m_broker->IsGlobalBroker()) GetBrokerEntry()->SetConnectName(value);
}

// Wider than the test in SetClientInfoValue: a broker in design mode that is not global accepts a
// new Host or URL, yet ignores a new CipherFiles.
bool TConnectProperties::MayWriteConnection() const {
    return m_broker && (m_broker->IsDesigning() || m_broker->IsGlobalBroker());
}

// Reads ask no permission; MayWriteConnection() guards the setters.
QString TDCOMProperties::ComputerName() const {
    return DCOMConnection().ComputerName();
}
void TDCOMProperties::SetComputerName(const QString& value) {
    if (MayWriteConnection()) DCOMConnection().SetComputerName(value);
}
const TRpcTlsSettings& TDCOMProperties::Tls() const {
    return DCOMConnection().Tls();
}
// The settings are replaced as a whole, so to change one of them take a copy of Tls(), alter it
// and pass it back.
void TDCOMProperties::SetTls(const TRpcTlsSettings& tls) {
    if (MayWriteConnection()) DCOMConnection().SetTls(tls);
}

QString TSocketProperties::Host() const {
    return SocketConnection().Host();
}
void TSocketProperties::SetHost(const QString& value) {
    if (MayWriteConnection()) SocketConnection().SetHost(value);
}
int TSocketProperties::Port() const {
    return SocketConnection().Port();
}
void TSocketProperties::SetPort(int value) {
    if (MayWriteConnection()) SocketConnection().SetPort(value);
}
const TRpcTlsSettings& TSocketProperties::Tls() const {
    return SocketConnection().Tls();
}
void TSocketProperties::SetTls(const TRpcTlsSettings& tls) {
    if (MayWriteConnection()) SocketConnection().SetTls(tls);
}

QString TWebProperties::URL() const {
    return WebConnection().URL();
}
void TWebProperties::SetURL(const QString& value) {
    if (MayWriteConnection()) WebConnection().SetURL(value);
}
QString TWebProperties::UserName() const {
    return WebConnection().UserName();
}
void TWebProperties::SetUserName(const QString& value) {
    if (MayWriteConnection()) WebConnection().SetUserName(value);
}
void TWebProperties::SetPassword(const QString& value) {
    if (MayWriteConnection()) WebConnection().SetPassword(value);
}
bool TWebProperties::HasPassword() const {
    return WebConnection().HasPassword();
}
QString TWebProperties::Proxy() const {
    return WebConnection().Proxy();
}
void TWebProperties::SetProxy(const QString& value) {
    if (MayWriteConnection()) WebConnection().SetProxy(value);
}
QString TWebProperties::ProxyByPass() const {
    return WebConnection().ProxyByPass();
}
void TWebProperties::SetProxyByPass(const QString& value) {
    if (MayWriteConnection()) WebConnection().SetProxyByPass(value);
}
const TRpcTlsSettings& TWebProperties::Tls() const {
    return WebConnection().Tls();
}
void TWebProperties::SetTls(const TRpcTlsSettings& tls) {
    if (MayWriteConnection()) WebConnection().SetTls(tls);
}
