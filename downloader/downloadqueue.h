// The list of items handed over and their fetches: at most N at once, in list order, each item
// waiting, downloading, done, failed, cancelled or refused.
#pragma once

#include "downloader/cachesitelist.h"
#include "downloader/pagefetch.h"
#include "settings/proxysettings.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QProcessEnvironment>
#include <QString>
#include <QUrl>
#include <functional>

namespace downloader {

class PageFetch;
struct FetchOutcome;

enum class DownloadState { Waiting, Downloading, Done, Failed, Cancelled, Refused };

struct DownloadItem {
    QString address; // as the list names it (without a password)
    QUrl url; // empty for a refused item
    DownloadState state = DownloadState::Waiting;
    QString reason; // failed or refused: why, in words
    qint64 bytes = 0; // received so far
    qint64 bytesPerSecond = 0;
    int percent = -1; // of the file now arriving; -1 unknown
    QString savedPage; // done: the offline page, when known
    QString workFolder; // failed: the partial files a retry resumes (below Trawlix/.incomplete)

    // What the state column says: "waiting", "downloading 12 KB at 3.4 KB/s", "failed: why", …
    QString stateText() const;
    // How far the item has come, 0 to 100 (a finished item counts in full).
    int progress() const;
};

// Byte counts as people read them: "980 bytes", "12.3 KB", "4.5 MB".
QString byteText(qint64 bytes);

class DownloadQueue final : public QObject
{
    Q_OBJECT
public:
    struct Settings {
        QString wgetProgram = QStringLiteral("wget");
        QString downloadFolder; // …/Trawlix: one folder per site below it
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Read when an item starts, so that each fetch sees the settings as they are now.
        std::function<ProxyConfig()> proxy;
        // What one page may cost, its own bytes and files together.
        qint64 maxPageBytes = kMaxPageBytes;
        int maxPageFiles = kMaxPageFiles;
    };

    explicit DownloadQueue(const Settings &settings, QObject *parent = nullptr);
    ~DownloadQueue() override;

    // 1 to 8 items at once.
    void setMaxParallel(int n);
    int maxParallel() const { return m_maxParallel; }

    // Appends the entries of a hand-off and starts what may start. An address that is already
    // waiting or downloading is not listed twice. Returns how many rows were added; itemsAdded
    // tells them all at once, in time linear in their number.
    int addEntries(const QList<CacheSiteEntry> &entries);

    const QList<DownloadItem> &items() const { return m_items; }
    int runningCount() const;
    // Nothing waiting or downloading.
    bool isIdle() const;
    int count(DownloadState state) const;

    void cancel(int index);
    void cancelAll();
    // Failed items wait again (a resume where wget left partial files).
    void retryFailed();

    // 0 to 100 over every item that is fetched (refused ones do not count).
    int overallProgress() const;
    // "3 pages saved, 1 failed" once nothing is left to do; how far it is while items run.
    QString summary() const;
    // Items of the list that ended without a saved page: failed, cancelled or refused.
    int unsavedCount() const;

signals:
    // Rows first to last were appended.
    void itemsAdded(int first, int last);
    void itemChanged(int index);
    // The counts behind the overall bar and the summary changed.
    void progressChanged();
    // The last waiting or downloading item has ended.
    void allFinished();

private:
    void startWaiting();
    void startItem(int index);
    void fetchProgressed(int index);
    void fetchFinished(int index, const FetchOutcome &outcome);
    // The one way an item's state changes, so that the counts stay true.
    void setState(int index, DownloadState state);

    Settings m_settings;
    int m_maxParallel = 4;
    QList<DownloadItem> m_items;
    QList<QPointer<PageFetch>> m_fetches; // by item index; null when none runs
    int m_counts[6] = {}; // items by state
    QHash<QUrl, int> m_listed; // addresses waiting or downloading, with how many rows
    int m_firstWaiting = 0; // no item before it waits
};

} // namespace downloader
