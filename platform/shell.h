// Hands results and programs to the desktop: the launch shortcut, the browser or mail program, the
// downloader.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

namespace platform {

class Shell final
{
public:
    using UrlOpener = std::function<bool(const QUrl &url)>;
    using ProcessStarter = std::function<bool(const QString &program, const QStringList &args)>;
    // Runs when the desktop had no program for what was to be opened.
    using OpenFailed = std::function<void()>;

    // Opens through the desktop's opener (openInDesktop) and starts through QProcess until told
    // otherwise.
    Shell();

    // Tests record instead of starting a browser or a program.
    void setUrlOpener(UrlOpener opener) { m_openUrl = std::move(opener); }
    void setProcessStarter(ProcessStarter starter) { m_start = std::move(starter); }
    // The object that asks for opens: the desktop's late answer that no program took one is
    // told only while it lives. Without one, only an open that cannot even start is told.
    void setOwner(QObject *owner) { m_owner = owner; }

    // A link from a results page is only handed on when it names a web, ftp or mail address, or
    // a file: that is inside localFolder (the download folder's saved pages, through no link
    // leading out): javascript:, any other file:, a scheme-less text or one with control
    // characters is refused.
    static bool isOpenableUrl(const QString &url, QUrl *parsed = nullptr, const QString &localFolder = {});

    // The folder whose files results may open (asked at each open); none: no file at all.
    void setLocalFolder(std::function<QString()> folder) { m_localFolder = std::move(folder); }
    QString localFolder() const { return m_localFolder ? m_localFolder() : QString(); }

    // "[InternetShortcut]" and "URL=" + url, each ending in CR LF, in the 8-bit text of the platform.
    static QByteArray launchFileBytes(const QString &url);
    // pathToDog + "\searches\launch.url", found in either spelling of the folder.
    static QString launchFilePath(const QString &pathToDog);
    // Writes (or replaces) the launch file; false when it cannot be written.
    static bool writeLaunchFile(const QString &pathToDog, const QString &url);

    // Writes the launch file and opens the url in the desktop's browser or mail program. A
    // refused url does nothing at all (no file, nothing opened) and gives false. A launch file
    // that cannot be written does not keep the user's result from opening. beforeOpen runs
    // between writing the file and opening, where the window tells the user what comes. failed
    // runs when the desktop has no program for the url, at once or when it answers.
    bool openResult(const QString &pathToDog, const QString &url,
        const std::function<void()> &beforeOpen = {}, const OpenFailed &failed = {}) const;

    // Starts a program that outlives the gadget. A program named "X.exe" that does not exist is
    // also tried as "X", the name it has on Linux.
    bool startDetached(const QString &program, const QStringList &args) const;

    // Shows a local folder in the desktop's file manager; false when the desktop cannot.
    bool openFolder(const QString &path, const OpenFailed &failed = {}) const;

private:
    // Hands url to the opener; false (after failed) when it could not start.
    bool handOn(const QUrl &url, const OpenFailed &failed) const;

    UrlOpener m_openUrl; // none: the desktop's opener
    std::function<QString()> m_localFolder;
    ProcessStarter m_start;
    QPointer<QObject> m_owner;
};

} // namespace platform
