// Version, installed data folder and module folders; the build passes them in as definitions of
// this file only.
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

QStringList installedModuleDirs()
{
    QStringList dirs;
    if (QCoreApplication::instance()) {
        const QString bin = QCoreApplication::applicationDirPath();
        dirs << bin << QDir::cleanPath(bin + QLatin1Char('/') + QStringLiteral(TRAWLIX_MODULES_FROM_BIN));
    }
    dirs << QStringLiteral(TRAWLIX_INSTALLED_MODULE_DIR);
    dirs.removeDuplicates();
    return dirs;
}

} // namespace platform
