// One line per saved page: the file (percent-encoded), its address and the time it was saved,
// separated by tabs.
#include "downloader/savedpagerecord.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace downloader {

namespace {

constexpr qint64 kMaxRecordBytes = 32 * 1024 * 1024;

} // namespace

bool recordSavedPage(const QString &downloadFolder, const SavedPageRecord &record, QString *error)
{
    const QString path = QDir(downloadFolder).filePath(QString::fromLatin1(kSavedPagesRecord));
    const QByteArray line = QUrl::toPercentEncoding(record.file, "/") + '\t' + record.url.toEncoded() + '\t'
        + record.saved.toUTC().toString(Qt::ISODate).toLatin1() + '\n';
    // A link planted in its place (the folder may be shared) is not written through.
    const int fd = ::open(QFile::encodeName(path).constData(),
        O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // One write of a short line in append mode: two downloaders never interleave within it.
    const bool ok = ::write(fd, line.constData(), size_t(line.size())) == line.size();
    if (!ok && error)
        *error = QString::fromLocal8Bit(std::strerror(errno));
    ::close(fd);
    return ok;
}

QHash<QString, SavedPageRecord> readSavedPageRecords(const QString &downloadFolder)
{
    QHash<QString, SavedPageRecord> out;
    QFile f(QDir(downloadFolder).filePath(QString::fromLatin1(kSavedPagesRecord)));
    if (!f.open(QIODevice::ReadOnly))
        return out;
    const QByteArray all = f.read(kMaxRecordBytes);
    for (const QByteArray &line : all.split('\n')) {
        const QList<QByteArray> parts = line.split('\t');
        if (parts.size() != 3)
            continue;
        SavedPageRecord r;
        r.file = QUrl::fromPercentEncoding(parts.at(0));
        r.url = QUrl::fromEncoded(parts.at(1), QUrl::StrictMode);
        r.saved = QDateTime::fromString(QString::fromLatin1(parts.at(2)), Qt::ISODate);
        if (r.file.isEmpty() || r.file.startsWith(QLatin1Char('/')) || r.file.contains(QLatin1String(".."))
            || !r.url.isValid())
            continue;
        out.insert(r.file, r);
    }
    return out;
}

} // namespace downloader
