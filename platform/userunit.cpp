// Starting an enabled systemd user unit that this session has not started yet, and where the
// user's socket unit listens.
#include "platform/userunit.h"

#include "platform/savefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace platform {

bool serviceManagerRuns()
{
    // The documented test for "systemd is the service manager of this machine".
    return QFileInfo(QStringLiteral("/run/systemd/system")).isDir();
}

void startEnabledUserUnit(const QString &unit, bool reload)
{
    if (!serviceManagerRuns())
        return;
    const QString systemctl = QStandardPaths::findExecutable(QStringLiteral("systemctl"));
    if (systemctl.isEmpty())
        return;
    QString service = unit;
    if (service.endsWith(QLatin1String(".socket")))
        service = service.chopped(7) + QStringLiteral(".service");
    // All steps in one detached shell, so the gadget never waits for the service manager.
    const QString script = reload
        ? QStringLiteral("\"$0\" --user daemon-reload 2>/dev/null; "
                         "\"$0\" --user --quiet is-enabled \"$1\" 2>/dev/null || exit 0; "
                         "\"$0\" --user stop \"$2\" \"$1\" 2>/dev/null; "
                         "exec \"$0\" --user --no-block start \"$1\" 2>/dev/null")
        : QStringLiteral("\"$0\" --user --quiet is-enabled \"$1\" 2>/dev/null "
                         "&& exec \"$0\" --user --no-block start \"$1\" 2>/dev/null");
    QProcess::startDetached(
        QStringLiteral("/bin/sh"), { QStringLiteral("-c"), script, systemctl, unit, service });
}

QByteArray socketDropIn(const QString &listen)
{
    // The empty assignment drops the package's address; the user's own comes in its place.
    return "# Written by trawlix: this user's search server listens where the user's mirror list says.\n"
           "[Socket]\nListenStream=\nListenStream="
        + listen.toUtf8() + "\n";
}

bool placeUserSocket(const QString &unit, const QString &listen)
{
    const QString path = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/systemd/user/") + unit + QStringLiteral(".d/port.conf");
    const QByteArray wanted = socketDropIn(listen);
    QFile existing(path);
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == wanted)
        return false;
    existing.close();
    QDir().mkpath(QFileInfo(path).absolutePath());
    return saveWholeFile(path, wanted);
}

} // namespace platform
