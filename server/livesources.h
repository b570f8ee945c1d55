// Keeps the index in step with the live sources: finds them, reads the ones that changed on a
// worker thread (never on the thread that answers searches), replaces their documents by source
// name, follows the user's source settings as soon as they change, and writes a status report
// for the settings window.
#pragma once

#include "server/livesource.h"
#include "settings/sourcesettings.h"

#include <QObject>
#include <QThreadPool>
#include <QTimer>
#include <atomic>
#include <memory>
#include <vector>

class QFileSystemWatcher;

namespace server {

struct LiveSourcesOptions {
    QString dbPath;
    QString settingsPath; // sourceSettingsPath() by default
    QString reportPath; // sourcesReportPathFor(dbPath) by default
    int pollSeconds = 60;
    int settleMs = 500; // changes within this are read together
};

class LiveSources final : public QObject
{
    Q_OBJECT
public:
    explicit LiveSources(const LiveSourcesOptions &options, QObject *parent = nullptr);
    // Waits for a running refresh to stop at its next source.
    ~LiveSources() override;

    void addFinder(std::unique_ptr<SourceFinder> finder);
    // Reads the settings and starts the first refresh; from then on it follows changes.
    void start();
    // Coalesced: a refresh asked while one runs runs once more after it. force reads every
    // source even when its fingerprint says it did not change.
    void refreshNow(bool force = false);

    const SourceSettings &settings() const { return m_settings; }
    const SourcesReport &report() const { return m_report; }

signals:
    // The settings file changed (or was first read).
    void settingsChanged(const SourceSettings &settings);
    // A refresh ended; report() holds its outcome.
    void refreshed();

private:
    struct Cycle;
    void readSettings(bool announce);
    void runCycle();
    void cycleDone(const std::shared_ptr<Cycle> &cycle);
    void watch(const QStringList &paths);
    void settle();

    LiveSourcesOptions m_options;
    std::vector<std::shared_ptr<SourceFinder>> m_finders;
    SourceSettings m_settings;
    SourcesReport m_report;
    QThreadPool m_worker;
    QTimer m_poll;
    QTimer m_settle;
    QFileSystemWatcher *m_watcher = nullptr;
    bool m_running = false;
    bool m_pending = false;
    bool m_pendingForce = false;
    std::shared_ptr<std::atomic<bool>> m_stop;
};

} // namespace server
