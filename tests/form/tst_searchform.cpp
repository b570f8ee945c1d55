// Search form behaviour on the offscreen platform, with a window stand-in that records what the
// form asks for through its signals.
#include "platform/sound.h"
#include "search/transferstate.h"
#include "ui/form/formcontrols.h"
#include "ui/form/formstate.h"
#include "ui/form/searchform.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>
#include <memory>

using form::FormField;
using form::FormLine;
using form::TypeButton;

namespace {

// The window as the form sees it: the transfer state and the sound setting it reads, the results
// view, background mark and save-name field it watches, and a record of what it asks the window
// for through its signals.
class FormWindow final
{
public:
    // Builds the sound object around the recording player. Its second callback reports the sounds
    // member as 1 or 0 and logs "led" each time it is read, so the log shows where in a type
    // change the form consults the setting.
    explicit FormWindow(QWidget *gadget)
        : ledSounds(
            &m_player, [] { return QString(); },
            [this] {
                log << QStringLiteral("led");
                return sounds ? 1 : 0;
            })
        , resultsView(mark(gadget))
        , backgroundMark(mark(gadget))
        , findName(new QLineEdit(gadget))
    {
        // The object name lets lookups by name find the field. It stays hidden because only its
        // text is watched.
        findName->setObjectName(QStringLiteral("findName"));
        findName->hide();
        // Every emptying of the save-name field is recorded; the field is filled again to see
        // the next one.
        findName->setText(kName);
        // Refilling the field inside the handler fires textChanged again with non-empty text,
        // which returns at once, so each emptying adds exactly one "findName" entry. The field is
        // the connection context, so the connection goes away with it.
        QObject::connect(findName, &QLineEdit::textChanged, findName, [this](const QString &text) {
            if (!text.isEmpty())
                return;
            log << QStringLiteral("findName");
            findName->setText(kName);
        });
    }

    // Hands the form the widgets it watches and turns each of its window requests into a log
    // entry. The form is the context of every connection, so they end when the form is deleted.
    // Call this before driving the form, or early requests go unrecorded.
    void attach(SearchForm &form)
    {
        form.attachFindName(findName);
        form.setResultsView(resultsView);
        form.setBackgroundMark(backgroundMark);
        QObject::connect(
            &form, &SearchForm::panelVisibilityRequested, &form, [this](QWidget *panel, bool visible) {
                // An entry looks like "panel:bluescreen(0):1". The handler also applies the
                // visibility, so tests can check isVisible() on panels the form asked to show or
                // hide.
                log << QStringLiteral("panel:%1:%2").arg(panel->objectName()).arg(visible ? 1 : 0);
                panel->setVisible(visible);
            });
        QObject::connect(&form, &SearchForm::transientPanelsCancelRequested, &form,
            [this] { log << QStringLiteral("cancel"); });
        QObject::connect(&form, &SearchForm::tipRequested, &form,
            [this](int tipNum) { log << QStringLiteral("tip:%1").arg(tipNum); });
        QObject::connect(&form, &SearchForm::panelSweepRequested, &form,
            [this](QWidget *oldPanel) { log << QStringLiteral("sweep:%1").arg(oldPanel->objectName()); });
        QObject::connect(
            &form, &SearchForm::silentNewRequested, &form, [this] { log << QStringLiteral("new"); });
    }

    // Tests rely on this making transfer.isBusy() report busy. That is the predicate the form gets
    // in init, so a busy transfer makes the form refuse type changes.
    void setBusy(bool busy) { transfer.gSockBusy[0] = busy; }
    // Only visibility is set: the form reads these marks by whether they are shown.
    void setResultsShown(bool shown) { resultsView->setVisible(shown); }
    void setInBackground(bool background) { backgroundMark->setVisible(background); }

    // Keeps log order, so tips().value(0) is the first tip requested since the log was last
    // cleared.
    QStringList tips() const { return log.filter(QStringLiteral("tip:")); }

    TransferState transfer;
    // Read on each call of the ledSounds setting callback. Changing it mid-test takes effect on
    // the next type change.
    bool sounds = false; // the "GadgetSounds" setting
    // Cleared by tests and helpers before the step under test, so comparisons see only that step's
    // requests.
    QStringList log;

private:
    // Zero size and transparency to the mouse keep the mark from catching the pointer moves that
    // tip tests make over the gadget.
    static QWidget *mark(QWidget *gadget)
    {
        // Only whether it is shown counts: no size, no clicks.
        auto *w = new QWidget(gadget);
        w->setGeometry(0, 0, 0, 0);
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
        w->hide();
        return w;
    }

    // Any non-empty value serves, since only the change to empty is logged.
    static inline const QString kName = QStringLiteral("saved name");
    platform::RecordingSoundPlayer m_player;

public:
    platform::GadgetSounds ledSounds; // plays through m_player: declared after it
    // Children of the gadget, which deletes them.
    QWidget *const resultsView;
    QWidget *const backgroundMark;
    QLineEdit *const findName;
};

// Passed to the form and used to turn pixel sizes back into the form's units: for example, a
// 342-pixel field gives 342 * 15 = 5130.
constexpr int kTwipsPerPixel = 15;

} // namespace

// Each test starts from the state init leaves: web (type 6) selected, its fields prepared, the
// word field focused and the log empty.
class TestSearchForm : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void firstActivationSelectsWeb_data();
    void firstActivationSelectsWeb();
    void litButtonAgainChangesNothing();
    void typeChange_data();
    void typeChange();
    void webToNewsNarrowsTheField();
    void switchWhileResultsShownClearsThemSilently();
    void ledSoundPausesBeforeThePanelMoves();
    void busyRefusesTypeButtons();
    void bestRatedHidesTwoPlatforms();
    void arrowKeysWrap_data();
    void arrowKeysWrap();
    void postalAddressShowsState();
    void optionClickNeedsReleaseInside();
    void peerWords_data();
    void peerWords();
    void hotKeys_data();
    void hotKeys();
    void tips_data();
    void tips();
    void mouseDownIntoAnotherFieldKeepsSelection();
    void groupKeepsFocusWhileInBackground();
    void fieldKeepsEmphasisWhileInBackground();
    void fieldKeysCloseTransientPanelsExceptAlt();
    void restoreSettersFollowMarks();
    void textsUseBoxLineEnds();

private:
    // Looks the control up by object name anywhere under the gadget. It stops the run with qFatal
    // when the name is missing, so a renamed control fails at once with its name in the message.
    template <typename T = QWidget> T *child(const QString &name) const
    {
        T *w = m_gadget->findChild<T *>(name);
        if (!w)
            qFatal("no control %s", qPrintable(name));
        return w;
    }
    FormField *fieldNamed(const QString &name) const { return child<FormField>(name); }
    FormLine *line(const QString &name) const { return child<FormLine>(name); }
    // Clears the log after the change, so a test's checks see only what it triggers itself. With
    // sounds off, the switch is finished when this returns.
    void select(int type)
    {
        m_form->selectSearchType(type);
        m_host->log.clear();
    }
    // Where the selector mark sits beside a chosen option: 10 pixels left of and 2 below the
    // option's position. An option at (100, 40) puts the mark at (90, 42).
    QPoint selectorPlaceFor(const QString &option) const { return child(option)->pos() + QPoint(-10, 2); }

    std::unique_ptr<QWidget> m_gadget;
    // The form writes its current type, option choices and focus data here. Tests read and set
    // these fields directly.
    FormState m_state;
    std::unique_ptr<FormWindow> m_host; // before the form, which reads it
    QPointer<SearchForm> m_form; // a child of the gadget, as in the window
};

// Recreates gadget, host and form for every test, so no state carries over between tests.
void TestSearchForm::init()
{
    m_state = FormState {};
    m_gadget = std::make_unique<QWidget>();
    m_gadget->setObjectName(QStringLiteral("searchGadget"));
    // A fixed size keeps the panel positions and field widths the tests compare the same on every
    // run.
    m_gadget->resize(539, 552);
    m_host = std::make_unique<FormWindow>(m_gadget.get());
    // The busy predicate reads m_host when it is called, not when it is built. The last argument
    // makes the gadget the form's parent, so deleting the gadget deletes the form.
    m_form = new SearchForm(
        m_gadget.get(), m_state, [this] { return m_host->transfer.isBusy(); }, &m_host->ledSounds,
        kTwipsPerPixel, m_gadget.get());
    m_host->attach(*m_form);
    // Window load, then show and first activation.
    m_state.fCurrentType = -1;
    // Type -1 stands for no type yet, as at window load, before the first real selection.
    m_form->prepareFieldsForType(-1);
    m_gadget->show();
    m_gadget->activateWindow();
    // Focus checks need an active window. Without this wait, focusWidget() may still be null when
    // a test starts.
    QVERIFY(QTest::qWaitForWindowActive(m_gadget.get()));
    // The first activation lands on web (6) whatever type is asked for (see
    // firstActivationSelectsWeb), so this leaves type 6 current, not 0.
    m_form->selectSearchType(0);
    // Prepares for the type that was actually chosen, which is read back from the state.
    m_form->prepareFieldsForType(m_state.fCurrentType);
    m_host->log.clear();
}

// The form's busy predicate and sound object point into m_host, so the gadget, and the form with
// it, is deleted first while m_host still exists.
void TestSearchForm::cleanup()
{
    // The window goes with a focused field in it, and the form with it.
    m_gadget.reset();
    m_host.reset();
    // The QPointer turns null only if deleting the gadget also deleted the form.
    QVERIFY(m_form.isNull());
}

// The asked types include 3, which has no panel of its own. Every row must still end on web.
void TestSearchForm::firstActivationSelectsWeb_data()
{
    QTest::addColumn<int>("asked");
    QTest::newRow("kids, as the window asks") << 0;
    QTest::newRow("news") << 1;
    QTest::newRow("headlines") << 8;
    QTest::newRow("reference, which has no panel") << 3;
}

// Rebuilds the fixture the same way init does, but stops before the first selection, so this test
// makes it.
void TestSearchForm::firstActivationSelectsWeb()
{
    QFETCH(int, asked);
    // Tears down what init built, so the first selection below is the first one for this form.
    cleanup();
    m_state = FormState {};
    m_gadget = std::make_unique<QWidget>();
    m_gadget->resize(539, 552);
    m_host = std::make_unique<FormWindow>(m_gadget.get());
    m_form = new SearchForm(
        m_gadget.get(), m_state, [this] { return m_host->transfer.isBusy(); }, &m_host->ledSounds,
        kTwipsPerPixel, m_gadget.get());
    m_host->attach(*m_form);
    m_form->prepareFieldsForType(-1);
    m_gadget->show();
    m_gadget->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_gadget.get()));
    m_host->log.clear();

    m_form->selectSearchType(asked);
    QCOMPARE(m_state.fCurrentType, 6);
    // On a first activation only the web panel is shown: no sound read, no sweep and no emptying
    // of the save name.
    QCOMPARE(m_host->log, QStringList { QStringLiteral("panel:bluescreen(0):1") });
    m_form->prepareFieldsForType(m_state.fCurrentType);

    // Every button except 6 should be dark. Type 3 is left out of the list.
    for (int k : { 0, 1, 2, 4, 5, 7, 8 })
        QVERIFY2(!m_form->typeButton(k)->isLit(), qPrintable(QString::number(k)));
    QVERIFY(m_form->typeButton(6)->isLit());
    // Positions are given in form units and divided by 15: 660 / 15 = 44 and 1215 / 15 = 81, so
    // the panel sits at pixel (44, 81).
    QCOMPARE(child(QStringLiteral("bluescreen(0)"))->pos(), QPoint(660 / 15, 1215 / 15));
    QVERIFY(child(QStringLiteral("bluescreen(0)"))->isVisible());
    QVERIFY(!child(QStringLiteral("lookIn"))->isVisible());
    // Web gives the word field its wide width: 342 pixels * 15 = 5130.
    QCOMPARE(fieldNamed(QStringLiteral("word"))->width() * kTwipsPerPixel, 5130);
    QCOMPARE(QApplication::focusWidget(), fieldNamed(QStringLiteral("word")));
    // A border width of 3 marks the line of the field with focus. Other lines have width 1 (see
    // mouseDownIntoAnotherFieldKeepsSelection).
    QCOMPARE(line(QStringLiteral("wordLine"))->borderWidth(), 3);
}

void TestSearchForm::litButtonAgainChangesNothing()
{
    FormField *word = fieldNamed(QStringLiteral("word"));
    QTest::keyClicks(word, QStringLiteral("red apple"));
    m_host->log.clear();

    // A press alone is enough to act on a type button.
    QTest::mousePress(m_form->typeButton(6), Qt::LeftButton);

    // Only the request to close transient panels comes through. Type, panels and words are left as
    // they were.
    QCOMPARE(m_host->log, QStringList { QStringLiteral("cancel") });
    QCOMPARE(word->text(), QStringLiteral("red apple"));
    QCOMPARE(m_state.fCurrentType, 6);
    QVERIFY(m_form->typeButton(6)->isLit());
}

// Each row lists the requests in order: sound read, sweep of the old panel, hide old panel, show
// new panel, empty the save name, then the field expected to have focus.
void TestSearchForm::typeChange_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QString>("focus");

    QTest::newRow("web to software swaps panels")
        << 6 << 4
        << QStringList { "led", "sweep:bluescreen(0)", "panel:bluescreen(0):0", "panel:bluescreen(1):1",
               "findName" }
        << "description";
    QTest::newRow("software to people") << 4 << 2
                                        << QStringList { "led", "sweep:bluescreen(1)",
                                               "panel:bluescreen(1):0", "panel:bluescreen(2):1", "findName" }
                                        << "firstName";
    QTest::newRow("people to stocks") << 2 << 5
                                      << QStringList { "led", "sweep:bluescreen(2)", "panel:bluescreen(2):0",
                                             "panel:bluescreen(5):1", "findName" }
                                      << "tickerSymbol";
    // Stocks and kids use the same panel, bluescreen(5), so no panel is hidden or shown and focus
    // stays on the ticker field.
    QTest::newRow("stocks to kids shares the panel")
        << 5 << 0 << QStringList { "led", "sweep:bluescreen(5)", "findName" } << "tickerSymbol";
}

void TestSearchForm::typeChange()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QStringList, calls);
    QFETCH(QString, focus);
    select(from);
    // The spy is created after select(from), so it counts only the switch to the target type.
    QSignalSpy selected(m_form.data(), &SearchForm::searchTypeSelected);

    m_form->selectSearchType(to);

    QCOMPARE(m_host->log, calls);
    QCOMPARE(m_state.fCurrentType, to);
    QCOMPARE(selected.size(), 1);
    QVERIFY(m_form->typeButton(to)->isLit());
    QVERIFY(!m_form->typeButton(from)->isLit());
    QCOMPARE(QApplication::focusWidget(), child(focus));
    int shown = 0;
    // Whichever panel shows, it must be the only one, at pixel (44, 81): the same 660 / 15 and
    // 1215 / 15 place the first test checks.
    for (int p : { 0, 1, 2, 5 }) {
        if (m_form->panel(p)->isVisible()) {
            ++shown;
            QCOMPARE(m_form->panel(p)->pos(), QPoint(44, 81));
        }
    }
    QCOMPARE(shown, 1);
}

void TestSearchForm::webToNewsNarrowsTheField()
{
    FormField *word = fieldNamed(QStringLiteral("word"));
    QTest::keyClicks(word, QStringLiteral("apple"));
    // A non-default matching choice lets the test see the switch reset it to 0.
    m_form->chooseOption(SearchOption::Matching, 2);
    m_host->log.clear();

    QTest::mousePress(m_form->typeButton(1), Qt::LeftButton);

    // Web and news use the same panel, bluescreen(0): it is swept, but no panel is hidden or
    // shown.
    QCOMPARE(m_host->log, (QStringList { "cancel", "led", "sweep:bluescreen(0)", "findName" }));
    QVERIFY(child(QStringLiteral("lookIn"))->isVisible());
    // News narrows the field to 255 pixels (255 * 15 = 3825) and its line to end at 259 pixels
    // (259 * 15 = 3885), which leaves room for "look in".
    QCOMPARE(word->width() * kTwipsPerPixel, 3825);
    QCOMPARE(line(QStringLiteral("wordLine"))->x2() * kTwipsPerPixel, 3885);
    QVERIFY(word->text().isEmpty());
    // Matching goes back to 0 and the news source starts at 0, each with its selector mark moved
    // to match.
    QCOMPARE(m_state.fOptions.choice(SearchOption::Matching), 0);
    QCOMPARE(child(QStringLiteral("selector(0)"))->pos(), selectorPlaceFor("searchfor(0)"));
    QCOMPARE(m_state.fOptions.choice(SearchOption::NewsSource), 0);
    QCOMPARE(child(QStringLiteral("selector(3)"))->pos(), selectorPlaceFor("usenetType(0)"));

    // And back: the field widens and "look in" goes.
    m_form->selectSearchType(6);
    QVERIFY(!child(QStringLiteral("lookIn"))->isVisible());
    // Back on web, the field is 342 pixels again (5130) and its line ends at 345 pixels (5175).
    QCOMPARE(word->width() * kTwipsPerPixel, 5130);
    QCOMPARE(line(QStringLiteral("wordLine"))->x2() * kTwipsPerPixel, 5175);
}

void TestSearchForm::switchWhileResultsShownClearsThemSilently()
{
    m_host->setResultsShown(true);
    // Selecting the type that is already current asks for nothing, not even when results are
    // shown.
    m_form->selectSearchType(6);
    QVERIFY(!m_host->log.contains(QStringLiteral("new")));

    m_form->selectSearchType(5);
    // With results shown, a real switch first asks for a silent new search, before the sound
    // setting is read.
    QCOMPARE(m_host->log.value(0), QStringLiteral("new"));
    QCOMPARE(m_host->log.value(1), QStringLiteral("led"));
}

void TestSearchForm::ledSoundPausesBeforeThePanelMoves()
{
    // With sounds on, the panel change is deferred until after the sound. The switch finishes
    // later and ends with searchTypeSelected.
    m_host->sounds = true;
    QSignalSpy selected(m_form.data(), &SearchForm::searchTypeSelected);

    m_form->selectSearchType(4);
    QVERIFY(m_form->typeButton(4)->isLit());
    QCOMPARE(m_host->log, QStringList { QStringLiteral("led") });
    // The button lights at once, but the old panel stays until the deferred step runs.
    QVERIFY(m_form->panel(0)->isVisible());
    QVERIFY(selected.wait());
    QVERIFY(m_form->panel(1)->isVisible());
    QVERIFY(!m_form->panel(0)->isVisible());

    // Restoring a saved search right after a type change: the pending preparation must not
    // wipe the restored words.
    m_form->selectSearchType(1);
    QVERIFY(m_form->selectionPending());
    m_form->setText(SearchText::Word, QStringLiteral("kept"));
    // Setting a text clears the pending step, so it never runs: no searchTypeSelected arrives in
    // the 300 ms wait and the word stays.
    QVERIFY(!m_form->selectionPending());
    QCOMPARE(m_form->text(SearchText::Word), QStringLiteral("kept"));
    QVERIFY(!selected.wait(300));
    QCOMPARE(m_form->text(SearchText::Word), QStringLiteral("kept"));

    // Sounds off: no pause at all.
    m_host->sounds = false;
    // With sounds off, the switch finishes inside the call, so nothing is left pending.
    m_form->selectSearchType(2);
    QVERIFY(!m_form->selectionPending());
    QVERIFY(m_form->panel(2)->isVisible());
}

void TestSearchForm::busyRefusesTypeButtons()
{
    m_host->setBusy(true);
    // While busy the press is dropped entirely: the type stays 6 and not even a cancel request is
    // logged.
    QTest::mousePress(m_form->typeButton(2), Qt::LeftButton);
    QCOMPARE(m_state.fCurrentType, 6);
    QVERIFY(m_host->log.isEmpty());
    // Option clicks still work while busy.
    QTest::mouseClick(child(QStringLiteral("searchfor(1)")), Qt::LeftButton);
    QCOMPARE(m_state.fOptions.choice(SearchOption::Matching), 1);
}

void TestSearchForm::bestRatedHidesTwoPlatforms()
{
    select(4);
    // Platform options act on the press, so mousePress alone chooses platform 4 and asks to close
    // transient panels.
    QTest::mousePress(child(QStringLiteral("platform(4)")), Qt::LeftButton);
    QCOMPARE(m_state.fOptions.choice(SearchOption::Platform), 4);
    QCOMPARE(child(QStringLiteral("selector(1)"))->pos(), selectorPlaceFor("platform(4)"));
    QVERIFY(m_host->log.contains(QStringLiteral("cancel")));

    // Choosing best rated (range 1) hides platforms 4 and 5. The platform choice, 4 and now
    // hidden, drops to 0 and its mark moves to platform(0).
    QTest::mouseClick(child(QStringLiteral("sharewareType(1)")), Qt::LeftButton);
    QCOMPARE(m_state.fOptions.choice(SearchOption::SoftwareRange), 1);
    QVERIFY(!child(QStringLiteral("platform(4)"))->isVisible());
    QVERIFY(!child(QStringLiteral("platform(5)"))->isVisible());
    QCOMPARE(m_state.fOptions.choice(SearchOption::Platform), 0);
    QCOMPARE(child(QStringLiteral("selector(1)"))->pos(), selectorPlaceFor("platform(0)"));
    QCOMPARE(child(QStringLiteral("selector(4)"))->pos(), selectorPlaceFor("sharewareType(1)"));

    // Back to "all": the two come back, the choice stays.
    QTest::mouseClick(child(QStringLiteral("sharewareType(0)")), Qt::LeftButton);
    QVERIFY(child(QStringLiteral("platform(4)"))->isVisible());
    QCOMPARE(m_state.fOptions.choice(SearchOption::Platform), 0);
}

// Each row picks a type, an option group, its option name and its selector mark. It gives a start
// choice and an arrow step, and the expected choice after stepping, with wrap at either end.
void TestSearchForm::arrowKeysWrap_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("selector");
    QTest::addColumn<bool>("bestRated");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("step"); // +1 Down, -1 Up
    QTest::addColumn<int>("expected");

    // With best rated, platforms 4 and 5 are hidden, so the arrows wrap between 0 and 3. With all
    // shown, up from 0 goes to 5 and down from 3 goes to 4.
    QTest::newRow("best rated: up from windows 95 to ms-dos") << 4 << "Picture1"
                                                              << "platform"
                                                              << "selector(1)" << true << 0 << -1 << 3;
    QTest::newRow("best rated: down from ms-dos to windows 95") << 4 << "Picture1"
                                                                << "platform"
                                                                << "selector(1)" << true << 3 << 1 << 0;
    QTest::newRow("all: up from windows 95 to macintosh") << 4 << "Picture1"
                                                          << "platform"
                                                          << "selector(1)" << false << 0 << -1 << 5;
    QTest::newRow("all: down from ms-dos to pc games") << 4 << "Picture1"
                                                       << "platform"
                                                       << "selector(1)" << false << 3 << 1 << 4;
    // Matching has options 0 to 2, so down from 2 wraps to 0. A step of 0 leaves the choice alone.
    QTest::newRow("matching: down from exactly to all words") << 6 << "searchGroup"
                                                              << "searchfor"
                                                              << "selector(0)" << false << 2 << 1 << 0;
    QTest::newRow("matching: no step changes nothing") << 6 << "searchGroup"
                                                       << "searchfor"
                                                       << "selector(0)" << false << 1 << 0 << 1;
    QTest::newRow("look in: down from faqs to articles") << 1 << "lookIn"
                                                         << "usenetType"
                                                         << "selector(3)" << false << 1 << 1 << 0;
    QTest::newRow("shareware kind: down from all to best rated") << 4 << "sharewareTypeBox"
                                                                 << "sharewareType"
                                                                 << "selector(4)" << false << 0 << 1 << 1;
    QTest::newRow("address type: up from email to postal") << 2 << "addressTypeGroup"
                                                           << "addressType"
                                                           << "selector(2)" << false << 0 << -1 << 1;
}

void TestSearchForm::arrowKeysWrap()
{
    QFETCH(int, type);
    QFETCH(QString, group);
    QFETCH(QString, option);
    QFETCH(QString, selector);
    QFETCH(bool, bestRated);
    QFETCH(int, start);
    QFETCH(int, step);
    QFETCH(int, expected);
    select(type);
    // The range is set before the start click, so hidden platforms are already hidden when the
    // arrows move.
    if (bestRated)
        m_form->chooseOption(SearchOption::SoftwareRange, 1);
    QWidget *box = child(group);
    // The starting choice comes from a user click (platforms act on the press).
    QWidget *startLabel = child(QStringLiteral("%1(%2)").arg(option).arg(start));
    // Both press and release are sent: platforms choose on the press, the other options on a
    // release inside.
    QTest::mousePress(startLabel, Qt::LeftButton);
    QTest::mouseRelease(startLabel, Qt::LeftButton);
    // Tab focus on the box sets the form's focus group. Arrows do nothing without one (see
    // groupKeepsFocusWhileInBackground).
    box->setFocus(Qt::TabFocusReason);
    QVERIFY(m_state.fFocusGroup != 0);

    QCOMPARE(m_form->handleOptionArrowKey(step), false);

    // Maps each group to the option it drives. The last branch serves addressTypeGroup.
    const int choice = group == QLatin1String("Picture1") ? m_state.fOptions.choice(SearchOption::Platform)
        : group == QLatin1String("searchGroup")           ? m_state.fOptions.choice(SearchOption::Matching)
        : group == QLatin1String("lookIn")                ? m_state.fOptions.choice(SearchOption::NewsSource)
        : group == QLatin1String("sharewareTypeBox") ? m_state.fOptions.choice(SearchOption::SoftwareRange)
                                                     : m_state.fOptions.choice(SearchOption::AddressKind);
    QCOMPARE(choice, expected);
    const QString marked = QStringLiteral("%1(%2)").arg(option).arg(expected);
    // The selector mark must follow the new choice, not just the stored value.
    QCOMPARE(child(selector)->pos(), selectorPlaceFor(marked));
}

void TestSearchForm::postalAddressShowsState()
{
    select(2);
    FormField *org = fieldNamed(QStringLiteral("org"));
    QVERIFY(!fieldNamed(QStringLiteral("state"))->isVisible());
    // With no position given, the move goes to the viewport's centre.
    QTest::mouseMove(org->viewport());
    QCOMPARE(m_host->tips().value(0), QStringLiteral("tip:22"));
    QTest::keyClicks(org, QStringLiteral("Marbrook"));
    m_host->log.clear();

    // Switching to postal (1) asks first to close transient panels. It shows the state field, its
    // caption and line, relabels the org field "city", empties it and puts focus on the address
    // group.
    QTest::mouseClick(child(QStringLiteral("addressType(1)")), Qt::LeftButton);

    QCOMPARE(m_state.fOptions.choice(SearchOption::AddressKind), 1);
    QCOMPARE(m_host->log.value(0), QStringLiteral("cancel"));
    for (const char *name : { "state", "StateLabel", "stateLine" })
        QVERIFY2(child(QLatin1String(name))->isVisible(), name);
    QCOMPARE(child<QLabel>(QStringLiteral("organizationLabel"))->text(), QStringLiteral("city"));
    QVERIFY(org->text().isEmpty());
    QCOMPARE(QApplication::focusWidget(), child(QStringLiteral("addressTypeGroup")));
    m_host->log.clear();
    // A point away from the centre makes this a real move, since the last move ended at the
    // centre, so the tip for the new caption (23) is asked for.
    QTest::mouseMove(org->viewport(), QPoint(5, 5));
    QCOMPARE(m_host->tips().value(0), QStringLiteral("tip:23"));

    QTest::mouseClick(child(QStringLiteral("addressType(0)")), Qt::LeftButton);
    // Back to the other address kind, the state controls hide and the caption returns to
    // "organization".
    QVERIFY(!fieldNamed(QStringLiteral("state"))->isVisible());
    QVERIFY(!child(QStringLiteral("stateLine"))->isVisible());
    QCOMPARE(child<QLabel>(QStringLiteral("organizationLabel"))->text(), QStringLiteral("organization"));
}

void TestSearchForm::optionClickNeedsReleaseInside()
{
    QWidget *exactly = child(QStringLiteral("searchfor(2)"));
    // A press alone does not choose an option here.
    QTest::mousePress(exactly, Qt::LeftButton);
    QCOMPARE(m_state.fOptions.choice(SearchOption::Matching), 0);
    // Releasing 20 pixels up and left of the option, outside it, cancels the click.
    QTest::mouseRelease(exactly, Qt::LeftButton, {}, QPoint(-20, -20));
    QCOMPARE(m_state.fOptions.choice(SearchOption::Matching), 0);
    QTest::mouseClick(exactly, Qt::LeftButton);
    QCOMPARE(m_state.fOptions.choice(SearchOption::Matching), 2);
    QCOMPARE(child(QStringLiteral("selector(0)"))->pos(), selectorPlaceFor("searchfor(2)"));
}

// A word must match exactly: case counts and spaces are not trimmed, and nothing is done while
// busy. Expected 6 means the type stays at init's web.
void TestSearchForm::peerWords_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<bool>("busy");
    QTest::addColumn<int>("expected");

    QTest::newRow("Answers selects kids") << "Answers" << false << 0;
    QTest::newRow("News") << "News" << false << 1;
    QTest::newRow("People") << "People" << false << 2;
    QTest::newRow("Software") << "Software" << false << 4;
    QTest::newRow("Stocks") << "Stocks" << false << 5;
    QTest::newRow("Products") << "Products" << false << 7;
    QTest::newRow("Headlines has no peer word") << "Headlines" << false << 6;
    QTest::newRow("case matters") << "answers" << false << 6;
    QTest::newRow("no trimming") << "News " << false << 6;
    QTest::newRow("busy ignores") << "Answers" << true << 6;
}

void TestSearchForm::peerWords()
{
    QFETCH(QString, word);
    QFETCH(bool, busy);
    QFETCH(int, expected);
    m_host->setBusy(busy);

    const bool acted = m_form->handlePeerWord(word);

    // The call reports acting exactly when the type changed, and only then is a cancel request
    // logged.
    QCOMPARE(acted, expected != 6);
    QCOMPARE(m_state.fCurrentType, expected);
    QCOMPARE(m_host->log.contains(QStringLiteral("cancel")), expected != 6);
}

// Which modifiers make a type key is the window's key table's; here the letters and the busy rule.
void TestSearchForm::hotKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("busy");
    QTest::addColumn<bool>("consumed");
    QTest::addColumn<int>("expected");

    // Each letter paired with the type its Alt key selects.
    const struct {
        char letter;
        int type;
    } keys[]
        = { { 'W', 6 }, { 'U', 1 }, { 'P', 2 }, { 'R', 7 }, { 'T', 8 }, { 'I', 0 }, { 'H', 4 }, { 'K', 5 } };
    for (const auto &k : keys) {
        // Qt letter key codes run in order from Key_A, so 'W' gives Key_A + 22, which is Key_W.
        // Each row is named like "Alt+W".
        QTest::addRow("Alt+%c", k.letter) << int(Qt::Key_A + (k.letter - 'A')) << false << true << k.type;
    }
    // While busy a type key is not consumed, and the type stays 6.
    QTest::newRow("busy: not consumed") << int(Qt::Key_P) << true << false << 6;
    QTest::newRow("Alt+Q is no type") << int(Qt::Key_Q) << false << false << 6;
}

void TestSearchForm::hotKeys()
{
    QFETCH(int, key);
    QFETCH(bool, busy);
    QFETCH(bool, consumed);
    QFETCH(int, expected);
    // Only the Alt+W row expects 6 and a consumed key. Starting from stocks (5) lets that row show
    // a real move back to web.
    if (expected == 6 && consumed)
        select(5); // Alt+W must be seen to move back to web
    m_host->setBusy(busy);

    QCOMPARE(m_form->handleTypeHotKey(Qt::Key(key)), consumed);
    QCOMPARE(m_state.fCurrentType, expected);
    // A cancel request comes with each consumed key and never without one.
    QCOMPARE(m_host->log.contains(QStringLiteral("cancel")), consumed);
}

void TestSearchForm::tips_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<int>("tip");

    // (-1, -1) stands for the control's centre, and a tip of -1 for no tip at all.
    const QPoint centre(-1, -1);
    QTest::newRow("web button") << 6 << "btnSearchFor(6)" << centre << 48;
    QTest::newRow("kids button") << 6 << "btnSearchFor(0)" << centre << 42;
    QTest::newRow("headlines button") << 6 << "btnSearchFor(8)" << centre << 52;
    QTest::newRow("word") << 6 << "word" << centre << 18;
    QTest::newRow("matching option") << 6 << "searchfor(1)" << centre << 0;
    QTest::newRow("matching caption has none") << 6 << "searchforLabel" << centre << -1;
    QTest::newRow("look in caption") << 1 << "Label3" << centre << 53;
    QTest::newRow("look in option") << 1 << "usenetType(1)" << centre << 53;
    QTest::newRow("look in box") << 1 << "lookIn" << QPoint(70, 10) << 53;
    QTest::newRow("description caption") << 4 << "Label10" << centre << 19;
    QTest::newRow("description") << 4 << "description" << centre << 19;
    QTest::newRow("platform caption") << 4 << "Label9" << centre << 24;
    QTest::newRow("platform option") << 4 << "platform(5)" << centre << 24;
    QTest::newRow("platform box has none") << 4 << "Picture1" << QPoint(150, 10) << -1;
    QTest::newRow("shareware caption") << 4 << "Label5" << centre << 54;
    QTest::newRow("shareware box") << 4 << "sharewareTypeBox" << QPoint(60, 60) << 54;
    QTest::newRow("address option") << 2 << "addressType(0)" << centre << 28;
    QTest::newRow("address box") << 2 << "addressTypeGroup" << QPoint(90, 10) << 28;
    QTest::newRow("address caption has none") << 2 << "Label18" << centre << -1;
    QTest::newRow("first name caption") << 2 << "Label17" << centre << 20;
    QTest::newRow("last name") << 2 << "LastName" << centre << 21;
    // The ticker field's tip depends on the type: 27 for stocks, 18 for products and kids.
    QTest::newRow("ticker for stocks") << 5 << "tickerSymbol" << centre << 27;
    QTest::newRow("ticker for product") << 7 << "tickerSymbol" << centre << 18;
    QTest::newRow("ticker for kids") << 0 << "tickerSymbol" << centre << 18;
    QTest::newRow("ticker caption has none") << 0 << "tickerLabel" << centre << -1;
}

void TestSearchForm::tips()
{
    QFETCH(int, type);
    QFETCH(QString, control);
    QFETCH(QPoint, at);
    QFETCH(int, tip);
    select(type);
    QWidget *w = child(control);
    if (auto *f = qobject_cast<FormField *>(w))
        w = f->viewport();
    QVERIFY(w->isVisible());
    // An explicit point must land on the box itself and not on an option inside it, so the tip
    // checked is the box's own.
    QVERIFY(at == QPoint(-1, -1) || w->childAt(at) == nullptr);
    // Start from a place of no tip, so the move below is a real move.
    QTest::mouseMove(m_gadget.get(), QPoint(2, 2));
    m_host->log.clear();

    QTest::mouseMove(w, at == QPoint(-1, -1) ? w->rect().center() : at);

    const QStringList expected = tip < 0 ? QStringList {} : QStringList { QStringLiteral("tip:%1").arg(tip) };
    // Only the first tip asked for counts. An empty list means none was asked for.
    QCOMPARE(m_host->tips().mid(0, 1), expected);
}

void TestSearchForm::mouseDownIntoAnotherFieldKeepsSelection()
{
    select(2);
    FormField *first = fieldNamed(QStringLiteral("firstName"));
    FormField *last = fieldNamed(QStringLiteral("LastName"));
    first->setText(QStringLiteral("Ann"));
    last->setText(QStringLiteral("Smithson"));

    last->setFocus(Qt::TabFocusReason);
    // Arriving by Tab selects the whole text.
    QCOMPARE(last->textCursor().selectedText(), QStringLiteral("Smithson"));
    first->setFocus(Qt::TabFocusReason);
    QCOMPARE(first->textCursor().selectedText(), QStringLiteral("Ann"));
    // The form tracks the focused control by object name.
    QCOMPARE(m_state.fFocusName, QStringLiteral("firstName"));

    // A click places the caret where it lands instead of selecting the whole name.
    QTest::mouseClick(last->viewport(), Qt::LeftButton, {}, QPoint(last->viewport()->width() - 3, 6));
    QCOMPARE(QApplication::focusWidget(), last);
    QVERIFY(last->textCursor().selectedText().isEmpty());
    QCOMPARE(last->textCursor().position(), 8);
    QCOMPARE(m_state.fFocusName, QStringLiteral("LastName"));
    QVERIFY(!m_state.fKeepSelection);
    // The emphasis moves with focus: border width 3 for the focused field's line, 1 for the one
    // left behind.
    QCOMPARE(line(QStringLiteral("lastnameLine"))->borderWidth(), 3);
    QCOMPARE(line(QStringLiteral("firstnameLine"))->borderWidth(), 1);

    // Arriving by Tab selects everything again.
    first->setFocus(Qt::TabFocusReason);
    QCOMPARE(first->textCursor().selectedText(), QStringLiteral("Ann"));
    QCOMPARE(line(QStringLiteral("lastnameLine"))->borderWidth(), 1);
}

void TestSearchForm::groupKeepsFocusWhileInBackground()
{
    select(4);
    QWidget *platforms = child(QStringLiteral("Picture1"));
    FormField *description = fieldNamed(QStringLiteral("description"));
    platforms->setFocus(Qt::TabFocusReason);
    // Tab focus on the platform box records it as focus group 2 and emphasises its line.
    QCOMPARE(m_state.fFocusGroup, 2);
    QCOMPARE(m_state.fFocusName, QStringLiteral("Picture1"));
    QCOMPARE(line(QStringLiteral("platformLine"))->borderWidth(), 3);

    m_host->setInBackground(true);
    // The background type matches the current type, so the group keeps its claim on focus.
    m_state.fBackgroundType = m_state.fCurrentType;
    description->setFocus(Qt::OtherFocusReason);
    // Focus comes back to the platforms after the move rather than inside setFocus, so the check
    // retries until it does.
    QTRY_COMPARE(QApplication::focusWidget(), platforms);
    QCOMPARE(m_state.fFocusGroup, 2);
    QCOMPARE(line(QStringLiteral("platformLine"))->borderWidth(), 3);

    // Background of another type: the group lets go.
    m_state.fBackgroundType = 6;
    description->setFocus(Qt::OtherFocusReason);
    QCOMPARE(m_state.fFocusGroup, 0);
    QCOMPARE(line(QStringLiteral("platformLine"))->borderWidth(), 1);
    // The short wait shows focus is not taken back later.
    QTest::qWait(20);
    QCOMPARE(QApplication::focusWidget(), description);

    // In the foreground the group lets go as well, and arrows do nothing.
    m_host->setInBackground(false);
    platforms->setFocus(Qt::TabFocusReason);
    description->setFocus(Qt::TabFocusReason);
    QCOMPARE(m_state.fFocusGroup, 0);
    const int before = m_state.fOptions.choice(SearchOption::Platform);
    // With no focus group, an arrow key leaves the platform choice as it was.
    m_form->handleOptionArrowKey(1);
    QCOMPARE(m_state.fOptions.choice(SearchOption::Platform), before);
}

void TestSearchForm::fieldKeepsEmphasisWhileInBackground()
{
    FormField *word = fieldNamed(QStringLiteral("word"));
    QCOMPARE(QApplication::focusWidget(), word);
    m_host->setInBackground(true);
    // While in the background, a non-Tab move away keeps the word line emphasised and sets the
    // keep-selection flag.
    child(QStringLiteral("searchGroup"))->setFocus(Qt::OtherFocusReason);
    QCOMPARE(line(QStringLiteral("wordLine"))->borderWidth(), 3);
    QVERIFY(m_state.fKeepSelection);

    // The flag spares the next arrival's selection.
    word->setText(QStringLiteral("kept caret"));
    // The flag stops the usual select-all on arrival by Tab and is cleared by that arrival.
    word->setFocus(Qt::TabFocusReason);
    QVERIFY(word->textCursor().selectedText().isEmpty());
    QVERIFY(!m_state.fKeepSelection);
}

void TestSearchForm::fieldKeysCloseTransientPanelsExceptAlt()
{
    FormField *word = fieldNamed(QStringLiteral("word"));
    // An ordinary key typed in a field asks to close transient panels.
    QTest::keyClick(word, Qt::Key_A);
    QCOMPARE(m_host->log, QStringList { QStringLiteral("cancel") });
    m_host->log.clear();
    // With Alt held, nothing is asked for and nothing is typed. No cancel is logged, so no type
    // change happened either.
    QTest::keyClick(word, Qt::Key_W, Qt::AltModifier);
    QVERIFY(m_host->log.isEmpty());
    QCOMPARE(word->text(), QStringLiteral("a"));
    // Enter belongs to the window: no line break in the field.
    QTest::keyClick(word, Qt::Key_Return);
    QCOMPARE(word->text(), QStringLiteral("a"));
}

void TestSearchForm::restoreSettersFollowMarks()
{
    select(1);
    // setChoice stores each value and moves its selector mark, as a click would.
    m_form->setChoice(SearchOption::NewsSource, 1);
    m_form->setChoice(SearchOption::Matching, 1);
    QCOMPARE(m_state.fOptions.choice(SearchOption::NewsSource), 1);
    QCOMPARE(m_state.fOptions.choice(SearchOption::Matching), 1);
    QCOMPARE(child(QStringLiteral("selector(3)"))->pos(), selectorPlaceFor("usenetType(1)"));
    QCOMPARE(child(QStringLiteral("selector(0)"))->pos(), selectorPlaceFor("searchfor(1)"));

    select(4);
    // Best rated is set first, so the attempt at platform 4 below ends as 0. An offered platform,
    // 2, is taken.
    m_form->setChoice(SearchOption::SoftwareRange, 1);
    m_form->setChoice(SearchOption::Platform, 4); // not offered with best rated
    QCOMPARE(m_state.fOptions.choice(SearchOption::Platform), 0);
    m_form->setChoice(SearchOption::Platform, 2);
    QCOMPARE(m_state.fOptions.choice(SearchOption::Platform), 2);
    QCOMPARE(child(QStringLiteral("selector(1)"))->pos(), selectorPlaceFor("platform(2)"));

    select(2);
    // The address kind is set before the texts because switching it empties the org field (see
    // postalAddressShowsState). Setting it afterwards would wipe "San Jose".
    m_form->setChoice(SearchOption::AddressKind, 1);
    m_form->setText(SearchText::Org, QStringLiteral("San Jose"));
    m_form->setText(SearchText::State, QStringLiteral("CA"));
    QCOMPARE(m_state.fOptions.choice(SearchOption::AddressKind), 1);
    QCOMPARE(m_form->text(SearchText::Org), QStringLiteral("San Jose"));
    QCOMPARE(m_form->text(SearchText::State), QStringLiteral("CA"));
}

void TestSearchForm::textsUseBoxLineEnds()
{
    FormField *word = fieldNamed(QStringLiteral("word"));
    QTest::keyClicks(word, QStringLiteral("red"));
    // Ctrl+Return, unlike plain Return, puts a line break into the field.
    QTest::keyClick(word, Qt::Key_Return, Qt::ControlModifier);
    QTest::keyClicks(word, QStringLiteral("apple"));
    // text() reports line breaks as CR LF.
    QCOMPARE(m_form->text(SearchText::Word), QStringLiteral("red\r\napple"));

    m_form->setText(SearchText::TickerSymbol, QStringLiteral("a\r\nb"));
    // setText turns CR LF into a single LF inside the field, and text() gives CR LF back.
    QCOMPARE(fieldNamed(QStringLiteral("tickerSymbol"))->text(), QStringLiteral("a\nb"));
    QCOMPARE(m_form->text(SearchText::TickerSymbol), QStringLiteral("a\r\nb"));
}

// The test class is declared in this .cpp, so its moc output is included here.
QTEST_MAIN(TestSearchForm)
#include "tst_searchform.moc"
