// The gadget as a native Wayland client of a headless Weston of the test's own: it shows with its
// outline, searches, hands its drags to the compositor and leaves stored positions alone.
#include "app/desktoplinks.h"
#include "app/gadgetassembly.h"
#include "app/searchgadget.h"
#include "results/grid/resultsgrid.h"
#include "search/httptransfer.h"
#include "search/searchrun.h"
#include "settings/moxabelregistry.h"
#include "support/gadgetharness.h"
#include "support/westonsession.h"
#include "ui/buttons.h"
#include "ui/drag/windowdragger.h"
#include "ui/form/formcontrols.h"
#include "ui/imagebutton.h"
#include "ui/windowshape.h"

#include <QApplication>
#include <QHash>
#include <QMutex>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>
#include <memory>

namespace {

// Every message the program logs while the test runs, to catch one that repeats without end.
QMutex gLogLock;
QStringList gLog;
QtMessageHandler gPreviousHandler = nullptr;

void recordMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    {
        QMutexLocker lock(&gLogLock);
        gLog << text;
    }
    if (gPreviousHandler)
        gPreviousHandler(type, context, text);
}

// The message logged most often since from, with its count.
std::pair<QString, int> mostRepeated(int from)
{
    QMutexLocker lock(&gLogLock);
    QHash<QString, int> counts;
    std::pair<QString, int> top { QString(), 0 };
    for (int i = from; i < gLog.size(); ++i) {
        const int n = ++counts[gLog.at(i)];
        if (n > top.second)
            top = { gLog.at(i), n };
    }
    return top;
}

int logSize()
{
    QMutexLocker lock(&gLogLock);
    return int(gLog.size());
}

WestonSession *gWeston = nullptr;

} // namespace

class TestWayland : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void showsWithItsOutline();
    void dragGoesToTheCompositorThenSearch();
    void storedPositionIsLeftAlone_data();
    void storedPositionIsLeftAlone();

private:
    drag::WindowDragger *dragger();
    std::unique_ptr<GadgetHarness> m_h;
};

void TestWayland::initTestCase()
{
    if (!gWeston || !gWeston->started())
        QSKIP(qPrintable(QStringLiteral("Weston cannot start on this machine: %1")
                             .arg(QString::fromLocal8Bit(gWeston ? gWeston->reason() : QByteArray()))));
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("wayland"));
}

void TestWayland::init()
{
    m_h = std::make_unique<GadgetHarness>();
}

void TestWayland::cleanup()
{
    m_h.reset();
}

drag::WindowDragger *TestWayland::dragger()
{
    QWidget *strip = m_h->child(QStringLiteral("Image2"));
    return strip ? strip->findChild<drag::WindowDragger *>() : nullptr;
}

void TestWayland::showsWithItsOutline()
{
    m_h->start();
    SearchGadget &g = m_h->gadget();
    QVERIFY(g.windowHandle());
    // Exposed: the compositor configured the surface and the first frame went to it.
    QTRY_VERIFY_WITH_TIMEOUT(g.windowHandle()->isExposed(), 10000);
    QCOMPARE(g.size(), QSize(539, 552));

    // Input goes only inside the outline, and the pixels outside it are see-through: a Wayland
    // mask limits input alone.
    const QRegion outline = windowshape::gadgetOutline(0, 539);
    QCOMPARE(g.mask(), outline);
    QCOMPARE(g.windowHandle()->mask(), outline);
    QVERIFY(g.testAttribute(Qt::WA_TranslucentBackground));
    QVERIFY(g.windowHandle()->requestedFormat().hasAlpha());
    const QImage shot = g.grab().toImage();
    for (const QPoint outside : { QPoint(2, 2), QPoint(536, 2), QPoint(3, 549), QPoint(535, 549) }) {
        QVERIFY(!outline.contains(outside));
        QCOMPARE(qAlpha(shot.pixel(outside)), 0);
    }
    for (const QPoint inside : { QPoint(270, 20), QPoint(70, 70), QPoint(270, 540) }) {
        QVERIFY(outline.contains(inside));
        QCOMPARE(qAlpha(shot.pixel(inside)), 255);
    }
}

void TestWayland::dragGoesToTheCompositorThenSearch()
{
    m_h->start();
    SearchGadget &g = m_h->gadget();
    QTRY_VERIFY_WITH_TIMEOUT(g.windowHandle()->isExposed(), 10000);
    const int logFrom = logSize();

    drag::WindowDragger *d = dragger();
    QVERIFY(d);
    QSignalSpy asked(d, &drag::WindowDragger::systemMoveRequested);
    QWidget *strip = m_h->child(QStringLiteral("Image2"));
    const QPoint before = g.pos();
    QTest::mousePress(strip, Qt::LeftButton, {}, QPoint(150, 12));
    // One request per press. A headless compositor has no seat, so the request is refused (the
    // move itself is proven with a pointer in tst_app_waylanddesktop); the program neither moves
    // the window itself nor shows an outline.
    QCOMPARE(asked.count(), 1);
    QVERIFY(!d->isDragging());
    QVERIFY(!d->outline());
    QTest::mouseMove(strip, QPoint(250, 60));
    QTest::mouseRelease(strip, Qt::LeftButton, {}, QPoint(250, 60));
    QCOMPARE(asked.count(), 1);
    QCOMPARE(g.pos(), before);
    QVERIFY(!d->outline());

    // The window goes on working: a whole search against the loopback server.
    m_h->servePage(GadgetHarness::fixture(QStringLiteral("app/results.htm")));
    QSignalSpy transfers(&m_h->assembly().transfer(), &HttpTransfer::completed);
    // Typed text goes through the compositor's text input, which needs a seat a headless
    // compositor does not have: the words are put in place and Start is clicked.
    auto *word = m_h->child<form::FormField>(QStringLiteral("word"));
    QVERIFY(word);
    word->setText(QStringLiteral("red apple"));
    QSignalSpy ended(&m_h->assembly().run(), &SearchRun::runEnded);
    QTest::mouseClick(g.buttons().button(GadgetButtons::Start), Qt::LeftButton, {}, QPoint(30, 20));
    QVERIFY(ended.wait(10000));
    QTRY_COMPARE_WITH_TIMEOUT(transfers.count(), 2, 10000);
    ResultsGrid &grid = m_h->assembly().grid();
    QCOMPARE(grid.rowCount(), 4);
    QCOMPARE(grid.results().text(1), QStringLiteral("Red apples\rAll about red apples."));
    QVERIFY(!grid.results().adPicture(0).isNull());
    QVERIFY(grid.isVisible());
    QVERIFY(g.windowHandle()->isExposed());

    // Nothing logged over and over (a refused move must not turn into a stream of warnings).
    const auto [text, count] = mostRepeated(logFrom);
    QVERIFY2(count < 5, qPrintable(QStringLiteral("logged %1 times: %2").arg(count).arg(text)));
}

void TestWayland::storedPositionIsLeftAlone_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QPoint>("expected"); // (-1, -1): no position at all
    QTest::newRow("first start: no made-up position is written") << QByteArray() << QPoint(-1, -1);
    QTest::newRow("a position stored on X11 stays for the next X11 session")
        << QByteArray("\"(searchGadgetX)\"=dword:000005dc\r\n\"(searchGadgetY)\"=dword:00000bb8\r\n")
        << QPoint(1500, 3000);
}

void TestWayland::storedPositionIsLeftAlone()
{
    QFETCH(QByteArray, stored);
    QFETCH(QPoint, expected);
    if (!stored.isEmpty())
        m_h->env().setUserValues("Locations", stored);
    m_h->start();
    SearchGadget &g = m_h->gadget();
    QTRY_VERIFY_WITH_TIMEOUT(g.windowHandle()->isExposed(), 10000);
    QSignalSpy exited(&g, &SearchGadget::exitRequested);
    g.exitGadget();
    QCOMPARE(exited.count(), 1);

    MoxabelRegistry reg;
    qint32 x = -1, y = -1;
    const bool hasX = reg.ReadLong(QStringLiteral("Locations"), QStringLiteral("searchGadgetX"), x) == 0;
    const bool hasY = reg.ReadLong(QStringLiteral("Locations"), QStringLiteral("searchGadgetY"), y) == 0;
    if (expected == QPoint(-1, -1)) {
        QVERIFY2(!hasX && !hasY, qPrintable(QStringLiteral("stored %1, %2").arg(x).arg(y)));
    } else {
        QVERIFY(hasX && hasY);
        QCOMPARE(QPoint(x, y), expected);
    }
}

int main(int argc, char **argv)
{
    // The compositor comes first: the application picks its platform when it is made.
    WestonSession weston;
    gWeston = &weston;
    if (weston.started())
        weston.exportForQt();
    else
        qputenv("QT_QPA_PLATFORM", "offscreen");
    gPreviousHandler = qInstallMessageHandler(recordMessage);
    int result = 0;
    {
        QApplication app(argc, argv);
        TestWayland test;
        result = QTest::qExec(&test, argc, argv);
    }
    qInstallMessageHandler(gPreviousHandler);
    weston.stop();
    return result;
}

#include "tst_app_wayland.moc"
