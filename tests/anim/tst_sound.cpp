// The sound rule, the LED pause, the real player without an audio device, and the WAV files.
#include "platform/sound.h"
#include "platform/soundeffect.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <optional>

using platform::GadgetSounds;
using platform::RecordingSoundPlayer;

namespace {

// Each of the eight sound names becomes one data row in both the request test and the WAV file
// test.
const char *const AllSounds[] = {
    platform::sounds::Start,
    platform::sounds::Cancel,
    platform::sounds::New,
    platform::sounds::Open,
    platform::sounds::Save,
    platform::sounds::Delete,
    platform::sounds::SearchLEDs,
    platform::sounds::Loop,
};

// Reads a little-endian value at byte offset at; the caller keeps at + 4 within b, or at + 2 for
// le16.
quint32 le32(const QByteArray &b, int at)
{
    return qFromLittleEndian<quint32>(b.constData() + at);
}
quint16 le16(const QByteArray &b, int at)
{
    return qFromLittleEndian<quint16>(b.constData() + at);
}

} // namespace

class TestSound : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void soundsFollowTheSetting_data();
    void soundsFollowTheSetting();
    void everySoundIsAskedForByItsFile_data();
    void everySoundIsAskedForByItsFile();
    void settingIsReadAtEverySound();
    void ledSoundPausesOnlyWhenSoundsAreOn_data();
    void ledSoundPausesOnlyWhenSoundsAreOn();
    void realPlayerIsHarmlessWithoutAudio();
    void generatedFilesArePcmWave_data();
    void generatedFilesArePcmWave();
};

void TestSound::soundsFollowTheSetting_data()
{
    // An empty optional stands for a setting that was never written; the setting lambda turns it
    // into 0 through value_or.
    QTest::addColumn<std::optional<int>>("setting");
    QTest::addColumn<bool>("plays");
    QTest::newRow("absent counts as 0") << std::optional<int>() << false;
    QTest::newRow("0") << std::optional<int>(0) << false;
    QTest::newRow("1") << std::optional<int>(1) << true;
    // Only 0 turns sounds off; any other number, here -1, turns them on.
    QTest::newRow("any other number is on") << std::optional<int>(-1) << true;
}

void TestSound::soundsFollowTheSetting()
{
    QFETCH(std::optional<int>, setting);
    QFETCH(bool, plays);
    RecordingSoundPlayer player;
    GadgetSounds sounds(
        &player, [] { return QStringLiteral("/opt/trawlix"); }, [=] { return setting.value_or(0); });
    // playGadgetSound reports whether a sound was handed to the player, and the recording player
    // shows whether one reached it.
    QCOMPARE(sounds.playGadgetSound(QString::fromLatin1(platform::sounds::Start)), plays);
    QCOMPARE(player.played.size(), plays ? 1 : 0);
}

void TestSound::everySoundIsAskedForByItsFile_data()
{
    QTest::addColumn<QString>("name");
    for (const char *name : AllSounds)
        QTest::newRow(name) << QString::fromLatin1(name);
}

void TestSound::everySoundIsAskedForByItsFile()
{
    QFETCH(QString, name);
    // The installation made the folder "Resources": found whatever its spelling.
    QTemporaryDir install;
    // The folder is made with a capital R, and the requested path keeps that spelling. When no
    // folder exists, as under /opt/trawlix in the tests below, the path uses lowercase resources.
    QVERIFY(QDir(install.path()).mkdir(QStringLiteral("Resources")));
    RecordingSoundPlayer player;
    // The spy checks that the player's playRequested signal fires once for the one request.
    QSignalSpy asked(&player, &RecordingSoundPlayer::playRequested);
    GadgetSounds sounds(
        &player, [&] { return install.path(); }, [] { return 1; });
    QVERIFY(sounds.playGadgetSound(name));
    QCOMPARE(asked.count(), 1);
    QCOMPARE(player.played, QStringList { install.path() + QStringLiteral("/Resources/") + name });
}

void TestSound::settingIsReadAtEverySound()
{
    RecordingSoundPlayer player;
    int setting = 0;
    GadgetSounds sounds(
        &player, [] { return QStringLiteral("/opt/trawlix"); }, [&] { return setting; });
    sounds.playGadgetSound(QString::fromLatin1(platform::sounds::Open));
    setting = 1;
    sounds.playGadgetSound(QString::fromLatin1(platform::sounds::Save));
    setting = 0;
    sounds.playGadgetSound(QString::fromLatin1(platform::sounds::Delete));
    // The setting is read again at each sound: only Save, played while the setting was 1, was
    // recorded.
    QCOMPARE(player.played, QStringList { QStringLiteral("/opt/trawlix/resources/FGSave.wav") });
}

void TestSound::ledSoundPausesOnlyWhenSoundsAreOn_data()
{
    QTest::addColumn<int>("setting");
    QTest::newRow("sounds off: no blip, no pause") << 0;
    QTest::newRow("sounds on: blip, then 100 ms") << 1;
}

void TestSound::ledSoundPausesOnlyWhenSoundsAreOn()
{
    QFETCH(int, setting);
    RecordingSoundPlayer player;
    GadgetSounds sounds(
        &player, [] { return QStringLiteral("/opt/trawlix"); }, [=] { return setting; });
    bool ran = false;
    QElapsedTimer clock;
    qint64 after = -1;
    clock.start();
    // With sounds off, the continuation runs before playLedSound returns. With sounds on, it waits
    // for the pause and runs from the event loop.
    sounds.playLedSound([&] {
        ran = true;
        after = clock.elapsed();
    });
    if (setting == 0) {
        QVERIFY(ran);
        QVERIFY(player.played.isEmpty());
        return;
    }
    QCOMPARE(player.played, QStringList { QStringLiteral("/opt/trawlix/resources/FGSearchLEDs.wav") });
    // The panel does not move until the pause is over; the window stays live meanwhile.
    QVERIFY(!ran);
    // QTRY_VERIFY spins the event loop until the deferred continuation has run.
    QTRY_VERIFY(ran);
    // The lower bound of 99 leaves the timer one millisecond of rounding below the 100 ms pause.
    QVERIFY2(after >= 99, qPrintable(QString::number(after)));
}

void TestSound::realPlayerIsHarmlessWithoutAudio()
{
    platform::EffectSoundPlayer player;
    const QString built = QStringLiteral(TRAWLIX_BINARY_DIR "/resources/");
    // Missing file, real files, the same file again and another one cutting it off: play()
    // returns at once every time and nothing fails.
    player.play(QStringLiteral("/nonexistent/FGStart.wav"));
    player.play(built + QLatin1String(platform::sounds::Start));
    player.play(built + QLatin1String(platform::sounds::Start));
    player.play(built + QLatin1String(platform::sounds::SearchLEDs));
    // The spied signal is not emitted here; the wait just runs the event loop for 200 ms, and
    // false is the expected result.
    QSignalSpy nothing(&player, &QObject::objectNameChanged);
    QVERIFY(!nothing.wait(200)); // the event loop runs the background loading meanwhile
}

void TestSound::generatedFilesArePcmWave_data()
{
    QTest::addColumn<QString>("name");
    for (const char *name : AllSounds)
        QTest::newRow(name) << QString::fromLatin1(name);
}

void TestSound::generatedFilesArePcmWave()
{
    QFETCH(QString, name);
    QFile f(QStringLiteral(TRAWLIX_BINARY_DIR "/resources/") + name);
    QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(f.fileName()));
    const QByteArray b = f.readAll();
    // The checks below read the 44-byte canonical header: RIFF size, fmt chunk, then the data
    // chunk.
    QVERIFY(b.size() > 44);
    QCOMPARE(b.left(4), QByteArray("RIFF"));
    // The RIFF size counts every byte after the first 8.
    QCOMPARE(le32(b, 4), quint32(b.size() - 8));
    QCOMPARE(b.mid(8, 4), QByteArray("WAVE"));
    QCOMPARE(b.mid(12, 4), QByteArray("fmt "));
    QCOMPARE(le32(b, 16), 16u);
    QCOMPARE(le16(b, 20), quint16(1)); // PCM
    QCOMPARE(le16(b, 22), quint16(1)); // mono
    QCOMPARE(le32(b, 24), 22050u);
    // Byte rate is sample rate times block align: 22050 * 2 for one 16-bit channel.
    QCOMPARE(le32(b, 28), 22050u * 2);
    QCOMPARE(le16(b, 32), quint16(2));
    QCOMPARE(le16(b, 34), quint16(16));
    QCOMPARE(b.mid(36, 4), QByteArray("data"));
    const quint32 bytes = le32(b, 40);
    QCOMPARE(bytes, quint32(b.size() - 44));
    // Two bytes per sample: for example, 4410 data bytes are 2205 samples, which is 100 ms at
    // 22050 Hz.
    const int ms = int(bytes / 2 * 1000 / 22050);
    QVERIFY2(ms >= 50 && ms <= 600, qPrintable(QString::number(ms)));
    // Audible, not clipped, and no click at either end.
    int peak = 0;
    for (quint32 i = 0; i < bytes / 2; ++i)
        peak = qMax(peak, qAbs(int(qint16(le16(b, 44 + int(i) * 2)))));
    QVERIFY(peak > 8000);
    // A peak below 32767 shows that no sample sits at the positive limit.
    QVERIFY(peak < 32767);
    // The first and last samples stay near zero, so playback starts and stops without a jump.
    QVERIFY(qAbs(qint16(le16(b, 44))) < 200);
    QVERIFY(qAbs(qint16(le16(b, b.size() - 2))) < 200);
}

QTEST_GUILESS_MAIN(TestSound)
#include "tst_sound.moc"
