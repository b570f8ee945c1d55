// What a wget child process is given for one item: its arguments, its environment, its input.
#pragma once

#include "settings/proxysettings.h"

#include <QByteArray>
#include <QProcessEnvironment>
#include <QStringList>
#include <QUrl>
#include <optional>

namespace downloader {

// The fixed options: the page with everything it needs to display (on any server), links
// rewritten to the local copies, ".html" added where a page lacks it, partial files resumed.
// The address is not among them: it goes in through standard input.
QStringList wgetArguments();

// The address as wget reads it from standard input. Kept off the command line, where any user of
// the machine could read a password written into it.
QByteArray wgetInput(const QUrl &url);

// The proxy the gadget's settings name, as a proxy URL ("http://host:port/"); nullopt when the
// setting is off. problem is set (and nullopt returned) for a proxy that cannot be used.
std::optional<QByteArray> proxyUrl(const ProxyConfig &proxy, QString *problem = nullptr);

// base without any proxy variable of its own, with the gadget's proxy when it is on, and with the
// C locale, whose messages the log reader understands.
QProcessEnvironment wgetEnvironment(const QProcessEnvironment &base, const std::optional<QByteArray> &proxy);

} // namespace downloader
