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
    void litCaptionHasTheUnlitLetters_data();
    void litCaptionHasTheUnlitLetters();
    void peoplePanelUsesItsWidth_data();
    void peoplePanelUsesItsWidth();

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
    // The people panel shares its width out by its text (peoplePanelUsesItsWidth); its rows stay.
    QCOMPARE(h.child(QStringLiteral("LastName"))->y(), 330 / 15);
    QCOMPARE(h.child(QStringLiteral("addressTypeGroup"))->pos(), QPoint(0, 60 / 15));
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

namespace {

// The pixels of a caption's letters: those nearer the text colour than the background.
QList<bool> letterMask(const QImage &image, const QRect &area, int background, int text)
{
    QList<bool> mask;
    const int middle = (background + text) / 2;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            mask << (qGreen(image.pixel(x, y)) > middle);
    }
    return mask;
}

} // namespace

void TestFormFaults::litCaptionHasTheUnlitLetters_data()
{
    QTest::addColumn<int>("type");
    for (int k : { 0, 1, 2, 4, 5, 6, 7, 8 }) {
        const auto caption = searchTypeRow(*searchTypeAt(k)).caption;
        QTest::newRow(QByteArray(caption.data(), qsizetype(caption.size())).constData()) << k;
    }
}

// The lit type button shows its caption in the letters of the unlit one, only brighter: the same
// pixels are ink, so "web" never reads "wcb".
void TestFormFaults::litCaptionHasTheUnlitLetters()
{
    QFETCH(int, type);
    GadgetHarness h;
    h.start();
    QWidget *button = h.assembly().form().typeButton(type);
    QVERIFY(button);
    h.selectType(type);
    QTRY_COMPARE(h.gadget().state().fCurrentType, type);
    const QImage lit = shot(&h.gadget(), button->geometry());
    h.selectType(type == 6 ? 0 : 6);
    QTRY_VERIFY(h.gadget().state().fCurrentType != type);
    const QImage unlit = shot(&h.gadget(), button->geometry());

    // The caption starts right of the LED, inside the button's frame; green channel: text 255 on
    // 40 lit, 150 on 14 unlit.
    const QRect caption(18, 2, lit.width() - 22, lit.height() - 4);
    const QList<bool> litInk = letterMask(lit, caption, 40, 255);
    const QList<bool> unlitInk = letterMask(unlit, caption, 14, 150);
    int ink = 0;
    int differing = 0;
    for (qsizetype i = 0; i < litInk.size(); ++i) {
        ink += unlitInk.at(i) ? 1 : 0;
        differing += litInk.at(i) != unlitInk.at(i) ? 1 : 0;
    }
    QVERIFY(ink > 20);
    QVERIFY2(differing * 20 <= ink,
        qPrintable(QStringLiteral("%1 of %2 letter pixels differ").arg(differing).arg(ink)));
}

void TestFormFaults::peoplePanelUsesItsWidth_data()
{
    QTest::addColumn<int>("twipsPerPixel");
    QTest::addColumn<bool>("postal");
    QTest::newRow("email addresses: three fields") << 15 << false;
    QTest::newRow("postal addresses: four fields") << 15 << true;
    QTest::newRow("large fonts, email") << 12 << false;
    QTest::newRow("large fonts, postal") << 12 << true;
}

// On the people panel no caption or option runs into a field, each field has an underline of its
// own, and the fields on show reach across the panel.
void TestFormFaults::peoplePanelUsesItsWidth()
{
    QFETCH(int, twipsPerPixel);
    QFETCH(bool, postal);
    GadgetHarness h;
    h.start(twipsPerPixel);
    h.selectType(2);
    QWidget *panel = h.assembly().form().panel(2);
    QTRY_VERIFY(panel->isVisible());
    if (postal)
        QTest::mouseClick(h.child(QStringLiteral("addressType(1)")), Qt::LeftButton, {}, QPoint(3, 3));
    QCOMPARE(h.child(QStringLiteral("state"))->isVisible(), postal);

    // In the panel's pixels: what shows text, and where each field and its underline lie.
    const auto inPanel = [panel](QWidget *w) { return QRect(w->mapTo(panel, QPoint(0, 0)), w->size()); };
    QList<QRect> texts;
    for (const char *name : { "addressType(0)", "addressType(1)", "Label18" }) {
        auto *label = h.child<QLabel>(QLatin1String(name));
        QVERIFY(label->width() >= label->sizeHint().width());
        texts << inPanel(label);
    }
    const char *const fields[4][3]
        = { { "firstName", "Label17", "firstnameLine" }, { "LastName", "Label14", "lastnameLine" },
              { "org", "organizationLabel", "orgLine" }, { "state", "StateLabel", "stateLine" } };
    QList<QRect> boxes;
    QList<QRect> lines;
    int rightmost = 0;
    for (const auto &f : fields) {
        QWidget *field = h.child(QLatin1String(f[0]));
        if (!field->isVisible())
            continue;
        auto *caption = h.child<QLabel>(QLatin1String(f[1]));
        const QRect box = inPanel(field);
        const QRect captionRect = inPanel(caption);
        QVERIFY2(caption->sizeHint().width() <= box.width(), f[1]); // the caption fits over its field
        QVERIFY2(captionRect.left() >= box.left() && captionRect.right() <= box.right(), f[1]);
        boxes << box;
        lines << inPanel(h.child(QLatin1String(f[2])));
        texts << captionRect;
        rightmost = qMax(rightmost, box.right());
    }
    QCOMPARE(boxes.size(), postal ? 4 : 3);
    for (const QRect &text : std::as_const(texts)) {
        for (const QRect &box : std::as_const(boxes))
            QVERIFY2(!text.intersects(box) || text.bottom() < box.top(), "a caption runs into a field");
    }
    for (qsizetype i = 1; i < boxes.size(); ++i) {
        QVERIFY(!boxes.at(i - 1).intersects(boxes.at(i)));
        QVERIFY2(lines.at(i - 1).right() + 3 < lines.at(i).left(), "two fields share one underline");
    }
    QVERIFY(!inPanel(h.child(QStringLiteral("addressTypeGroup"))).intersects(boxes.first()));
    QVERIFY2(rightmost >= panel->width() * 9 / 10, "the panel's right side stays empty");
}

QTEST_MAIN(TestFormFaults)
#include "tst_app_formfaults.moc"
