// Short gadget sounds: a player that plays a WAV file by name without blocking, and the sound rule.
#pragma once

#include "platform/programinfo.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

namespace platform {

// The wave files of the gadget, all in the installation folder's "resources" folder.
namespace sounds {
inline constexpr char Start[] = "FGStart.wav";
inline constexpr char Cancel[] = "FGCancel.wav";
inline constexpr char New[] = "FGNew.wav";
inline constexpr char Open[] = "FGOpen.wav";
inline constexpr char Save[] = "FGSave.wav";
inline constexpr char Delete[] = "FGDelete.wav";
inline constexpr char SearchLEDs[] = "FGSearchLEDs.wav";
inline constexpr char Loop[] = "FGLoop.wav";
} // namespace sounds

// Plays a WAV file by its path. play() returns at once; a sound that cannot be played (no file,
// no audio device) is silently dropped. A new sound cuts off the one still playing.
class SoundPlayer : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    virtual void play(const QString &filePath) = 0;
};

// The real player, loaded when the first sound plays: it lives in the module "trawlix-sound"
// with Qt Multimedia behind it, which a user with sounds off never loads. The module is looked
// for in moduleDirs in order; without one, sounds are silently dropped.
class ModuleSoundPlayer final : public SoundPlayer
{
    Q_OBJECT
public:
    explicit ModuleSoundPlayer(QStringList moduleDirs = installedModuleDirs(), QObject *parent = nullptr);
    void play(const QString &filePath) override;
    // The module's player, once a sound has loaded it.
    bool loaded() const { return m_player != nullptr; }

private:
    QStringList m_moduleDirs;
    SoundPlayer *m_player = nullptr;
    bool m_tried = false;
};

// Records what it was asked to play; for tests.
class RecordingSoundPlayer final : public SoundPlayer
{
    Q_OBJECT
public:
    using SoundPlayer::SoundPlayer;
    void play(const QString &filePath) override;
    QStringList played;

Q_SIGNALS:
    void playRequested(const QString &filePath);
};

// The gadget's sound rule: a sound plays only while "General"/"GadgetSounds" is not 0 (absent
// counts as 0). The setting is read at every sound, so a change made by the settings program
// takes effect at once.
class GadgetSounds final : public QObject
{
    Q_OBJECT
public:
    using SettingReader = std::function<qint32()>; // the value of "GadgetSounds", 0 when absent
    using PathSource = std::function<QString()>; // the installation folder (fPathToDog)

    GadgetSounds(
        SoundPlayer *player, PathSource installDir, SettingReader gadgetSounds, QObject *parent = nullptr);

    bool soundsOn() const;

    // Plays installDir + "\resources\" + fileName when sounds are on; true when it asked the player.
    bool playGadgetSound(const QString &fileName);

    // The lit type button changed: its blip, then a 100 ms pause before `then` runs, so the blip
    // is heard before the panel moves. With sounds off there is no pause and `then` runs at once.
    // `then` never runs after this object is gone.
    void playLedSound(std::function<void()> then);

    // Full path a sound name stands for.
    QString soundPath(const QString &fileName) const;

private:
    SoundPlayer *m_player;
    PathSource m_installDir;
    SettingReader m_gadgetSounds;
};

} // namespace platform
