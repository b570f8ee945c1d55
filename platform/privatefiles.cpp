// Owner-only files: the process umask and tightening a tree made under a looser one.
#include "platform/privatefiles.h"

#include <QFile>
#include <ftw.h>
#include <sys/stat.h>

namespace platform {

namespace {

bool g_allChanged = true;

int tightenOne(const char *path, const struct stat *info, int kind, FTW *)
{
    // FTW_PHYS reports a link as a link: it is left alone, and so is where it leads.
    if (kind == FTW_SL || kind == FTW_SLN)
        return 0;
    if (kind == FTW_NS || kind == FTW_DNR) {
        g_allChanged = false;
        return 0;
    }
    if ((info->st_mode & 077) != 0 && ::chmod(path, info->st_mode & 07700) != 0)
        g_allChanged = false;
    return 0;
}

} // namespace

void keepNewFilesPrivate()
{
    ::umask(077);
}

bool makeTreePrivate(const QString &root)
{
    g_allChanged = true;
    // A folder is made private before its entries are read (FTW_DEPTH is not set).
    if (::nftw(QFile::encodeName(root).constData(), tightenOne, 32, FTW_PHYS) != 0)
        return false;
    return g_allChanged;
}

} // namespace platform
