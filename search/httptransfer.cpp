// The HTTP transfer over the two socket controls.
#include "search/httptransfer.h"

#include "search/requesttext.h"
#include "search/searchlog.h"
#include "search/socketcontrol.h"
#include "settings/proxysettings.h"

#include <QFile>
#include <QHostAddress>
#include <QHostInfo>

namespace {

// Status tips of the tip line, by socket: 0 = search, 1 = advertisement.
constexpr int kTipConnected[] = { 15, 35 };
constexpr int kTipReceiving[] = { 16, 36 };

QString seconds(int ms)
{
    return QString::number(ms / 1000.0);
}

// "64 MB", "2 MB", "8 KB" for the round sizes of the limits, bytes otherwise.
QString sizeText(qint64 bytes)
{
    if (bytes > 0 && bytes % (1024 * 1024) == 0)
        return QStringLiteral("%1 MB").arg(bytes / (1024 * 1024));
    if (bytes > 0 && bytes % 1024 == 0)
        return QStringLiteral("%1 KB").arg(bytes / 1024);
    return QStringLiteral("%1 bytes").arg(bytes);
}

// The host of an http URL, without brackets or port; empty when there is none.
QByteArray urlHost(const QByteArray &url)
{
    const qsizetype scheme = url.indexOf("://");
    if (scheme < 0)
        return {};
    QByteArray rest = url.mid(scheme + 3);
    const qsizetype end = rest.indexOf('/');
    if (end >= 0)
        rest.truncate(end);
    if (rest.startsWith('[')) {
        const qsizetype close = rest.indexOf(']');
        return close < 0 ? QByteArray() : rest.mid(1, close - 1);
    }
    const qsizetype colon = rest.indexOf(':');
    if (colon >= 0)
        rest.truncate(colon);
    return rest;
}

} // namespace

bool HttpTransfer::onThisMachine(const QByteArray &url)
{
    QString host = QString::fromLatin1(urlHost(url)).toLower();
    if (host.endsWith(u'.'))
        host.chop(1);
    if (host.isEmpty())
        return false;
    if (host == QLatin1String("localhost"))
        return true;
    QHostAddress address;
    if (address.setAddress(host))
        return address.isLoopback();
    return host.compare(QHostInfo::localHostName(), Qt::CaseInsensitive) == 0;
}

bool HttpTransfer::throughProxy(const ProxyConfig &proxy, const QByteArray &url)
{
    return proxy.enabled && !(proxy.directToThisMachine && onThisMachine(url));
}

HttpTransfer::HttpTransfer(TransferState &state, ProxyProvider proxy, QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_proxy(std::move(proxy))
{
    if (!m_proxy)
        m_proxy = readProxySettings;
    for (int i = 0; i < kSocketCount; ++i) {
        Slot &slot = m_slots[i];
        slot.socket = new SocketControl(i, this);
        slot.connectTimer.setSingleShot(true);
        slot.idleTimer.setSingleShot(true);
        connect(slot.socket, &SocketControl::connected, this, &HttpTransfer::onConnected);
        connect(slot.socket, &SocketControl::dataReceived, this, &HttpTransfer::onData);
        connect(slot.socket, &SocketControl::closed, this, &HttpTransfer::onClosed);
        connect(slot.socket, &SocketControl::errorOccurred, this,
            [this](int index, QAbstractSocket::SocketError, const QString &text) { onError(index, text); });
        connect(&slot.connectTimer, &QTimer::timeout, this, [this, i] {
            failConnecting(i,
                tr("No connection to %1 within %2 seconds")
                    .arg(m_slots[i].endpoint, seconds(m_connectTimeoutMs)));
        });
        connect(&slot.idleTimer, &QTimer::timeout, this, [this, i] {
            fail(i, tr("No data from %1 for %2 seconds").arg(m_slots[i].endpoint, seconds(m_idleTimeoutMs)));
        });
    }
}

HttpTransfer::~HttpTransfer()
{
    for (int i = 0; i < kSocketCount; ++i)
        endSocket(i);
}

SocketControl *HttpTransfer::socket(int socketIndex) const
{
    return m_slots.at(socketIndex).socket;
}

void HttpTransfer::startTransfer(const QByteArray &url, const QString &filename, qint32 shouldPost, int i)
{
    if (i < 0 || i >= kSocketCount)
        return;
    // A cancel is in force: the transfer is dropped before it begins, as a cancel would drop it.
    if (m_state.gStopRequested) {
        qCDebug(lcSearch) << "transfer on socket" << i << "dropped: stop requested";
        return;
    }
    Slot &slot = m_slots[i];

    const ProxyConfig proxy = m_proxy ? m_proxy() : ProxyConfig {};

    // Resetting drops whatever the socket did before, including its half-written file.
    endSocket(i);
    m_state.gSockBusy[i] = true;
    slot.active = true;
    emit started(i);
    if (!slot.active) // a receiver cancelled
        return;

    QByteArray host;
    qint32 port = 0;
    RequestKind kind = RequestKind::HttpGet;
    slot.viaProxy = throughProxy(proxy, url);
    if (slot.viaProxy) {
        splitProxyServer(proxy.server, host, port);
        slot.request = "GET " + proxyRequestUrl(url) + "\r\n";
    } else {
        QByteArray path;
        kind = szParseURL(url, host, port, path, shouldPost);
        slot.request = path;
    }
    // Servers that speak HTTP/1.x answer a one-line request only after an empty line; a bare
    // HTTP/0.9 server never reads it.
    if (kind == RequestKind::HttpGet)
        slot.request += "\r\n";

    const QString hostText = QString::fromUtf8(host);
    slot.endpoint = hostText + QLatin1Char(':') + QString::number(port);
    SocketControl *socket = slot.socket;
    if (IsDotAddress(hostText)) {
        socket->setRemoteDotAddr(hostText);
        socket->setRemoteHost(QString());
    } else {
        socket->setRemoteDotAddr(QString());
        socket->setRemoteHost(hostText);
    }
    socket->setRemotePort(port);

    if (kind == RequestKind::Unbuilt) {
        emit messageRequested(QString::fromLatin1(kPostWithoutParametersMessage));
        fail(i, QString::fromLatin1(kPostWithoutParametersMessage));
        return;
    }
    // Servers cut or refuse what they cannot take, possibly inside a %XX escape: a line too long
    // for any of them is not sent at all.
    const qsizetype lineEnd = slot.request.indexOf("\r\n");
    const qsizetype lineLength = lineEnd < 0 ? slot.request.size() : lineEnd;
    if (lineLength > kMaxRequestLineBytes) {
        fail(i,
            tr("The request line is %1 bytes long, more than the %2 a server takes")
                .arg(lineLength)
                .arg(sizeText(kMaxRequestLineBytes)),
            FailureKind::RequestTooLong);
        return;
    }

    m_state.gSockConnected[i] = false;
    const bool connecting = socket->setAction(SocketControl::ActionConnect);
    socket->setTag(filename);
    if (!connecting) {
        socket->setTag(QString());
        if (host.isEmpty())
            fail(i, tr("No server to connect to"));
        else
            failConnecting(i, tr("Cannot connect to %1").arg(slot.endpoint));
        return;
    }
    slot.connectTimer.start(m_connectTimeoutMs);
}

void HttpTransfer::onConnected(int i)
{
    Slot &slot = m_slots[i];
    if (!m_state.gSockBusy[i] || !slot.active)
        return;
    slot.connectTimer.stop();
    if (m_state.gStopRequested) {
        endSocket(i);
        return;
    }
    m_state.gSockConnected[i] = true;
    emit statusTip(kTipConnected[i]);
    emit connected(i);
    if (!slot.active) // a receiver cancelled
        return;
    slot.socket->send(slot.request);
    m_state.gSockBusy[i] = false;
    slot.idleTimer.start(m_idleTimeoutMs);
}

void HttpTransfer::onData(int i, const QByteArray &data)
{
    Slot &slot = m_slots[i];
    if (!slot.active)
        return;
    slot.idleTimer.start(m_idleTimeoutMs);
    emit statusTip(kTipReceiving[i]);
    emit dataArrived(i, data.size());
    if (!slot.active)
        return;

    const QByteArray body = slot.filter.feed(data);
    if (slot.filter.state() == ResponseFilter::State::Rejected) {
        fail(i, QString::fromLatin1(slot.filter.statusLine()));
        return;
    }
    writeBody(i, body);
}

bool HttpTransfer::writeBody(int i, const QByteArray &body)
{
    if (body.isEmpty())
        return true;
    Slot &slot = m_slots[i];
    // A server that sends without end must not fill the disk.
    if (slot.bodyBytes + body.size() > m_sizeLimits[i]) {
        const QString limit = sizeText(m_sizeLimits[i]);
        fail(i,
            i == 0 ? tr("The search server sent more than %1").arg(limit)
                   : tr("The advertisement is larger than %1").arg(limit),
            FailureKind::AnswerTooLarge);
        return false;
    }
    // The file is opened (and truncated) at the first data, so a transfer that brings nothing
    // leaves the previous file as it was.
    if (m_state.gSockFile[i] == 0) {
        const QString name = slot.socket->tag();
        auto file = std::make_unique<QFile>(name);
        if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            fail(i, tr("Cannot write %1: %2").arg(name, file->errorString()), FailureKind::Disk);
            return false;
        }
        slot.file = std::move(file);
        m_state.gSockFile[i] = freeFileNumber();
    }
    if (!slot.file || slot.file->write(body) != body.size()) {
        // A page cut short on disk must not pass for a complete one.
        fail(i,
            tr("Cannot write %1: %2")
                .arg(slot.socket->tag(), slot.file ? slot.file->errorString() : QString()),
            FailureKind::Disk);
        return false;
    }
    slot.bodyBytes += body.size();
    return true;
}

void HttpTransfer::onClosed(int i)
{
    Slot &slot = m_slots[i];
    if (!slot.active)
        return;
    slot.connectTimer.stop();
    slot.idleTimer.stop();
    const QByteArray rest = slot.filter.finish();
    if (slot.filter.state() == ResponseFilter::State::Rejected) {
        fail(i, QString::fromLatin1(slot.filter.statusLine()));
        return;
    }
    if (!writeBody(i, rest))
        return;
    if (slot.file && !slot.file->flush()) {
        fail(i, tr("Cannot write %1: %2").arg(slot.socket->tag(), slot.file->errorString()),
            FailureKind::Disk);
        return;
    }
    // A close without a document (nothing at all, or a status line and headers alone) is no
    // answer; the file it never opened keeps whatever it held.
    if (slot.bodyBytes == 0) {
        fail(i, tr("The server sent an empty answer."));
        return;
    }
    const QString fileName = slot.socket->tag();
    endSocket(i);
    emit completed(i, fileName);
}

void HttpTransfer::onError(int i, const QString &text)
{
    Slot &slot = m_slots[i];
    if (!slot.active)
        return;
    if (m_state.gSockConnected[i])
        fail(i, text);
    else
        failConnecting(i, tr("%1: %2").arg(slot.endpoint, text));
}

void HttpTransfer::failConnecting(int i, const QString &reason)
{
    if (!m_slots[i].viaProxy) {
        fail(i, reason);
        return;
    }
    // Nothing reached the server: the proxy is what to look at.
    qCInfo(lcSearch) << "no connection to the proxy:" << reason;
    fail(i, tr("The proxy %1 did not answer.").arg(m_slots[i].endpoint), FailureKind::ProxyUnreachable);
}

void HttpTransfer::endSocket(int i)
{
    Slot &slot = m_slots[i];
    slot.active = false;
    slot.connectTimer.stop();
    slot.idleTimer.stop();
    slot.socket->close();
    if (slot.file) {
        slot.file->close();
        slot.file.reset();
    }
    slot.filter.reset();
    slot.bodyBytes = 0;
    slot.viaProxy = false;
    m_state.gSockFile[i] = 0;
    m_state.gSockBusy[i] = false;
    m_state.gSockConnected[i] = false;
}

void HttpTransfer::fail(int i, const QString &reason, FailureKind kind)
{
    qCInfo(lcSearch) << "transfer on socket" << i << "failed:" << reason;
    // What was written is a part of a document, never the whole: it must not pass for one later.
    const bool begun = m_slots[i].file != nullptr;
    const QString fileName = m_slots[i].socket->tag();
    endSocket(i);
    if (begun && !QFile::remove(fileName))
        qCInfo(lcSearch) << "partial file left:" << fileName;
    emit failed(i, reason, kind);
}

void HttpTransfer::cancelAll()
{
    for (int i = 0; i < kSocketCount; ++i)
        endSocket(i);
    m_state.gStopRequested = true;
}

qint32 HttpTransfer::freeFileNumber() const
{
    qint32 number = 1;
    while (number == m_state.gSockFile[0] || number == m_state.gSockFile[1])
        ++number;
    return number;
}
