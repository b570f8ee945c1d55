// One item's fetch: a wget child process working in a folder of its own, whose files are moved
// into the download folder only once the page is complete.
#pragma once

#include "downloader/wgetlog.h"

#include <QObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QUrl>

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

    QUrl m_url;
    Setup m_setup;
    QString m_work;
    QProcess *m_process = nullptr;
    WgetLog m_log;
    bool m_cancelled = false;
    bool m_concluded = false;
};

} // namespace downloader
