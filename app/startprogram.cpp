// Start-up order: single-instance check, splash, main window load, main window shown.
#include "app/startprogram.h"

#include "app/gadgetprogram.h"
#include "app/splashscreen.h"
#include "platform/singleinstance.h"

#include <QApplication>

int startProgram(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Trawlix"));
    QApplication::setQuitOnLastWindowClosed(false);

    // A second start only brings the running copy to the front.
    platform::SingleInstance instance;
    if (!instance.claim())
        return 0;

    auto *splash = new SplashScreen;
    splash->show();
    QApplication::processEvents();

    GadgetProgram program(GadgetProgram::Options {});
    SearchGadget &gadget = program.gadget();
    QObject::connect(&instance, &platform::SingleInstance::raiseRequested, &gadget, &SearchGadget::bringToFront);
    QObject::connect(&instance, &platform::SingleInstance::messageReceived, &gadget, &SearchGadget::peerMessage);
    QObject::connect(&gadget, &SearchGadget::exitRequested, &app, &QCoreApplication::quit, Qt::QueuedConnection);

    splash->hide();
    delete splash;
    gadget.show();
    gadget.activateWindow();
    return app.exec();
}
