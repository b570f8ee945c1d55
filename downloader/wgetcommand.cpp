// What a wget child process is given for one item: its arguments, its environment, its input.
#include "downloader/wgetcommand.h"

#include "settings/proxysettings.h"

namespace downloader {

QStringList wgetArguments()
{
    return {
        // The gadget's settings decide the proxy, not a wgetrc.
        QStringLiteral("--no-config"),
        // One page the user asked for, fetched as a browser would: robots.txt governs crawlers.
        QStringLiteral("--execute=robots=off"),
        QStringLiteral("--page-requisites"),
        QStringLiteral("--span-hosts"),
        QStringLiteral("--convert-links"),
        QStringLiteral("--adjust-extension"),
        QStringLiteral("--continue"),
        QStringLiteral("--tries=3"),
        QStringLiteral("--timeout=60"),
        QStringLiteral("--progress=dot:default"),
        QStringLiteral("--input-file=-"),
    };
}

QByteArray wgetInput(const QUrl &url)
{
    return url.toEncoded() + '\n';
}

std::optional<QByteArray> proxyUrl(const ProxyConfig &proxy, QString *problem)
{
    if (!proxy.enabled)
        return std::nullopt;
    QByteArray host;
    qint32 port = 0;
    splitProxyServer(proxy.server, host, port);
    host = host.trimmed();
    QString why;
    if (host.isEmpty())
        why = QStringLiteral("the proxy setting names no proxy server");
    else if (port <= 0)
        why = QStringLiteral("the proxy setting names no usable port");
    else if (host.contains('/') || host.contains('@') || host.contains(' '))
        why = QStringLiteral("the proxy setting is not a host name");
    if (!why.isEmpty()) {
        if (problem)
            *problem = why;
        return std::nullopt;
    }
    return "http://" + host + ':' + QByteArray::number(port) + '/';
}

QProcessEnvironment wgetEnvironment(const QProcessEnvironment &base, const std::optional<QByteArray> &proxy)
{
    QProcessEnvironment env = base;
    // Downloads take the same way as the gadget's own requests, whatever the shell had set.
    for (const char *name : { "http_proxy", "https_proxy", "ftp_proxy", "all_proxy", "no_proxy" }) {
        env.remove(QString::fromLatin1(name));
        env.remove(QString::fromLatin1(name).toUpper());
    }
    if (proxy) {
        const QString value = QString::fromLatin1(*proxy);
        env.insert(QStringLiteral("http_proxy"), value);
        env.insert(QStringLiteral("https_proxy"), value);
        env.insert(QStringLiteral("ftp_proxy"), value);
    }
    env.remove(QStringLiteral("LANGUAGE"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    return env;
}

} // namespace downloader
