// Software searches find the applications people mean: what a package is, what a search's words
// ask for, what this machine says about its packages, and the relevance table on an excerpt of
// Debian's lists (tests/data/server/debian, made by tools/make-package-excerpt.py).
#include "relevancetable.h"
#include "server/importers.h"
#include "server/localsoftware.h"
#include "server/packageclass.h"
#include "server/searchindex.h"
#include "server/searchquery.h"

#include <QTemporaryDir>
#include <QTest>

using namespace server;

namespace {

// Directory of the excerpt fixtures. TRAWLIX_TEST_DATA is a string literal joined to the rest at
// compile time, and the trailing slash lets callers append bare file names.
const QString kDebian = QStringLiteral(TRAWLIX_TEST_DATA "/server/debian/");

// Paths that readLocalSoftware reads from the fixture, in the order the LocalSoftwarePaths braces
// take them: the status file, the dpkg info directory, a list of desktop-entry directories and a
// list of metainfo directories.
LocalSoftwarePaths fixtureLocalSoftware()
{
    return { kDebian + QStringLiteral("status"), kDebian + QStringLiteral("dpkg-info"),
        { kDebian + QStringLiteral("applications") }, { kDebian + QStringLiteral("metainfo") } };
}

// Searches by title, one document at a time. The returned pointer points into docs, so docs must
// outlive it. The result is nullptr when no document has that title, so callers that dereference
// it directly depend on the name being in the excerpt.
const Document *findDocument(const QList<Document> &docs, const QString &title)
{
    for (const Document &d : docs)
        if (d.title == title)
            return &d;
    return nullptr;
}

// Keeps only the titles of an outcome, in result order, so a test can ask whether a name appears
// anywhere among the first results.
QStringList titlesOf(const SearchOutcome &o)
{
    QStringList t;
    for (const ResultRecord &r : o.results)
        t += r.title;
    return t;
}

// Builds a software search (type "s"). When popular is true it sets the operand "zdsl", which
// table_data names "best rated"; an empty operand searches the whole list. Every other SearchQuery
// field keeps its default.
SearchQuery softwareQuery(const QString &words, bool popular)
{
    SearchQuery q;
    q.type = "s";
    q.operand = popular ? "zdsl" : "";
    q.words = words;
    return q;
}

} // namespace

// The slots run in declaration order after initTestCase. initTestCase fills the members that
// localSoftwareInDocuments, table, plansAgree_data and plansAgree read, so none of them can run on
// its own without it.
class TestRelevance : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void roles_data();
    void roles();
    void askedRoles_data();
    void askedRoles();
    void nameKeys_data();
    void nameKeys();
    void localSoftware();
    void localSoftwareInDocuments();
    void table_data();
    void table();
    void plansAgree_data();
    void plansAgree();

private:
    // Owns the directory that holds the index database, so it must live as long as m_index, which
    // keeps a file inside it open.
    QTemporaryDir m_dir;
    // The excerpt as imported with this machine's fixture software merged in. It is kept so tests
    // can look at documents directly, not only through searches.
    ImportResult m_import;
    std::unique_ptr<SearchIndex> m_index;
    // Rows of the relevance table: the words to search for and the package names each search
    // should find.
    QList<RelevanceRow> m_rows;
};

void TestRelevance::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QString error;
    m_rows
        = readRelevanceTable(QStringLiteral(TRAWLIX_SOURCE_DIR "/tests/data/server/relevance.tsv"), &error);
    // Fewer than 25 rows means the table failed to load or was cut short, and error then carries
    // the reason from readRelevanceTable.
    QVERIFY2(m_rows.size() >= 25, qPrintable(error));
    const QString excerpt = kDebian + QStringLiteral("excerpt_Packages.xz");
    m_import = importSource(excerpt, readLocalSoftware(fixtureLocalSoftware()));
    QCOMPARE(m_import.error, QString());
    const QString db = m_dir.filePath(QStringLiteral("index.sqlite"));
    {
        // The writer lives only inside these braces, so it is closed before the same file is
        // reopened read-only below.
        auto writer = SearchIndex::open(db, SearchIndex::Mode::ReadWrite, &error);
        QVERIFY2(writer, qPrintable(error));
        // Stores the imported documents under the excerpt's path and the kind that importSource
        // reported.
        QVERIFY2(writer->replaceSource(excerpt, m_import.kind, m_import.docs, {}, &error), qPrintable(error));
    }
    m_index = SearchIndex::open(db, SearchIndex::Mode::ReadOnly, &error);
    QVERIFY2(m_index, qPrintable(error));
    // Every package the table names is in the excerpt: a misspelt name would never be found.
    for (const RelevanceRow &row : std::as_const(m_rows))
        for (const QString &name : row.wanted)
            QVERIFY2(findDocument(m_import.docs, name), qPrintable(name));
}

void TestRelevance::roles_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<QByteArray>("tags");
    QTest::addColumn<QByteArray>("summary");
    QTest::addColumn<int>("role");
    const auto row
        = [](const char *name, const char *section, const char *tags, const char *summary, PackageRole r) {
              QTest::newRow(name) << QByteArray(name) << QByteArray(section) << QByteArray(tags)
                                  << QByteArray(summary) << int(r);
          };
    row("evince", "gnome", "interface::x11, role::program, uitoolkit::gtk",
        "Document (PostScript, PDF) viewer", PackageRole::Application);
    row("kolourpaint", "graphics", "uitoolkit::qt", "simple image editor and drawing application",
        PackageRole::Application);
    row("zathura", "graphics", "", "document viewer", PackageRole::Program);
    row("htop", "utils", "interface::text-mode, role::program", "interactive processes viewer",
        PackageRole::Program);
    row("libpng16-16", "libs", "role::shared-lib", "PNG library - runtime (version 1.6)",
        PackageRole::Library);
    row("libpng-dev", "libdevel", "role::devel-lib", "PNG library - development (version 1.6)",
        PackageRole::Development);
    row("libreoffice-calc", "editors", "interface::x11", "office productivity suite -- spreadsheet",
        PackageRole::Application);
    row("gimp-help-de", "doc", "", "Documentation for the GIMP (German)", PackageRole::Documentation);
    row("firefox-esr-l10n-de", "localization", "", "German language package for Firefox ESR",
        PackageRole::Translation);
    row("libjs-pdf", "javascript", "", "Portable Document Format (PDF) viewer built with HTML5",
        PackageRole::Binding);
    row("python3-requests", "python", "", "elegant and simple HTTP library for Python3",
        PackageRole::Binding);
    row("claws-mail-pdf-viewer", "mail", "interface::x11, role::plugin, role::program",
        "PDF and PostScript attachment viewer for Claws Mail", PackageRole::Plugin);
    row("webext-keepassxc-browser", "web", "", "Web browser extension to organize web site credentials",
        PackageRole::Plugin);
    row("epiphany-browser-data", "gnome", "", "Data files for the GNOME web browser", PackageRole::Data);
    row("pdf.js-common", "web", "", "Portable Document Format (PDF) viewer - common files",
        PackageRole::Common);
    row("libreoffice-gtk3", "gnome", "", "office productivity suite -- GTK+ 3 integration",
        PackageRole::Common);
    row("xul-ext-treestyletab", "web", "", "Show browser tabs like a tree - transitional package",
        PackageRole::Transitional);
    row("vim-dbg", "debug", "", "debugging symbols", PackageRole::Debug);
    row("task-unknown", "", "", "something", PackageRole::Unknown);
}

void TestRelevance::roles()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, section);
    QFETCH(QByteArray, tags);
    QFETCH(QByteArray, summary);
    QFETCH(int, role);
    // Without a fifth field the package is judged only by its name, section, tags and summary, and
    // the result must equal the row's role exactly.
    QCOMPARE(int(classifyPackage({ name, section, tags, summary })), role);
    // A desktop entry makes a package an application, unless its name or section says it is
    // headers, documentation, translations, debugging symbols or an empty transitional package.
    const PackageRole r = PackageRole(role);
    // For example, libpng16-16 (Library) must turn into Application once it has a desktop entry,
    // while vim-dbg must stay Debug and libpng-dev must stay Development.
    const bool stays = r == PackageRole::Debug || r == PackageRole::Development
        || r == PackageRole::Documentation || r == PackageRole::Translation || r == PackageRole::Transitional;
    QCOMPARE(classifyPackage({ name, section, tags, summary, true }), stays ? r : PackageRole::Application);
}

void TestRelevance::askedRoles_data()
{
    QTest::addColumn<QString>("words");
    QTest::addColumn<uint>("asked");
    // A library search is expected to ask for both runtime libraries and their headers, so the
    // "libpng" row and the "libpng-dev" row share this two-bit mask.
    const uint lib = roleBit(PackageRole::Library) | roleBit(PackageRole::Development);
    // An ordinary application search asks for no particular role, so its mask is 0.
    QTest::newRow("an application") << "pdf viewer" << 0u;
    QTest::newRow("a library by name") << "libpng" << lib;
    QTest::newRow("headers") << "libpng-dev" << lib;
    QTest::newRow("a plugin") << "gimp plugin" << uint(roleBit(PackageRole::Plugin));
    QTest::newRow("a language") << "python3 requests" << uint(roleBit(PackageRole::Binding));
    QTest::newRow("a module by name") << "python3-requests" << uint(roleBit(PackageRole::Binding));
    QTest::newRow("documentation") << "GIMP Manual" << uint(roleBit(PackageRole::Documentation));
}

void TestRelevance::askedRoles()
{
    QFETCH(QString, words);
    QFETCH(uint, asked);
    // The words pass through searchTerms first, so askedRoles sees the same split terms a real
    // search produces.
    QCOMPARE(uint(server::askedRoles(searchTerms(words))), asked);
}

void TestRelevance::nameKeys_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("key");
    // Each row pairs a package name with its expected key. Soname digits and a -dev suffix fall
    // away, so a runtime library and its headers share "libpng". Names that do not start with
    // "lib" keep their full form, and case is folded.
    QTest::newRow("runtime library") << "libpng16-16"
                                     << "libpng";
    QTest::newRow("its headers") << "libpng-dev"
                                 << "libpng";
    QTest::newRow("soname with dots") << "libgtk-3-0"
                                      << "libgtk";
    QTest::newRow("a module") << "python3-requests"
                              << "python3-requests";
    QTest::newRow("a program") << "gimp"
                               << "gimp";
    QTest::newRow("digits first") << "0ad"
                                  << "0ad";
    QTest::newRow("case") << "LibPNG"
                          << "libpng";
}

void TestRelevance::nameKeys()
{
    QFETCH(QString, name);
    QFETCH(QString, key);
    QCOMPARE(packageNameKey(name), key);
    // Turning hyphens into spaces gives the words a user would type, and the key built from those
    // terms must match the package's key. For example, "libpng16 16" must give "libpng", and
    // "python3 requests" must give back "python3-requests".
    QCOMPARE(queryNameKey(searchTerms(QString(name).replace(QLatin1Char('-'), QLatin1Char(' ')))), key);
}

void TestRelevance::localSoftware()
{
    const LocalSoftware local = readLocalSoftware(fixtureLocalSoftware());
    QCOMPARE(local.installed, (QSet<QByteArray> { "gimp", "qpdfview" })); // evince: only its settings remain
    QCOMPARE(local.applications.size(), 3); // the hidden entry is no application
    const DesktopApplication qpdfview = local.applications.value("qpdfview");
    QVERIFY(qpdfview.graphical);
    // The English phrase from qpdfview's desktop entry is collected, and its German translation is
    // not.
    QVERIFY2(qpdfview.words.contains(QLatin1String("PDF viewer")), qPrintable(qpdfview.words));
    QVERIFY2(!qpdfview.words.contains(QLatin1String("Betrachter")), qPrintable(qpdfview.words));
    const DesktopApplication vim = local.applications.value("vim-common");
    QVERIFY(!vim.graphical); // runs in a terminal
    QVERIFY2(vim.words.contains(QLatin1String("Text Editor")), qPrintable(vim.words));
    const DesktopApplication paint = local.applications.value("kolourpaint");
    QVERIFY(paint.graphical);
    // Several English phrases from the kolourpaint fixture must all be present in words, while the
    // German "Malprogramm" and the word "description" must be absent.
    QVERIFY2(paint.words.contains(QLatin1String("Paint Program"))
            && paint.words.contains(QLatin1String("sketch"))
            && paint.words.contains(QLatin1String("Raster Graphics"))
            && !paint.words.contains(QLatin1String("Malprogramm"))
            && !paint.words.contains(QLatin1String("description")),
        qPrintable(paint.words));
    // Nothing to read is no error.
    const LocalSoftware none = readLocalSoftware({ m_dir.filePath(QStringLiteral("no-status")),
        m_dir.filePath(QStringLiteral("no-info")), { m_dir.filePath(QStringLiteral("no-apps")) }, {} });
    // Paths that do not exist give empty sets instead of a failure.
    QVERIFY(none.installed.isEmpty() && none.applications.isEmpty());
}

void TestRelevance::localSoftwareInDocuments()
{
    // Uses m_import from initTestCase, which was built with the fixture's local software.
    const Document *qpdfview = findDocument(m_import.docs, QStringLiteral("qpdfview"));
    QVERIFY(qpdfview);
    QCOMPARE(qpdfview->role, PackageRole::Application);
    QVERIFY(qpdfview->keywords.contains(QLatin1String("PDF viewer")));
    // An entry of "vim-common" tells about "vim".
    const Document *vim = findDocument(m_import.docs, QStringLiteral("vim"));
    QVERIFY(vim);
    // vim keeps the role Program; the entry from vim-common only adds words such as "Text Editor"
    // to its keywords.
    QCOMPARE(vim->role, PackageRole::Program);
    QVERIFY(vim->keywords.contains(QLatin1String("Text Editor")));
    // Installed packages say so; one removed with its settings kept does not.
    const Document *gimp = findDocument(m_import.docs, QStringLiteral("gimp"));
    QVERIFY(gimp);
    // An installed package gets ", installed" appended after its section at the end of its
    // description.
    QVERIFY2(gimp->description.endsWith(QLatin1String(", section graphics, installed")),
        qPrintable(gimp->description));
    QVERIFY(!findDocument(m_import.docs, QStringLiteral("evince"))
                 ->description.contains(QLatin1String("installed")));

    // Its desktop entry lets "pdf viewer" find qpdfview, whose package says only "tabbed document viewer".
    QVERIFY(titlesOf(m_index->search(softwareQuery(QStringLiteral("pdf viewer"), false), 50))
                .contains(QStringLiteral("qpdfview")));
    // Importing the same excerpt without local software gives the baseline. Here qpdfview has no
    // "PDF" keyword and gimp no installed mark, so the additions checked above come from
    // readLocalSoftware alone.
    const ImportResult bare = importSource(kDebian + QStringLiteral("excerpt_Packages.xz"));
    QVERIFY(!findDocument(bare.docs, QStringLiteral("qpdfview"))->keywords.contains(QLatin1String("PDF")));
    QVERIFY(
        !findDocument(bare.docs, QStringLiteral("gimp"))->description.contains(QLatin1String("installed")));
}

void TestRelevance::table_data()
{
    QTest::addColumn<bool>("popular");
    // The whole table is measured twice: once over every package and once with the best-rated
    // operand.
    QTest::newRow("all") << false;
    QTest::newRow("best rated") << true;
}

void TestRelevance::table()
{
    QFETCH(bool, popular);
    // measureRelevance runs each row's words through this lambda, which searches the shared index
    // and keeps up to 50 results.
    const RelevanceFigures f = measureRelevance(m_rows,
        [&](const QString &words) { return m_index->search(softwareQuery(words, popular), 50).results; });
    // The summary and each miss are logged before the check, so a failing run shows which searches
    // went wrong.
    qInfo("%s", qPrintable(f.summary()));
    for (const QString &miss : f.misses)
        qInfo("  %s", qPrintable(miss));
    // Only f.goalsMet() decides the outcome; logged misses alone do not fail the test.
    QVERIFY2(f.goalsMet(), qPrintable(f.summary()));
}

void TestRelevance::plansAgree_data()
{
    QTest::addColumn<QString>("words");
    QTest::addColumn<bool>("popular");
    // Reads m_rows, which initTestCase has already filled when the data function runs. Each table
    // row gives two data rows, one without and one with the best-rated operand.
    for (const RelevanceRow &row : std::as_const(m_rows)) {
        QTest::addRow("%s, all", qPrintable(row.words)) << row.words << false;
        QTest::addRow("%s, best rated", qPrintable(row.words)) << row.words << true;
    }
}

void TestRelevance::plansAgree()
{
    QFETCH(QString, words);
    QFETCH(bool, popular);
    // Switches the shared index to the given plan and returns the search's outcome as lines, so
    // the two plans can be compared as whole text.
    auto list = [&](SearchIndex::Plan plan) {
        m_index->setPlan(plan);
        return outcomeLines(m_index->search(softwareQuery(words, popular), 50));
    };
    const QStringList exhaustive = list(SearchIndex::Plan::Exhaustive);
    const QStringList ranked = list(SearchIndex::Plan::Ranked);
    m_index->setPlan(SearchIndex::Plan::Ranked);
    // For every table row, the Ranked plan must produce the same lines, in the same order, as the
    // Exhaustive one.
    QCOMPARE(ranked, exhaustive);
}

// Creates a QCoreApplication and runs the slots without a GUI.
QTEST_GUILESS_MAIN(TestRelevance)
#include "tst_relevance.moc"
