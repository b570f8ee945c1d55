// The check file and the cache-site file, byte for byte.
#include "saved/cachesite.h"
#include "saved/checkfile.h"
#include "tests/support/diskfaults.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    // A failed open gives "<missing>", so a comparison shows the file is absent rather than
    // matching an empty file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

} // namespace

class TestSavedFiles : public QObject
{
    Q_OBJECT

private slots:
    void checkFileBytes();
    void checkFileRoundTrip();
    void fullDiskKeepsTheOldFile();
    void cacheSite_data();
    void cacheSite();
    void cacheSiteFailures();
};

// Each row is written as one 4-byte little-endian signed integer in row order, with no header or
// trailer.
void TestSavedFiles::checkFileBytes()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("checks.tjc");
    // Seven rows, rows 1 and 4 checked.
    QVERIFY(writeCheckFile(path, { 0, 1, 0, 0, 1, 0, 0 }));
    QCOMPARE(readAll(path),
        QByteArray::fromHex("00000000"
                            "01000000"
                            "00000000"
                            "00000000"
                            "01000000"
                            "00000000"
                            "00000000"));

    // Rewriting a shorter grid leaves no records of the longer one behind.
    QVERIFY(writeCheckFile(path, { -1, 258 }));
    // -1 is written as ffffffff and 258, which is 0x102, as 02 01 00 00; the file ends after these
    // 8 bytes.
    QCOMPARE(readAll(path),
        QByteArray::fromHex("ffffffff"
                            "02010000"));

    // An empty grid writes nothing, not even an empty file.
    const QString none = dir.filePath("none.tjc");
    // An empty grid returns true yet creates no file.
    QVERIFY(writeCheckFile(none, {}));
    QVERIFY(!QFileInfo::exists(none));
}

void TestSavedFiles::checkFileRoundTrip()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("checks.tjc");
    QVERIFY(writeCheckFile(path, { 1, 0, 1 }));
    // The second argument is how many rows to read; the result never holds more values than the
    // file has records.
    QCOMPARE(readCheckFile(path, 3), (QList<qint32> { 1, 0, 1 }));
    QCOMPARE(readCheckFile(path, 2), (QList<qint32> { 1, 0 }));
    // A grid longer than the file: the rows beyond it keep their own flags.
    QCOMPARE(readCheckFile(path, 5), (QList<qint32> { 1, 0, 1 }));
    QCOMPARE(readCheckFile(path, 0), QList<qint32> {});

    // Appends 2 bytes, half a record, to the three stored ones.
    QFile torn(path);
    QVERIFY(torn.open(QIODevice::Append));
    torn.write("\x01\x00", 2);
    torn.close();
    // The partial fourth record is dropped and the three whole ones are still read.
    QCOMPARE(readCheckFile(path, 5), (QList<qint32> { 1, 0, 1 }));

    // A missing file gives std::nullopt, not an empty list, so a caller can tell it apart from a
    // grid of zero rows.
    QCOMPARE(readCheckFile(dir.filePath("missing.tjc"), 3), std::nullopt);
    // Writing fails when the folder does not exist.
    QVERIFY(!writeCheckFile(dir.filePath("no/such/folder/checks.tjc"), { 1 }));
}

void TestSavedFiles::fullDiskKeepsTheOldFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("checks.tjc");
    QVERIFY(writeCheckFile(path, { 1, 0, 1 }));
    const QByteArray before = readAll(path);
    {
        FullDisk full;
        // While the FullDisk fault is active the rewrite must fail.
        QVERIFY(full.active());
        QVERIFY(!writeCheckFile(path, { 0, 1, 1, 1, 0 }));
    }
    // The failed rewrite leaves the old bytes in place.
    QCOMPARE(readAll(path), before);
    // No other file, hidden ones included, may be left behind in the folder by the failed write.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList { "checks.tjc" });
}

void TestSavedFiles::cacheSite_data()
{
    QTest::addColumn<QList<CacheSiteRow>>("rows");
    QTest::addColumn<QByteArray>("bytes");

    // Only checked rows become cacheitem lines; the unchecked rows and the advertisement's
    // unchecked row are left out. Lines end in CRLF, but none follows "</cachesite>".
    QTest::newRow("two checked results, the advertisement and an unchecked row left out")
        << QList<CacheSiteRow> { { "http://ads/1.gif", false }, { "http://a/", true }, { "http://b/", false },
               { "http://c/x?y=1", true } }
        << QByteArray("<cachesite name=\"Search\">\r\n    <cacheitem href=http://a/>\r\n"
                      "    <cacheitem href=http://c/x?y=1>\r\n</cachesite>");
    QTest::newRow("URLs trimmed of blanks")
        << QList<CacheSiteRow> { { "  http://a/ ", true } }
        << QByteArray("<cachesite name=\"Search\">\r\n    <cacheitem href=http://a/>\r\n</cachesite>");
    QTest::newRow("a lone LF from the page does not split the item")
        << QList<CacheSiteRow> { { "http://a/\nb", true }, { "http://c/\r\n ", true } }
        << QByteArray("<cachesite name=\"Search\">\r\n    <cacheitem href=http://a/b>\r\n"
                      "    <cacheitem href=http://c/>\r\n</cachesite>");
    // With no checked row the wrapper lines are still written.
    QTest::newRow("none checked") << QList<CacheSiteRow> { { "http://a/", false } }
                                  << QByteArray("<cachesite name=\"Search\">\r\n</cachesite>");
}

void TestSavedFiles::cacheSite()
{
    QFETCH(QList<CacheSiteRow>, rows);
    QFETCH(QByteArray, bytes);

    QTemporaryDir dir;
    QVERIFY(QDir().mkpath(dir.filePath("Delivery/User")));
    // The path is "Delivery/User/search.htm" under the given root.
    const QString path = cacheSitePath(dir.path());
    QCOMPARE(path, dir.filePath("Delivery/User/search.htm"));
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    // A 1000-byte old file shows that writing replaces the whole file instead of overwriting its
    // start.
    old.write(QByteArray(1000, 'x'));
    old.close();

    QVERIFY(writeCacheSiteFile(path, rows));
    QCOMPARE(readAll(path), bytes);
}

void TestSavedFiles::cacheSiteFailures()
{
    QTemporaryDir dir;
    // The "delivery\user" folder matched without regard to case.
    QVERIFY(QDir().mkpath(dir.filePath("delivery/user")));
    const QString path = cacheSitePath(dir.path());
    QCOMPARE(path, dir.filePath("delivery/user/search.htm"));

    // A grid without rows changes nothing.
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("previous");
    old.close();
    // An empty row list returns false and leaves the old contents untouched.
    QVERIFY(!writeCacheSiteFile(path, {}));
    QCOMPARE(readAll(path), QByteArray("previous"));

    // No delivery folder: nothing written, no crash.
    QTemporaryDir bare;
    // Without the delivery folder under the root the write fails and creates no file or folder.
    QVERIFY(!writeCacheSiteFile(cacheSitePath(bare.path()), { { "http://a/", true } }));
    QVERIFY(QDir(bare.path()).isEmpty());
}

QTEST_GUILESS_MAIN(TestSavedFiles)
#include "tst_saved_files.moc"
