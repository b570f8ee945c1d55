// Where a dragged window and its outline go for a grab point and a pointer position.
#include "ui/drag/draggeometry.h"

#include <QTest>

// Checks drag::draggedPosition and drag::outlineRect against one table of window, grab, pointer
// and expected positions.
class TestDragGeometry : public QObject
{
    Q_OBJECT
private slots:
    void followsThePointer_data();
    void followsThePointer();
};

// Every expected value is windowPos plus the pointer's move from the grab point: in the second row
// (100,80) + ((160,45) − (20,10)) = (240,115).
void TestDragGeometry::followsThePointer_data()
{
    QTest::addColumn<QPoint>("windowPos");
    QTest::addColumn<QPoint>("grab");
    QTest::addColumn<QPoint>("pointer");
    QTest::addColumn<QPoint>("expected");

    QTest::newRow("pointer still: the window stays")
        << QPoint(100, 80) << QPoint(20, 10) << QPoint(20, 10) << QPoint(100, 80);
    QTest::newRow("right and down by the pointer's delta")
        << QPoint(100, 80) << QPoint(20, 10) << QPoint(160, 45) << QPoint(240, 115);
    QTest::newRow("left and up, pointer outside the window")
        << QPoint(300, 200) << QPoint(500, 30) << QPoint(-40, -60) << QPoint(-240, 110);
    QTest::newRow("grab point far from the origin keeps its offset")
        << QPoint(0, 0) << QPoint(538, 32) << QPoint(540, 33) << QPoint(2, 1);
    // Results may go negative, as in (5,5) + ((0,0) − (10,10)) = (−5,−5); nothing clamps them to
    // the screen.
    QTest::newRow("past the screen's origin")
        << QPoint(5, 5) << QPoint(10, 10) << QPoint(0, 0) << QPoint(-5, -5);
}

void TestDragGeometry::followsThePointer()
{
    QFETCH(QPoint, windowPos);
    QFETCH(QPoint, grab);
    QFETCH(QPoint, pointer);
    QFETCH(QPoint, expected);

    QCOMPARE(drag::draggedPosition(windowPos, grab, pointer), expected);

    // The outline is the window's frame at the same place, its size unchanged.
    const QRect frame(windowPos, QSize(539, 552));
    // Only the top-left may change, so the expected rect keeps the frame's size.
    QCOMPARE(drag::outlineRect(frame, grab, pointer), QRect(expected, QSize(539, 552)));
}

// No QApplication is created, because only plain geometry values are compared.
QTEST_APPLESS_MAIN(TestDragGeometry)
#include "tst_geometry.moc"
