// Reads the cache-site file the gadget writes when the user hands check-marked results over.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

namespace downloader {

// One line of the list between the opening and the closing tag.
struct CacheSiteEntry {
    QString text; // the address as written, or the whole line when it is no item line
    QUrl url; // what is fetched; empty for a refused entry
    QString refusal; // why the entry is not fetched, in words; empty when it is fetched

    bool accepted() const { return refusal.isEmpty(); }
};

struct CacheSiteList {
    enum class Status {
        Ok,
        Missing, // no file at the path
        Unreadable, // a file that cannot be opened
        Empty, // nothing but blanks
        Malformed, // not an opening tag, item lines and a closing tag
        NoItems, // well formed, but without a single item line
    };
    Status status = Status::Missing;
    QList<CacheSiteEntry> entries;
};

// Parses the file's bytes (the platform's 8-bit text; lines end in CR LF, a lone LF is taken too).
CacheSiteList parseCacheSite(const QByteArray &bytes);

// Reads and parses the file at path.
CacheSiteList readCacheSiteFile(const QString &path);

// Only web and ftp addresses with a host are fetched; anything else gets the reason it is refused.
QString refusalFor(const QUrl &url);

// The message the window shows for a list that gives nothing to fetch; empty for Ok.
QString problemText(CacheSiteList::Status status, const QString &path);

} // namespace downloader
