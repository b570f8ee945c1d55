// Starting an enabled systemd user unit that this session has not started yet.
#include "platform/userunit.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace platform {

void startEnabledUserUnit(const QString &unit)
{
    // The documented test for "systemd is the service manager of this machine".
    if (!QFileInfo(QStringLiteral("/run/systemd/system")).isDir())
        return;
    const QString systemctl = QStandardPaths::findExecutable(QStringLiteral("systemctl"));
    if (systemctl.isEmpty())
        return;
    // Both steps in one detached shell, so the gadget never waits for the service manager.
    QProcess::startDetached(QStringLiteral("/bin/sh"),
        { QStringLiteral("-c"),
            QStringLiteral("\"$0\" --user --quiet is-enabled \"$1\" 2>/dev/null "
                           "&& exec \"$0\" --user --no-block start \"$1\" 2>/dev/null"),
            systemctl, unit });
}

} // namespace platform
