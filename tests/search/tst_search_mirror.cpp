// The search server's base URL: the city setting looked up in the installation's mirror list.
#include "search/mirror.h"
#include "settings/moxabelregistry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Each row builds its own install folder and registry files in a new temporary directory. No row
// sees another row's MirrorCity setting or mirror file.
class TestMirror : public QObject
{
    Q_OBJECT

private slots:
    void baseUrl_data();
    void baseUrl();
};

void TestMirror::baseUrl_data()
{
    QTest::addColumn<QByteArray>("city"); // empty: no "MirrorCity" setting
    QTest::addColumn<QString>("fileName"); // below the install folder; empty: no mirror file
    QTest::addColumn<QByteArray>("mirrors");
    QTest::addColumn<QString>("expected");

    const QString file = QStringLiteral("Channels/mirrors.ini");
    // The "Berlin" entry has blanks around "=". The chosen-city row shows both key and value are
    // found with the blanks trimmed.
    const QByteArray list
        = "[Mirrors]\r\nSan Francisco=http://sf.example/wp-bin\r\nBerlin = http://ber.example/wp-bin\r\n";
    const QString local = QStringLiteral("http://127.0.0.1:8479/wp-bin");
    // The 300 letters after the host make the value longer than 255, so the row below expects only
    // its first 255 characters.
    const QByteArray longUrl = "http://long.example/" + QByteArray(300, 'a');

    QTest::newRow("no setting: the San Francisco entry")
        << QByteArray() << file << list << "http://sf.example/wp-bin";
    QTest::newRow("the chosen city") << QByteArray("Berlin") << file << list << "http://ber.example/wp-bin";
    QTest::newRow("a city the file does not list: the local server")
        << QByteArray("Oslo") << file << list << local;
    // With no mirror file at all, the lookup falls back to the local server instead of failing.
    QTest::newRow("no mirror file: the local server") << QByteArray() << QString() << QByteArray() << local;
    QTest::newRow("no Mirrors section: the local server")
        << QByteArray() << file << QByteArray("[Other]\r\nSan Francisco=http://x\r\n") << local;
    QTest::newRow("value cut at 255")
        << QByteArray() << file << QByteArray("[Mirrors]\r\nSan Francisco=" + longUrl)
        << QString::fromLatin1(longUrl.left(255));
    // Folder and file name differ in case from "Channels/mirrors.ini", and the lookup still finds
    // the file.
    QTest::newRow("folder and file spelled otherwise on disk")
        << QByteArray() << QStringLiteral("channels/MIRRORS.INI") << list << "http://sf.example/wp-bin";
}

void TestMirror::baseUrl()
{
    QFETCH(QByteArray, city);
    QFETCH(QString, fileName);
    QFETCH(QByteArray, mirrors);
    QFETCH(QString, expected);

    QTemporaryDir dir;
    const QString install = dir.filePath("install");
    QVERIFY(QDir().mkpath(install));
    if (!fileName.isEmpty()) {
        QVERIFY(QDir(install).mkpath(QFileInfo(fileName).path()));
        QFile f(install + '/' + fileName);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(mirrors);
    }
    MoxabelRegistry registry(
        { dir.filePath("user.reg"), dir.filePath("machine.reg"), dir.filePath("parlowe.ini"), 15 });
    // Without a city, the setting stays absent, and the San Francisco entry is chosen.
    if (!city.isEmpty())
        registry.SaveString("Internet", "MirrorCity", city);

    QCOMPARE(mirrorBaseUrl(registry, install), expected);
}

QTEST_GUILESS_MAIN(TestMirror)
#include "tst_search_mirror.moc"
