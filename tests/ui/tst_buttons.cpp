// Image buttons: pressed, released, dimmed looks under press, drag-off, release and busy.
#include "uifixture.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// Both helpers default to (5, 5), a point inside every button these tests use.
void press(ImageButton *b, QPoint at = QPoint(5, 5)) { QTest::mousePress(b, Qt::LeftButton, {}, at); }
void release(ImageButton *b, QPoint at = QPoint(5, 5)) { QTest::mouseRelease(b, Qt::LeftButton, {}, at); }
// The move event is built by hand so that it carries LeftButton as the held button, which is how a
// drag with the button still down is simulated.
void drag(ImageButton *b, QPoint to)
{
    QMouseEvent move(QEvent::MouseMove, to, b->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(b, &move);
}

} // namespace

class TestButtons : public QObject
{
    Q_OBJECT
private slots:
    void pressDragOffRelease_data();
    void pressDragOffRelease();
    void saveOpenDeleteStayPressed();
    void refusedWhileBusy();
    void startTracksThePress();
    void startWhileBusyReadsCancel();
    void downloadNeedsACheckMark();
    void picturesHaveTheirSizes();
};

void TestButtons::pressDragOffRelease_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("pressed");
    // Each row pairs a button id with the picture name it should show while held down. The
    // title-bar boxes use "Image...Down" names.
    QTest::newRow("New") << int(GadgetButtons::New) << "newDown";
    QTest::newRow("close box") << int(GadgetButtons::Close) << "ImageCloseDown";
    QTest::newRow("minimise box") << int(GadgetButtons::Minimize) << "ImageMinimizeDown";
    QTest::newRow("help box") << int(GadgetButtons::Help) << "ImageHelpDown";
}

// The pressed look is a named, non-null picture. The released look is the empty name and a null
// picture.
void TestButtons::pressDragOffRelease()
{
    QFETCH(int, id);
    QFETCH(QString, pressed);
    UiFixture f;
    ImageButton *b = f.button(GadgetButtons::Id(id));
    b->show();
    press(b);
    QCOMPARE(b->pictureName(), pressed);
    QVERIFY(!b->picture().isNull());
    // (-3, 5) lies just left of the button, outside it. (4, 4) is back inside.
    drag(b, QPoint(-3, 5));
    QCOMPARE(b->pictureName(), QString()); // off the button: released look
    QVERIFY(b->picture().isNull());
    drag(b, QPoint(4, 4));
    QCOMPARE(b->pictureName(), pressed); // back on it: pressed again
    release(b);
    QCOMPARE(b->pictureName(), QString());
}

// Open and Save keep their pressed picture after release. Pressing Save alone still leaves Open
// down; only Save's release lets Open go.
void TestButtons::saveOpenDeleteStayPressed()
{
    UiFixture f;
    QSignalSpy opened(&f.buttons, &GadgetButtons::openClicked);
    QSignalSpy saved(&f.buttons, &GadgetButtons::saveClicked);
    ImageButton *open = f.button(GadgetButtons::Open);
    ImageButton *save = f.button(GadgetButtons::Save);
    press(open);
    release(open);
    QCOMPARE(open->pictureName(), QStringLiteral("openDown"));
    QCOMPARE(opened.count(), 1);
    press(save);
    QCOMPARE(open->pictureName(), QStringLiteral("openDown"));
    release(save);
    // Releasing Save lets Open go and keeps Save pressed.
    QCOMPARE(open->pictureName(), QString());
    QCOMPARE(save->pictureName(), QStringLiteral("saveDown"));
    QCOMPARE(saved.count(), 1);

    // Hiding the save panel releases Save.
    f.panels.setPanelVisible(f.panels.saveBox(), true);
    f.panels.setPanelVisible(f.panels.saveBox(), false);
    QCOMPARE(save->pictureName(), QString());
}

// With the fixture's busy flag set, the four form buttons show no pressed picture at press or
// release. newClicked never fires, while the close box still presses and emits.
void TestButtons::refusedWhileBusy()
{
    UiFixture f;
    f.busy = true;
    QSignalSpy newed(&f.buttons, &GadgetButtons::newClicked);
    QSignalSpy closed(&f.buttons, &GadgetButtons::closeClicked);
    for (auto id : {GadgetButtons::New, GadgetButtons::Save, GadgetButtons::Delete, GadgetButtons::Open}) {
        ImageButton *b = f.button(id);
        press(b);
        QCOMPARE(b->pictureName(), QString());
        release(b);
        QCOMPARE(b->pictureName(), QString());
    }
    QCOMPARE(newed.count(), 0);
    // The title-bar buttons still work during a transfer.
    ImageButton *close = f.button(GadgetButtons::Close);
    press(close);
    QCOMPARE(close->pictureName(), QStringLiteral("ImageCloseDown"));
    release(close);
    QCOMPARE(closed.count(), 1);
}

// (10, 10) is inside Start and (200, 10) is outside, as fStartInside confirms. A release outside
// emits nothing.
void TestButtons::startTracksThePress()
{
    UiFixture f;
    QSignalSpy started(&f.buttons, &GadgetButtons::startClicked);
    ImageButton *start = f.button(GadgetButtons::Start);
    press(start, QPoint(10, 10));
    QVERIFY(f.state.fStartPressed);
    QCOMPARE(start->pictureName(), QStringLiteral("startDown"));
    drag(start, QPoint(200, 10));
    QVERIFY(!f.state.fStartInside);
    QCOMPARE(start->pictureName(), QString());
    release(start, QPoint(200, 10));
    QCOMPARE(start->pictureName(), QString());
    QCOMPARE(started.count(), 0); // dragged off: no search

    // Dragging out and back in before release still counts as a click, and its argument is false,
    // so it is not a cancel.
    press(start, QPoint(10, 10));
    drag(start, QPoint(200, 10));
    drag(start, QPoint(12, 12));
    QVERIFY(f.state.fStartInside);
    release(start, QPoint(12, 12));
    QCOMPARE(started.count(), 1);
    QCOMPARE(started.at(0).at(0).toBool(), false);
}

// After showStartRunning the resting look is cancelArt rather than the empty name, so dragging off
// returns to cancelArt. A completed click emits true.
void TestButtons::startWhileBusyReadsCancel()
{
    UiFixture f;
    QSignalSpy started(&f.buttons, &GadgetButtons::startClicked);
    ImageButton *start = f.button(GadgetButtons::Start);
    f.busy = true;
    f.buttons.showStartRunning();
    QCOMPARE(start->pictureName(), QStringLiteral("cancelArt"));
    press(start, QPoint(10, 10));
    QCOMPARE(start->pictureName(), QStringLiteral("cancelDown"));
    drag(start, QPoint(-20, 10));
    QCOMPARE(start->pictureName(), QStringLiteral("cancelArt"));
    release(start, QPoint(-20, 10));
    // Still running, so it still reads Cancel.
    QCOMPARE(start->pictureName(), QStringLiteral("cancelArt"));
    QCOMPARE(started.count(), 0);
    press(start, QPoint(10, 10));
    release(start, QPoint(10, 10));
    QCOMPARE(started.count(), 1);
    QCOMPARE(started.at(0).at(0).toBool(), true); // a cancel
}

// While downloadDim is shown, a click changes nothing and emits nothing. Once the checked probe
// returns true and showDownloadLook(true) is called, a click emits once. The busy flag then
// refuses it again, so the count stays at 1.
void TestButtons::downloadNeedsACheckMark()
{
    UiFixture f;
    QSignalSpy download(&f.buttons, &GadgetButtons::downloadClicked);
    ImageButton *b = f.button(GadgetButtons::Schedule);
    f.buttons.showDownloadDim();
    QCOMPARE(b->pictureName(), QStringLiteral("downloadDim"));
    press(b);
    release(b);
    QCOMPARE(b->pictureName(), QStringLiteral("downloadDim"));
    QCOMPARE(download.count(), 0);

    f.buttons.setCheckedProbe([] { return true; });
    f.buttons.showDownloadLook(true);
    press(b);
    QCOMPARE(b->pictureName(), QStringLiteral("downloadDown"));
    release(b);
    QCOMPARE(b->pictureName(), QString());
    QCOMPARE(download.count(), 1);

    f.busy = true;
    press(b);
    QCOMPARE(b->pictureName(), QString());
    release(b);
    QCOMPARE(download.count(), 1);
}

void TestButtons::picturesHaveTheirSizes()
{
    ButtonArt art;
    // The expected pixel size of each named picture. The same names must all load.
    const QHash<QString, QSize> sizes = {
        {"newDown", {53, 16}},       {"saveDown", {53, 16}},      {"deleteDown", {53, 16}},
        {"openDown", {53, 16}},      {"downloadDown", {70, 18}},  {"downloadDim", {70, 18}},
        {"startDown", {71, 39}},     {"cancelArt", {71, 39}},     {"cancelDown", {71, 39}},
        {"ImageHelpDown", {16, 15}}, {"ImageMinimizeDown", {16, 15}}, {"ImageCloseDown", {16, 15}},
        {"ImageHelpUp", {16, 14}},   {"ImageMinimizeUp", {16, 14}}, {"ImageCloseUp", {16, 14}},
        {"led0", {93, 17}},          {"led8", {93, 17}}};
    for (auto it = sizes.cbegin(); it != sizes.cend(); ++it)
        QCOMPARE(art.picture(it.key()).size(), it.value());
    // led3 must load as a null picture.
    QVERIFY(art.picture(QStringLiteral("led3")).isNull()); // type 3 has no button
    // Every name that ButtonArt lists must load as a non-null picture; the failing name is
    // printed.
    for (const QString &name : ButtonArt::names())
        QVERIFY2(!art.picture(name).isNull(), qPrintable(name));

    // The built-in copies are the drawn pictures, pixel for pixel.
    QCOMPARE(artwork::picture(QStringLiteral("skin")).size(), QSize(540, 553));
    QCOMPARE(artwork::picture(QStringLiteral("windowBottom")).size(), QSize(540, 104));
    // Both images are converted to one format so that the comparison checks pixels and not storage
    // format.
    const QImage drawn = artwork::renderPicture(QStringLiteral("startDown")).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QCOMPARE(artwork::picture(QStringLiteral("startDown")).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied), drawn);
    // A picture encoded raw and decoded again must equal the original pixel for pixel.
    QCOMPARE(artwork::decodeRawPicture(artwork::encodeRawPicture(drawn)), drawn);
    // A 13-byte buffer, whose last five bytes are text, must decode to a null image rather than a
    // partial one.
    QVERIFY(artwork::decodeRawPicture(QByteArray("\x10\0\0\0\x10\0\0\0short", 13)).isNull());
}

QTEST_MAIN(TestButtons)
#include "tst_buttons.moc"
