// The command line's requests to the running gadget: arguments to socket line, and the search
// line back to a type and words.
#include "app/peercommand.h"

#include <QTest>

#include <optional>

// These declarations let the enum and the optional parameters travel through QTest data columns
// and QFETCH; without them the columns of Kind and std::optional<SearchParameters> would not
// compile.
Q_DECLARE_METATYPE(CommandLineRequest::Kind)
Q_DECLARE_METATYPE(std::optional<SearchParameters>)

namespace {

// A search that names its type and the words in one field.
std::optional<SearchParameters> named(SearchType type, SearchText field, const QString &words)
{
    // Builds the expected parse result with the words in just one field and every other member
    // left as it was default-made, so a parse that also fills another field fails the comparison.
    SearchParameters search;
    search.type = type;
    search.setText(field, words);
    return search;
}

} // namespace

// Pairs each test with a _data table, so every row runs the same check against a different input.
class TestPeerCommand : public QObject
{
    Q_OBJECT
private slots:
    void commandLine_data();
    void commandLine();
    void searchLine_data();
    void searchLine();
    void wordsGoToTheTypesField_data();
    void wordsGoToTheTypesField();
};

// A Usage, None or TooLong row never sends anything, and every row but Search carries an empty
// line except TooLong, which still carries the full line it would have sent.
void TestPeerCommand::commandLine_data()
{
    using Kind = CommandLineRequest::Kind;
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QByteArray>("line");
    // The program name plus the Qt options before any request, left for Qt to read: 1 means only
    // the program name, as in {p, "-style", "fusion"} giving 3.
    QTest::addColumn<int>("qtArgumentCount");

    const QString p = QStringLiteral("trawlix");
    // With no request the kind is None and nothing is sent, even when Qt options are present.
    QTest::newRow("nothing asked") << QStringList {p} << Kind::None << QByteArray() << 1;
    QTest::newRow("Qt options only") << QStringList {p, "-style", "fusion"} << Kind::None << QByteArray() << 3;
    QTest::newRow("show") << QStringList {p, "--show"} << Kind::Show << QByteArray("raise") << 1;
    // Any argument after --show or --settings turns the request into Usage, with no line and only
    // the program name counted.
    QTest::newRow("show with more") << QStringList {p, "--show", "x"} << Kind::Usage << QByteArray() << 1;
    QTest::newRow("settings") << QStringList {p, "--settings"} << Kind::Settings << QByteArray("settings") << 1;
    QTest::newRow("settings after Qt options") << QStringList {p, "-style", "fusion", "--settings"}
                                               << Kind::Settings << QByteArray("settings") << 3;
    QTest::newRow("settings with more") << QStringList {p, "--settings", "x"} << Kind::Usage << QByteArray() << 1;
    // The sent line is "search:" and the type name, a tab, then the words joined by single blanks,
    // so "--type=web red apple" gives "search:web\tred apple".
    QTest::newRow("software") << QStringList {p, "--type", "software", "image editor"} << Kind::Search
                              << QByteArray("search:software\timage editor") << 1;
    QTest::newRow("type=") << QStringList {p, "--type=web", "red", "apple"} << Kind::Search
                           << QByteArray("search:web\tred apple") << 1;
    // Qt options count only before the request: here "-reverse" is counted (2), while at the next
    // row it comes after the type and is a word (1).
    QTest::newRow("Qt options before the request") << QStringList {p, "-reverse", "--type", "news", "x"}
                                                    << Kind::Search << QByteArray("search:news\tx") << 2;
    QTest::newRow("words that look like options are words")
        << QStringList {p, "--type", "web", "-reverse", "--help"} << Kind::Search
        << QByteArray("search:web\t-reverse --help") << 1;
    // Only a first "--" after the type name is dropped; what follows it is taken as words.
    QTest::newRow("a leading -- separates") << QStringList {p, "--type", "web", "--", "--show"} << Kind::Search
                                            << QByteArray("search:web\t--show") << 1;
    // Each tab, CR and LF becomes one blank, so "\r\n" gives two blanks; the embedded "raise"
    // therefore stays inside the search line and cannot reach the gadget as a line of its own.
    QTest::newRow("line ends and tabs become blanks")
        << QStringList {p, "--type", "people", "a\tb\r\nc\nraise"} << Kind::Search
        << QByteArray("search:people\ta b  c raise") << 1;
    QTest::newRow("UTF-8") << QStringList {p, "--type", "web", QStringLiteral("K\u00e4se")} << Kind::Search
                           << QByteArray("search:web\tK\xc3\xa4se") << 1;
    // Type names must match exactly in lower case; the reference type has no field for words, so
    // it is refused too.
    QTest::newRow("unknown type") << QStringList {p, "--type", "movies", "x"} << Kind::Usage << QByteArray() << 1;
    QTest::newRow("type names compared with case") << QStringList {p, "--type", "Web", "x"} << Kind::Usage
                                                   << QByteArray() << 1;
    QTest::newRow("reference has no field") << QStringList {p, "--type", "reference", "x"} << Kind::Usage
                                            << QByteArray() << 1;
    // Missing or blank-only words give Usage rather than an empty search.
    QTest::newRow("missing words") << QStringList {p, "--type", "web"} << Kind::Usage << QByteArray() << 1;
    QTest::newRow("blank words") << QStringList {p, "--type", "web", " \t"} << Kind::Usage << QByteArray() << 1;
    QTest::newRow("missing type") << QStringList {p, "--type"} << Kind::Usage << QByteArray() << 1;

    // "search:web\t" takes 11 bytes of the 256.
    const QByteArray fits(245, 'a');
    // 11 bytes of prefix plus 245 letters is exactly 256 bytes and is accepted; one letter more
    // gives 257 and TooLong.
    QTest::newRow("words that just fit") << QStringList {p, "--type", "web", QString::fromLatin1(fits)}
                                         << Kind::Search << "search:web\t" + fits << 1;
    QTest::newRow("one byte too many") << QStringList {p, "--type", "web", QString::fromLatin1(fits + 'a')}
                                       << Kind::TooLong << "search:web\t" + fits + 'a' << 1;
    // Each "ä" is two UTF-8 bytes: 123 of them make 246 bytes, and with the 11-byte prefix 257,
    // over the limit although only 134 characters.
    QTest::newRow("bytes counted, not characters")
        << QStringList {p, "--type", "web", QString(123, QChar(0xe4))} << Kind::TooLong
        << "search:web\t" + QString(123, QChar(0xe4)).toUtf8() << 1;
}

void TestPeerCommand::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(CommandLineRequest::Kind, kind);
    QFETCH(QByteArray, line);
    QFETCH(int, qtArgumentCount);

    // The arguments include the program name, as the process would receive them.
    const CommandLineRequest request = commandLineRequest(arguments);
    QCOMPARE(request.kind, kind);
    QCOMPARE(request.line, line);
    QCOMPARE(request.qtArgumentCount, qtArgumentCount);
    // What is sent is read back as it was asked.
    if (kind == CommandLineRequest::Kind::Search)
        QVERIFY(peerSearchFrom(request.line));
}

// peerSearchFrom yields an empty optional for any line that is not a well-formed search line; a
// filled optional must match named() exactly.
void TestPeerCommand::searchLine_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<std::optional<SearchParameters>>("search");

    using S = std::optional<SearchParameters>;
    QTest::newRow("software") << QByteArray("search:software\timage editor") << named(SearchType::Software, SearchText::Description, "image editor");
    // A trailing CR LF is dropped before the words are read, so "IBM" arrives without it.
    QTest::newRow("line end removed") << QByteArray("search:stocks\tIBM\r\n") << named(SearchType::Stocks, SearchText::TickerSymbol, "IBM");
    // Kids, headlines and product searches put their words in the TickerSymbol field, as the
    // stocks search does.
    QTest::newRow("kids") << QByteArray("search:kids\tdinosaurs") << named(SearchType::Kids, SearchText::TickerSymbol, "dinosaurs");
    QTest::newRow("headlines") << QByteArray("search:headlines\tx") << named(SearchType::Headlines, SearchText::TickerSymbol, "x");
    QTest::newRow("product") << QByteArray("search:product\tcamera") << named(SearchType::Product, SearchText::TickerSymbol, "camera");
    // Only the first tab separates type and words; later tabs become blanks.
    QTest::newRow("more tabs are blanks") << QByteArray("search:web\ta\tb") << named(SearchType::Web, SearchText::Word, "a b");
    QTest::newRow("UTF-8 words") << QByteArray("search:web\tK\xc3\xa4se") << named(SearchType::Web, SearchText::Word, QStringLiteral("K\u00e4se"));
    // Rejected lines: no tab, blank words, an unknown or word-less type, a capitalised name, a
    // prefix in another case, and other peer lines.
    QTest::newRow("no tab") << QByteArray("search:web red") << S();
    QTest::newRow("no words") << QByteArray("search:web\t  ") << S();
    QTest::newRow("unknown type") << QByteArray("search:movies\tx") << S();
    QTest::newRow("reference") << QByteArray("search:reference\tx") << S();
    QTest::newRow("peer word is not a type name") << QByteArray("search:Software\tx") << S();
    QTest::newRow("prefix compared exactly") << QByteArray("SEARCH:web\tx") << S();
    QTest::newRow("a peer line") << QByteArray("peer:Software") << S();
    QTest::newRow("raise") << QByteArray("raise") << S();
    QTest::newRow("settings") << QByteArray("settings") << S();
}

void TestPeerCommand::searchLine()
{
    QFETCH(QByteArray, line);
    QFETCH(std::optional<SearchParameters>, search);
    QCOMPARE(peerSearchFrom(line), search);
}

// The type travels as an int index so the column needs no metatype; the field is named by the
// string it has in the names table of the test.
void TestPeerCommand::wordsGoToTheTypesField_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("field");

    QTest::newRow("web") << searchTypeIndex(SearchType::Web) << "word";
    QTest::newRow("news") << searchTypeIndex(SearchType::News) << "word";
    QTest::newRow("software") << searchTypeIndex(SearchType::Software) << "description";
    QTest::newRow("people") << searchTypeIndex(SearchType::People) << "LastName";
    QTest::newRow("stocks") << searchTypeIndex(SearchType::Stocks) << "tickerSymbol";
    QTest::newRow("kids") << searchTypeIndex(SearchType::Kids) << "tickerSymbol";
}

void TestPeerCommand::wordsGoToTheTypesField()
{
    QFETCH(int, type);
    QFETCH(QString, field);
    // Building the line from searchTypeName checks that the names the sender writes are the ones
    // peerSearchFrom reads back.
    const std::optional<SearchParameters> search
        = peerSearchFrom("search:" + searchTypeName(*searchTypeAt(type)).toUtf8() + "\tw");
    QVERIFY(search);
    QCOMPARE(search->type, searchTypeAt(type));
    // A peer search sets no named options, only the type and one field.
    QVERIFY(search->namedOptions.none());
    // The entries must follow the order of SearchText, because the loop pairs index i with
    // SearchText(i).
    const QString names[kSearchTextCount]
        = { "word", "tickerSymbol", "description", "LastName", "firstName", "org", "state" };
    for (int i = 0; i < kSearchTextCount; ++i) {
        // Only the type's own field is named and holds "w"; every other field stays unnamed and
        // empty.
        QCOMPARE(search->names(SearchText(i)), names[i] == field);
        QCOMPARE(search->text(SearchText(i)), names[i] == field ? QStringLiteral("w") : QString());
    }
}

// Only parsing functions run here, so no application object is created.
QTEST_APPLESS_MAIN(TestPeerCommand)
#include "tst_app_peercommand.moc"
