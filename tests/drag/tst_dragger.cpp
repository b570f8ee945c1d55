// Dragging a title-less window by its top strip, driven with real mouse events offscreen.
#include "ui/drag/windowdragger.h"

#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QTest>
#include <QWidget>

namespace {

const QPoint kStart(100, 80);
const QSize kWindowSize(539, 552);

enum class PressKind { Single, SecondOfDouble };

// A frameless window with the strip over its top 33 pixels, as the gadget has it.
struct DragFixture {
    QWidget window { nullptr, Qt::FramelessWindowHint };
    QLabel *strip = new QLabel(&window);
    int moves = 0;
    drag::WindowDragger *dragger = new drag::WindowDragger(strip, [this] { ++moves; });

    DragFixture()
    {
        strip->setObjectName(QStringLiteral("Image2"));
        strip->setGeometry(0, 0, 543, 33);
        window.resize(kWindowSize);
        window.move(kStart);
        window.show();
    }

    QPoint globalOf(QPoint stripPoint) const { return strip->mapToGlobal(stripPoint); }
};

} // namespace

Q_DECLARE_METATYPE(PressKind)

class TestWindowDragger : public QObject
{
    Q_OBJECT
private slots:
    void movesByThePointersDelta_data();
    void movesByThePointersDelta();
    void clickWithoutMovementMovesNothing_data();
    void clickWithoutMovementMovesNothing();
    void onlyTheWatchedButtonDrags_data();
    void onlyTheWatchedButtonDrags();
    void releaseLostElsewhereStillEndsTheDrag();
    void hidingTheStripCancelsTheDrag();
    void outlineIsADottedFrameThatTakesNoInput();
};

void TestWindowDragger::movesByThePointersDelta_data()
{
    QTest::addColumn<PressKind>("press");
    QTest::addColumn<QPoint>("grab");
    QTest::addColumn<QList<QPoint>>("path");

    QTest::newRow("right and down") << PressKind::Single << QPoint(10, 10)
                                    << QList<QPoint> { { 14, 12 }, { 80, 40 }, { 150, 60 } };
    QTest::newRow("left and up, pointer leaves strip and window")
        << PressKind::Single << QPoint(300, 20) << QList<QPoint> { { 200, -10 }, { -50, -70 } };
    QTest::newRow("out and back: only the end counts")
        << PressKind::Single << QPoint(5, 5) << QList<QPoint> { { 400, 300 }, { 6, 5 } };
    QTest::newRow("second press of a double-click drags too")
        << PressKind::SecondOfDouble << QPoint(30, 15) << QList<QPoint> { { 60, 45 } };
}

void TestWindowDragger::movesByThePointersDelta()
{
    QFETCH(PressKind, press);
    QFETCH(QPoint, grab);
    QFETCH(QList<QPoint>, path);

    DragFixture f;
    if (press == PressKind::SecondOfDouble) {
        QTest::mouseClick(f.strip, Qt::LeftButton, {}, grab);
        QTest::mouseDClick(f.strip, Qt::LeftButton, {}, grab);
    } else {
        QTest::mousePress(f.strip, Qt::LeftButton, {}, grab);
    }
    QVERIFY(f.dragger->isDragging());
    QWidget *outline = f.dragger->outline();
    QVERIFY(outline);
    QVERIFY(outline->isVisible());
    QCOMPARE(outline->geometry(), QRect(kStart, kWindowSize));

    for (const QPoint &p : path) {
        QTest::mouseMove(f.strip, p);
        const QPoint delta = p - grab;
        // The outline follows; the window waits for the release.
        QVERIFY(outline->isVisible());
        QCOMPARE(outline->geometry(), QRect(kStart + delta, kWindowSize));
        QCOMPARE(f.window.pos(), kStart);
        QCOMPARE(f.moves, 0);
    }

    QTest::mouseRelease(f.strip, Qt::LeftButton, {}, path.last());
    QCOMPARE(f.window.pos(), kStart + (path.last() - grab));
    QCOMPARE(f.window.size(), kWindowSize);
    QVERIFY(!outline->isVisible());
    QVERIFY(!f.dragger->isDragging());
    QCOMPARE(f.moves, 1);
}

void TestWindowDragger::clickWithoutMovementMovesNothing_data()
{
    QTest::addColumn<QList<QPoint>>("path");
    QTest::newRow("press and release") << QList<QPoint> {};
    QTest::newRow("away and back to the press point") << QList<QPoint> { { 90, 70 }, { 12, 8 } };
}

void TestWindowDragger::clickWithoutMovementMovesNothing()
{
    QFETCH(QList<QPoint>, path);
    const QPoint grab(12, 8);

    DragFixture f;
    QTest::mousePress(f.strip, Qt::LeftButton, {}, grab);
    for (const QPoint &p : path)
        QTest::mouseMove(f.strip, p);
    QTest::mouseRelease(f.strip, Qt::LeftButton, {}, grab);

    QCOMPARE(f.window.pos(), kStart);
    QVERIFY(f.dragger->outline());
    QVERIFY(!f.dragger->outline()->isVisible());
    QCOMPARE(f.moves, 0);
}

void TestWindowDragger::onlyTheWatchedButtonDrags_data()
{
    QTest::addColumn<Qt::MouseButton>("watched");
    QTest::addColumn<Qt::MouseButton>("pressed");
    QTest::addColumn<bool>("drags");

    QTest::newRow("primary button drags") << Qt::LeftButton << Qt::LeftButton << true;
    QTest::newRow("right button of a right-handed mouse") << Qt::LeftButton << Qt::RightButton << false;
    QTest::newRow("middle button") << Qt::LeftButton << Qt::MiddleButton << false;
    QTest::newRow("watching the right button: it drags") << Qt::RightButton << Qt::RightButton << true;
    QTest::newRow("watching the right button: left does not") << Qt::RightButton << Qt::LeftButton << false;
}

void TestWindowDragger::onlyTheWatchedButtonDrags()
{
    QFETCH(Qt::MouseButton, watched);
    QFETCH(Qt::MouseButton, pressed);
    QFETCH(bool, drags);
    const QPoint grab(20, 10);
    const QPoint end(120, 90);

    DragFixture f;
    QCOMPARE(f.dragger->watchedButton(), Qt::LeftButton);
    f.dragger->setWatchedButton(watched);
    QTest::mousePress(f.strip, pressed, {}, grab);
    QCOMPARE(f.dragger->isDragging(), drags);
    QTest::mouseMove(f.strip, end);
    QCOMPARE(f.dragger->outline() && f.dragger->outline()->isVisible(), drags);
    QTest::mouseRelease(f.strip, pressed, {}, end);

    QCOMPARE(f.window.pos(), drags ? kStart + (end - grab) : kStart);
    QCOMPARE(f.moves, drags ? 1 : 0);
    QVERIFY(!f.dragger->outline() || !f.dragger->outline()->isVisible());
}

void TestWindowDragger::releaseLostElsewhereStillEndsTheDrag()
{
    DragFixture f;
    QTest::mousePress(f.strip, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseMove(f.strip, QPoint(50, 30));

    // The next move arrives with the button already up: the release went to someone else.
    const QPoint at(70, 40);
    QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(f.globalOf(at)), Qt::NoButton, Qt::NoButton,
        Qt::NoModifier, QPointingDevice::primaryPointingDevice());
    QApplication::sendEvent(f.strip, &move);

    QVERIFY(!f.dragger->isDragging());
    QVERIFY(!f.dragger->outline()->isVisible());
    QVERIFY(!f.strip->hasMouseTracking());
    QCOMPARE(f.window.pos(), kStart + QPoint(60, 30));
    QCOMPARE(f.moves, 1);

    // Later moves over the strip are ordinary hover again.
    QTest::mouseMove(f.strip, QPoint(200, 10));
    QCOMPARE(f.window.pos(), kStart + QPoint(60, 30));
    QCOMPARE(f.moves, 1);
}

void TestWindowDragger::hidingTheStripCancelsTheDrag()
{
    DragFixture f;
    QTest::mousePress(f.strip, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseMove(f.strip, QPoint(90, 50));
    f.window.hide();

    QVERIFY(!f.dragger->isDragging());
    QVERIFY(!f.dragger->outline()->isVisible());
    QTest::mouseRelease(f.strip, Qt::LeftButton, {}, QPoint(90, 50));
    QCOMPARE(f.window.pos(), kStart);
    QCOMPARE(f.moves, 0);
}

void TestWindowDragger::outlineIsADottedFrameThatTakesNoInput()
{
    DragFixture f;
    QTest::mousePress(f.strip, Qt::LeftButton, {}, QPoint(10, 10));
    QWidget *outline = f.dragger->outline();
    QVERIFY(outline);

    QVERIFY(outline->isWindow());
    QVERIFY(outline->windowFlags().testFlag(Qt::FramelessWindowHint));
    QVERIFY(outline->windowFlags().testFlag(Qt::WindowTransparentForInput));
    QVERIFY(outline->testAttribute(Qt::WA_TranslucentBackground));
    QVERIFY(!outline->isActiveWindow());

    QImage image(outline->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    outline->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    const int w = image.width();
    const int h = image.height();
    // Dots along every edge: dark and light pixels alternate, so it shows on any background.
    const QList<QPair<QPoint, QPoint>> neighbours = {
        { QPoint(w / 2, 0), QPoint(w / 2 + 1, 0) }, // top
        { QPoint(w / 2, h - 1), QPoint(w / 2 + 1, h - 1) }, // bottom
        { QPoint(0, h / 2), QPoint(0, h / 2 + 1) }, // left
        { QPoint(w - 1, h / 2), QPoint(w - 1, h / 2 + 1) }, // right
    };
    for (const auto &[a, b] : neighbours) {
        QCOMPARE(qAlpha(image.pixel(a)), 255);
        QCOMPARE(qAlpha(image.pixel(b)), 255);
        QVERIFY(qGray(image.pixel(a)) != qGray(image.pixel(b)));
    }
    // Nothing inside: the desktop and the window show through.
    for (const QPoint &p : { QPoint(1, 1), QPoint(w / 2, h / 2), QPoint(w - 2, h - 2) })
        QCOMPARE(qAlpha(image.pixel(p)), 0);
    QCOMPARE(outline->mask(),
        QRegion(outline->rect()).subtracted(QRegion(outline->rect().adjusted(1, 1, -1, -1))));

    QTest::mouseRelease(f.strip, Qt::LeftButton, {}, QPoint(10, 10));
}

QTEST_MAIN(TestWindowDragger)
#include "tst_dragger.moc"
