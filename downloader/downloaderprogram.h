// The downloader as a program: the queue, its window and the hand-off that feeds them.
#pragma once

#include "downloader/downloadqueue.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <memory>

namespace platform {
class SingleInstance;
}

namespace downloader {

class DownloaderWindow;

class DownloaderProgram final : public QObject
{
    Q_OBJECT
public:
    struct Options {
        QString cacheSiteFile;
        int parallel = 4;
        DownloadQueue::Settings fetch;

        // The user's installation, download folder and proxy setting.
        static Options fromSystem(int parallel);
    };

    explicit DownloaderProgram(const Options &options, QObject *parent = nullptr);
    ~DownloaderProgram() override;

    // Reads the cache-site file and adds its items to the window, which comes to the front; a
    // list that gives nothing to fetch is said in the window.
    void handOff();
    // Brings the window to the front.
    void raise();
    // Later starts hand their lists to this copy through instance, which this copy has claimed.
    void listenForHandOffs(platform::SingleInstance &instance);

    DownloadQueue &queue() { return *m_queue; }
    DownloaderWindow &window() { return *m_window; }

    // What the window says when neither the folder nor a saved copy can be shown.
    static QString noProgramText() { return QStringLiteral("No program is set up to open web pages."); }

    // The line a later start sends to the running copy.
    static QByteArray handOffLine() { return QByteArrayLiteral("handoff"); }
    // The local socket that keeps the downloader to one running copy per user.
    static QString instanceName() { return QStringLiteral("trawlix-downloader.socket"); }

private:
    void openFolder();
    void openItem(int index);
    void open(const QUrl &url);

    Options m_options;
    DownloadQueue *m_queue = nullptr;
    std::unique_ptr<DownloaderWindow> m_window;
};

// Passes this start's hand-off to a downloader that already runs (true), or claims instance for
// this copy (false), which then runs the window itself.
bool passToRunningCopy(platform::SingleInstance &instance);

} // namespace downloader
