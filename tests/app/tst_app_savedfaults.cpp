// Saving, replacing, opening and deleting searches in the assembled gadget, with the names, pages
// and disk faults a user meets: what the window says and what stays on disk.
#include "app/gadgetassembly.h"
#include "app/searchgadget.h"
#include "results/grid/resultsgrid.h"
#include "search/searchrun.h"
#include "support/diskfaults.h"
#include "support/gadgetharness.h"
#include "support/testfiles.h"
#include "ui/buttons.h"
#include "ui/imagebutton.h"
#include "ui/panels.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QTableWidget>
#include <QTest>
#include <memory>
#include <utility>

namespace {

const QString kSaved = QStringLiteral("Search saved successfully.");
const QString kInvalidName = QStringLiteral("Invalid Search Name. Please enter a different name.");
const QString kDiskFault = QStringLiteral("The disk is full or the folder cannot be written.");

// A saved page of one result whose title tells which page it is.
QByteArray onePage(const QByteArray &title)
{
    return "<SEARCHTYPE>w</SEARCHTYPE><SEARCHTEXT>" + title.toLower() + "</SEARCHTEXT>\r\n<HR>\r\n<H1>"
        + title + "</H1>\r\n<A HREF=\"http://" + title.toLower() + ".example.com/\">\r\n<HR>\r\n";
}

QStringList listed(const QTableWidget *list)
{
    QStringList names;
    for (int r = 0; r < list->rowCount(); ++r)
        names << (list->item(r, 0) ? list->item(r, 0)->text() : QString());
    return names;
}

void clickCentre(QWidget *w)
{
    QVERIFY(w);
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

} // namespace

class TestSavedFaults : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void unopenableNamesRefused_data();
    void unopenableNamesRefused();
    void earlierOddFoldersOpenAndDelete();
    void savedBadPageShowsItsPanel_data();
    void savedBadPageShowsItsPanel();
    void savedBadPageHintsFollowItsType();
    void failedReplaceKeepsOldCopy_data();
    void failedReplaceKeepsOldCopy();
    void pagelessSearchKeepsCurrentFiles();
    void saveDiskFault_data();
    void saveDiskFault();
    void panelButtonsHoldTheirCaptions_data();
    void panelButtonsHoldTheirCaptions();

private:
    GadgetPanels &panels() { return m_h->gadget().panels(); }
    ResultsGrid &grid() { return m_h->assembly().grid(); }
    QString searches(const QString &rel = QString()) const
    {
        return m_h->env().install() + QStringLiteral("/Searches")
            + (rel.isEmpty() ? QString() : QLatin1Char('/') + rel);
    }
    QByteArray page(const QByteArray &title) const
    {
        QByteArray p = GadgetHarness::fixture(QStringLiteral("app/results.htm"));
        p.replace("Red apples", title);
        return p;
    }
    // A search whose page the server sends, run to its end, advertisement included.
    void search(const QByteArray &body);
    // Save, the name typed over the one offered, then Enter.
    void saveAs(const QString &name);
    // Open or Delete, the named row picked with the mouse, then the panel's OK.
    void choose(GadgetButtons::Id button, const QString &name);

    std::unique_ptr<GadgetHarness> m_h;
};

void TestSavedFaults::init()
{
    m_h = std::make_unique<GadgetHarness>();
}

void TestSavedFaults::cleanup()
{
    m_h.reset();
}

void TestSavedFaults::search(const QByteArray &body)
{
    m_h->servePage(body);
    QVERIFY(m_h->searchFor(QStringLiteral("word"), QStringLiteral("red apple")));
    QTRY_VERIFY(!m_h->gadget().isBusy());
}

void TestSavedFaults::saveAs(const QString &name)
{
    QTest::mouseClick(m_h->gadget().buttons().button(GadgetButtons::Save), Qt::LeftButton);
    QVERIFY(panels().saveBox()->isVisible());
    QTest::keyClicks(panels().findName(), name);
    QCOMPARE(panels().findName()->text(), name);
    QTest::keyClick(panels().findName(), Qt::Key_Return);
}

void TestSavedFaults::choose(GadgetButtons::Id button, const QString &name)
{
    QTest::mouseClick(m_h->gadget().buttons().button(button), Qt::LeftButton);
    QVERIFY(panels().chooseBox()->isVisible());
    QTableWidget *list = panels().fileList();
    const int row = int(listed(list).indexOf(name));
    QVERIFY2(row >= 0, qPrintable(listed(list).join(QLatin1Char('|'))));
    QTest::mouseClick(
        list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row, 0)).center());
    QCOMPARE(list->currentRow(), row);
    clickCentre(panels().chooseBox()->findChild<QWidget *>(QStringLiteral("screenOK")));
    QVERIFY(!panels().chooseBox()->isVisible());
}

// A name the list would show under another name, or not at all, is refused before anything is
// written: "saved successfully" is never said of a search that could not be opened again.
void TestSavedFaults::unopenableNamesRefused_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("leading +") << "+x";
    QTest::newRow("trailing +") << "x+";
    QTest::newRow("blank and trailing +") << "x +";
    QTest::newRow("leading dot") << ".x";
}

void TestSavedFaults::unopenableNamesRefused()
{
    QFETCH(QString, name);
    m_h->start();
    search(GadgetHarness::fixture(QStringLiteral("app/results.htm")));
    const auto before = snapshot(searches());

    saveAs(name);

    QCOMPARE(m_h->message(), kInvalidName);
    QVERIFY(panels().saveBox()->isVisible());
    QCOMPARE(panels().findName()->text(), name);
    QCOMPARE(snapshot(searches()), before);
    QVERIFY(m_h->gadget().state().fResultsValid);
}

// Folders an earlier save made from such names ("+x" beside "x", a hidden ".x") are listed, and
// each opens and deletes itself, not another.
void TestSavedFaults::earlierOddFoldersOpenAndDelete()
{
    writeAll(searches(QStringLiteral("+x/results.htm")), onePage("Plus"));
    writeAll(searches(QStringLiteral("x/results.htm")), onePage("Plain"));
    writeAll(searches(QStringLiteral(".x/results.htm")), onePage("Dotted"));
    m_h->start();

    QTest::mouseClick(m_h->gadget().buttons().button(GadgetButtons::Open), Qt::LeftButton);
    QCOMPARE(listed(panels().fileList()), (QStringList { " x", ".x", "x" }));
    QTest::mouseClick(m_h->gadget().buttons().button(GadgetButtons::Open), Qt::LeftButton);

    for (const auto &[shown, title] :
        { std::pair { " x", "Plus" }, std::pair { ".x", "Dotted" }, std::pair { "x", "Plain" } }) {
        choose(GadgetButtons::Open, QLatin1String(shown));
        QVERIFY(grid().isVisible());
        QCOMPARE(grid().rowCount(), 1);
        QCOMPARE(grid().results().text(0), QLatin1String(title));
        QCOMPARE(readAll(m_h->resultsFile(QStringLiteral("results.htm"))), onePage(title));
    }

    choose(GadgetButtons::Delete, QStringLiteral(" x"));
    QVERIFY(!QFileInfo::exists(searches(QStringLiteral("+x"))));
    choose(GadgetButtons::Delete, QStringLiteral(".x"));
    QVERIFY(!QFileInfo::exists(searches(QStringLiteral(".x"))));
    QCOMPARE(readAll(searches(QStringLiteral("x/results.htm"))), onePage("Plain"));
}

// A saved "nothing matches" or error search opens as it first ran: its panel with its message,
// no empty grid over it.
void TestSavedFaults::savedBadPageShowsItsPanel_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::newRow("nothing matches") << "app/nothing.htm";
    QTest::newRow("server error") << "app/error.htm";
    QTest::newRow("engine unreachable") << "app/unreachable.htm";
}

void TestSavedFaults::savedBadPageShowsItsPanel()
{
    QFETCH(QString, fixture);
    m_h->start();
    search(GadgetHarness::fixture(fixture));
    const GadgetPanels &loader = m_h->gadget().panels();
    QVERIFY(panels().badResults()->isVisible());
    const QString text = loader.errorString()->text();
    const bool fewer = loader.fewerHint()->isVisible();
    const bool op = loader.opHint()->isVisible();
    QVERIFY(!text.isEmpty());

    saveAs(QStringLiteral("no luck"));
    QCOMPARE(m_h->message(), kSaved);
    QTest::mouseClick(m_h->gadget().buttons().button(GadgetButtons::New), Qt::LeftButton);
    QVERIFY(!panels().badResults()->isVisible());

    choose(GadgetButtons::Open, QStringLiteral("no luck"));

    QVERIFY(panels().badResults()->isVisible());
    QVERIFY(!grid().isVisible());
    QCOMPARE(loader.errorString()->text(), text);
    QCOMPARE(loader.fewerHint()->isVisible(), fewer);
    QCOMPARE(loader.opHint()->isVisible(), op);

    // Opening the list again and cancelling does not bring the grid up over the message either.
    QTest::mouseClick(m_h->gadget().buttons().button(GadgetButtons::Open), Qt::LeftButton);
    clickCentre(panels().chooseBox()->findChild<QWidget *>(QStringLiteral("screenCancel")));
    QVERIFY(!grid().isVisible());
    QVERIFY(panels().badResults()->isVisible());
}

// Replace builds the new copy before the old one goes: when it cannot, the old saved search is
// whole, nothing half made is left, the current search keeps its files, and the window says why.
// The hints of a saved "nothing matches" search are those of its own type, whatever type the
// window showed when it was opened: a stocks search has no choice of words to offer.
void TestSavedFaults::savedBadPageHintsFollowItsType()
{
    m_h->start();
    m_h->selectType(5);
    m_h->servePage("<SEARCHTYPE>q</SEARCHTYPE><SEARCHTEXT>zzz</SEARCHTEXT>\r\n<HR>\r\n<NO>nothing</NO>\r\n");
    QVERIFY(m_h->searchFor(QStringLiteral("tickerSymbol"), QStringLiteral("zzz")));
    QTRY_VERIFY(!m_h->gadget().isBusy());
    QVERIFY(panels().badResults()->isVisible());
    QVERIFY(panels().fewerHint()->isVisible());
    QVERIFY(!panels().opHint()->isVisible());
    saveAs(QStringLiteral("no quote"));
    QCOMPARE(m_h->message(), kSaved);

    QTest::mouseClick(m_h->gadget().buttons().button(GadgetButtons::New), Qt::LeftButton);
    m_h->selectType(6);
    QTRY_COMPARE(m_h->assembly().formState().fCurrentType, 6);
    choose(GadgetButtons::Open, QStringLiteral("no quote"));

    QCOMPARE(m_h->assembly().formState().fCurrentType, 5);
    QVERIFY(panels().badResults()->isVisible());
    QVERIFY(panels().fewerHint()->isVisible());
    QVERIFY(!panels().opHint()->isVisible());
}

void TestSavedFaults::failedReplaceKeepsOldCopy_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("a folder left inside the saved one") << "subfolder";
    QTest::newRow("full disk") << "full";
    QTest::newRow("read-only Searches folder") << "read-only";
}

void TestSavedFaults::failedReplaceKeepsOldCopy()
{
    QFETCH(QString, fault);
    m_h->start();
    search(page("Old news"));
    saveAs(QStringLiteral("dup"));
    QCOMPARE(m_h->message(), kSaved);
    if (fault == QLatin1String("subfolder"))
        QVERIFY(QDir().mkdir(searches(QStringLiteral("dup/kept by hand"))));

    search(page("New news"));
    const QByteArray current = readAll(m_h->resultsFile(QStringLiteral("results.htm")));
    saveAs(QStringLiteral("dup"));
    QVERIFY(panels().replaceBox()->isVisible());
    const auto before = snapshot(searches());
    QWidget *replace = panels().replaceBox()->findChild<QWidget *>(QStringLiteral("Image3"));
    {
        std::unique_ptr<FullDisk> full;
        std::unique_ptr<ReadOnlyFolder> readOnly;
        if (fault == QLatin1String("full")) {
            full = std::make_unique<FullDisk>();
            QVERIFY(full->active());
        } else if (fault == QLatin1String("read-only")) {
            readOnly = std::make_unique<ReadOnlyFolder>(searches());
            if (readOnly->writable())
                QSKIP("cannot make a folder read-only here");
        }
        clickCentre(replace);
    }

    QCOMPARE(m_h->message(), kDiskFault);
    QVERIFY(!panels().replaceBox()->isVisible());
    QCOMPARE(snapshot(searches()), before);
    QCOMPARE(readAll(m_h->resultsFile(QStringLiteral("results.htm"))), current);
    QVERIFY(m_h->gadget().state().fResultsValid); // the new search can still be saved

    // The old copy opens as it was saved.
    choose(GadgetButtons::Open, QStringLiteral("dup"));
    QVERIFY(grid().isVisible());
    QCOMPARE(grid().results().text(1), QStringLiteral("Old news\rAll about red apples."));
    QVERIFY(readAll(m_h->resultsFile(QStringLiteral("results.htm"))).contains("Old news"));
}

// A saved search whose page is gone (an emptied folder) never empties the current search's files.
void TestSavedFaults::pagelessSearchKeepsCurrentFiles()
{
    QVERIFY(QDir().mkpath(searches(QStringLiteral("emptied"))));
    writeAll(searches(QStringLiteral("checkless/checks.tjc")), QByteArray(8, '\0'));
    m_h->start();
    search(GadgetHarness::fixture(QStringLiteral("app/results.htm")));
    const auto current = snapshot(searches(QStringLiteral("results")));
    QVERIFY(current.contains(QStringLiteral("results.htm")));

    for (const char *name : { "emptied", "checkless" }) {
        choose(GadgetButtons::Open, QLatin1String(name));
        QCOMPARE(snapshot(searches(QStringLiteral("results"))), current);
        QVERIFY(!grid().isVisible()); // no empty grid passes for the saved search
    }
}

// A save that the disk refuses says so, leaves no partial folder, keeps the current search's
// files and the save panel with its name; with room again the same Enter saves.
void TestSavedFaults::saveDiskFault_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("full disk") << "full";
    QTest::newRow("read-only Searches folder") << "read-only";
}

void TestSavedFaults::saveDiskFault()
{
    QFETCH(QString, fault);
    m_h->start();
    search(GadgetHarness::fixture(QStringLiteral("app/results.htm")));
    const auto before = snapshot(searches());
    QTest::mouseClick(m_h->gadget().buttons().button(GadgetButtons::Save), Qt::LeftButton);
    QTest::keyClicks(panels().findName(), QStringLiteral("my apples"));
    {
        std::unique_ptr<FullDisk> full;
        std::unique_ptr<ReadOnlyFolder> readOnly;
        if (fault == QLatin1String("full")) {
            full = std::make_unique<FullDisk>();
            QVERIFY(full->active());
        } else {
            readOnly = std::make_unique<ReadOnlyFolder>(searches());
            if (readOnly->writable())
                QSKIP("cannot make a folder read-only here");
        }
        QTest::keyClick(panels().findName(), Qt::Key_Return);
    }

    QCOMPARE(m_h->message(), kDiskFault);
    QCOMPARE(snapshot(searches()), before);
    QVERIFY(panels().saveBox()->isVisible());
    QCOMPARE(panels().findName()->text(), QStringLiteral("my apples"));
    QVERIFY(m_h->gadget().state().fResultsValid);

    QTest::keyClick(panels().findName(), Qt::Key_Return);
    QCOMPARE(m_h->message(), kSaved);
    QCOMPARE(readAll(searches(QStringLiteral("my+apples/results.htm"))),
        readAll(m_h->resultsFile(QStringLiteral("results.htm"))));
    QVERIFY(QFileInfo::exists(searches(QStringLiteral("my+apples/checks.tjc"))));
}

void TestSavedFaults::panelButtonsHoldTheirCaptions_data()
{
    QTest::addColumn<int>("twipsPerPixel");
    QTest::addColumn<QString>("panel");
    QTest::newRow("save") << 15 << QStringLiteral("saveBox");
    QTest::newRow("choose") << 15 << QStringLiteral("chooseBox");
    QTest::newRow("save, large fonts") << 12 << QStringLiteral("saveBox");
    QTest::newRow("choose, large fonts") << 12 << QStringLiteral("chooseBox");
}

// Every button of a panel is drawn as large as its place, and its caption sits in its middle with
// room to spare on both sides.
void TestSavedFaults::panelButtonsHoldTheirCaptions()
{
    QFETCH(int, twipsPerPixel);
    QFETCH(QString, panel);
    m_h->start(twipsPerPixel);
    const bool save = panel == QLatin1String("saveBox");
    if (save)
        search(GadgetHarness::fixture(QStringLiteral("app/results.htm")));
    else // a saved search to choose from
        writeAll(searches(QStringLiteral("apples/results.htm")), onePage("Apples"));
    QTest::mouseClick(
        m_h->gadget().buttons().button(save ? GadgetButtons::Save : GadgetButtons::Open), Qt::LeftButton);
    QWidget *box = m_h->child(panel);
    QVERIFY(box->isVisible());

    const QList<GadgetPanels::PanelButton> buttons = save
        ? QList<GadgetPanels::PanelButton> { panels().screenSave(), panels().saveCancel() }
        : QList<GadgetPanels::PanelButton> { panels().screenOK(), panels().screenCancel() };
    for (const GadgetPanels::PanelButton &b : buttons) {
        const QByteArray what = b.caption->text().toUtf8();
        QVERIFY2(b.image->isVisible() && b.caption->isVisible(), what);
        QCOMPARE(b.image->picture().deviceIndependentSize().toSize(), b.image->size());
        const QRect button = b.image->geometry();
        const QRect caption = b.caption->geometry();
        QVERIFY2(button.contains(caption), what);
        QVERIFY2(qAbs(caption.center().x() - button.center().x()) <= 1, what);
        QVERIFY2(qAbs(caption.center().y() - button.center().y()) <= 2, what);
        const QFontMetrics metrics(b.caption->font());
        QVERIFY2(metrics.horizontalAdvance(b.caption->text()) + 8 <= button.width(), what);
        QVERIFY2(metrics.height() <= button.height(), what);
    }
}

QTEST_MAIN(TestSavedFaults)
#include "tst_app_savedfaults.moc"
