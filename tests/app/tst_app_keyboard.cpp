// The assembled gadget used with the keyboard alone: every key goes to the control that has the
// focus, as a user's keys do, and Tab is the only way from one control to the next.
#include "app/gadgetassembly.h"
#include "app/searchgadget.h"
#include "results/grid/resultsgrid.h"
#include "search/searchrun.h"
#include "support/gadgetharness.h"
#include "ui/buttons.h"
#include "ui/form/searchform.h"
#include "ui/panels.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <memory>

namespace {

// A software search's page: the advertisement, the engine, then two programs.
QByteArray softwarePage()
{
    return "<HTML><TITLE>Trawlix results</TITLE>\r\n"
           "<SEARCHTYPE>s</SEARCHTYPE><SEARCHTEXT>image+editor</SEARCHTEXT>\r\n"
           "<HR>\r\n"
           "<IMG SRC=\"http://127.0.0.1:@PORT@/ads/ad.gif\">\r\n"
           "<A HREF=\"http://ads.example.com/\">\r\n<HR>\r\n"
           "<SE>Example Engine</SE>\r\n<A HREF=\"http://engine.example.com/\">\r\n"
           "<H1>Picture painter</H1>\r\n<A HREF=\"http://painter.example.com/\">\r\n<HR>\r\n"
           "<H1>Photo fixer</H1>\r\n<A HREF=\"http://fixer.example.com/\">\r\n<HR>\r\n";
}

QWidget *focused()
{
    return QApplication::focusWidget();
}

QString focusedName()
{
    return focused() ? focused()->objectName() : QString();
}

} // namespace

class TestAppKeyboard : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void tabOrderFollowsTheWindow();
    void focusMarkIsDrawn_data();
    void focusMarkIsDrawn();
    void titleBarButtons_data();
    void titleBarButtons();
    void fromStartToAReopenedSavedSearch();

private:
    // A key to whatever control has the focus.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // Tab until the control named name has the focus; false when a round ends without it.
    bool tabTo(const QString &name);
    ResultsGrid &grid() { return m_h->assembly().grid(); }
    GadgetPanels &panels() { return m_h->gadget().panels(); }

    std::unique_ptr<GadgetHarness> m_h;
};

void TestAppKeyboard::init()
{
    m_h = std::make_unique<GadgetHarness>();
    m_h->start();
    m_h->gadget().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&m_h->gadget()));
    QTRY_COMPARE(focusedName(), QStringLiteral("word"));
}

void TestAppKeyboard::cleanup()
{
    m_h.reset();
}

void TestAppKeyboard::press(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QWidget *w = focused();
    QVERIFY2(w, "no control has the focus");
    QTest::keyClick(w, key, modifiers);
}

bool TestAppKeyboard::tabTo(const QString &name)
{
    for (int i = 0; i < 60; ++i) {
        if (focusedName() == name)
            return true;
        if (!focused())
            return false;
        QTest::keyClick(focused(), Qt::Key_Tab);
    }
    return false;
}

// From the title bar down to Start, row by row and each row from the left, then round again.
void TestAppKeyboard::tabOrderFollowsTheWindow()
{
    const QStringList expected = {
        "btnHelp",
        "minBox",
        "closeBox",
        "btnSearchFor(6)",
        "btnSearchFor(1)",
        "btnSearchFor(2)",
        "btnSearchFor(7)",
        "btnSearchFor(8)",
        "btnSearchFor(0)",
        "btnSearchFor(4)",
        "btnSearchFor(5)",
        "word",
        "searchGroup",
        "btnNew",
        "btnSave",
        "btnDelete",
        "btnOpen",
        "btnSchedule",
        "btnStart",
        "btnHelp",
    };
    QVERIFY(tabTo(QStringLiteral("btnHelp")));
    QStringList seen { focusedName() };
    for (int i = 1; i < expected.size(); ++i) {
        press(Qt::Key_Tab);
        seen << focusedName();
    }
    QCOMPARE(seen, expected);

    // Backwards the same way.
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(focusedName(), QStringLiteral("btnStart"));
}

void TestAppKeyboard::focusMarkIsDrawn_data()
{
    QTest::addColumn<QString>("control");
    QTest::newRow("a released image button") << "btnNew";
    QTest::newRow("an unlit type button") << "btnSearchFor(4)";
    QTest::newRow("the lit type button") << "btnSearchFor(6)";
}

// The control with the focus shows the skin's dotted green frame; without the focus it is gone.
void TestAppKeyboard::focusMarkIsDrawn()
{
    QFETCH(QString, control);
    QWidget *w = m_h->child(control);
    QVERIFY(w);
    const QRect where = w->geometry();
    const QImage without = m_h->gadget().grab(where).toImage();

    QVERIFY(tabTo(control));
    const QImage with = m_h->gadget().grab(where).toImage();

    QVERIFY(with != without);
    int green = 0;
    for (int x = 0; x < with.width(); ++x) {
        if (with.pixelColor(x, 0) == QColor(0, 255, 0))
            ++green;
    }
    // Dotted: about every other pixel along the top edge.
    QVERIFY2(green >= with.width() / 3 && green < with.width(), qPrintable(QString::number(green)));

    press(Qt::Key_Tab);
    QCOMPARE(m_h->gadget().grab(where).toImage(), without);
}

void TestAppKeyboard::titleBarButtons_data()
{
    QTest::addColumn<QString>("button");
    QTest::newRow("help") << "btnHelp";
    QTest::newRow("close") << "closeBox";
}

// Space on a focused title-bar button does what its click does.
void TestAppKeyboard::titleBarButtons()
{
    QFETCH(QString, button);
    QList<QUrl> opened;
    m_h->gadget().setUrlOpener([&opened](const QUrl &url) {
        opened << url;
        return true;
    });
    QSignalSpy exits(&m_h->gadget(), &SearchGadget::exitRequested);

    QVERIFY(tabTo(button));
    press(Qt::Key_Space);

    if (button == QLatin1String("btnHelp")) {
        QCOMPARE(opened.size(), 1);
        QVERIFY(opened.constFirst().toLocalFile().endsWith(QLatin1String("Search.html")));
        QCOMPARE(exits.size(), 0);
    } else {
        QVERIFY(opened.isEmpty());
        QCOMPARE(exits.size(), 1);
    }
}

// A whole session without the mouse: a type, words, Start, a result checked, the search saved
// under a name, New, and the saved search opened again with its mark. The result's keys act on
// the row chosen with the arrows.
void TestAppKeyboard::fromStartToAReopenedSavedSearch()
{
    m_h->servePage(softwarePage());
    SearchRun &run = m_h->assembly().run();

    // The software type button, reached with Tab and pressed with Space.
    QVERIFY(tabTo(QStringLiteral("btnSearchFor(4)")));
    press(Qt::Key_Space);
    QTRY_COMPARE(m_h->gadget().state().fCurrentType, 4);
    QTRY_COMPARE(focusedName(), QStringLiteral("description"));
    QTest::keyClicks(focused(), QStringLiteral("image editor"));

    // Start, reached with Tab.
    QSignalSpy ended(&run, &SearchRun::runEnded);
    QVERIFY(tabTo(QStringLiteral("btnStart")));
    press(Qt::Key_Space);
    QVERIFY(ended.wait(30000));
    QVERIFY(grid().isVisible());
    QCOMPARE(grid().rowCount(), 3);
    QTRY_VERIFY_WITH_TIMEOUT(!m_h->gadget().isBusy(), 10000);
    QVERIFY(m_h->server().requests.constFirst().contains("image+editor"));

    // The first result, reached with Tab and the arrows, check-marked with Space.
    QVERIFY(tabTo(QStringLiteral("results")));
    while (grid().currentRow() < 1)
        press(Qt::Key_Down);
    QCOMPARE(grid().currentRow(), 1);
    press(Qt::Key_Space);
    QVERIFY(grid().results().isChecked(1));
    QVERIFY(!grid().results().isChecked(2));
    // Its address copied, and the result opened.
    press(Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("http://painter.example.com/"));
    QList<QUrl> opened;
    grid().shell().setUrlOpener([&opened](const QUrl &url) {
        opened << url;
        return true;
    });
    press(Qt::Key_L, Qt::AltModifier);
    QCOMPARE(opened, QList<QUrl> { QUrl(QStringLiteral("http://painter.example.com/")) });

    // Saved under a name through the save panel.
    press(Qt::Key_S, Qt::AltModifier);
    QVERIFY(panels().saveBox()->isVisible());
    QCOMPARE(focused(), panels().findName());
    QTest::keyClicks(focused(), QStringLiteral("my editors"));
    press(Qt::Key_Return);
    QTRY_VERIFY(panels().saveBox()->isHidden());
    QVERIFY(QFileInfo::exists(m_h->env().install() + QStringLiteral("/Searches/my+editors/results.htm")));

    // New: the form and the grid are empty again.
    press(Qt::Key_C, Qt::AltModifier);
    QTRY_COMPARE(grid().rowCount(), 0);
    QVERIFY(!grid().isVisible());
    QCOMPARE(m_h->assembly().form().text(SearchText::Description), QString());

    // Opened again from the choose panel.
    press(Qt::Key_O, Qt::AltModifier);
    QVERIFY(panels().chooseBox()->isVisible());
    QCOMPARE(focused(), panels().fileList());
    QTableWidget *list = panels().fileList();
    QList<QString> names;
    for (int r = 0; r < list->rowCount(); ++r)
        names << list->item(r, 0)->text();
    QCOMPARE(names, QList<QString> { QStringLiteral("my editors") });
    press(Qt::Key_Return);

    QTRY_VERIFY(panels().chooseBox()->isHidden());
    QTRY_VERIFY(grid().isVisible());
    QCOMPARE(grid().rowCount(), 3);
    QVERIFY(grid().results().isChecked(1));
    QVERIFY(!grid().results().isChecked(2));
    QCOMPARE(m_h->gadget().state().fCurrentType, 4);
    QCOMPARE(m_h->assembly().form().text(SearchText::Description), QStringLiteral("image editor"));
}

QTEST_MAIN(TestAppKeyboard)
#include "tst_app_keyboard.moc"
