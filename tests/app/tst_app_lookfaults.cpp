// How the assembled gadget looks where a user reads it: the start hint, the footer under the
// control plate and the about box.
#include "app/gadgetmenu.h"
#include "app/searchgadget.h"
#include "platform/programinfo.h"
#include "support/gadgetharness.h"
#include "ui/artwork.h"
#include "ui/tipline.h"

#include <QAction>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTest>

namespace {

// Pixels whose green is over threshold: the letters of a green text on a dark screen.
QList<bool> greenInk(const QImage &image, int threshold)
{
    QList<bool> ink;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            ink << (qGreen(image.pixel(x, y)) > threshold);
    }
    return ink;
}

} // namespace

class TestLookFaults : public QObject
{
    Q_OBJECT
private slots:
    void startHintIsInTheTipsFont();
    void footerClearsTheControlPlate();
    void aboutBoxHasTheWindowsLook();
};

// The hint on the empty results screen is set in the face and size of the tip line's texts.
void TestLookFaults::startHintIsInTheTipsFont()
{
    GadgetHarness h;
    h.start();
    const QString hint = QStringLiteral("pick a search type, fill in the fields, press Start");
    const QRect area(artwork::kResultsArea.left(), 300, artwork::kResultsArea.width(), 16);
    const QImage shown = h.gadget().grab(area).toImage().convertToFormat(QImage::Format_RGB32);

    QImage expected(area.size(), QImage::Format_RGB32);
    expected.fill(Qt::black);
    QPainter p(&expected);
    p.setFont(h.gadget().tips().tipText()->font());
    p.setPen(QColor(0, 120, 30));
    p.drawText(QRect(QPoint(0, 0), area.size()), Qt::AlignHCenter, hint);
    p.end();

    const QList<bool> shownInk = greenInk(shown, 60);
    const QList<bool> expectedInk = greenInk(expected, 60);
    int ink = 0;
    int differing = 0;
    for (qsizetype i = 0; i < shownInk.size(); ++i) {
        ink += expectedInk.at(i) ? 1 : 0;
        differing += shownInk.at(i) != expectedInk.at(i) ? 1 : 0;
    }
    QVERIFY(ink > 50);
    QVERIFY2(
        differing * 10 <= ink, qPrintable(QStringLiteral("%1 of %2 pixels differ").arg(differing).arg(ink)));
}

// The words under the control plate keep dark rows between them and the plate's frame, and stay
// inside the window's outline.
void TestLookFaults::footerClearsTheControlPlate()
{
    GadgetHarness h;
    h.start();
    const QColor words(118, 132, 156);
    const QRect below(artwork::kFooterText.left(), artwork::kControlPlate.top(), artwork::kFooterText.width(),
        h.gadget().height() - artwork::kControlPlate.top());
    const QImage shown = h.gadget().grab(below).toImage().convertToFormat(QImage::Format_RGB32);
    int first = -1;
    int last = -1;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            const QColor c = shown.pixelColor(x, y);
            const bool letter = qAbs(c.red() - words.red()) < 12 && qAbs(c.green() - words.green()) < 12
                && qAbs(c.blue() - words.blue()) < 12;
            if (letter && y + below.top() > artwork::kControlPlate.top() + 40) {
                first = first < 0 ? y : first;
                last = y;
            }
        }
    }
    QVERIFY(first >= 0);
    QVERIFY2(first + below.top() > artwork::kControlPlate.bottom() + 2,
        qPrintable(QStringLiteral("the words start at row %1").arg(first + below.top())));
    QVERIFY(h.gadget().mask().isEmpty()
        || h.gadget().mask().contains(QRect(below.left(), last + below.top(), 1, 1)));
}

// The about box says what the program is and where its files live, in the gadget's colours, with
// every line whole.
void TestLookFaults::aboutBoxHasTheWindowsLook()
{
    GadgetHarness h;
    h.start();
    h.menu().aboutAction()->trigger();
    auto *box = h.gadget().findChild<QDialog *>(QStringLiteral("aboutBox"));
    QVERIFY(box);
    QVERIFY(box->isVisible());

    QStringList lines;
    for (QLabel *label : box->findChildren<QLabel *>()) {
        lines << label->text();
        QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(label->text()));
    }
    const QString all = lines.join(QLatin1Char('\n'));
    for (const QString &part : { QStringLiteral("Trawlix"), platform::programVersion(),
             QStringLiteral("desktop search gadget"), QDir::toNativeSeparators(h.env().install()),
             QStringLiteral("user.reg"), QStringLiteral("Licence") })
        QVERIFY2(all.contains(part), qPrintable(part));

    const QImage look = box->grab().toImage();
    QVERIFY2(QColor(look.pixel(look.width() / 2, 3)).lightness() < 40, "a white box");
    auto *close = box->findChild<QPushButton *>(QStringLiteral("aboutClose"));
    QVERIFY(close);
    QTest::keyClick(close, Qt::Key_Escape);
    QVERIFY(!box->isVisible());
}

QTEST_MAIN(TestLookFaults)
#include "tst_app_lookfaults.moc"
