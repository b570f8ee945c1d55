// The player that loads the sound module, a recording player for tests, and the on/off rule.
#include "platform/sound.h"

#include "platform/logging.h"
#include "platform/paths.h"

#include <QFileInfo>
#include <QLibrary>
#include <QTimer>
#include <utility>

namespace platform {

ModuleSoundPlayer::ModuleSoundPlayer(QStringList moduleDirs, QObject *parent)
    : SoundPlayer(parent)
    , m_moduleDirs(std::move(moduleDirs))
{ }

// The file is checked first, so a missing sound never loads the module.
void ModuleSoundPlayer::play(const QString &filePath)
{
    // A sound that cannot play is no reason to load the player.
    if (!QFileInfo(filePath).isFile()) {
        qCDebug(lcPlatform) << "no sound file" << filePath;
        return;
    }
    // The module search runs only once: after a failed search, later sounds are dropped without
    // searching again.
    if (!m_tried) {
        m_tried = true;
        using Make = SoundPlayer *(*)(QObject *);
        for (const QString &dir : std::as_const(m_moduleDirs)) {
            // QLibrary adds the platform's own prefix and suffix to the bare name.
            QLibrary module(dir + QStringLiteral("/trawlix-sound"));
            if (const auto make = reinterpret_cast<Make>(module.resolve("trawlixMakeSoundPlayer"))) {
                // The made player is a child of this object, so it goes when this player goes.
                m_player = make(this);
                break;
            }
        }
        if (!m_player)
            qCInfo(lcPlatform) << "no sound module in" << m_moduleDirs << "- sounds stay off";
    }
    if (m_player)
        m_player->play(filePath);
}

void RecordingSoundPlayer::play(const QString &filePath)
{
    played.append(filePath);
    Q_EMIT playRequested(filePath);
}

GadgetSounds::GadgetSounds(
    SoundPlayer *player, PathSource installDir, SettingReader gadgetSounds, QObject *parent)
    : QObject(parent)
    , m_player(player)
    , m_installDir(std::move(installDir))
    , m_gadgetSounds(std::move(gadgetSounds))
{ }

bool GadgetSounds::soundsOn() const
{
    // Without a setting reader, sounds count as off.
    return m_gadgetSounds && m_gadgetSounds() != 0;
}

QString GadgetSounds::soundPath(const QString &fileName) const
{
    const QString base = m_installDir ? m_installDir() : QString();
    // The path is built from backslash parts, in the same way as the launch file's path.
    return dataPath(base, QStringLiteral("\\resources\\") + fileName);
}

bool GadgetSounds::playGadgetSound(const QString &fileName)
{
    if (!m_player || !soundsOn())
        return false;
    m_player->play(soundPath(fileName));
    return true;
}

void GadgetSounds::playLedSound(std::function<void()> then)
{
    // When sounds are off or there is no player, then runs at once, with no pause.
    if (!playGadgetSound(QString::fromLatin1(sounds::SearchLEDs))) {
        if (then)
            then();
        return;
    }
    if (then)
        QTimer::singleShot(100, Qt::PreciseTimer, this, std::move(then));
}

} // namespace platform
