// Files the programs make are their user's only, whatever umask the session has.
#include "platform/privatefiles.h"
#include "platform/savefile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

namespace {

// Only the permission bits are compared; st is zeroed first, so a path lstat cannot read gives 0,
// which fails every comparison below.
mode_t modeOf(const QString &path)
{
    struct stat st {
    };
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 0777;
}

} // namespace

class TestPrivateFiles : public QObject
{
    Q_OBJECT
private slots:
    void newFilesPrivate_data();
    void newFilesPrivate();
};

void TestPrivateFiles::newFilesPrivate_data()
{
    QTest::addColumn<bool>("existing"); // the file is there already, 0600
    QTest::newRow("a new file") << false;
    QTest::newRow("a file saved again") << true;
}

void TestPrivateFiles::newFilesPrivate()
{
    QFETCH(bool, existing);
    ::umask(022);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Channels/mirrors.ini"));
    if (existing) {
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("Channels"))));
        QVERIFY(platform::saveWholeFile(file, "old"));
        QVERIFY(::chmod(QFile::encodeName(file).constData(), 0600) == 0);
    }
    // Called after the old file was saved, so the second row checks that a file made before the
    // call still ends up 0600 once saved again.
    platform::keepNewFilesPrivate();
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("Channels"))));
    QVERIFY(platform::saveWholeFile(file, "[Mirrors]\r\n"));
    QCOMPARE(modeOf(file), mode_t(0600));
    // Only the first row made the folder after the call; in the second row it was created
    // beforehand under umask 022.
    if (!existing)
        QCOMPARE(modeOf(dir.filePath(QStringLiteral("Channels"))), mode_t(0700));
    // A file opened through QFile directly, not saveWholeFile, is checked too: the call must
    // affect every later file the process makes.
    QFile plain(dir.filePath(QStringLiteral("plain.txt")));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    QCOMPARE(modeOf(plain.fileName()), mode_t(0600));
}

QTEST_GUILESS_MAIN(TestPrivateFiles)
#include "tst_platform_privatefiles.moc"
