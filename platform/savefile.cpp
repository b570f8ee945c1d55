#include "platform/savefile.h"

#include <QSaveFile>

namespace platform {

bool saveWholeFile(const QString &path, const QByteArray &bytes, QString *why)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (why)
            *why = file.errorString();
        return false;
    }
    // QSaveFile commits even when its buffered bytes could not be flushed (a full disk), which
    // would put a cut copy in the old file's place: the write and the flush are checked first.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        if (why)
            *why = file.errorString();
        file.cancelWriting();
        file.commit();
        return false;
    }
    if (!file.commit()) {
        if (why)
            *why = file.errorString();
        return false;
    }
    return true;
}

} // namespace platform
