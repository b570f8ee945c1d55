// The real sound player on Qt Multimedia. It lives in the sound module, which the gadget loads
// when the first sound plays.
#pragma once

#include "platform/sound.h"

#include <QHash>

class QSoundEffect;

namespace platform {

// Each file is loaded once and kept, so repeated clicks do not reload it.
class EffectSoundPlayer final : public SoundPlayer
{
    Q_OBJECT
public:
    explicit EffectSoundPlayer(QObject *parent = nullptr);
    ~EffectSoundPlayer() override;
    void play(const QString &filePath) override;

private:
    QHash<QString, QSoundEffect *> m_effects;
    QSoundEffect *m_current = nullptr;
};

} // namespace platform
