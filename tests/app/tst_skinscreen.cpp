// On a real X server: the window shows the skin inside its outline and the desktop outside it.
#include "app/searchgadget.h"
#include "ui/windowshape.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <xcb/xcb.h>

namespace {

constexpr QRgb kRootColour = 0xffff00ff; // a colour the skin never uses

// Paints the root window in one colour, so "outside" is told apart from dark skin pixels.
bool paintRoot()
{
    auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11)
        return false;
    xcb_connection_t *c = x11->connection();
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const uint32_t pixel = 0xff00ff;
    xcb_change_window_attributes(c, screen->root, XCB_CW_BACK_PIXEL, &pixel);
    xcb_clear_area(c, 0, screen->root, 0, 0, 0, 0);
    // A round trip, so the root is repainted before the window appears.
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    return true;
}

bool near(QRgb a, QRgb b)
{
    return qAbs(qRed(a) - qRed(b)) <= 3 && qAbs(qGreen(a) - qGreen(b)) <= 3 && qAbs(qBlue(a) - qBlue(b)) <= 3;
}

} // namespace

class TestSkinScreen : public QObject
{
    Q_OBJECT
private slots:
    void outlineOnScreen();
};

void TestSkinScreen::outlineOnScreen()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs an X server (run under xvfb-run)");
    QTemporaryDir dir;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath("config")));
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(dir.filePath("xdg")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(dir.filePath("cache")));
    // No machine hive: the installation folder is the default one below the data home.
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath("data")));
    QVERIFY(paintRoot());

    SearchGadget g;
    g.load();
    g.move(100, 60);
    QSignalSpy painted(&g, &SearchGadget::shownOnScreen);
    g.show();
    QVERIFY(QTest::qWaitForWindowExposed(&g));
    QVERIFY(painted.count() > 0 || painted.wait());
    QSignalSpy activated(&g, &SearchGadget::firstActivationDone);
    QVERIFY(g.activated() || activated.wait());

    QScreen *screen = g.screen();
    const QRect frame(g.pos(), g.size());
    const QRegion outline = windowshape::gadgetOutline(g.state().fCompactShift, g.width());
    const QImage skin = g.skin().toImage();
    // Controls drawn over the skin are left out: only bare skin is compared.
    QRegion covered;
    for (QWidget *w : g.findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        if (w->isVisible())
            covered += w->geometry();

    QImage shot;
    int insideChecked = 0, outsideChecked = 0, mismatches = 0;
    QString firstMismatch;
    // The X server may need a moment to show the mapped window; poll the screen, never sleep.
    QTRY_VERIFY_WITH_TIMEOUT(([&] {
                                 shot = screen->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height()).toImage();
                                 return near(shot.pixel(270, 300), skin.pixel(270, 300));
                             }()),
                             10000);
    for (int y = 0; y < frame.height(); y += 2) {
        for (int x = 0; x < frame.width(); x += 2) {
            const QPoint p(x, y);
            const QRgb seen = shot.pixel(p);
            if (!outline.contains(p)) {
                ++outsideChecked;
                if (!near(seen, kRootColour)) {
                    ++mismatches;
                    if (firstMismatch.isEmpty())
                        firstMismatch = QStringLiteral("outside %1,%2").arg(x).arg(y);
                }
            } else if (!covered.contains(p) && qAlpha(skin.pixel(p)) == 255) {
                ++insideChecked;
                if (!near(seen, skin.pixel(p))) {
                    ++mismatches;
                    if (firstMismatch.isEmpty())
                        firstMismatch = QStringLiteral("inside %1,%2").arg(x).arg(y);
                }
            }
        }
    }
    QVERIFY(outsideChecked > 1000);
    QVERIFY(insideChecked > 20000);
    QVERIFY2(mismatches == 0, qPrintable(QStringLiteral("%1 mismatches, first at %2").arg(mismatches).arg(firstMismatch)));
}

QTEST_MAIN(TestSkinScreen)
#include "tst_skinscreen.moc"
