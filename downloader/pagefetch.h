// One item's fetch: a wget child process working in a folder of its own, whose files are moved
// into the download folder only once the page is complete.
#pragma once

#include "downloader/pagelinks.h"
#include "downloader/safefolder.h"
#include "downloader/wgetlog.h"

#include <QList>
#include <QObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <vector>

class QTimer;

namespace downloader {

struct FetchOutcome {
    enum class Result { Done, Failed, Cancelled };
    Result result = Result::Failed;
    QString reason; // Failed: why, in words
    QString savedPage; // Done: the page's path in the download folder, when wget named it
    // Failed: the work folder (below Trawlix/.incomplete) whose partial files a retry resumes.
    QString workFolder;
};

// What one page may cost: its own bytes and files together.
constexpr qint64 kMaxPageBytes = qint64(100) * 1024 * 1024;
constexpr int kMaxPageFiles = 2000;
// Less free space than this counts as a full disk: a page is not begun, a running one stops.
constexpr qint64 kMinFreeBytes = qint64(16) * 1024 * 1024;

class PageFetch final : public QObject
{
    Q_OBJECT
public:
    struct Setup {
        QString program; // wget
        QProcessEnvironment environment;
        QString downloadFolder; // where the site folders go (…/Trawlix)
        QString problem; // when set, the fetch fails at once with this reason
        // The pages saved so far, asked when this page is complete: links between them and this
        // page are turned to the local files both ways.
        std::function<QList<SavedPage>()> savedPages;
        // The work folder an earlier try of this item left; a fresh one when empty or unusable.
        QString resumeFolder;
        qint64 maxBytes = kMaxPageBytes;
        int maxFiles = kMaxPageFiles;
    };

    PageFetch(const QUrl &url, const Setup &setup, QObject *parent = nullptr);
    // A fetch still running is stopped and its work folder removed.
    ~PageFetch() override;

    void start();
    // Stops wget and removes what it had fetched; finished() reports Cancelled.
    void cancel();

    const WgetLog &log() const { return m_log; }

    // Removes a work folder an item kept for a retry, and the hidden folder once it is empty.
    static void discardWorkFolder(const QString &downloadFolder, const QString &name);

    // Moves every file below from to the same place below to, replacing what is there; the file
    // lastFile (relative, may be empty) goes last. No link below to is followed, and every folder
    // is made before the first file moves. False with problem set when a file cannot be moved.
    static bool publishTree(int from, int to, const QString &lastFile, FolderProblem *problem);

signals:
    void progressed();
    void finished(const downloader::FetchOutcome &outcome);

private:
    void readLog();
    void processFinished(int exitCode, QProcess::ExitStatus status);
    void processError(QProcess::ProcessError error);
    void conclude(const FetchOutcome &outcome);
    void fail(const QString &reason);
    void dropWorkFolder(bool onlyWhenEmpty);
    bool openWorkFolder(FolderProblem *problem);
    // Stops wget for a reason of the downloader's own; nothing of the page is kept.
    void stopFetch(const QString &reason);
    // The page's cost so far against its caps and the free space.
    void watch();
    QString overCap(qint64 bytes, int files) const;
    // Links this page, still in the work folder, to the saved pages, and writes beside each saved
    // page a copy linked to this one, to be committed once this page is in place. False when a
    // file cannot be written; nothing has then changed in the download folder.
    bool linkPages(std::vector<PendingFile> &updates, FolderProblem *problem);

    QUrl m_url;
    Setup m_setup;
    FolderHandle m_root; // Trawlix
    FolderHandle m_incomplete; // Trawlix/.incomplete
    FolderHandle m_work;
    QString m_workName;
    QProcess *m_process = nullptr;
    QTimer *m_watch = nullptr;
    WgetLog m_log;
    QString m_stopReason;
    bool m_ownFileLimit = false; // a file too large for wget is too large for the page cap
    bool m_cancelled = false;
    bool m_concluded = false;
};

} // namespace downloader
