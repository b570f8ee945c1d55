// Open, save, delete and new through their panels on real folders, and the downloader hand-off.
#include "flowswindow.h"
#include "saved/cachesite.h"
#include "support/testfiles.h"
#include "ui/imagebutton.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

using Flows = SavedSearchFlows;

namespace {

bool writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// The fixture page with its search words put in.
QByteArray savedPage(const QByteArray &words)
{
    QByteArray page = readAll(QStringLiteral(TRAWLIX_TEST_DATA "/flows/saved.htm"));
    page.replace("%WORDS%", words);
    return page;
}

QByteArray records(std::initializer_list<qint32> flags)
{
    QByteArray out;
    for (qint32 f : flags) {
        const quint32 v = quint32(f);
        out.append(char(v & 0xff))
            .append(char((v >> 8) & 0xff))
            .append(char((v >> 16) & 0xff))
            .append(char(v >> 24));
    }
    return out;
}

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
}

QStringList listed(QTableWidget *list)
{
    QStringList names;
    for (int r = 0; r < list->rowCount(); ++r)
        names << (list->item(r, 0) ? list->item(r, 0)->text() : QString());
    return names;
}

void click(QWidget *w)
{
    QVERIFY(w);
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

} // namespace

class TestFlowsPanels : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<FlowsWindow> w;

    QString install() const { return m_dir->path(); }
    QString searches(const QString &rel = QString()) const
    {
        return install() + QStringLiteral("/Searches") + (rel.isEmpty() ? QString() : QLatin1Char('/') + rel);
    }
    // A fetched search on display: its page in "results", seven rows with rows 1 and 4 checked.
    void haveCurrentSearch(const QByteArray &words = "fresh+words")
    {
        QVERIFY(writeFile(searches(QStringLiteral("results/results.htm")), savedPage(words)));
        QVERIFY(writeFile(searches(QStringLiteral("results/ad.gif")), "GIF89a"));
        w->rows.clear();
        for (int r = 0; r < 7; ++r)
            w->rows.append(
                { QStringLiteral("http://r%1.example.com/").arg(r), (r == 1 || r == 4) ? 1 : 0 });
        w->state.fResultsValid = true;
        w->panels->setPanelVisible(w->panels->results(), true);
    }
    void haveSaved(const QString &folder, const QByteArray &words, const QByteArray &checks)
    {
        QVERIFY(writeFile(searches(folder + QStringLiteral("/results.htm")), savedPage(words)));
        QVERIFY(writeFile(searches(folder + QStringLiteral("/ad.gif")), "GIF89a" + folder.toLatin1()));
        QVERIFY(writeFile(searches(folder + QStringLiteral("/checks.tjc")), checks));
    }
    // Opens the save panel and types a name, the way a user gets to press Enter in it.
    void typeName(const QString &name)
    {
        w->flows->saveAction();
        QVERIFY(!w->panels->saveBox()->isHidden());
        w->panels->findName()->setText(name);
        w->state.fFocusName = QStringLiteral("findName"); // the form keeps this on focus arrival
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        QVERIFY(QDir().mkpath(searches(QStringLiteral("results"))));
        QVERIFY(QDir().mkpath(install() + QStringLiteral("/Delivery/User")));
        w = std::make_unique<FlowsWindow>(install());
        w->window.show();
        QApplication::setActiveWindow(&w->window);
        QVERIFY(QTest::qWaitForWindowActive(&w->window));
    }
    void cleanup()
    {
        w.reset();
        m_dir.reset();
    }

    // Save with check marks: the folder holds the files and one 4-byte record per row; the
    // current search keeps its files; a second Save finds nothing new to save.
    void saveWritesFolderAndCheckFile()
    {
        haveCurrentSearch();
        typeName(QStringLiteral("stock news"));
        w->buttons->setLook(GadgetButtons::Save, QStringLiteral("saveDown"));

        QVERIFY(w->flows->handleEnter());

        const QString saved = searches(QStringLiteral("stock+news"));
        QCOMPARE(entries(saved), (QStringList { "ad.gif", "checks.tjc", "results.htm" }));
        QCOMPARE(readAll(saved + QStringLiteral("/checks.tjc")), records({ 0, 1, 0, 0, 1, 0, 0 }));
        QCOMPARE(readAll(saved + QStringLiteral("/results.htm")), savedPage("fresh+words"));
        // The current search keeps its files; the check file belongs to the saved one.
        QCOMPARE(entries(searches(QStringLiteral("results"))), (QStringList { "ad.gif", "results.htm" }));
        QCOMPARE(w->messages, (QStringList { "<beep>", Flows::kSearchSaved }));
        QCOMPARE(w->panels->tickerMember()->text(), Flows::kSearchSaved);
        QVERIFY(w->panels->saveBox()->isHidden());
        QCOMPARE(w->look(GadgetButtons::Save), QString());
        QVERIFY(!w->state.fResultsValid);

        w->messages.clear();
        w->flows->saveAction();
        QCOMPARE(w->messages, (QStringList { "<beep>", Flows::kNothingToSave }));
        QVERIFY(w->panels->saveBox()->isHidden());
        QCOMPARE(w->look(GadgetButtons::Save), QString());
    }

    void saveNameMapping_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("shown");
        QTest::newRow("two blanks inside, one trailing") << "my  search "
                                                         << "my++search"
                                                         << "my  search";
        QTest::newRow("a typed plus comes back as a blank") << " a+b"
                                                            << "a+b"
                                                            << "a b";
    }
    void saveNameMapping()
    {
        QFETCH(QString, typed);
        QFETCH(QString, folder);
        QFETCH(QString, shown);
        haveCurrentSearch();
        typeName(typed);
        QVERIFY(w->flows->handleEnter());
        QVERIFY(QFileInfo(searches(folder)).isDir());

        w->flows->openAction();
        QCOMPARE(listed(w->panels->fileList()), QStringList { shown });
    }

    // A name no folder can take keeps the panel open with the name, and changes nothing on disk.
    void invalidNameKeepsPanel_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("empty") << "";
        QTest::newRow("blanks only") << "   ";
        QTest::newRow("the current search") << "Results";
        QTest::newRow("a path") << "../outside";
        QTest::newRow("a colon") << "a:b";
    }
    void invalidNameKeepsPanel()
    {
        QFETCH(QString, typed);
        haveCurrentSearch();
        typeName(typed);
        const QStringList before = entries(searches());

        QVERIFY(w->flows->handleEnter());

        QCOMPARE(w->messages, (QStringList { "<beep>", Flows::kInvalidName }));
        QVERIFY(!w->panels->saveBox()->isHidden());
        QCOMPARE(w->panels->findName()->text(), typed);
        QCOMPARE(entries(searches()), before);
        QCOMPARE(entries(install()), (QStringList { "Delivery", "Searches" }));
        QVERIFY(w->state.fResultsValid);
    }

    // The panel buttons act on a click of their image and of their caption alike.
    void panelButtonsImageAndLabel_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<bool>("saves");
        QTest::newRow("save image") << "screenSave" << true;
        QTest::newRow("save caption") << "screenSaveLbl" << true;
        QTest::newRow("cancel image") << "saveCancel" << false;
        QTest::newRow("cancel caption") << "saveCancelLbl" << false;
    }
    void panelButtonsImageAndLabel()
    {
        QFETCH(QString, control);
        QFETCH(bool, saves);
        haveCurrentSearch();
        typeName(QStringLiteral("clicked"));

        click(w->child(control));

        QCOMPARE(QFileInfo(searches(QStringLiteral("clicked"))).isDir(), saves);
        QVERIFY(w->panels->saveBox()->isHidden());
        // A cancel empties the name; a save keeps it for the next time.
        QCOMPARE(w->panels->findName()->text(), saves ? QStringLiteral("clicked") : QString());
        QCOMPARE(w->messages.size(), saves ? 2 : 0);
    }

    // Saving under a taken name asks first; Enter on the question replaces the old folder.
    void saveAgainReplaces()
    {
        haveSaved(QStringLiteral("dup"), "old+words", records({ 1, 1, 1, 1 }));
        QVERIFY(writeFile(searches(QStringLiteral("dup/old-only.txt")), "old"));
        haveCurrentSearch("new+words");
        typeName(QStringLiteral("dup"));
        const QByteArray oldChecks = readAll(searches(QStringLiteral("dup/checks.tjc")));

        click(w->child(QStringLiteral("screenSave")));

        QVERIFY(w->panels->saveBox()->isHidden());
        QVERIFY(!w->panels->replaceBox()->isHidden());
        QCOMPARE(w->state.fFocusName, QStringLiteral("replaceBox"));
        QCOMPARE(w->state.pendingReplacement, QFileInfo(searches(QStringLiteral("dup"))).absoluteFilePath());
        QCOMPARE(readAll(searches(QStringLiteral("dup/checks.tjc"))), oldChecks);
        QVERIFY(w->messages.isEmpty());

        QVERIFY(w->flows->handleEnter());

        QVERIFY(w->panels->replaceBox()->isHidden());
        QCOMPARE(entries(searches(QStringLiteral("dup"))),
            (QStringList { "ad.gif", "checks.tjc", "results.htm" }));
        QCOMPARE(readAll(searches(QStringLiteral("dup/results.htm"))), savedPage("new+words"));
        QCOMPARE(readAll(searches(QStringLiteral("dup/checks.tjc"))), records({ 0, 1, 0, 0, 1, 0, 0 }));
        QCOMPARE(w->messages, (QStringList { "<beep>", Flows::kSearchSaved }));
        QVERIFY(w->state.pendingReplacement.isEmpty());
    }

    // The question goes away by cancel (forgetting the folder) or when the focus leaves it
    // (remembering it); Escape closes it too.
    void replacePanelCancelFocusAndEscape_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("remembered");
        QTest::newRow("cancel image") << "Image1" << false;
        QTest::newRow("cancel caption") << "Label2" << false;
        QTest::newRow("focus elsewhere") << "focus" << true;
        QTest::newRow("escape") << "escape" << false;
    }
    void replacePanelCancelFocusAndEscape()
    {
        QFETCH(QString, how);
        QFETCH(bool, remembered);
        haveSaved(QStringLiteral("dup"), "old+words", records({ 1 }));
        haveCurrentSearch();
        typeName(QStringLiteral("dup"));
        QVERIFY(w->flows->handleEnter());
        QVERIFY(!w->panels->replaceBox()->isHidden());
        w->buttons->setLook(GadgetButtons::Save, QStringLiteral("saveDown"));

        if (how == QLatin1String("focus")) {
            w->elsewhere->setFocus(Qt::MouseFocusReason);
        } else if (how == QLatin1String("escape")) {
            const Flows::EscapeOutcome out = w->flows->handleEscape();
            QVERIFY(out.handled);
            QVERIFY(!out.consumed);
        } else {
            click(w->child(how));
            QCOMPARE(w->look(GadgetButtons::Save), QString());
        }

        QVERIFY(w->panels->replaceBox()->isHidden());
        QCOMPARE(!w->state.pendingReplacement.isEmpty(), remembered);
        QCOMPARE(readAll(searches(QStringLiteral("dup/checks.tjc"))), records({ 1 }));
        // With the question gone, Enter belongs to the search again.
        QVERIFY(!w->flows->handleEnter());
    }

    // Open lists without regard to case, the current row follows the pointer while the button is
    // held, and Enter brings back the search with its form and check marks.
    void openRestoresChosenSearch()
    {
        haveSaved(QStringLiteral("beta"), "beta+words", records({ 0, 1, 0, 0 }));
        haveSaved(QStringLiteral("Alpha"), "alpha+words", records({ 0, 0, 1, 0 }));
        haveSaved(QStringLiteral("gamma"), "gamma++pie", records({ 0, 0, 0, 1 }));
        QVERIFY(writeFile(searches(QStringLiteral("results/stale.gif")), "stale"));
        w->buttons->setLook(GadgetButtons::Open, QStringLiteral("openDown"));

        w->flows->openAction();

        QTableWidget *list = w->panels->fileList();
        QCOMPARE(listed(list), (QStringList { "Alpha", "beta", "gamma" }));
        QCOMPARE(list->currentRow(), 0);
        QCOMPARE(list->columnWidth(0), Flows::kFileListColumnWidth);
        QVERIFY(!w->panels->chooseBox()->isHidden());
        QCOMPARE(w->panels->chooseDialogCaption()->text(), QStringLiteral("choose a search to open..."));
        QCOMPARE(
            qobject_cast<QLabel *>(w->child(QStringLiteral("screenOKlbl")))->text(), QStringLiteral("open"));
        QVERIFY(w->state.fOpening && w->state.fChooseOpen && !w->state.fDeleting);
        QCOMPARE(w->state.fFocusName, QStringLiteral("fileList"));
        QCOMPARE(w->look(GadgetButtons::Open), QStringLiteral("openDown")); // held while the panel is open

        // Press on "beta", then drag down to "gamma" with the button held.
        QWidget *vp = list->viewport();
        const QPoint onBeta = list->visualItemRect(list->item(1, 0)).center();
        const QPoint onGamma = list->visualItemRect(list->item(2, 0)).center();
        QTest::mousePress(vp, Qt::LeftButton, {}, onBeta);
        QCOMPARE(list->currentRow(), 1);
        QMouseEvent move(
            QEvent::MouseMove, onGamma, vp->mapToGlobal(onGamma), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(vp, &move);
        QCOMPARE(list->currentRow(), 2);
        QTest::mouseRelease(vp, Qt::LeftButton, {}, onGamma);
        QMouseEvent hover(QEvent::MouseMove, onBeta, vp->mapToGlobal(onBeta), Qt::NoButton, Qt::NoButton, {});
        QApplication::sendEvent(vp, &hover);
        QCOMPARE(list->currentRow(), 2); // without the button the row stays

        w->calls.clear();
        QVERIFY(w->flows->handleEnter());

        QVERIFY(w->calls.contains(QStringLiteral("loadResultsPage gamma redraw 0")));
        QVERIFY(w->redraw);
        QCOMPARE(w->restoredType, QStringLiteral("n"));
        QCOMPARE(w->restoredWords, QStringLiteral("gamma  pie"));
        QCOMPARE(w->restoredOperand, QStringLiteral("o"));
        QCOMPARE(w->rows.size(), 4);
        QCOMPARE(w->rows.at(3).check, 1);
        QCOMPARE(w->rows.at(1).check, 0);
        QCOMPARE(w->rows.at(1).link, QStringLiteral("http://one.example.com/"));
        // The opened search is the current one now, check file included.
        QCOMPARE(entries(searches(QStringLiteral("results"))),
            (QStringList { "ad.gif", "checks.tjc", "results.htm" }));
        QCOMPARE(readAll(searches(QStringLiteral("results/ad.gif"))), QByteArray("GIF89agamma"));
        QVERIFY(w->state.fResultsOnDisplay && !w->state.fResultsValid);
        QVERIFY(!w->state.fOpening && !w->state.fChooseOpen);
        QVERIFY(w->panels->chooseBox()->isHidden());
        QVERIFY(!w->panels->results()->isHidden());
        QCOMPARE(w->look(GadgetButtons::Open), QString());
        QCOMPARE(list->rowCount(), 0);
        QVERIFY(w->messages.isEmpty());
    }

    // A second press of Open ends the mode and shows the results again.
    void openPressedTwice()
    {
        haveSaved(QStringLiteral("one"), "w", records({ 0 }));
        haveCurrentSearch();
        w->flows->openAction();
        QVERIFY(!w->panels->chooseBox()->isHidden());

        w->flows->openAction();

        QVERIFY(w->panels->chooseBox()->isHidden());
        QVERIFY(!w->state.fOpening && !w->state.fChooseOpen);
        QVERIFY(!w->panels->results()->isHidden());
        QCOMPARE(w->look(GadgetButtons::Open), QString());
        QCOMPARE(entries(searches(QStringLiteral("one"))).size(), 3);
    }

    // Delete while the panel is open for Open switches it: prompt, OK caption, list read again.
    void openThenDeleteSwitchesMode()
    {
        haveSaved(QStringLiteral("one"), "w", records({ 0 }));
        w->flows->openAction();
        haveSaved(QStringLiteral("two"), "w", records({ 0 }));

        w->flows->deleteAction();

        QVERIFY(!w->panels->chooseBox()->isHidden());
        QVERIFY(w->state.fDeleting && !w->state.fOpening && w->state.fChooseOpen);
        QCOMPARE(w->panels->chooseDialogCaption()->text(), QStringLiteral("choose a search to delete..."));
        QCOMPARE(qobject_cast<QLabel *>(w->child(QStringLiteral("screenOKlbl")))->text(),
            QStringLiteral("delete"));
        QCOMPARE(listed(w->panels->fileList()), (QStringList { "one", "two" }));
        QVERIFY(w->calls.contains(QStringLiteral("closeChoosePanel 1")));
        QCOMPARE(w->player->played,
            (QStringList { QDir(install()).filePath(QStringLiteral("resources/FGOpen.wav")),
                QDir(install()).filePath(QStringLiteral("resources/FGDelete.wav")) }));
    }

    // Delete removes the chosen folder (double-click, OK image or caption alike); Cancel keeps it.
    void deleteChosen_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("removed");
        QTest::newRow("double-click") << "double-click" << true;
        QTest::newRow("OK image") << "screenOK" << true;
        QTest::newRow("OK caption") << "screenOKlbl" << true;
        QTest::newRow("Enter") << "enter" << true;
        QTest::newRow("cancel caption") << "screenCancelLbl" << false;
        QTest::newRow("escape") << "escape" << false;
    }
    void deleteChosen()
    {
        QFETCH(QString, how);
        QFETCH(bool, removed);
        haveSaved(QStringLiteral("keep"), "w", records({ 0 }));
        haveSaved(QStringLiteral("my++old"), "w", records({ 0 }));
        w->buttons->setLook(GadgetButtons::Delete, QStringLiteral("deleteDown"));
        w->flows->deleteAction();
        QTableWidget *list = w->panels->fileList();
        QCOMPARE(listed(list), (QStringList { "keep", "my  old" }));
        const QPoint onOld = list->visualItemRect(list->item(1, 0)).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, onOld);
        QCOMPARE(list->currentRow(), 1);

        if (how == QLatin1String("double-click")) {
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, onOld);
        } else if (how == QLatin1String("enter")) {
            QVERIFY(w->flows->handleEnter());
        } else if (how == QLatin1String("escape")) {
            const Flows::EscapeOutcome out = w->flows->handleEscape();
            QVERIFY(out.handled && out.consumed);
        } else {
            click(w->child(how));
        }

        QCOMPARE(QFileInfo::exists(searches(QStringLiteral("my++old"))), !removed);
        QVERIFY(QFileInfo(searches(QStringLiteral("keep"))).isDir());
        QVERIFY(w->panels->chooseBox()->isHidden());
        QVERIFY(!w->state.fDeleting && !w->state.fChooseOpen);
        QCOMPARE(w->look(GadgetButtons::Delete), QString());
        QVERIFY(w->rows.isEmpty()); // deleting does not touch the grid
    }

    // With nothing saved, Open and Delete say so and leave the panel closed; the next press
    // asks again instead of ending a mode nobody saw.
    void nothingToOpenOrDelete_data()
    {
        QTest::addColumn<bool>("open");
        QTest::newRow("open") << true;
        QTest::newRow("delete") << false;
    }
    void nothingToOpenOrDelete()
    {
        QFETCH(bool, open);
        const GadgetButtons::Id id = open ? GadgetButtons::Open : GadgetButtons::Delete;
        const QString text = open ? Flows::kNothingToOpen : Flows::kNothingToDelete;
        w->buttons->setLook(id, QStringLiteral("openDown"));

        open ? w->flows->openAction() : w->flows->deleteAction();
        QCOMPARE(w->messages, (QStringList { "<beep>", text }));
        QVERIFY(w->panels->chooseBox()->isHidden());
        QCOMPARE(w->look(id), QString());

        haveSaved(QStringLiteral("later"), "w", records({ 0 }));
        open ? w->flows->openAction() : w->flows->deleteAction();
        QVERIFY(!w->panels->chooseBox()->isHidden());
    }

    // Switching mode to an empty list leaves no panel, so the results come back.
    void switchToEmptyListShowsResults()
    {
        haveSaved(QStringLiteral("one"), "w", records({ 0 }));
        haveCurrentSearch();
        w->flows->deleteAction();
        QVERIFY(!w->panels->chooseBox()->isHidden());
        QVERIFY(QDir(searches(QStringLiteral("one"))).removeRecursively());

        w->flows->openAction();

        QCOMPARE(w->messages, (QStringList { "<beep>", Flows::kNothingToOpen }));
        QVERIFY(w->panels->chooseBox()->isHidden());
        QVERIFY(!w->panels->results()->isHidden());
        QVERIFY(!w->state.fOpening && !w->state.fDeleting && !w->state.fChooseOpen);
    }

    // A search started by its key while the panel was open: the choice is not carried out under it.
    void chooseWhileSearchRuns_data()
    {
        QTest::addColumn<bool>("open");
        QTest::newRow("open") << true;
        QTest::newRow("delete") << false;
    }
    void chooseWhileSearchRuns()
    {
        QFETCH(bool, open);
        haveSaved(QStringLiteral("one"), "w", records({ 1 }));
        open ? w->flows->openAction() : w->flows->deleteAction();
        QVERIFY(!w->panels->chooseBox()->isHidden());
        w->transfer.gSockBusy[0] = true;
        w->calls.clear();

        QVERIFY(w->flows->handleEnter());

        QVERIFY(QFileInfo(searches(QStringLiteral("one"))).isDir());
        QVERIFY(entries(searches(QStringLiteral("results"))).isEmpty());
        QVERIFY(w->calls.filter(QStringLiteral("loadResultsPage")).isEmpty());
        QVERIFY(w->panels->chooseBox()->isHidden());
        QVERIFY(!w->state.fOpening && !w->state.fDeleting && !w->state.fResultsOnDisplay);
    }

    // Escape closes the panel on top and hands the key back otherwise.
    void escapeOrder()
    {
        QCOMPARE(w->flows->handleEscape().handled, false);

        haveCurrentSearch();
        typeName(QStringLiteral("left over"));
        const Flows::EscapeOutcome out = w->flows->handleEscape();
        QVERIFY(out.handled && !out.consumed);
        QVERIFY(w->panels->saveBox()->isHidden());
        QCOMPARE(w->panels->findName()->text(), QString());
        QVERIFY(!w->flows->handleEnter());
    }

    // Refused during a transfer: Open, Delete and New do nothing at all; Save does nothing during
    // the search transfer and cancels an advertisement fetch first.
    void busyRefuses()
    {
        haveSaved(QStringLiteral("one"), "w", records({ 0 }));
        haveCurrentSearch();
        w->transfer.gSockBusy[0] = true;
        w->calls.clear();

        w->flows->newAction();
        w->flows->newAction(Flows::noSound);
        w->flows->openAction();
        w->flows->deleteAction();
        w->flows->saveAction();
        w->flows->downloadAction();

        QVERIFY(w->calls.isEmpty());
        QVERIFY(w->messages.isEmpty());
        QVERIFY(w->player->played.isEmpty());
        QCOMPARE(w->rows.size(), 7);
        QVERIFY(w->state.fResultsValid);
        QVERIFY(w->panels->chooseBox()->isHidden() && w->panels->saveBox()->isHidden());

        w->transfer.gSockBusy[0] = false;
        w->transfer.gSockBusy[1] = true;
        w->flows->saveAction();
        QCOMPARE(w->calls.value(0), QStringLiteral("cancelSearch"));
        QVERIFY(!w->panels->saveBox()->isHidden());
    }

    // New clears the results and the form of the current type; noSound only drops the sound.
    void newClearsResults_data()
    {
        QTest::addColumn<bool>("withSound");
        QTest::newRow("button") << true;
        QTest::newRow("type change") << false;
    }
    void newClearsResults()
    {
        QFETCH(bool, withSound);
        haveCurrentSearch();
        w->state.fResultsOnDisplay = true;
        w->state.fCurrentType = 4;
        typeName(QStringLiteral("pending"));
        w->calls.clear();

        withSound ? w->flows->newAction() : w->flows->newAction(Flows::noSound);

        QCOMPARE(w->calls,
            (QStringList { "cancelTransientPanels", "setPanelVisible results 0", "clearResults",
                "prepareFieldsForType 4", "updateDownloadButton" }));
        QVERIFY(w->panels->saveBox()->isHidden());
        QVERIFY(w->panels->results()->isHidden());
        QVERIFY(!w->state.fResultsValid && !w->state.fResultsOnDisplay);
        QCOMPARE(w->player->played.filter(QStringLiteral("FGNew.wav")).size(), withSound ? 1 : 0);
        // The current search's files stay until the next search replaces them.
        QCOMPARE(entries(searches(QStringLiteral("results"))), (QStringList { "ad.gif", "results.htm" }));
    }

    // Every button asks for its sound while "GadgetSounds" is on, none does while it is off.
    void soundsFollowTheSetting_data()
    {
        QTest::addColumn<qint32>("setting");
        QTest::newRow("on") << 1;
        QTest::newRow("off") << 0;
    }
    void soundsFollowTheSetting()
    {
        QFETCH(qint32, setting);
        w->gadgetSounds = setting;
        haveSaved(QStringLiteral("one"), "w", records({ 0 }));
        w->flows->openAction();
        w->flows->deleteAction();
        w->flows->saveAction();
        w->flows->newAction();

        QStringList expected;
        if (setting) {
            for (const char *name : { "FGOpen.wav", "FGDelete.wav", "FGSave.wav", "FGNew.wav" })
                expected << QDir(install()).filePath(QStringLiteral("resources/") + QLatin1String(name));
        }
        QCOMPARE(w->player->played, expected);
    }

    // The download button writes the checked links and starts the downloader with "start,4".
    void downloadWritesListAndStarts()
    {
        QStringList started;
        w->flows->shell().setProcessStarter([&started](const QString &program, const QStringList &args) {
            started << program << args;
            return true;
        });
        w->rows = {
            { QStringLiteral("http://ads.example.com/click"), 0 }, // the advertisement row
            { QStringLiteral("  http://one.example.com/a  "), 1 }, // trimmed
            { QStringLiteral("http://two.example.com/"), 0 },
            { QStringLiteral("mailto:someone@example.com"), 1 }, // not a page to download
            { QStringLiteral("file:///etc/passwd"), 1 }, // not from the web
            { QStringLiteral("http://x.example.com/><cacheitem href=file:///etc"), 1 }, // would end its item
            { QStringLiteral("ftp://three.example.com/f.zip"), -1 },
        };

        w->flows->downloadAction();

        QCOMPARE(readAll(cacheSitePath(install())),
            QByteArray("<cachesite name=\"Search\">\r\n"
                       "    <cacheitem href=http://one.example.com/a>\r\n"
                       "    <cacheitem href=ftp://three.example.com/f.zip>\r\n"
                       "</cachesite>"));
        QCOMPARE(started,
            (QStringList {
                QDir(install()).filePath(QStringLiteral("RufoDownloader.exe")), QStringLiteral("start,4") }));
        QVERIFY(w->messages.isEmpty());
    }

    void downloadNothingChecked()
    {
        bool started = false;
        w->flows->shell().setProcessStarter(
            [&started](const QString &, const QStringList &) { return started = true; });
        w->rows = { { QStringLiteral("http://one.example.com/"), 0 },
            { QStringLiteral("http://two.example.com/"), 0 } };

        w->flows->downloadAction();

        QVERIFY(!started);
        QVERIFY(!QFileInfo::exists(cacheSitePath(install())));
    }

    // The real start: a program standing in for the downloader, installed under its Linux name,
    // receives "start,4"; a list that cannot be written does not keep it from starting.
    void downloadStartsInstalledProgram()
    {
        const QString stub = install() + QStringLiteral("/RufoDownloader");
        QVERIFY(QFile::copy(QStringLiteral(TRAWLIX_FAKE_DOWNLOADER), stub));
        QVERIFY(QFile::setPermissions(stub, QFile::permissions(stub) | QFileDevice::ExeOwner));
        QVERIFY(QDir(install() + QStringLiteral("/Delivery")).removeRecursively());
        w->rows = { { QStringLiteral("http://one.example.com/"), 1 } };

        w->flows->downloadAction();

        const QString record = install() + QStringLiteral("/downloader-args.txt");
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(record), 20000);
        QCOMPARE(readAll(record), QByteArray("start,4\n"));
        QVERIFY(!QFileInfo::exists(cacheSitePath(install())));
    }

    // A file button pressed from the keyboard shows its pressed look, releases the other file
    // buttons and runs its action, whose panel then stays up under the pressed button.
    void keyPressShowsTheButtonThenActs_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("pressed");
        QTest::addColumn<QString>("panel");
        using B = SavedSearchFlows::Button;
        QTest::newRow("save") << int(B::Save) << "saveDown"
                              << "saveBox";
        QTest::newRow("delete") << int(B::Delete) << "deleteDown"
                                << "chooseBox";
        QTest::newRow("open") << int(B::Open) << "openDown"
                              << "chooseBox";
    }
    void keyPressShowsTheButtonThenActs()
    {
        QFETCH(int, button);
        QFETCH(QString, pressed);
        QFETCH(QString, panel);
        haveCurrentSearch();
        haveSaved(QStringLiteral("beta"), "beta+words", records({ 0, 1, 0, 0 }));
        const GadgetButtons::Id ids[]
            = { GadgetButtons::New, GadgetButtons::Save, GadgetButtons::Delete, GadgetButtons::Open };
        // The other two start pressed, to be seen let go.
        for (int b = 1; b < 4; ++b)
            w->buttons->setLook(
                ids[b], b == button ? QString() : QString::fromLatin1(GadgetButtons::pressedLook(ids[b])));

        QVERIFY(w->flows->pressButton(SavedSearchFlows::Button(button)));

        for (int b = 1; b < 4; ++b)
            QCOMPARE(w->look(ids[b]), b == button ? pressed : QString());
        QVERIFY(w->child(panel)->isVisible());
    }

    // New shows its pressed look a moment before it clears the results.
    void keyPressOfNewWaitsBeforeActing()
    {
        haveCurrentSearch();
        QVERIFY(w->flows->pressButton(SavedSearchFlows::Button::New));
        QCOMPARE(w->look(GadgetButtons::New), QStringLiteral("newDown"));
        QVERIFY(!w->calls.contains(QStringLiteral("clearResults")));
        QTRY_VERIFY_WITH_TIMEOUT(w->calls.contains(QStringLiteral("clearResults")), 2000);
        QCOMPARE(w->look(GadgetButtons::New), QString());
        QVERIFY(w->panels->results()->isHidden());
    }

    // While a transfer runs the keys press nothing.
    void keyPressRefusedWhileBusy()
    {
        haveCurrentSearch();
        w->transfer.gSockBusy[0] = true;
        using B = SavedSearchFlows::Button;
        for (B b : { B::New, B::Save, B::Delete, B::Open })
            QVERIFY(!w->flows->pressButton(b));
        for (GadgetButtons::Id id :
            { GadgetButtons::New, GadgetButtons::Save, GadgetButtons::Delete, GadgetButtons::Open })
            QCOMPARE(w->look(id), QString());
        QVERIFY(w->panels->saveBox()->isHidden());
        QVERIFY(w->panels->chooseBox()->isHidden());
    }
};

QTEST_MAIN(TestFlowsPanels)
#include "tst_flows_panels.moc"
