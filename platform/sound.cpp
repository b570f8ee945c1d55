// Gadget sounds on QSoundEffect, a recording player for tests, and the on/off rule.
#include "platform/sound.h"

#include "platform/logging.h"
#include "platform/paths.h"

#include <QFileInfo>
#include <QSoundEffect>
#include <QTimer>
#include <QUrl>
#include <utility>

namespace platform {

EffectSoundPlayer::EffectSoundPlayer(QObject *parent)
    : SoundPlayer(parent)
{ }

EffectSoundPlayer::~EffectSoundPlayer() = default;

void EffectSoundPlayer::play(const QString &filePath)
{
    // A missing file stays quiet: a system beep in its place would only confuse.
    if (!QFileInfo(filePath).isFile()) {
        qCDebug(lcPlatform) << "no sound file" << filePath;
        return;
    }
    QSoundEffect *effect = m_effects.value(filePath);
    if (!effect) {
        effect = new QSoundEffect(this);
        effect->setSource(QUrl::fromLocalFile(filePath));
        m_effects.insert(filePath, effect);
    }
    if (m_current && m_current != effect)
        m_current->stop();
    m_current = effect;
    // QSoundEffect loads and plays in the background; play() queues until the file is loaded.
    effect->play();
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
    return m_gadgetSounds && m_gadgetSounds() != 0;
}

QString GadgetSounds::soundPath(const QString &fileName) const
{
    const QString base = m_installDir ? m_installDir() : QString();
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
    if (!playGadgetSound(QString::fromLatin1(sounds::SearchLEDs))) {
        if (then)
            then();
        return;
    }
    if (then)
        QTimer::singleShot(100, Qt::PreciseTimer, this, std::move(then));
}

} // namespace platform
