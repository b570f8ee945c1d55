// The player that loads the sound module when the first sound plays, and only then.
#include "platform/sound.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

namespace {

bool multimediaMapped()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6Multimedia");
}

const QString kBuiltSound = QStringLiteral(TRAWLIX_BINARY_DIR "/resources/FGStart.wav");

} // namespace

class TestSoundModule : public QObject
{
    Q_OBJECT
private slots:
    void loadsAtTheFirstSoundThatCanPlay();
    void withoutTheModuleSoundsAreDropped();
};

void TestSoundModule::loadsAtTheFirstSoundThatCanPlay()
{
    platform::ModuleSoundPlayer player(
        { QStringLiteral("/nonexistent"), QStringLiteral(TRAWLIX_BINARY_DIR "/app") });
    QVERIFY(!multimediaMapped());
    // A missing file is no reason to load the player.
    player.play(QStringLiteral("/nonexistent/FGStart.wav"));
    QVERIFY(!player.loaded());
    QVERIFY(!multimediaMapped());
    // The first real sound loads it from the second folder, and plays without an audio device.
    player.play(kBuiltSound);
    QVERIFY(player.loaded());
    QVERIFY(multimediaMapped());
    player.play(kBuiltSound);
    QSignalSpy nothing(&player, &QObject::objectNameChanged);
    QVERIFY(!nothing.wait(200)); // the event loop runs the background loading meanwhile
}

void TestSoundModule::withoutTheModuleSoundsAreDropped()
{
    platform::ModuleSoundPlayer player({ QStringLiteral("/nonexistent") });
    player.play(kBuiltSound);
    player.play(kBuiltSound);
    QVERIFY(!player.loaded());
}

QTEST_MAIN(TestSoundModule)
#include "tst_soundmodule.moc"
