// The Sources page of the settings window, offscreen: the server's report shown one line per
// source, switches and additions written to the source settings at once, feeds tested against a
// loopback feed server of the test before they are kept, Refresh now with its progress bar.
#include "server/feedpeer.h"
#include "settings/sourcesettings.h"
#include "ui/settings/sourcespage.h"

#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Builds the two-source report that init writes before every test; linesAndSwitches expects its
// numbers back, e.g. the first line must begin with the label followed by "42 feeds, 3 failing".
SourcesReport sampleReport()
{
    SourcesReport r;
    // No source here sets an updated time, so no line carries a freshness part; that is why row 1
    // can be compared exactly as "KDE contacts: 5 people".
    r.written = QDateTime::currentDateTimeUtc();
    SourceStatus feeds;
    feeds.id = QStringLiteral("feeds:liferea");
    feeds.label = QStringLiteral("Liferea");
    feeds.kind = QStringLiteral("feeds");
    feeds.counts = { { QStringLiteral("feeds"), 42 }, { QStringLiteral("failing"), 3 } };
    // The problem text is added to the first source's line, so the test checks it with contains
    // rather than equality.
    feeds.problems = { QStringLiteral("http://127.0.0.1:9/gone.rss: the server answered 404 Not Found") };
    SourceStatus book;
    book.id = QStringLiteral("addressbook:/home/u/.local/share/contacts");
    book.label = QStringLiteral("KDE contacts");
    book.kind = QStringLiteral("vcards");
    book.counts = { { QStringLiteral("people"), 5 } };
    r.sources = { feeds, book };
    return r;
}

// QListWidget::item gives null for a row past the end, so callers compare the count before reading
// rows.
QString rowText(QListWidget *list, int row)
{
    return list->item(row)->text();
}

} // namespace

class TestSourcesPage : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void linesAndSwitches();
    void lineWording_data();
    void lineWording();
    void addFeed_data();
    void addFeed();
    void addFolder();
    void refreshWithProgress();
    void keyboardAndNames();

private:
    // init recreates all of these before each test function, so every test starts with a fresh
    // temporary directory, no settings file and a newly built page.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<SourcesPage> m_page;
    QString m_settings;
    QString m_report;
    // The folder chooser returns this at the moment it is called; an empty string stands for a
    // cancelled dialog.
    QString m_folderAnswer;
};

void TestSourcesPage::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    // The path runs through folders that do not exist yet, so the page must create them on its
    // first write; the failing rows of addFeed rely on the file still being absent.
    m_settings = m_dir->filePath(QStringLiteral("config/trawlix/sources.json"));
    m_report = m_dir->filePath(QStringLiteral("sources-status.json"));
    QVERIFY(writeSourcesReport(m_report, sampleReport()));
    SourcesPage::Options o;
    o.settingsPath = m_settings;
    o.reportPath = m_report;
    // The lambda reads m_folderAnswer when the button is pressed, not when the page is built, so
    // addFolder can set the answer afterwards.
    o.chooseFolder = [this](QWidget *) { return m_folderAnswer; };
    o.chooseListFile = [](QWidget *) { return QString(); };
    m_page = std::make_unique<SourcesPage>(o);
    // The page is shown and exposed so that key clicks and focus moves reach real widgets;
    // keyboardAndNames depends on focus working.
    m_page->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
}

void TestSourcesPage::linesAndSwitches()
{
    auto *list = m_page->findChild<QListWidget *>(QStringLiteral("lstSources"));
    QCOMPARE(list->count(), 2);
    QVERIFY(rowText(list, 0).startsWith(QStringLiteral("Liferea: 42 feeds, 3 failing")));
    QVERIFY(rowText(list, 0).contains(QStringLiteral("gone.rss: the server answered 404 Not Found")));
    QCOMPARE(rowText(list, 1), QStringLiteral("KDE contacts: 5 people"));
    QCOMPARE(list->item(0)->checkState(), Qt::Checked);

    // Space on a line switches it off; the file says so at once, and the line too.
    list->setFocus();
    list->setCurrentRow(1);
    QTest::keyClick(list, Qt::Key_Space);
    // The file is read straight after the key click without waiting, so the switch must be written
    // synchronously.
    QCOMPARE(readSourceSettings(m_settings).disabled,
        QStringList { QStringLiteral("addressbook:/home/u/.local/share/contacts") });
    QCOMPARE(rowText(list, 1), QStringLiteral("KDE contacts: off"));
    // A second Space switches the line back on, which leaves the disabled list empty.
    QTest::keyClick(list, Qt::Key_Space);
    QVERIFY(readSourceSettings(m_settings).disabled.isEmpty());

    // A settings file that cannot be read is never overwritten.
    QFile f(m_settings);
    // Replacing the file with text that does not parse makes the next toggle unable to merge into
    // it.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("{ not json");
    f.close();
    QTest::keyClick(list, Qt::Key_Space);
    QVERIFY(m_page->findChild<QLabel *>(QStringLiteral("lblSourcesNote"))
                ->text()
                .contains(QStringLiteral("cannot be read")));
    // Reopening read-only shows the bytes are exactly what was written, so the page left the
    // unreadable file untouched.
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("{ not json"));
}

void TestSourcesPage::lineWording_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("minutesAgo"); // -1: never read
    QTest::addColumn<QString>("line");
    // Rows cover the thousands separator (8310 shown as "8,310"), singular forms for a count of
    // one ("visited page", "person"), "failing" which has no singular change, and 0 which stays
    // plural.
    QTest::newRow("many, never read") << "visited pages" << 8310 << -1 << "Src: 8,310 visited pages";
    QTest::newRow("one page") << "visited pages" << 1 << -1 << "Src: 1 visited page";
    QTest::newRow("one person") << "people" << 1 << 0 << "Src: 1 person, updated just now";
    QTest::newRow("failing stays") << "failing" << 1 << 1 << "Src: 1 failing, updated 1 minute ago";
    QTest::newRow("minutes") << "feeds" << 2 << 2 << "Src: 2 feeds, updated 2 minutes ago";
    // 180 minutes must be shown as "3 hours ago", not in minutes.
    QTest::newRow("hours") << "feeds" << 0 << 180 << "Src: 0 feeds, updated 3 hours ago";
}

// What the page shows of a source: its counts in words that agree with them, and how fresh it is.
void TestSourcesPage::lineWording()
{
    QFETCH(QString, what);
    QFETCH(int, count);
    QFETCH(int, minutesAgo);
    QFETCH(QString, line);
    SourcesReport r;
    r.written = QDateTime::currentDateTimeUtc();
    SourceStatus s;
    s.id = QStringLiteral("feeds:x");
    s.label = QStringLiteral("Src");
    s.counts = { { what, count } };
    // Five extra seconds put the age just past the whole minutes: minutesAgo 1 gives 65 seconds
    // and "1 minute ago", 0 gives 5 seconds and "just now".
    if (minutesAgo >= 0)
        s.updated = r.written.addSecs(-60 * minutesAgo - 5);
    r.sources = { s };
    QVERIFY(writeSourcesReport(m_report, r));
    // reload rereads the report file just rewritten, replacing the two sample lines with this
    // single one.
    m_page->reload();
    auto *list = m_page->findChild<QListWidget *>(QStringLiteral("lstSources"));
    QCOMPARE(list->count(), 1);
    QCOMPARE(rowText(list, 0), line);
    // The accessible text of the line must match its visible text word for word.
    QCOMPARE(list->item(0)->data(Qt::AccessibleTextRole).toString(), line);
}

void TestSourcesPage::addFeed_data()
{
    QTest::addColumn<QByteArray>("path"); // on the feed server; "opml": a file of the test
    QTest::addColumn<bool>("kept");
    QTest::addColumn<QString>("message");
    QTest::newRow("a feed") << QByteArray("/feed.rss") << true << QString();
    QTest::newRow("a web page") << QByteArray("/page.html") << false
                                << QStringLiteral("Not added: not a feed");
    QTest::newRow("a missing page") << QByteArray("/gone") << false
                                    << QStringLiteral("Not added: the server answered 404");
    // "ftp" is only a marker; addFeed replaces it with an ftp address before typing.
    QTest::newRow("not an address") << QByteArray("ftp") << false
                                    << QStringLiteral("Not added: a feed address starts with");
    QTest::newRow("an OPML file") << QByteArray("opml") << true << QString();
    // "empty-opml" also ends in "opml", so addFeed writes it as a list file, but with no outline
    // entries.
    QTest::newRow("a file that lists no feeds")
        << QByteArray("empty-opml") << false << QStringLiteral("Not added");
}

void TestSourcesPage::addFeed()
{
    // The loopback server answers /feed.rss with a minimal RSS document and /page.html with HTML;
    // every other path gets 404, which the missing-page row relies on.
    FeedPeer peer([](const FeedPeerRequest &req) {
        FeedPeerReply r;
        if (req.path == "/feed.rss")
            r.body
                = "<rss "
                  "version=\"2.0\"><channel><title>T</title><item><title>Tide</title></item></channel></rss>";
        else if (req.path == "/page.html")
            r.body = "<html><body>Hello</body></html>";
        else
            r.status = 404;
        return r;
    });
    QFETCH(QByteArray, path);
    QString typed = peer.url(path);
    if (path == "ftp")
        typed = QStringLiteral("ftp://example.org/feed");
    // Both list-file rows type a local file path instead of a server address; only "opml" writes
    // an outline carrying a feed address.
    if (path.endsWith("opml")) {
        typed = m_dir->filePath(QStringLiteral("list.opml"));
        // The file is closed when f leaves this block, before the click, so the page reads the
        // whole content.
        QFile f(typed);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(path == "opml" ? "<opml><body><outline xmlUrl=\"https://example.org/rss\"/></body></opml>"
                               : "<opml><body/></opml>");
    }
    QTest::mouseClick(m_page->findChild<QPushButton *>(QStringLiteral("cmdAddFeed")), Qt::LeftButton);
    AddFeedDialog *dialog = m_page->addFeedDialog();
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    dialog->addressField()->setText(typed);
    // The spy is attached before Return is pressed so that a signal emitted during the check is
    // caught.
    QSignalSpy chosen(dialog, &AddFeedDialog::feedChosen);
    QTest::keyClick(dialog->addressField(), Qt::Key_Return);
    QFETCH(bool, kept);
    QFETCH(QString, message);
    if (kept) {
        // The feed check finishes later than the key press, so the count is retried until it
        // arrives.
        QTRY_COMPARE(chosen.size(), 1);
        const SourceSettings s = readSourceSettings(m_settings);
        // A list file is kept under feedLists and a single feed under feeds, each as the exact
        // text typed.
        const char *key = path == "opml" ? "feedLists" : "feeds";
        QCOMPARE(s.extra.value(QLatin1String(key)).toArray(), QJsonArray { typed });
        // After acceptance the dialog closes and the page no longer hands it out.
        QTRY_VERIFY(!m_page->addFeedDialog());
    } else {
        // Only the start of the message is fixed; on failure the full message is printed.
        QTRY_VERIFY2(dialog->message().startsWith(message), qPrintable(dialog->message()));
        QVERIFY(dialog->isVisible());
        QCOMPARE(chosen.size(), 0);
        // A rejected address writes nothing, so the settings file this test never created is still
        // missing.
        QVERIFY(!QFile::exists(m_settings));
        dialog->reject();
    }
}

void TestSourcesPage::addFolder()
{
    m_folderAnswer = m_dir->filePath(QStringLiteral("cards"));
    // The folder is created first so that the answer names a directory that exists.
    QVERIFY(QDir().mkpath(m_folderAnswer));
    QTest::mouseClick(m_page->findChild<QPushButton *>(QStringLiteral("cmdAddBookFolder")), Qt::LeftButton);
    QCOMPARE(readSourceSettings(m_settings).extra.value(QStringLiteral("addressBookFolders")).toArray(),
        QJsonArray { m_folderAnswer });
    m_folderAnswer.clear(); // cancelled: nothing changes
    // A second click with an empty answer must leave the list at one folder.
    QTest::mouseClick(m_page->findChild<QPushButton *>(QStringLiteral("cmdAddBookFolder")), Qt::LeftButton);
    QCOMPARE(
        readSourceSettings(m_settings).extra.value(QStringLiteral("addressBookFolders")).toArray().size(), 1);
}

void TestSourcesPage::refreshWithProgress()
{
    auto *bar = m_page->findChild<QProgressBar *>(QStringLiteral("barSourcesRefresh"));
    QVERIFY(!bar->isVisible());
    QTest::mouseClick(m_page->findChild<QPushButton *>(QStringLiteral("cmdRefreshSources")), Qt::LeftButton);
    // The click records a refresh request in the settings file, and the bar appears at once.
    QVERIFY(!readSourceSettings(m_settings).refreshRequested.isEmpty());
    QVERIFY(bar->isVisible());
    // The server takes the refresh up: its report counts the sources read so far.
    SourcesReport r = sampleReport();
    // The report is dated a second ahead of now, later than the click.
    r.written = QDateTime::currentDateTimeUtc().addSecs(1);
    r.refreshing = true;
    r.total = 4;
    r.done = 1;
    QVERIFY(writeSourcesReport(m_report, r));
    // The page picks the new report up after a delay, so the check is retried; total 4 and done 1
    // give maximum 4 and value 1.
    QTRY_COMPARE(bar->maximum(), 4);
    QCOMPARE(bar->value(), 1);
    r.refreshing = false;
    // With refreshing cleared and every source done, the bar hides and the note reports success.
    r.done = 4;
    QVERIFY(writeSourcesReport(m_report, r));
    QTRY_VERIFY(!bar->isVisible());
    QCOMPARE(m_page->findChild<QLabel *>(QStringLiteral("lblSourcesNote"))->text(),
        QStringLiteral("Every source was read."));
}

void TestSourcesPage::keyboardAndNames()
{
    // The four controls are listed in the order Tab must visit them.
    const QList<QWidget *> controls = { m_page->findChild<QListWidget *>(QStringLiteral("lstSources")),
        m_page->findChild<QPushButton *>(QStringLiteral("cmdAddFeed")),
        m_page->findChild<QPushButton *>(QStringLiteral("cmdAddBookFolder")),
        m_page->findChild<QPushButton *>(QStringLiteral("cmdRefreshSources")) };
    for (QWidget *w : controls) {
        QVERIFY(w);
        // A missing accessible name fails with the object name of the control.
        QVERIFY2(!w->accessibleName().isEmpty(), qPrintable(w->objectName()));
        QVERIFY(w->focusPolicy() & Qt::TabFocus);
    }
    controls.first()->setFocus();
    // Each Tab from the focused widget must land on the next control in list order, starting from
    // the source list.
    for (qsizetype i = 1; i < controls.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), controls.at(i));
    }
}

QTEST_MAIN(TestSourcesPage)
#include "tst_settings_sourcespage.moc"
