/*
 * Lets client tests run against a servers file they control and a session object whose answers are
 * fixed or simply hand back the input. TServersFile redirects the process-wide AppServersIniFile
 * setting to its own temporary folder for as long as it lives. RegisterSessionStandIn gives a
 * class registry a factory for the session object. EndTestSession clears the process-wide session
 * state so that it does not reach the next test.
 */
#include "support/ServersFixture.h"

#include "dataclient/LoginService.h"
#include "dataclient/QzDBClient.h"
#include "dataclient/ServerConnections.h"

#include <corelib/ConsoleSettings.h>
#include <rpc/AppServerDispatch.h>

#include <QFile>
#include <QTextStream>
#include <gtest/gtest.h>

// Disconnecting comes first, while the login service and the transports are still in place. An
// exception there is recorded as a test failure instead of leaving the function, so both resets
// still run.
void EndTestSession() {
    try {
        if (IsGlobalAppServerConnected()) DoDisconnect();
    } catch (const std::exception& e) {
        ADD_FAILURE() << "disconnect: " << e.what();
    }
    SetLoginService(nullptr);
    CloseServerConnections();
}

// Only the setting changes here; the file does not exist until Write. Objects alive together must
// be destroyed in reverse order, or the setting keeps the path of a removed folder.
TServersFile::TServersFile() {
    m_previous = DeskClientSettings().Value(TDeskValue::AppServersIniFile);
    DeskClientSettings().SetValue(TDeskValue::AppServersIniFile, Path());
}

TServersFile::~TServersFile() {
    DeskClientSettings().SetValue(TDeskValue::AppServersIniFile, m_previous);
}

QString TServersFile::Path() const {
    return m_dir.filePath(QStringLiteral("appserver.ini"));
}

// Every line ends in a newline, the last too: "[A]" and "Port=1" give "[A]\nPort=1\n", and an
// empty list gives one newline.
void TServersFile::Write(const QStringList& lines) const {
    QFile f(Path());
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write appserver.ini");
    f.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
}

namespace {

class TSessionStandIn : public TDispatchObject, public IAppServer {
public:
    TSessionStandIn() {
        // The members the session object publishes keep its numbers: a broker calls them by number.
        AddMethod(
            0x1001, Q("Echo"), [](TDispCall& c) { return c[0]; }, 1, 1);
        AddMethod(
            0x1002, Q("Add"), [](TDispCall& c) { return Variant(c[0].ToInt() + c[1].ToInt()); }, 2, 2);
        AddProperty(7, Q("LastError"), [](TDispCall&) { return Variant(QString()); });
        // What a broker says when it lets the session go.
        AddMethod(
            2, Q("Logout"), [](TDispCall&) { return Variant(); }, 0, 0);
        // The object is passed twice because it both publishes the provider calls and answers
        // them.
        AddAppServerMembers(*this, *this);
    }

    Variant AS_ApplyUpdates(const QString&, const Variant&, int, int& errorCount, Variant&) override {
        errorCount = 0;
        return Variant::Null();
    }
    Variant AS_GetRecords(const QString&, int, int& recsOut, int, const QString&, Variant&,
                          Variant&) override {
        recsOut = 0;
        return Variant::Null();
    }
    Variant AS_DataRequest(const QString&, const Variant& data) override { return data; }
    Variant AS_GetProviderNames() override {
        return Variant::ArrayOf({Variant(Q("pvdOne")), Variant(Q("pvdTwo"))});
    }
    Variant AS_GetParams(const QString&, Variant&) override { return Variant::Null(); }
    Variant AS_RowRequest(const QString&, const Variant& row, int, Variant&) override { return row; }
    void AS_Execute(const QString&, const QString&, Variant&, Variant&) override {}
};

} // namespace

void RegisterSessionStandIn(TRpcClassRegistry& registry) {
    // Each call of the factory makes a new object, so sessions share no state.
    registry.Register({QString::fromLatin1(QzServerName), QzServerGUID, true,
                       [] { return std::make_shared<TSessionStandIn>(); }});
}
