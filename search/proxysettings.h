// The proxy settings of section "Internet", read from a settings store opened for the occasion.
#pragma once

#include "search/httptransfer.h"

// "ProxyEnable" (absent = 0) and "ProxyServer" (absent = empty).
ProxyConfig readProxySettings();
