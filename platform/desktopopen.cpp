// The desktop's opener run as a child whose exit code is read when it comes.
#include "platform/desktopopen.h"

#include "platform/logging.h"

#include <QDesktopServices>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>

namespace platform {

bool openInDesktop(const QUrl &url, QObject *context, std::function<void()> failed)
{
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty())
        return QDesktopServices::openUrl(url);

    // No parent: when xdg-open waits for the browser it started, the gadget may close first, and
    // the browser must not go with it.
    auto *process = new QProcess;
    process->setProgram(opener);
    // One argument, never read by a shell; an openable address starts with its scheme, a file
    // with "/", so it cannot pass for an option.
    process->setArguments({ url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded) });
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->setInputChannelMode(QProcess::ForwardedInputChannel);
    const bool watched = context != nullptr;
    const QPointer<QObject> watcher(context);
    const auto report = [watched, watcher, failed = std::move(failed), url] {
        qCInfo(lcPlatform) << "no program opened" << url;
        if (watched && watcher && failed)
            failed();
    };
    QObject::connect(
        process, &QProcess::finished, process, [process, report](int exitCode, QProcess::ExitStatus status) {
            if (status != QProcess::NormalExit || exitCode != 0)
                report();
            process->deleteLater();
        });
    QObject::connect(
        process, &QProcess::errorOccurred, process, [process, report](QProcess::ProcessError error) {
            if (error != QProcess::FailedToStart)
                return;
            report();
            process->deleteLater();
        });
    process->start();
    return true;
}

QString notOpenedText(const QUrl &url)
{
    if (url.scheme() == QLatin1String("mailto"))
        return QStringLiteral("No program is set up to write mail.");
    return QStringLiteral("No program is set up to open web pages.");
}

} // namespace platform
