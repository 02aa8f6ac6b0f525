#pragma once
// Unit QzDBClient: the client's one session with an application server. The process-wide broker
// (GetBrokerEntry) holds the session's settings: which server description is current, its
// connection kind, cipher and compression settings, connect name and alias list. Broker
// components placed on forms and data modules are views of that one session: they report its
// state and forward to it.
//
// Choosing a server description (SetIniSection on the process-wide broker) reads the section of
// the servers file (ServersIniFile.h) into the session and the connection of its kind; the
// session then runs over that connection (GetDispatchConnection).

#include "dataclient/ConnectProperties.h"
#include "dataclient/ServerConnections.h"

#include <corelib/Components.h>
#include <dataset/AppServer.h>
#include <dataset/DataSet.h>
#include <dataset/Params.h>

#include <QString>
#include <QStringList>
#include <memory>

inline constexpr char DefaultConnectName[] = "CT_CONSOLE";
// The longest name of a server description the session records.
inline constexpr int MaxIniSectionLength = 255;

// Published: Connected, ConnectionType, IniSection (none stored), DCOMProperties,
// SocketProperties, WebProperties, ConnectName (stored when not "CT_CONSOLE").
class TQzConnectionBroker : public TComponent {
    VORNA_PERSISTENT(TQzConnectionBroker)

    explicit TQzConnectionBroker(TComponent* owner = nullptr);
    ~TQzConnectionBroker() override;

    // The current server description; setting runs the selection on this broker (see top).
    QString IniSection() const;
    void SetIniSection(const QString& name);
    // The section names of the servers file in file order; nothing for a null list.
    void GetIniSectionList(QStringList* strings) const;

    // The kind of the session's connection (a number 0-2; EDBClientError for any other).
    int ConnectionType() const { return GetConnectionType(); }
    void SetConnectionType(int value) { DoSetConnectionType(value); }

    TDCOMProperties& DCOMProperties() const noexcept { return *m_dcom; }
    TSocketProperties& SocketProperties() const noexcept { return *m_socket; }
    TWebProperties& WebProperties() const noexcept { return *m_web; }

    // The connection of the current kind, its state, its session object (Null offline) and its
    // provider calls (nullptr offline).
    TQzChannelConnection& GetDispatchConnection() const;
    virtual bool GetConnected() const;
    // On the process-wide broker true opens the connection and false closes it; on a component
    // true forwards to the session, and false closes the session only in design mode.
    virtual void SetConnected(bool value);
    Variant GetAppServer() const;
    std::shared_ptr<IAppServer> GetServer() const;

    virtual void StoreOldIniSection() {}
    virtual int GetCipherDataPackets() const;
    virtual int GetCompressionDataPackets() const;
    virtual int GetCipherFiles() const;
    virtual int GetCompressionFiles() const;
    virtual QStringList GetAliases() const;
    virtual int GetConnectionType() const;
    virtual QString GetConnectName() const;
    // Design mode only: a different name closes a connected session and becomes the session's.
    virtual void SetConnectName(const QString& name);

    bool IsGlobalBroker() const;

protected:
    // On a component: when the kind differs and no section is current, closes a connected
    // session and sets the session's kind; ignored while a section is current.
    virtual void DoSetConnectionType(int value);

private:
    std::unique_ptr<TDCOMProperties> m_dcom;
    std::unique_ptr<TSocketProperties> m_socket;
    std::unique_ptr<TWebProperties> m_web;
};

// The process-wide broker: the session itself.
class TIntrConnectionBroker : public TQzConnectionBroker {
    VORNA_PERSISTENT(TIntrConnectionBroker)

    TIntrConnectionBroker();
    ~TIntrConnectionBroker() override;

    bool GetConnected() const override;
    void SetConnected(bool value) override;
    void StoreOldIniSection() override;
    int GetCipherDataPackets() const override;
    int GetCompressionDataPackets() const override;
    int GetCipherFiles() const override;
    int GetCompressionFiles() const override;
    QStringList GetAliases() const override;
    int GetConnectionType() const override;
    QString GetConnectName() const override;
    void SetConnectName(const QString& name) override;

    // The application information followed by ConnectName, ConnectionType, CipherDataPackets,
    // CompressionDataPackets, CipherFiles, CompressionFiles (16-bit) and LoginTime, all input
    // parameters; sent with the login.
    TParams& ClientInfo() const noexcept { return *m_clientInfo; }
    // The alias lines of the current description, sent with every module creation.
    QStringList& Aliases() noexcept { return m_aliases; }
    // The description that was current before the last selection.
    const QString& OldIniSection() const noexcept { return m_oldSection; }

protected:
    void DoSetConnectionType(int value) override;

private:
    std::unique_ptr<TParams> m_clientInfo;
    QStringList m_aliases;
    QString m_oldSection;
};

// The process-wide broker, made on first use.
TIntrConnectionBroker* GetBrokerEntry();

// Whether the process-wide session is connected.
bool IsGlobalAppServerConnected();

// Whether a dataset holds changes not yet sent: false for nullptr or a closed dataset; otherwise
// a pending edit is posted first, then a client dataset answers its change count, a dataset of the
// system (IDataSet) its own; any other dataset answers false.
bool IsModified(TDataSet* dataSet);
