// The proxy settings of section "Internet", read from a settings store opened for the occasion.
#include "settings/proxysettings.h"

#include "platform/leadingnumber.h"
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

std::optional<QString> proxyServerProblem(const QString &text)
{
    const QString shape = QStringLiteral("Write the proxy as host:port, for example proxy.example.net:3128.");
    const qsizetype colon = text.indexOf(u':');
    // A URL or a second ":" is not the host:port the transfer splits.
    if (text.contains(u'/') || text.indexOf(u':', colon + 1) > colon)
        return shape;
    const QString host = colon < 0 ? text : text.left(colon);
    if (host.isEmpty())
        return shape;
    for (const QChar c : host) {
        const bool allowed
            = (c.unicode() < 128 && c.isLetterOrNumber()) || c == u'.' || c == u'-' || c == u'_';
        if (!allowed)
            return shape;
    }
    // The longest name the DNS can hold; a longer text is something pasted by mistake.
    if (host.size() > kMaxProxyHostLength)
        return QStringLiteral("The proxy host name must be at most %1 characters long.")
            .arg(kMaxProxyHostLength);
    if (colon < 0)
        return std::nullopt;
    const QString port = text.mid(colon + 1);
    bool digits = !port.isEmpty() && port.size() <= 5;
    for (const QChar c : port)
        digits = digits && c >= u'0' && c <= u'9';
    const int number = digits ? port.toInt() : 0;
    if (number < 1 || number > 65535)
        return QStringLiteral("The proxy port must be a number from 1 to 65535.");
    return std::nullopt;
}

void splitProxyServer(const QByteArray &server, QByteArray &host, qint32 &port)
{
    const qsizetype colon = server.indexOf(':');
    if (colon < 0) {
        host = server;
        port = 8080;
        return;
    }
    host = server.left(colon);
    const qint64 value = leadingNumber(server.mid(colon + 1, 1000));
    // Any TCP port is accepted, also those above 32767.
    port = (value > 0 && value <= 65535) ? qint32(value) : 0;
}
