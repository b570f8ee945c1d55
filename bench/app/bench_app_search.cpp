// Time from Enter to the results grid painted, against a loopback HTTP/0.9 server, for pages of
// 100 and 5,000 results; reported without the fixed pauses (the 200 ms key flash and the 100 ms
// display timer) and beside the parse time of the same page.
#include "app/gadgetassembly.h"
#include "app/gadgetprogram.h"
#include "app/searchgadget.h"
#include "platform/sound.h"
#include "results/grid/resultsgrid.h"
#include "results/resultspage.h"
#include "search/httptransfer.h"
#include "search/searchrun.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

// Builds a test world once in main and times a search from the Enter key to the first paint of the
// results grid. The world holds a loopback server that answers every request line with the current
// page, and a temporary install and config tree whose mirror entry points at that server. It also
// holds the whole gadget program, with a PaintWatch filtering the grid viewport and the run's
// flash and display-timer objects. Each iteration presses Return in the "word" field, arms the
// watch when the run ends, and spins the event loop until the grid paints or 30 s pass. The
// recorded time is the total minus the two timer waits as they were measured. makePage writes a
// header and then one H1, P, A and HR record per result; BM_ParsePage times the parse alone on the
// same page.
QByteArray makePage(int results)
{
    QByteArray page = "<SEARCHTYPE>w</SEARCHTYPE><SEARCHTEXT>red+apple</SEARCHTEXT>\r\n<HR>\r\n";
    // An estimate of each record's size, so that appending thousands of records does not grow the
    // buffer over and over.
    page.reserve(results * 160);
    for (int i = 0; i < results; ++i) {
        const QByteArray n = QByteArray::number(i);
        page += "<H1>Result " + n + " about red apples</H1>\r\n<P>A description of result " + n
            + " with a few words more.</P>\r\n<A HREF=\"http://example.com/apples/" + n + "\">\r\n<HR>\r\n";
    }
    return page;
}

// Serves whatever page is current to every request line and closes.
class PageServer final : public QObject
{
public:
    QByteArray page;
    PageServer()
    {
        connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = server.nextPendingConnection()) {
                s->setParent(this);
                connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    // The reply waits for a received chunk that holds a line end, which ends the
                    // request line; the close that follows is what ends an HTTP/0.9 body.
                    if (!s->readAll().contains("\r\n"))
                        return;
                    s->write(page);
                    s->disconnectFromHost();
                });
                // Each connection's socket is freed when it closes, so sockets do not pile up over
                // many iterations.
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
        // No port is given, so the listener takes any free port; setUpWorld reads serverPort()
        // afterwards to write the mirror entry.
        server.listen(QHostAddress::LocalHost);
    }
    QTcpServer server;
};

// Notes the first paint of the grid after it was armed, and when the two pauses ended.
class PaintWatch final : public QObject
{
public:
    bool armed = false;
    bool painted = false;
    // Must point at a started clock before any watched event arrives, because every branch of
    // eventFilter reads it.
    QElapsedTimer *clock = nullptr;
    QObject *flash = nullptr;
    QObject *display = nullptr;
    qint64 paintedAt = 0;
    qint64 flashEndedAt = 0;
    qint64 displayFiredAt = 0;

protected:
    // A timer event on either watched object stamps when that pause ended. A paint counts only
    // while armed, and it disarms at once, so later repaints do not move paintedAt. Returning
    // false lets every event go on to its target.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Timer && watched == flash)
            flashEndedAt = clock->nsecsElapsed();
        else if (event->type() == QEvent::Timer && watched == display)
            displayFiredAt = clock->nsecsElapsed();
        else if (armed && event->type() == QEvent::Paint) {
            painted = true;
            armed = false;
            paintedAt = clock->nsecsElapsed();
        }
        return false;
    }
};

struct World {
    QTemporaryDir dir;
    QString install;
    PageServer server;
    // Declared before program, which is given a pointer to it, so the player is destroyed after
    // the program.
    platform::RecordingSoundPlayer player;
    std::unique_ptr<GadgetProgram> program; // the gadget as the program builds and wires it
    SearchGadget *gadget = nullptr;
    GadgetAssembly *assembly = nullptr;
    PaintWatch watch;
};
World *g_world = nullptr;

void writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(data);
}

void setUpWorld(World &w)
{
    // Both config locations point into the temporary directory, so the program reads only the
    // files written here.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(w.dir.filePath("config")));
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(w.dir.filePath("xdg")));
    w.install = w.dir.filePath("install");
    QDir().mkpath(w.install + "/Searches/results");
    // The single mirror is the loopback server, on the port it was given.
    writeFile(w.install + "/Channels/mirrors.ini",
        "[Mirrors]\r\nSan Francisco=http://127.0.0.1:" + QByteArray::number(w.server.server.serverPort()) + "/wp-bin\r\n");
    // The registry file names the temporary install directory, so the program looks for its
    // Searches and Channels there.
    writeFile(w.dir.filePath("xdg/Marbrook/Nimbra/machine.reg"),
        "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Marbrook\\Nimbra\\Setup]\r\n\"InstallDir\"=\""
            + w.install.toUtf8() + "\"\r\n");
    SearchGadget::Environment env;
    env.twipsPerPixel = 15;
    env.primaryScreen = env.virtualDesktop = QRect(0, 0, 1280, 1024);
    GadgetProgram::Options options;
    options.environment = env;
    options.player = &w.player;
    w.program = std::make_unique<GadgetProgram>(options);
    w.gadget = &w.program->gadget();
    w.assembly = &w.program->assembly();
    w.gadget->show();
    w.gadget->firstActivation();
    // Paint events for the grid's rows arrive at its viewport, so the watch filters the viewport.
    w.assembly->grid().viewport()->installEventFilter(&w.watch);
    w.watch.flash = &w.assembly->run().flashTimer();
    w.watch.display = &w.assembly->run().displayResults();
    w.watch.flash->installEventFilter(&w.watch);
    w.watch.display->installEventFilter(&w.watch);
}

void BM_EnterToGridPainted(benchmark::State &state)
{
    World &w = *g_world;
    const int results = int(state.range(0));
    w.server.page = makePage(results);
    QWidget *word = w.gadget->findChild<QWidget *>(QStringLiteral("word"));
    // Typed once, outside the loop, so every iteration searches the same text.
    QTest::keyClicks(word, QStringLiteral("red apple"));

    QElapsedTimer clock;
    w.watch.clock = &clock;
    qint64 displayStarted = 0;
    // The page is complete when the server closes; the display timer starts there.
    QObject::connect(&w.assembly->transfer(), &HttpTransfer::completed, &w.watch, [&](int socket) {
        if (socket == 0)
            displayStarted = clock.nsecsElapsed();
    });
    double displayMs = 0;
    double totalMs = 0;
    double pausesMs = 0;
    for (auto _ : state) {
        w.watch.painted = false;
        w.watch.armed = false;
        // Arming only when the run ends means that paints during the search, before results exist,
        // are not counted.
        QObject::connect(&w.assembly->run(), &SearchRun::runEnded, &w.watch, [&] { w.watch.armed = true; },
            Qt::SingleShotConnection);
        clock.start();
        QTest::keyClick(word, Qt::Key_Return);
        QElapsedTimer guard;
        guard.start();
        // Each processEvents call waits at most 5 ms. The guard stops a run that never paints
        // after 30 s, and the row check below then reports it.
        while (!w.watch.painted && guard.elapsed() < 30'000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        if (w.assembly->grid().rowCount() != results) {
            state.SkipWithError("results not shown");
            break;
        }
        // The timers' own waits, as they really lasted (coarse timers may end a little early).
        const double flashWait = w.watch.flashEndedAt / 1e6;
        const double displayWait = (w.watch.displayFiredAt - displayStarted) / 1e6;
        const double total = w.watch.paintedAt / 1e6;
        // For example, a paint at 420 ms after a 200 ms flash and a 100 ms display wait adds 120
        // ms. SetIterationTime takes seconds, hence the division by 1e3.
        const double added = total - flashWait - displayWait;
        state.SetIterationTime(added / 1e3);
        totalMs += total;
        pausesMs += flashWait + displayWait;
        displayMs += (w.watch.paintedAt - w.watch.displayFiredAt) / 1e6;
    }
    QObject::disconnect(&w.assembly->transfer(), nullptr, &w.watch, nullptr);
    const double n = double(state.iterations());
    state.counters["enter_to_paint_ms"] = totalMs / n;
    state.counters["display_step_ms"] = displayMs / n; // display timer tick to grid painted
    state.counters["pauses_ms"] = pausesMs / n; // key flash and display timer, nominally 300
}
BENCHMARK(BM_EnterToGridPainted)->Arg(100)->Arg(5000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_ParsePage(benchmark::State &state)
{
    const QByteArray page = makePage(int(state.range(0)));
    for (auto _ : state) {
        ResultsPage parsed = parseResultsPage(page, PageKind::CurrentSearch, false);
        benchmark::DoNotOptimize(parsed);
    }
}
BENCHMARK(BM_ParsePage)->Arg(100)->Arg(5000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Runs without a display unless the caller has chosen a platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    World world;
    setUpWorld(world);
    g_world = &world;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Destroys the program while the server, player and watch are still alive.
    world.program.reset();
    return 0;
}
