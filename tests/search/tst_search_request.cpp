// Search types, query building with escaping, the field check, URL splitting, dotted addresses and
// the status-line filter: all pure logic, tested without a window or a network.
#include "search/requesttext.h"
#include "search/responsefilter.h"
#include "search/searchtypes.h"

#include <QTest>

// Registering SearchParameters here, and RequestKind on the next line, lets the data functions
// below declare QTest columns of these types and read them back with QFETCH; without it those
// columns do not compile.
Q_DECLARE_METATYPE(SearchParameters)
Q_DECLARE_METATYPE(RequestKind)

namespace {

// Builds an otherwise blank parameter set whose only setting is the type looked up from the index.
// The tests also pass -1 and 9 so that a form with no usable type can be checked, as in the "no
// type yet" and "index past the table" rows.
SearchParameters form(qint32 type)
{
    SearchParameters f;
    f.type = searchTypeAt(type);
    return f;
}

} // namespace

class TestSearchRequest : public QObject
{
    Q_OBJECT
private slots:
    void typeTable();
    void letters();
    void flattenAndReplace();

    void queryValues_data();
    void queryValues();

    void queryTable_data();
    void queryTable();

    void workedExamples_data();
    void workedExamples();

    void validation_data();
    void validation();

    void parseUrl_data();
    void parseUrl();
    void parseUrlPostWithoutParameters();

    void dotAddress_data();
    void dotAddress();

    void proxyUrl_data();
    void proxyUrl();

    void responseFilter_data();
    void responseFilter();
    void responseFilterEveryChunking();
};

void TestSearchRequest::typeTable()
{
    // Each row gives a type index, the name searchTypeInfo must write through its second argument,
    // and the panel number it must return. Types 0, 5, 7 and 8 share panel 5, and news and web
    // share panel 0.
    const struct {
        qint32 index;
        const char *name;
        qint32 panel;
    } rows[] = { { 0, "kids", 5 }, { 1, "news", 0 }, { 2, "people", 2 }, { 3, "reference", 3 },
        { 4, "software", 1 }, { 5, "stocks", 5 }, { 6, "web", 0 }, { 7, "product", 5 },
        { 8, "headlines", 5 } };
    for (const auto &row : rows) {
        // The name starts as a sentinel rather than empty so that the check on the next line
        // proves the name was written, and was not merely left alone.
        QString name = QStringLiteral("unchanged");
        QCOMPARE(searchTypeInfo(row.index, name), row.panel);
        QCOMPARE(name, QLatin1String(row.name));
    }
    // An index outside 0..8 returns panel 0 and leaves the name untouched, so the sentinel is
    // still there afterwards.
    for (qint32 outside : { -1, 9, 1000 }) {
        QString name = QStringLiteral("unchanged");
        QCOMPARE(searchTypeInfo(outside, name), 0);
        QCOMPARE(name, QStringLiteral("unchanged"));
    }
}

void TestSearchRequest::letters()
{
    // Kids is requested as "y" but only "Y" names it in a results page.
    QCOMPARE(typeIndexFromLetter(QStringLiteral("Y")), 0);
    QCOMPARE(typeIndexFromLetter(QStringLiteral("y")), -1);
    // Both "n" and "f" give index 1. The request tests show that news postings are sent as t=n and
    // news FAQs as t=f, so both letters name the news type.
    QCOMPARE(typeIndexFromLetter(QStringLiteral("n")), 1);
    QCOMPARE(typeIndexFromLetter(QStringLiteral("f")), 1);
    QCOMPARE(typeIndexFromLetter(QStringLiteral("p")), 2);
    QCOMPARE(typeIndexFromLetter(QStringLiteral("s")), 4);
    QCOMPARE(typeIndexFromLetter(QStringLiteral("q")), 5);
    QCOMPARE(typeIndexFromLetter(QStringLiteral("w")), 6);
    // The two-letter codes "pr" and "pc" are matched whole. A single "p" gives people (index 2),
    // not the start of either code.
    QCOMPARE(typeIndexFromLetter(QStringLiteral("pr")), 7);
    QCOMPARE(typeIndexFromLetter(QStringLiteral("pc")), 8);
    // The match is exact and case-sensitive: the empty string, upper-case forms of valid letters
    // ("W", "PR"), unknown letters and repeats all give -1.
    for (const char *other : { "", "W", "PR", "r", "x", "ww" })
        QCOMPARE(typeIndexFromLetter(QLatin1String(other)), -1);

    // The operand letters a, o and p map to 0, 1 and 2. These are the same values the Matching
    // choice takes in queryTable, where they are sent as o=a, o=o and o=p.
    QCOMPARE(operandIndexFromLetter(QStringLiteral("a")), 0);
    QCOMPARE(operandIndexFromLetter(QStringLiteral("o")), 1);
    QCOMPARE(operandIndexFromLetter(QStringLiteral("p")), 2);
    for (const char *other : { "", "A", "x", "ao" })
        QCOMPARE(operandIndexFromLetter(QLatin1String(other)), -1);
}

void TestSearchRequest::flattenAndReplace()
{
    // Each CR and each LF inside the text becomes its own space, so the CR LF pair between red and
    // apple leaves two spaces. The leading spaces are gone, and the result ends in a single space.
    QString text = QStringLiteral("  red\r\napple\n ");
    flattenLines(text);
    QCOMPARE(text, QStringLiteral("red  apple "));

    // A tab is not a line break, so flattenLines leaves tabs where they are, including those at
    // the edges.
    text = QStringLiteral("\tkeep tabs\t");
    flattenLines(text);
    QCOMPARE(text, QStringLiteral("\tkeep tabs\t"));

    // The second argument is what is searched for and the first is what replaces it. Here every
    // space becomes a plus sign, but the outer spaces are dropped first, so the two inner spaces
    // give "++" and nothing is added at either end.
    text = QStringLiteral("  my  saved search ");
    replaceEvery(text, QStringLiteral("+"), QStringLiteral(" "));
    QCOMPARE(text, QStringLiteral("my++saved+search"));

    // With the arguments the other way round, each plus sign becomes one space, so "++" turns back
    // into two spaces.
    text = QStringLiteral("my++saved+search");
    replaceEvery(text, QStringLiteral(" "), QStringLiteral("+"));
    QCOMPARE(text, QStringLiteral("my  saved search"));
}

// Each row pairs the text as typed with the bytes queryValue must produce for one query parameter.
// Outer whitespace is trimmed, line breaks and spaces become plus signs, and only the characters
// shown in these rows are percent-escaped, with upper-case hex.
void TestSearchRequest::queryValues_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("value");

    QTest::newRow("plain word") << "apple" << QByteArray("apple");
    // After trimming, the inner run of two spaces is kept as two plus signs, not collapsed to one.
    QTest::newRow("outer spaces trimmed, inner runs kept") << "  red  apple " << QByteArray("red++apple");
    QTest::newRow("CR LF become two plus signs") << "red\r\napple" << QByteArray("red++apple");
    // Line breaks at the ends are trimmed like spaces, so nothing of them reaches the value.
    QTest::newRow("line ends at the edges vanish") << "\r\nred\n" << QByteArray("red");
    // Text made only of spaces yields an empty QByteArray, not a lone plus sign.
    QTest::newRow("spaces only") << "   " << QByteArray();
    QTest::newRow("ampersand would start a parameter") << "AT&T" << QByteArray("AT%26T");
    // A typed plus is escaped as %2B, so a server decoding plus as space still sees the plus the
    // user typed.
    QTest::newRow("typed plus is not a space") << "C++" << QByteArray("C%2B%2B");
    QTest::newRow("percent is not an escape") << "100%" << QByteArray("100%25");
    QTest::newRow("equals sign") << "a=b" << QByteArray("a%3Db");
    QTest::newRow("hash would end the query") << "#1" << QByteArray("%231");
    QTest::newRow("tab is a control character") << "a\tb" << QByteArray("a%09b");
    QTest::newRow("other control characters")
        << QString::fromLatin1("a\x01\x1f\x7f") << QByteArray("a%01%1F%7F");
    QTest::newRow("non-ASCII as UTF-8 bytes") << QString::fromUtf8("café") << QByteArray("caf%C3%A9");
    // The character is two UTF-16 units in the QString, but it is escaped as its four UTF-8 bytes,
    // not unit by unit.
    QTest::newRow("character beyond the BMP")
        << QString::fromUtf8("\xF0\x9F\x98\x80") << QByteArray("%F0%9F%98%80");
    // Characters such as ? / : ' " < > ~ ! * ( ) pass through unescaped, so only the characters in
    // the earlier rows are escaped.
    QTest::newRow("everything else as typed") << "a?b/c:d'e\"f<g>~!*()" << QByteArray("a?b/c:d'e\"f<g>~!*()");
}

void TestSearchRequest::queryValues()
{
    QFETCH(QString, typed);
    QFETCH(QByteArray, value);
    QCOMPARE(queryValue(typed), value);
}

void TestSearchRequest::queryTable_data()
{
    QTest::addColumn<SearchParameters>("state");
    // An empty expected query means searchQuery must return no value at all. It does not mean an
    // empty query string.
    QTest::addColumn<QByteArray>("query"); // empty = no request

    // The NewsSource and Matching choices are set for every type. Rows for types that do not read
    // them, such as the reference row, show that those choices are ignored there.
    auto withWord = [](qint32 type, qint32 usenet, qint32 searchFor) {
        SearchParameters f = form(type);
        f.setText(SearchText::Word, QStringLiteral("w1"));
        f.setChoice(SearchOption::NewsSource, usenet);
        f.setChoice(SearchOption::Matching, searchFor);
        return f;
    };
    auto withTicker = [](qint32 type) {
        SearchParameters f = form(type);
        f.setText(SearchText::TickerSymbol, QStringLiteral("t1"));
        return f;
    };
    // All four people fields are filled, so each row shows which of them the address kind sends.
    // E-mail sends last name, first name and organisation as pl, pf and po. Postal adds o=s, sends
    // the organisation as pc and adds the state as ps.
    auto people = [](qint32 address) {
        SearchParameters f = form(2);
        f.setChoice(SearchOption::AddressKind, address);
        f.setText(SearchText::LastName, QStringLiteral("l1"));
        f.setText(SearchText::FirstName, QStringLiteral("f1"));
        f.setText(SearchText::Org, QStringLiteral("o1"));
        f.setText(SearchText::State, QStringLiteral("s1"));
        return f;
    };
    auto software = [](qint32 kind, qint32 platform) {
        SearchParameters f = form(4);
        f.setChoice(SearchOption::SoftwareRange, kind);
        f.setChoice(SearchOption::Platform, platform);
        f.setText(SearchText::Description, QStringLiteral("d1"));
        return f;
    };

    QTest::newRow("headlines") << withTicker(8) << QByteArray("?t=pc&s=t1");
    // For news the o parameter comes before s, while the web rows put s before o. The expected
    // strings are compared byte for byte, so this order matters.
    QTest::newRow("news postings, all words") << withWord(1, 0, 0) << QByteArray("?t=n&o=a&s=w1");
    QTest::newRow("news postings, any words") << withWord(1, 0, 1) << QByteArray("?t=n&o=o&s=w1");
    QTest::newRow("news postings, exact phrase") << withWord(1, 0, 2) << QByteArray("?t=n&o=p&s=w1");
    // With FAQs chosen, Matching 0 (all words) is still sent as o=o, the same as Matching 1. Only
    // the exact phrase (2) keeps o=p.
    QTest::newRow("news FAQs, all words asks for any words")
        << withWord(1, 1, 0) << QByteArray("?t=f&o=o&s=w1");
    QTest::newRow("news FAQs, any words") << withWord(1, 1, 1) << QByteArray("?t=f&o=o&s=w1");
    QTest::newRow("news FAQs, exact phrase") << withWord(1, 1, 2) << QByteArray("?t=f&o=p&s=w1");
    // Only NewsSource 0 selects postings (t=n). Any other value, here 7, selects FAQs.
    QTest::newRow("news, any other usenet value means FAQs")
        << withWord(1, 7, 2) << QByteArray("?t=f&o=p&s=w1");
    // A Matching value outside 0..2 builds no request, for news here and for web further down.
    QTest::newRow("news, matching outside 0..2") << withWord(1, 0, 3) << QByteArray();
    QTest::newRow("people, e-mail") << people(0) << QByteArray("?t=p&pl=l1&pf=f1&po=o1");
    QTest::newRow("people, postal") << people(1) << QByteArray("?t=p&o=s&pl=l1&pf=f1&pc=o1&ps=s1");
    QTest::newRow("people, any other address value means postal")
        << people(-1) << QByteArray("?t=p&o=s&pl=l1&pf=f1&pc=o1&ps=s1");
    // Reference (type 3) returns no query even with every field filled.
    QTest::newRow("reference is never requested") << withWord(3, 0, 0) << QByteArray();
    // SoftwareRange 0 sends no o parameter, and any other value adds o=zdsl. The Platform indexes
    // 0..5 map to the sp names in this row and the rows that follow.
    QTest::newRow("software, whole archive") << software(0, 0) << QByteArray("?t=s&sp=MS-Windows95&s=d1");
    QTest::newRow("software, most popular")
        << software(1, 0) << QByteArray("?t=s&o=zdsl&sp=MS-Windows95&s=d1");
    QTest::newRow("software, any other kind means most popular")
        << software(2, 0) << QByteArray("?t=s&o=zdsl&sp=MS-Windows95&s=d1");
    QTest::newRow("platform windows 3.x") << software(0, 1) << QByteArray("?t=s&sp=MS-Windows3.x&s=d1");
    QTest::newRow("platform windows NT") << software(0, 2) << QByteArray("?t=s&sp=MS-WindowsNT&s=d1");
    QTest::newRow("platform ms-dos") << software(0, 3) << QByteArray("?t=s&sp=DOS&s=d1");
    QTest::newRow("platform pc games") << software(0, 4) << QByteArray("?t=s&sp=PC-Games&s=d1");
    QTest::newRow("platform macintosh") << software(0, 5) << QByteArray("?t=s&sp=Macintosh&s=d1");
    QTest::newRow("stocks") << withTicker(5) << QByteArray("?t=q&s=t1");
    QTest::newRow("web, all words") << withWord(6, 0, 0) << QByteArray("?t=w&s=w1&o=a");
    QTest::newRow("web, any words") << withWord(6, 0, 1) << QByteArray("?t=w&s=w1&o=o");
    QTest::newRow("web, exact phrase") << withWord(6, 0, 2) << QByteArray("?t=w&s=w1&o=p");
    QTest::newRow("web, matching outside 0..2") << withWord(6, 0, -1) << QByteArray();
    QTest::newRow("product") << withTicker(7) << QByteArray("?t=pr&s=t1");
    // Kids is sent with a lower-case y, although typeIndexFromLetter only reads an upper-case Y
    // back as kids.
    QTest::newRow("kids is requested in lower case") << withTicker(0) << QByteArray("?t=y&s=t1");
    // With no type, or an index past the table, no request is built, even though the ticker is
    // filled.
    QTest::newRow("no type yet") << withTicker(-1) << QByteArray();
    QTest::newRow("index past the table") << withTicker(9) << QByteArray();
}

void TestSearchRequest::queryTable()
{
    QFETCH(SearchParameters, state);
    QFETCH(QByteArray, query);
    // searchQuery and searchRequestUrl must agree on whether a request exists. The full URL is the
    // base, then "/search", then exactly the query checked here.
    const std::optional<QByteArray> built = searchQuery(state);
    QCOMPARE(built.has_value(), !query.isEmpty());
    if (built)
        QCOMPARE(*built, query);
    const std::optional<QByteArray> url
        = searchRequestUrl(state, QStringLiteral("http://example.test/wp-bin"));
    QCOMPARE(url.has_value(), !query.isEmpty());
    if (url)
        QCOMPARE(*url, QByteArray("http://example.test/wp-bin/search") + query);
}

void TestSearchRequest::workedExamples_data()
{
    QTest::addColumn<SearchParameters>("state");
    QTest::addColumn<QByteArray>("path");

    // These rows trace typed text through to the request path. The base is empty in
    // workedExamples, so the expected value starts at "/search". For example, "  red  apple " is
    // trimmed to "red  apple", and its two inner spaces give "red++apple".
    SearchParameters f = form(6);
    f.setText(SearchText::Word, QStringLiteral("  red  apple "));
    QTest::newRow("web, all words: two spaces, two plus signs")
        << f << QByteArray("/search?t=w&s=red++apple&o=a");

    f = form(1);
    f.setChoice(SearchOption::NewsSource, 1);
    f.setText(SearchText::Word, QStringLiteral("  red  apple "));
    // Matching is left at its default here, which the row name treats as all words, and FAQs send
    // that as o=o.
    QTest::newRow("news FAQs, all words") << f << QByteArray("/search?t=f&o=o&s=red++apple");

    f = form(2);
    f.setText(SearchText::LastName, QStringLiteral("Smith"));
    f.setText(SearchText::FirstName, QStringLiteral("Ann"));
    // The organisation is never set, but the e-mail form still sends po with an empty value.
    QTest::newRow("people, e-mail, no organisation") << f << QByteArray("/search?t=p&pl=Smith&pf=Ann&po=");

    f = form(2);
    f.setChoice(SearchOption::AddressKind, 1);
    f.setText(SearchText::LastName, QStringLiteral("Smith"));
    f.setText(SearchText::Org, QStringLiteral("San Jose"));
    f.setText(SearchText::State, QStringLiteral("CA"));
    // The first name is unset and is sent as an empty pf. The space in "San Jose" becomes a plus
    // sign in pc.
    QTest::newRow("people, postal") << f << QByteArray("/search?t=p&o=s&pl=Smith&pf=&pc=San+Jose&ps=CA");

    f = form(4);
    f.setChoice(SearchOption::SoftwareRange, 1);
    f.setChoice(SearchOption::Platform, 2);
    f.setText(SearchText::Description, QStringLiteral("zip tool"));
    QTest::newRow("software, most popular, windows NT")
        << f << QByteArray("/search?t=s&o=zdsl&sp=MS-WindowsNT&s=zip+tool");

    // With SoftwareRange and Platform left at their defaults, the form asks for the whole archive
    // on MS-Windows95, the platform at index 0.
    f = form(4);
    f.setText(SearchText::Description, QStringLiteral("zip tool"));
    QTest::newRow("software, whole archive, windows 95")
        << f << QByteArray("/search?t=s&sp=MS-Windows95&s=zip+tool");

    // Kids reads its words from the TickerSymbol field, not from Word.
    f = form(0);
    f.setText(SearchText::TickerSymbol, QStringLiteral("dinosaurs"));
    QTest::newRow("kids") << f << QByteArray("/search?t=y&s=dinosaurs");

    f = form(6);
    f.setChoice(SearchOption::Matching, 1);
    f.setText(SearchText::Word, QStringLiteral("red\r\napple"));
    QTest::newRow("web, any words, two lines") << f << QByteArray("/search?t=w&s=red++apple&o=o");

    f = form(5);
    f.setText(SearchText::TickerSymbol, QStringLiteral("A&B"));
    // The typed & is escaped as %26, so the server does not read B as the start of another
    // parameter.
    QTest::newRow("stocks: typed ampersand stays in the value") << f << QByteArray("/search?t=q&s=A%26B");
}

void TestSearchRequest::workedExamples()
{
    QFETCH(SearchParameters, state);
    QFETCH(QByteArray, path);
    // value_or turns a missing request into "(none)", so a row that builds nothing fails as a
    // readable mismatch instead of dereferencing an empty optional.
    QCOMPARE(searchRequestUrl(state, QString()).value_or("(none)"), path);
}

// validateSearchInput returns true when it refuses the search, and it writes a message into its
// second argument. Every row, accepted ones included, expects that message to be overwritten.
// Accepted rows expect the no-search-terms text, and only the postal city-without-state case
// expects the city text.
void TestSearchRequest::validation_data()
{
    QTest::addColumn<SearchParameters>("state");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QString>("message");

    const QString terms = QString::fromLatin1(kNoSearchTermsMessage);
    const QString city = QString::fromLatin1(kCityAloneMessage);
    // The message texts are pinned here, so any change to their wording is caught.
    QCOMPARE(terms, QStringLiteral("You must enter search terms before you ask Rufo to fetch."));
    QCOMPARE(city, QStringLiteral("You cannot search within a city alone, please add the state."));

    // Kids, stocks, product and headlines check only the ticker field. A ticker made of spaces is
    // refused even when Word is filled, and " x " passes.
    for (qint32 type : { 0, 5, 7, 8 }) {
        SearchParameters f = form(type);
        f.setText(SearchText::TickerSymbol, QStringLiteral("   "));
        f.setText(SearchText::Word, QStringLiteral("other fields do not count"));
        QTest::addRow("type %d, ticker of spaces", type) << f << true << terms;
        f.setText(SearchText::TickerSymbol, QStringLiteral(" x "));
        QTest::addRow("type %d, ticker filled", type) << f << false << terms;
    }
    for (qint32 type : { 1, 6 }) {
        SearchParameters f = form(type);
        // An unset Word is refused for news and web.
        QTest::addRow("type %d, word empty", type) << f << true << terms;
        f.setText(SearchText::Word, QStringLiteral("\t")); // only spaces count as blank
        QTest::addRow("type %d, word of a tab", type) << f << false << terms;
    }
    SearchParameters f = form(4);
    QTest::newRow("software, description empty") << f << true << terms;
    f.setText(SearchText::Description, QStringLiteral("zip"));
    QTest::newRow("software, description filled") << f << false << terms;

    // Reference is accepted with every field empty, which is consistent with it never building a
    // request.
    QTest::newRow("reference is always accepted") << form(3) << false << terms;

    f = form(2);
    f.setText(SearchText::FirstName, QStringLiteral("Ann"));
    // People requires a last name, and a first name alone is refused.
    QTest::newRow("people, last name empty") << f << true << terms;
    f.setText(SearchText::LastName, QStringLiteral("Smith"));
    f.setText(SearchText::Org, QStringLiteral("San Jose"));
    QTest::newRow("people e-mail: organisation without state is fine") << f << false << terms;
    f.setChoice(SearchOption::AddressKind, 1);
    // Switching to postal makes the organisation a city, and a city without a state is refused
    // with the city message.
    QTest::newRow("people postal: city without state") << f << true << city;
    f.setText(SearchText::LastName, QString());
    // With both the last name and the state missing, the city message is the one reported.
    QTest::newRow("people postal: city message wins over last name") << f << true << city;
    f.setText(SearchText::LastName, QStringLiteral("Smith"));
    f.setText(SearchText::State, QStringLiteral("CA"));
    QTest::newRow("people postal: city and state") << f << false << terms;
    f.setText(SearchText::Org, QString());
    f.setText(SearchText::State, QString());
    // Postal with neither a city nor a state passes the city rule, and the last name is filled.
    QTest::newRow("people postal: no city, no state") << f << false << terms;
}

void TestSearchRequest::validation()
{
    QFETCH(SearchParameters, state);
    QFETCH(bool, refused);
    QFETCH(QString, message);
    QString got = QStringLiteral("stale");
    QCOMPARE(validateSearchInput(state, got), refused);
    QCOMPARE(got, message);
}

// Each row gives a URL and the post flag, then the kind szParseURL must return and the host, port
// and request text it must write.
void TestSearchRequest::parseUrl_data()
{
    QTest::addColumn<QByteArray>("url");
    QTest::addColumn<qint32>("post");
    QTest::addColumn<RequestKind>("kind");
    QTest::addColumn<QByteArray>("host");
    QTest::addColumn<qint32>("port");
    QTest::addColumn<QByteArray>("request");

    // A plain http URL defaults to port 80, and the request is "GET path" followed by CR LF, with
    // no protocol version.
    QTest::newRow("path and query") << QByteArray("http://search.example/wp-bin/search?t=w&s=a") << 0
                                    << RequestKind::HttpGet << QByteArray("search.example") << 80
                                    << QByteArray("GET /wp-bin/search?t=w&s=a\r\n");
    QTest::newRow("port written in the URL")
        << QByteArray("http://10.0.0.1:8081/a") << 0 << RequestKind::HttpGet << QByteArray("10.0.0.1") << 8081
        << QByteArray("GET /a\r\n");
    // The scheme is found anywhere in the text and in any case, and the words before it are
    // ignored.
    QTest::newRow("scheme in any case, anywhere") << QByteArray("see Http://h/x") << 0 << RequestKind::HttpGet
                                                  << QByteArray("h") << 80 << QByteArray("GET /x\r\n");
    QTest::newRow("file scheme is requested as http") << QByteArray("file://h/x") << 0 << RequestKind::HttpGet
                                                      << QByteArray("h") << 80 << QByteArray("GET /x\r\n");
    // Without a slash after the host, the host stays empty and the port is still 80, so the
    // request is "GET " with an empty path.
    QTest::newRow("no slash after the host: nothing filled in")
        << QByteArray("http://search.example") << 0 << RequestKind::HttpGet << QByteArray() << 80
        << QByteArray("GET \r\n");
    QTest::newRow("post") << QByteArray("http://h/cgi??a=1&b=2") << 1 << RequestKind::HttpPost
                          << QByteArray("h") << 80
                          << QByteArray("POST /cgi HTTP/1.0\r\nAccept: text/html\r\n"
                                        "Content-type: application/x-www-form-urlencoded\r\n"
                                        "Content-length: 7\r\n\r\na=1&b=2\r\n\r\n");
    // Gopher defaults to port 70, and its request is the path alone, with no line ending.
    QTest::newRow("gopher") << QByteArray("gopher://g.example/1/docs") << 0 << RequestKind::Gopher
                            << QByteArray("g.example") << 70 << QByteArray("/1/docs");
    // The path "/i9pic.gif" is sent as "9pic.gif", with its first two characters removed.
    QTest::newRow("gopher /I9 selector loses two characters")
        << QByteArray("gopher://g.example/i9pic.gif") << 0 << RequestKind::Gopher << QByteArray("g.example")
        << 70 << QByteArray("9pic.gif");
    // Text with no scheme gives the Gopher kind but writes nothing: the host and request stay
    // empty, and the port keeps the 0 that the caller set.
    QTest::newRow("no scheme: gopher request of what came in")
        << QByteArray("just text") << 0 << RequestKind::Gopher << QByteArray() << 0 << QByteArray();
}

void TestSearchRequest::parseUrl()
{
    QFETCH(QByteArray, url);
    QFETCH(qint32, post);
    QFETCH(RequestKind, kind);
    QFETCH(QByteArray, host);
    QFETCH(qint32, port);
    QFETCH(QByteArray, request);

    // The copy lets the last check show that szParseURL leaves the URL it was given unchanged.
    const QByteArray original = url;
    QByteArray gotHost;
    qint32 gotPort = 0;
    QByteArray gotPath;
    QCOMPARE(szParseURL(url, gotHost, gotPort, gotPath, post), kind);
    QCOMPARE(gotHost, host);
    QCOMPARE(gotPort, port);
    QCOMPARE(gotPath, request);
    QCOMPARE(url, original);
}

void TestSearchRequest::parseUrlPostWithoutParameters()
{
    QByteArray host;
    qint32 port = 0;
    QByteArray path;
    QCOMPARE(szParseURL("http://h/cgi?a=1", host, port, path, 1), RequestKind::Unbuilt);
    QCOMPARE(QString::fromLatin1(kPostWithoutParametersMessage),
        QStringLiteral("Cannot find parameters in URL. Use ?? to seperate"));
}

// A dotted address is four decimal parts from 0 to 255, each without a leading zero, sign, hex
// prefix or inner space. Spaces around the whole address are allowed.
void TestSearchRequest::dotAddress_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("dotted");

    QTest::newRow("four numbers") << "192.168.1.20" << true;
    QTest::newRow("bounds") << "0.0.0.255" << true;
    QTest::newRow("surrounding spaces") << "  127.0.0.1 " << true;
    // Five parts are accepted, while six are refused further down.
    QTest::newRow("fifth part read as a decimal fraction") << "1.2.3.4.5" << true;
    QTest::newRow("three parts") << "10.0.1" << false;
    QTest::newRow("leading zero") << "10.01.0.1" << false;
    QTest::newRow("leading zero in the last part") << "10.1.0.01" << false;
    QTest::newRow("above 255") << "10.0.0.256" << false;
    QTest::newRow("negative") << "-1.0.0.1" << false;
    QTest::newRow("plus sign") << "+1.0.0.1" << false;
    QTest::newRow("empty part") << "10..0.1" << false;
    QTest::newRow("trailing dot") << "10.0.0." << false;
    QTest::newRow("six parts") << "1.2.3.4.5.6" << false;
    QTest::newRow("host name") << "search.example.com" << false;
    QTest::newRow("hex") << "0x7f.0.0.1" << false;
    QTest::newRow("space inside") << "10. 0.0.1" << false;
    QTest::newRow("empty") << "" << false;
}

void TestSearchRequest::dotAddress()
{
    QFETCH(QString, address);
    QFETCH(bool, dotted);
    QCOMPARE(IsDotAddress(address), dotted);
}

void TestSearchRequest::proxyUrl_data()
{
    QTest::addColumn<QByteArray>("url");
    QTest::addColumn<QByteArray>("sent");

    // proxyRequestUrl inserts ":80" after the host when no port is written, because the whole URL
    // goes to the proxy.
    QTest::newRow("port inserted after the host") << QByteArray("http://search.example/wp-bin/search?t=w")
                                                  << QByteArray("http://search.example:80/wp-bin/search?t=w");
    QTest::newRow("port already written") << QByteArray("http://h:8000/a") << QByteArray("http://h:8000/a");
    // Only a colon in the host part counts as a port. The colon in "/a:b" comes after the path
    // starts, so ":80" is still added.
    QTest::newRow("colon only after the path starts")
        << QByteArray("http://h/a:b") << QByteArray("http://h:80/a:b");
    // Without a path or a scheme, the URL is returned unchanged.
    QTest::newRow("no path: left alone") << QByteArray("http://h") << QByteArray("http://h");
    QTest::newRow("no scheme: left alone") << QByteArray("h/a") << QByteArray("h/a");
    // A path of over a thousand bytes is passed whole, and its percent escapes are not decoded.
    QTest::newRow("a long path goes whole, escapes and all")
        << QByteArray("http://h/") + QByteArray(1200, 'x') + "%C3%A9"
        << QByteArray("http://h:80/") + QByteArray(1200, 'x') + "%C3%A9";

    // These splitProxyServer checks run once, when the data function builds the table. The same
    // host and port variables are reused across the calls, so each check shows that a call writes
    // its values afresh. Without a port the default is 8080, 99999 gives 0, and empty input clears
    // the host.
    QByteArray host;
    qint32 port = 0;
    splitProxyServer("proxy.example:3128", host, port);
    QCOMPARE(host, QByteArray("proxy.example"));
    QCOMPARE(port, 3128);
    splitProxyServer("proxy.example", host, port);
    QCOMPARE(host, QByteArray("proxy.example"));
    QCOMPARE(port, 8080);
    splitProxyServer("proxy.example:99999", host, port);
    QCOMPARE(port, 0);
    splitProxyServer("proxy.example:40000", host, port); // above the 16-bit signed range
    QCOMPARE(port, 40000);
    splitProxyServer("proxy.example:0", host, port);
    QCOMPARE(port, 0);
    splitProxyServer("", host, port);
    QCOMPARE(host, QByteArray());
}

void TestSearchRequest::proxyUrl()
{
    QFETCH(QByteArray, url);
    QFETCH(QByteArray, sent);
    QCOMPARE(proxyRequestUrl(url), sent);
}

// The filter turns a raw HTTP answer into the bytes to store. feed returns body bytes as they
// arrive, and finish returns anything still held back. Answers without a status line are stored
// whole. With a status line, the headers are dropped and the line is kept. 200 and 204 are stored,
// while 302, 404 and 503 are rejected and store nothing.
void TestSearchRequest::responseFilter_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<bool>("rejected");
    QTest::addColumn<QByteArray>("statusLine");

    QTest::newRow("bare HTTP/0.9 body")
        << QByteArray("<html>page</html>") << QByteArray("<html>page</html>") << false << QByteArray();
    QTest::newRow("HTTP/1.0 200 with headers")
        << QByteArray("HTTP/1.0 200 OK\r\nServer: x\r\nContent-Length: 4\r\n\r\nbody") << QByteArray("body")
        << false << QByteArray("HTTP/1.0 200 OK");
    // The headers end at the first blank line made of bare LFs, so the CR LF pairs after it are
    // body bytes and are kept.
    QTest::newRow("HTTP/1.1 204 bare line ends")
        << QByteArray("HTTP/1.1 204 No Content\nX: y\n\n\r\n\r\nrest") << QByteArray("\r\n\r\nrest") << false
        << QByteArray("HTTP/1.1 204 No Content");
    QTest::newRow("404 refused") << QByteArray("HTTP/1.1 404 Not Found\r\n\r\nmissing") << QByteArray()
                                 << true << QByteArray("HTTP/1.1 404 Not Found");
    QTest::newRow("302 refused") << QByteArray("HTTP/1.0 302 Found\r\nLocation: x\r\n\r\n") << QByteArray()
                                 << true << QByteArray("HTTP/1.0 302 Found");
    // A refusal is decided from the status line alone, even when the headers are cut off before
    // their end.
    QTest::newRow("refusal cut short inside the headers")
        << QByteArray("HTTP/1.0 503 Service Unavailable\r\nRetry") << QByteArray() << true
        << QByteArray("HTTP/1.0 503 Service Unavailable");
    // An accepted status whose headers never finish stores nothing, but it is not rejected.
    QTest::newRow("200 cut short inside the headers")
        << QByteArray("HTTP/1.0 200 OK\r\nX:") << QByteArray() << false << QByteArray("HTTP/1.0 200 OK");
    // Six bytes that could still be the start of a status line are held back, and finish releases
    // them as body.
    QTest::newRow("short body that looks like the start of a status line")
        << QByteArray("HTTP/1") << QByteArray("HTTP/1") << false << QByteArray();
    // "HTTP/x" cannot start a status line, so the answer is stored whole as a body.
    QTest::newRow("body starting with HTTP but no status")
        << QByteArray("HTTP/x is a protocol") << QByteArray("HTTP/x is a protocol") << false << QByteArray();
    // The explicit length 12 keeps the bytes after the NUL, which would otherwise end the literal
    // there.
    QTest::newRow("binary body with NULs and CR LF")
        << QByteArray("GIF89a\0\r\n\r\n\xff", 12) << QByteArray("GIF89a\0\r\n\r\n\xff", 12) << false
        << QByteArray();
    // A header block that runs past kMaxHeaderBytes without a blank line is rejected, and the
    // status line is still recorded.
    QTest::newRow("header block never ends")
        << QByteArray("HTTP/1.1 200 OK\r\n") + QByteArray(ResponseFilter::kMaxHeaderBytes + 10, 'h')
        << QByteArray() << true << QByteArray("HTTP/1.1 200 OK");
}

void TestSearchRequest::responseFilter()
{
    QFETCH(QByteArray, answer);
    QFETCH(QByteArray, stored);
    QFETCH(bool, rejected);
    QFETCH(QByteArray, statusLine);

    ResponseFilter filter;
    QByteArray got = filter.feed(answer);
    got += filter.finish();
    QCOMPARE(got, stored);
    QCOMPARE(filter.state() == ResponseFilter::State::Rejected, rejected);
    QCOMPARE(filter.statusLine(), statusLine);
}

// However the network cuts the answer, the stored bytes are the same.
void TestSearchRequest::responseFilterEveryChunking()
{
    // The first answer repeats status text inside its body. The second starts with <html>, so its
    // status-like text must stay in the body. The third ends its headers with bare LFs.
    const QByteArray answers[] = {
        QByteArray("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n<html>HTTP/1.1 200</html>\r\n"),
        QByteArray("<html>HTTP/1.1 200 OK\r\n\r\n</html>"),
        QByteArray("HTTP/1.0 200 OK\n\nx"),
    };
    const QByteArray stored[] = { QByteArray("<html>HTTP/1.1 200</html>\r\n"), answers[1], QByteArray("x") };
    for (int a = 0; a < 3; ++a) {
        // Each chunk size from 1 up to the whole answer is tried. mid clamps the last chunk: the
        // 18-byte third answer cut into 4-byte chunks ends with a 2-byte one.
        for (qsizetype size = 1; size <= answers[a].size(); ++size) {
            ResponseFilter filter;
            QByteArray got;
            for (qsizetype at = 0; at < answers[a].size(); at += size)
                got += filter.feed(answers[a].mid(at, size));
            got += filter.finish();
            QVERIFY2(
                got == stored[a], qPrintable(QStringLiteral("answer %1, chunks of %2").arg(a).arg(size)));
        }
    }
}

// The test runs without creating an application object, since nothing here needs an event loop or
// a window.
QTEST_APPLESS_MAIN(TestSearchRequest)
#include "tst_search_request.moc"
