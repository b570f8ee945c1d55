// One item's fetch: a wget child process working in a folder of its own, whose files are moved
// into the download folder only once the page is complete.
#pragma once

#include "downloader/pagelinks.h"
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

class QSaveFile;

namespace downloader {

struct FetchOutcome {
    enum class Result { Done, Failed, Cancelled };
    Result result = Result::Failed;
    QString reason; // Failed: why, in words
    QString savedPage; // Done: the page's path in the download folder, when wget named it
};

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
    };

    PageFetch(const QUrl &url, const Setup &setup, QObject *parent = nullptr);
    // A fetch still running is stopped; its partial files stay in its work folder for a resume.
    ~PageFetch() override;

    void start();
    // Stops wget and removes what it had fetched; finished() reports Cancelled.
    void cancel();

    const WgetLog &log() const { return m_log; }

    // The hidden folder an address is fetched into: the same for the same address, so that a
    // second try resumes what the first left.
    static QString workFolder(const QString &downloadFolder, const QUrl &url);

    // Moves every file below from to the same place below to, replacing what is there; the file
    // lastFile (relative, may be empty) goes last. False with error set when a file cannot be moved.
    static bool publishTree(const QString &from, const QString &to, const QString &lastFile, QString *error);

signals:
    void progressed();
    void finished(const downloader::FetchOutcome &outcome);

private:
    void readLog();
    void processFinished(int exitCode, QProcess::ExitStatus status);
    void processError(QProcess::ProcessError error);
    void conclude(const FetchOutcome &outcome);
    void dropWorkFolder(bool onlyWhenEmpty);
    // Links this page, still in the work folder, to the saved pages, and writes beside each saved
    // page a copy linked to this one, to be committed once this page is in place. False when a
    // file cannot be written; nothing has then changed in the download folder.
    bool linkPages(std::vector<std::unique_ptr<QSaveFile>> &updates);

    QUrl m_url;
    Setup m_setup;
    QString m_work;
    QProcess *m_process = nullptr;
    WgetLog m_log;
    bool m_cancelled = false;
    bool m_concluded = false;
};

} // namespace downloader
