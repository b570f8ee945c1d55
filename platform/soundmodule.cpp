// The sound module's one entry: the gadget resolves it by name after loading the module.
#include "platform/soundeffect.h"

extern "C" Q_DECL_EXPORT platform::SoundPlayer *trawlixMakeSoundPlayer(QObject *parent)
{
    return new platform::EffectSoundPlayer(parent);
}
