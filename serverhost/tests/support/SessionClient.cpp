/*
 * Runs a server site with its shared object inside the test program and drives a client's session
 * on it through dispatch calls. Start writes the settings first and creates the shared object over
 * them; TearDown withdraws that object before the site goes. Login sends the client's parameters,
 * unpacks the answers that come back by reference and keeps the four switches. The Protect and
 * Unprotect calls combine those switches with the SessionKey of the last login, so a Login has to
 * come before them.
 */
#include "support/SessionClient.h"

#include "QzQuarvoServer2.h"

#include <corelib/GuidForms.h>
#include <corelib/QzCiphers.h>

#include <corelib/ConsoleSettings.h>

#include <QCoreApplication>
#include <QFile>

QString Q(const char* utf8) {
    return QString::fromUtf8(utf8);
}

QString FailureOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const EOleException& e) {
        return e.Message();
    }
    return QString();
}

namespace {

// The application object of the test program, or one of its own (window tests bring theirs).
QCoreApplication& App() {
    if (QCoreApplication* running = QCoreApplication::instance()) return *running;
    // QCoreApplication keeps references to argc and argv, so they have to live as long as the
    // object: hence static, like the object itself.
    static int argc = 1;
    static char name[] = "serverhost_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

} // namespace

void SessionSite::SetUp() {
    App();
    ServerSite::SetUp();
    UpdateServerRegistry(registry, true);
}

void SessionSite::TearDown() {
    // The global pointer does not own the object, so it is cleared before the object is destroyed;
    // otherwise it would dangle.
    SetSharedObject(nullptr);
    shared.reset();
    ServerSite::TearDown();
}

void SessionSite::Start(const QByteArray& main, const QByteArray& modules) {
    WriteSettings(main);
    QFile file(DeskClientSettings().GetBinPath() + QStringLiteral("ServerHost.ini"));
    ASSERT_TRUE(file.open(QIODevice::Append));
    // WriteSettings leaves [CT_CONSOLE] as the last section, so lines appended here land in it,
    // even when `main` opens sections of its own.
    file.write(QByteArray("ORDERS=") + VORNA_TEST_LIBS_DIR "/liborders.so\n" + modules);
    file.close();
    shared = std::make_unique<TRDMSharedObject>();
    SetSharedObject(shared.get());
}

int SessionClient::Login(const QString& user, const QString& password, int cipher, int compression,
                         int cipherFiles, int compressionFiles) {
    TParams clientInfo;
    clientInfo.CreateParam(TFieldType::ftString, QStringLiteral("ConnectName"), TParamType::ptInput)
        ->SetAsString(QStringLiteral("CT_CONSOLE"));
    clientInfo.CreateParam(TFieldType::ftInteger, QStringLiteral("CipherDataPackets"), TParamType::ptInput)
        ->SetAsInteger(cipher);
    clientInfo
        .CreateParam(TFieldType::ftInteger, QStringLiteral("CompressionDataPackets"), TParamType::ptInput)
        ->SetAsInteger(compression);
    clientInfo.CreateParam(TFieldType::ftInteger, QStringLiteral("CipherFiles"), TParamType::ptInput)
        ->SetAsInteger(cipherFiles);
    clientInfo.CreateParam(TFieldType::ftInteger, QStringLiteral("CompressionFiles"), TParamType::ptInput)
        ->SetAsInteger(compressionFiles);
    // The last three arguments go by reference for the server to fill: index 3 is read as the
    // server information, index 4 as the session information.
    std::vector<TDispArg> args{
        TDispArg(Variant(user)),    TDispArg(Variant(password)), TDispArg(PackCallParams(clientInfo)),
        TDispArg::ByRef(Variant()), TDispArg::ByRef(Variant()),  TDispArg::ByRef(Variant())};
    const int result = DispatchCall(*m_server, QStringLiteral("Login"), args).ToInt();
    // Cleared before unpacking, so a login that returns nothing leaves no values, and no
    // SessionKey, of an earlier one.
    m_serverInfo.Clear();
    m_sessionInfo.Clear();
    if (!args[3].value.IsEmptyOrNull()) UnpackCallParams(args[3].value, m_serverInfo);
    if (!args[4].value.IsEmptyOrNull()) UnpackCallParams(args[4].value, m_sessionInfo);
    m_cipher = cipher;
    m_compression = compression;
    m_cipherFiles = cipherFiles;
    m_compressionFiles = compressionFiles;
    return result;
}

bool SessionClient::LoggedCheck() {
    return DispatchCall(*m_server, QStringLiteral("LoggedCheck")).ToBool();
}

QString SessionClient::LastError() {
    return DispatchGet(*m_server, QStringLiteral("LastError")).ToString();
}

QString SessionClient::Info(const char* name) const {
    TParam* param = m_sessionInfo.FindParam(QString::fromLatin1(name));
    return param ? param->AsString() : QString();
}

Variant SessionClient::Unprotect(const Variant& packet) const {
    return QzDecryptVarData(packet, StringToGUIDEx(Info("SessionKey")), std::uint8_t(m_cipher),
                            std::uint8_t(m_compression));
}

Variant SessionClient::Protect(const Variant& packet) const {
    return QzEncryptVarData(packet, StringToGUIDEx(Info("SessionKey")), std::uint8_t(m_cipher),
                            std::uint8_t(m_compression));
}

Variant SessionClient::UnprotectFile(const Variant& data) const {
    // Files have switches of their own: with Login's defaults packets use 1 and 2 here, file data
    // 0 and 0.
    return QzDecryptVarData(data, StringToGUIDEx(Info("SessionKey")), std::uint8_t(m_cipherFiles),
                            std::uint8_t(m_compressionFiles));
}

Variant SessionClient::ProtectFile(const Variant& data) const {
    return QzEncryptVarData(data, StringToGUIDEx(Info("SessionKey")), std::uint8_t(m_cipherFiles),
                            std::uint8_t(m_compressionFiles));
}
