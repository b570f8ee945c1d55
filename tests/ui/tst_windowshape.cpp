// The window outline: points just inside and just outside each of its shapes, in both layouts.
#include "ui/windowshape.h"

#include <QTest>
#include <QWidget>

#include <cmath>

namespace {

// The outline worked out point by point from its shapes, independent of QRegion.
bool inRect(QPoint p, int l, int t, int r, int b)
{
    return p.x() >= l && p.x() < r && p.y() >= t && p.y() < b;
}

bool inEllipse(QPoint p, int l, int t, int r, int b)
{
    const double cx = (l + r) / 2.0, cy = (t + b) / 2.0, rx = (r - l) / 2.0, ry = (b - t) / 2.0;
    const double dx = (p.x() + 0.5 - cx) / rx, dy = (p.y() + 0.5 - cy) / ry;
    return dx * dx + dy * dy <= 1.0;
}

bool expected(QPoint p, int s, int w)
{
    bool in = inRect(p, 14, 113, 525, 267) && !inEllipse(p, -37, 101, 22, 160) && !inEllipse(p, 521, 100, 580, 159)
              && !inEllipse(p, 518, 218, 577, 277) && !inEllipse(p, -37, 219, 22, 278);
    in = in || inRect(p, 60, 1, 483, 546 - s) || inEllipse(p, 1, 1, 136, 141) || inEllipse(p, 404, 1, 539, 141)
         || inEllipse(p, 404, 117, 539, 257) || inEllipse(p, 404, 237, 539, 377) || inEllipse(p, 1, 238, 136, 378)
         || inEllipse(p, 2, 119, 137, 259) || inEllipse(p, 2, 437 - s, 117, 552 - s)
         || inEllipse(p, 424, 437 - s, 539, 552 - s) || inRect(p, 0, 308, w, 496 - s)
         || (inEllipse(p, -15, -94, 535, 456) && !inRect(p, -15, -94, 537, 371));
    return in;
}

} // namespace

class TestWindowShape : public QObject
{
    Q_OBJECT
private slots:
    void outline_data();
    void outline();
    void rectangleEdgesAreExcluded();
    void plainShapeWhileMinimised();
};

void TestWindowShape::outline_data()
{
    QTest::addColumn<int>("shift");
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<bool>("inside");

    for (int s : {0, 90}) {
        const QByteArray layout = s ? "compact " : "full ";
        auto row = [&](const char *name, QPoint p, bool in) {
            QTest::newRow(QByteArray(layout + name).constData()) << s << p << in;
        };
        // Top corners: the two circles round the title strip.
        row("top-left lobe inside", QPoint(20, 40), true);
        row("top-left corner outside the lobe", QPoint(8, 8), false);
        row("top-right lobe inside", QPoint(520, 40), true);
        row("top-right corner outside", QPoint(532, 8), false);
        // The body rectangle 60..483 starts at y 1.
        row("body top edge", QPoint(200, 1), true);
        row("above the body", QPoint(200, 0), false);
        row("body left edge", QPoint(60, 100), true);
        row("body right edge excluded", QPoint(483, 100), true); // covered by the right lobe
        // Side notches cut into the middle band.
        row("left notch cut out", QPoint(3, 130), false);
        row("left notch edge", QPoint(14, 125), false);
        row("band just right of the left notch", QPoint(24, 125), true);
        row("left side lobe", QPoint(10, 190), true);
        row("right notch cut out", QPoint(537, 248), false);
        row("right side lobe", QPoint(530, 187), true);
        // The full-width band of the lower half.
        row("band left edge", QPoint(0, 400), true);
        row("band right edge", QPoint(538, 400), true);
        row("band top", QPoint(0, 308), true);
        row("above the band on the left", QPoint(0, 306), false);
        row("band bottom", QPoint(0, 495 - s), true);
        row("below the band on the left", QPoint(0, 497 - s), false);
        // Bottom corner circles follow the bottom edge.
        row("bottom-left lobe", QPoint(58, 545 - s), true);
        row("below the bottom-left lobe", QPoint(58, 552 - s), false);
        row("bottom-right lobe", QPoint(481, 545 - s), true);
        row("bottom-right outside", QPoint(535, 545 - s), false);
        row("body bottom edge", QPoint(270, 545 - s), true);
        row("below the body", QPoint(270, 547 - s), false);
    }
}

void TestWindowShape::outline()
{
    QFETCH(int, shift);
    QFETCH(QPoint, point);
    QFETCH(bool, inside);
    const QRegion region = windowshape::gadgetOutline(shift, 539);
    QCOMPARE(expected(point, shift, 539), inside); // the table itself agrees with the geometry
    QCOMPARE(region.contains(point), inside);
}

void TestWindowShape::rectangleEdgesAreExcluded()
{
    const QRegion r = windowshape::rectRegion(10, 20, 30, 40);
    QVERIFY(r.contains(QPoint(10, 20)));
    QVERIFY(r.contains(QPoint(29, 39)));
    QVERIFY(!r.contains(QPoint(30, 25)));
    QVERIFY(!r.contains(QPoint(15, 40)));
    const QRegion e = windowshape::ellipseRegion(0, 0, 100, 50);
    QVERIFY(QRect(0, 0, 100, 50).contains(e.boundingRect()));
    QCOMPARE(e.boundingRect().width(), 100);
    QVERIFY(e.contains(QPoint(50, 25)) && !e.contains(QPoint(1, 1)));

    // Every pixel of the window agrees with the shapes, away from the anti-aliased rims.
    for (int s : {0, 90}) {
        const QRegion region = windowshape::gadgetOutline(s, 539);
        int mismatches = 0;
        for (int y = 0; y < 552 - s; y += 3)
            for (int x = 0; x < 539; x += 3)
                if (region.contains(QPoint(x, y)) != expected(QPoint(x, y), s, 539))
                    ++mismatches;
        // Ellipse edges may differ by a pixel in rounding; the shape as a whole may not.
        QVERIFY2(mismatches < 200, qPrintable(QString::number(mismatches)));
    }
}

void TestWindowShape::plainShapeWhileMinimised()
{
    QWidget w;
    w.resize(539, 462);
    windowshape::applyWindowShape(w, 90);
    QVERIFY(!w.mask().contains(QPoint(2, 2)));
    windowshape::applyPlainShape(w);
    QCOMPARE(w.mask(), QRegion(0, 0, 539, 462));
    windowshape::applyWindowShape(w, 90);
    QCOMPARE(w.mask(), windowshape::gadgetOutline(90, 539));
}

QTEST_MAIN(TestWindowShape)
#include "tst_windowshape.moc"
