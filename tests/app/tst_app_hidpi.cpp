// The gadget on screens of device pixel ratio 2 and 1.5: the skin, buttons, LEDs, grid glyphs and
// figure frames have the screen's own detail, not the 1x picture enlarged, and the window keeps
// its size in window pixels and its outline.
#include "app/gadgetassembly.h"
#include "app/searchgadget.h"
#include "results/grid/resultsgrid.h"
#include "search/httptransfer.h"
#include "support/gadgetharness.h"
#include "ui/anim/figureanimation.h"
#include "ui/anim/figureoverlay.h"
#include "ui/anim/filmstrips.h"
#include "ui/buttons.h"
#include "ui/form/formcontrols.h"
#include "ui/form/searchform.h"
#include "ui/imagebutton.h"
#include "ui/panels.h"
#include "ui/windowshape.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMap>
#include <QPainter>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTransform>
#include <cmath>

namespace {

// One grab of the assembled gadget in the middle of a search: results listed, the advertisement
// still coming, the figure walking. Written to dir as gadget.png (the window), frame.png (the
// figure's frame as painted), mask.png (the window's mask, one pixel per window pixel) and
// info.txt (strip, frame, ratio).
int grabGadget(const QString &dir, bool holdAd)
{
    GadgetHarness h;
    h.servePage(GadgetHarness::fixture(QStringLiteral("app/results.htm")), holdAd);
    h.start();
    SearchGadget &g = h.gadget();
    anim::FigureAnimation &figure = h.assembly().figure();
    int strip = -1, frame = -1;
    QObject::connect(&figure, &anim::FigureAnimation::frameShown, [&](anim::Strip s, int k, QPoint) {
        strip = int(s);
        frame = k;
    });
    QSignalSpy transfers(&h.assembly().transfer(), &HttpTransfer::completed);
    h.typeAndEnter(QStringLiteral("word"), QStringLiteral("red apple"));
    ResultsGrid &grid = h.assembly().grid();
    const bool ready = QTest::qWaitFor(
        [&] {
            return grid.rowCount() == 4 && grid.isVisible()
                && (holdAd ? figure.overlay()->hasFrame() && strip >= 0 : transfers.count() == 2);
        },
        15000);
    if (!ready) {
        qWarning("the search did not reach the state to grab");
        return 2;
    }
    // The window as the screen shows it: cut to its mask.
    QImage grabbed = g.grab().toImage();
    grabbed.setDevicePixelRatio(1.0); // painted pixel for pixel
    QImage shot(grabbed.size(), QImage::Format_ARGB32_Premultiplied);
    shot.fill(Qt::transparent);
    {
        QPainter p(&shot);
        p.setClipRegion(QTransform::fromScale(g.devicePixelRatioF(), g.devicePixelRatioF()).map(g.mask()));
        p.drawImage(0, 0, grabbed);
    }
    QImage mask(g.size(), QImage::Format_Grayscale8);
    mask.fill(0);
    for (const QRect &r : g.mask())
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                mask.setPixel(x, y, 0xffffffff);
    QFile info(dir + QStringLiteral("/info.txt"));
    const QImage painted = figure.overlay()->hasFrame() ? figure.overlay()->frame() : QImage();
    // The ratio of every picture the window shows: each must be drawn for the screen.
    QFile ratios(dir + QStringLiteral("/ratios.txt"));
    if (!ratios.open(QIODevice::WriteOnly))
        return 3;
    auto ratio = [&](const char *what, qreal r) {
        ratios.write(QByteArray(what) + ' ' + QByteArray::number(r) + '\n');
    };
    ratio("skin", g.skin().devicePixelRatio());
    ratio("windowBottom", g.panels().windowBottom()->pixmap().devicePixelRatio());
    ratio("stripeHider", g.panels().stripeHider()->pixmap().devicePixelRatio());
    ratio("startButton", g.buttons().button(GadgetButtons::Start)->picture().devicePixelRatio());
    ratio("downloadButton", g.buttons().button(GadgetButtons::Schedule)->picture().devicePixelRatio());
    ratio("typeButtonLed", h.assembly().form().typeButton(6)->picture().devicePixelRatio());
    ratio("gridGlyphs", grid.glyphSheet().devicePixelRatio());
    ratio("figureFrame", painted.devicePixelRatio());
    ratio("engineLogo", g.panels().enginLink()->picture().devicePixelRatio());
    ratios.close();
    if (!shot.save(dir + QStringLiteral("/gadget.png")) || !mask.save(dir + QStringLiteral("/mask.png"))
        || !g.skin().toImage().save(dir + QStringLiteral("/skin.png"))
        || (!painted.isNull() && !painted.save(dir + QStringLiteral("/frame.png")))
        || !info.open(QIODevice::WriteOnly)) {
        qWarning("cannot write the grab");
        return 3;
    }
    info.write(QByteArray::number(strip) + ' ' + QByteArray::number(frame) + ' '
        + QByteArray::number(g.devicePixelRatioF()) + ' ' + QByteArray::number(g.width()) + ' '
        + QByteArray::number(g.height()) + '\n');
    return 0;
}

struct Grab {
    QImage gadget;
    QImage frame;
    QImage mask;
    QImage skin;
    QMap<QString, qreal> ratios;
    int strip = -1;
    int frameIndex = -1;
    qreal dpr = 0;
    QSize logicalSize;
};

// The program itself, run again on a screen of scale factor scale.
bool runGrab(qreal scale, const QString &dir, Grab &out, QByteArray &log)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(scale));
    env.insert(QStringLiteral("TRAWLIX_HIDPI_GRAB"), dir);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {});
    if (!child.waitForFinished(60000) || child.exitStatus() != QProcess::NormalExit
        || child.exitCode() != 0) {
        log = child.readAll();
        return false;
    }
    QFile info(dir + QStringLiteral("/info.txt"));
    if (!info.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> f = info.readAll().trimmed().split(' ');
    if (f.size() != 5)
        return false;
    out.strip = f[0].toInt();
    out.frameIndex = f[1].toInt();
    out.dpr = f[2].toDouble();
    out.logicalSize = QSize(f[3].toInt(), f[4].toInt());
    out.gadget = QImage(dir + QStringLiteral("/gadget.png")).convertToFormat(QImage::Format_ARGB32);
    out.frame = QImage(dir + QStringLiteral("/frame.png")).convertToFormat(QImage::Format_ARGB32);
    out.mask = QImage(dir + QStringLiteral("/mask.png"));
    out.skin = QImage(dir + QStringLiteral("/skin.png")).convertToFormat(QImage::Format_ARGB32);
    QFile ratios(dir + QStringLiteral("/ratios.txt"));
    if (!ratios.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &line : ratios.readAll().trimmed().split('\n')) {
        const QList<QByteArray> kv = line.split(' ');
        if (kv.size() == 2)
            out.ratios.insert(QString::fromLatin1(kv[0]), kv[1].toDouble());
    }
    return !out.gadget.isNull() && !out.mask.isNull();
}

// Brightness of a pixel over black, so that see-through pixels count as dark.
int level(const QImage &img, int x, int y)
{
    const QRgb p = img.pixel(x, y);
    return qGray(p) * qAlpha(p) / 255;
}

// How steep the edges are: the mean step between neighbouring pixels, each step weighted by its
// own size. Enlarging a picture keeps its steps and adds flat runs between them; a picture drawn
// for the dense screen crosses the same edges in fewer, larger steps.
double acutance(const QImage &img, const QRect &area)
{
    const QRect r = area.intersected(img.rect().adjusted(0, 0, -1, -1));
    double sum = 0, squares = 0;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            const int c = level(img, x, y);
            for (const int d : { qAbs(level(img, x + 1, y) - c), qAbs(level(img, x, y + 1) - c) }) {
                sum += d;
                squares += double(d) * d;
            }
        }
    }
    return sum > 0 ? squares / sum : 0;
}

// Aligned 2 x 2 blocks whose pixels differ: none in a picture enlarged to twice its size.
int detailedBlocks(const QImage &img, const QRect &area)
{
    int count = 0;
    const QRect r = area.intersected(img.rect());
    for (int y = r.top() & ~1; y + 1 <= r.bottom(); y += 2) {
        for (int x = r.left() & ~1; x + 1 <= r.right(); x += 2) {
            const QRgb p = img.pixel(x, y);
            if (img.pixel(x + 1, y) != p || img.pixel(x, y + 1) != p || img.pixel(x + 1, y + 1) != p)
                ++count;
        }
    }
    return count;
}

QRect scaled(const QRect &logical, qreal f)
{
    return QRect(qRound(logical.x() * f), qRound(logical.y() * f), qRound(logical.width() * f),
        qRound(logical.height() * f));
}

} // namespace

class TestHiDpi : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void keepsItsSizeAndOutline_data();
    void keepsItsSizeAndOutline();
    void picturesAreDrawnForTheScreen_data();
    void picturesAreDrawnForTheScreen();
    void artworkHasTheScreensDetail_data();
    void artworkHasTheScreensDetail();
    void figureFramesHaveTheScreensDetail_data();
    void figureFramesHaveTheScreensDetail();

private:
    const Grab &grabAt(qreal scale);
    QTemporaryDir m_dir;
    QHash<int, Grab> m_grabs; // by scale x 100
};

void TestHiDpi::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

const Grab &TestHiDpi::grabAt(qreal scale)
{
    const int key = qRound(scale * 100);
    if (!m_grabs.contains(key)) {
        const QString dir = m_dir.filePath(QString::number(key));
        QDir().mkpath(dir);
        Grab g;
        QByteArray log;
        if (!runGrab(scale, dir, g, log))
            qWarning("grab at %g failed: %s", scale, log.constData());
        m_grabs.insert(key, g);
    }
    return m_grabs[key];
}

void TestHiDpi::keepsItsSizeAndOutline_data()
{
    QTest::addColumn<qreal>("scale");
    QTest::newRow("ratio 2") << 2.0;
    QTest::newRow("ratio 1.5") << 1.5;
}

void TestHiDpi::keepsItsSizeAndOutline()
{
    QFETCH(qreal, scale);
    const Grab &g = grabAt(scale);
    QVERIFY(!g.gadget.isNull());
    QCOMPARE(g.dpr, scale);
    // The window keeps its size in window pixels; its picture has the screen's pixels.
    QCOMPARE(g.logicalSize, QSize(539, 552));
    QCOMPARE(g.gadget.size(), QSize(qCeil(539 * scale), qCeil(552 * scale)));

    // The mask is the outline, window pixel for window pixel.
    const QRegion outline = windowshape::gadgetOutline(0, 539);
    QCOMPARE(g.mask.size(), QSize(539, 552));
    int wrong = 0;
    for (int y = 0; y < 552; ++y)
        for (int x = 0; x < 539; ++x)
            wrong += (qGray(g.mask.pixel(x, y)) > 127) != outline.contains(QPoint(x, y));
    QCOMPARE(wrong, 0);

    // The skin follows it at the screen's pixels: nothing drawn beyond the rim (a pixel and a
    // half wide around the outline, which the mask cuts), everything within solid.
    QCOMPARE(g.skin.size(), QSize(qCeil(540 * scale), qCeil(553 * scale)));
    auto grown = [&](int by) {
        QRegion r = outline;
        for (int dx = -by; dx <= by; ++dx)
            for (int dy = -by; dy <= by; ++dy)
                r = r.united(outline.translated(dx, dy));
        return r;
    };
    const QRegion withRim = grown(3);
    QRegion deepInside = outline;
    for (const QPoint d : { QPoint(3, 0), QPoint(-3, 0), QPoint(0, 3), QPoint(0, -3), QPoint(2, 2),
             QPoint(-2, 2), QPoint(2, -2), QPoint(-2, -2) })
        deepInside = deepInside.intersected(outline.translated(d));
    int outsideShown = 0, insideHoles = 0;
    for (int y = 0; y < g.skin.height(); ++y) {
        for (int x = 0; x < g.skin.width(); ++x) {
            const QPoint logical(int(std::floor(x / scale)), int(std::floor(y / scale)));
            const int alpha = qAlpha(g.skin.pixel(x, y));
            if (alpha > 0 && !withRim.contains(logical))
                ++outsideShown;
            if (alpha < 255 && deepInside.contains(logical))
                ++insideHoles;
        }
    }
    QCOMPARE(outsideShown, 0);
    QCOMPARE(insideHoles, 0);
}

void TestHiDpi::picturesAreDrawnForTheScreen_data()
{
    QTest::addColumn<qreal>("scale");
    QTest::addColumn<QString>("picture");
    for (qreal scale : { 2.0, 1.5 }) {
        for (const char *picture : { "skin", "windowBottom", "stripeHider", "startButton", "downloadButton",
                 "typeButtonLed", "gridGlyphs", "figureFrame", "engineLogo" })
            QTest::addRow("ratio %g: %s", scale, picture) << scale << QString::fromLatin1(picture);
    }
}

void TestHiDpi::picturesAreDrawnForTheScreen()
{
    QFETCH(qreal, scale);
    QFETCH(QString, picture);
    const Grab &g = grabAt(scale);
    QVERIFY(g.ratios.contains(picture));
    QCOMPARE(g.ratios.value(picture), scale);
}

void TestHiDpi::artworkHasTheScreensDetail_data()
{
    QTest::addColumn<qreal>("scale");
    QTest::addColumn<QRect>("area"); // window pixels, artwork only (no live text)
    const QRect titleStrip(66, 6, 408, 26);
    const QRect typeButtons(72, 34, 398, 44); // with the lit LED of the current type
    const QRect bottomPlate(74, 471, 394, 48); // New, Save, Delete, Open, Download, Start
    const QRect glyphColumn(40, 203, 20, 140); // the results grid's check, open and expand glyphs
    for (qreal scale : { 2.0, 1.5 }) {
        QTest::addRow("ratio %g: title strip and logo", scale) << scale << titleStrip;
        QTest::addRow("ratio %g: type buttons and LED", scale) << scale << typeButtons;
        QTest::addRow("ratio %g: command buttons", scale) << scale << bottomPlate;
        QTest::addRow("ratio %g: grid glyphs", scale) << scale << glyphColumn;
    }
}

void TestHiDpi::artworkHasTheScreensDetail()
{
    QFETCH(qreal, scale);
    QFETCH(QRect, area);
    const Grab &one = grabAt(1.0);
    const Grab &dense = grabAt(scale);
    QVERIFY(!one.gadget.isNull() && !dense.gadget.isNull());
    const QRect r = scaled(area, scale);

    // The 1x window enlarged to the dense screen's size: what a program drawing only at 1x shows.
    const QImage enlarged
        = one.gadget.scaled(dense.gadget.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
    const QImage blurred
        = one.gadget.scaled(dense.gadget.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const double steep = acutance(dense.gadget, r);
    const double steepEnlarged = acutance(enlarged, r);
    const double steepBlurred = acutance(blurred, r);
    // The measure tells a blur: a smooth enlargement has far gentler edges than a plain one.
    QVERIFY2(steepBlurred < steepEnlarged * 0.7,
        qPrintable(QStringLiteral("blurred %1, enlarged %2").arg(steepBlurred).arg(steepEnlarged)));
    // Sharp: the edges are as steep as the 1x picture's own, not smoothed out.
    QVERIFY2(steep > steepEnlarged * 0.75,
        qPrintable(QStringLiteral("edges: %1 drawn, %2 enlarged").arg(steep).arg(steepEnlarged)));

    if (scale == 2.0) {
        // Finer than any 2x enlargement: there every aligned 2 x 2 block is one colour.
        int edges1x = 0;
        const QRect r1 = area.intersected(one.gadget.rect().adjusted(0, 0, -1, -1));
        for (int y = r1.top(); y <= r1.bottom(); ++y)
            for (int x = r1.left(); x <= r1.right(); ++x)
                edges1x += qAbs(level(one.gadget, x + 1, y) - level(one.gadget, x, y)) > 24
                    || qAbs(level(one.gadget, x, y + 1) - level(one.gadget, x, y)) > 24;
        QCOMPARE(detailedBlocks(enlarged, r), 0);
        const int blocks = detailedBlocks(dense.gadget, r);
        QVERIFY2(edges1x > 20, qPrintable(QStringLiteral("too few edges to judge: %1").arg(edges1x)));
        QVERIFY2(blocks > edges1x / 4,
            qPrintable(
                QStringLiteral("%1 detailed blocks for %2 edge pixels at 1x").arg(blocks).arg(edges1x)));
    }
}

void TestHiDpi::figureFramesHaveTheScreensDetail_data()
{
    QTest::addColumn<qreal>("scale");
    QTest::newRow("ratio 2") << 2.0;
    QTest::newRow("ratio 1.5") << 1.5;
}

void TestHiDpi::figureFramesHaveTheScreensDetail()
{
    QFETCH(qreal, scale);
    const Grab &dense = grabAt(scale);
    QVERIFY(!dense.frame.isNull());
    QVERIFY(dense.strip >= 0 && dense.frameIndex >= 0);
    // The same frame as a 1x screen shows it.
    const anim::Strip strip = anim::Strip(dense.strip);
    const QImage one
        = anim::FilmStrips(1.0).frame(strip, dense.frameIndex).convertToFormat(QImage::Format_ARGB32);
    const QSize frameSize = anim::stripInfo(strip).frameSize;
    QCOMPARE(one.size(), frameSize);
    QVERIFY(qAbs(dense.frame.width() - frameSize.width() * scale) <= 1);
    QVERIFY(qAbs(dense.frame.height() - frameSize.height() * scale) <= 1);

    const QImage enlarged = one.scaled(dense.frame.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
    const double steep = acutance(dense.frame, dense.frame.rect());
    const double steepEnlarged = acutance(enlarged, enlarged.rect());
    QVERIFY2(steep > steepEnlarged * 0.75,
        qPrintable(QStringLiteral("edges: %1 drawn, %2 enlarged").arg(steep).arg(steepEnlarged)));
    if (scale == 2.0) {
        QCOMPARE(detailedBlocks(enlarged, enlarged.rect()), 0);
        const int blocks = detailedBlocks(dense.frame, dense.frame.rect());
        QVERIFY2(blocks > 200, qPrintable(QStringLiteral("%1 detailed blocks").arg(blocks)));
    }
}

int main(int argc, char **argv)
{
    // Run again by the test on a screen of another scale: the grab is the whole work.
    const QString grabDir = qEnvironmentVariable("TRAWLIX_HIDPI_GRAB");
    QApplication app(argc, argv);
    if (!grabDir.isEmpty())
        return grabGadget(grabDir, qEnvironmentVariableIsEmpty("TRAWLIX_HIDPI_SHOW_AD"));
    TestHiDpi test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_app_hidpi.moc"
