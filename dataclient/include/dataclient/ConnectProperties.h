#pragma once
// The connection settings of a broker component, one object per kind. Their values live
// elsewhere: the cipher and compression settings and the connect name in the ClientInfo of the
// process-wide broker, the addresses in the process-wide connection of the kind. Reading always
// answers the process-wide value; writing takes effect only through the process-wide broker
// (and, for the addresses, through a broker in design mode); on any other broker it is ignored.
// None of the published properties is stored in form files.

#include <corelib/Persistent.h>
#include <rpc/SocketChannel.h>

#include <QString>

class TQzConnectionBroker;

class TConnectProperties : public TPersistent {
    VORNA_PERSISTENT(TConnectProperties)

    explicit TConnectProperties(TQzConnectionBroker* broker) : m_broker(broker) {}

    TQzConnectionBroker* Broker() const noexcept { return m_broker; }
    TPersistent* GetOwner() const override;

    // The 16-bit settings of the packet protection; 0 without a broker.
    int CipherDataPackets() const;
    void SetCipherDataPackets(int value);
    int CompressionDataPackets() const;
    void SetCompressionDataPackets(int value);
    int CipherFiles() const;
    void SetCipherFiles(int value);
    int CompressionFiles() const;
    void SetCompressionFiles(int value);
    // Empty without a broker.
    QString ConnectName() const;
    void SetConnectName(const QString& value);

    // The TLS settings of the connection of this kind (written under the address rule).
    virtual const TRpcTlsSettings& Tls() const = 0;
    virtual void SetTls(const TRpcTlsSettings& tls) = 0;

protected:
    // Whether a write of an address reaches the process-wide connection.
    bool MayWriteConnection() const;

private:
    void SetClientInfoValue(const char* name, int value);

    TQzConnectionBroker* m_broker;
};

class TDCOMProperties : public TConnectProperties {
    VORNA_PERSISTENT(TDCOMProperties)

    using TConnectProperties::TConnectProperties;

    QString ComputerName() const;
    void SetComputerName(const QString& value);
    const TRpcTlsSettings& Tls() const override;
    void SetTls(const TRpcTlsSettings& tls) override;
};

class TSocketProperties : public TConnectProperties {
    VORNA_PERSISTENT(TSocketProperties)

    using TConnectProperties::TConnectProperties;

    QString Host() const;
    void SetHost(const QString& value);
    int Port() const;
    void SetPort(int value);
    const TRpcTlsSettings& Tls() const override;
    void SetTls(const TRpcTlsSettings& tls) override;
};

class TWebProperties : public TConnectProperties {
    VORNA_PERSISTENT(TWebProperties)

    using TConnectProperties::TConnectProperties;

    QString URL() const;
    void SetURL(const QString& value);
    QString UserName() const;
    void SetUserName(const QString& value);
    // Write only: a stored password is never handed back (HasPassword tells whether one is set);
    // the published property reads as empty.
    void SetPassword(const QString& value);
    bool HasPassword() const;
    QString Proxy() const;
    void SetProxy(const QString& value);
    QString ProxyByPass() const;
    void SetProxyByPass(const QString& value);
    const TRpcTlsSettings& Tls() const override;
    void SetTls(const TRpcTlsSettings& tls) override;
};
