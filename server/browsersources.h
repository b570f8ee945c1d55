// Browser bookmarks and history as live sources: every Firefox profile named in profiles.ini
// (places.sqlite) and every Chromium or Google Chrome profile (Bookmarks, History). The
// browsers' files are never opened: each database is read from a private copy taken together
// with its write-ahead log or journal, so that recent visits still in the log are seen.
#pragma once

#include "server/livesource.h"

#include <QDateTime>
#include <QSet>

namespace server {

// Bookmarks above history; history by how often and how recently a page was visited.
double historyRank(qint64 visits, const QDateTime &lastVisit, const QDateTime &now);
double bookmarkRank(qint64 visits, const QDateTime &lastVisit, const QDateTime &now);

// One profile's documents; failure set when the files cannot be read.
SourceRead readFirefoxProfile(const QString &profileDir, const QString &browser);
SourceRead readChromiumProfile(const QString &profileDir, const QString &browser);

// Folders holding profiles.ini: the usual places of Firefox and Firefox ESR, also as a snap or a
// flatpak.
QStringList defaultFirefoxRoots();
// User-data folders of Chromium and Google Chrome.
QStringList defaultChromiumRoots();

class FirefoxFinder final : public SourceFinder
{
public:
    explicit FirefoxFinder(QStringList roots = defaultFirefoxRoots());
    LiveSourceList find(const SourceSettings &settings) override;

private:
    QStringList m_roots;
    QSet<QString> m_told;
};

class ChromiumFinder final : public SourceFinder
{
public:
    explicit ChromiumFinder(QStringList roots = defaultChromiumRoots());
    LiveSourceList find(const SourceSettings &settings) override;

private:
    QStringList m_roots;
    QSet<QString> m_told;
};

} // namespace server
