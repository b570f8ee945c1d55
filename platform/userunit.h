// The desktop's service manager, as far as the gadget needs it. QtCore only.
#pragma once

#include <QString>

namespace platform {

// Starts the systemd user unit when the user's service manager has it enabled but not running:
// the package enables the search server's socket for every user, yet a session that was already
// running when the package came in only picks it up at the next login. Returns at once; does
// nothing where systemd does not run (containers) or the unit is not enabled, so a user who
// turned the unit off keeps it off.
void startEnabledUserUnit(const QString &unit);

} // namespace platform
