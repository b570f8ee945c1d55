// Splitting a URL into host, port and the request text the socket sends (pure logic).
#pragma once

#include "platform/leadingnumber.h"
#include "settings/proxysettings.h"

#include <QByteArray>
#include <QString>

inline constexpr char kPostWithoutParametersMessage[] = "Cannot find parameters in URL. Use ?? to seperate";

enum class RequestKind {
    Gopher, // no HTTP scheme: the path is sent as it is
    HttpGet, // the one-line request "GET path" CR LF
    HttpPost, // an HTTP/1.0 form post
    Unbuilt, // a post without "??": nothing can be sent
};

// Splits szURL (left unchanged) into szHost, lPort and szPath, and puts the complete request
// text into szPath. Host, port and path keep what they came in with when the URL has no scheme
// or no "/" after the host. Returns what kind of request szPath now holds.
RequestKind szParseURL(
    const QByteArray &szURL, QByteArray &szHost, qint32 &lPort, QByteArray &szPath, qint32 shouldPost);

// True for a dotted IPv4 address: four parts, each the plain decimal form of a number 0..255.
// The last part is read as one number, so "1.2.3.4.5" passes.
bool IsDotAddress(const QString &szAddress);

// A proxy asks for the full URL, with the port always written: ":80" goes in after the host when
// the URL names none.
QByteArray proxyRequestUrl(const QByteArray &url);
