// The page writer, read back with the gadget's parser; the house advertisement GIFs.
#include "gadgetparser.h"

#include "server/gifwriter.h"
#include "server/houseads.h"
#include "server/resultspage.h"
#include "server/searchservice.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QRandomGenerator>
#include <QTest>
#include <QUrl>

using namespace server;

class TestPage : public QObject
{
    Q_OBJECT

private slots:
    void resultsPage();
    void statusPages_data();
    void statusPages();
    void headerRestoresTheForm_data();
    void headerRestoresTheForm();
    void outsideTextCannotBreakThePage();
    void unsafeLinksAreDropped();
    void quickPathsWriteWhatQUrlWrites_data();
    void quickPathsWriteWhatQUrlWrites();
    void randomTextAndLinks();
    void gifRoundTrip_data();
    void gifRoundTrip();
    void houseAdsAreGifs();
};

namespace {

server::PageContent samplePage()
{
    server::PageContent p;
    // The header comes from a decoded words query "red apple" with operand "o"; the page gains an
    // ad row first, so the two results become three rows.
    p.header = searchPageHeader(decodeSearchQuery("t=w&s=red+apple&o=o").query);
    p.adImageUrl = QStringLiteral("http://127.0.0.1:8479/wp-bin/ads/trawlix-1.gif");
    p.adLinkUrl = QStringLiteral("http://127.0.0.1:8479/wp-bin/");
    p.engineName = QStringLiteral("Trawlix local index");
    p.engineUrl = QStringLiteral("http://127.0.0.1:8479/wp-bin/");
    p.results = {
        {QStringLiteral("Red apples"), {QStringLiteral("Orchard news."), QStringLiteral("Second paragraph.")},
         QStringLiteral("https://apples.example.org/red")},
        {QStringLiteral("Apple pie"), {}, QStringLiteral("https://pie.example.org/")},
    };
    return p;
}

// What a link and a text were written as before the writer learnt to skip parsing plain ones:
// QUrl for every link, a character-by-character copy for every text.
QByteArray parsedUrl(const QString &url)
{
    const QUrl u(url.trimmed(), QUrl::TolerantMode);
    const QString scheme = u.scheme().toLower();
    if (!u.isValid() || !QStringList{"http", "https", "ftp", "mailto"}.contains(scheme)
        || (scheme != QLatin1String("mailto") && u.host().isEmpty()))
        return {};
    QByteArray e = u.toEncoded(QUrl::FullyEncoded);
    e.replace('"', "%22").replace('<', "%3C").replace('>', "%3E").replace(' ', "%20");
    return e;
}

QByteArray copiedText(const QString &text)
{
    QString s;
    for (const QChar c : text) {
        // Control characters, DEL and U+2028/U+2029 become spaces and '<' becomes U+2039 before
        // trimming, so "tab\there" gives "tab here" and "   " gives an empty text.
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c.unicode() == 0x2028 || c.unicode() == 0x2029)
            s += QLatin1Char(' ');
        else
            s += c == QLatin1Char('<') ? QChar(0x2039) : c;
    }
    return s.trimmed().toUtf8();
}

} // namespace

void TestPage::resultsPage()
{
    const QByteArray bytes = writeResultsPage(samplePage());
    // The page must open with the search type line ended by CR LF.
    QVERIFY(bytes.startsWith("<SEARCHTYPE>w</SEARCHTYPE>\r\n"));
    const GadgetPage page = gadgetParse(bytes);
    QCOMPARE(page.status, ::PageStatus::Results);
    QCOMPARE(page.failure, QString());
    // Row 0 is the ad, whose link is adLinkUrl; rows 1 and 2 are the two results.
    QCOMPARE(page.rows.size(), 3);
    QCOMPARE(page.adRow, 0);
    QCOMPARE(page.adUrl, QByteArray("http://127.0.0.1:8479/wp-bin/ads/trawlix-1.gif"));
    QCOMPARE(page.rows.at(0).link, QByteArray("http://127.0.0.1:8479/wp-bin/"));
    QCOMPARE(page.engineLabel, QByteArray("Trawlix local index"));
    QCOMPARE(page.engineLink, QByteArray("http://127.0.0.1:8479/wp-bin/"));
    // A result's title and paragraphs share one row, joined by '\r'.
    QCOMPARE(page.rows.at(1).text, QByteArray("Red apples\rOrchard news.\rSecond paragraph."));
    QCOMPARE(page.rows.at(1).link, QByteArray("https://apples.example.org/red"));
    QCOMPARE(page.rows.at(2).text, QByteArray("Apple pie"));
    // The header lists the decoded form fields in this order: type, text, operand.
    QCOMPARE(gadgetHeader(page), (QStringList{"SEARCHTYPE=w", "SEARCHTEXT=red apple", "SEARCHOPERAND=o"}));
}

void TestPage::statusPages_data()
{
    // Status columns are ints because the writer's server::PageStatus and the parser's
    // ::PageStatus are different types.
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("parsedStatus");
    QTest::addColumn<QByteArray>("message");
    QTest::newRow("nothing matches") << int(server::PageStatus::Nothing) << int(::PageStatus::Nothing) << QByteArray();
    QTest::newRow("malformed query") << int(server::PageStatus::Error) << int(::PageStatus::Error)
                                     << QByteArray("A last name is required.");
    QTest::newRow("engine unreachable") << int(server::PageStatus::Unreachable) << int(::PageStatus::Unreachable)
                                        << QByteArray("The search engine did not answer in time.");
}

void TestPage::statusPages()
{
    QFETCH(int, status);
    QFETCH(int, parsedStatus);
    QFETCH(QByteArray, message);
    server::PageContent p = samplePage();
    p.status = server::PageStatus(status);
    p.message = QString::fromUtf8(message);
    // Only the "nothing matches" page is given no results; the other two keep the sample's
    // results.
    if (p.status == server::PageStatus::Nothing)
        p.results.clear();
    const GadgetPage page = gadgetParse(writeResultsPage(p));
    QCOMPARE(int(page.status), parsedStatus);
    QCOMPARE(page.message, message);
    QCOMPARE(page.failure, QString());
    // None of the status pages shows any result titles, even the two that were given results.
    QCOMPARE(gadgetTitles(page), QStringList());
}

void TestPage::headerRestoresTheForm_data()
{
    QTest::addColumn<QByteArray>("query");
    QTest::addColumn<QStringList>("header");
    // Each row pairs a query with the header lines it must give back: "t=y" is written as type
    // "Y", an empty first name still appears as "SEARCHFNAME=", and '<' in the text comes back as
    // U+2039.
    QTest::newRow("people, e-mail") << QByteArray("t=p&pl=Smith&pf=Ann&po=Gazette")
                                    << QStringList{"SEARCHTYPE=p", "SEARCHLNAME=Smith", "SEARCHFNAME=Ann",
                                                   "SEARCHORG=Gazette"};
    QTest::newRow("people, postal") << QByteArray("t=p&o=s&pl=Smith&pf=&pc=San+Jose&ps=CA")
                                    << QStringList{"SEARCHTYPE=p", "SEARCHOPERAND=s", "SEARCHLNAME=Smith",
                                                   "SEARCHFNAME=", "SEARCHCITY=San Jose", "SEARCHSTATE=CA"};
    QTest::newRow("software, popular, platform")
        << QByteArray("t=s&o=zdsl&sp=MS-WindowsNT&s=zip+tool")
        << QStringList{"SEARCHTYPE=s", "SEARCHTEXT=zip tool", "SEARCHOPERAND=zdsl", "SEARCHPLATFORM=MS-WindowsNT"};
    QTest::newRow("kids uses the upper-case letter") << QByteArray("t=y&s=dinosaurs")
                                                     << QStringList{"SEARCHTYPE=Y", "SEARCHTEXT=dinosaurs"};
    QTest::newRow("news FAQs") << QByteArray("t=f&o=p&s=tide+tables")
                               << QStringList{"SEARCHTYPE=f", "SEARCHTEXT=tide tables", "SEARCHOPERAND=p"};
    QTest::newRow("words with markup") << QByteArray("t=w&s=%3CHR%3E+a%3Cb&o=a")
                                       << QStringList{"SEARCHTYPE=w", "SEARCHTEXT=\u2039HR> a\u2039b",
                                                      "SEARCHOPERAND=a"};
}

void TestPage::headerRestoresTheForm()
{
    QFETCH(QByteArray, query);
    QFETCH(QStringList, header);
    const DecodedQuery d = decodeSearchQuery(query);
    QCOMPARE(d.error, QString());
    // No results are passed, so every one of these pages is a "nothing matches" page carrying only
    // the header.
    const QByteArray bytes = writeResultsPage(buildResultsPage(d, {}, QStringLiteral("http://127.0.0.1:8479/wp-bin"),
                                                               "trawlix-1.gif", QStringLiteral("engine"),
                                                               QStringLiteral("http://127.0.0.1:8479/wp-bin/")));
    const GadgetPage page = gadgetParse(bytes);
    QCOMPARE(page.failure, QString());
    QCOMPARE(page.status, ::PageStatus::Nothing);
    QCOMPARE(gadgetHeader(page), header);
}

void TestPage::outsideTextCannotBreakThePage()
{
    server::PageContent p = samplePage();
    // Holds CR LF, lone CR, tab, markup-like text, a paragraph of spaces only, and a link with
    // quotes and angle brackets.
    p.results = {{QStringLiteral("Title <HR> with\r\nnew lines <ER>boom"),
                  {QStringLiteral("<NO> para\rgraph </P>"), QStringLiteral("   "), QStringLiteral("tab\there")},
                  QStringLiteral("https://x.example.org/a\"><IMG SRC=\"http://evil/")}};
    const GadgetPage page = gadgetParse(writeResultsPage(p));
    QCOMPARE(page.status, ::PageStatus::Results);
    QCOMPARE(page.failure, QString());
    QCOMPARE(page.rows.size(), 2);
    QCOMPARE(QString::fromUtf8(page.rows.at(1).text),
             QStringLiteral("Title \u2039HR> with  new lines \u2039ER>boom\r\u2039NO> para graph \u2039/P>\rtab here"));
    // Quotes, angle brackets and the space are percent-encoded, so the whole string stays inside
    // one link.
    QCOMPARE(page.rows.at(1).link, QByteArray("https://x.example.org/a%22%3E%3CIMG%20SRC=%22http://evil/"));
    QCOMPARE(page.adUrl, QByteArray("http://127.0.0.1:8479/wp-bin/ads/trawlix-1.gif"));
}

void TestPage::unsafeLinksAreDropped()
{
    // javascript and file links and an http link without a host give nothing; mailto is kept
    // though it has no host.
    QCOMPARE(pageUrl(QStringLiteral("javascript:alert(1)")), QByteArray());
    QCOMPARE(pageUrl(QStringLiteral("file:///etc/passwd")), QByteArray());
    QCOMPARE(pageUrl(QStringLiteral("http:///nohost")), QByteArray());
    QCOMPARE(pageUrl(QStringLiteral("mailto:ann@example.org")), QByteArray("mailto:ann@example.org"));
    QCOMPARE(pageUrl(QStringLiteral("https://example.org/a b")), QByteArray("https://example.org/a%20b"));

    server::PageContent p = samplePage();
    p.results = {{QStringLiteral("No link"), {}, QStringLiteral("javascript:alert(1)")}};
    const GadgetPage page = gadgetParse(writeResultsPage(p));
    // A record whose link is dropped still gets its row, with its text and an empty link.
    QCOMPARE(page.rows.size(), 2);
    QCOMPARE(page.rows.at(1).text, QByteArray("No link"));
    QCOMPARE(page.rows.at(1).link, QByteArray());
}

void TestPage::quickPathsWriteWhatQUrlWrites_data()
{
    QTest::addColumn<QString>("url");
    // Plain links (written without parsing) and near misses that must still go through QUrl.
    for (const char *url :
         {"https://www.python.org/", "http://127.0.0.1:8479/wp-bin/ads/trawlix-1.gif", "ftp://ftp.example.org/pub/x;type=i",
          "http://a.b", "http://host?q=1&r=(2)", "http://h/./a/../b//c", "https://example.org:443/x?y=@:!$'*+,;=~",
          "http://Example.org/", "HTTP://example.org/", "http://127.1/", "http://1.2.3/x", "http://0x7f.0.0.1/",
          "http://12345/", "http://010.0.0.1/", "http://256.1.1.1/", "http://1.2.3.4.5/", "http://a.0x1/",
          "http://a..b/", "http://-a.org/", "http://a-.org/", "http://.a/", "http://a.b./", "http://a_b.org/",
          "http://xn--abc.de/", "http://xn--bcher-kva.de/", "http://b\u00fccher.de/", "http://a.org:0/",
          "http://a.org:080/", "http://a.org:65536/", "http://a.org:/", "http://a.org:x/", "http://user@a.org/",
          "http://a.org/%41%zz", "http://a.org/a#b#c", "http://a.org/\"<>", "http://a.org/a b", "http://a.org/{|}^`\\",
          "http://a.org/caf\u00e9", " http://a.org/ ", "http:///x", "http://", "https:/a.org", "mailto:ann@example.org",
          "javascript:alert(1)", "http://aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.org/"})
        QTest::newRow(url) << QString::fromUtf8(url);
}

void TestPage::quickPathsWriteWhatQUrlWrites()
{
    QFETCH(QString, url);
    // The writer's url must match the reference form byte for byte, including an empty result for
    // a dropped link.
    QCOMPARE(pageUrl(url), parsedUrl(url));
}

// Random links and texts from the characters around the quick paths' edges, against the parsed
// and copied forms.
void TestPage::randomTextAndLinks()
{
    // Holds the characters the text and url rules treat specially: quotes, angle brackets, '%',
    // whitespace, control characters and non-ASCII letters.
    const QString alphabet = QStringLiteral("abcXYZ019.-_:/?#%@!'()*+,;=~\"<> \t\r\u00e9\u2028\u200b");
    const QStringList prefixes = {"http://", "https://", "ftp://", "HTTP://", "mailto:", ""};
    // A fixed seed makes every run draw the same cases, so a failure can be repeated.
    QRandomGenerator rng(20261214);
    const auto randomText = [&](int length, const QString &from) {
        QString s;
        for (int i = 0; i < length; ++i)
            s += from.at(rng.bounded(int(from.size())));
        return s;
    };
    for (int i = 0; i < 20000; ++i) {
        // A url is a prefix (or none), up to 11 host-like characters, sometimes a colon and up to
        // 6 digits as a port, then up to 15 characters from the alphabet.
        QString url = prefixes.at(rng.bounded(int(prefixes.size()))) + randomText(rng.bounded(0, 12), "ab019.-X_");
        if (rng.bounded(4) == 0)
            url += ':' + randomText(rng.bounded(0, 7), "0123456789");
        url += randomText(rng.bounded(0, 16), alphabet);
        QCOMPARE(pageUrl(url), parsedUrl(url));
        const QString text = randomText(rng.bounded(0, 16), alphabet);
        // The writer's text must match the character-by-character copy for the same text.
        QCOMPARE(pageText(text), copiedText(text));
    }

    // Whole pages of such records, read back as the gadget reads them.
    for (int i = 0; i < 300; ++i) {
        server::PageContent p = samplePage();
        p.results.clear();
        QList<QByteArray> texts;
        QList<QByteArray> links;
        for (int r = 0; r < 3; ++r) {
            ResultRecord record{randomText(rng.bounded(0, 12), alphabet), {},
                                "http://" + randomText(rng.bounded(0, 12), alphabet)};
            // The expected row text follows the page rule: the copied title, else the copied url,
            // else "(untitled)", then each paragraph that is not empty after copying, added after
            // '\r'.
            QByteArray text = copiedText(record.title);
            if (text.isEmpty())
                text = copiedText(record.url);
            if (text.isEmpty())
                text = "(untitled)";
            for (int n = rng.bounded(3); n > 0; --n) {
                record.paragraphs += randomText(rng.bounded(0, 12), alphabet);
                if (!copiedText(record.paragraphs.last()).isEmpty())
                    text += '\r' + copiedText(record.paragraphs.last());
            }
            p.results += record;
            texts += text;
            // The expected link is the reference form, which is empty when the random url is
            // dropped.
            links += parsedUrl(record.url);
        }
        const GadgetPage page = gadgetParse(writeResultsPage(p));
        // One ad row plus the three records.
        QCOMPARE(page.rows.size(), 4);
        for (int r = 0; r < 3; ++r) {
            QCOMPARE(page.rows.at(r + 1).text, texts.at(r));
            QCOMPARE(page.rows.at(r + 1).link, links.at(r));
        }
    }
}

void TestPage::gifRoundTrip_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("colours");
    QTest::addColumn<bool>("noise");
    // Small, large and noisy images with palettes of different sizes, including sizes that are not
    // powers of two.
    QTest::newRow("one pixel, two colours") << 1 << 1 << 2 << false;
    QTest::newRow("flat area") << 100 << 40 << 4 << false;
    // Noise fills the code table several times over, so the encoder must start it again.
    QTest::newRow("noise, 256 colours") << 300 << 200 << 256 << true;
    QTest::newRow("noise, 5 colours (table padded to 8)") << 257 << 33 << 5 << true;
}

void TestPage::gifRoundTrip()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, colours);
    QFETCH(bool, noise);
    QList<quint32> palette;
    for (int i = 0; i < colours; ++i)
        palette += quint32((i * 0x010305 * 7) & 0xffffff);
    QByteArray pixels(width * height, 0);
    QRandomGenerator rng(42);
    for (int i = 0; i < pixels.size(); ++i)
        pixels[i] = char(noise ? rng.bounded(colours) : (i / width / 10) % colours);

    const QByteArray gif = encodeGif(width, height, palette, pixels);
    QVERIFY(gif.startsWith("GIF89a"));
    QBuffer buf;
    buf.setData(gif);
    QImageReader reader(&buf, "gif");
    const QImage img = reader.read();
    // The image is decoded with Qt's own GIF reader, and its error text is shown if it fails.
    QVERIFY2(!img.isNull(), qPrintable(reader.errorString()));
    QCOMPARE(img.size(), QSize(width, height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            QCOMPARE(img.pixel(x, y) & 0xffffff, palette.at(quint8(pixels.at(y * width + x))));
}

void TestPage::houseAdsAreGifs()
{
    // There must be at least two ads, each named *.gif, loadable as GIF and 400 by 60 pixels.
    QVERIFY(houseAds().size() >= 2);
    for (const AdArt &ad : houseAds()) {
        QVERIFY(ad.name.endsWith(".gif"));
        QImage img;
        QVERIFY2(img.loadFromData(ad.gif, "GIF"), ad.name.constData());
        QCOMPARE(img.size(), QSize(400, 60));
    }
    QVERIFY(encodeGif(2, 2, {0}, QByteArray(4, 1)).isEmpty()); // index outside the palette
    // Three pixels for a 2 by 2 image also give an empty result.
    QVERIFY(encodeGif(2, 2, {0, 1}, QByteArray(3, 0)).isEmpty());
}

QTEST_GUILESS_MAIN(TestPage)
#include "tst_page.moc"
