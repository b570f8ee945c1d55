// A saved search's page header read back into the search form: every type, every option.
#include "results/resultspage.h"
#include "search/restoredsearch.h"

#include <QTest>

namespace {

// What a restore sets, one "name=value" per restored item, in a fixed order.
QStringList described(const SearchParameters &r)
{
    // The type comes first, then each option and then each text that the restore reports as set
    // with names(), in array order. A field left as the form had it is omitted, which lets the
    // expected lists show exactly what a restore touched.
    QStringList out;
    // The type is optional, and a restore that names no type adds no "type=" entry.
    if (r.type)
        out << QStringLiteral("type=") + searchTypeName(*r.type);
    // These labels are the strings the expected lists use. QStringList comparison is
    // order-sensitive, so the order of these arrays fixes the order every expected list must
    // follow.
    const std::pair<const char *, SearchOption> options[] = {
        { "fUsenetType", SearchOption::NewsSource },
        { "fSharewareType", SearchOption::SoftwareRange },
        { "fAddressType", SearchOption::AddressKind },
        { "fSearchFor", SearchOption::Matching },
        { "fPlatform", SearchOption::Platform },
    };
    for (const auto &[name, option] : options) {
        // names() tells whether the restore set this option, and the value printed is the stored
        // choice number.
        if (r.names(option))
            out << QLatin1String(name) + QLatin1Char('=') + QString::number(r.options.choice(option));
    }
    const std::pair<const char *, SearchText> texts[] = {
        { "word", SearchText::Word },
        { "tickerSymbol", SearchText::TickerSymbol },
        { "description", SearchText::Description },
        { "firstName", SearchText::FirstName },
        { "LastName", SearchText::LastName },
        { "org", SearchText::Org },
        { "state", SearchText::State },
    };
    for (const auto &[name, text] : texts) {
        if (r.names(text))
            out << QLatin1String(name) + QLatin1Char('=') + r.text(text);
    }
    return out;
}

} // namespace

class TestSearchRestore : public QObject
{
    Q_OBJECT

private slots:
    void restored_data();
    void restored();
    void currentSearchRestoresNothing();
};

void TestSearchRestore::restored_data()
{
    // The header rows are parsed as a saved-search page. The shown type decides where searched
    // words go while no type has been named yet.
    QTest::addColumn<QByteArray>("header"); // the page's lines before "<HR>"
    QTest::addColumn<int>("shown"); // the form's type before the restore, -1 for none
    QTest::addColumn<QStringList>("expected");

    // An upper-case Y names kids, and kids keeps its words in the ticker field.
    QTest::newRow("kids: named by an upper-case Y, words into the ticker field")
        << QByteArray("<SEARCHTYPE>Y</SEARCHTYPE><SEARCHTEXT>dinosaurs</SEARCHTEXT>") << 6
        << QStringList { "type=kids", "tickerSymbol=dinosaurs" };
    // A lower-case y names no type. The shown type is 5 (stocks), so the words go to the ticker
    // field and no type entry appears.
    QTest::newRow("a lower-case y names no type: the words go to the shown type's field")
        << QByteArray("<SEARCHTYPE>y</SEARCHTYPE><SEARCHTEXT>dinosaurs</SEARCHTEXT>") << 5
        << QStringList { "tickerSymbol=dinosaurs" };
    // A plus sign in the saved text is restored as a space. "n" sets the news source to postings
    // (0), and operand p sets matching to exact phrase (2).
    QTest::newRow("news postings, exact phrase")
        << QByteArray(
               "<SEARCHTYPE>n</SEARCHTYPE><SEARCHTEXT>red+apple</SEARCHTEXT><SEARCHOPERAND>p</SEARCHOPERAND>")
        << 6 << QStringList { "type=news", "fUsenetType=0", "fSearchFor=2", "word=red apple" };
    QTest::newRow("news FAQs, any words")
        << QByteArray(
               "<SEARCHTYPE>f</SEARCHTYPE><SEARCHTEXT>red</SEARCHTEXT><SEARCHOPERAND>o</SEARCHOPERAND>")
        << 6 << QStringList { "type=news", "fUsenetType=1", "fSearchFor=1", "word=red" };
    // Without an operand, the people restore leaves the address type alone, so fAddressType is
    // absent.
    QTest::newRow("people by e-mail: no operand, the address type stays as the form has it")
        << QByteArray("<SEARCHTYPE>p</SEARCHTYPE>\r\n<SEARCHLNAME>Smith</SEARCHLNAME>\r\n"
                      "<SEARCHFNAME>Ann</SEARCHFNAME>\r\n<SEARCHORG>Acme+Corp</SEARCHORG>")
        << 6 << QStringList { "type=people", "firstName=Ann", "LastName=Smith", "org=Acme Corp" };
    // An empty SEARCHFNAME still restores an empty first name, and the state " CA " is trimmed to
    // "CA".
    QTest::newRow("people by postal address: the city goes into the organisation field")
        << QByteArray("<SEARCHTYPE>p</SEARCHTYPE>\r\n<SEARCHOPERAND>s</SEARCHOPERAND>\r\n"
                      "<SEARCHLNAME>Smith</SEARCHLNAME>\r\n<SEARCHFNAME></SEARCHFNAME>\r\n"
                      "<SEARCHCITY>San+Jose</SEARCHCITY>\r\n<SEARCHSTATE> CA </SEARCHSTATE>")
        << 6
        << QStringList { "type=people", "fAddressType=1", "firstName=", "LastName=Smith", "org=San Jose",
               "state=CA" };
    QTest::newRow("people with any other operand is by e-mail")
        << QByteArray("<SEARCHTYPE>p</SEARCHTYPE><SEARCHOPERAND>o</SEARCHOPERAND>") << 6
        << QStringList { "type=people", "fAddressType=0" };
    QTest::newRow("people: searched words have no field of their own and go to the word field")
        << QByteArray("<SEARCHTYPE>p</SEARCHTYPE><SEARCHTEXT>Smith</SEARCHTEXT>") << 6
        << QStringList { "type=people", "word=Smith" };
    // Software without the zdsl operand still sets fSharewareType to 0. The platform name
    // MS-Windows95 maps to index 0.
    QTest::newRow("software, whole archive, windows 95")
        << QByteArray("<SEARCHTYPE>s</SEARCHTYPE><SEARCHTEXT>zip+tool</SEARCHTEXT>"
                      "<SEARCHPLATFORM>MS-Windows95</SEARCHPLATFORM>")
        << 6 << QStringList { "type=software", "fSharewareType=0", "fPlatform=0", "description=zip tool" };
    QTest::newRow("software, most popular titles, windows NT")
        << QByteArray("<SEARCHTYPE>s</SEARCHTYPE>\r\n<SEARCHTEXT>zip</SEARCHTEXT>\r\n"
                      "<SEARCHOPERAND>zdsl</SEARCHOPERAND>\r\n<SEARCHPLATFORM>MS-WindowsNT</SEARCHPLATFORM>")
        << 6 << QStringList { "type=software", "fSharewareType=1", "fPlatform=2", "description=zip" };
    QTest::newRow("software, any other operand is the whole archive")
        << QByteArray("<SEARCHTYPE>s</SEARCHTYPE><SEARCHOPERAND>a</SEARCHOPERAND>") << 6
        << QStringList { "type=software", "fSharewareType=0" };
    QTest::newRow("every platform by its name: macintosh")
        << QByteArray("<SEARCHTYPE>s</SEARCHTYPE><SEARCHPLATFORM>Macintosh</SEARCHPLATFORM>") << 6
        << QStringList { "type=software", "fSharewareType=0", "fPlatform=5" };
    // A platform name whose case differs matches nothing, so fPlatform is left unset.
    QTest::newRow("a platform name is compared exactly")
        << QByteArray("<SEARCHTYPE>s</SEARCHTYPE><SEARCHPLATFORM>macintosh</SEARCHPLATFORM>") << 6
        << QStringList { "type=software", "fSharewareType=0" };
    QTest::newRow("stocks") << QByteArray("<SEARCHTYPE>q</SEARCHTYPE><SEARCHTEXT>ACME</SEARCHTEXT>") << 6
                            << QStringList { "type=stocks", "tickerSymbol=ACME" };
    QTest::newRow("web, all words") << QByteArray(
        "<SEARCHTYPE>w</SEARCHTYPE><SEARCHTEXT>red+apple</SEARCHTEXT><SEARCHOPERAND>a</SEARCHOPERAND>")
                                    << 1 << QStringList { "type=web", "fSearchFor=0", "word=red apple" };
    QTest::newRow("web, an operand o is any words")
        << QByteArray("<SEARCHTYPE>w</SEARCHTYPE><SEARCHOPERAND>o</SEARCHOPERAND>") << 6
        << QStringList { "type=web", "fSearchFor=1" };
    QTest::newRow("web, an unknown operand changes nothing")
        << QByteArray("<SEARCHTYPE>w</SEARCHTYPE><SEARCHOPERAND>x</SEARCHOPERAND>") << 6
        << QStringList { "type=web" };
    QTest::newRow("product") << QByteArray("<SEARCHTYPE>pr</SEARCHTYPE><SEARCHTEXT>camera</SEARCHTEXT>") << 6
                             << QStringList { "type=product", "tickerSymbol=camera" };
    QTest::newRow("headlines") << QByteArray("<SEARCHTYPE>pc</SEARCHTYPE><SEARCHTEXT>snow</SEARCHTEXT>") << 6
                               << QStringList { "type=headlines", "tickerSymbol=snow" };
    // The header is read in order. The operand comes before the type, so no people rule applies
    // yet, and p is read as the exact-phrase matching letter instead.
    QTest::newRow("the people operand rule needs the type named first")
        << QByteArray("<SEARCHOPERAND>p</SEARCHOPERAND>\r\n<SEARCHTYPE>p</SEARCHTYPE>") << 6
        << QStringList { "type=people", "fSearchFor=2" };
    // Read before the type, zdsl is not a matching letter and sets nothing. The later software
    // type then sets fSharewareType to 0.
    QTest::newRow("the software operand rule needs the type named first")
        << QByteArray("<SEARCHOPERAND>zdsl</SEARCHOPERAND>\r\n<SEARCHTYPE>s</SEARCHTYPE>") << 6
        << QStringList { "type=software", "fSharewareType=0" };
    // The text comes before the type, so it goes to the field of the shown type, 5, which is the
    // ticker field, and not to the software description.
    QTest::newRow("words before the type go to the field of the type shown then")
        << QByteArray("<SEARCHTEXT>zip</SEARCHTEXT>\r\n<SEARCHTYPE>s</SEARCHTYPE>") << 5
        << QStringList { "type=software", "fSharewareType=0", "tickerSymbol=zip" };
    // Within a single line the type tag is read first, so the text goes to the software
    // description.
    QTest::newRow("on one line the type is read first, wherever it stands")
        << QByteArray("<SEARCHTEXT>zip</SEARCHTEXT><SEARCHTYPE>s</SEARCHTYPE>") << 6
        << QStringList { "type=software", "fSharewareType=0", "description=zip" };
    QTest::newRow("with no type at all the words go to the word field")
        << QByteArray("<SEARCHTEXT>red</SEARCHTEXT>") << -1 << QStringList { "word=red" };
    // A later SEARCHTYPE line replaces an earlier one, so the text goes to the stocks ticker
    // field.
    QTest::newRow("the last type named is the one restored")
        << QByteArray(
               "<SEARCHTYPE>w</SEARCHTYPE>\r\n<SEARCHTYPE>q</SEARCHTYPE>\r\n<SEARCHTEXT>ACME</SEARCHTEXT>")
        << 6 << QStringList { "type=stocks", "tickerSymbol=ACME" };
    QTest::newRow("title, actor and director are read and change nothing") << QByteArray(
        "<SEARCHTITLE>x</SEARCHTITLE><SEARCHACTOR>y</SEARCHACTOR><SEARCHDIRECTOR>z</SEARCHDIRECTOR>")
                                                                           << 6 << QStringList {};
}

void TestSearchRestore::restored()
{
    QFETCH(QByteArray, header);
    QFETCH(int, shown);
    QFETCH(QStringList, expected);

    // The header is followed by the <HR> line and a result heading, which makes the page parse
    // with Results status. The restore is then checked against the form type given by shown.
    const ResultsPage page
        = parseResultsPage(header + "\r\n<HR>\r\n<H1>A result</H1>\r\n", PageKind::SavedSearch, false);
    QCOMPARE(page.status, PageStatus::Results);
    QCOMPARE(described(restoredSearch(page, searchTypeAt(shown))), expected);
}

void TestSearchRestore::currentSearchRestoresNothing()
{
    // The current search's form already shows the search: its header is not read at all.
    const ResultsPage page
        = parseResultsPage("<SEARCHTYPE>q</SEARCHTYPE><SEARCHTEXT>ACME</SEARCHTEXT>\r\n<HR>\r\n",
            PageKind::CurrentSearch, false);
    // Equality with a default-constructed value shows that no type, option or text was set, even
    // though the header names stocks and ACME.
    QCOMPARE(restoredSearch(page, SearchType::Web), SearchParameters {});
}

// The test runs with a non-GUI application object, since parsing and restoring need no widgets.
QTEST_GUILESS_MAIN(TestSearchRestore)
#include "tst_search_restore.moc"
