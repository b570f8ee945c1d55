// The owner of a loopback connection's client socket, asked of the kernel over sock_diag netlink.
#include "server/peerowner.h"

#include <cstring>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace server {

namespace {

// The end's address as IPv4 when it is one (also inside IPv6).
QHostAddress plain(const QHostAddress &address)
{
    bool v4 = false;
    const quint32 ip4 = address.toIPv4Address(&v4);
    return v4 ? QHostAddress(ip4) : address;
}

void putAddress(const QHostAddress &address, __be32 out[4])
{
    std::memset(out, 0, 4 * sizeof(__be32));
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        out[0] = htonl(address.toIPv4Address());
    } else {
        const Q_IPV6ADDR six = address.toIPv6Address();
        std::memcpy(out, six.c, 16);
    }
}

struct Query {
    nlmsghdr header;
    inet_diag_req_v2 request;
};

// The TCP states in which the socket is still the one its owner made (not a time-wait or
// half-open stand-in, which the kernel reports without an owner).
constexpr int kTimeWait = 6;
constexpr int kNewSynRecv = 12;

} // namespace

QByteArray socketQuery(const SocketEnd &own, const SocketEnd &far, quint32 sequence)
{
    const QHostAddress ownAddress = plain(own.address);
    const QHostAddress farAddress = plain(far.address);
    const auto family = ownAddress.protocol();
    if (family != farAddress.protocol()
        || (family != QAbstractSocket::IPv4Protocol && family != QAbstractSocket::IPv6Protocol))
        return {};
    Query q {};
    q.header.nlmsg_len = sizeof q;
    q.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    q.header.nlmsg_flags = NLM_F_REQUEST;
    q.header.nlmsg_seq = sequence;
    q.request.sdiag_family = family == QAbstractSocket::IPv4Protocol ? AF_INET : AF_INET6;
    q.request.sdiag_protocol = IPPROTO_TCP;
    q.request.idiag_states = ~0u;
    // The kernel looks the socket up as a packet from dst to src would find it: src is the
    // socket's own end.
    q.request.id.idiag_sport = htons(own.port);
    q.request.id.idiag_dport = htons(far.port);
    putAddress(ownAddress, q.request.id.idiag_src);
    putAddress(farAddress, q.request.id.idiag_dst);
    q.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    q.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    return QByteArray(reinterpret_cast<const char *>(&q), sizeof q);
}

std::optional<uid_t> ownerFromAnswer(const QByteArray &answer, quint32 sequence)
{
    if (answer.size() < qsizetype(sizeof(nlmsghdr)))
        return std::nullopt;
    nlmsghdr header;
    std::memcpy(&header, answer.constData(), sizeof header);
    if (header.nlmsg_seq != sequence || header.nlmsg_type != SOCK_DIAG_BY_FAMILY
        || header.nlmsg_len > quint32(answer.size())
        || header.nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)))
        return std::nullopt;
    inet_diag_msg message;
    std::memcpy(&message, answer.constData() + NLMSG_HDRLEN, sizeof message);
    if (message.idiag_state == kTimeWait || message.idiag_state == kNewSynRecv)
        return std::nullopt;
    return uid_t(message.idiag_uid);
}

std::optional<uid_t> connectionOwner(const SocketEnd &client, const SocketEnd &server)
{
    static quint32 sequence = 0;
    const quint32 seq = ++sequence;
    const QByteArray query = socketQuery(client, server, seq);
    if (query.isEmpty())
        return std::nullopt;
    const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (fd < 0)
        return std::nullopt;
    // The kernel answers at once; the bound only keeps a broken netlink from stalling the server.
    timeval wait { 1, 0 };
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    sockaddr_nl kernel {};
    kernel.nl_family = AF_NETLINK;
    std::optional<uid_t> owner;
    if (::sendto(fd, query.constData(), size_t(query.size()), 0, reinterpret_cast<sockaddr *>(&kernel),
            sizeof kernel)
        == query.size()) {
        char buffer[8192];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n > 0)
            owner = ownerFromAnswer(QByteArray(buffer, n), seq);
    }
    ::close(fd);
    return owner;
}

} // namespace server
