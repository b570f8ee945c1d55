// Start-up order: --help and --version, a request to the running gadget, single-instance check,
// the user's installation folder, splash, main window load, main window shown.
#include "app/startprogram.h"

#include "app/gadgetprogram.h"
#include "app/ownserver.h"
#include "app/peercommand.h"
#include "app/splashscreen.h"
#include "platform/privatefiles.h"
#include "platform/programinfo.h"
#include "platform/singleinstance.h"
#include "search/mirror.h"
#include "settings/moxabelregistry.h"
#include "settings/userinstallation.h"
#include "ui/artwork.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QMessageBox>
#include <cstdio>
#include <fontconfig/fontconfig.h>
#include <optional>
#include <thread>
#include <unistd.h>

namespace {

const char kUsage[] = "Usage: trawlix [--help] [--version]\n"
                      "       trawlix --type TYPE WORDS...\n"
                      "       trawlix --show\n"
                      "       trawlix --settings\n"
                      "\n"
                      "Trawlix is a desktop search gadget: pick a kind of search (web, news, people,\n"
                      "software, stocks, product reviews, kids' sites, headlines), fill in its fields\n"
                      "and press Start. A second start brings the running gadget to the front.\n"
                      "\n"
                      "  -h, --help        show this text and exit\n"
                      "      --version     show the version and exit\n"
                      "      --type TYPE WORDS...\n"
                      "                    start a search for WORDS in the running gadget (started\n"
                      "                    first when none runs); TYPE is one of web, news, people,\n"
                      "                    software, stocks, product, kids, headlines. Everything\n"
                      "                    after TYPE is taken as the words.\n"
                      "      --show        bring the running gadget to the front (start it if none runs)\n"
                      "      --settings    open the settings window of the running gadget (start it\n"
                      "                    if none runs)\n"
                      "\n"
                      "Files: $XDG_DATA_HOME/trawlix (the installation folder, made on the first start),\n"
                      "$XDG_CONFIG_HOME/Marbrook/Nimbra/user.reg (settings). See trawlix(1).\n";

// Answered before Qt starts, so that they work without a display. argc stops before a request to
// the running gadget: --help among the words of a search is a word.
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
    const InstallFolder where = readInstallFolder(registry, hive);
    // A new user's server gets a port of its own, kept in the mirror list from then on.
    if (!where.path.isEmpty() && !QFileInfo::exists(mirrorFilePath(where.path))) {
        const quint16 port = chooseServerPort(::geteuid(), loopbackPortFree);
        from.mirrorList = port != 0
            ? newMirrorList(port)
            : QByteArrayLiteral("[Mirrors]\r\nSan Francisco=") + defaultMirrorBaseUrl + "\r\n";
    }
    UserInstallation made = ensureUserInstallation(where, from);
    // The settings hive lies outside the folder; an older version left it readable to all.
    const QString userHive = MoxabelRegistry::Locations::fromSystem().userHive;
    if (QFileInfo::exists(userHive))
        platform::makeTreePrivate(QFileInfo(userHive).absolutePath());
    return made;
}

} // namespace

int startProgram(int argc, char *argv[])
{
    // Searches, pages and settings are the user's own, whatever umask the session has.
    platform::keepNewFilesPrivate();
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const CommandLineRequest request = commandLineRequest(arguments);
    int qtArgc = request.qtArgumentCount;
    if (const std::optional<int> answered = answerInfoOption(qtArgc, argv))
        return *answered;
    switch (request.kind) {
    case CommandLineRequest::Kind::Usage:
        std::fputs(kUsage, stderr);
        return 2;
    case CommandLineRequest::Kind::TooLong:
        std::fprintf(stderr, "trawlix: the search words are too long: type name and words together take at "
                             "most %d bytes\n", int(kMaxPeerLineBytes - int(sizeof("search:\t")) + 1));
        return 2;
    case CommandLineRequest::Kind::None:
    case CommandLineRequest::Kind::Show:
    case CommandLineRequest::Kind::Settings:
    case CommandLineRequest::Kind::Search:
        break;
    }
    // A search or the settings window is sent on even when this start turns out to be the first.
    const bool lineForGadget = request.kind == CommandLineRequest::Kind::Search
        || request.kind == CommandLineRequest::Kind::Settings;

    // Reading the desktop's font configuration costs more than making the whole window; it runs
    // beside the start-up, and is done by the time the first text is laid out.
    std::jthread fonts([] { FcInit(); });

    QApplication app(qtArgc, argv);
    QApplication::setApplicationName(QStringLiteral("Trawlix"));
    QApplication::setApplicationVersion(platform::programVersion());
    QApplication::setQuitOnLastWindowClosed(false);
    // The menu entry's name, so that Wayland desktops match the window to it and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("trawlix"));
    // Drawn by the code that drew the installed theme icon; looking the theme up would cost more
    // start-up time than the rest of the window.
    QApplication::setWindowIcon(QIcon(QPixmap::fromImage(artwork::renderAppIcon(64))));

    // A second start only brings the running copy to the front.
    platform::SingleInstance instance;
    if (request.kind != CommandLineRequest::Kind::None && instance.sendToRunning(request.line))
        return 0;
    if (!instance.claim()) {
        // Another copy came up in the meantime: it takes the search.
        if (lineForGadget)
            instance.sendToRunning(request.line);
        return 0;
    }

    // Without a usable folder every data path would start at the file system's root.
    const UserInstallation installation = prepareInstallation();
    if (!installation.problem.isEmpty()) {
        std::fprintf(stderr, "trawlix: %s\n", qPrintable(installation.problem));
        QMessageBox::critical(nullptr, QApplication::applicationName(), installation.problem);
        return 1;
    }

    auto *splash = new SplashScreen;
    splash->show();
    QApplication::processEvents();
    // The first search finds the user's own server, wherever it listens.
    keepOwnServerReachable(installation.folder);

    fonts.join();
    GadgetProgram program(GadgetProgram::Options {});
    SearchGadget &gadget = program.gadget();
    QObject::connect(
        &instance, &platform::SingleInstance::raiseRequested, &gadget, &SearchGadget::bringToFront);
    QObject::connect(
        &instance, &platform::SingleInstance::messageReceived, &gadget, &SearchGadget::peerMessage);
    QObject::connect(
        &gadget, &SearchGadget::exitRequested, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    // Started for a search or the settings: that comes once the window is set up, as if a later
    // start had sent it.
    if (lineForGadget) {
        QObject::connect(&gadget, &SearchGadget::firstActivationDone, &gadget,
            [&gadget, line = request.line] { emit gadget.peerMessage(line); },
            Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
    }

    splash->hide();
    delete splash;
    gadget.show();
    gadget.activateWindow();
    return app.exec();
}
