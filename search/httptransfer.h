// The HTTP transfer: one request over one of the two socket controls, the answer written raw
// into a file, progress and the end reported as signals.
#pragma once

#include "search/responsefilter.h"
#include "search/transferstate.h"
#include "settings/proxysettings.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <array>
#include <functional>
#include <memory>

class QFile;
class SocketControl;

class HttpTransfer final : public QObject
{
    Q_OBJECT
public:
    static constexpr int kSocketCount = 2;
    static constexpr int kDefaultConnectTimeoutMs = 30'000;
    static constexpr int kDefaultIdleTimeoutMs = 60'000;
    // What a server may send at most, by socket: a results page, an advertisement picture.
    static constexpr qint64 kDefaultPageLimit = 64 * 1024 * 1024;
    static constexpr qint64 kDefaultAdLimit = 2 * 1024 * 1024;
    // No server takes a request line longer than this; a longer one is not sent at all.
    static constexpr qsizetype kMaxRequestLineBytes = 8 * 1024;

    // Why a transfer failed, so that the window can tell a disk fault from a network one.
    enum class FailureKind {
        Network, // no connection, a refused or empty answer, a server that went silent
        Disk, // the target file could not be created or written
        RequestTooLong, // the request line is over kMaxRequestLineBytes; nothing was sent
        AnswerTooLarge, // the answer went past the socket's size limit
        ProxyUnreachable, // no connection to the proxy (refused, timed out, unknown host)
    };
    Q_ENUM(FailureKind)

    // proxy is asked afresh at every transfer, so a changed setting applies to the next one;
    // without one the settings store is read.
    explicit HttpTransfer(TransferState &state, ProxyProvider proxy = {}, QObject *parent = nullptr);
    ~HttpTransfer() override;

    // Starts fetching url into filename on socket socketIndex (0 or 1); shouldPost 0 = GET.
    // Returns at once; the rest is reported by the signals.
    void startTransfer(const QByteArray &url, const QString &filename, qint32 shouldPost, int socketIndex);

    // Ends both transfers as a user's cancel does: sockets and files closed, flags cleared,
    // gStopRequested set. Nothing is reported.
    void cancelAll();

    SocketControl *socket(int socketIndex) const;

    // True when url names this machine: 127.0.0.0/8, ::1, "localhost" or this machine's own host
    // name. Such a server is never asked through the proxy.
    static bool onThisMachine(const QByteArray &url);
    // Whether a request for url goes through proxy.
    static bool throughProxy(const ProxyConfig &proxy, const QByteArray &url);

    void setConnectTimeout(int ms) { m_connectTimeoutMs = ms; }
    void setIdleTimeout(int ms) { m_idleTimeoutMs = ms; }
    // The most bytes of document a transfer on socketIndex keeps before it gives up.
    void setSizeLimit(int socketIndex, qint64 bytes) { m_sizeLimits.at(socketIndex) = bytes; }
    qint64 sizeLimit(int socketIndex) const { return m_sizeLimits.at(socketIndex); }

    // Shows a status tip on behalf of the part that starts a transfer.
    void showStatus(int tipNum) { emit statusTip(tipNum); }

signals:
    // A transfer has begun (gSockBusy is set); the search animation runs from here.
    void started(int socketIndex);
    void connected(int socketIndex);
    void dataArrived(int socketIndex, qint64 bytes);
    // The server closed the connection: the file holds everything it sent.
    void completed(int socketIndex, const QString &fileName);
    // The transfer was ended for the reason given; every flag of the socket is cleared and a
    // file it had begun to write is gone. A server that sends nothing fails too, and leaves an
    // older file untouched.
    void failed(int socketIndex, const QString &reason, HttpTransfer::FailureKind kind);
    // A numbered status text of the tip line.
    void statusTip(int tipNum);
    // A message the window must show in a box.
    void messageRequested(const QString &text);

private:
    struct Slot {
        SocketControl *socket = nullptr;
        std::unique_ptr<QFile> file;
        ResponseFilter filter;
        QByteArray request;
        QString endpoint; // host:port, for messages
        bool viaProxy = false; // endpoint is the proxy
        QTimer connectTimer;
        QTimer idleTimer;
        qint64 bodyBytes = 0; // of the document, written so far
        bool active = false;
    };

    void onConnected(int i);
    void onData(int i, const QByteArray &data);
    void onClosed(int i);
    void onError(int i, const QString &text);
    bool writeBody(int i, const QByteArray &body);
    void endSocket(int i);
    void fail(int i, const QString &reason, FailureKind kind = FailureKind::Network);
    // A failure before the connection was made: the proxy's when the request went through one.
    void failConnecting(int i, const QString &reason);
    qint32 freeFileNumber() const;

    TransferState &m_state;
    ProxyProvider m_proxy;
    std::array<Slot, kSocketCount> m_slots;
    int m_connectTimeoutMs = kDefaultConnectTimeoutMs;
    int m_idleTimeoutMs = kDefaultIdleTimeoutMs;
    std::array<qint64, kSocketCount> m_sizeLimits { kDefaultPageLimit, kDefaultAdLimit };
};
