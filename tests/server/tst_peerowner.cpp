// The owner of a loopback connection's client socket: the netlink request, the reading of the
// kernel's answer, and real connections of this process.
#include "server/peerowner.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <cstring>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <unistd.h>

using server::SocketEnd;

namespace {

// Mirrors the layout the query test expects from socketQuery: a netlink header directly followed
// by a version-2 inet_diag request, so the returned bytes can be copied straight into it and their
// size compared with sizeof(Query).
struct Query {
    nlmsghdr header;
    inet_diag_req_v2 request;
};

// The smallest answer ownerFromAnswer is given here: one netlink header and one inet_diag message,
// with no attributes after it.
struct Answer {
    nlmsghdr header;
    inet_diag_msg message;
};

// Builds one answer that is zeroed except for the given header type, sequence, state and uid, with
// the family set to AF_INET. cut drops that many bytes from the end while nlmsg_len still claims
// the whole size, so cut = 8 yields sizeof(Answer) - 8 bytes under a header that states
// sizeof(Answer).
QByteArray answerBytes(quint16 type, quint32 sequence, quint8 state, quint32 uid, int cut = 0)
{
    Answer a {};
    a.header.nlmsg_len = sizeof a;
    a.header.nlmsg_type = type;
    a.header.nlmsg_seq = sequence;
    a.message.idiag_family = AF_INET;
    a.message.idiag_state = state;
    a.message.idiag_uid = uid;
    return QByteArray(reinterpret_cast<const char *>(&a), qsizetype(sizeof a) - cut);
}

} // namespace

class TestPeerOwner : public QObject
{
    Q_OBJECT
private slots:
    void query_data();
    void query();
    void answer_data();
    void answer();
    void realConnections_data();
    void realConnections();
    void unknownConnection();
};

void TestPeerOwner::query_data()
{
    QTest::addColumn<QString>("own");
    QTest::addColumn<QString>("far");
    QTest::addColumn<int>("family"); // 0: no query
    QTest::addColumn<QByteArray>("src"); // the 16 address bytes of the own end
    // The expected idiag_src for IPv4 is the four loopback bytes followed by twelve zero bytes,
    // filling all 16 bytes of the field.
    const QByteArray lo4 = QByteArray::fromHex("7f000001") + QByteArray(12, '\0');
    // The IPv6 loopback address: fifteen zero bytes, then a final 1.
    const QByteArray lo6 = QByteArray(15, '\0') + '\x01';
    QTest::newRow("IPv4") << "127.0.0.1"
                          << "127.0.0.1" << int(AF_INET) << lo4;
    // An IPv4-mapped IPv6 address on the own end must still give an AF_INET query with the plain
    // four-byte address, because the far end is IPv4.
    QTest::newRow("IPv4 inside IPv6") << "::ffff:127.0.0.1"
                                      << "127.0.0.1" << int(AF_INET) << lo4;
    QTest::newRow("IPv6") << "::1"
                          << "::1" << int(AF_INET6) << lo6;
    // Ends of different families must give no query at all, rather than a guessed family.
    QTest::newRow("families differ") << "::1"
                                     << "127.0.0.1" << 0 << QByteArray();
}

void TestPeerOwner::query()
{
    QFETCH(QString, own);
    QFETCH(QString, far);
    QFETCH(int, family);
    QFETCH(QByteArray, src);
    // The ports are passed in host order and checked in network order below, and the sequence 77
    // must come back unchanged in the header.
    const QByteArray bytes
        = server::socketQuery({ QHostAddress(own), 40000 }, { QHostAddress(far), 8479 }, 77);
    if (family == 0) {
        QVERIFY(bytes.isEmpty());
        return;
    }
    QCOMPARE(bytes.size(), qsizetype(sizeof(Query)));
    // The bytes are copied rather than cast, so the byte array's alignment does not matter.
    Query q;
    std::memcpy(&q, bytes.constData(), sizeof q);
    QCOMPARE(q.header.nlmsg_type, quint16(SOCK_DIAG_BY_FAMILY));
    QCOMPARE(q.header.nlmsg_flags, quint16(NLM_F_REQUEST)); // one socket, not a dump
    QCOMPARE(q.header.nlmsg_seq, 77u);
    QCOMPARE(int(q.request.sdiag_family), family);
    QCOMPARE(int(q.request.sdiag_protocol), int(IPPROTO_TCP));
    QCOMPARE(ntohs(q.request.id.idiag_sport), quint16(40000));
    QCOMPARE(ntohs(q.request.id.idiag_dport), quint16(8479));
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(q.request.id.idiag_src), 16), src);
    // Both cookie words must be INET_DIAG_NOCOOKIE, so the kernel matches the socket by its
    // addresses and ports alone.
    QCOMPARE(q.request.id.idiag_cookie[0], quint32(INET_DIAG_NOCOOKIE));
    QCOMPARE(q.request.id.idiag_cookie[1], quint32(INET_DIAG_NOCOOKIE));
}

void TestPeerOwner::answer_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("owner"); // -1: none
    // Every row but one carries sequence 5, the number answer() passes to ownerFromAnswer. The
    // "other request" row differs only in carrying 6, so a mismatched sequence alone must yield no
    // owner.
    QTest::newRow("established") << answerBytes(SOCK_DIAG_BY_FAMILY, 5, 1, 1234) << 1234;
    QTest::newRow("closing, still its owner's") << answerBytes(SOCK_DIAG_BY_FAMILY, 5, 5, 1234) << 1234;
    // State 6 with uid 0 must yield no owner at all, so a uid of 0 here is never reported as a
    // real owner.
    QTest::newRow("time-wait stand-in") << answerBytes(SOCK_DIAG_BY_FAMILY, 5, 6, 0) << -1;
    QTest::newRow("other request") << answerBytes(SOCK_DIAG_BY_FAMILY, 6, 1, 1234) << -1;
    // An NLMSG_ERROR header, which the kernel sends when no socket matches, must give no owner.
    QTest::newRow("no such socket") << answerBytes(NLMSG_ERROR, 5, 0, 0) << -1;
    // The message is eight bytes short even though its header states the full length.
    QTest::newRow("cut short") << answerBytes(SOCK_DIAG_BY_FAMILY, 5, 1, 1234, 8) << -1;
    QTest::newRow("empty") << QByteArray() << -1;
}

void TestPeerOwner::answer()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, owner);
    const std::optional<uid_t> got = server::ownerFromAnswer(bytes, 5);
    // -1 stands for an empty optional, so one int column covers both outcomes.
    QCOMPARE(got ? int(*got) : -1, owner);
}

void TestPeerOwner::realConnections_data()
{
    QTest::addColumn<QString>("address");
    QTest::newRow("IPv4") << "127.0.0.1";
    QTest::newRow("IPv4, another loopback address") << "127.0.0.2";
    QTest::newRow("IPv6") << "::1";
}

void TestPeerOwner::realConnections()
{
    QFETCH(QString, address);
    QTcpServer listener;
    // The row is skipped, not failed, where the address cannot be bound, for example on a host
    // without IPv6.
    if (!listener.listen(QHostAddress(address)))
        QSKIP(qPrintable(QStringLiteral("cannot listen on %1: %2").arg(address, listener.errorString())));
    QTcpSocket client;
    client.connectToHost(QHostAddress(address), listener.serverPort());
    QVERIFY(client.waitForConnected(5000));
    QVERIFY(listener.waitForNewConnection(5000));
    QTcpSocket *accepted = listener.nextPendingConnection();
    QVERIFY(accepted);
    // Both ends are taken from the accepted socket, so the client end is the connecting socket's
    // address and port as the server sees them.
    const SocketEnd clientEnd { accepted->peerAddress(), accepted->peerPort() };
    const SocketEnd serverEnd { accepted->localAddress(), accepted->localPort() };
    const std::optional<uid_t> owner = server::connectionOwner(clientEnd, serverEnd);
    QVERIFY(owner);
    // The connecting socket belongs to this process, so its owner must be this process's effective
    // uid.
    QCOMPARE(*owner, ::geteuid());
}

void TestPeerOwner::unknownConnection()
{
    // A port nobody connected from: the kernel knows no such socket.
    QTcpServer listener;
    // The listener only supplies a real server port. Port 1 as the client end matches no socket.
    QVERIFY(listener.listen(QHostAddress::LocalHost));
    const std::optional<uid_t> owner = server::connectionOwner(
        { QHostAddress::LocalHost, 1 }, { QHostAddress::LocalHost, listener.serverPort() });
    QVERIFY(!owner);
}

QTEST_GUILESS_MAIN(TestPeerOwner)
#include "tst_peerowner.moc"
