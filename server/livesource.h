// A source of documents that lives on the user's machine and changes by itself (a browser
// profile, the saved pages, a feed list), and the finders that look for them.
#pragma once

#include "server/searchindex.h"
#include "settings/sourcesettings.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace server {

struct SourceRead {
    QList<Document> docs;
    QList<SourceCount> counts; // shown in the settings window
    QString failure; // set: the read did not work, the index keeps what it had
    // Parts of a source that did not work while the rest did ("address: reason" of a failing
    // feed of a list), shown under its line.
    QStringList problems;
};

// Every call but the constructor runs on the sources' worker thread, one at a time.
class LiveSource
{
public:
    virtual ~LiveSource() = default;
    // Unique and stable across runs; the index keeps the documents under "live:" + id.
    virtual QString id() const = 0;
    virtual QString label() const = 0;
    virtual QString kind() const = 0;
    // Cheap: the same value as at the last good read means nothing to read again. A source that
    // must be read on a schedule (a feed) puts the period's number in it.
    virtual QByteArray fingerprint() const = 0;
    virtual SourceRead read() = 0;
    // Files or folders whose change should start a refresh within seconds; the rest is polled.
    virtual QStringList watchPaths() const { return {}; }
};

using LiveSourceList = std::vector<std::shared_ptr<LiveSource>>;

// Finds the sources of one family (Firefox profiles, Chromium profiles, …) where they live.
class SourceFinder
{
public:
    virtual ~SourceFinder() = default;
    virtual LiveSourceList find(const SourceSettings &settings) = 0;
};

// The index's name for a live source's documents.
inline QString liveSourceName(const QString &id)
{
    return QStringLiteral("live:") + id;
}

} // namespace server
