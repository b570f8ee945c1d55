// A TCP socket control: a remote end by host name or dotted address and port, connect, send,
// close, a tag, and the notifications connected, data received and closed.
#pragma once

#include <QAbstractSocket>
#include <QByteArray>
#include <QObject>
#include <QString>

class QTcpSocket;

class SocketControl final : public QObject
{
    Q_OBJECT
public:
    enum Action {
        ActionReset = 1, // drop any connection; the remote end may then be set
        ActionConnect = 2, // connect to the remote end; success comes as connected()
    };

    explicit SocketControl(int index, QObject *parent = nullptr);
    ~SocketControl() override;

    int index() const { return m_index; }

    QString remoteHost() const { return m_remoteHost; }
    void setRemoteHost(const QString &host) { m_remoteHost = host; }
    QString remoteDotAddr() const { return m_remoteDotAddr; }
    void setRemoteDotAddr(const QString &address) { m_remoteDotAddr = address; }
    qint32 remotePort() const { return m_remotePort; }
    void setRemotePort(qint32 port) { m_remotePort = port; }
    QString tag() const { return m_tag; }
    void setTag(const QString &tag) { m_tag = tag; }

    // False when the action cannot be carried out (no remote end, unusable port).
    bool setAction(int action);
    void send(const QByteArray &text);
    // Closes at once; no closed() follows, since whoever closes already knows.
    void close();

    QAbstractSocket::SocketState state() const;

signals:
    void connected(int index);
    void dataReceived(int index, const QByteArray &data);
    void closed(int index);
    // Any failure other than the peer closing normally.
    void errorOccurred(int index, QAbstractSocket::SocketError error, const QString &text);

private:
    void readAvailable();

    int m_index;
    QTcpSocket *m_socket;
    QString m_remoteHost;
    QString m_remoteDotAddr;
    qint32 m_remotePort = 0;
    QString m_tag;
};
