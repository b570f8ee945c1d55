// Version and installed data folder; the build passes both in as definitions of this file only.
#include "platform/programinfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace platform {

QString programVersion()
{
    return QStringLiteral(TRAWLIX_VERSION);
}

QString installedDataDir()
{
    QStringList candidates;
    // applicationDirPath() needs an application object; a tool without one looks at the prefix only.
    if (QCoreApplication::instance())
        candidates << QDir::cleanPath(QCoreApplication::applicationDirPath() + QLatin1Char('/')
            + QStringLiteral(TRAWLIX_DATA_FROM_BIN));
    candidates << QStringLiteral(TRAWLIX_INSTALLED_DATA_DIR);
    for (const QString &dir : std::as_const(candidates)) {
        if (QFileInfo(dir).isDir())
            return dir;
    }
    return {};
}

} // namespace platform
