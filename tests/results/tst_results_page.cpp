// Results page parser: line ends, header, records, statuses, malformed lines and large inputs.
#include "results/resultspage.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

Q_DECLARE_METATYPE(PageKind)
Q_DECLARE_METATYPE(PageStatus)

namespace {

// "text -> link", with " [+]" for an expanded row; CR shown as "|" so that rows read on one line.
QByteArrayList describe(const ResultsPage &page)
{
    // Builds one string per row, so a failed QCOMPARE prints every row whole and the expected
    // lists in the data functions can be read as plain text.
    QByteArrayList out;
    for (qsizetype i = 0; i < page.rowCount(); ++i) {
        const ResultRow r = page.row(i);
        QByteArray text = r.text;
        // Row text joins its page lines with CR, so "|" marks each line joint; LF is left as is,
        // which is how the lone-LF case keeps a visible "\n".
        text.replace('\r', '|');
        // Rows have " -> " even with an empty link, as in "A -> "; the " [+]" suffix only appears
        // when the parser marked the row expanded.
        out << text + " -> " + r.link + (r.expanded ? " [+]" : "");
    }
    return out;
}

// Shows each tag's name, the text as given and the decoded value, e.g. "SEARCHTEXT=[
// red+apple++pie ]=[red apple  pie]", so tests see both forms at once.
QByteArrayList describe(const QList<HeaderTag> &header)
{
    QByteArrayList out;
    for (const HeaderTag &t : header)
        out << headerTagName(t.tag) + "=[" + t.given + "]=[" + t.value + "]";
    return out;
}

// Lets test pages be written with "\n" and turned into CRLF line ends; cases that need a lone CR
// or lone LF build their bytes directly instead.
QByteArray crlf(const char *lines)
{
    QByteArray b(lines);
    b.replace('\n', "\r\n");
    return b;
}

} // namespace

// Each *_data function feeds rows to the slot of the same name through QFETCH, following the
// QtTest convention.
class TestResultsPage : public QObject
{
    Q_OBJECT

private slots:
    void body_data();
    void body();
    void header_data();
    void header();
    void stocksRule_data();
    void stocksRule();
    void advertisement();
    void badResultsText_data();
    void badResultsText();
    void unreadableFile();
    void megabyteInputs_data();
    void megabyteInputs();
};

void TestResultsPage::body_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<PageStatus>("status");
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QByteArrayList>("rows");

    // The heading and each paragraph become one row, joined by CR, and the link of the same record
    // becomes the row's link.
    QTest::newRow("title, two paragraphs and a link make one row")
        << crlf("<HR>\n<H1>Title</H1>\n<P>one</P>\n<P>two</P>\n<A HREF=\"http://a/\">x</A>\n<HR>\n")
        << PageStatus::Results << QByteArray() << QByteArrayList { "Title|one|two -> http://a/" };
    QTest::newRow("each record starts its own row")
        << crlf("<HR>\n<H1>A</H1>\n<HR>\n<H1>B</H1>\n<HR>\n") << PageStatus::Results << QByteArray()
        << QByteArrayList { "A -> ", "B -> " };
    QTest::newRow("the last record needs no <HR>")
        << crlf("<HR>\n<A HREF=\"http://a/\">") << PageStatus::Results << QByteArray()
        << QByteArrayList { " -> http://a/" };
    // Only heading, paragraph and link lines start a row; an empty record and one with a bold line
    // give nothing.
    QTest::newRow("a record without row lines adds no row")
        << crlf("<HR>\n<HR>\n<B>bold</B>\n<HR>\n") << PageStatus::Results << QByteArray()
        << QByteArrayList {};
    // A paragraph adds CR before its text even when nothing came before it, so the text starts
    // with "|".
    QTest::newRow("a paragraph first starts the text with CR")
        << crlf("<HR>\n<P>only</P>\n") << PageStatus::Results << QByteArray()
        << QByteArrayList { "|only -> " };
    QTest::newRow("a lone CR ends a line, a lone LF stays in it")
        << QByteArray("<HR>\r<H1>a\nb</H1>\r<P>c</P>") << PageStatus::Results << QByteArray()
        << QByteArrayList { "a\nb|c -> " };
    // With no CR anywhere the whole page is a single line; that line is not exactly "<HR>", so it
    // stays header and no rows come out.
    QTest::newRow("a page of LF line ends is one header line")
        << QByteArray("<HR>\n<H1>a</H1>\n") << PageStatus::Results << QByteArray() << QByteArrayList {};
    QTest::newRow("no <HR> line: all header, no rows")
        << crlf("<H1>a</H1>\n<A HREF=\"http://a/\">\n") << PageStatus::Results << QByteArray()
        << QByteArrayList {};
    QTest::newRow("the header ends at <HR> in any case, with blanks around")
        << crlf("junk\n  <hr>  \n<H1>a</H1>\n") << PageStatus::Results << QByteArray()
        << QByteArrayList { "a -> " };
    // The header only ends on a line that is nothing but "<HR>" apart from blanks and case.
    QTest::newRow("<HR> with more on the line does not end the header")
        << crlf("<HR> more\n<H1>a</H1>\n") << PageStatus::Results << QByteArray() << QByteArrayList {};
    QTest::newRow("classes ignore case, prefixes too")
        << crlf("<HR>\n<h1>t</h1>\n<p>d</p>\n<a href=\"http://a/\">\n") << PageStatus::Results << QByteArray()
        << QByteArrayList { "t|d -> http://a/" };
    QTest::newRow("a line text without a closing tag runs to the line end")
        << crlf("<HR>\n<H1>Title\n<P>rest of \"the\" line > here\n") << PageStatus::Results << QByteArray()
        << QByteArrayList { "Title|rest of \"the\" line > here -> " };
    QTest::newRow("the text starts after the first >")
        << crlf("<HR>\n<H1 class=x>T<B>bold</B></H1>\n") << PageStatus::Results << QByteArray()
        << QByteArrayList { "T -> " };
    // Blanks are tolerated around "<HR>" but not before a row line: " <H1>indented" is dropped
    // like the lines without ">".
    QTest::newRow("lines without > or with a short class are ignored")
        << crlf("<HR>\n<H1 no end\n<>x\n>y\n <H1>indented\n") << PageStatus::Results << QByteArray()
        << QByteArrayList {};
    QTest::newRow("the URL ends at the first quote followed by >")
        << crlf("<HR>\n<A HREF=\"http://a/?q=\"x\"\">t</A>\n") << PageStatus::Results << QByteArray()
        << QByteArrayList { " -> http://a/?q=\"x\"" };
    // The engine line claims the next link even though it lies in the next record, so "a" gets no
    // link; the following link belongs to "b" as usual.
    QTest::newRow("engine line takes the next link, across records; then links are results again")
        << crlf(
               "<HR>\n<SEARCHENGINE>Eng</SEARCHENGINE>\n<HR>\n<H1>a</H1>\n<A HREF=\"http://engine/\">\n<HR>\n"
               "<H1>b</H1>\n<A HREF=\"http://b/\">\n")
        << PageStatus::Results << QByteArray() << QByteArrayList { "a -> ", "b -> http://b/" };
    QTest::newRow("nothing matched") << crlf("<HR>\n<NOMATCH>\n") << PageStatus::Nothing << QByteArray()
                                     << QByteArrayList {};
    QTest::newRow("server error with its reason")
        << crlf("<HR>\n<ERROR>disk on fire</ERROR>\n") << PageStatus::Error << QByteArray("disk on fire")
        << QByteArrayList {};
    QTest::newRow("an HTML title in the body reads as a timed-out engine")
        << crlf("<HR>\n<TITLE>Results</TITLE>\n") << PageStatus::Unreachable << QByteArray("Results")
        << QByteArrayList {};
    // Status lines do not stop reading: rows a and b are both kept, and the final TIMEOUT sets
    // both status and message.
    QTest::newRow("reading goes on after a status line; the last one decides")
        << crlf("<HR>\n<H1>a</H1>\n<ERROR>e</ERROR>\n<H1>b</H1>\n<NOMATCH>\n<TIMEOUT>slow\n")
        << PageStatus::Unreachable << QByteArray("slow") << QByteArrayList { "a -> ", "b -> " };
    // The NO line sets Nothing and clears the reason "e" left by the error line.
    QTest::newRow("nothing after an error forgets the reason")
        << crlf("<HR>\n<ERROR>e</ERROR>\n<NO>\n") << PageStatus::Nothing << QByteArray() << QByteArrayList {};
    QTest::newRow("a status line ends the record")
        << crlf("<HR>\n<H1>a</H1>\n<NO>\n<P>p</P>\n") << PageStatus::Nothing << QByteArray()
        << QByteArrayList { "a -> ", "|p -> " };
    // The unclosed quote fails the page at that line: "b" keeps its row without a link, and "c"
    // and "d" are never read.
    QTest::newRow("link not closed: failed, rows so far stay")
        << crlf("<HR>\n<H1>a</H1>\n<HR>\n<H1>b</H1>\n<A HREF=\"http://b/>\n<H1>c</H1>\n<HR>\n<H1>d</H1>\n")
        << PageStatus::Failed << QByteArray() << QByteArrayList { "a -> ", "b -> " };
    QTest::newRow("link in single quotes has no URL: failed")
        << crlf("<HR>\n<H1>a</H1>\n<A HREF='http://a/'>\n") << PageStatus::Failed << QByteArray()
        << QByteArrayList { "a -> " };
    QTest::newRow("engine link not closed: failed")
        << crlf("<HR>\n<SE>E\n<A HREF=\"http://e/ >\n") << PageStatus::Failed << QByteArray()
        << QByteArrayList {};
    QTest::newRow("image without its prefix: failed")
        << crlf("<HR>\n<IMAGE>\n") << PageStatus::Failed << QByteArray() << QByteArrayList {};
    // The Failed status replaces Error but the message "e" from the error line is kept.
    QTest::newRow("failed after an error status still fails")
        << crlf("<HR>\n<ERROR>e\n<A HREF=x>\n") << PageStatus::Failed << QByteArray("e") << QByteArrayList {};
    // An empty page counts as results with no rows, not as a failure.
    QTest::newRow("empty page") << QByteArray() << PageStatus::Results << QByteArray() << QByteArrayList {};
}

void TestResultsPage::body()
{
    QFETCH(QByteArray, page);
    QFETCH(PageStatus, status);
    QFETCH(QByteArray, message);
    QFETCH(QByteArrayList, rows);

    // The current search reads the body the same way but skips the header.
    for (const PageKind kind : { PageKind::CurrentSearch, PageKind::SavedSearch }) {
        // False means the form is not a stocks search, so no row is expanded and describe never
        // adds " [+]".
        const ResultsPage parsed = parseResultsPage(page, kind, false);
        QCOMPARE(parsed.status, status);
        QCOMPARE(parsed.message, message);
        QCOMPARE(describe(parsed), rows);
        // A failure text is filled in exactly when the status is Failed and left empty for every
        // other status.
        QCOMPARE(parsed.failure.isEmpty(), status != PageStatus::Failed);
    }
}

void TestResultsPage::header_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<PageStatus>("status");
    QTest::addColumn<QByteArrayList>("header");
    QTest::addColumn<int>("rowCount");

    // The given text keeps its blanks; the value is trimmed and each + becomes a blank, so "++"
    // gives two blanks. SEARCHTYPE and SEARCHOPERAND values stay exactly as written, " o "
    // included.
    QTest::newRow("values trimmed and + read as a blank, type and operand as written")
        << crlf("<SEARCHTYPE>w</SEARCHTYPE>\n<SEARCHTEXT> red+apple++pie </SEARCHTEXT><SEARCHOPERAND> o <\n"
                "<HR>\n<H1>r</H1>\n")
        << PageStatus::Results
        << QByteArrayList { "SEARCHTYPE=[w]=[w]", "SEARCHTEXT=[ red+apple++pie ]=[red apple  pie]",
               "SEARCHOPERAND=[ o ]=[ o ]" }
        << 1;
    // The type tag is listed first even when it comes last on its line; the other tags keep their
    // line order.
    QTest::newRow("within a line the type comes first, whatever the position")
        << crlf("<SEARCHPLATFORM>DOS</><SEARCHTEXT>zip</><SEARCHOPERAND>zdsl</><SEARCHTYPE>s</>\n<HR>\n")
        << PageStatus::Results
        << QByteArrayList { "SEARCHTYPE=[s]=[s]", "SEARCHTEXT=[zip]=[zip]", "SEARCHOPERAND=[zdsl]=[zdsl]",
               "SEARCHPLATFORM=[DOS]=[DOS]" }
        << 0;
    const QByteArray people = crlf(
        "<SEARCHTYPE>p<SEARCHFNAME>Ann<SEARCHLNAME>Smith<SEARCHORG>San+Jose<SEARCHCITY>SJ<SEARCHSTATE>CA<\n"
        "<SEARCHTITLE>t<SEARCHACTOR>a<SEARCHDIRECTOR>d<\n<HR>\n");
    const QByteArrayList peopleTags { "SEARCHTYPE=[p]=[p]", "SEARCHFNAME=[Ann]=[Ann]",
        "SEARCHLNAME=[Smith]=[Smith]", "SEARCHORG=[San+Jose]=[San Jose]", "SEARCHCITY=[SJ]=[SJ]",
        "SEARCHSTATE=[CA]=[CA]", "SEARCHTITLE=[t]=[t]", "SEARCHACTOR=[a]=[a]", "SEARCHDIRECTOR=[d]=[d]" };
    // Of these people tags only SEARCHORG shows the + decoding ("San+Jose" to "San Jose"), since
    // it is the only value with a +.
    QTest::newRow("people and the recognised tags without effect")
        << people << PageStatus::Results << peopleTags << 0;
    // Lower-case tags and lines without a tag leave the header empty.
    QTest::newRow("tags are upper case only; untagged lines skipped")
        << crlf("<html>\nhello\n<searchtype>w<\n<HR>\n") << PageStatus::Results << QByteArrayList {} << 0;
    // "no end" has no closing "<", so reading stops with Failed; SEARCHTYPE read before it on the
    // same line stays, and the body is never reached.
    QTest::newRow("a value without a closing < stops the page; earlier tags stay")
        << crlf("<SEARCHTYPE>w<SEARCHTEXT>no end\n<SEARCHOPERAND>o<\n<HR>\n<H1>never</H1>\n")
        << PageStatus::Failed << QByteArrayList { "SEARCHTYPE=[w]=[w]" } << 0;
    QTest::newRow("tags after the <HR> line are body, not header")
        << crlf("<HR>\n<SEARCHTYPE>q<\n") << PageStatus::Results << QByteArrayList {} << 0;
}

void TestResultsPage::header()
{
    QFETCH(QByteArray, page);
    QFETCH(PageStatus, status);
    QFETCH(QByteArrayList, header);
    QFETCH(int, rowCount);

    // The saved search is the kind that reads the header, so status, tags and row count are all
    // checked on it.
    const ResultsPage saved = parseResultsPage(page, PageKind::SavedSearch, false);
    QCOMPARE(saved.status, status);
    QCOMPARE(describe(saved.header), header);
    QCOMPARE(saved.rowCount(), rowCount);

    // The form already shows the current search: its header is neither read nor checked.
    const ResultsPage current = parseResultsPage(page, PageKind::CurrentSearch, false);
    QVERIFY(current.header.isEmpty());
    // Skipping the header also skips its failures, so even the unclosed-value page reads as
    // Results here.
    QCOMPARE(current.status, PageStatus::Results);
}

void TestResultsPage::stocksRule_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<PageKind>("kind");
    QTest::addColumn<bool>("currentIsStocks");
    QTest::addColumn<bool>("expanded");

    // Two records with one row each; the cases only change where the stocks type comes from.
    const QByteArray body = crlf("<HR>\n<H1>ACME</H1>\n<HR>\n<P>x</P>\n");
    QTest::newRow("current stocks search") << body << PageKind::CurrentSearch << true << true;
    QTest::newRow("current web search") << body << PageKind::CurrentSearch << false << false;
    // A current search takes its type from the form alone, so the header's "q" is ignored.
    QTest::newRow("current search ignores the header's type")
        << QByteArray("<SEARCHTYPE>q<\r\n" + body) << PageKind::CurrentSearch << false << false;
    // A saved search takes the type from its header: "q" expands the rows though the form is not a
    // stocks search.
    QTest::newRow("saved stocks search")
        << QByteArray("<SEARCHTYPE>q<\r\n" + body) << PageKind::SavedSearch << false << true;
    QTest::newRow("saved web search over a stocks form")
        << QByteArray("<SEARCHTYPE>w<\r\n" + body) << PageKind::SavedSearch << true << false;
    // Several known types in the header: the last one, "w", wins over the earlier "q".
    QTest::newRow("the last known type of the header counts")
        << QByteArray("<SEARCHTYPE>q<\r\n<SEARCHTYPE>w<\r\n" + body) << PageKind::SavedSearch << false
        << false;
    // Type letters are matched by case: "Q" is unknown, so the form's stocks type stays in force.
    QTest::newRow("an unknown letter leaves the form's type")
        << QByteArray("<SEARCHTYPE>Q<\r\n" + body) << PageKind::SavedSearch << true << true;
    QTest::newRow("no type in the header leaves the form's type")
        << body << PageKind::SavedSearch << true << true;
}

void TestResultsPage::stocksRule()
{
    QFETCH(QByteArray, page);
    QFETCH(PageKind, kind);
    QFETCH(bool, currentIsStocks);
    QFETCH(bool, expanded);

    const ResultsPage parsed = parseResultsPage(page, kind, currentIsStocks);
    // Both records must still give their rows whatever the type, so only the expanded flag differs
    // between cases.
    QCOMPARE(parsed.rowCount(), 2);
    // The page-wide stocks flag and every row's expanded flag must agree with the expected value.
    QCOMPARE(parsed.stocks, expanded);
    for (qsizetype i = 0; i < parsed.rowCount(); ++i)
        QCOMPARE(parsed.row(i).expanded, expanded);
}

void TestResultsPage::advertisement()
{
    // Two records carry an image: the first in upper case with a link after it, the last in lower
    // case followed by a heading.
    const QByteArray page = crlf("<HR>\n<IMG SRC=\"http://ads/1.gif\">\n<A HREF=\"http://ads/click\">\n<HR>\n"
                                 "<H1>r</H1>\n<HR>\n<img src=\"http://ads/2.gif\">\n<H1>Sponsor</H1>\n");

    const ResultsPage current = parseResultsPage(page, PageKind::CurrentSearch, false);
    QCOMPARE(current.adUrl, QByteArray("http://ads/2.gif")); // the last image wins
    // The ad row is the third row, the record holding the last image, whose row takes the image
    // URL as its link.
    QCOMPARE(current.adRow, 2);
    QCOMPARE(describe(current),
        (QByteArrayList {
            "||Retrieving Advertisement... -> http://ads/click", "r -> ", "Sponsor -> http://ads/2.gif" }));

    // A saved search shows its stored picture at once: no "Retrieving" text.
    const ResultsPage saved = parseResultsPage(page, PageKind::SavedSearch, false);
    QCOMPARE(saved.adUrl, QByteArray("http://ads/2.gif"));
    QCOMPARE(
        describe(saved), (QByteArrayList { " -> http://ads/click", "r -> ", "Sponsor -> http://ads/2.gif" }));

    // Without any image the ad row is -1 and the ad URL empty.
    const ResultsPage none = parseResultsPage(crlf("<HR>\n<H1>r</H1>\n"), PageKind::CurrentSearch, false);
    QCOMPARE(none.adRow, -1);
    QVERIFY(none.adUrl.isEmpty());

    // An image on the engine's link line sets no ad and adds no row; the engine keeps its own
    // label and link.
    const ResultsPage engine = parseResultsPage(crlf("<HR>\n<SEARCHENGINE>Example Engine</SEARCHENGINE>\n<A "
                                                     "HREF=\"http://engine/\"><IMG SRC=\"l.gif\">\n"),
        PageKind::CurrentSearch, false);
    QCOMPARE(engine.engineLabel, QByteArray("Example Engine"));
    QCOMPARE(engine.engineLink, QByteArray("http://engine/"));
    QCOMPARE(engine.rowCount(), 0);
    QCOMPARE(engine.adRow, -1);
}

void TestResultsPage::badResultsText_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QString>("text");

    // Each bad status maps to a fixed text; Error and Unreachable append the server's reason in
    // parentheses after a blank CRLF line.
    QTest::newRow("nothing") << QByteArray("<HR>\r\n<NO>\r\n")
                             << "Nothing matches your search request. You may want to try again, this time:";
    QTest::newRow("error") << QByteArray("<HR>\r\n<ERROR>no disk</ERROR>")
                           << "The Trawlix encountered a problem searching the internet.\r\n\r\n(no disk)";
    QTest::newRow("unreachable") << QByteArray("<HR>\r\n<TIMEOUT>slow</TIMEOUT>")
                                 << "The search engine used for this search type could not be reached. "
                                    "Please try again later.\r\n\r\n(slow)";
    // Results and Failed give a null QString, so the caller shows no text for them.
    QTest::newRow("results") << QByteArray("<HR>\r\n<H1>x\r\n") << QString();
    QTest::newRow("failed") << QByteArray("<HR>\r\n<A HREF=x>\r\n") << QString();
}

void TestResultsPage::badResultsText()
{
    QFETCH(QByteArray, page);
    QFETCH(QString, text);
    QCOMPARE(::badResultsText(parseResultsPage(page, PageKind::CurrentSearch, false)), text);
}

void TestResultsPage::unreadableFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A file that does not exist reads as Failed with no rows rather than as an empty result.
    const ResultsPage missing = readResultsPage(dir.filePath("results.htm"), PageKind::SavedSearch, false);
    QCOMPARE(missing.status, PageStatus::Failed);
    QCOMPARE(missing.rowCount(), 0);

    const ResultsPage fixture
        = readResultsPage(QStringLiteral(TRAWLIX_TEST_DATA "/results/web.htm"), PageKind::SavedSearch, false);
    QCOMPARE(fixture.status, PageStatus::Results);
    QCOMPARE(fixture.rowCount(), 3);
}

void TestResultsPage::megabyteInputs_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<PageStatus>("status");
    QTest::addColumn<int>("rowCount");

    // 1 << 20 is 1048576 bytes; each case sizes its repeats to come near that length.
    constexpr int mb = 1 << 20;
    QTest::newRow("one record of paragraphs")
        << QByteArray("<HR>\r" + QByteArray("<P>x\r").repeated(mb / 5)) << PageStatus::Results << 1;
    QTest::newRow("many small records")
        << QByteArray("<HR>\r" + QByteArray("<H1>x\r<HR>\r").repeated(mb / 11)) << PageStatus::Results
        << mb / 11;
    QTest::newRow("one header line of tags")
        << QByteArray("<SEARCHTYPE>").repeated(mb / 12) << PageStatus::Results << 0;
    QTest::newRow("one header line of <") << QByteArray(mb, '<') << PageStatus::Results << 0;
    // A page of only CRs is a million empty lines: Results with no rows.
    QTest::newRow("empty lines") << QByteArray(mb, '\r') << PageStatus::Results << 0;
    QTest::newRow("a link line of quotes")
        << QByteArray("<HR>\r<A HREF=\"" + QByteArray(mb, '"') + " >") << PageStatus::Failed << 0;
    QTest::newRow("a link line of prefixes")
        << QByteArray("<HR>\r<A " + QByteArray("<a href=").repeated(mb / 8) + ">") << PageStatus::Failed << 0;

    QByteArray noise(mb, Qt::Uninitialized);
    // The fixed seed gives the same noise on every run, so a failure can be reproduced.
    QRandomGenerator gen(4);
    // The alphabet mixes tag letters, brackets, quotes, blanks and both line-end bytes, so random
    // lines often start tags and links.
    const char alphabet[] = "<>\"\r\nAHIMPRSENOT1 ";
    for (char &c : noise)
        c = alphabet[gen.bounded(int(sizeof alphabet - 1))];
    // A row count of -1 tells megabyteInputs to skip the status and count checks; only the size
    // bound is tested on the noise.
    QTest::newRow("noise") << noise << PageStatus::Failed << -1;
}

// No assertion on time: the benchmark and the fuzzer watch speed; this shows the big inputs parse.
void TestResultsPage::megabyteInputs()
{
    QFETCH(QByteArray, page);
    QFETCH(PageStatus, status);
    QFETCH(int, rowCount);

    const ResultsPage parsed = parseResultsPage(page, PageKind::SavedSearch, false);
    if (rowCount >= 0) {
        QCOMPARE(parsed.status, status);
        QCOMPARE(parsed.rowCount(), rowCount);
    }
    for (qsizetype i = 0; i < parsed.rowCount(); ++i)
        QVERIFY(parsed.row(i).text.size() + parsed.row(i).link.size() <= page.size());
}

// Runs the tests under a QCoreApplication, with no GUI needed.
QTEST_GUILESS_MAIN(TestResultsPage)
#include "tst_results_page.moc"
