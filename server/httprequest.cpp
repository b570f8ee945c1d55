// Request head parsing and response framing, free of sockets so that it is tested alone.
#include "server/httprequest.h"

#include <QList>

namespace server {

namespace {

// Reason phrases for the statuses the server sends. Any other status is still framed, with the
// generic phrase.
QByteArray statusText(int status)
{
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 414: return "URI Too Long";
    case 431: return "Request Header Fields Too Large";
    case 503: return "Service Unavailable";
    default: return "Error";
    }
}

void splitTarget(RequestHead &h)
{
    QByteArray rest = h.target;
    if (rest.size() > 7 && rest.left(7).toLower() == "http://") {
        rest = rest.mid(7);
        const qsizetype slash = rest.indexOf('/');
        const qsizetype question = rest.indexOf('?');
        qsizetype end = slash;
        // The host ends at the first "/" or "?", whichever comes first, or else runs to the end.
        if (end < 0 || (question >= 0 && question < end))
            end = question;
        h.authority = end < 0 ? rest : rest.left(end);
        rest = end < 0 ? QByteArray("/") : rest.mid(end);
        if (rest.startsWith('?'))
            rest.prepend('/');
    } else if (!rest.startsWith('/')) {
        h.state = RequestHead::State::Bad;
        return;
    }
    // Only the first "?" splits; any later ones stay in the query.
    const qsizetype q = rest.indexOf('?');
    h.path = q < 0 ? rest : rest.left(q);
    h.query = q < 0 ? QByteArray() : rest.mid(q + 1);
}

} // namespace

RequestHead parseRequestHead(const QByteArray &received, const RequestLimits &limits)
{
    RequestHead h;
    // Blank lines before a request are tolerated, but they count against the line limit: a client
    // sending nothing else must not be buffered without end.
    qsizetype start = 0;
    while (start < received.size() && (received.at(start) == '\r' || received.at(start) == '\n'))
        ++start;
    const qsizetype lf = received.indexOf('\n', start);
    // Without a complete line the state stays NeedMore, unless more than maxLine bytes are already
    // waiting.
    if (lf < 0) {
        if (received.size() > limits.maxLine)
            h.state = RequestHead::State::TooLong;
        return h;
    }
    QByteArray line = received.mid(start, lf - start);
    if (line.endsWith('\r'))
        line.chop(1);
    if (start + line.size() > limits.maxLine) {
        h.state = RequestHead::State::TooLong;
        return h;
    }

    // Only blanks separate the parts: a tab the user typed stays part of the target.
    auto stripBlanks = [](QByteArray b) {
        while (b.startsWith(' '))
            b.remove(0, 1);
        while (b.endsWith(' '))
            b.chop(1);
        return b;
    };
    const QByteArray stripped = stripBlanks(line);
    // A line with no blank after the method has no target and is Bad.
    const qsizetype sp = stripped.indexOf(' ');
    if (sp <= 0) {
        h.state = RequestHead::State::Bad;
        return h;
    }
    h.method = stripped.left(sp);
    const QByteArray rest = stripBlanks(stripped.mid(sp + 1));
    // The version is the last blank-separated word when it starts with "HTTP/". "HTTP/1.0" gives
    // 10 and any other "HTTP/1." gives 11, while versions such as "HTTP/2" are Bad.
    const qsizetype lastSp = rest.lastIndexOf(' ');
    const QByteArray maybeVersion = lastSp < 0 ? QByteArray() : rest.mid(lastSp + 1);
    if (maybeVersion.startsWith("HTTP/")) {
        if (maybeVersion == "HTTP/1.0")
            h.version = 10;
        else if (maybeVersion.startsWith("HTTP/1."))
            h.version = 11;
        else {
            h.state = RequestHead::State::Bad;
            return h;
        }
        h.target = stripBlanks(rest.left(lastSp));
    } else {
        // No version: the simple request of HTTP/0.9, answered at once.
        h.version = 9;
        // For example, "GET /a b" has no version word, so the whole "/a b" becomes the target and
        // the space check below rejects it.
        h.target = rest;
    }
    // A simple request may only use GET.
    if (h.target.isEmpty() || h.target.contains(' ') || (h.version == 9 && h.method != "GET")) {
        h.state = RequestHead::State::Bad;
        return h;
    }

    if (h.version != 9) {
        // Header lines are read one by one after the request line. The Host name matches in any
        // case, and only the first non-empty Host value is kept.
        qsizetype pos = lf + 1;
        QByteArray host;
        for (;;) {
            const qsizetype next = received.indexOf('\n', pos);
            if (next < 0) {
                // Without a full header line, the head is too long if it already exceeds maxHead
                // or the unfinished line exceeds maxLine.
                if (received.size() > limits.maxHead || received.size() - pos > limits.maxLine)
                    h.state = RequestHead::State::TooLong;
                return h; // still NeedMore unless too long
            }
            QByteArray header = received.mid(pos, next - pos);
            if (header.endsWith('\r'))
                header.chop(1);
            pos = next + 1;
            // pos counts from the start of received, so the leading blank lines and the request
            // line count toward maxHead too.
            if (header.size() > limits.maxLine || pos > limits.maxHead) {
                h.state = RequestHead::State::TooLong;
                return h;
            }
            if (header.isEmpty())
                break;
            const qsizetype colon = header.indexOf(':');
            if (colon > 0 && header.left(colon).trimmed().toLower() == "host" && host.isEmpty())
                host = header.mid(colon + 1).trimmed();
        }
        // A simple request keeps an empty authority unless its target is an absolute URL.
        h.authority = host;
    }

    // This runs after the Host header is read, so that an absolute-URL target overrides it.
    splitTarget(h);
    if (h.state != RequestHead::State::Bad)
        h.state = RequestHead::State::Ready;
    return h;
}

QByteArray httpResponse(int version, int status, const QByteArray &contentType, const QByteArray &body, bool headOnly)
{
    // An HTTP/0.9 answer has no status line and no headers.
    if (version == 9)
        return body;
    QByteArray out = (version == 10 ? "HTTP/1.0 " : "HTTP/1.1 ") + QByteArray::number(status) + ' '
        + statusText(status) + "\r\n";
    out += "Content-Type: " + contentType + "\r\n";
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    out += "Connection: close\r\n\r\n";
    // A HEAD answer keeps the Content-Length of the body it leaves out.
    if (!headOnly)
        out += body;
    return out;
}

QByteArray safeAuthority(const QByteArray &authority)
{
    // Only length and the character set are checked: an empty value or one over 255 bytes gives an
    // empty result.
    if (authority.isEmpty() || authority.size() > 255)
        return {};
    for (char c : authority) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.'
            || c == '-' || c == ':' || c == '[' || c == ']';
        if (!ok)
            return {};
    }
    return authority;
}

} // namespace server
