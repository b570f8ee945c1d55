// The real program on a Wayland desktop with a pointer: Weston shows its output in a window of the
// test's Xvfb, xdotool moves and presses the X pointer, which is the compositor's seat. The gadget
// shows cut to its outline, searches for another start of the program, and a press on its drag
// strip lets the compositor move it.
#include "support/gadgetprocess.h"
#include "support/gadgettestenv.h"
#include "support/loopbackserver.h"
#include "support/westonsession.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <optional>

namespace {

constexpr int kPanelHeight = 40; // the desktop shell's panel along the top of the output

bool run(const QString &program, const QStringList &arguments)
{
    QProcess p;
    p.start(program, arguments);
    return p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// The X screen, where Weston's output window lies at 0, 0.
QImage screenshot(const QString &path)
{
    if (!run(QStringLiteral("import"), { QStringLiteral("-window"), QStringLiteral("root"), path }))
        return {};
    return QImage(path).convertToFormat(QImage::Format_RGB32);
}

// The part of the output where two shots differ, below the panel (its clock may tick).
QRect changedArea(const QImage &a, const QImage &b, const QRect &output)
{
    int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;
    for (int y = output.top() + kPanelHeight; y <= output.bottom(); ++y) {
        for (int x = output.left(); x <= output.right(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y)) {
                left = qMin(left, x);
                right = qMax(right, x);
                top = qMin(top, y);
                bottom = qMax(bottom, y);
            }
        }
    }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// How much of what changed between two shots a move by d explains: the window's pixels now at
// p came from p - d, and those it left at p went to p + d.
double explainedByMove(const QImage &before, const QImage &after, const QRect &output, QPoint d)
{
    qint64 changed = 0, explained = 0;
    for (int y = output.top() + kPanelHeight; y <= output.bottom(); y += 2) {
        for (int x = output.left(); x <= output.right(); x += 2) {
            const QPoint p(x, y);
            if (before.pixel(p) == after.pixel(p))
                continue;
            ++changed;
            const QPoint from = p - d, to = p + d;
            if ((output.contains(from) && after.pixel(p) == before.pixel(from))
                || (output.contains(to) && before.pixel(p) == after.pixel(to)))
                ++explained;
        }
    }
    return changed > 0 ? double(explained) / double(changed) : 0.0;
}

// Where the compositor last told a client the pointer is, in that client's surface: the last
// wl_pointer enter or motion in Weston's protocol log.
std::optional<QPointF> lastPointerPosition(const QByteArray &protocolLog)
{
    static const QRegularExpression event(QStringLiteral(
        R"(ev wl_pointer@\d+\.(?:enter\(\d+, wl_surface@\d+, |motion\(\d+, )(-?[0-9.]+), (-?[0-9.]+)\))"));
    std::optional<QPointF> last;
    for (auto it = event.globalMatch(QString::fromLatin1(protocolLog)); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        last = QPointF(m.captured(1).toDouble(), m.captured(2).toDouble());
    }
    return last;
}

// The pointer's and the window's protocol messages in Weston's log, to say where a press went.
QByteArray pointerTrace(const QByteArray &protocolLog)
{
    QByteArrayList lines;
    for (const QByteArray &line : protocolLog.split('\n')) {
        if (line.contains("wl_pointer@") || line.contains("xdg_toplevel@"))
            lines << line;
    }
    return lines.mid(qMax(0, lines.size() - 40)).join('\n');
}

} // namespace

class TestWaylandDesktop : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void showSearchAndDrag();

private:
    std::unique_ptr<WestonSession> m_weston;
    QTemporaryDir m_shots;
};

void TestWaylandDesktop::initTestCase()
{
    for (const char *tool : { "xdotool", "import" }) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            QSKIP(qPrintable(QStringLiteral("%1 is not installed").arg(QLatin1String(tool))));
    }
    // Its log records every protocol message: where the pointer's events went, when a press is lost.
    m_weston = std::make_unique<WestonSession>(
        WestonSession::Backend::X11, QByteArrayList { "--logger-scopes=log,proto" });
    if (!m_weston->started())
        QSKIP(qPrintable(QStringLiteral("Weston cannot start on this machine: %1")
                             .arg(QString::fromLocal8Bit(m_weston->reason()))));
    QVERIFY(m_shots.isValid());
}

void TestWaylandDesktop::showSearchAndDrag()
{
    const QRect output(0, 0, 1100, 760);
    const QString shots = qEnvironmentVariable("TRAWLIX_SAVE_SHOTS", m_shots.path());
    int shotNumber = 0;
    auto shoot = [&] { return screenshot(QStringLiteral("%1/shot%2.png").arg(shots).arg(++shotNumber)); };

    // The pointer rests in a corner, the same in every shot but while it drags.
    const QString xdotool = QStringLiteral("xdotool");
    const QStringList park { QStringLiteral("mousemove"), QStringLiteral("1090"), QStringLiteral("750") };
    QVERIFY(run(xdotool, park));
    // The desktop without the gadget: wait until the shell has drawn it and it stays.
    QImage empty;
    QVERIFY(QTest::qWaitFor(
        [&] {
            const QImage shot = shoot();
            const bool steady = !shot.isNull() && !empty.isNull()
                && changedArea(empty, shot, output).isEmpty() && qGray(shot.pixel(550, 400)) > 20;
            empty = shot;
            return steady;
        },
        20000));

    GadgetTestEnv user;
    LoopbackServer server;
    QVERIFY(server.listen());
    user.setMirrorPort(server.port());
    auto fixture = [](const char *name) {
        QFile f(QStringLiteral(TRAWLIX_TEST_DATA "/") + QLatin1String(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    QByteArray page = fixture("app/results.htm");
    const QByteArray ad = fixture("grid/ad.gif");
    QVERIFY(!page.isEmpty() && !ad.isEmpty());
    page.replace("@PORT@", QByteArray::number(server.port()));
    server.respond = [page, ad](const QByteArray &line) -> LoopbackServer::Reply {
        if (line.startsWith("GET /ads/"))
            return { ad };
        return { page };
    };
    QProcessEnvironment env = m_weston->clientEnvironment(QProcessEnvironment::systemEnvironment());
    env.insert(QStringLiteral("XDG_DATA_HOME"), user.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("trawlix.*.info=true"));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));

    GadgetProcess gadget(env);
    gadget.process.start();
    QVERIFY2(gadget.waitFor("main window shown"), gadget.log.constData());

    // On the screen: the window's pixels are the outline's bounding box, 539 x 552.
    QImage shown;
    QRect at;
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     shown = shoot();
                     at = changedArea(empty, shown, output);
                     return at.width() >= 530 && at.height() >= 540;
                 },
                 20000),
        qPrintable(QStringLiteral("changed area %1,%2 %3x%4")
                       .arg(at.x())
                       .arg(at.y())
                       .arg(at.width())
                       .arg(at.height())));
    QVERIFY2(qAbs(at.width() - 539) <= 2 && qAbs(at.height() - 552) <= 3,
        qPrintable(QStringLiteral("%1 x %2").arg(at.width()).arg(at.height())));
    // Cut to the outline: at the corners of its box the desktop shows through.
    for (const QPoint corner : { QPoint(3, 3), QPoint(535, 3), QPoint(3, 548), QPoint(535, 548) })
        QCOMPARE(shown.pixel(at.topLeft() + corner), empty.pixel(at.topLeft() + corner));
    for (const QPoint inside : { QPoint(270, 20), QPoint(270, 300), QPoint(270, 540) })
        QVERIFY(shown.pixel(at.topLeft() + inside) != empty.pixel(at.topLeft() + inside));

    // A search asked for by another start of the program, against the loopback server.
    QSignalSpy requests(&server, &LoopbackServer::requestReceived);
    GadgetProcess second(
        env, { QStringLiteral("--type"), QStringLiteral("software"), QStringLiteral("image editor") });
    second.process.start();
    const int secondExit = second.finish();
    QVERIFY2(secondExit == 0,
        qPrintable(
            QStringLiteral("exit code %1: %2").arg(secondExit).arg(QString::fromLocal8Bit(second.log))));
    QVERIFY(requests.wait(30000));
    QCOMPARE(requests.at(0).at(0).toByteArray(),
        QByteArray("GET /wp-bin/search?t=s&sp=MS-Windows95&s=image+editor\r\n"));
    // The results come up in the window, the advertisement is fetched, and the window settles.
    QVERIFY(QTest::qWaitFor([&] { return server.requests.size() >= 2; }, 20000));
    QCOMPARE(server.requests.at(1), QByteArray("GET /ads/ad.gif\r\n"));
    QImage listed;
    QVERIFY(QTest::qWaitFor(
        [&] {
            const QImage shot = shoot();
            const QPoint grid = at.topLeft() + QPoint(200, 260);
            const bool settled = !shot.isNull() && !listed.isNull() && shot == listed
                && shot.pixel(grid) != shown.pixel(grid);
            listed = shot;
            return settled;
        },
        20000));
    if (!qEnvironmentVariableIsEmpty("TRAWLIX_SAVE_SHOTS"))
        listed.copy(at.adjusted(-40, -40, 40, 40)).save(shots + QStringLiteral("/trawlix-wayland.png"));

    // A press on the drag strip hands the move to the compositor, which moves the window with
    // the pointer until the button goes up. The window is still where it first showed.
    QCOMPARE(changedArea(empty, listed, output).topLeft(), at.topLeft());
    const QPoint onStrip(180, 14);
    const QPoint grab = at.topLeft() + onStrip;
    const QPoint d(at.x() > 300 ? -200 : 200, at.y() > 150 ? -80 : 80);
    // The pointer comes onto the strip beside the grab point, then onto it. Weston's X11 backend
    // follows the X pointer by the events of its window; the press waits until the compositor has
    // told the program that the pointer is at the grab point, so that it goes to the window there.
    const qint64 protocolFrom = m_weston->logSize();
    for (const QPoint p : { grab - QPoint(8, 0), grab })
        QVERIFY(
            run(xdotool, { QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y()) }));
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     const std::optional<QPointF> p = lastPointerPosition(m_weston->log(protocolFrom));
                     return p && (*p - QPointF(onStrip)).manhattanLength() <= 2;
                 },
                 20000),
        qPrintable(QStringLiteral("the compositor did not report the pointer at %1,%2 of the window:\n%3")
                       .arg(onStrip.x())
                       .arg(onStrip.y())
                       .arg(QString::fromLatin1(pointerTrace(m_weston->log(protocolFrom))))));
    QVERIFY(run(xdotool, { QStringLiteral("mousedown"), QStringLiteral("1") }));
    QVERIFY2(gadget.waitFor("window move handed to the compositor"),
        QByteArray(gadget.log + "\nWeston, pointer and window:\n" + pointerTrace(m_weston->log(protocolFrom)))
            .constData());
    for (int step = 1; step <= 10; ++step) {
        const QPoint p = grab + d * step / 10;
        QVERIFY(
            run(xdotool, { QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y()) }));
    }
    QVERIFY(run(xdotool, { QStringLiteral("mouseup"), QStringLiteral("1") }));
    QVERIFY(run(xdotool, park));

    double explained = 0;
    QImage moved;
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     moved = shoot();
                     explained = explainedByMove(listed, moved, output, d);
                     return explained > 0.95;
                 },
                 20000),
        qPrintable(QStringLiteral("a move by %1,%2 explains %3 of the change")
                       .arg(d.x())
                       .arg(d.y())
                       .arg(explained)));
    QCOMPARE(changedArea(empty, moved, output).topLeft(), at.topLeft() + d);
    QCOMPARE(gadget.process.state(), QProcess::Running);

    // One request per press, and no message logged over and over.
    QCOMPARE(gadget.log.count("window move handed to the compositor"), 1);
    QHash<QByteArray, int> lines;
    for (const QByteArray &line : gadget.log.split('\n'))
        QVERIFY2(++lines[line] < 5 || line.trimmed().isEmpty(), line.constData());
}

QTEST_MAIN(TestWaylandDesktop)
#include "tst_app_waylanddesktop.moc"
