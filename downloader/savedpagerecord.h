// The download folder's list of saved pages and the addresses they came from: the downloader
// adds a line for each page it saves, the search server reads it to show the original address.
#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QUrl>

namespace downloader {

// In the download folder; hidden, like the work folders.
inline constexpr char kSavedPagesRecord[] = ".saved-pages.tsv";

struct SavedPageRecord {
    QString file; // relative to the download folder, "/" separated
    QUrl url;
    QDateTime saved;
};

// Adds one line; a later line for the same file wins when read.
bool recordSavedPage(const QString &downloadFolder, const SavedPageRecord &record, QString *error = nullptr);

// By file. Lines that do not parse are left out; the file is read up to a size cap.
QHash<QString, SavedPageRecord> readSavedPageRecords(const QString &downloadFolder);

} // namespace downloader
