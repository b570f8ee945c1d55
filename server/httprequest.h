// Request head parsing (HTTP/0.9 simple requests and HTTP/1.x) and response framing.
#pragma once

#include <QByteArray>

namespace server {

struct RequestLimits
{
    int maxLine = 8192;   // request line and each header line
    int maxHead = 65536;  // request line and all header lines together
};

struct RequestHead
{
    enum class State { NeedMore, Ready, TooLong, Bad };
    State state = State::NeedMore;
    int version = 9;          // 9 = HTTP/0.9 simple request, 10 = 1.0, 11 = 1.1
    QByteArray method;
    QByteArray target;        // as sent
    QByteArray authority;     // host[:port] of an absolute-URL target, else the Host header
    QByteArray path;          // without the query
    QByteArray query;         // after the first "?", undecoded
};

// Looks at what has arrived so far. A simple request ("GET target" CR LF, no version) is ready
// as soon as its line is complete; an HTTP/1.x request once its header block has ended.
RequestHead parseRequestHead(const QByteArray &received, const RequestLimits &limits = {});

// A whole response: the bare body for HTTP/0.9, else a status line, Content-Type,
// Content-Length and Connection: close, and the body unless headOnly.
QByteArray httpResponse(int version, int status, const QByteArray &contentType, const QByteArray &body,
                        bool headOnly = false);

// The host[:port] if it is made only of characters a host name, an IPv4/IPv6 address and a
// port may hold; else empty (it is written into links on our pages).
QByteArray safeAuthority(const QByteArray &authority);

} // namespace server
