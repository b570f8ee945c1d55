// Ini files: lookups with the Windows profile rules, and edits that keep the rest of the file.
#include "platform/profile.h"
#include "support/diskfaults.h"
#include "support/testfiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace platform;

class TestProfile : public QObject
{
    Q_OBJECT

private slots:
    void getString_data();
    void getString();
    void getStringFromMissingFile();
    void getInt_data();
    void getInt();
    void write_data();
    void write();
    void writeCreatesFolderAndFile();
    void writeRefusesLineBreaks();
    void writeSeveralAllOrNone();
    void writeOnAFullDiskKeepsTheFile();
    void sectionKeys_data();
    void sectionKeys();
};

void TestProfile::getString_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("defaultValue");
    // The buffer size counts a terminator, so at most size minus one characters come back: size 4
    // on "abcdef" gives "abc" and a count of 3.
    QTest::addColumn<int>("size");
    QTest::addColumn<QByteArray>("expected");

    // Rows expecting dflt itself are the not-found cases.
    const QByteArray dflt = "dflt";
    QTest::newRow("section and key compared without case")
        << QByteArray("[MIRRORS]\r\nsan FRANCISCO=http://a\r\n") << QByteArray("Mirrors")
        << QByteArray("San Francisco") << dflt << 256 << QByteArray("http://a");
    QTest::newRow("blanks around key and value trimmed")
        << QByteArray("[ Options ]\r\n  (Key)  =   v w  \r\n") << QByteArray("Options") << QByteArray("(Key)")
        << dflt << 256 << QByteArray("v w");
    QTest::newRow("double quotes removed, inner blanks kept")
        << QByteArray("[s]\r\nk=\" v \"\r\n") << QByteArray("s") << QByteArray("k") << dflt << 256
        << QByteArray(" v ");
    QTest::newRow("single quotes removed") << QByteArray("[s]\r\nk='v'\r\n") << QByteArray("s")
                                           << QByteArray("k") << dflt << 256 << QByteArray("v");
    // Only the outermost pair is stripped: ""v"" loses its first and last quote and leaves "v"
    // with its quotes.
    QTest::newRow("only one pair of quotes removed")
        << QByteArray("[s]\r\nk=\"\"v\"\"\r\n") << QByteArray("s") << QByteArray("k") << dflt << 256
        << QByteArray("\"v\"");
    QTest::newRow("unmatched quote kept") << QByteArray("[s]\r\nk=\"v\r\n") << QByteArray("s")
                                          << QByteArray("k") << dflt << 256 << QByteArray("\"v");
    QTest::newRow("first key wins") << QByteArray("[s]\r\nk=1\r\nK=2\r\n") << QByteArray("s")
                                    << QByteArray("k") << dflt << 256 << QByteArray("1");
    // The first [s] listing has no k, so the search goes on; [S] matches s without case and comes
    // before the last [s], so the answer is 2, not 3.
    QTest::newRow("first section holding the key wins")
        << QByteArray("[s]\r\nx=0\r\n[t]\r\nk=1\r\n[S]\r\nk=2\r\n[s]\r\nk=3\r\n") << QByteArray("s")
        << QByteArray("k") << dflt << 256 << QByteArray("2");
    QTest::newRow("key of another section not found")
        << QByteArray("[t]\r\nk=1\r\n[s]\r\nx=2\r\n") << QByteArray("s") << QByteArray("k") << dflt << 256
        << dflt;
    QTest::newRow("key before any section not found")
        << QByteArray("k=1\r\n[s]\r\n") << QByteArray("s") << QByteArray("k") << dflt << 256 << dflt;
    QTest::newRow("commented line is no key")
        << QByteArray("[s]\r\n;k=1\r\n") << QByteArray("s") << QByteArray("k") << dflt << 256 << dflt;
    QTest::newRow("line without = is no key")
        << QByteArray("[s]\r\nk\r\n") << QByteArray("s") << QByteArray("k") << dflt << 256 << dflt;
    // The default loses its trailing blanks: "NotFound  " comes back as "NotFound", count 8.
    QTest::newRow("absent: default without trailing blanks")
        << QByteArray("[s]\r\n") << QByteArray("s") << QByteArray("k") << QByteArray("NotFound  ") << 256
        << QByteArray("NotFound");
    // A key that is present with nothing after = gives an empty result and count 0, never the
    // default.
    QTest::newRow("empty value is not the default")
        << QByteArray("[s]\r\nk=\r\n") << QByteArray("s") << QByteArray("k") << dflt << 256 << QByteArray();
    QTest::newRow("cut to the buffer size") << QByteArray("[s]\r\nk=abcdef\r\n") << QByteArray("s")
                                            << QByteArray("k") << dflt << 4 << QByteArray("abc");
    // An empty file holds no section, so the default is used and cut like a value: size 3 leaves
    // "ab".
    QTest::newRow("default cut too") << QByteArray() << QByteArray("s") << QByteArray("k")
                                     << QByteArray("abcdef") << 3 << QByteArray("ab");
    // Even with no room, returned must change: the "untouched" seed below becomes empty.
    QTest::newRow("buffer of size 0")
        << QByteArray("[s]\r\nk=abc\r\n") << QByteArray("s") << QByteArray("k") << dflt << 0 << QByteArray();
    QTest::newRow("LF line ends, last line unterminated")
        << QByteArray("[s]\nk=1\nj=2") << QByteArray("s") << QByteArray("j") << dflt << 256
        << QByteArray("2");
}

void TestProfile::getString()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, section);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, defaultValue);
    QFETCH(int, size);
    QFETCH(QByteArray, expected);

    QTemporaryDir dir;
    const QString path = dir.filePath("test.ini");
    writeAll(path, file);
    // Seeded with text so every row proves the buffer is overwritten, empty results included.
    QByteArray returned = "untouched";
    const qint32 count = GetPrivateProfileString(section, key, defaultValue, returned, size, path);
    QCOMPARE(returned, expected);
    // The count is the length of what was placed, never the buffer size.
    QCOMPARE(count, qint32(expected.size()));
}

void TestProfile::getStringFromMissingFile()
{
    QTemporaryDir dir;
    QByteArray returned;
    QCOMPARE(
        GetPrivateProfileString("s", "k", "http://x/wp-bin", returned, 256, dir.filePath("none.ini")), 15);
    QCOMPARE(returned, QByteArray("http://x/wp-bin"));
    // Unlike the call above, readProfileValue tells absence apart from a value, giving a false
    // result rather than the default.
    QVERIFY(!readProfileValue("s", "k", dir.filePath("none.ini")));
}

void TestProfile::getInt_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("expected");
    QTest::newRow("leading blank as the settings store writes it") << QByteArray("k= 1500") << 1500;
    QTest::newRow("negative") << QByteArray("k=-25") << -25;
    QTest::newRow("quoted") << QByteArray("k=\"7\"") << 7;
    QTest::newRow("digits then text") << QByteArray("k=12abc") << 12;
    QTest::newRow("text only reads 0") << QByteArray("k=abc") << 0;
    // Unlike GetPrivateProfileString, an empty value counts as absent here and yields the default.
    QTest::newRow("empty gives the default") << QByteArray("k=") << 1024;
    QTest::newRow("absent gives the default") << QByteArray("other=5") << 1024;
    // 4294967297 is 2^32 + 1, so keeping 32 bits leaves 1.
    QTest::newRow("wraps at 32 bits") << QByteArray("k=4294967297") << 1;
}

void TestProfile::getInt()
{
    QFETCH(QByteArray, line);
    QFETCH(int, expected);
    QTemporaryDir dir;
    const QString path = dir.filePath("test.ini");
    writeAll(path, "[Options]\r\n" + line + "\r\n");
    // Section "options" and key "K" both differ in case from the file's "[Options]" and "k", so
    // every row also checks case-blind lookup.
    QCOMPARE(GetPrivateProfileInt("options", "K", 1024, path), expected);
}

void TestProfile::write_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QByteArray>("after");

    // The call spells section and key differently; the file keeps "(GadgetSounds)", the whole
    // value including " ; note" is replaced, and every other line, the comment line included, is
    // unchanged.
    QTest::newRow("replace keeps the key's spelling and every other line")
        << QByteArray("; mine\r\n[Options]\r\n(GadgetSounds)=1 ; note\r\nx=y\r\n\r\n[Other]\r\nk=v\r\n")
        << QByteArray("OPTIONS") << QByteArray("(gadgetsounds)") << QByteArray(" 0")
        << QByteArray("; mine\r\n[Options]\r\n(GadgetSounds)= 0\r\nx=y\r\n\r\n[Other]\r\nk=v\r\n");
    // The new key follows the section's last key line, so the blank line separating [Other] stays
    // after it.
    QTest::newRow("new key goes at the end of its section, before blank lines")
        << QByteArray("[Options]\r\na=1\r\n\r\n[Other]\r\nk=v\r\n") << QByteArray("Options")
        << QByteArray("b") << QByteArray("2")
        << QByteArray("[Options]\r\na=1\r\nb=2\r\n\r\n[Other]\r\nk=v\r\n");
    // A new section is appended after one blank line; the value is written verbatim, its leading
    // blank included, with nothing added around =.
    QTest::newRow("new section goes at the end")
        << QByteArray("[Other]\r\nk=v\r\n") << QByteArray("Options") << QByteArray("(searchGadgetX)")
        << QByteArray(" 1500") << QByteArray("[Other]\r\nk=v\r\n\r\n[Options]\r\n(searchGadgetX)= 1500\r\n");
    // The file's own line ends are kept; CRLF is used only where the file has it or is new.
    QTest::newRow("LF file stays LF")
        << QByteArray("[Options]\na=1\n") << QByteArray("Options") << QByteArray("a") << QByteArray("-5")
        << QByteArray("[Options]\na=-5\n");
    // Only the first duplicate is replaced, the one a lookup returns, so a read afterwards sees 3.
    QTest::newRow("first of duplicate keys replaced")
        << QByteArray("[s]\r\nk=1\r\nk=2\r\n") << QByteArray("s") << QByteArray("k") << QByteArray("3")
        << QByteArray("[s]\r\nk=3\r\nk=2\r\n");
}

void TestProfile::write()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, section);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, value);
    QFETCH(QByteArray, after);

    QTemporaryDir dir;
    const QString path = dir.filePath("parlowe.ini");
    writeAll(path, before);
    QVERIFY(WritePrivateProfileString(section, key, value, path));
    QCOMPARE(readAll(path), after);
}

void TestProfile::writeCreatesFolderAndFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("config/parlowe.ini");
    // The missing "config" folder is created along with the file.
    QVERIFY(WritePrivateProfileString("Options", "(searchGadgetY)", " 1500", path));
    QCOMPARE(readAll(path), QByteArray("[Options]\r\n(searchGadgetY)= 1500\r\n"));
    // The blank the writer keeps after = is read back as the number 1500, not as text.
    QCOMPARE(GetPrivateProfileInt("Options", "(searchGadgetY)", 1024, path), 1500);
}

void TestProfile::writeRefusesLineBreaks()
{
    // A line break in a value would smuggle in a line of its own, even a section.
    QTemporaryDir dir;
    const QString path = dir.filePath("parlowe.ini");
    const QByteArray before = "[Options]\r\na=1\r\n";
    writeAll(path, before);
    // Three refusals: a line break in a value, "=" in a key, and "]" in a section name, each of
    // which would alter the file's structure.
    QVERIFY(!WritePrivateProfileString("Options", "a", "2\r\n[Options]\r\nProxyEnable=1", path));
    QVERIFY(!WritePrivateProfileString("Options", "a=b", "2", path));
    QVERIFY(!WritePrivateProfileString("Opt]ions", "a", "2", path));
    // Every refused call leaves the file byte for byte as it was.
    QCOMPARE(readAll(path), before);
}

void TestProfile::writeSeveralAllOrNone()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("mirrors.ini");
    const QByteArray before = "[Mirrors]\r\nOslo=http://a/wp-bin\r\n";
    writeAll(path, before);
    // One bad pair refuses the whole batch, so the valid "Bergen" is not written either.
    QVERIFY(!WritePrivateProfileStrings(
        "Mirrors", { { "Bergen", "http://b/wp-bin" }, { "X", "1\r\n[Y]" } }, path));
    QCOMPARE(readAll(path), before);
    QVERIFY(WritePrivateProfileStrings(
        "Mirrors", { { "Bergen", "http://b/wp-bin" }, { "oslo", "http://c/wp-bin" } }, path));
    // "oslo" matches Oslo without case and keeps the file's spelling; the new key is appended
    // after it.
    QCOMPARE(readAll(path), QByteArray("[Mirrors]\r\nOslo=http://c/wp-bin\r\nBergen=http://b/wp-bin\r\n"));
}

void TestProfile::writeOnAFullDiskKeepsTheFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("mirrors.ini");
    const QByteArray before = "[Mirrors]\r\nOslo=http://a/wp-bin\r\n";
    writeAll(path, before);
    bool written = true;
    {
        // FullDisk is scoped to the write alone, so the file is read back below after the block
        // ends.
        const FullDisk full;
        QVERIFY(full.active());
        written = WritePrivateProfileString("Mirrors", "Bergen", "http://b/wp-bin", path);
    }
    QVERIFY(!written);
    // The failed write leaves the old contents, not an empty or partial file.
    QCOMPARE(readAll(path), before);
}

void TestProfile::sectionKeys_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QByteArrayList>("keys");
    QTest::newRow("in file order") << QByteArray("[Mirrors]\r\nSan Francisco=a\r\nOslo=b\r\n")
                                   << QByteArrayList { "San Francisco", "Oslo" };
    QTest::newRow("section found without case")
        << QByteArray("[other]\r\nx=1\r\n[mirrors]\r\n Oslo =b\r\n") << QByteArrayList { "Oslo" };
    QTest::newRow("a key twice: the first spelling")
        << QByteArray("[Mirrors]\r\nOslo=a\r\nOSLO=b\r\n") << QByteArrayList { "Oslo" };
    // Keys from every listing of the section are collected in file order, skipping those of [x].
    QTest::newRow("two listings of the section")
        << QByteArray("[Mirrors]\r\na=1\r\n[x]\r\nb=2\r\n[Mirrors]\r\nc=3\r\n")
        << QByteArrayList { "a", "c" };
    QTest::newRow("lines without = are no keys")
        << QByteArray("[Mirrors]\r\n; note\r\n=x\r\nd=4\r\n") << QByteArrayList { "d" };
    QTest::newRow("no section") << QByteArray("[Other]\r\na=1\r\n") << QByteArrayList {};
}

void TestProfile::sectionKeys()
{
    QFETCH(QByteArray, contents);
    QFETCH(QByteArrayList, keys);
    // profileKeys takes the file's contents rather than a path, so no file is written here.
    QCOMPARE(profileKeys(contents, "Mirrors"), keys);
}

QTEST_GUILESS_MAIN(TestProfile)
#include "tst_platform_profile.moc"
