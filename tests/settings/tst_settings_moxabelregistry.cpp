// The settings store: where each value is stored, defaults for absent values, the ini fallback,
// and where a window is placed.
#include "platform/profile.h"
#include "platform/registry.h"
#include "settings/moxabelregistry.h"
#include "support/testfiles.h"

#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTest>
#include <climits>

using platform::RegDocument;
using platform::RegistryValue;

namespace {

// The per-user key ends in a backslash so a section name can be appended, as in userKey +
// "General". The Machine section uses the fixed Setup key instead, with no section name added.
const QString userKey = QStringLiteral("HKEY_CURRENT_USER\\SOFTWARE\\Marbrook\\Nimbra\\");
const QString machineKey = QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Marbrook\\Nimbra\\Setup");
// Contents the store cannot use as a hive; the valid hive written in unreadableHiveFallsBackToIni
// begins with a REGEDIT4 line and a bracketed key.
const QByteArray corruptHive = "this is no REGEDIT4 file\r\n";

// A store over files in a temporary folder; "ini" makes both hives unreadable, so that every
// section falls back to parlowe.ini.
struct Fixture {
    // Hive and ini paths lie in the temporary folder and start out absent, unless iniOnly writes
    // the unusable contents into both hives. The store is made last, once the paths are set, and
    // its notifier appends each notice to `notices` for the tests to check.
    explicit Fixture(bool iniOnly = false)
    {
        where.userHive = dir.filePath("user.reg");
        where.machineHive = dir.filePath("machine.reg");
        where.iniPath = dir.filePath("parlowe.ini");
        where.twipsPerPixel = 15;
        if (iniOnly) {
            writeAll(where.userHive, corruptHive);
            writeAll(where.machineHive, corruptHive);
        }
        store = std::make_unique<MoxabelRegistry>(where, [this](const QString &text) { notices << text; });
    }
    // Parses a hive file straight from disk, without going through the store. It returns the value
    // under the full key and stored name, or nullopt when the file doesn't parse or lacks that
    // value.
    std::optional<RegistryValue> hiveValue(const QString &file, const QString &key, const QString &name) const
    {
        const auto doc = RegDocument::parse(readAll(file));
        return doc ? doc->value(key, name) : std::nullopt;
    }
    // Reads a stored name from the [Options] section of the ini file on disk; the tests find
    // values of every section there, whether decorated or bare.
    std::optional<QByteArray> iniValue(const QByteArray &name) const
    {
        return platform::profileValue(readAll(where.iniPath), "Options", name);
    }

    // `dir` is declared before `where` and `store`, so it is built first and destroyed last, after
    // the store that writes into it.
    QTemporaryDir dir;
    MoxabelRegistry::Locations where;
    QStringList notices;
    std::unique_ptr<MoxabelRegistry> store;
};

} // namespace

class TestMoxabelRegistry : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void locationsFollowXdg();
    void decoration_data();
    void decoration();
    void parKeyKeepsTheSectionsDecoration();
    void absentValuesKeepDefaults_data();
    void absentValuesKeepDefaults();
    void iniStrings();
    void registryStrings();
    void wrongTypeIsAnError();
    void unreadableHiveFallsBackToIni();
    void specialNames();
    void unknownSection();
    void location_data();
    void location();
    void locationRoundTrip_data();
    void locationRoundTrip();
};

void TestMoxabelRegistry::initTestCase()
{
    // The unusable-hive warning is tested with the registry itself; here it is only noise.
    QLoggingCategory::setFilterRules(QStringLiteral("trawlix.platform.warning=false"));
}

void TestMoxabelRegistry::locationsFollowXdg()
{
    // Both variables are saved here and put back at the end, so later tests see the values they
    // had before.
    const QByteArray oldHome = qgetenv("XDG_CONFIG_HOME");
    const QByteArray oldDirs = qgetenv("XDG_CONFIG_DIRS");
    qputenv("XDG_CONFIG_HOME", "/home/u/.cfg");
    // A relative entry comes first in the list. The expected machine hive comes from /opt/x/xdg,
    // the first absolute entry, following the XDG Base Directory rule that relative paths are
    // ignored.
    qputenv("XDG_CONFIG_DIRS", "relative/ignored:/opt/x/xdg:/etc/xdg");
    auto where = MoxabelRegistry::Locations::fromSystem(12);
    QCOMPARE(where.userHive, QStringLiteral("/home/u/.cfg/Marbrook/Nimbra/user.reg"));
    QCOMPARE(where.machineHive, QStringLiteral("/opt/x/xdg/Marbrook/Nimbra/machine.reg"));
    // The ini file sits directly in the config home, not in the nested folders the hives use.
    QCOMPARE(where.iniPath, QStringLiteral("/home/u/.cfg/parlowe.ini"));
    QCOMPARE(where.twipsPerPixel, 12);

    qunsetenv("XDG_CONFIG_HOME");
    qunsetenv("XDG_CONFIG_DIRS");
    where = MoxabelRegistry::Locations::fromSystem();
    QCOMPARE(where.userHive, QDir::homePath() + "/.config/Marbrook/Nimbra/user.reg");
    QCOMPARE(where.machineHive, QStringLiteral("/etc/xdg/Marbrook/Nimbra/machine.reg"));
    QCOMPARE(where.iniPath, QDir::homePath() + "/.config/parlowe.ini");

    qputenv("XDG_CONFIG_HOME", oldHome);
    qputenv("XDG_CONFIG_DIRS", oldDirs);
}

void TestMoxabelRegistry::decoration_data()
{
    QTest::addColumn<bool>("iniOnly");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("isNumber");
    QTest::addColumn<QString>("hive"); // "user", "machine" or "" for the ini file
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("storedAs");
    QTest::addColumn<QByteArray>("iniText");

    // The per-user sections General and Internet wrap names in parentheses in the user hive, under
    // userKey + section, while Machine names stay bare in the machine hive. In the ini file only
    // per-user numbers keep the parentheses; strings and Machine names are bare, and numbers are
    // written after a space (" 1500"). Parlowe goes to the ini file even when the hives are
    // usable.
    const QByteArray none;
    QTest::newRow("registry: per-user number in parentheses")
        << false << "General"
        << "GadgetSounds" << true << "user" << QString(userKey + "General") << "(GadgetSounds)" << none;
    QTest::newRow("registry: per-user string in parentheses")
        << false << "Internet"
        << "MirrorCity" << false << "user" << QString(userKey + "Internet") << "(MirrorCity)" << none;
    QTest::newRow("registry: Machine number bare")
        << false << "Machine"
        << "GadgetSounds" << true << "machine" << machineKey << "GadgetSounds" << none;
    QTest::newRow("registry: Machine string bare")
        << false << "Machine"
        << "InstallDir" << false << "machine" << machineKey << "InstallDir" << none;
    QTest::newRow("ini: per-user number in parentheses") << true << "General"
                                                         << "GadgetSounds" << true << ""
                                                         << ""
                                                         << "(GadgetSounds)" << QByteArray(" 1500");
    QTest::newRow("ini: per-user string bare") << true << "Internet"
                                               << "MirrorCity" << false << ""
                                               << ""
                                               << "MirrorCity" << QByteArray("value");
    QTest::newRow("ini: Machine number bare") << true << "Machine"
                                              << "GadgetSounds" << true << ""
                                              << ""
                                              << "GadgetSounds" << QByteArray(" 1500");
    QTest::newRow("ini: Machine string bare") << true << "Machine"
                                              << "InstallDir" << false << ""
                                              << ""
                                              << "InstallDir" << QByteArray("value");
    QTest::newRow("Parlowe is the ini file even with a registry") << false << "Parlowe"
                                                                  << "Options" << true << ""
                                                                  << ""
                                                                  << "(Options)" << QByteArray(" 1500");
}

void TestMoxabelRegistry::decoration()
{
    QFETCH(bool, iniOnly);
    QFETCH(QString, section);
    QFETCH(QString, name);
    QFETCH(bool, isNumber);
    QFETCH(QString, hive);
    QFETCH(QString, key);
    QFETCH(QString, storedAs);
    QFETCH(QByteArray, iniText);

    Fixture f(iniOnly);
    MoxabelRegistry &store = *f.store;
    if (isNumber)
        store.SaveLong(section, name, 1500);
    else
        store.SaveString(section, name, "value");

    // An empty hive column means the value must be in the ini file. It is compared once trimmed,
    // through the profile reader, and once as the exact line, for example "(GadgetSounds)=
    // 1500\r\n". With unusable hives, the hive files must keep their original bytes.
    if (hive.isEmpty()) {
        QCOMPARE(f.iniValue(storedAs.toLatin1()), std::optional<QByteArray>(iniText.trimmed()));
        QVERIFY(readAll(f.where.iniPath).contains(QByteArray(storedAs.toLatin1() + '=' + iniText + "\r\n")));
        if (iniOnly) {
            QCOMPARE(readAll(f.where.userHive), corruptHive);
            QCOMPARE(readAll(f.where.machineHive), corruptHive);
        }
    } else {
        // A value that went to a hive leaves no ini file behind.
        QVERIFY(!QFile::exists(f.where.iniPath));
        const auto v = f.hiveValue(hive == "user" ? f.where.userHive : f.where.machineHive, key, storedAs);
        QVERIFY(v);
        if (isNumber)
            QCOMPARE(v->dword, 1500u);
        else
            QCOMPARE(v->text, QByteArray("value"));
    }

    // And it reads back through the same decoration.
    if (isNumber) {
        qint32 n = 0;
        // ReadLong returns 0 on success and fills n.
        QCOMPARE(store.ReadLong(section, name, n), 0);
        QCOMPARE(n, 1500);
    } else {
        // Six is "value" plus its terminating NUL.
        QCOMPARE(store.GetDataSize(section, name), 6);
        QCOMPARE(store.readStringValue(section, name), std::optional<QByteArray>("value"));
    }
}

void TestMoxabelRegistry::parKeyKeepsTheSectionsDecoration()
{
    Fixture f;
    // The subkey is opened under a per-user section and gets a non-zero handle. Parlowe, which
    // lives in the ini file, gives 0.
    const auto sub = f.store->OpenSubKey("General", "Plugins\\Ads");
    QVERIFY(sub != 0);
    QCOMPARE(f.store->OpenSubKey("Parlowe", "x"), 0u);

    // Written through the handle, both values land in the user hive under General\Plugins\Ads.
    // Each name is still decorated by the section passed: Machine leaves "Count" bare, while
    // Internet wraps "Name" in parentheses.
    f.store->SaveLong("Machine", "Count", 3, sub);
    f.store->SaveString("Internet", "Name", "n", sub);
    const QString subKey = userKey + "General\\Plugins\\Ads";
    QCOMPARE(f.hiveValue(f.where.userHive, subKey, "Count")->dword, 3u);
    QCOMPARE(f.hiveValue(f.where.userHive, subKey, "(Name)")->text, QByteArray("n"));

    qint32 n = 0;
    QCOMPARE(f.store->ReadLong("Machine", "Count", n, sub), 0);
    QCOMPARE(n, 3);
    // A handle of 0 given by the caller means the ini file.
    f.store->SaveLong("General", "Count", 4, MoxabelRegistry::KeyHandle(0));
    // The General section still decorates the number, so the ini file holds "(Count)".
    QCOMPARE(f.iniValue("(Count)"), std::optional<QByteArray>("4"));
    // Every section used here is a known one, so no notice was raised.
    QVERIFY(f.notices.isEmpty());
}

void TestMoxabelRegistry::absentValuesKeepDefaults_data()
{
    QTest::addColumn<bool>("iniOnly");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("iniFile");

    // Each row names a value that can't be found. The rows cover no ini file, a file with other
    // names only, the names present with empty values, the value only under [General] (which is
    // not read), and 8bit with no SampleBits entry.
    QTest::newRow("registry, per-user") << false << "Internet"
                                        << "ProxyEnable" << QByteArray();
    QTest::newRow("registry, Machine") << false << "Machine"
                                       << "InstallDir" << QByteArray();
    QTest::newRow("ini, no file") << true << "Internet"
                                  << "ProxyEnable" << QByteArray();
    QTest::newRow("ini, other values only")
        << true << "Internet"
        << "ProxyEnable" << QByteArray("[Options]\r\n(Other)=5\r\nOther=x\r\n");
    QTest::newRow("ini, empty values")
        << true << "Internet"
        << "ProxyEnable" << QByteArray("[Options]\r\n(ProxyEnable)=\r\nProxyEnable=\r\n");
    QTest::newRow("ini, value in another section")
        << true << "General"
        << "GadgetSounds" << QByteArray("[General]\r\n(GadgetSounds)=1\r\nGadgetSounds=1\r\n");
    QTest::newRow("ini, sample bits of 8bit absent") << true << "Machine"
                                                     << "8bit" << QByteArray();
}

void TestMoxabelRegistry::absentValuesKeepDefaults()
{
    QFETCH(bool, iniOnly);
    QFETCH(QString, section);
    QFETCH(QString, name);
    QFETCH(QByteArray, iniFile);

    Fixture f(iniOnly);
    // The ini file is written only for rows that give content, so the "no file" rows really have
    // none.
    if (!iniFile.isEmpty())
        writeAll(f.where.iniPath, iniFile);
    MoxabelRegistry &store = *f.store;

    // An absent number must not switch a feature on: the caller's default stays.
    qint32 n = 77;
    // A non-zero status reports the miss, and n keeps its 77.
    QVERIFY(store.ReadLong(section, name, n) != 0);
    QCOMPARE(n, 77);

    // An absent string has no size and no text ("NotFound" would become an install folder).
    QCOMPARE(store.GetDataSize(section, name), 0);
    QByteArray buffer(10, '\0');
    qint32 size = 11;
    // ReadString fails as well, and readStringValue gives nullopt rather than an empty string.
    QVERIFY(store.ReadString(section, name, buffer, size) != 0);
    QCOMPARE(store.readStringValue(section, name), std::nullopt);

    // Reading settings writes nothing.
    if (!iniOnly) {
        QVERIFY(!QFile::exists(f.where.userHive));
        QVERIFY(!QFile::exists(f.where.machineHive));
    }
    // The ini file exists afterwards exactly when the row wrote one, so reads create no files.
    QCOMPARE(QFile::exists(f.where.iniPath), !iniFile.isEmpty());
}

void TestMoxabelRegistry::iniStrings()
{
    Fixture f(true);
    const QByteArray longValue(300, 'u');
    // The proxy value has spaces around its quotes, and the store trims both and drops the quotes.
    // That leaves "proxy:3128", which is 10 characters, so the size is 11 with the NUL.
    writeAll(f.where.iniPath,
        "[Options]\r\nProxyServer=  \"proxy:3128\"  \r\nEmpty=\r\nLong=" + longValue + "\r\n");
    MoxabelRegistry &store = *f.store;

    QCOMPARE(store.GetDataSize("Internet", "ProxyServer"), 11);
    QCOMPARE(store.readStringValue("Internet", "ProxyServer"), std::optional<QByteArray>("proxy:3128"));

    // An empty value reads as a failure, so the caller keeps its default.
    QByteArray buffer;
    qint32 size = 1;
    // Even with an empty buffer and size 1, the call returns -1 for an empty value.
    QCOMPARE(store.ReadString("Internet", "Empty", buffer, size), -1);
    QCOMPARE(store.GetDataSize("Internet", "Empty"), 0);

    // Strings are cut at 249 characters.
    QCOMPARE(store.GetDataSize("Internet", "Long"), 250);
    // 249 characters plus the NUL give the size of 250 checked above.
    QCOMPARE(store.readStringValue("Internet", "Long"), std::optional<QByteArray>(longValue.left(249)));
    buffer = QByteArray(9, '\0');
    size = 10;
    // A 9-byte buffer with size 10. From the ini file a short buffer gets the first 9 characters
    // and success (0), unlike the hive case in registryStrings, which refuses.
    QCOMPARE(store.ReadString("Internet", "Long", buffer, size), 0);
    QCOMPARE(buffer, longValue.left(9));
}

void TestMoxabelRegistry::registryStrings()
{
    Fixture f;
    MoxabelRegistry &store = *f.store;
    const QByteArray longValue(300, 'r');
    // Written through the hives, so the 300-character value is kept whole instead of being cut at
    // 249 as in the ini file.
    store.SaveString("Internet", "ProxyServer", longValue);
    store.SaveString("Internet", "Empty", "");

    // The registry keeps the whole string, counting its NUL.
    QCOMPARE(store.GetDataSize("Internet", "ProxyServer"), 301);
    QCOMPARE(store.readStringValue("Internet", "ProxyServer"), std::optional<QByteArray>(longValue));
    // An empty string stored in a hive has size 1, just the NUL, and reads back as "", whereas an
    // empty ini value counts as absent.
    QCOMPARE(store.GetDataSize("Internet", "Empty"), 1);
    QCOMPARE(store.readStringValue("Internet", "Empty"), std::optional<QByteArray>(""));

    QByteArray small(9, '\0');
    qint32 size = 10;
    // With too small a buffer, the call returns moreData, sets size to the 301 bytes needed, and
    // leaves the buffer untouched.
    QCOMPARE(store.ReadString("Internet", "ProxyServer", small, size), platform::regstatus::moreData);
    QCOMPARE(size, 301);
    QCOMPARE(small, QByteArray(9, '\0'));
}

void TestMoxabelRegistry::wrongTypeIsAnError()
{
    Fixture f;
    MoxabelRegistry &store = *f.store;
    // Each name is written with the other type from the one it is read as below.
    store.SaveString("Internet", "ProxyEnable", "1");
    store.SaveLong("Internet", "ProxyServer", 5);

    qint32 n = 77;
    // The string "1" is not read as a number: the call fails and n stays 77.
    QVERIFY(store.ReadLong("Internet", "ProxyEnable", n) != 0);
    QCOMPARE(n, 77);
    // A stored number still has a size, 4, but no string value.
    QCOMPARE(store.GetDataSize("Internet", "ProxyServer"), 4);
    QCOMPARE(store.readStringValue("Internet", "ProxyServer"), std::nullopt);
}

void TestMoxabelRegistry::unreadableHiveFallsBackToIni()
{
    QTemporaryDir dir;
    // The initializer order is user hive, machine hive, ini path, then twips per pixel.
    MoxabelRegistry::Locations where { dir.filePath("user.reg"), dir.filePath("machine.reg"),
        dir.filePath("parlowe.ini"), 15 };
    writeAll(where.userHive, corruptHive);
    // Only the user hive is unusable. The machine hive is valid and holds InstallDir, while the
    // ini file holds a conflicting /wrong.
    writeAll(where.machineHive,
        "REGEDIT4\r\n\r\n[" + machineKey.toLatin1() + "]\r\n\"InstallDir\"=\"/opt/t\"\r\n");
    writeAll(where.iniPath, "[Options]\r\n(GadgetSounds)=1\r\nMirrorCity=Berlin\r\nInstallDir=/wrong\r\n");

    MoxabelRegistry store(where);
    qint32 sounds = 0;
    // General and Internet are per-user, so with the user hive unusable they read from the ini
    // file: "(GadgetSounds)" for the number and a bare "MirrorCity" for the string.
    QCOMPARE(store.ReadLong("General", "GadgetSounds", sounds), 0);
    QCOMPARE(sounds, 1);
    QCOMPARE(store.readStringValue("Internet", "MirrorCity"), std::optional<QByteArray>("Berlin"));
    // The machine hive is fine, so "Machine" still comes from it.
    QCOMPARE(store.readStringValue("Machine", "InstallDir"), std::optional<QByteArray>("/opt/t"));

    store.SaveLocation("searchGadget", { 300, -450 });
    // The save also goes to the ini file, leaving the unusable user hive unchanged byte for byte.
    QCOMPARE(readAll(where.userHive), corruptHive);
    QCOMPARE(platform::profileValue(readAll(where.iniPath), "Options", "(searchGadgetX)"),
        std::optional<QByteArray>("300"));
    // Shows the number format: a non-negative value gets a space before it (" 300"), and a
    // negative one has its minus sign in that place ("-450"). The two coordinates land on adjacent
    // lines.
    QVERIFY(readAll(where.iniPath).contains("(searchGadgetX)= 300\r\n(searchGadgetY)=-450\r\n"));
}

void TestMoxabelRegistry::specialNames()
{
    Fixture f(true);
    MoxabelRegistry &store = *f.store;

    // Saving the Machine name "16Bit" writes SampleBits=16 whatever value is passed, here 0.
    // Reading "16bit" then gives 1 and "8bit" gives 0, both derived from that single entry.
    store.SaveLong("Machine", "16Bit", 0);
    QCOMPARE(f.iniValue("SampleBits"), std::optional<QByteArray>("16"));
    QVERIFY(readAll(f.where.iniPath).contains("SampleBits= 16\r\n"));
    qint32 is16 = 77, is8 = 77;
    QCOMPARE(store.ReadLong("Machine", "16bit", is16), 0);
    QCOMPARE(store.ReadLong("Machine", "8bit", is8), 0);
    QCOMPARE(is16, 1);
    QCOMPARE(is8, 0);

    // "8Bit" switches SampleBits to 8, so "8bit" now reads 1.
    store.SaveLong("Machine", "8Bit", 0);
    QVERIFY(readAll(f.where.iniPath).contains("SampleBits= 8\r\n"));
    QCOMPARE(store.ReadLong("Machine", "8bit", is8), 0);
    QCOMPARE(is8, 1);

    // The names are compared exactly, after decoration.
    store.SaveLong("Machine", "16bit", 5);
    // Lower-case "16bit" on save is an ordinary Machine value, stored bare with its value 5.
    QCOMPARE(f.iniValue("16bit"), std::optional<QByteArray>("5"));
    // In the General section "16Bit" is an ordinary per-user number, stored as "(16Bit)", and
    // SampleBits keeps 8.
    store.SaveLong("General", "16Bit", 6);
    QCOMPARE(f.iniValue("(16Bit)"), std::optional<QByteArray>("6"));
    QCOMPARE(f.iniValue("SampleBits"), std::optional<QByteArray>("8"));

    store.SaveString("General", "PictureSigFile", "/home/u/Pictures/sig.bmp");
    // A per-user string, stored bare in the ini file like MirrorCity in decoration().
    QCOMPARE(f.iniValue("PictureSigFile"), std::optional<QByteArray>("/home/u/Pictures/sig.bmp"));
}

void TestMoxabelRegistry::unknownSection()
{
    Fixture f;
    MoxabelRegistry &store = *f.store;
    qint32 n = 0;
    // Parlowe is a known section, so reading from it raises no notice.
    store.ReadLong("Parlowe", "x", n);
    QVERIFY(f.notices.isEmpty());

    // Section names are compared with case: "general" is unknown and goes to the ini file.
    store.SaveLong("general", "GadgetSounds", 2);
    // The notice text is checked exactly. The number is still saved, decorated as a per-user
    // number in the ini file, and is absent from the user hive.
    QCOMPARE(f.notices, QStringList { "An unrecogized Key was passed to the Registry" });
    QCOMPARE(f.iniValue("(GadgetSounds)"), std::optional<QByteArray>("2"));
    QVERIFY(!readAll(f.where.userHive).contains("GadgetSounds"));

    // An unknown section gives no subkey handle and raises a second notice.
    QCOMPARE(store.OpenSubKey("Bogus", "x"), 0u);
    QCOMPARE(f.notices.size(), 2);

    // Without a notifier nothing blocks and the call still goes on against the ini file.
    MoxabelRegistry quiet(f.where);
    // A store without a notifier reads the same ini file, so the value saved through "general"
    // reads back as 2.
    QCOMPARE(quiet.ReadLong("general", "GadgetSounds", n), 0);
    QCOMPARE(n, 2);
}

void TestMoxabelRegistry::location_data()
{
    QTest::addColumn<std::optional<int>>("storedX");
    QTest::addColumn<std::optional<int>>("storedY");
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QRect>("centre");
    QTest::addColumn<std::optional<int>>("preferedLeft");
    QTest::addColumn<QPoint>("expected");

    // 15 twips per pixel: the margin is 1500 twips; the window is 8085 x 6000 twips.
    const QRect screen(0, 0, 9600, 7200);
    const int cx = 758; // 9600 / 2 - 8085 / 2, rounded
    // 7200 / 2 - 6000 / 2.
    const int cy = 600;
    const std::optional<int> none;
    // -6585 + 8085 = 1500, so exactly the margin of the window stays right of the screen's left
    // edge at 0.
    QTest::newRow("-6585: 1500 twips still on screen, kept")
        << std::optional<int>(-6585) << std::optional<int>(100) << screen << QRect() << none
        << QPoint(-6585, 100);
    // 9600 - 8100 = 1500 twips left on the right side.
    QTest::newRow("8100: 1500 twips still on screen, kept")
        << std::optional<int>(8100) << std::optional<int>(100) << screen << QRect() << none
        << QPoint(8100, 100);
    // -6600 + 8085 = 1485, short of 1500, so X is centred while the valid Y of 100 stays.
    QTest::newRow("-6600: too far left, centred") << std::optional<int>(-6600) << std::optional<int>(100)
                                                  << screen << QRect() << none << QPoint(cx, 100);
    // 9600 - 8115 = 1485 again, so X is centred.
    QTest::newRow("8115: too far right, centred") << std::optional<int>(8115) << std::optional<int>(100)
                                                  << screen << QRect() << none << QPoint(cx, 100);
    // 7200 - 5701 = 1499 twips of height left on screen, so only Y falls back to cy.
    QTest::newRow("each axis on its own: only Y lost") << std::optional<int>(200) << std::optional<int>(5701)
                                                       << screen << QRect() << none << QPoint(200, cy);
    QTest::newRow("no stored value: centred") << none << none << screen << QRect() << none << QPoint(cx, cy);
    // With nothing stored, the preferred left takes the place of the centred X, and Y is still
    // centred.
    QTest::newRow("no stored value: preferred left")
        << none << none << screen << QRect() << std::optional<int>(42) << QPoint(42, cy);
    // The desktop is twice as wide, but centring uses the primary rectangle, giving the same cx as
    // a single screen.
    QTest::newRow("no stored value: centred on the primary screen")
        << none << none << QRect(0, 0, 19200, 7200) << screen << none << QPoint(cx, cy);
    // 12000 lies on the second half of the 19200-wide desktop, so this row passes only if the
    // bounds come from the whole desktop rather than the primary.
    QTest::newRow("second monitor to the right: kept")
        << std::optional<int>(12000) << std::optional<int>(100) << QRect(0, 0, 19200, 7200) << screen << none
        << QPoint(12000, 100);
    // The desktop spans -9600 to 9600, so -5000 is on screen.
    QTest::newRow("monitor to the left of the primary: kept")
        << std::optional<int>(-5000) << std::optional<int>(100) << QRect(-9600, 0, 19200, 7200) << screen
        << none << QPoint(-5000, 100);
    // Only the primary remains, from 0 to 9600, and 12000 is past 8100, so X is centred on it.
    QTest::newRow("monitor that is gone: centred on the primary")
        << std::optional<int>(12000) << std::optional<int>(100) << screen << screen << none
        << QPoint(cx, 100);
    // -16200 + 8085 = -8115, which falls short of -9600 + 1500 = -8100, so X is lost even though
    // the desktop reaches left of 0.
    QTest::newRow("left of a desktop that starts left of 0: centred on the primary")
        << std::optional<int>(-16200) << std::optional<int>(100) << QRect(-9600, 0, 19200, 7200) << screen
        << none << QPoint(cx, 100);
    // Both extreme values count as off screen, so X and Y are both centred.
    QTest::newRow("extreme stored values: centred")
        << std::optional<int>(INT_MAX) << std::optional<int>(INT_MIN) << screen << QRect() << none
        << QPoint(cx, cy);
}

void TestMoxabelRegistry::location()
{
    QFETCH(std::optional<int>, storedX);
    QFETCH(std::optional<int>, storedY);
    QFETCH(QRect, screen);
    QFETCH(QRect, centre);
    QFETCH(std::optional<int>, preferedLeft);
    QFETCH(QPoint, expected);

    Fixture f;
    // The coordinates are written as ordinary numbers in the Locations section under the window
    // name plus "X" and "Y", and ReadLocation reads them back from there; a missing coordinate is
    // simply not written.
    if (storedX)
        f.store->SaveLong("Locations", "searchGadgetX", *storedX);
    if (storedY)
        f.store->SaveLong("Locations", "searchGadgetY", *storedY);
    // Window size 8085 x 6000 twips, then the desktop, the preferred left and the rectangle used
    // for centring.
    QCOMPARE(
        f.store->ReadLocation("searchGadget", QSize(8085, 6000), screen, preferedLeft, {}, centre), expected);
}

void TestMoxabelRegistry::locationRoundTrip_data()
{
    QTest::addColumn<bool>("iniOnly");
    QTest::newRow("registry") << false;
    QTest::newRow("ini file") << true;
}

void TestMoxabelRegistry::locationRoundTrip()
{
    QFETCH(bool, iniOnly);
    Fixture f(iniOnly);
    // SaveLocation decorates its names like a per-user number, "(searchGadgetX)", in the user hive
    // under the Locations key.
    f.store->SaveLocation("searchGadget", { 1500, 30 });
    if (!iniOnly)
        QCOMPARE(f.hiveValue(f.where.userHive, userKey + "Locations", "(searchGadgetX)")->dword, 1500u);
    // A second store, as at the next start, finds the position.
    MoxabelRegistry next(f.where);
    // 1500 and 30 lie well within the 19200 x 10800 desktop for an 8085 x 8280 window, so the
    // stored position comes back unchanged.
    QCOMPARE(
        next.ReadLocation("searchGadget", QSize(8085, 8280), QRect(0, 0, 19200, 10800)), QPoint(1500, 30));
}

QTEST_GUILESS_MAIN(TestMoxabelRegistry)
#include "tst_settings_moxabelregistry.moc"
