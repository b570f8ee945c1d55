// trawlix-pagecheck: the JSON it prints for every page status, and its exit codes.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

namespace {

// An exit code of -1 marks a run that never finished normally, so comparing it with 0 or 2 always
// fails.
struct Run {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

Run pagecheck(const QStringList &args)
{
    QProcess p;
    // TRAWLIX_PAGECHECK holds the path of the tool under test, set at build time.
    p.start(QStringLiteral(TRAWLIX_PAGECHECK), args);
    Run r;
    // After a timeout of 60 seconds or a crash, the output fields stay empty and the exit code
    // stays -1.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit)
        return r;
    r.exitCode = p.exitCode();
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

QString fixture(const char *name)
{
    return QStringLiteral(TRAWLIX_TEST_DATA "/results/") + QLatin1String(name);
}

// Builds a row in the same shape as the tool's JSON output, so rows can be compared as whole
// arrays.
QJsonObject row(const char *text, const char *link, bool expanded)
{
    return QJsonObject { { "text", QString::fromUtf8(text) }, { "link", QString::fromUtf8(link) },
        { "expanded", expanded } };
}

// Header entries in the output carry only the tag name and the decoded value.
QJsonObject tag(const char *name, const char *value)
{
    return QJsonObject { { "tag", QString::fromUtf8(name) }, { "value", QString::fromUtf8(value) } };
}

} // namespace

class TestResultsPagecheck : public QObject
{
    Q_OBJECT

private slots:
    void statuses_data();
    void statuses();
    void wholeObject();
    void unreadable_data();
    void unreadable();
};

void TestResultsPagecheck::statuses_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QJsonArray>("rows");
    QTest::addColumn<int>("headerCount");

    // Without --type the file is read as a saved search: its two header tags are read and the
    // stocks type comes from them.
    QTest::newRow("results, stocks saved search: rows expanded")
        << fixture("stocks.htm") << QStringList {} << "results"
        << ""
        << QJsonArray { row("ACME Corp 12 3/4 +1/8\rVolume 12,000", "http://quotes.example.com/ACME", true) }
        << 2;
    // "--type w" reads the page as a current web search, so the header is skipped (count 0) and
    // the row stays collapsed.
    QTest::newRow("results, stocks page read as a current web search: collapsed, header skipped")
        << fixture("stocks.htm") << QStringList { "--type", "w" } << "results"
        << ""
        << QJsonArray { row("ACME Corp 12 3/4 +1/8\rVolume 12,000", "http://quotes.example.com/ACME", false) }
        << 0;
    // The option also takes the joined "--type=q" form; a current stocks search expands the row.
    QTest::newRow("results, current stocks search")
        << fixture("stocks.htm") << QStringList { "--type=q" } << "results"
        << ""
        << QJsonArray { row("ACME Corp 12 3/4 +1/8\rVolume 12,000", "http://quotes.example.com/ACME", true) }
        << 0;
    QTest::newRow("nothing") << fixture("nothing.htm") << QStringList {} << "nothing"
                             << "" << QJsonArray {} << 2;
    QTest::newRow("error") << fixture("error.htm") << QStringList {} << "error"
                           << "database offline" << QJsonArray {} << 2;
    QTest::newRow("unreachable") << fixture("unreachable.htm") << QStringList { "--type", "p" }
                                 << "unreachable"
                                 << "Directory server timed out" << QJsonArray {} << 0;
    QTest::newRow("failed keeps the rows read so far")
        << fixture("failed.htm") << QStringList {} << "failed"
        << ""
        << QJsonArray { row("ZipTool 2.0", "http://files.example.com/zt.zip", false),
               row("Unzipper", "", false) }
        << 4;
    // "Y" is an accepted type letter here, while lower-case "y" is rejected in unreadable_data.
    QTest::newRow("lone CR line ends, LF kept in the text")
        << fixture("lonecr.htm") << QStringList { "--type", "Y" } << "results"
        << "" << QJsonArray { row("One\rfirst\nsecond", "http://one.example.com/", false) } << 0;
    // With LF line ends the whole file is one header line, so one tag is found and no rows.
    QTest::newRow("LF line ends: one header line") << fixture("lfonly.htm") << QStringList {} << "results"
                                                   << "" << QJsonArray {} << 1;
}

void TestResultsPagecheck::statuses()
{
    QFETCH(QString, file);
    QFETCH(QStringList, options);
    QFETCH(QString, status);
    QFETCH(QString, message);
    QFETCH(QJsonArray, rows);
    QFETCH(int, headerCount);

    const Run r = pagecheck(options + QStringList { file });
    // The tool exits with 0 for every page status, Failed and Error included; only input problems
    // give a different code.
    QCOMPARE(r.exitCode, 0);
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(r.out, &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    const QJsonObject o = doc.object();
    // QJsonObject::keys() returns its keys sorted, so this checks the exact set of six keys, not
    // their printed order.
    QCOMPARE(o.keys(), (QStringList { "ad", "engine", "header", "message", "rows", "status" }));
    QCOMPARE(o.value("status").toString(), status);
    QCOMPARE(o.value("message").toString(), message);
    QCOMPARE(o.value("rows").toArray(), rows);
    QCOMPARE(o.value("header").toArray().size(), headerCount);
    // None of these fixtures has an ad, and the key is then printed as JSON null, not left out.
    QVERIFY(o.value("ad").isNull());
    // A malformed page says why on standard error, for the person fixing the server.
    QCOMPARE(r.err.isEmpty(), status != "failed");
}

void TestResultsPagecheck::wholeObject()
{
    const Run saved = pagecheck({ fixture("web.htm") });
    QCOMPARE(saved.exitCode, 0);
    // Parsing forgets layout, so the raw bytes are checked for key order and two-space indenting.
    QVERIFY(saved.out.startsWith("{\n  \"status\": \"results\",\n  \"message\": \"\",\n  \"engine\""));
    // CR written as \r, quotes escaped.
    QVERIFY(
        saved.out.contains("\"text\": \"Red apples\\rAll about red apples.\\rSecond paragraph, \\\"quoted"));

    const QJsonObject expected {
        { "status", "results" },
        { "message", "" },
        { "engine", QJsonObject { { "label", "Example Engine" }, { "link", "http://engine.example.com/" } } },
        { "ad", "http://ads.example.com/banner.gif" },
        { "header",
            QJsonArray {
                tag("SEARCHTYPE", "w"), tag("SEARCHOPERAND", "o"), tag("SEARCHTEXT", "red apple  pie") } },
        { "rows",
            QJsonArray { row("", "http://ads.example.com/click?id=7", false),
                row("Red apples\rAll about red apples.\rSecond paragraph, \"quoted\" & unclosed",
                    "http://fruit.example.com/red.html", false),
                row("Apple pie", "mailto:cook@example.com", false) } },
    };
    // The parsed object must match in full: engine, ad URL, decoded header values and the three
    // rows with their CRs and quotes.
    QCOMPARE(QJsonDocument::fromJson(saved.out).object(), expected);

    // As a current search the header is not read and the ad row gets the "Retrieving
    // Advertisement..." text after two CRs.
    const Run current = pagecheck({ "--type", "w", fixture("web.htm") });
    QCOMPARE(current.exitCode, 0);
    const QJsonObject o = QJsonDocument::fromJson(current.out).object();
    QCOMPARE(o.value("header").toArray(), QJsonArray {});
    QCOMPARE(o.value("rows").toArray().at(0).toObject(),
        row("\r\rRetrieving Advertisement...", "http://ads.example.com/click?id=7", false));
}

void TestResultsPagecheck::unreadable_data()
{
    QTest::addColumn<QStringList>("args");
    // Each case must exit with 2, print nothing on standard output and explain itself on standard
    // error.
    QTest::newRow("missing file") << QStringList { fixture("no-such-page.htm") };
    QTest::newRow("a folder") << QStringList { QStringLiteral(TRAWLIX_TEST_DATA "/results") };
    QTest::newRow("no file") << QStringList {};
    // A type letter the tool does not know is refused like a missing file.
    QTest::newRow("unknown type letter") << QStringList { "--type", "y", fixture("web.htm") };
}

void TestResultsPagecheck::unreadable()
{
    QFETCH(QStringList, args);
    const Run r = pagecheck(args);
    QCOMPARE(r.exitCode, 2);
    QVERIFY(r.out.isEmpty());
    QVERIFY(!r.err.isEmpty());
}

QTEST_GUILESS_MAIN(TestResultsPagecheck)
#include "tst_results_pagecheck.moc"
