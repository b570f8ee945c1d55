// The search form as a user meets it in the assembled window: the panel sweep on screen, the
// form on a display that is not 96 dpi, and keys typed during a type change.
#include "app/gadgetassembly.h"
#include "app/searchgadget.h"
#include "search/searchtype.h"
#include "support/gadgetharness.h"
#include "ui/anim/panelsweep.h"
#include "ui/form/formcontrols.h"
#include "ui/form/searchform.h"

#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <memory>

using form::FormField;

class TestFormFaults : public QObject
{
    Q_OBJECT
private slots:
    void sweepIsSeenOnEveryTypeChange_data();
    void sweepIsSeenOnEveryTypeChange();
    void formFollowsTheDisplay_data();
    void formFollowsTheDisplay();
    void keysTypedDuringTheLedPauseReachTheNewField_data();
    void keysTypedDuringTheLedPauseReachTheNewField();
    void enterTypedDuringTheLedPauseSearchesTheNewType();

private:
    static QImage shot(QWidget *w, const QRect &area)
    {
        return w->grab(area).toImage().convertToFormat(QImage::Format_RGB32);
    }
};

void TestFormFaults::sweepIsSeenOnEveryTypeChange_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<bool>("sounds");
    QTest::newRow("web to software: another panel comes") << 6 << 4 << false;
    QTest::newRow("software to people") << 4 << 2 << false;
    QTest::newRow("people to stocks") << 2 << 5 << false;
    QTest::newRow("stocks to web") << 5 << 6 << false;
    QTest::newRow("web to news: the same panel is swept") << 6 << 1 << false;
    QTest::newRow("web to people after the LED sound's pause") << 6 << 2 << true;
}

// Every step of the sweep, from the moment the type change is done to the last slide, the
// window shows the sliding copy of the old panel at the anchor, not the new panel.
void TestFormFaults::sweepIsSeenOnEveryTypeChange()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(bool, sounds);

    GadgetHarness h;
    if (sounds)
        h.turnSoundsOn();
    h.start();
    SearchForm &form = h.assembly().form();
    anim::PanelSweep &sweep = h.assembly().panelSweep();
    QSignalSpy finished(&sweep, &anim::PanelSweep::finished);
    if (from != 6) {
        h.selectType(from);
        QVERIFY(finished.wait());
        finished.clear();
    }
    QCOMPARE(h.gadget().state().fCurrentType, from);

    SearchGadget &gadget = h.gadget();
    const QRect area(sweep.anchor(), anim::PanelSweep::panelSize());
    QStringList unseen;
    int checked = 0;
    const auto check = [&](int step) {
        ++checked;
        anim::SweepCanvas *canvas = sweep.formChanger();
        if (!canvas->isVisible() || shot(&gadget, area) != canvas->image())
            unseen << QString::number(step);
    };
    QObject::connect(&form, &SearchForm::searchTypeSelected, &gadget, [&] { check(0); });
    QObject::connect(&sweep, &anim::PanelSweep::stepped, &gadget, check);

    h.selectType(to);
    QVERIFY(finished.wait());
    QCOMPARE(checked, anim::PanelSweep::Steps + 1);
    QVERIFY2(unseen.isEmpty(), qPrintable(QStringLiteral("sweep hidden at steps ") + unseen.join(u',')));

    // Once the copy has slid away the new panel is what shows at the anchor.
    QWidget *shown = form.panel(searchTypeRow(*searchTypeAt(to)).panel);
    QVERIFY(shown->isVisible());
    QCOMPARE(shown->pos(), sweep.anchor());
    QVERIFY(!sweep.formChanger()->isVisible());
    QCOMPARE(shot(&gadget, area), shot(shown, shown->rect()));
}

void TestFormFaults::formFollowsTheDisplay_data()
{
    QTest::addColumn<int>("twipsPerPixel");
    QTest::addColumn<qreal>("points");
    QTest::newRow("large fonts, 12 twips per pixel: 8 points") << 12 << qreal(8.0);
    QTest::newRow("96 dpi: the design's 9 points") << 15 << qreal(9.0);
}

// The form's captions, options and fields take the display's text size, and every control keeps
// its design pixel place, as the window's own layout does.
void TestFormFaults::formFollowsTheDisplay()
{
    QFETCH(int, twipsPerPixel);
    QFETCH(qreal, points);

    GadgetHarness h;
    h.start(twipsPerPixel);
    SearchForm &form = h.assembly().form();
    const GadgetLayout &layout = h.gadget().layout();
    QCOMPARE(h.gadget().state().twipsPerPixel, twipsPerPixel);

    for (int k : { 0, 1, 2, 5 }) {
        QWidget *panel = form.panel(k);
        const QList<QWidget *> controls = panel->findChildren<QWidget *>();
        for (QWidget *w : controls) {
            auto *label = qobject_cast<QLabel *>(w);
            const bool text = qobject_cast<FormField *>(w) || (label && label->pixmap().isNull());
            if (!text)
                continue;
            const QByteArray what = w->objectName().toLatin1();
            QVERIFY2(qFuzzyCompare(w->font().pointSizeF(), points), what);
            if (label) // captions are sized to their text
                QVERIFY2(label->size() == label->sizeHint(), what);
        }
    }

    // Places: the window's layout gives the anchor and the type buttons' places; the fields sit
    // on their design pixels inside the panel.
    const QRect anchor = layout.pixelRect(QStringLiteral("bluescreenAnchor"));
    QCOMPARE(form.panel(0)->geometry(), anchor);
    for (int k : { 0, 1, 2, 4, 5, 6, 7, 8 })
        QCOMPARE(form.typeButton(k)->geometry(), layout.pixelRect(QStringLiteral("btnSearchFor%1").arg(k)));
    QCOMPARE(h.child(QStringLiteral("word"))->geometry(), QRect(60 / 15, 345 / 15, 5130 / 15, 810 / 15));
    h.selectType(2);
    QTRY_VERIFY(form.panel(2)->isVisible());
    QCOMPARE(form.panel(2)->geometry(), anchor);
    QCOMPARE(
        h.child(QStringLiteral("LastName"))->geometry(), QRect(2505 / 15, 330 / 15, 1350 / 15, 765 / 15));
    QCOMPARE(
        h.child(QStringLiteral("addressTypeGroup"))->geometry(), QRect(0, 60 / 15, 1470 / 15, 1080 / 15));
}

void TestFormFaults::keysTypedDuringTheLedPauseReachTheNewField_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("field");
    QTest::newRow("web to software: another panel") << 4 << QStringLiteral("description");
    QTest::newRow("web to news: the same panel, whose field is cleared") << 1 << QStringLiteral("word");
    QTest::newRow("web to people") << 2 << QStringLiteral("firstName");
    QTest::newRow("web to stocks") << 5 << QStringLiteral("tickerSymbol");
}

// With sounds on a type change waits out the LED sound; what the user types meanwhile goes to
// the new type's field, as if the window had been busy until the change was done.
void TestFormFaults::keysTypedDuringTheLedPauseReachTheNewField()
{
    QFETCH(int, type);
    QFETCH(QString, field);

    GadgetHarness h;
    h.turnSoundsOn();
    h.start();
    SearchForm &form = h.assembly().form();
    auto *word = h.child<FormField>(QStringLiteral("word"));
    QTRY_COMPARE(QApplication::focusWidget(), word);

    h.selectType(type);
    QVERIFY(form.selectionPending());
    QWidget *typedInto = QApplication::focusWidget();
    QVERIFY(typedInto);
    QTest::keyClicks(typedInto, QStringLiteral("ibm"));
    QTRY_VERIFY(!form.selectionPending());

    auto *target = h.child<FormField>(field);
    QCOMPARE(target->text(), QStringLiteral("ibm"));
    QCOMPARE(QApplication::focusWidget(), target);
    if (target != word)
        QCOMPARE(word->text(), QString());
    // A key after the change lands in the same field.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_X);
    QCOMPARE(target->text(), QStringLiteral("ibmx"));
}

// Words and Enter typed at once after choosing stocks search for those words as stocks.
void TestFormFaults::enterTypedDuringTheLedPauseSearchesTheNewType()
{
    GadgetHarness h;
    h.turnSoundsOn();
    h.start();
    h.servePage(GadgetHarness::fixture(QStringLiteral("app/nothing.htm")));
    QTRY_VERIFY(QApplication::focusWidget());

    QSignalSpy request(&h.server(), &LoopbackServer::requestReceived);
    h.selectType(5);
    QVERIFY(h.assembly().form().selectionPending());
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("IBM"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QVERIFY(request.wait(5000));
    QCOMPARE(h.server().requests, QByteArrayList { "GET /wp-bin/search?t=q&s=IBM\r\n" });
    QTRY_VERIFY(!h.gadget().isBusy());
}

QTEST_MAIN(TestFormFaults)
#include "tst_app_formfaults.moc"
