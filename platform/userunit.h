// The desktop's service manager, as far as the gadget needs it. QtCore only.
#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

// systemd is the service manager of this machine.
bool serviceManagerRuns();

// Starts the systemd user unit when the user's service manager has it enabled but not running:
// the package enables the search server's socket for every user, yet a session that was already
// running when the package came in only picks it up at the next login. Returns at once; does
// nothing where systemd does not run (containers) or the unit is not enabled, so a user who
// turned the unit off keeps it off. reload: the unit's files changed, so the service manager
// reads them again and a running socket (with its service) is stopped first, to listen anew.
void startEnabledUserUnit(const QString &unit, bool reload = false);

// The drop-in that makes a socket unit listen on listen ("127.0.0.1:PORT") instead of the
// package's address.
QByteArray socketDropIn(const QString &listen);

// Writes socketDropIn() as the user's drop-in for the socket unit
// ($XDG_CONFIG_HOME/systemd/user/UNIT.d/port.conf). Returns whether the file changed.
bool placeUserSocket(const QString &unit, const QString &listen);

} // namespace platform
