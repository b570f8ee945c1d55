// Data paths written with "\" and either spelling of a folder find what is on disk.
#include "platform/paths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestPaths : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void realPath_data();
    void realPath();
    void exactSpellingPreferred();

private:
    QTemporaryDir m_dir;
};

// The tree is spelled in lower case, with one file in upper case, so that every row spelled
// differently has to be resolved against what is on disk.
void TestPaths::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(QDir(m_dir.path()).mkpath("searches/results"));
    QVERIFY(QDir(m_dir.path()).mkpath("channels"));
    // Opening for writing is enough to create the empty file; only its existence and its spelling
    // matter to the lookups.
    QFile f(m_dir.filePath("channels/MIRRORS.ini"));
    QVERIFY(f.open(QIODevice::WriteOnly));
}

void TestPaths::realPath_data()
{
    QTest::addColumn<QString>("relative");
    QTest::addColumn<QString>("expected");
    QTest::newRow("backslashes become slashes") << "\\searches\\results"
                                                << "/searches/results";
    QTest::newRow("existing folders found without case") << "\\Searches\\Results"
                                                         << "/searches/results";
    QTest::newRow("existing file found without case") << "\\Channels\\mirrors.ini"
                                                      << "/channels/MIRRORS.ini";
    // Components missing from disk keep the spelling they were given: "Searches" becomes
    // "searches" because that folder exists, while "My Search" and "Checks.tjc" stay as written.
    QTest::newRow("new components keep the given spelling") << "\\Searches\\My Search\\Checks.tjc"
                                                            << "/searches/My Search/Checks.tjc";
    QTest::newRow("mixed separators, doubled") << "\\Searches/results\\\\launch.url"
                                               << "/searches/results/launch.url";
    QTest::newRow("trailing separator kept") << "\\Searches\\"
                                             << "/searches/";
    // Nothing below the root matches, so "Delivery" is not lowered to anything and the whole tail
    // comes back as given, with slashes.
    QTest::newRow("nothing exists yet") << "\\Delivery\\User\\search.htm"
                                        << "/Delivery/User/search.htm";
}

void TestPaths::realPath()
{
    QFETCH(QString, relative);
    QFETCH(QString, expected);
    // The root is joined as passed and never rewritten, so the expected value is the root followed
    // by the row's suffix.
    QCOMPARE(platform::dataPath(m_dir.path(), relative), m_dir.path() + expected);
}

// Two folders differing only in case can coexist on a case-sensitive file system; the lookup must
// take the exact spelling before any case-insensitive match.
void TestPaths::exactSpellingPreferred()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath("Searches"));
    QVERIFY(QDir(dir.path()).mkpath("searches"));
    QCOMPARE(platform::realPath(dir.path() + "\\searches"), dir.path() + "/searches");
    QCOMPARE(platform::realPath(dir.path() + "\\Searches"), dir.path() + "/Searches");
    // An empty path gives an empty result rather than a root or the current folder.
    QCOMPARE(platform::realPath(QString()), QString());
}

QTEST_GUILESS_MAIN(TestPaths)
#include "tst_platform_paths.moc"
