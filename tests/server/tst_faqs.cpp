// FAQ documents of installed packages: questions found in the usual layouts, names that may be
// shown, and the server's own page for a FAQ.
#include "server/faqs.h"
#include "server/searchserver.h"
#include "server/searchservice.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <zlib.h>

using namespace server;

// Each test slot drives one of the FAQ functions directly, or the router and results page in
// servedPage; the slots ending in _data only supply rows to the slot of the same name.
class TestFaqs : public QObject
{
    Q_OBJECT

private slots:
    void questions_data();
    void questions();
    void names_data();
    void names();
    void documentsAndFiles();
    void servedPage();
};

// Each row gives raw FAQ text, every question expected from it in document order, and the answer
// text of the first question only.
void TestFaqs::questions_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("questions");
    QTest::addColumn<QString>("firstAnswer");
    // Lines broken inside a question or answer must come back joined by one space, with the "Q."
    // and "A." markers left out of both.
    QTest::newRow("Q. and A., a question over two lines")
        << "Frequently Asked Questions\n==========\n\nQ. I upgraded my system and now my issue\nsays sid. "
           "Should it not?\n\n"
           "A. That would be nice, but it is not\npossible.\n\nQ. Why not testing?\n\nA. The codename tells "
           "more.\n"
        << QStringList { "I upgraded my system and now my issue says sid. Should it not?",
               "Why not testing?" }
        << "That would be nice, but it is not possible.";
    // Here nothing marks the questions but being flush left and ending in a question mark; each
    // answer is the tab-indented block after it, with its tab stripped.
    QTest::newRow("unindented questions, indented answers")
        << "Why does ps complain about a bogus '-'?\n\n\tAccording to POSIX.\n\nWhy no SMP stats in "
           "top?\n\n\tYou did not enable it.\n"
        << QStringList { "Why does ps complain about a bogus '-'?", "Why no SMP stats in top?" }
        << "According to POSIX.";
    // The dashed title line has no question mark and must not become a question; the line of
    // equals signs under the real question is not part of its text.
    QTest::newRow("underlined headings")
        << "Frequently Asked Questions\n--------------------------\n\nWhy use man-db instead of man?\n"
           "==============================\n\nThe man and man-db packages forked.\n"
        << QStringList { "Why use man-db instead of man?" } << "The man and man-db packages forked.";
    // The number and its dot are stripped from each question, and the indented heading "Questions
    // about zlib" is not taken for one.
    QTest::newRow("numbered")
        << "   Questions about zlib\n\n 1. Is zlib Y2K-compliant?\n\n    Yes. zlib doesn't handle dates.\n\n"
           " 2. Where can I get a DLL?\n\n    Build it.\n"
        << QStringList { "Is zlib Y2K-compliant?", "Where can I get a DLL?" }
        << "Yes. zlib doesn't handle dates.";
    // Hash marks are stripped from the heading; the top-level "FAQ" heading is expected to give no
    // entry.
    QTest::newRow("markdown") << "# FAQ\n\n## How do I start it?\n\nRun it.\n"
                              << QStringList { "How do I start it?" } << "Run it.";
    // No entries are expected here, so questions() never reads the firstAnswer column for this
    // row.
    QTest::newRow("no questions shown") << "Just some notes\nabout the package.\n" << QStringList() << "";
    // A question mark inside the indented answer opens no new entry; both answer lines are joined
    // into one answer.
    QTest::newRow("an indented question inside an answer is not one")
        << "What is it?\n\n  It is a tool. Why would you ask?\n  Because.\n"
        << QStringList { "What is it?" } << "It is a tool. Why would you ask? Because.";
}

// The questions are compared as one list, so order and count both matter; the answer is checked
// for the first entry alone.
void TestFaqs::questions()
{
    QFETCH(QString, text);
    const QList<FaqEntry> entries = faqQuestions(text);
    QStringList questions;
    for (const FaqEntry &e : entries)
        questions += e.question;
    QTEST(questions, "questions");
    // Without this guard, first() on the empty list of the "no questions shown" row would be
    // undefined.
    if (!entries.isEmpty())
        QTEST(entries.first().answer, "firstAnswer");
}

// Each row asks faqPath for a package and file under a root; a non-empty result means the FAQ may
// be shown.
void TestFaqs::names_data()
{
    QTest::addColumn<QString>("package");
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("shown");
    QTest::newRow("plain") << "tool"
                           << "FAQ" << true;
    QTest::newRow("compressed") << "tool"
                                << "FAQ.gz" << true;
    // A package name of ".." would lead out of the root, so it must be refused even though a FAQ
    // file name follows.
    QTest::newRow("up and out") << ".."
                                << "FAQ" << false;
    // A file name that carries its own path is refused, even when it starts with FAQ.
    QTest::newRow("a path in the file") << "tool"
                                        << "FAQ/../../x" << false;
    QTest::newRow("not a FAQ") << "tool"
                               << "copyright" << false;
    // names() makes FAQ.link a symbolic link to /etc/hostname, outside the root, so it must be
    // refused.
    QTest::newRow("a link out of the tree") << "tool"
                                            << "FAQ.link" << false;
    // FAQ.md looks like a FAQ name, but no such file is made in the tree, so it is not shown.
    QTest::newRow("missing") << "tool"
                             << "FAQ.md" << false;
}

void TestFaqs::names()
{
    QTemporaryDir root;
    QVERIFY(QDir().mkpath(root.filePath(QStringLiteral("tool"))));
    QFile f(root.filePath(QStringLiteral("tool/FAQ")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("Q. Why?\nA. Because.\n");
    f.close();
    // The copy holds plain text under a .gz name; only faqPath's answer on the name is tested, not
    // what the file holds.
    QVERIFY(QFile::copy(f.fileName(), root.filePath(QStringLiteral("tool/FAQ.gz"))));
    QVERIFY(QFile::link(QStringLiteral("/etc/hostname"), root.filePath(QStringLiteral("tool/FAQ.link"))));
    QFETCH(QString, package);
    QFETCH(QString, file);
    // Only whether faqPath returned a path is compared, not which path.
    QTEST(!faqPath(root.path(), package, file).isEmpty(), "shown");
}

// One gzip FAQ and one HTML FAQ, in two packages, are found and turned into search documents.
void TestFaqs::documentsAndFiles()
{
    QTemporaryDir root;
    QVERIFY(QDir().mkpath(root.filePath(QStringLiteral("tool"))));
    QVERIFY(QDir().mkpath(root.filePath(QStringLiteral("other"))));
    const QByteArray text
        = "Q. How do I frobnicate?\n\nA. With the frobnicator.\n\nQ. Does it hurt?\n\nA. No.\n";
    // gzopen with "wb" writes a real gzip stream, so readFaqText has to decompress it; gzwrite
    // must report every byte written.
    gzFile gz = gzopen(QFile::encodeName(root.filePath(QStringLiteral("tool/FAQ.gz"))).constData(), "wb");
    QVERIFY(gz);
    QCOMPARE(gzwrite(gz, text.constData(), unsigned(text.size())), int(text.size()));
    gzclose(gz);
    QFile html(root.filePath(QStringLiteral("other/faq.html")));
    QVERIFY(html.open(QIODevice::WriteOnly));
    // The script inside the paragraph must not reach the answer, and the bold tags must go while
    // their word stays.
    html.write(
        "<html><body><h2>Can it fly?</h2><p>Only <b>downhill</b>.<script>x()</script></p></body></html>");
    html.close();

    // The checks below take the file of "other" at index 0 and that of "tool" at index 1.
    const QList<FaqFile> files = findFaqFiles(root.path());
    QCOMPARE(files.size(), 2);
    QString error;
    const QList<Document> tool
        = faqDocuments(files.at(1), readFaqText(root.filePath(QStringLiteral("tool/FAQ.gz")), &error));
    // readFaqText reports failure through the error pointer; it must stay empty for a good gzip
    // file.
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(tool.size(), 2);
    // Each question becomes a document of type "f" whose description is its answer, then a line
    // "FAQ of" and the package name.
    QCOMPARE(tool.at(0).type, QByteArray("f"));
    QCOMPARE(tool.at(0).title, QStringLiteral("How do I frobnicate?"));
    QCOMPARE(tool.at(0).description, QStringLiteral("With the frobnicator.\nFAQ of tool"));
    // The second question links to the server's page for the file with anchor q2, so anchors count
    // from one in document order.
    QCOMPARE(tool.at(1).url, QStringLiteral("/wp-bin/faq/tool/FAQ.gz#q2"));
    const QList<Document> other = faqDocuments(files.at(0), readFaqText(html.fileName(), &error));
    QCOMPARE(other.size(), 1);
    QCOMPARE(other.at(0).title, QStringLiteral("Can it fly?"));
    // The HTML answer loses its tags and the script with its content, leaving "Only downhill.".
    QCOMPARE(other.at(0).description, QStringLiteral("Only downhill.\nFAQ of other"));
    // A document that shows no questions is one result.
    QCOMPARE(faqDocuments({ QStringLiteral("notes"), QStringLiteral("FAQ") }, QStringLiteral("Some notes."))
                 .size(),
        1);
}

// Needs a FAQ installed on the machine; the page is then fetched through routeRequest as a request
// would be.
void TestFaqs::servedPage()
{
    // base-files ships its FAQ on every Debian system.
    if (faqPath(QStringLiteral("/usr/share/doc"), QStringLiteral("base-files"), QStringLiteral("FAQ"))
            .isEmpty())
        QSKIP("no /usr/share/doc/base-files/FAQ here");
    // The request head is filled in by hand as a finished GET of the FAQ page of base-files.
    RequestHead head;
    head.state = RequestHead::State::Ready;
    head.version = 11;
    head.method = "GET";
    head.path = "/wp-bin/faq/base-files/FAQ";
    Answer a = routeRequest(head, "127.0.0.1:8479");
    QVERIFY(a.bytes.startsWith("HTTP/1.1 200"));
    // The page must carry an anchor for the first question, which result links ending in #q1 point
    // at.
    QVERIFY(a.bytes.contains("<a id=\"q1\"></a>"));
    QVERIFY(a.bytes.contains("base-files: FAQ"));
    // Each of these must get 404: leaving the tree with "..", a file that is not a FAQ, a path
    // below the FAQ file, and an encoded slash before "..".
    for (const QByteArray &bad :
        { QByteArray("/wp-bin/faq/../etc/passwd"), QByteArray("/wp-bin/faq/base-files/copyright"),
            QByteArray("/wp-bin/faq/base-files/FAQ/x"), QByteArray("/wp-bin/faq/base-files/..%2fFAQ") }) {
        head.path = bad;
        a = routeRequest(head, "127.0.0.1:8479");
        QVERIFY2(a.bytes.startsWith("HTTP/1.1 404"), bad.constData());
    }

    // A result links to the page on the server the gadget asked.
    DecodedQuery decoded;
    // The query type "f" is the type the FAQ documents carry.
    decoded.query.type = "f";
    SearchOutcome outcome;
    // The stored result URL starts at the server's root path, with /wp-bin in front.
    outcome.results
        += ResultRecord { QStringLiteral("Why?"), {}, QStringLiteral("/wp-bin/faq/base-files/FAQ#q1") };
    // The base handed in already ends in /wp-bin; the expected link shows the result's own /wp-bin
    // is not repeated: base plus /faq/base-files/FAQ#q1.
    const PageContent page
        = buildResultsPage(decoded, outcome, QStringLiteral("http://127.0.0.1:9000/wp-bin"), {}, {}, {});
    QCOMPARE(page.results.first().url, QStringLiteral("http://127.0.0.1:9000/wp-bin/faq/base-files/FAQ#q1"));
}

QTEST_GUILESS_MAIN(TestFaqs)
#include "tst_faqs.moc"
