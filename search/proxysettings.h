// The proxy settings of section "Internet", read from a settings store opened for the occasion.
#pragma once

#include "search/httptransfer.h"

#include <QString>
#include <optional>

// "ProxyEnable" (absent = 0) and "ProxyServer" (absent = empty).
ProxyConfig readProxySettings();

inline constexpr qsizetype kMaxProxyHostLength = 253;

// Why text cannot be the proxy setting, or nullopt when it can: a host name or address of at most
// 253 characters, then optionally ":" and a port from 1 to 65535 (8080 when none is written).
std::optional<QString> proxyServerProblem(const QString &text);
