// The whole gadget against a loopback server, for window tests.
#include "support/gadgetharness.h"

#include "app/gadgetassembly.h"
#include "app/searchgadget.h"
#include "search/httptransfer.h"
#include "search/searchrun.h"
#include "ui/buttons.h"
#include "ui/form/formcontrols.h"
#include "ui/form/searchform.h"
#include "ui/panels.h"
#include "ui/tipline.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>

// The environment comes first: it sets the XDG variables and writes the machine hive. The server
// then listens and the mirror file is pointed at its port. qFatal ends the run when the server
// cannot listen.
GadgetHarness::GadgetHarness() : m_env(std::make_unique<GadgetTestEnv>())
{
    if (!m_server.listen())
        qFatal("the loopback server cannot listen");
    m_env->setMirrorPort(m_server.port());
}

GadgetHarness::~GadgetHarness()
{
    // The program goes first, then the environment and its temporary folder, while the server and
    // player that the program uses still exist.
    m_program.reset();
    m_env.reset();
}

void GadgetHarness::turnSoundsOn() const
{
    m_env->setUserValues("General", "\"(GadgetSounds)\"=dword:00000001\r\n");
}

void GadgetHarness::start(int twipsPerPixel, DialupService *dialup)
{
    GadgetProgram::Options options;
    options.environment.twipsPerPixel = twipsPerPixel;
    // A fixed 1280 by 1024 screen keeps window layout the same on any test machine.
    options.environment.primaryScreen = options.environment.virtualDesktop = QRect(0, 0, 1280, 1024);
    options.player = &m_player;
    options.dialup = dialup;
    m_program = std::make_unique<GadgetProgram>(options);
    assembly().transfer().setConnectTimeout(5000);
    gadget().show();
    gadget().firstActivation();
    // Repeats in a row are dropped, so a tip shown again without a change is recorded once.
    connect(&gadget().tips(), &TipLine::displayed, this, [this](const QString &text) {
        if (tipsShown.isEmpty() || tipsShown.constLast() != text)
            tipsShown << text;
    });
}

QByteArray GadgetHarness::fixture(const QString &relative)
{
    QFile f(QStringLiteral(TRAWLIX_TEST_DATA "/") + relative);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(relative));
    return f.readAll();
}

void GadgetHarness::servePage(const QByteArray &page, bool holdAd)
{
    QByteArray body = page;
    // "@PORT@" in the page becomes this server's port.
    body.replace("@PORT@", QByteArray::number(m_server.port()));
    m_server.respond = [body, holdAd](const QByteArray &line) -> LoopbackServer::Reply {
        if (line.startsWith("GET /ads/"))
            return holdAd ? LoopbackServer::Reply {fixture(QStringLiteral("grid/ad.gif")).left(12), false}
                          : LoopbackServer::Reply {fixture(QStringLiteral("grid/ad.gif"))};
        // Every request other than an advertisement gets the page.
        return {body};
    };
}

void GadgetHarness::selectType(int type)
{
    QTest::mouseClick(assembly().form().typeButton(type), Qt::LeftButton);
}

void GadgetHarness::typeAndEnter(const QString &field, const QString &text)
{
    QWidget *w = child(field);
    // child() has already warned.
    if (!w)
        return;
    QTest::keyClicks(w, text);
    QTest::keyClick(w, Qt::Key_Return);
}

bool GadgetHarness::searchFor(const QString &field, const QString &text, int timeoutMs)
{
    // The spy exists before typing, so a run that ends at once is still caught.
    QSignalSpy ended(&assembly().run(), &SearchRun::runEnded);
    typeAndEnter(field, text);
    return ended.wait(timeoutMs);
}

QString GadgetHarness::startLook()
{
    return gadget().buttons().look(GadgetButtons::Start);
}

QString GadgetHarness::tipText()
{
    return gadget().tips().tipText()->text();
}

QString GadgetHarness::message()
{
    return gadget().panels().tickerMember()->text();
}

QString GadgetHarness::resultsFile(const QString &name) const
{
    return m_env->install() + QStringLiteral("/Searches/results/") + name;
}
