// Hands a web address or a local file to the program the desktop has chosen for it, through
// xdg-open, and tells whether that worked.
#include "platform/desktopopener.h"

#include "platform/logging.h"

#include <QProcess>

namespace platform {

DesktopOpener::DesktopOpener(QObject *parent)
    : QObject(parent)
{ }

void DesktopOpener::open(const QUrl &url)
{
    auto *process = new QProcess(this);
    process->setProgram(m_program);
    // A local file goes as its path, which every handler xdg-open may pick understands.
    process->setArguments({ url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded) });
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardInputFile(QProcess::nullDevice());
    connect(process, &QProcess::errorOccurred, this, [this, process, url](QProcess::ProcessError error) {
        // Every other error is followed by finished().
        if (error != QProcess::FailedToStart)
            return;
        qCInfo(lcPlatform) << "cannot start" << m_program << "to open" << url << process->errorString();
        process->deleteLater();
        emit failed(url);
    });
    connect(
        process, &QProcess::finished, this, [this, process, url](int exitCode, QProcess::ExitStatus status) {
            process->deleteLater();
            if (status == QProcess::NormalExit && exitCode == 0) {
                emit opened(url);
                return;
            }
            qCInfo(lcPlatform) << m_program << "could not open" << url << "exit code" << exitCode
                               << process->readAllStandardError().trimmed();
            emit failed(url);
        });
    process->start();
}

} // namespace platform
