// The proxy settings of section "Internet", read from a settings store opened for the occasion.
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

// The proxy settings as one transfer reads them.
struct ProxyConfig {
    bool enabled = false; // "ProxyEnable" not 0
    QByteArray server; // "ProxyServer": host, optionally ":" and a port
    // Servers on this machine are reached directly: a proxy elsewhere cannot reach them. Off only
    // where a proxy on this machine is to carry requests to a server on this machine.
    bool directToThisMachine = true;
};
using ProxyProvider = std::function<ProxyConfig()>;

// "ProxyEnable" (absent = 0) and "ProxyServer" (absent = empty).
ProxyConfig readProxySettings();

inline constexpr qsizetype kMaxProxyHostLength = 253;

// Why text cannot be the proxy setting, or nullopt when it can: a host name or address of at most
// 253 characters, then optionally ":" and a port from 1 to 65535 (8080 when none is written).
std::optional<QString> proxyServerProblem(const QString &text);

// "host[:port]" from the proxy setting; the port is 8080 when none is written, 0 when it is no TCP port.
void splitProxyServer(const QByteArray &server, QByteArray &host, qint32 &port);
