// What a screen reader learns of the assembled gadget through Qt's accessibility interfaces: the
// controls' roles, names, descriptions and states, their press actions, the result rows and the
// status text.
#include "app/gadgetassembly.h"
#include "app/searchgadget.h"
#include "results/grid/resultsgrid.h"
#include "search/searchrun.h"
#include "support/gadgetharness.h"
#include "ui/form/searchform.h"
#include "ui/panels.h"
#include "ui/tipline.h"

#include <QAccessible>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <memory>

namespace {

// Two H1 entries make two result rows. Only the first has a P description, and each is followed by
// its own link.
QByteArray softwarePage()
{
    return "<HTML><TITLE>Trawlix results</TITLE>\r\n"
           "<SEARCHTYPE>s</SEARCHTYPE><SEARCHTEXT>image+editor</SEARCHTEXT>\r\n"
           "<HR>\r\n"
           "<SE>Example Engine</SE>\r\n<A HREF=\"http://engine.example.com/\">\r\n"
           "<H1>Picture painter</H1>\r\n<P>Paints pictures</P>\r\n<A "
           "HREF=\"http://painter.example.com/\">\r\n<HR>\r\n"
           "<H1>Photo fixer</H1>\r\n<A HREF=\"http://fixer.example.com/\">\r\n<HR>\r\n";
}

} // namespace

class TestAppAccessibility : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void controlsSayWhatTheyAre_data();
    void controlsSayWhatTheyAre();
    void pressActionsRunASearch();

private:
    QAccessibleInterface *iface(const QString &name);
    void doPress(const QString &name);

    std::unique_ptr<GadgetHarness> m_h;
};

// Every test function, and every data row, gets its own freshly started gadget; cleanup destroys
// it.
void TestAppAccessibility::init()
{
    m_h = std::make_unique<GadgetHarness>();
    m_h->start();
}

void TestAppAccessibility::cleanup()
{
    m_h.reset();
}

// Looks a control up by object name; the result is null when no such widget exists.
QAccessibleInterface *TestAppAccessibility::iface(const QString &name)
{
    QWidget *w = m_h->child(name);
    return w ? QAccessible::queryAccessibleInterface(w) : nullptr;
}

// Presses through the accessibility action, as a screen reader would, not with a mouse click. A
// failed QVERIFY here only returns from this helper; the failure is recorded and the caller goes
// on.
void TestAppAccessibility::doPress(const QString &name)
{
    QAccessibleInterface *i = iface(name);
    QVERIFY(i);
    QVERIFY(i->actionInterface());
    QVERIFY(i->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    i->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
}

void TestAppAccessibility::controlsSayWhatTheyAre_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("name");
    // Expected checked state, 0 or 1, for checkable controls.
    QTest::addColumn<int>("checked"); // -1: not checkable

    const int button = QAccessible::PushButton;
    const int radio = QAccessible::RadioButton;
    // The number in the type button's object name is the search type index; web is lit when the
    // gadget starts.
    QTest::newRow("web, lit") << "btnSearchFor(6)" << radio << "web" << 1;
    QTest::newRow("software") << "btnSearchFor(4)" << radio << "software" << 0;
    QTest::newRow("headlines") << "btnSearchFor(8)" << radio << "headlines" << 0;
    QTest::newRow("matching group") << "searchGroup" << int(QAccessible::Grouping) << "matching" << -1;
    QTest::newRow("all words, chosen") << "searchfor(0)" << radio << "all words" << 1;
    QTest::newRow("exactly") << "searchfor(2)" << radio << "exactly" << 0;
    QTest::newRow("platform group") << "Picture1" << int(QAccessible::Grouping) << "platform" << -1;
    QTest::newRow("words field") << "word" << int(QAccessible::EditableText) << "search for" << -1;
    QTest::newRow("description field")
        << "description" << int(QAccessible::EditableText) << "description" << -1;
    QTest::newRow("last name field") << "LastName" << int(QAccessible::EditableText) << "last name" << -1;
    QTest::newRow("Start") << "btnStart" << button << "Start" << -1;
    QTest::newRow("New") << "btnNew" << button << "New" << -1;
    QTest::newRow("Save") << "btnSave" << button << "Save" << -1;
    QTest::newRow("Delete") << "btnDelete" << button << "Delete" << -1;
    QTest::newRow("Open") << "btnOpen" << button << "Open" << -1;
    QTest::newRow("Download") << "btnSchedule" << button << "Download" << -1;
    QTest::newRow("Help") << "btnHelp" << button << "Help" << -1;
    QTest::newRow("Minimize") << "minBox" << button << "Minimize" << -1;
    QTest::newRow("Close") << "closeBox" << button << "Close" << -1;
    QTest::newRow("choose panel's open") << "screenOK" << button << "open" << -1;
    QTest::newRow("save panel's save") << "screenSave" << button << "save" << -1;
    QTest::newRow("save name") << "findName" << int(QAccessible::EditableText)
                               << "Enter a name for the results..." << -1;
    // Status bars have an empty name and are spared the description check below.
    QTest::newRow("tip line") << "tipText" << int(QAccessible::StatusBar) << "" << -1;
    QTest::newRow("message strip") << "tickerMember" << int(QAccessible::StatusBar) << "" << -1;
    QTest::newRow("results") << "results" << int(QAccessible::Table) << "search results" << -1;
    QTest::newRow("saved searches") << "fileList" << int(QAccessible::Table) << "saved searches" << -1;
}

void TestAppAccessibility::controlsSayWhatTheyAre()
{
    QFETCH(QString, control);
    QFETCH(int, role);
    QFETCH(QString, name);
    QFETCH(int, checked);
    QAccessibleInterface *i = iface(control);
    QVERIFY(i);
    QCOMPARE(int(i->role()), role);
    QCOMPARE(i->text(QAccessible::Name), name);
    if (role != int(QAccessible::StatusBar))
        QVERIFY2(!i->text(QAccessible::Description).isEmpty(), "no description");
    const QAccessible::State state = i->state();
    // A control is checkable exactly when its row gives a checked value.
    QCOMPARE(bool(state.checkable), checked >= 0);
    if (checked >= 0)
        QCOMPARE(int(state.checked), checked);
}

// A screen reader's user picks software, types, presses Start, and reads the rows and the status.
void TestAppAccessibility::pressActionsRunASearch()
{
    m_h->servePage(softwarePage());
    doPress(QStringLiteral("btnSearchFor(4)"));
    // The type change is awaited with QTRY, and index 4 matches the software button's object name.
    QTRY_COMPARE(m_h->gadget().state().fCurrentType, 4);
    QVERIFY(iface(QStringLiteral("btnSearchFor(4)"))->state().checked);
    QVERIFY(!iface(QStringLiteral("btnSearchFor(6)"))->state().checked);

    // The field is an editable text: the reader types through its text interface.
    QAccessibleInterface *field = iface(QStringLiteral("description"));
    QVERIFY(field->editableTextInterface());
    // The field starts empty, so inserting at position 0 sets its whole text, which the form must
    // then report.
    field->editableTextInterface()->insertText(0, QStringLiteral("image editor"));
    QCOMPARE(m_h->assembly().form().text(SearchText::Description), QStringLiteral("image editor"));

    // The spy exists before Start is pressed so that a quick runEnded is not missed.
    QSignalSpy ended(&m_h->assembly().run(), &SearchRun::runEnded);
    doPress(QStringLiteral("btnStart"));
    QVERIFY(ended.wait(30000));
    // Once the run has ended, the Start button's accessible name reads Start.
    QCOMPARE(iface(QStringLiteral("btnStart"))->text(QAccessible::Name), QStringLiteral("Start"));

    ResultsGrid &grid = m_h->assembly().grid();
    QCOMPARE(grid.rowCount(), 2);
    QAccessibleTableInterface *table = iface(QStringLiteral("results"))->tableInterface();
    QVERIFY(table);
    QAccessibleInterface *first = table->cellAt(0, ResultsGrid::TextColumn);
    QAccessibleInterface *second = table->cellAt(1, ResultsGrid::TextColumn);
    QVERIFY(first && second);
    QCOMPARE(first->text(QAccessible::Name), QStringLiteral("Picture painter"));
    // The description joins the entry's P text and its link, separated by a space.
    QCOMPARE(
        first->text(QAccessible::Description), QStringLiteral("Paints pictures http://painter.example.com/"));
    QCOMPARE(second->text(QAccessible::Name), QStringLiteral("Photo fixer"));
    // The icon cell takes the focus when a row is chosen: it reads the same.
    QCOMPARE(
        table->cellAt(1, ResultsGrid::IconColumn)->text(QAccessible::Name), QStringLiteral("Photo fixer"));

    // The check mark is part of the row's name; with a mark Download is no longer dimmed.
    QVERIFY(iface(QStringLiteral("btnSchedule"))->state().disabled);
    grid.toggleCheck(0);
    QVERIFY(!iface(QStringLiteral("btnSchedule"))->state().disabled);
    QVERIFY(grid.results().isChecked(0));
    // The cell fetched before the check now carries the mark in its name.
    QCOMPARE(first->text(QAccessible::Name), QStringLiteral("Picture painter, checked"));

    // The tip line reads the end of the search.
    const QString completed = m_h->gadget().tips().tips().value(SearchRun::kTipSearchCompleted);
    QTRY_COMPARE(iface(QStringLiteral("tipText"))->text(QAccessible::Name), completed);
}

QTEST_MAIN(TestAppAccessibility)
#include "tst_app_accessibility.moc"
