// The main window: load, compact layout, first activation, keys, exit, help and its position.
#include "app/searchgadget.h"

#include "search/searchtype.h"
#include "settings/moxabelregistry.h"
#include "ui/buttons.h"
#include "ui/imagebutton.h"
#include "ui/panels.h"
#include "ui/tipline.h"
#include "ui/windowshape.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QFrame>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The dial-up line at exit: records the hang-up, and the line is down at once.
struct RecordingHangUp final : ExitHangUp {
    // Calls done at once, so the exit goes on without waiting; it keeps a reference, so the list
    // must outlive this object.
    explicit RecordingHangUp(QStringList &calls) : calls(calls) { }
    void hangUpOnExit(std::function<void()> done) override
    {
        calls << "hangup";
        done();
    }
    QStringList &calls;
};

// Settings and the installation folder of a user who has never run the gadget.
struct Sandbox {
    // Removed with the Sandbox; the XDG variables set below point every settings read and write
    // inside it.
    QTemporaryDir dir;
    QString install;

    explicit Sandbox(bool autoDisconnect = false)
    {
        // qputenv changes the whole test process, so each test builds its own Sandbox before
        // constructing a SearchGadget.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath("config")));
        qputenv("XDG_CONFIG_DIRS", QFile::encodeName(dir.filePath("xdg")));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(dir.filePath("cache")));
        install = dir.filePath("install");
        QDir().mkpath(install + "/Searches");
        QDir().mkpath(install + "/Channels");
        // The single mirror entry becomes fServerBase, as firstActivationRunsOnce checks.
        write(install + "/Channels/mirrors.ini", "[Mirrors]\r\nSan Francisco=http://127.0.0.1:9/wp-bin\r\n");
        QDir().mkpath(dir.filePath("xdg/Marbrook/Nimbra"));
        // The machine-wide InstallDir under XDG_CONFIG_DIRS names the sandbox folder, which the
        // gadget then reports as fPathToDog.
        write(dir.filePath("xdg/Marbrook/Nimbra/machine.reg"),
              "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Marbrook\\Nimbra\\Setup]\r\n\"InstallDir\"=\""
                  + install.toUtf8() + "\"\r\n");
        // Only with autoDisconnect set does the per-user file turn on the hang-up;
        // closeBoxExitsAndHangsUp uses it, while altF4ExitSavesPosition expects no hang-up without
        // it.
        if (autoDisconnect) {
            QDir().mkpath(dir.filePath("config/Marbrook/Nimbra"));
            write(dir.filePath("config/Marbrook/Nimbra/user.reg"),
                  "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\SOFTWARE\\Marbrook\\Nimbra\\Internet]\r\n"
                  "\"(autoDisconnectFetch)\"=dword:00000001\r\n");
        }
    }
    // QVERIFY in a void helper only returns from the helper on failure; the test is marked failed,
    // but the caller runs on.
    static void write(const QString &path, const QByteArray &data)
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
};

// With 15 twips per pixel, stored positions are pixels times 15, e.g. x 123 is stored as 1845; an
// empty desktop means one monitor, the primary.
SearchGadget::Environment screenOf(int w, int h, QRect desktop = {})
{
    SearchGadget::Environment env;
    env.twipsPerPixel = 15;
    env.primaryScreen = QRect(0, 0, w, h);
    env.virtualDesktop = desktop.isEmpty() ? env.primaryScreen : desktop;
    return env;
}

// findChild returns null when no child has that objectName, and the tests use the result without a
// check.
QWidget *child(SearchGadget &g, const char *name)
{
    return g.findChild<QWidget *>(QString::fromLatin1(name));
}

} // namespace

class TestSearchGadget : public QObject
{
    Q_OBJECT
private slots:
    void windowIdentity();
    void compactLayout_data();
    void compactLayout();
    void firstActivationRunsOnce();
    void altF4ExitSavesPosition();
    void closeBoxExitsAndHangsUp();
    void positionAcrossMonitors_data();
    void positionAcrossMonitors();
    void minimisedIsPlain();
    void keysReachTheDispatcherOnce();
    void tipsFollowThePointer();
    void helpOpensOurPage();
    void backgroundWatcher();
};

// Equal minimum and maximum sizes fix the window at 539 x 552.
void TestSearchGadget::windowIdentity()
{
    Sandbox box;
    SearchGadget g(screenOf(1024, 768));
    g.load();
    QCOMPARE(g.objectName(), QStringLiteral("searchGadget"));
    QCOMPARE(g.windowTitle(), QStringLiteral("Trawlix"));
    QVERIFY(g.windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(g.minimumSize(), QSize(539, 552));
    QCOMPARE(g.maximumSize(), QSize(539, 552));
    // No stored position: centred.
    QVERIFY(qAbs(g.pos().x() - (1024 - 539) / 2) <= 1);
    QVERIFY(qAbs(g.pos().y() - (768 - 552) / 2) <= 1);
}

void TestSearchGadget::compactLayout_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("compact");
    // The boundary is the height: 480 is compact, 481 is not.
    QTest::newRow("640 x 480") << 640 << 480 << true;
    QTest::newRow("481 high is not compact") << 800 << 481 << false;
    QTest::newRow("1024 x 768") << 1024 << 768 << false;
}

void TestSearchGadget::compactLayout()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(bool, compact);
    Sandbox box;
    SearchGadget g(screenOf(width, height));
    g.load();
    // Compact shifts the bottom rows up 90 pixels, e.g. btnStart from y 476 to 386, the results
    // panel from 243 to 153 high, and the window from 552 to 462.
    const int shift = compact ? 90 : 0;
    QCOMPARE(g.state().fCompactShift, shift);
    QCOMPARE(g.size(), QSize(539, 552 - shift));
    QCOMPARE(g.state().fPageRows, compact ? 3 : 5);
    // windowBottom is shown only in the compact layout, where it sits at y 358.
    QCOMPARE(child(g, "windowBottom")->isHidden(), !compact);
    if (compact)
        QCOMPARE(child(g, "windowBottom")->pos(), QPoint(0, 358));
    QCOMPARE(child(g, "btnStart")->pos(), QPoint(392, 476 - shift));
    QCOMPARE(child(g, "btnSchedule")->pos(), QPoint(304, 476 - shift));
    QCOMPARE(child(g, "tipText")->pos(), QPoint(81, 500 - shift));
    QCOMPARE(g.panels().results()->height(), 243 - shift);
    // The window outline is rebuilt with the same shift, so it must move together with the
    // controls.
    QCOMPARE(g.mask(), windowshape::gadgetOutline(shift, 539));
    // Everything of the bottom row lies inside the outline.
    for (const char *name : {"btnNew", "btnSave", "btnDelete", "btnOpen", "btnSchedule", "btnStart", "tipText"}) {
        const QRect r = child(g, name)->geometry();
        QVERIFY2(g.mask().contains(r.topLeft()) && g.mask().contains(r.bottomRight()), name);
    }
}

void TestSearchGadget::firstActivationRunsOnce()
{
    Sandbox box;
    SearchGadget g(screenOf(1024, 768));
    g.load();
    // The spy is made before show(), because showing the window starts the first activation.
    QSignalSpy done(&g, &SearchGadget::firstActivationDone);
    QVERIFY(child(g, "closeBox")->isHidden());
    g.show();
    // The signal may already have come during show(), or may come later, so both cases are
    // accepted.
    QVERIFY(done.count() == 1 || done.wait());
    QCOMPARE(g.state().fPathToDog, box.install);
    QCOMPARE(g.state().fServerBase, QStringLiteral("http://127.0.0.1:9/wp-bin"));
    QVERIFY(QFileInfo(box.install + "/Searches/results").isDir());
    // The existing Searches folder is reused; no second, lowercase folder is created beside it.
    QVERIFY(!QFileInfo(box.install + "/searches").exists()); // the existing spelling is used
    QCOMPARE(g.buttons().look(GadgetButtons::Schedule), QStringLiteral("downloadDim"));
    for (const char *name : {"closeBox", "minBox", "btnHelp"})
        QVERIFY(!child(g, name)->isHidden());
    QCOMPARE(g.tips().tips().size(), 55);
    QCOMPARE(int(kPlatformNames.size()), 6);
    // The test checks fCurrentType is 6 after first activation; the existing comment marks it as
    // web.
    QCOMPARE(g.state().fCurrentType, 6); // web

    // Switching away and back does not run it again.
    g.hide();
    g.show();
    g.activateWindow();
    QCoreApplication::processEvents();
    QTest::qWait(0);
    QCOMPARE(done.count(), 1);
}

void TestSearchGadget::altF4ExitSavesPosition()
{
    Sandbox box;
    {
        // The window lives in its own scope and is gone before the registry is read, so whatever
        // it wrote on exit is in place.
        SearchGadget g(screenOf(1024, 768));
        g.load();
        QStringList calls;
        // Records the order of the exit steps: cancel comes before clear.
        QObject::connect(&g, &SearchGadget::exitStarted, [&] { calls << "cancel"; });
        QObject::connect(&g, &SearchGadget::resultsClearRequested, [&] { calls << "clear"; });
        RecordingHangUp hangUp(calls);
        g.setExitHangUp(&hangUp);
        g.show();
        g.move(123, 77);
        // The results panel is shown first, so the test can see the exit hide it again.
        g.panels().setPanelVisible(g.panels().results(), true);
        QSignalSpy exit(&g, &SearchGadget::exitRequested);
        // Sent to the window, the press goes through its dispatcher to the Exit command.
        QTest::keyClick(&g, Qt::Key_F4, Qt::AltModifier);
        QCOMPARE(exit.count(), 1);
        QCOMPARE(calls, (QStringList{"cancel", "clear"})); // no hang-up unless asked for
        QVERIFY(g.panels().results()->isHidden());
    }
    MoxabelRegistry reg;
    qint32 x = 0, y = 0;
    // ReadLong returns 0 on success; the values read are 1845 and 1155, i.e. 123 and 77 times 15.
    QCOMPARE(reg.ReadLong(QStringLiteral("Locations"), QStringLiteral("searchGadgetX"), x), 0);
    QCOMPARE(reg.ReadLong(QStringLiteral("Locations"), QStringLiteral("searchGadgetY"), y), 0);
    QCOMPARE(QPoint(x, y), QPoint(123 * 15, 77 * 15));

    // Next time the window comes back there.
    SearchGadget again(screenOf(1024, 768));
    // A new window in the same sandbox reads the stored twips back and divides by 15.
    again.load();
    QCOMPARE(again.pos(), QPoint(123, 77));
}

void TestSearchGadget::closeBoxExitsAndHangsUp()
{
    // The sandbox turns on autoDisconnect, so exiting must hang up.
    Sandbox box(true);
    SearchGadget g(screenOf(1024, 768));
    g.load();
    QStringList calls;
    RecordingHangUp hangUp(calls);
    g.setExitHangUp(&hangUp);
    g.show();
    QSignalSpy done(&g, &SearchGadget::firstActivationDone);
    // The close box stays hidden until first activation, so the test waits for it before clicking.
    QVERIFY(done.count() == 1 || done.wait());
    QSignalSpy exit(&g, &SearchGadget::exitRequested);
    QWidget *close = child(g, "closeBox");
    QTest::mouseClick(close, Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(exit.count(), 1);
    QCOMPARE(calls, QStringList{"hangup"});
    // A second request while leaving does nothing more.
    g.exitGadget();
    QCOMPARE(exit.count(), 1);
}

void TestSearchGadget::positionAcrossMonitors_data()
{
    QTest::addColumn<QRect>("desktop");
    QTest::addColumn<QPoint>("stored");
    QTest::addColumn<QPoint>("expected");
    // These are the centred coordinates from windowIdentity: 242 and 108.
    const QPoint centred(242, 108); // on the 1024 x 768 primary screen
    QTest::newRow("on the second monitor") << QRect(0, 0, 2304, 1024) << QPoint(1500, 300) << QPoint(1500, 300);
    // x 1500 lies off a 1024-wide desktop, so only x is centred and y 300 is kept.
    QTest::newRow("second monitor gone") << QRect(0, 0, 1024, 768) << QPoint(1500, 300) << QPoint(centred.x(), 300);
    // A monitor left of the primary gives negative coordinates, which are kept as they are.
    QTest::newRow("monitor left of the primary") << QRect(-1280, 0, 2304, 1024) << QPoint(-1000, 200)
                                                 << QPoint(-1000, 200);
    // At x -500 only 39 of the 539 pixels show, and at y 700 only 68 do (768 - 700); both are
    // under 100, so both axes are centred.
    QTest::newRow("mostly off the desktop") << QRect(0, 0, 1024, 768) << QPoint(-500, 700)
                                            << centred;
}

void TestSearchGadget::positionAcrossMonitors()
{
    QFETCH(QRect, desktop);
    QFETCH(QPoint, stored);
    QFETCH(QPoint, expected);
    Sandbox box;
    {
        MoxabelRegistry reg;
        // Positions are stored in twips, hence the times 15; the registry object is gone before
        // the gadget loads.
        reg.SaveLocation(QStringLiteral("searchGadget"), stored * 15);
    }
    SearchGadget g(screenOf(1024, 768, desktop));
    g.load();
    // Each axis on its own: x centred when fewer than 100 pixels would show.
    QVERIFY2(qAbs(g.pos().x() - expected.x()) <= 1, qPrintable(QString::number(g.pos().x())));
    QVERIFY2(qAbs(g.pos().y() - expected.y()) <= 1, qPrintable(QString::number(g.pos().y())));
}

void TestSearchGadget::minimisedIsPlain()
{
    Sandbox box;
    SearchGadget g(screenOf(1024, 768));
    g.load();
    g.show();
    g.showMinimized();
    // While minimised, the mask is the full rectangle; restoring brings the outline back, with no
    // compact shift.
    QCOMPARE(g.mask(), QRegion(0, 0, 539, 552));
    g.showNormal();
    QCOMPARE(g.mask(), windowshape::gadgetOutline(0, 539));
}

void TestSearchGadget::keysReachTheDispatcherOnce()
{
    Sandbox box;
    SearchGadget g(screenOf(1024, 768));
    g.load();
    g.show();
    QList<int> seen;
    // The handler returns false, so the key is not consumed and goes on to the focused control.
    g.keys().setHandler(KeyCommand::SelectType, [&seen](Qt::Key key) {
        seen << key;
        return false;
    });
    // A key the focused field ignores travels on to its parents: still one dispatch.
    g.panels().setPanelVisible(g.panels().saveBox(), true);
    QLineEdit *name = g.panels().findName();
    name->setFocus();
    QTest::keyClick(name, Qt::Key_X, Qt::AltModifier);
    // The field ignores Alt+X, so the key goes on to its parents, yet the dispatcher sees it
    // exactly once.
    QCOMPARE(seen, (QList<int>{Qt::Key_X}));
    // A consumed key does not reach the field.
    int spaces = 0;
    g.keys().setHandler(KeyCommand::ToggleCheck, [&spaces](Qt::Key) {
        ++spaces;
        return true;
    });
    name->clear();
    QTest::keyClick(name, Qt::Key_Space);
    // The consumed Space never reaches the field, so its text stays empty.
    QCOMPARE(spaces, 1);
    QCOMPARE(name->text(), QString());
    // A plain A maps to no command, so the field types it.
    QTest::keyClick(name, Qt::Key_A);
    QCOMPARE(name->text(), QStringLiteral("a"));

    // Every press counts, one after another.
    spaces = 0;
    // Four clicks in a row give four calls, with none merged.
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(&g, Qt::Key_Space);
    QCOMPARE(spaces, 4);
}

void TestSearchGadget::tipsFollowThePointer()
{
    Sandbox box;
    SearchGadget g(screenOf(1024, 768));
    g.load();
    g.show();
    QSignalSpy done(&g, &SearchGadget::firstActivationDone);
    QVERIFY(done.count() == 1 || done.wait());
    QSignalSpy settled(&g.tips(), &TipLine::settled);
    QWidget *newButton = child(g, "btnNew");
    QTest::mouseMove(newButton, QPoint(5, 5));
    // QTRY waits for the tip line's timers, since the tip changes over time rather than at once.
    QTRY_COMPARE(g.tips().tipText()->text(), QStringLiteral("Clear the current results, and start a new search"));
    QTRY_VERIFY(!g.tips().changingOver());
    QTest::mouseMove(&g, QPoint(300, 300));
    // Moving off every control clears the tip: lastTipNum becomes -1 and the text is empty.
    QTRY_COMPARE(g.tips().lastTipNum(), -1);
    QCOMPARE(g.tips().tipText()->text(), QString());
}

void TestSearchGadget::helpOpensOurPage()
{
    Sandbox box;
    SearchGadget g(screenOf(1024, 768));
    g.load();
    QList<QUrl> opened;
    // The opener is replaced, so the help URL is recorded instead of being opened in a browser.
    g.setUrlOpener([&opened](const QUrl &url) {
        opened << url;
        return true;
    });
    g.show();
    QSignalSpy done(&g, &SearchGadget::firstActivationDone);
    QVERIFY(done.count() == 1 || done.wait());
    QTest::mouseClick(child(g, "btnHelp"), Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(opened.size(), 1);
    QVERIFY(opened.at(0).isLocalFile());
    QFile page(opened.at(0).toLocalFile());
    QVERIFY(page.open(QIODevice::ReadOnly));
    const QByteArray html = page.readAll();
    // The page tells of what the program does now, and never of a file the package lacks.
    for (const char *part : { "Search types", "Download", "Alt</kbd>+<kbd>F4", "stocks", "Settings&hellip;",
             "Shift</kbd>+<kbd>F10", "trawlix --settings", "trawlix --type", "trawlix --show", "Trawlix/",
             "End</kbd>" })
        QVERIFY2(html.contains(part), part);
    // The page must not mention a README.
    QVERIFY(!html.contains("README"));

    // The copy a first start left in the user's folder is never replaced, so it is not shown.
    QDir().mkpath(box.install + "/resources");
    Sandbox::write(box.install + "/resources/Search.html", "<html>years old</html>");
    // The help page in the install folder is ignored, even though it exists.
    g.showHelp();
    QVERIFY(opened.last().toLocalFile() != box.install + "/resources/Search.html");
    // The package's own copy is, which every upgrade brings.
    QTemporaryDir package;
    QDir().mkpath(package.path() + "/resources");
    Sandbox::write(package.path() + "/resources/Search.html", "<html>installed</html>");
    // Once the data folder holds resources/Search.html, that copy is the one opened.
    g.setDataDir(package.path());
    g.showHelp();
    QCOMPARE(opened.last().toLocalFile(), package.path() + "/resources/Search.html");
}

void TestSearchGadget::backgroundWatcher()
{
    Sandbox box;
    SearchGadget g(screenOf(1024, 768));
    g.load();
    // The background watcher ticks every 500 ms and runs from load() on, before any show().
    QCOMPARE(g.inBack().interval(), 500);
    QVERIFY(g.inBack().isActive());
    // The current type is set so that the tick's copy into fBackgroundType can be seen.
    g.state().fCurrentType = 2;
    QWidget *hider = child(g, "stripeHider");
    // Not shown, so not the active window: the gadget is in the background.
    QSignalSpy tick(&g.inBack(), &QTimer::timeout);
    // On a tick, with the window not active, stripeHider is shown and the current type is
    // remembered.
    QVERIFY(tick.wait());
    QVERIFY(!hider->isHidden());
    QCOMPARE(g.state().fBackgroundType, 2);
}

QTEST_MAIN(TestSearchGadget)
#include "tst_searchgadget.moc"
