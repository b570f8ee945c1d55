// Saved-search store: names, save and replace with their failure codes, list, delete and open.
#include "saved/savedsearchstore.h"
#include "support/diskfaults.h"
#include "support/testfiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>

// Registering SaveResult as a metatype lets saveFails_data put it in a QTest column and lets
// saveFails read it back with QFETCH.
Q_DECLARE_METATYPE(SaveResult)

namespace {

// Creates any missing parent folders first, so a fixture deep in the tree takes one call. A failed
// open marks the test failed through QVERIFY, which returns from this helper only, so the caller
// goes on after it.
void writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// Lists plain and hidden files only, sorted by name, so comparisons with expected lists do not
// depend on disk order and leave subfolders out. A folder that does not exist gives an empty list.
QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

} // namespace

// Every slot runs against a new temporary tree built by init, so no test sees files left behind by
// another.
class TestSavedStore : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void names_data();
    void names();
    void saveMovesAndCopiesBack();
    void saveFails_data();
    void saveFails();
    void saveIntoReadOnlyStore();
    void saveOnAFullDisk_data();
    void saveOnAFullDisk();
    void saveWithAFolderInResults();
    void legacyNamesRoundTrip();
    void existsThenReplace();
    void replaceThatCannotRemove();
    void list();
    void deleteSavedSearch();
    void copyToResults();
    void paths();

private:
    // The store's root is the "Searches" folder in the temporary directory, and saved searches are
    // its subfolders.
    QString searches() const { return m_dir->path() + QStringLiteral("/Searches"); }
    // The current search lives in the store's "results" subfolder, which is why "results" in any
    // case is refused as a saved name.
    QString results() const { return searches() + QStringLiteral("/results"); }

    // Replaced in each init. Destroying the old QTemporaryDir removes the previous tree.
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Builds the fixture: a current search with a page and an ad image, a saved search "keep" with a
// page and a four-byte check file, and a plain file in the store. The plain file checks that a
// file name is never taken for a saved search.
void TestSavedStore::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    writeFile(results() + "/results.htm", "<HR>\r\n<H1>current</H1>\r\n");
    writeFile(results() + "/ad.gif", "GIF89a-current");
    writeFile(searches() + "/keep/results.htm", "<HR>\r\n<H1>kept</H1>\r\n");
    writeFile(searches() + "/keep/checks.tjc", QByteArray(4, '\0'));
    writeFile(searches() + "/launch.url", "[InternetShortcut]\r\nURL=http://x/\r\n");
}

void TestSavedStore::names_data()
{
    // typed is what the user enters and folder is the name on disk. shown is the name the list
    // displays. valid says whether an existing folder of that name is accepted for listing,
    // opening and deleting. savable says whether a new save may use it.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<bool>("savable");

    // Worked example: "my  search " loses its trailing blank and becomes "my  search". Each of its
    // two inner blanks then becomes "+", giving "my++search", and displayNameFor turns each "+"
    // back into a blank.
    QTest::newRow("blanks become +, a trailing blank is trimmed") << "my  search "
                                                                  << "my++search"
                                                                  << "my  search" << true << true;
    // A typed "+" is kept on disk as it is. Because every "+" is shown as a blank, the list then
    // displays "stock news".
    QTest::newRow("a typed + comes back as a blank") << "stock+news"
                                                     << "stock+news"
                                                     << "stock news" << true << true;
    QTest::newRow("dots inside a name are fine") << "v1.2"
                                                 << "v1.2"
                                                 << "v1.2" << true << true;
    QTest::newRow("letters beyond ASCII are fine") << "Müller"
                                                   << "Müller"
                                                   << "Müller" << true << true;
    // A name of blanks only trims to an empty folder name, which is neither valid nor savable.
    QTest::newRow("empty") << "   "
                           << ""
                           << "" << false << false;
    QTest::newRow("results is the current search") << "results"
                                                   << "results"
                                                   << "results" << false << false;
    // The leading blank is trimmed and the comparison with "results" ignores case, so "Results" is
    // refused like the current search's own folder.
    QTest::newRow("results in any case") << " Results"
                                         << "Results"
                                         << "Results" << false << false;
    QTest::newRow("dot") << "."
                         << "."
                         << "." << false << false;
    QTest::newRow("dot dot would leave the store") << ".."
                                                   << ".."
                                                   << ".." << false << false;
    // Any "/" is refused, so no typed name can reach a folder above the store or inside another
    // saved search. The backslash row below covers the other separator.
    QTest::newRow("a path would leave the store") << "a/../../x"
                                                  << "a/../../x"
                                                  << "a/../../x" << false << false;
    QTest::newRow("backslash") << "a\\b"
                               << "a\\b"
                               << "a\\b" << false << false;
    // Control characters such as tab, line feed and DEL make a name invalid, not just unsavable.
    QTest::newRow("tab") << "a\tb"
                         << "a\tb"
                         << "a\tb" << false << false;
    QTest::newRow("line feed") << "a\nb"
                               << "a\nb"
                               << "a\nb" << false << false;
    QTest::newRow("DEL") << "a\x7f"
                         << "a\x7f"
                         << "a\x7f" << false << false;
    // Each of these seven characters makes the name invalid when it stands between two letters.
    // The row takes the character itself as its name.
    for (const char *c : { "<", ">", ":", "\"", "|", "?", "*" })
        QTest::newRow(c) << QString("a%1b").arg(c) << QString("a%1b").arg(c) << QString("a%1b").arg(c)
                         << false << false;

    // Names the list would show under another name, or not at all: refused before saving, while
    // folders of such names made earlier stay valid for listing, opening and deleting.
    QTest::newRow("a leading + is listed with a blank that opens another folder") << "+x"
                                                                                  << "+x"
                                                                                  << " x" << true << false;
    // "x+" would be listed as "x ", and the trailing blank is trimmed when that name is typed
    // again, so it would open "x". The folder stays valid but may not be made by a new save.
    QTest::newRow("a trailing +") << "x+"
                                  << "x+"
                                  << "x " << true << false;
    // Worked example: "x +" keeps its inner blank, which becomes "+", giving folder "x++". That
    // folder is shown as "x" with two trailing blanks, so it is refused for saving.
    QTest::newRow("a blank before a trailing +") << "x +"
                                                 << "x++"
                                                 << "x  " << true << false;
    QTest::newRow("only +") << "+"
                            << "+"
                            << " " << true << false;
    // A leading dot is refused for new saves, but an existing ".x" folder still counts as valid.
    QTest::newRow("a leading dot hides the folder") << ".x"
                                                    << ".x"
                                                    << ".x" << true << false;
    QTest::newRow("a blank after a leading dot") << ". x"
                                                 << ".+x"
                                                 << ". x" << true << false;
    // The limit is counted in bytes: 255 ASCII letters are 255 bytes and pass, while 256 are one
    // byte too many.
    QTest::newRow("255 bytes fit") << QString(255, QLatin1Char('n')) << QString(255, QLatin1Char('n'))
                                   << QString(255, QLatin1Char('n')) << true << true;
    QTest::newRow("256 bytes do not") << QString(256, QLatin1Char('n')) << QString(256, QLatin1Char('n'))
                                      << QString(256, QLatin1Char('n')) << true << false;
    // Worked example: 128 copies of U+00FC are 128 characters but 256 bytes in UTF-8, two bytes
    // each. That is one over the 255-byte limit, so the folder is valid but not savable.
    QTest::newRow("two-byte letters count twice") << QString(128, QChar(0xfc)) << QString(128, QChar(0xfc))
                                                  << QString(128, QChar(0xfc)) << true << false;
}

// Checks the four name functions alone, then makes a real save through the store with the typed
// name. The store's own refusal must therefore agree with isSavableFolderName.
void TestSavedStore::names()
{
    QFETCH(QString, typed);
    QFETCH(QString, folder);
    QFETCH(QString, shown);
    QFETCH(bool, valid);
    QFETCH(bool, savable);

    QCOMPARE(folderNameFor(typed), folder);
    QCOMPARE(displayNameFor(folder), shown);
    QCOMPARE(isValidFolderName(folder), valid);
    QCOMPARE(isSavableFolderName(folder), savable);

    // This snapshot of the whole temporary tree must equal the one taken after a refused save, or
    // after a save followed by a delete. A refusal must create nothing, and the delete must remove
    // exactly what the save added.
    const auto before = snapshot(m_dir->path());
    SavedSearchStore store(m_dir->path());
    const SaveResult result = store.saveSearch(typed, { 0, 1 });
    if (!savable) {
        QCOMPARE(result, SaveResult::InvalidName);
        QCOMPARE(snapshot(m_dir->path()), before);
    } else {
        QCOMPARE(result, SaveResult::Saved);
        QVERIFY(QFileInfo(searches() + QLatin1Char('/') + folder).isDir());
        // Whatever is saved comes back: listed under a name that opens and deletes it.
        QVERIFY(store.listSavedSearches().contains(shown));
        // pagePath takes the shown name, not the folder name. Mapping it back must land on the
        // folder made from the typed name.
        QCOMPARE(store.pagePath(shown), searches() + QLatin1Char('/') + folder + "/results.htm");
        QVERIFY(store.deleteSavedSearch(shown));
        QCOMPARE(snapshot(m_dir->path()), before);
    }
}

// After a save, the saved folder holds the current page, the ad image and a check file written
// from the grid. The current search keeps its own page and image unchanged.
void TestSavedStore::saveMovesAndCopiesBack()
{
    SavedSearchStore store(m_dir->path());
    // The current search's folder is spelled "searches" on disk; the store still finds it.
    QVERIFY(QDir().rename(searches(), m_dir->path() + "/searches"));
    const QString saved = m_dir->path() + "/searches/my++search";
    const QString current = m_dir->path() + "/searches/results";

    // The seven-entry grid is written as checks.tjc in the saved folder, and its bytes are
    // compared below.
    QCOMPARE(store.saveSearch(QStringLiteral("my  search "), { 0, 1, 0, 0, 1, 0, 0 }), SaveResult::Saved);
    QCOMPARE(filesIn(saved), (QStringList { "ad.gif", "checks.tjc", "results.htm" }));
    // The check file appears only in the saved folder: the current search is left with just its
    // page and image.
    QCOMPARE(filesIn(current), (QStringList { "ad.gif", "results.htm" }));
    QFile page(current + "/results.htm");
    QVERIFY(page.open(QIODevice::ReadOnly));
    QCOMPARE(page.readAll(), QByteArray("<HR>\r\n<H1>current</H1>\r\n"));
    QFile checks(saved + "/checks.tjc");
    QVERIFY(checks.open(QIODevice::ReadOnly));
    QCOMPARE(
        checks.readAll(), QByteArray::fromHex("00000000010000000000000000000000010000000000000000000000"));
    // The list shows display names, so the folder "my++search" appears as "my  search" after
    // "keep".
    QCOMPARE(store.listSavedSearches(), (QStringList { "keep", "my  search" }));
    QCOMPARE(saveResultMessage(SaveResult::Saved), QStringLiteral("Search saved successfully."));

    // An empty grid saves no check file at all.
    QCOMPARE(store.saveSearch(QStringLiteral("second"), {}), SaveResult::Saved);
    // Only the page and image reach the second folder, and the first save did not leave the
    // current search unable to save again.
    QCOMPARE(filesIn(m_dir->path() + "/searches/second"), (QStringList { "ad.gif", "results.htm" }));
}

void TestSavedStore::saveFails_data()
{
    // removeResults deletes the current search before saving, which is the only way to reach
    // NothingToSave.
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("removeResults");
    QTest::addColumn<SaveResult>("result");
    QTest::addColumn<QString>("message");

    QTest::newRow("no current search on disk")
        << "new" << true << SaveResult::NothingToSave << "Nothing to save.";
    // "launch.url" is a file, not a folder, in the store. A name that matches a file is refused as
    // invalid instead of being reported as Exists or written over.
    QTest::newRow("the name of a file in the store") << "launch.url" << false << SaveResult::InvalidName
                                                     << "Invalid Search Name. Please enter a different name.";
    // Upper-case "RESULTS" still names the current search, because the comparison ignores case.
    QTest::newRow("the current search's folder") << "RESULTS" << false << SaveResult::InvalidName
                                                 << "Invalid Search Name. Please enter a different name.";
    QTest::newRow("a path out of the store") << "a/../../x" << false << SaveResult::InvalidName
                                             << "Invalid Search Name. Please enter a different name.";
}

// Every failing save must leave the tree unchanged, return the expected code and map that code to
// its fixed message.
void TestSavedStore::saveFails()
{
    QFETCH(QString, name);
    QFETCH(bool, removeResults);
    QFETCH(SaveResult, result);
    QFETCH(QString, message);

    if (removeResults)
        QVERIFY(QDir(results()).removeRecursively());
    const auto before = snapshot(m_dir->path());
    SavedSearchStore store(m_dir->path());
    QCOMPARE(store.saveSearch(name, { 1 }), result);
    QCOMPARE(saveResultMessage(result), message);
    QCOMPARE(snapshot(m_dir->path()), before);
    // Only an Exists answer sets a pending replace path, as existsThenReplace shows, so each of
    // these failures must leave it empty.
    QVERIFY(store.pendingReplacePath().isEmpty());
}

// The folder is read-only only inside the inner block. On systems where the folder stays writable,
// the test is skipped instead of failing.
void TestSavedStore::saveIntoReadOnlyStore()
{
    const auto before = snapshot(m_dir->path());
    {
        ReadOnlyFolder readOnly(searches());
        if (readOnly.writable())
            QSKIP("cannot make a folder read-only here");
        SavedSearchStore store(m_dir->path());
        QCOMPARE(store.saveSearch(QStringLiteral("new"), { 1 }), SaveResult::Failed);
        QCOMPARE(saveResultMessage(SaveResult::Failed),
            QStringLiteral("The disk is full or the folder cannot be written."));
        // Replacing fails the same way and keeps the old copy.
        QCOMPARE(store.saveSearch(QStringLiteral("keep"), { 1 }), SaveResult::Exists);
        // The replace must report Failed and keep "keep" as it was, rather than remove the old
        // copy before finding it cannot write.
        QCOMPARE(store.replaceSavedSearch(QStringLiteral("keep"), { 1 }), SaveResult::Failed);
    }
    // The snapshot from before the read-only change must match after it ends. That shows neither
    // the failed save nor the failed replace left partial files.
    QCOMPARE(snapshot(m_dir->path()), before);
}

// On a full disk a save or a replace stops at the first file that cannot be written: nothing is
// half saved, the current search and the old copy stay as they were.
void TestSavedStore::saveOnAFullDisk_data()
{
    // replace chooses between a first save under a new name and replacing "keep" after it answers
    // Exists.
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("replace");
    QTest::newRow("a new name") << "full" << false;
    QTest::newRow("replacing a saved search") << "keep" << true;
}

void TestSavedStore::saveOnAFullDisk()
{
    QFETCH(QString, name);
    QFETCH(bool, replace);
    const auto before = snapshot(m_dir->path());
    SavedSearchStore store(m_dir->path());
    SaveResult result = SaveResult::Saved;
    {
        // The disk is full only inside this block. The result is kept in result so that it and the
        // snapshot are checked after writing is possible again.
        const FullDisk full;
        QVERIFY(full.active());
        if (replace) {
            // The Exists answer still comes while the disk is full, and only the replace that
            // follows is expected to fail.
            QCOMPARE(store.saveSearch(name, { 1, 0 }), SaveResult::Exists);
            result = store.replaceSavedSearch(name, { 1, 0 });
        } else {
            result = store.saveSearch(name, { 1, 0 });
        }
    }
    QCOMPARE(result, SaveResult::Failed);
    QCOMPARE(saveResultMessage(result), QStringLiteral("The disk is full or the folder cannot be written."));
    QCOMPARE(snapshot(m_dir->path()), before);
    // A failed replace clears the pending path, so the retry below must ask for Exists again
    // before replacing.
    QVERIFY(store.pendingReplacePath().isEmpty());

    // With room again the same name saves.
    if (replace) {
        // An empty grid is enough to get the Exists answer. The replace then writes a one-entry
        // grid.
        QCOMPARE(store.saveSearch(name, {}), SaveResult::Exists);
        QCOMPARE(store.replaceSavedSearch(name, { 1 }), SaveResult::Saved);
    } else {
        QCOMPARE(store.saveSearch(name, { 1 }), SaveResult::Saved);
    }
    // The saved page must match the current page byte for byte, so the retry copied it whole.
    QCOMPARE(
        readAll(searches() + QLatin1Char('/') + name + "/results.htm"), readAll(results() + "/results.htm"));
}

// Saving copies the current search: a folder inside it is not part of it and stays where it is.
void TestSavedStore::saveWithAFolderInResults()
{
    // A folder carrying the check file's name sits in the current search. The save must still
    // write a real check file in the saved folder and leave this folder where it is.
    QVERIFY(QDir().mkdir(results() + "/checks.tjc"));
    SavedSearchStore store(m_dir->path());
    QCOMPARE(store.saveSearch(QStringLiteral("copy"), { 1, 0 }), SaveResult::Saved);
    QCOMPARE(filesIn(searches() + "/copy"), (QStringList { "ad.gif", "checks.tjc", "results.htm" }));
    QCOMPARE(readAll(searches() + "/copy/checks.tjc"), QByteArray::fromHex("0100000000000000"));
    QVERIFY(QFileInfo(results() + "/checks.tjc").isDir());
    // filesIn lists files only, so the folder named checks.tjc is missing from this list though
    // the line above shows it still exists.
    QCOMPARE(filesIn(results()), (QStringList { "ad.gif", "results.htm" }));
}

void TestSavedStore::existsThenReplace()
{
    SavedSearchStore store(m_dir->path());
    const auto before = snapshot(m_dir->path());
    // "KEEP" matches the existing "keep" when case is ignored. The answer is Exists, and the
    // pending path names the folder as it is spelled on disk.
    QCOMPARE(store.saveSearch(QStringLiteral("KEEP"), { 1 }), SaveResult::Exists);
    QCOMPARE(store.pendingReplacePath(), searches() + "/keep");
    // Exists maps to an empty message, unlike the failure results, which each have a text.
    QVERIFY(saveResultMessage(SaveResult::Exists).isEmpty());
    QCOMPARE(snapshot(m_dir->path()), before);

    // The replace removes the old "keep" folder and saves under the spelling just typed, "KEEP",
    // then clears the pending path.
    QCOMPARE(store.replaceSavedSearch(QStringLiteral("KEEP"), { 1 }), SaveResult::Saved);
    QVERIFY(store.pendingReplacePath().isEmpty());
    QVERIFY(!QFileInfo::exists(searches() + "/keep"));
    QCOMPARE(filesIn(searches() + "/KEEP"), (QStringList { "ad.gif", "checks.tjc", "results.htm" }));
    QCOMPARE(filesIn(results()), (QStringList { "ad.gif", "results.htm" }));

    // Cancelling forgets the folder: a replace then only saves.
    QCOMPARE(store.saveSearch(QStringLiteral("keep"), { 0 }), SaveResult::Exists);
    // After forgetPendingReplace, a replace under a new name works as a plain save and removes
    // nothing, so "KEEP" and its check file survive.
    store.forgetPendingReplace();
    QCOMPARE(store.replaceSavedSearch(QStringLiteral("other"), {}), SaveResult::Saved);
    QVERIFY(QFileInfo::exists(searches() + "/KEEP/checks.tjc"));
}

void TestSavedStore::replaceThatCannotRemove()
{
    // The store does not remove subfolders, as deleteSavedSearch shows. With this subfolder the
    // old folder cannot be removed whole, so the replace must fail before it touches anything.
    QVERIFY(QDir().mkdir(searches() + "/keep/sub"));
    const auto before = snapshot(m_dir->path());
    SavedSearchStore store(m_dir->path());
    QCOMPARE(store.saveSearch(QStringLiteral("keep"), {}), SaveResult::Exists);
    // The old folder keeps a subfolder: the user is told, not asked to replace again and again,
    // and the old copy stays whole.
    QCOMPARE(store.replaceSavedSearch(QStringLiteral("keep"), {}), SaveResult::Failed);
    QVERIFY(store.pendingReplacePath().isEmpty());
    QCOMPARE(snapshot(m_dir->path()), before);
}

void TestSavedStore::list()
{
    SavedSearchStore store(m_dir->path());
    // These folders cover different case, a "+" shown as a blank, a character that makes a name
    // invalid, and leading "+" and leading-dot names that earlier saves made. The last one is
    // named like the store's own working folders.
    for (const char *name :
        { "beta", "Alpha", "gamma", "two+words", "a:b", "+lead", ".hidden", ".trawlix-save0" })
        QVERIFY(QDir().mkdir(searches() + QLatin1Char('/') + QLatin1String(name)));
    // Files are not saved searches, "results" is the current one, and a folder whose name could
    // not have been saved could not be opened either. Folders that earlier saves made from names
    // now refused are listed; the store's own working folders are not.
    QCOMPARE(store.listSavedSearches(),
        (QStringList { " lead", ".hidden", "Alpha", "beta", "gamma", "keep", "two words" }));
    // openingNameFor gives the text that, typed in, opens each folder. "+lead" stays "+lead"
    // although it is listed as " lead", because a typed leading blank would be trimmed away.
    QStringList opening;
    for (const SavedSearchStore::Entry &entry : store.savedSearches())
        opening << openingNameFor(entry.folderName);
    QCOMPARE(opening, (QStringList { "+lead", ".hidden", "Alpha", "beta", "gamma", "keep", "two words" }));

    // With only an empty "results" folder left, the list is empty. After the store folder itself
    // is gone, listing still returns an empty list instead of failing.
    QVERIFY(QDir(searches()).removeRecursively());
    QVERIFY(QDir().mkpath(results()));
    QVERIFY(store.listSavedSearches().isEmpty());
    QVERIFY(QDir(m_dir->path() + "/Searches").removeRecursively());
    QVERIFY(store.listSavedSearches().isEmpty());
}

void TestSavedStore::deleteSavedSearch()
{
    SavedSearchStore store(m_dir->path());
    // Deleting "keep" removes its folder together with its page and check file.
    QVERIFY(store.deleteSavedSearch(QStringLiteral("keep")));
    QVERIFY(!QFileInfo::exists(searches() + "/keep"));

    // Delete removes the files of a saved search but not a subfolder, then reports false and
    // leaves the emptied folder behind.
    writeFile(searches() + "/nested/results.htm", "x");
    QVERIFY(QDir().mkdir(searches() + "/nested/sub"));
    QVERIFY(!store.deleteSavedSearch(QStringLiteral("nested")));
    QVERIFY(filesIn(searches() + "/nested").isEmpty());
    QVERIFY(QFileInfo(searches() + "/nested/sub").isDir());

    // Never the current search, never outside the store.
    writeFile(m_dir->path() + "/outside/precious", "x");
    const auto before = snapshot(m_dir->path());
    // "results" in either case is the current search, ".." and "../outside" lead out of the store,
    // and "missing" does not exist. Each call returns false and changes nothing.
    for (const char *name : { "results", "Results", "..", "../outside", "missing" })
        QVERIFY(!store.deleteSavedSearch(QLatin1String(name)));
    QCOMPARE(snapshot(m_dir->path()), before);
}

void TestSavedStore::copyToResults()
{
    SavedSearchStore store(m_dir->path());
    // extra.gif exists only in the current search. It shows that copying replaces what was there
    // rather than merging with it.
    writeFile(results() + "/extra.gif", "old");
    QVERIFY(QDir().mkdir(searches() + "/keep/subfolder"));
    store.copyToResults(QStringLiteral("keep"));
    // The current search ends up with exactly the saved files. Its own ad.gif and extra.gif are
    // gone, and the saved check file has come along.
    QCOMPARE(filesIn(results()), (QStringList { "checks.tjc", "results.htm" }));
    QFile page(results() + "/results.htm");
    QVERIFY(page.open(QIODevice::ReadOnly));
    QCOMPARE(page.readAll(), QByteArray("<HR>\r\n<H1>kept</H1>\r\n"));

    // A saved search that is gone, has no page, or the current search itself, leaves the current
    // files alone.
    writeFile(searches() + "/pageless/checks.tjc", QByteArray(4, '\1'));
    // None of the four calls below has a valid search to copy: one has no page, one has no folder,
    // one is the current search and one leads out of the store. The tree must stay as in this
    // snapshot.
    const auto before = snapshot(m_dir->path());
    store.copyToResults(QStringLiteral("pageless"));
    store.copyToResults(QStringLiteral("gone"));
    store.copyToResults(QStringLiteral("results"));
    store.copyToResults(QStringLiteral(".."));
    QCOMPARE(snapshot(m_dir->path()), before);
}

// A folder "+x" beside "x", as an earlier save made it: its opening name leads to it, not to "x".
void TestSavedStore::legacyNamesRoundTrip()
{
    // "+x" is listed as " x", and typing that would trim to "x". The opening name must lead to
    // "+x" for the page lookup, the copy and the delete, while "x" stays untouched.
    writeFile(searches() + "/+x/results.htm", "<HR>\r\n<H1>plus</H1>\r\n");
    writeFile(searches() + "/x/results.htm", "<HR>\r\n<H1>plain</H1>\r\n");
    SavedSearchStore store(m_dir->path());
    const QString name = openingNameFor(QStringLiteral("+x"));
    QCOMPARE(store.pagePath(name), searches() + "/+x/results.htm");
    store.copyToResults(name);
    QCOMPARE(readAll(results() + "/results.htm"), QByteArray("<HR>\r\n<H1>plus</H1>\r\n"));
    QVERIFY(store.deleteSavedSearch(name));
    QVERIFY(!QFileInfo::exists(searches() + "/+x"));
    QVERIFY(QFileInfo::exists(searches() + "/x/results.htm"));
}

void TestSavedStore::paths()
{
    SavedSearchStore store(m_dir->path());
    // pagePath converts the blanks of the shown name to "+" and gives "my++search", although that
    // folder does not exist.
    QCOMPARE(store.pagePath(QStringLiteral("my  search")), searches() + "/my++search/results.htm");
    QCOMPARE(store.checkFilePath(QStringLiteral("keep")), searches() + "/keep/checks.tjc");
    // "results" is refused as a saved name, yet adImagePath accepts it and points into the current
    // search.
    QCOMPARE(store.adImagePath(QStringLiteral("results")), results() + "/ad.gif");
    // A name leading out of the store gives an empty path, never a path outside it.
    QVERIFY(store.pagePath(QStringLiteral("..")).isEmpty());
}

// Runs the tests with a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestSavedStore)
#include "tst_saved_store.moc"
