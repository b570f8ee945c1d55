// What this machine says about its packages beside apt's lists: which are installed (dpkg's
// status file), and which give desktop applications, with the names and keywords their desktop
// entries and AppStream metainfo use.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

namespace server {

struct LocalSoftwarePaths {
    QString dpkgStatus; // /var/lib/dpkg/status
    QString dpkgInfo; // /var/lib/dpkg/info: which package owns which file (*.list)
    QStringList applications; // folders of desktop entries
    QStringList metainfo; // folders of AppStream metainfo

    // This machine's.
    static LocalSoftwarePaths system();
};

struct DesktopApplication {
    QString words; // names, generic names, keywords, categories, summaries
    bool graphical = false; // false: every entry of the package runs in a terminal
};

struct LocalSoftware {
    QSet<QByteArray> installed;
    QHash<QByteArray, DesktopApplication> applications; // by package name
};

// Nothing that cannot be read is an error: a trimmed container has no desktop entries.
LocalSoftware readLocalSoftware(const LocalSoftwarePaths &paths);

} // namespace server
