// A listening socket handed over by the service manager (systemd socket activation), taken the
// way sd_listen_fds() takes it: LISTEN_PID names this process and LISTEN_FDS counts the sockets,
// which start at descriptor 3.
#pragma once

#include <QString>
#include <optional>

namespace server {

// The first handed-over socket, or nullopt when none was handed to this process. The variables
// are removed either way, so that a program this one starts does not take the socket for its
// own. error is set when a socket was handed over but descriptor 3 is no listening TCP socket.
std::optional<int> takeActivationSocket(QString *error);

} // namespace server
