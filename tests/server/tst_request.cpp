// Request head parsing, query decoding, the FTS5 expression and request routing.
#include "server/httprequest.h"
#include "server/searchquery.h"
#include "server/searchserver.h"

#include <QTest>

using namespace server;

// Every slot calls free functions on fixed inputs, so the test keeps no state between rows.
class TestRequest : public QObject
{
    Q_OBJECT

private slots:
    void head_data();
    void head();
    void headLimits();
    void decode_data();
    void decode();
    void decodeErrors_data();
    void decodeErrors();
    void fts_data();
    void fts();
    void route_data();
    void route();
    void responses();
};

// Registers RequestHead::State so it can be used as a QTest column type.
Q_DECLARE_METATYPE(RequestHead::State)

void TestRequest::head_data()
{
    QTest::addColumn<QByteArray>("received");
    QTest::addColumn<RequestHead::State>("state");
    // The version column encodes the protocol: 9 for a one-line request with no version, and 10
    // and 11 for HTTP/1.0 and HTTP/1.1.
    QTest::addColumn<int>("version");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("query");
    QTest::addColumn<QByteArray>("authority");

    using S = RequestHead::State;
    // A request line with no version is complete at its own line end, and either CRLF or a bare LF
    // ends it.
    QTest::newRow("simple request is ready at its line end")
        << QByteArray("GET /wp-bin/search?t=w&s=a&o=a\r\n") << S::Ready << 9 << QByteArray("/wp-bin/search")
        << QByteArray("t=w&s=a&o=a") << QByteArray();
    QTest::newRow("simple request with a bare LF")
        << QByteArray("GET /wp-bin/search?t=y&s=x\n") << S::Ready << 9 << QByteArray("/wp-bin/search")
        << QByteArray("t=y&s=x") << QByteArray();
    // With no line end yet, the parser asks for more bytes. It already reports version 9, which
    // head() checks for NeedMore too.
    QTest::newRow("simple request not yet ended") << QByteArray("GET /wp-bin/search?t=y") << S::NeedMore << 9
                                                  << QByteArray() << QByteArray() << QByteArray();
    // For an absolute target, path and query come from what follows the authority, and authority
    // holds the host and port.
    QTest::newRow("proxy form of a simple request")
        << QByteArray("GET http://127.0.0.1:80/wp-bin/search?t=q&s=A&B\r\n") << S::Ready << 9
        << QByteArray("/wp-bin/search") << QByteArray("t=q&s=A&B") << QByteArray("127.0.0.1:80");
    QTest::newRow("a typed tab stays in the target")
        << QByteArray("GET /wp-bin/search?t=w&s=a\tb\r\n") << S::Ready << 9 << QByteArray("/wp-bin/search")
        << QByteArray("t=w&s=a\tb") << QByteArray();
    // Once a version is given, the head ends only at an empty line, so a single line stays
    // NeedMore even though version 10 is already known.
    QTest::newRow("HTTP/1.0 waits for the blank line") << QByteArray("GET /wp-bin/search?t=w HTTP/1.0\r\n")
                                                       << S::NeedMore << 10 << QByteArray() << QByteArray()
                                                       << QByteArray();
    QTest::newRow("HTTP/1.0 complete") << QByteArray("GET /wp-bin/search?t=w HTTP/1.0\r\nUser-Agent: x\r\n\r\n")
                                       << S::Ready << 10 << QByteArray("/wp-bin/search") << QByteArray("t=w")
                                       << QByteArray();
    QTest::newRow("HTTP/1.1 with Host")
        << QByteArray("GET /wp-bin/ HTTP/1.1\r\nhost: localhost:8479\r\n\r\n") << S::Ready << 11
        << QByteArray("/wp-bin/") << QByteArray() << QByteArray("localhost:8479");
    // The authority in an absolute target wins over the Host header.
    QTest::newRow("HTTP/1.1 proxy form")
        << QByteArray("GET http://search.example:8479/wp-bin/search?t=w&s=x HTTP/1.1\r\nHost: other\r\n\r\n")
        << S::Ready << 11 << QByteArray("/wp-bin/search") << QByteArray("t=w&s=x") << QByteArray("search.example:8479");
    // An absolute target with no path gets "/" as its path.
    QTest::newRow("proxy form without a path") << QByteArray("GET http://h:1?x=1\r\n") << S::Ready << 9
                                               << QByteArray("/") << QByteArray("x=1") << QByteArray("h:1");
    // The Bad rows cover a target that starts without "/" and is not absolute, a method other than
    // GET in a one-line request, a missing target and an unknown major version. Their version
    // column is filled but never read.
    QTest::newRow("relative target") << QByteArray("GET wp-bin/search\r\n") << S::Bad << 9 << QByteArray()
                                     << QByteArray() << QByteArray();
    QTest::newRow("simple request is GET only") << QByteArray("POST /wp-bin/search\r\n") << S::Bad << 9
                                                << QByteArray() << QByteArray() << QByteArray();
    QTest::newRow("no target") << QByteArray("GET\r\n") << S::Bad << 9 << QByteArray() << QByteArray()
                               << QByteArray();
    QTest::newRow("unknown major version") << QByteArray("GET / HTTP/2.0\r\n\r\n") << S::Bad << 9 << QByteArray()
                                           << QByteArray() << QByteArray();
}

void TestRequest::head()
{
    QFETCH(QByteArray, received);
    QFETCH(RequestHead::State, state);
    const RequestHead h = parseRequestHead(received);
    QCOMPARE(h.state, state);
    // The version is checked for NeedMore as well, since it is known from the first line; path,
    // query and authority are checked only once the head is Ready.
    if (state == RequestHead::State::Ready || state == RequestHead::State::NeedMore) {
        QFETCH(int, version);
        QCOMPARE(h.version, version);
    }
    if (state == RequestHead::State::Ready) {
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, query);
        QFETCH(QByteArray, authority);
        QCOMPARE(h.path, path);
        QCOMPARE(h.query, query);
        QCOMPARE(h.authority, authority);
    }
}

void TestRequest::headLimits()
{
    // The target is about 8,225 bytes with "GET ", while the line at 420 is about 8,023 bytes.
    // Whatever the request-line limit is, these rows pin it between those two lengths.
    const QByteArray longTarget = "/wp-bin/search?t=w&s=" + QByteArray(8200, 'a');
    // Too long whether or not its line end has arrived.
    QCOMPARE(parseRequestHead("GET " + longTarget).state, RequestHead::State::TooLong);
    QCOMPARE(parseRequestHead("GET " + longTarget + "\r\n").state, RequestHead::State::TooLong);
    // Just under the limit is fine.
    const QByteArray fits = "GET /wp-bin/search?s=" + QByteArray(8000, 'a') + "\r\n";
    QCOMPARE(parseRequestHead(fits).state, RequestHead::State::Ready);
    // Endless header lines end too.
    QByteArray headers = "GET / HTTP/1.1\r\n";
    // Each filler line is 112 bytes, so about 625 short lines add up to 70,000 bytes; the whole
    // head has a limit, not only each line.
    while (headers.size() < 70000)
        headers += "X-Filler: " + QByteArray(100, 'x') + "\r\n";
    QCOMPARE(parseRequestHead(headers).state, RequestHead::State::TooLong);
    // A single unfinished header line of 9,000 bytes is also TooLong.
    QCOMPARE(parseRequestHead("GET / HTTP/1.1\r\nX: " + QByteArray(9000, 'x')).state, RequestHead::State::TooLong);
}

void TestRequest::decode_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<QByteArray>("operand");
    QTest::addColumn<QString>("words");
    QTest::addColumn<QStringList>("people"); // last, first, org, city, state
    QTest::addColumn<QString>("platform");

    // Five empty fields, for rows that are not people searches.
    const QStringList none = {QString(), QString(), QString(), QString(), QString()};
    // One row per query form the gadget sends.
    QTest::newRow("web, all words, runs of plus signs") << QByteArray("t=w&s=red++apple&o=a") << QByteArray("w")
                                                        << QByteArray("a") << QStringLiteral("red apple") << none
                                                        << QString();
    QTest::newRow("web, any words") << QByteArray("t=w&s=red&o=o") << QByteArray("w") << QByteArray("o")
                                    << QStringLiteral("red") << none << QString();
    QTest::newRow("news postings, exact phrase") << QByteArray("t=n&o=p&s=red+apple") << QByteArray("n")
                                                 << QByteArray("p") << QStringLiteral("red apple") << none << QString();
    QTest::newRow("news FAQs") << QByteArray("t=f&o=o&s=red++apple") << QByteArray("f") << QByteArray("o")
                               << QStringLiteral("red apple") << none << QString();
    QTest::newRow("people, e-mail") << QByteArray("t=p&pl=Smith&pf=Ann&po=") << QByteArray("p") << QByteArray()
                                    << QString()
                                    << QStringList{"Smith", "Ann", QString(), QString(), QString()} << QString();
    QTest::newRow("people, postal") << QByteArray("t=p&o=s&pl=Smith&pf=&pc=San+Jose&ps=CA") << QByteArray("p")
                                    << QByteArray("s") << QString()
                                    << QStringList{"Smith", QString(), QString(), "San Jose", "CA"} << QString();
    QTest::newRow("software, most popular") << QByteArray("t=s&o=zdsl&sp=MS-WindowsNT&s=zip+tool") << QByteArray("s")
                                            << QByteArray("zdsl") << QStringLiteral("zip tool") << none
                                            << QStringLiteral("MS-WindowsNT");
    QTest::newRow("software, whole archive") << QByteArray("t=s&sp=MS-Windows95&s=zip+tool") << QByteArray("s")
                                             << QByteArray() << QStringLiteral("zip tool") << none
                                             << QStringLiteral("MS-Windows95");
    // "&" separates pairs, so "B" becomes a key of its own and the words are only "A".
    QTest::newRow("stocks: an unescaped & ends the value") << QByteArray("t=q&s=A&B") << QByteArray("q")
                                                           << QByteArray() << QStringLiteral("A") << none << QString();
    QTest::newRow("product") << QByteArray("t=pr&s=kettle") << QByteArray("pr") << QByteArray()
                             << QStringLiteral("kettle") << none << QString();
    QTest::newRow("kids") << QByteArray("t=y&s=dinosaurs") << QByteArray("y") << QByteArray()
                          << QStringLiteral("dinosaurs") << none << QString();
    QTest::newRow("headlines") << QByteArray("t=pc&s=harbour") << QByteArray("pc") << QByteArray()
                               << QStringLiteral("harbour") << none << QString();
    // Percent escapes are decoded as UTF-8, so %C3%A9 gives é.
    QTest::newRow("percent-escaped UTF-8") << QByteArray("t=w&s=caf%C3%A9&o=a") << QByteArray("w") << QByteArray("a")
                                           << QStringLiteral("café") << none << QString();
    // A raw byte 0xE9 is not valid UTF-8 on its own; it is read as Latin-1 and also gives é.
    QTest::newRow("8-bit text as typed") << QByteArray("t=w&s=caf\xe9") << QByteArray("w") << QByteArray()
                                         << QStringLiteral("café") << none << QString();
    // A "%" with no two hex digits after it is kept as typed.
    QTest::newRow("a lone percent sign stays") << QByteArray("t=w&s=100%&o=a") << QByteArray("w") << QByteArray("a")
                                               << QStringLiteral("100%") << none << QString();
    QTest::newRow("the first of repeated keys wins") << QByteArray("t=w&t=p&s=x") << QByteArray("w") << QByteArray()
                                                     << QStringLiteral("x") << none << QString();
}

void TestRequest::decode()
{
    QFETCH(QByteArray, raw);
    QFETCH(QByteArray, type);
    QFETCH(QByteArray, operand);
    QFETCH(QString, words);
    QFETCH(QStringList, people);
    QFETCH(QString, platform);
    const DecodedQuery d = decodeSearchQuery(raw);
    // Every row here must decode without an error before its fields are compared.
    QCOMPARE(d.error, QString());
    QCOMPARE(d.query.type, type);
    QCOMPARE(d.query.operand, operand);
    QCOMPARE(d.query.words, words);
    QCOMPARE((QStringList{d.query.lastName, d.query.firstName, d.query.org, d.query.city, d.query.state}), people);
    QCOMPARE(d.query.platform, platform);
}

void TestRequest::decodeErrors_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QString>("error");
    // With no "t" key at all, the first check to fail is the missing type.
    QTest::newRow("empty query") << QByteArray() << QStringLiteral("No search type was given.");
    QTest::newRow("unknown type") << QByteArray("t=zz&s=a") << QStringLiteral("Unknown search type.");
    // Type letters are case-sensitive: "y" is accepted and "Y" is not.
    QTest::newRow("kids asked with the page letter") << QByteArray("t=Y&s=a") << QStringLiteral("Unknown search type.");
    QTest::newRow("no words") << QByteArray("t=w&s=&o=a") << QStringLiteral("No search words were given.");
    // "+++" decodes to blanks only, which count as no words.
    QTest::newRow("blanks only") << QByteArray("t=s&s=+++") << QStringLiteral("No search words were given.");
    QTest::newRow("unknown word option") << QByteArray("t=w&s=a&o=x") << QStringLiteral("Unknown search option.");
    // The operand "zdsl" is accepted only with t=s.
    QTest::newRow("popular is for software only") << QByteArray("t=w&s=a&o=zdsl")
                                                  << QStringLiteral("Unknown search option.");
    QTest::newRow("people without a last name") << QByteArray("t=p&pl=&pf=Ann")
                                                << QStringLiteral("A last name is required.");
    // A postal search that names a city must also give the state.
    QTest::newRow("city without state") << QByteArray("t=p&o=s&pl=Smith&pc=San+Jose&ps=")
                                        << QStringLiteral("A city search needs the state.");
    QTest::newRow("unknown address type") << QByteArray("t=p&o=x&pl=Smith") << QStringLiteral("Unknown address type.");
}

void TestRequest::decodeErrors()
{
    QFETCH(QByteArray, raw);
    QFETCH(QString, error);
    QCOMPARE(decodeSearchQuery(raw).error, error);
}

// Registers WordMode for use as a QTest column type.
Q_DECLARE_METATYPE(WordMode)

void TestRequest::fts_data()
{
    QTest::addColumn<QString>("words");
    QTest::addColumn<WordMode>("mode");
    QTest::addColumn<QString>("expression");
    // Each word is wrapped in double quotes. All joins them with spaces, which FTS5 reads as AND;
    // Any joins them with OR; Phrase quotes the whole text once.
    QTest::newRow("all words") << QStringLiteral("red apple") << WordMode::All << QStringLiteral("\"red\" \"apple\"");
    QTest::newRow("any word") << QStringLiteral("red apple") << WordMode::Any
                              << QStringLiteral("\"red\" OR \"apple\"");
    QTest::newRow("exact phrase") << QStringLiteral("red apple") << WordMode::Phrase
                                  << QStringLiteral("\"red apple\"");
    // Quoted, OR and NOT are plain terms to FTS5, not operators.
    QTest::newRow("operators are words") << QStringLiteral("a OR b NOT c") << WordMode::All
                                         << QStringLiteral("\"a\" \"OR\" \"b\" \"NOT\" \"c\"");
    // FTS5 escapes a quote inside a quoted string by doubling it, so "hi" inside the phrase
    // becomes ""hi"".
    QTest::newRow("quotes are doubled") << QStringLiteral("say \"hi\"") << WordMode::Phrase
                                        << QStringLiteral("\"say \"\"hi\"\"\"");
    QTest::newRow("syntax stays inside quotes") << QStringLiteral("NEAR(x title:y* ^z") << WordMode::All
                                                << QStringLiteral("\"NEAR(x\" \"title:y*\" \"^z\"");
    // Tokens made only of punctuation are dropped, so " * ( vanish and "zip" remains.
    QTest::newRow("punctuation alone is dropped") << QStringLiteral("\" * ( zip") << WordMode::Any
                                                  << QStringLiteral("\"zip\"");
    // When nothing is left, the expression is empty.
    QTest::newRow("nothing left") << QStringLiteral("\" - *") << WordMode::All << QString();
}

void TestRequest::fts()
{
    QFETCH(QString, words);
    QFETCH(WordMode, mode);
    QFETCH(QString, expression);
    QCOMPARE(ftsMatchExpression(words, mode), expression);
}

void TestRequest::route_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<bool>("search");
    QTest::addColumn<QByteArray>("startsWith");
    QTest::addColumn<QString>("selfBase");

    // A one-line request has no Host header, so selfBase is built from the address passed to
    // routeRequest.
    QTest::newRow("search, simple request") << QByteArray("GET /wp-bin/search?t=w&s=x\r\n") << true << QByteArray()
                                            << QStringLiteral("http://127.0.0.1:8479/wp-bin");
    // A usable Host header gives the host that appears in selfBase.
    QTest::newRow("search names the host it was reached by")
        << QByteArray("GET /wp-bin/search?t=w&s=x HTTP/1.1\r\nHost: gadget.example:80\r\n\r\n") << true
        << QByteArray() << QStringLiteral("http://gadget.example:80/wp-bin");
    // A Host value containing quotes or angle brackets is rejected, and selfBase falls back to the
    // server's own address.
    QTest::newRow("a host that would break a link is not used")
        << QByteArray("GET /wp-bin/search?t=w&s=x HTTP/1.1\r\nHost: a\"><script>\r\n\r\n") << true << QByteArray()
        << QStringLiteral("http://127.0.0.1:8479/wp-bin");
    // Over HTTP/1.0 the image comes with a status line and headers.
    QTest::newRow("advertisement") << QByteArray("GET /wp-bin/ads/trawlix-1.gif HTTP/1.0\r\n\r\n") << false
                                   << QByteArray("HTTP/1.0 200 OK\r\nContent-Type: image/gif\r\n") << QString();
    // A one-line request gets the bare body, which starts with the GIF signature.
    QTest::newRow("advertisement, simple request") << QByteArray("GET /wp-bin/ads/trawlix-2.gif\r\n") << false
                                                   << QByteArray("GIF89a") << QString();
    // A path that climbs out of the ads directory with ".." gets 404.
    QTest::newRow("no other file") << QByteArray("GET /wp-bin/ads/../../../etc/passwd HTTP/1.0\r\n\r\n") << false
                                   << QByteArray("HTTP/1.0 404 Not Found\r\n") << QString();
    // Percent-escaped dots and slashes are refused too, and a one-line request's 404 has no status
    // line, only the body "Not found.".
    QTest::newRow("no escaped path either") << QByteArray("GET /wp-bin/ads/%2e%2e%2fsearchindex.cpp\r\n") << false
                                            << QByteArray("Not found.") << QString();
    QTest::newRow("unknown path") << QByteArray("GET /etc/passwd HTTP/1.1\r\n\r\n") << false
                                  << QByteArray("HTTP/1.1 404 Not Found\r\n") << QString();
    // Methods other than GET get 405.
    QTest::newRow("other methods") << QByteArray("DELETE /wp-bin/search HTTP/1.1\r\n\r\n") << false
                                   << QByteArray("HTTP/1.1 405 Method Not Allowed\r\n") << QString();
    QTest::newRow("about page") << QByteArray("GET /wp-bin/ HTTP/1.0\r\n\r\n") << false
                                << QByteArray("HTTP/1.0 200 OK\r\nContent-Type: text/html") << QString();
}

void TestRequest::route()
{
    QFETCH(QByteArray, request);
    QFETCH(bool, search);
    QFETCH(QByteArray, startsWith);
    QFETCH(QString, selfBase);
    const RequestHead h = parseRequestHead(request);
    // Every routing row must first parse as a Ready head.
    QCOMPARE(h.state, RequestHead::State::Ready);
    // The second argument is the server's own host and port, used for selfBase when the request
    // gives no usable Host.
    const Answer a = routeRequest(h, "127.0.0.1:8479");
    QCOMPARE(a.kind == Answer::Kind::Search, search);
    if (search)
        QCOMPARE(a.selfBase, selfBase);
    else
        QVERIFY2(a.bytes.startsWith(startsWith), a.bytes.left(80).constData());
}

void TestRequest::responses()
{
    // For version 9 the response is the body alone, with no status line or headers.
    QCOMPARE(httpResponse(9, 200, "text/html", "<HR>\r\n"), QByteArray("<HR>\r\n"));
    // HTTP/1.0 and 1.1 responses get a status line, the type, the body's length and Connection:
    // close.
    QCOMPARE(httpResponse(10, 200, "text/html", "abc"),
             QByteArray("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: 3\r\nConnection: close\r\n\r\nabc"));
    // With the fifth argument true the body is left out, while Content-Length still gives its
    // length of 3.
    QCOMPARE(httpResponse(11, 404, "text/plain", "abc", true),
             QByteArray("HTTP/1.1 404 Not Found\r\nContent-Type: text/plain\r\nContent-Length: 3\r\nConnection: close\r\n\r\n"));
}

// Creates a QCoreApplication and runs the slots without a GUI.
QTEST_GUILESS_MAIN(TestRequest)
#include "tst_request.moc"
