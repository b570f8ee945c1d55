// Program entry of the downloader: "start,N" saves the pages the gadget handed over; a copy that
// already runs takes the new list instead.
#include "downloader/commandline.h"
#include "downloader/downloaderprogram.h"
#include "platform/privatefiles.h"
#include "platform/programinfo.h"
#include "platform/singleinstance.h"

#include <QApplication>
#include <QStringList>
#include <QTimer>
#include <cstdio>

int main(int argc, char *argv[])
{
    // The saved pages and the working folders are the user's own.
    platform::keepNewFilesPrivate();
    // Read before Qt sees the arguments: a wrong command line must not need a display.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    if (arguments == QStringList { QStringLiteral("--help") }
        || arguments == QStringList { QStringLiteral("-h") }) {
        std::fputs(downloader::usageText().toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (arguments == QStringList { QStringLiteral("--version") }) {
        std::printf("trawlix-downloader %s\n", qPrintable(platform::programVersion()));
        return 0;
    }
    const std::optional<int> parallel = downloader::parseStartCommand(arguments);
    if (!parallel) {
        std::fputs(downloader::usageText().toLocal8Bit().constData(), stderr);
        return 2;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("trawlix-downloader"));
    QApplication::setApplicationDisplayName(QStringLiteral("Trawlix Downloader"));

    using downloader::DownloaderProgram;
    platform::SingleInstance instance(DownloaderProgram::instanceName());
    if (downloader::passToRunningCopy(instance))
        return 0;

    DownloaderProgram program(DownloaderProgram::Options::fromSystem(*parallel));
    program.listenForHandOffs(instance);
    // The window first, then the list: a long one is read with the window already up.
    program.raise();
    QTimer::singleShot(0, &program, &DownloaderProgram::handOff);
    return app.exec();
}
