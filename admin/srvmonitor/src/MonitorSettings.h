#pragma once
// What the remote server control takes from the server's settings file of this site
// ("ServerHost.ini" of the Bin folder, read once at start): whether the server runs as a service,
// and where its control object listens.
//
// The control object is reached over the socket transport of this computer: "localhost", the
// first entry of the comma-separated Ports list that reads as a port number (the others are
// skipped), 211 when there is none. The channel speaks TLS unless the settings turn it off
// (TlsPlain), trusting the server's own certificate (TlsCertificateFile, by default
// "ServerHost.crt" of the Bin folder) beside the system's authorities.

#include <rpc/SocketChannel.h>
#include <variant/Guid.h>

#include <QString>

class TServerHostIni;

inline const QString MonitorTitle = QStringLiteral("Консоль Сервера приложений VORNA");
inline const QString SNotInstalledAsService =
    QStringLiteral("Сервер приложений VORNA не установлен как служба на этом компютере!");
inline const QString SStartRetry =
    QStringLiteral("Ошибка при подключении к Серверу приложений VORNA!\nПопробовать еще раз?");

// The server's control object: its class and its name.
inline constexpr TGUID CLASS_ServiceControl = TGUID::Parse("{5B447902-F227-4BFD-B10E-EE9855269A47}");
inline const QString ServiceControlName = QStringLiteral("quarvoserver2.QzServiceControl2");

inline constexpr quint16 DefaultMonitorPort = 211;

// The port of the first entry of `ports` that reads as a port number; 211 when none does.
quint16 MonitorPort(const QString& ports);

struct TMonitorTarget {
    bool Service = false; // the settings start the server as a service
    TSocketChannelSettings Channel;
};

TMonitorTarget ReadMonitorTarget(const TServerHostIni& settings);
