// Start-up order: --help and --version, single-instance check, the user's installation folder,
// splash, main window load, main window shown.
#include "app/startprogram.h"

#include "app/gadgetprogram.h"
#include "app/splashscreen.h"
#include "platform/programinfo.h"
#include "platform/singleinstance.h"
#include "platform/userunit.h"
#include "search/mirror.h"
#include "settings/moxabelregistry.h"
#include "settings/userinstallation.h"
#include "ui/artwork.h"

#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <cstdio>
#include <optional>

namespace {

const char kUsage[] = "Usage: trawlix [--help] [--version]\n"
                      "\n"
                      "Trawlix is a desktop search gadget: pick a kind of search (web, news, people,\n"
                      "software, stocks, product reviews, kids' sites, headlines), fill in its fields\n"
                      "and press Start. A second start brings the running gadget to the front.\n"
                      "\n"
                      "  -h, --help     show this text and exit\n"
                      "      --version  show the version and exit\n"
                      "\n"
                      "Files: $XDG_DATA_HOME/trawlix (the installation folder, made on the first start),\n"
                      "$XDG_CONFIG_HOME/Marbrook/Nimbra/user.reg (settings). See trawlix(1).\n";

// Answered before Qt starts, so that they work without a display.
std::optional<int> answerInfoOption(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        const QByteArrayView arg(argv[i]);
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--version") {
            std::printf("trawlix %s\n", qPrintable(platform::programVersion()));
            return 0;
        }
    }
    return std::nullopt;
}

// The first start of a user lays out the installation folder from what the package installed.
UserInstallation prepareInstallation()
{
    const QString hive = MoxabelRegistry::Locations::fromSystem().machineHive;
    MoxabelRegistry registry;
    UserInstallationSources from;
    from.dataDir = platform::installedDataDir();
    from.downloader = QCoreApplication::applicationDirPath() + QStringLiteral("/trawlix-downloader");
    from.mirrorList = QByteArrayLiteral("[Mirrors]\r\nSan Francisco=") + defaultMirrorBaseUrl + "\r\n";
    return ensureUserInstallation(readInstallFolder(registry, hive), from);
}

} // namespace

int startProgram(int argc, char *argv[])
{
    if (const std::optional<int> answered = answerInfoOption(argc, argv))
        return *answered;

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Trawlix"));
    QApplication::setApplicationVersion(platform::programVersion());
    QApplication::setQuitOnLastWindowClosed(false);
    // The menu entry's name, so that Wayland desktops match the window to it and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("trawlix"));
    QApplication::setWindowIcon(
        QIcon::fromTheme(QStringLiteral("trawlix"), QIcon(QPixmap::fromImage(artwork::renderAppIcon(64)))));

    // A second start only brings the running copy to the front.
    platform::SingleInstance instance;
    if (!instance.claim())
        return 0;

    // Without a usable folder every data path would start at the file system's root.
    const UserInstallation installation = prepareInstallation();
    if (!installation.problem.isEmpty()) {
        std::fprintf(stderr, "trawlix: %s\n", qPrintable(installation.problem));
        QMessageBox::critical(nullptr, QApplication::applicationName(), installation.problem);
        return 1;
    }
    platform::startEnabledUserUnit(QStringLiteral("trawlix-server.socket"));

    auto *splash = new SplashScreen;
    splash->show();
    QApplication::processEvents();

    GadgetProgram program(GadgetProgram::Options {});
    SearchGadget &gadget = program.gadget();
    QObject::connect(
        &instance, &platform::SingleInstance::raiseRequested, &gadget, &SearchGadget::bringToFront);
    QObject::connect(
        &instance, &platform::SingleInstance::messageReceived, &gadget, &SearchGadget::peerMessage);
    QObject::connect(
        &gadget, &SearchGadget::exitRequested, &app, &QCoreApplication::quit, Qt::QueuedConnection);

    splash->hide();
    delete splash;
    gadget.show();
    gadget.activateWindow();
    return app.exec();
}
