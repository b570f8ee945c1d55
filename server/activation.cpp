// Socket activation by hand: the environment protocol of the service manager, without its library.
#include "server/activation.h"

#include <QLoggingCategory>
#include <QtGlobal>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

Q_DECLARE_LOGGING_CATEGORY(lcServer)

namespace server {

std::optional<int> takeActivationSocket(QString *error)
{
    // Read first, then all three variables are cleared whatever the outcome, so processes started
    // later do not see them.
    const QByteArray pidText = qgetenv("LISTEN_PID");
    const QByteArray countText = qgetenv("LISTEN_FDS");
    qunsetenv("LISTEN_PID");
    qunsetenv("LISTEN_FDS");
    qunsetenv("LISTEN_FDNAMES");
#ifdef Q_OS_UNIX
    bool pidOk = false;
    bool countOk = false;
    const qint64 pid = pidText.toLongLong(&pidOk);
    const int count = countText.toInt(&countOk);
    // Variables meant for another process (a parent that was activated) are not ours.
    if (!pidOk || pid != qint64(getpid()) || !countOk || count < 1)
        return std::nullopt;

    // The protocol hands its descriptors over starting at 3, right after stdin, stdout and stderr.
    constexpr int kFirst = 3;
    struct stat st {
    };
    sockaddr_storage local {};
    socklen_t localLength = sizeof local;
    int type = 0;
    int accepting = 0;
    socklen_t typeLength = sizeof type;
    socklen_t acceptingLength = sizeof accepting;
    // Descriptor 3 must be a socket, IPv4 or IPv6, a stream socket and already listening. The
    // first check that fails stops the others.
    if (fstat(kFirst, &st) != 0 || !S_ISSOCK(st.st_mode)
        || getsockname(kFirst, reinterpret_cast<sockaddr *>(&local), &localLength) != 0
        || (local.ss_family != AF_INET && local.ss_family != AF_INET6)
        || getsockopt(kFirst, SOL_SOCKET, SO_TYPE, &type, &typeLength) != 0 || type != SOCK_STREAM
        || getsockopt(kFirst, SOL_SOCKET, SO_ACCEPTCONN, &accepting, &acceptingLength) != 0 || !accepting) {
        if (error)
            *error = QStringLiteral(
                "the service manager handed over descriptor 3, which is no listening TCP socket");
        return std::nullopt;
    }
    // Any descriptors after the first are left open but are not used.
    if (count > 1)
        qCWarning(lcServer) << "the service manager handed over" << count
                            << "sockets; only the first is served";
    // Programs started later must not inherit the listening socket.
    const int flags = fcntl(kFirst, F_GETFD);
    // The current flags are read and FD_CLOEXEC is added, so the other flags are kept. If reading
    // them fails, the descriptor is returned unchanged.
    if (flags >= 0)
        fcntl(kFirst, F_SETFD, flags | FD_CLOEXEC);
    return kFirst;
#else
    // Without Unix the variables are still cleared, but no socket is ever returned.
    Q_UNUSED(error);
    return std::nullopt;
#endif
}

} // namespace server
