// What the user chose about the search server's own sources (switched off, added, the web
// search engine), and what the server reports about each source. The settings window writes the
// first and reads the second; the server does the opposite. Both are JSON files that outlive an
// upgrade: the choices in the user's configuration folder, the report beside the index.
#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

struct SourceSettings {
    QStringList disabled; // ids of the sources switched off
    QString webSearchEngine; // a SearXNG address; empty: none
    QString refreshRequested; // changed by "Refresh now": every source is read again
    // Every other key of the file (added feeds, folders…), kept as it was read.
    QJsonObject extra;

    bool isEnabled(const QString &id) const { return !disabled.contains(id); }
    friend bool operator==(const SourceSettings &, const SourceSettings &) = default;
};

// $XDG_CONFIG_HOME/trawlix/sources.json
QString sourceSettingsPath();

// A missing file gives the defaults; an unreadable one too, with the reason in error.
SourceSettings readSourceSettings(const QString &path, QString *error = nullptr);
// Whole-file replacement; the folder is made when missing.
bool writeSourceSettings(const QString &path, const SourceSettings &settings, QString *error = nullptr);

struct SourceCount {
    QString what; // "bookmarks", "visited pages", "saved pages", "feeds"…
    qint64 count = 0;
    friend bool operator==(const SourceCount &, const SourceCount &) = default;
};

struct SourceStatus {
    QString id; // stable across runs: what the settings' "disabled" names
    QString label; // "Firefox, default profile"
    QString kind; // "firefox", "chromium", "saved-pages"…
    QList<SourceCount> counts;
    QDateTime updated; // the last read that worked
    QString failure; // why the last read did not work; what the index holds stays
    QStringList problems; // parts of the source that did not work at the last read
    bool enabled = true;
    QString fingerprint; // the source's state at the last read that worked
};

struct SourcesReport {
    QDateTime written;
    bool refreshing = false;
    int done = 0; // sources read so far in the running refresh
    int total = 0; // sources that refresh reads
    QList<SourceStatus> sources;
};

// $XDG_DATA_HOME/trawlix/server/sources-status.json: beside the default index.
QString defaultSourcesReportPath();
// Beside a given index file.
QString sourcesReportPathFor(const QString &indexPath);

SourcesReport readSourcesReport(const QString &path, QString *error = nullptr);
bool writeSourcesReport(const QString &path, const SourcesReport &report, QString *error = nullptr);

// "Firefox, default profile: 1,204 bookmarks, 8,310 visited pages"
QString sourceSummary(const SourceStatus &status);

// "updated 2 minutes ago", "updated 3 hours ago", "updated on 14 Dec 2026"; empty when never read.
QString sourceUpdated(const QDateTime &updated, const QDateTime &now);
