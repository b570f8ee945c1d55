// REGEDIT4 hive files: what is read, what a rewrite keeps, and when a file is left alone.
#include "platform/registry.h"
#include "support/diskfaults.h"
#include "support/testfiles.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

using platform::RegDocument;
using platform::Registry;
using platform::RegistryHive;
using platform::RegistryRoot;
using platform::RegistryValue;
namespace regstatus = platform::regstatus;

// Registers RegistryValue with QMetaType so that readsValues_data can declare it as a QTest column
// and QFETCH can read it back row by row.
Q_DECLARE_METATYPE(RegistryValue)

namespace {

// This is the key that most tests use. It is embedded into file bytes through toLatin1, and the
// upper-cased copy in readsValues_data checks that key lookup ignores case.
const QString general = QStringLiteral("HKEY_CURRENT_USER\\SOFTWARE\\Marbrook\\Nimbra\\General");

// A file holding the General key, then body.
QByteArray withGeneral(const QByteArray &body)
{
    // Builds the header, the blank line and the key line with CRLF endings. Tests that compare a
    // written file against this output therefore also require serialize to emit exactly this
    // layout. For example, withGeneral("\"a\"=\"b\"\r\n") is the exact file that a first write to
    // a missing hive must produce.
    return QByteArray("REGEDIT4\r\n\r\n[" + general.toLatin1() + "]\r\n" + body);
}

} // namespace

// Each private slot is one QtTest case, and a slot ending in _data supplies the rows for the slot
// of the same name.
class TestRegistry : public QObject
{
    Q_OBJECT

private slots:
    void readsValues_data();
    void readsValues();
    void rejectsFilesItCannotRewrite_data();
    void rejectsFilesItCannotRewrite();
    void roundTripKeepsOtherLines();
    void refusesLineBreaks();
    void missingHiveIsCreatedOnFirstWrite();
    void corruptHiveIsNeverWritten();
    void unwritableHiveStillReads();
    void handles();
    void severalValuesAllOrNone();
    void fullDiskLeavesTheHiveWhole();
};

// Each row gives raw file bytes, the key and value name to look up, whether the lookup should
// succeed, and the expected value. When found is false the expected value is never compared.
void TestRegistry::readsValues_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("found");
    QTest::addColumn<RegistryValue>("expected");

    QTest::newRow("escaped quote and backslash")
        << withGeneral("\"Path\"=\"C:\\\\a \\\"b\\\"\"\r\n") << general << "Path" << true
        << RegistryValue::fromString("C:\\a \"b\"");
    QTest::newRow("escaped value name") << withGeneral("\"(x\\\"y)\"=\"v\"\r\n") << general << "(x\"y)"
                                        << true << RegistryValue::fromString("v");
    // A backslash that is not followed by a quote or another backslash is kept literally, so \T
    // stays \T.
    QTest::newRow("hand-written backslash kept") << withGeneral("\"Dir\"=\"C:\\Temp\"\r\n") << general
                                                 << "Dir" << true << RegistryValue::fromString("C:\\Temp");
    // The eight hex digits 0000000a decode to 10.
    QTest::newRow("dword") << withGeneral("\"(GadgetSounds)\"=dword:0000000a\r\n") << general
                           << "(GadgetSounds)" << true << RegistryValue::fromDword(10);
    // The DWORD prefix is matched without case and the digits are read as unsigned, so FFFFFFFE
    // gives 0xfffffffe and not -2.
    QTest::newRow("dword upper case, negative") << withGeneral("\"n\"=DWORD:FFFFFFFE\r\n") << general << "n"
                                                << true << RegistryValue::fromDword(0xfffffffeu);
    // The @ name is the key's default value, and it is looked up with an empty name.
    QTest::newRow("default value") << withGeneral("@=\"def\"\r\n") << general << "" << true
                                   << RegistryValue::fromString("def");
    QTest::newRow("empty string") << withGeneral("\"e\"=\"\"\r\n") << general << "e" << true
                                  << RegistryValue::fromString("");
    QTest::newRow("key and name compared without case")
        << withGeneral("\"InstallDir\"=\"/opt\"\r\n") << general.toUpper() << "installdir" << true
        << RegistryValue::fromString("/opt");
    QTest::newRow("LF line ends") << QByteArray("REGEDIT4\n\n[" + general.toLatin1() + "]\n\"a\"=\"b\"\n")
                                  << general << "a" << true << RegistryValue::fromString("b");
    // A key written with a trailing backslash matches the same key without it. This row also has
    // no blank line after REGEDIT4.
    QTest::newRow("key written with a trailing backslash")
        << QByteArray("REGEDIT4\r\n[" + general.toLatin1() + "\\]\r\n\"a\"=\"b\"\r\n") << general << "a"
        << true << RegistryValue::fromString("b");
    // The same key section appears twice; the second section's "a" replaces the first.
    QTest::newRow("later line wins, as on import")
        << withGeneral("\"a\"=\"1\"\r\n[" + general.toLatin1() + "]\r\n\"a\"=\"2\"\r\n") << general << "a"
        << true << RegistryValue::fromString("2");
    // A value in the parent key is not visible under a subkey.
    QTest::newRow("value of another key")
        << withGeneral("\"a\"=\"b\"\r\n") << QString(general + "\\Sub") << "a" << false << RegistryValue();
}

void TestRegistry::readsValues()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, key);
    QFETCH(QString, name);
    QFETCH(bool, found);
    QFETCH(RegistryValue, expected);

    // An empty result from parse means the file was rejected; each row here must parse.
    const auto doc = RegDocument::parse(file);
    QVERIFY(doc);
    const auto v = doc->value(key, name);
    QCOMPARE(v.has_value(), found);
    if (found) {
        QCOMPARE(v->type, expected.type);
        QCOMPARE(v->text, expected.text);
        // All three fields are compared because a RegistryValue carries a type, a text and a dword
        // together.
        QCOMPARE(v->dword, expected.dword);
    }
}

// Each row holds bytes that parse must refuse outright instead of returning a partial document.
void TestRegistry::rejectsFilesItCannotRewrite_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::newRow("no REGEDIT4 line") << QByteArray("[" + general.toLatin1() + "]\r\n\"a\"=\"b\"\r\n");
    QTest::newRow("binary junk") << QByteArray("\x01\x02garbage\xff\r\n");
    QTest::newRow("value before any key") << QByteArray("REGEDIT4\r\n\"a\"=\"b\"\r\n");
    QTest::newRow("unterminated string") << withGeneral("\"a\"=\"b\r\n");
    QTest::newRow("text after the string") << withGeneral("\"a\"=\"b\" junk\r\n");
    QTest::newRow("dword not hex") << withGeneral("\"a\"=dword:zz\r\n");
    // Nine hex digits cannot fit in 32 bits.
    QTest::newRow("dword too long") << withGeneral("\"a\"=dword:123456789\r\n");
    // A bare number is neither a quoted string nor a type prefix, so it is rejected.
    QTest::newRow("unknown value type") << withGeneral("\"a\"=1234\r\n");
    QTest::newRow("key line not closed") << QByteArray("REGEDIT4\r\n[HKEY_CURRENT_USER\\X\r\n");
}

void TestRegistry::rejectsFilesItCannotRewrite()
{
    QFETCH(QByteArray, file);
    QVERIFY(!RegDocument::parse(file));
}

// The file uses LF line ends and contains a comment, a hex value with a continuation line, and a
// second key. After four setValue calls, serialize must keep every untouched line verbatim and
// convert all line ends to CRLF. Changed values are rewritten in place, values new to an existing
// key follow that key's last line, and a new key is appended at the end after a blank line.
void TestRegistry::roundTripKeepsOtherLines()
{
    const QByteArray g = general.toLatin1();
    const QByteArray original = "REGEDIT4\n"
                                "\n"
                                "; written by hand\n"
                                "["
        + g
        + "]\n"
          "\"(Old)\"=\"x\"\n"
          "\"Blob\"=hex:01,02,\\\n"
          "  03,04\n"
          "\n"
          "[HKEY_CURRENT_USER\\Other]\n"
          "\"k\"=dword:00000001\n";
    auto doc = RegDocument::parse(original);
    QVERIFY(doc);
    // The name "(old)" matches the existing "(Old)" without case, so the line keeps its written
    // spelling and only the data is replaced, with the quotes and backslash escaped.
    QVERIFY(doc->setValue(general, "(old)", RegistryValue::fromString("say \"hi\" in C:\\dir")));
    QVERIFY(doc->setValue(general, "(GadgetSounds)", RegistryValue::fromDword(0xa)));
    // quint32(-1) is written as eight lower-case hex digits: ffffffff.
    QVERIFY(doc->setValue(general, "Neg", RegistryValue::fromDword(quint32(-1))));
    // An empty name is serialized as @ under a new key section.
    QVERIFY(doc->setValue("HKEY_CURRENT_USER\\New", "", RegistryValue::fromString("d")));

    const QByteArray expected = "REGEDIT4\r\n"
                                "\r\n"
                                "; written by hand\r\n"
                                "["
        + g
        + "]\r\n"
          "\"(Old)\"=\"say \\\"hi\\\" in C:\\\\dir\"\r\n"
          "\"Blob\"=hex:01,02,\\\r\n"
          "  03,04\r\n"
          "\"(GadgetSounds)\"=dword:0000000a\r\n"
          "\"Neg\"=dword:ffffffff\r\n"
          "\r\n"
          "[HKEY_CURRENT_USER\\Other]\r\n"
          "\"k\"=dword:00000001\r\n"
          "\r\n"
          "[HKEY_CURRENT_USER\\New]\r\n"
          "@=\"d\"\r\n";
    const QByteArray written = doc->serialize();
    QCOMPARE(written, expected);

    // Reparsing the output must give the same values back, and a second serialize must return
    // identical bytes.
    const auto again = RegDocument::parse(written);
    QVERIFY(again);
    QCOMPARE(again->value(general, "(Old)")->text, QByteArray("say \"hi\" in C:\\dir"));
    // The hex value with its continuation line is kept as type Other.
    QCOMPARE(again->value(general, "Blob")->type, RegistryValue::Other);
    QCOMPARE(again->value(general, "Neg")->dword, 0xffffffffu);
    QCOMPARE(again->serialize(), expected);
}

void TestRegistry::refusesLineBreaks()
{
    // A line break in a value would end the line and let the rest pose as a key of its own.
    auto doc = RegDocument::parse("REGEDIT4\r\n");
    QVERIFY(doc);
    const QByteArray before = doc->serialize();
    // The value's quote could be escaped but its CR LF could not, so setValue returns false for
    // both a value and a name that contain a line break, and serialize is unchanged.
    QVERIFY(!doc->setValue(general, "a", RegistryValue::fromString("x\"\r\n[HKEY_LOCAL_MACHINE\\Evil]")));
    QVERIFY(!doc->setValue(general, "a\nb", RegistryValue::fromString("x")));
    QCOMPARE(doc->serialize(), before);
}

// A query on a missing file reports fileNotFound and creates nothing. The first setValue creates
// both missing folders on the path and the file.
void TestRegistry::missingHiveIsCreatedOnFirstWrite()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Marbrook/Nimbra/user.reg");
    RegistryHive hive(path);
    RegistryValue v;
    QCOMPARE(hive.query(general, "a", v), regstatus::fileNotFound);
    QVERIFY(!QFile::exists(path));

    QCOMPARE(hive.setValue(general, "a", RegistryValue::fromString("b")), regstatus::success);
    QCOMPARE(readAll(path), withGeneral("\"a\"=\"b\"\r\n"));

    // Another reader of the same file sees the write at once.
    RegistryHive other(path);
    // The name "A" finds the value written as "a".
    QCOMPARE(other.query(general, "A", v), regstatus::success);
    QCOMPARE(v.text, QByteArray("b"));
}

// The dword:nothex line makes the whole file unparsable. Neither Registry nor RegistryHive may
// then open a key, read the still-valid "b", or write, and the file must keep its bytes with no
// other file left beside it.
void TestRegistry::corruptHiveIsNeverWritten()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("user.reg");
    const QByteArray corrupt
        = "REGEDIT4\r\n[" + general.toLatin1() + "]\r\n\"a\"=dword:nothex\r\n\"b\"=\"c\"\r\n";
    writeAll(path, corrupt);

    // QTest fails the test if an ignored warning never arrives, so the ignore is registered before
    // the Registry that loads the file is built.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot be parsed"));
    Registry registry(path, dir.filePath("machine.reg"));
    // A handle of 0 means createKey failed.
    QCOMPARE(registry.createKey(RegistryRoot::CurrentUser, "SOFTWARE\\Marbrook\\Nimbra\\General"), 0u);

    RegistryHive hive(path);
    // A second warning comes from this new hive's own load, so it needs its own ignore.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot be parsed"));
    QVERIFY(!hive.isUsable());
    RegistryValue v;
    QCOMPARE(hive.query(general, "b", v), regstatus::badDatabase);
    QCOMPARE(hive.setValue(general, "b", RegistryValue::fromString("new")), regstatus::badDatabase);
    QVERIFY(!hive.openKey(general));
    QCOMPARE(readAll(path), corrupt);
    // Only user.reg exists: machine.reg was never created and no temporary copy remains.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList { "user.reg" });
}

void TestRegistry::unwritableHiveStillReads()
{
    QTemporaryDir dir;
    // A folder that cannot be created (a file stands in its way): an empty hive, writes fail.
    writeAll(dir.filePath("blocker"), "x");
    {
        // The machine hive's folder would have to be created where the file "blocker" already
        // stands.
        Registry registry(dir.filePath("u.reg"), dir.filePath("blocker/Nimbra/machine.reg"));
        const auto key = registry.createKey(RegistryRoot::LocalMachine, "SOFTWARE\\Marbrook\\Nimbra\\Setup");
        // Creating a key handle still succeeds even though the hive cannot be stored.
        QVERIFY(key != 0);
        QCOMPARE(
            registry.setValue(key, "InstallDir", RegistryValue::fromString("/x")), regstatus::accessDenied);
        RegistryValue v;
        QCOMPARE(registry.queryValue(key, "InstallDir", v), regstatus::fileNotFound);
    }

    // A hive in a folder the user may not write, as /etc/xdg is.
    if (geteuid() == 0)
        QSKIP("root may write any folder");
    const QString machineDir = dir.filePath("etc");
    QVERIFY(QDir().mkpath(machineDir));
    const QString machine = machineDir + "/machine.reg";
    const QByteArray content = "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Marbrook\\Nimbra\\Setup]\r\n"
                               "\"InstallDir\"=\"/opt/trawlix\"\r\n";
    writeAll(machine, content);
    QVERIFY(QFile::setPermissions(machine, QFileDevice::ReadOwner));
    // The file is read-only and the folder has read and search permission but no write permission.
    // The hive can therefore be read, but neither the file nor a new file in the folder can be
    // written.
    QVERIFY(QFile::setPermissions(machineDir, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    Registry registry(dir.filePath("u.reg"), machine);
    const auto key = registry.createKey(RegistryRoot::LocalMachine, "SOFTWARE\\Marbrook\\Nimbra\\Setup");
    QVERIFY(key != 0);
    RegistryValue v;
    QCOMPARE(registry.queryValue(key, "InstallDir", v), regstatus::success);
    QCOMPARE(v.text, QByteArray("/opt/trawlix"));
    // The write must fail and leave the content unchanged.
    QVERIFY(registry.setValue(key, "InstallDir", RegistryValue::fromString("/y")) != regstatus::success);
    QCOMPARE(readAll(machine), content);
    // Write permission is given back so that QTemporaryDir can delete machine.reg when it removes
    // the folder.
    QFile::setPermissions(
        machineDir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// A key handle is created either from a root or from a parent handle. An unknown handle is
// refused, and after closeKey a handle stops working.
void TestRegistry::handles()
{
    QTemporaryDir dir;
    Registry registry(dir.filePath("user.reg"), dir.filePath("machine.reg"));
    const auto key = registry.createKey(RegistryRoot::CurrentUser, "SOFTWARE\\Marbrook\\Nimbra\\General");
    // A relative path of two levels is created in one call below the parent handle.
    const auto sub = registry.createKey(key, "Sub\\Deeper");
    QVERIFY(key != 0 && sub != 0 && key != sub);
    QCOMPARE(registry.createKey(Registry::Handle(999), "x"), 0u);

    QCOMPARE(registry.setValue(sub, "n", RegistryValue::fromDword(5)), regstatus::success);
    RegistryValue v;
    // The name "N" finds "n".
    QCOMPARE(registry.queryValue(sub, "N", v), regstatus::success);
    QCOMPARE(v.dword, 5u);
    // The value exists only under the subkey, so the parent key reports the missing value as
    // fileNotFound.
    QCOMPARE(registry.queryValue(key, "n", v), regstatus::fileNotFound);
    QCOMPARE(registry.queryValue(Registry::Handle(999), "n", v), regstatus::invalidHandle);

    // Both hives share nothing: each root lives in its own file.
    const auto machine = registry.createKey(RegistryRoot::LocalMachine, "SOFTWARE\\Marbrook\\Nimbra\\Setup");
    QCOMPARE(registry.setValue(machine, "InstallDir", RegistryValue::fromString("/opt")), regstatus::success);
    QVERIFY(readAll(dir.filePath("machine.reg"))
                .contains("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Marbrook\\Nimbra\\Setup]"));
    QVERIFY(!readAll(dir.filePath("user.reg")).contains("InstallDir"));

    registry.closeKey(sub);
    QCOMPARE(registry.queryValue(sub, "n", v), regstatus::invalidHandle);
}

// setValues writes a batch into one file. If any entry cannot be written, the whole batch fails
// with invalidParameter and the file keeps its bytes, including the valid change to (a).
void TestRegistry::severalValuesAllOrNone()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("user.reg");
    writeAll(path, withGeneral("\"(a)\"=dword:00000001\r\n"));
    const QByteArray before = readAll(path);
    Registry reg(path, dir.filePath("machine.reg"));
    const Registry::Handle key
        = reg.createKey(RegistryRoot::CurrentUser, "SOFTWARE\\Marbrook\\Nimbra\\General");
    QVERIFY(key != 0);

    // One value that cannot be written keeps the others out too.
    QCOMPARE(reg.setValues({ { key, "(a)", RegistryValue::fromDword(0) },
                 { key, "(b)", RegistryValue::fromString("two\r\nlines") } }),
        regstatus::invalidParameter);
    QCOMPARE(readAll(path), before);

    QCOMPARE(reg.setValues({ { key, "(a)", RegistryValue::fromDword(0) },
                 { key, "(b)", RegistryValue::fromString("x") } }),
        regstatus::success);
    // On success both values are stored: (a) is rewritten in place and (b) is appended after it.
    QCOMPARE(readAll(path), withGeneral("\"(a)\"=dword:00000000\r\n\"(b)\"=\"x\"\r\n"));
}

void TestRegistry::fullDiskLeavesTheHiveWhole()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("user.reg");
    writeAll(path, withGeneral("\"(a)\"=dword:00000001\r\n"));
    const QByteArray before = readAll(path);
    RegistryHive hive(path);
    qint32 status = regstatus::success;
    {
        // FullDisk comes from the test support code; active() must report that it took effect. The
        // inner scope ends it before the file is read back.
        const FullDisk full;
        QVERIFY(full.active());
        status = hive.setValue(general, "(b)", RegistryValue::fromString("a value that does not fit"));
    }
    QCOMPARE(status, regstatus::accessDenied);
    QCOMPARE(readAll(path), before);
    // QDir::Hidden also lists dot files, so no leftover hidden file may remain beside the hive
    // after the failed write.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList { "user.reg" });
}

// Runs every private slot with a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestRegistry)
#include "tst_platform_registry.moc"
