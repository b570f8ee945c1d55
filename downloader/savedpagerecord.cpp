// One line per saved page: the file (percent-encoded), its address and the time it was saved,
// separated by tabs.
#include "downloader/savedpagerecord.h"

#include <QDir>
#include <QFile>

namespace downloader {

namespace {

constexpr qint64 kMaxRecordBytes = 32 * 1024 * 1024;

} // namespace

bool recordSavedPage(const QString &downloadFolder, const SavedPageRecord &record, QString *error)
{
    QFile f(QDir(downloadFolder).filePath(QString::fromLatin1(kSavedPagesRecord)));
    const QByteArray line = QUrl::toPercentEncoding(record.file, "/") + '\t' + record.url.toEncoded() + '\t'
        + record.saved.toUTC().toString(Qt::ISODate).toLatin1() + '\n';
    // One write of a short line in append mode: two downloaders never interleave within it.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append) || f.write(line) != line.size()) {
        if (error)
            *error = f.errorString();
        return false;
    }
    return true;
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
