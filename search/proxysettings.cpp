// The proxy settings of section "Internet", read from a settings store opened for the occasion.
#include "search/proxysettings.h"

#include "settings/moxabelregistry.h"

ProxyConfig readProxySettings()
{
    // A short-lived store, so that every transfer sees the settings as they are now.
    MoxabelRegistry registry;
    ProxyConfig config;
    qint32 enable = 0;
    if (registry.ReadLong(QStringLiteral("Internet"), QStringLiteral("ProxyEnable"), enable) != 0)
        enable = 0;
    config.enabled = enable != 0;
    if (config.enabled)
        config.server = registry.readStringValue(QStringLiteral("Internet"), QStringLiteral("ProxyServer"))
                            .value_or(QByteArray());
    return config;
}
