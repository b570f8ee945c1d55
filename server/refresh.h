// Keeping the index in step with this machine's package lists: what to import, and whether the
// last complete import still matches it. Used by "trawlix-server refresh", which the user service
// runs before serving and once a day.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace server {

struct RefreshPlan {
    QStringList sources; // files to import, in order
    QStringList packageLists; // the ones among them that come from the package manager
    // The index format, then the sources as they are now (name, size and times, a line each),
    // then what else the import reads: the installed packages and the folders of desktop
    // entries and metainfo.
    QByteArray fingerprint;
};

// The first line of a fingerprint: what an index made by another version lacks.
QByteArray indexFormatLine();

// apt's package lists in listsDir (*_Packages, also compressed); when there are none (a trimmed
// container), the installed packages listed in dpkgStatus; then sample when it exists.
// localFolders are the desktop entries' and metainfo's folders.
RefreshPlan planRefresh(const QString &listsDir, const QString &dpkgStatus, const QString &sample,
    const QStringList &localFolders = {});

// Beside the index: the fingerprint of the last import that finished without a failure.
QString refreshMarkerPath(const QString &db);

// Why the index must be imported, or an empty string when it matches the plan.
QString refreshReason(const QString &db, const RefreshPlan &plan);

} // namespace server
