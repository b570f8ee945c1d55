// Where the user's feed subscriptions are written down: feed readers' lists and OPML files.
#pragma once

#include <QString>
#include <QStringList>

namespace server {

// One list of feeds as a reader keeps it.
struct FeedList {
    QString name; // "newsboat", "Liferea", or the file's name for an OPML file the user added
    QString path;
    QStringList urls;
    QString error; // the file exists but cannot be read
};

// newsboat's urls file: one address per line, then its tags; "#" starts a comment. Addresses
// that newsboat itself expands ("query:", "exec:", "filter:") are not feeds to fetch; an
// "exec:" line names a command, which is never run.
QStringList newsboatUrls(const QString &text);

// Reads one list file: newsboat's format when the file is named "urls", else OPML.
FeedList readFeedList(const QString &name, const QString &path);

// The lists found in the home folder's usual places: newsboat's ~/.newsboat/urls or
// $XDG_CONFIG_HOME/newsboat/urls, Liferea's $XDG_CONFIG_HOME/liferea/feedlist.opml.
// home and configHome are passed in so that tests can point elsewhere.
QList<FeedList> findFeedLists(const QString &home, const QString &configHome);

} // namespace server
