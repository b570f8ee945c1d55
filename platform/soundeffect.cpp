// Gadget sounds on QSoundEffect.
#include "platform/soundeffect.h"

#include "platform/logging.h"

#include <QFileInfo>
#include <QSoundEffect>
#include <QUrl>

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

} // namespace platform
