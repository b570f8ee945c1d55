// Splitting a URL into host, port and the request text the socket sends.
#include "search/requesttext.h"

#include <QLocale>

namespace {

const QByteArray kCrLf("\r\n");

// True when text is exactly the plain decimal form of its value and that value lies in 0..255.
bool isAddressPart(const QString &text, bool allowFraction)
{
    if (text.isEmpty())
        return false;
    bool ok = false;
    const double value = allowFraction ? QLocale::c().toDouble(text, &ok) : double(text.toInt(&ok, 10));
    if (!ok)
        return false;
    // The runtime writes numbers without leading zeros, plus signs or exponents; a part that
    // reads back differently is not an address part.
    if (QString::number(value, 'g', 15) != text)
        return false;
    return value >= 0 && value <= 255;
}

} // namespace

RequestKind szParseURL(
    const QByteArray &szURL, QByteArray &szHost, qint32 &lPort, QByteArray &szPath, qint32 shouldPost)
{
    const QByteArray upper = szURL.toUpper();
    qsizetype schemeAt = -1;
    qsizetype schemeLength = 0;
    bool http = false;
    if ((schemeAt = upper.indexOf("HTTP://")) >= 0) {
        schemeLength = 7;
        lPort = 80;
        http = true;
    } else if ((schemeAt = upper.indexOf("FILE://")) >= 0) {
        schemeLength = 7;
        lPort = 80;
        http = true;
    } else if ((schemeAt = upper.indexOf("GOPHER://")) >= 0) {
        schemeLength = 9;
        lPort = 70;
    }

    if (schemeAt >= 0) {
        const QByteArray rest = szURL.mid(schemeAt + schemeLength);
        const qsizetype slash = rest.indexOf('/');
        if (slash >= 0) {
            szHost = rest.left(slash);
            szPath = rest.mid(slash);
            const qsizetype colon = szHost.indexOf(':');
            if (colon >= 0) {
                lPort = qint32(leadingNumber(szHost.mid(colon + 1)));
                szHost.truncate(colon);
            }
        }
    }

    if (http && shouldPost == 0) {
        szPath = "GET " + szPath + kCrLf;
        return RequestKind::HttpGet;
    }
    if (http) {
        const qsizetype mark = szPath.indexOf("??");
        if (mark < 0)
            return RequestKind::Unbuilt;
        const QByteArray data = szPath.mid(mark + 2);
        const QByteArray path = szPath.left(mark);
        szPath = "POST " + path + " HTTP/1.0" + kCrLf + "Accept: text/html" + kCrLf
            + "Content-type: application/x-www-form-urlencoded" + kCrLf
            + "Content-length: " + QByteArray::number(data.size()) + kCrLf + kCrLf + data + kCrLf + kCrLf;
        return RequestKind::HttpPost;
    }
    // Gopher servers know an "/I9" selector by the "9" item type alone.
    if (szPath.left(3).toUpper() == "/I9")
        szPath.remove(0, 2);
    return RequestKind::Gopher;
}

bool IsDotAddress(const QString &szAddress)
{
    QString rest = szAddress;
    while (rest.startsWith(QLatin1Char(' ')))
        rest.remove(0, 1);
    while (rest.endsWith(QLatin1Char(' ')))
        rest.chop(1);

    for (int i = 0; i < 3; ++i) {
        const qsizetype dot = rest.indexOf(QLatin1Char('.'));
        if (dot < 0 || !isAddressPart(rest.left(dot), false))
            return false;
        rest = rest.mid(dot + 1);
    }
    return isAddressPart(rest, true);
}

QByteArray proxyRequestUrl(const QByteArray &url)
{
    const qsizetype scheme = url.indexOf("://");
    if (scheme < 0)
        return url;
    const qsizetype from = scheme + 4;
    const qsizetype slash = url.indexOf('/', from);
    const qsizetype colon = url.indexOf(':', from);
    if (slash < 0 || (colon >= 0 && colon < slash))
        return url;
    // The whole path goes: a cut one could end inside a %XX escape.
    return url.left(slash) + ":80" + url.mid(slash);
}
