// The settings store: typed settings by section and value name, in the registry hives with an
// ini-file fallback, plus window position save and restore.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace platform {
class RegistryHive;
}

// Raised for a section name the store does not know; the window supplies one that shows a
// message box, tests supply one that records the text.
using RegistryNotifier = std::function<void(const QString &text)>;

class MoxabelRegistry final
{
public:
    using KeyHandle = quint32; // 0 = no key: the ini file is used

    // Where the store finds its files. fromSystem() gives the per-user and machine hives and
    // the ini file of the current user's environment (XDG folders).
    struct Locations {
        QString userHive; // REGEDIT4 file holding HKEY_CURRENT_USER
        QString machineHive; // REGEDIT4 file holding HKEY_LOCAL_MACHINE
        QString iniPath; // the fallback "parlowe.ini"
        int twipsPerPixel = 15;
        static Locations fromSystem(int twipsPerPixel = 15);
    };

    explicit MoxabelRegistry(
        const Locations &where = Locations::fromSystem(), RegistryNotifier notifier = {});
    ~MoxabelRegistry();
    MoxabelRegistry(const MoxabelRegistry &) = delete;
    MoxabelRegistry &operator=(const MoxabelRegistry &) = delete;

    // Window position, in twips. formName is the window's name ("searchGadget").
    void SaveLocation(const QString &formName, QPoint topLeftTwips);
    // Returns where the window goes. screenTwips is the screen the position must stay on;
    // centreTwips is the area a missing or lost position is centred on (the screen itself
    // when empty).
    QPoint ReadLocation(const QString &formName, QSize windowTwips, QRect screenTwips,
        std::optional<int> preferedLeft = {}, std::optional<int> preferedTop = {}, QRect centreTwips = {});

    void SaveString(const QString &parent, const QString &key, const QByteArray &toSave,
        std::optional<KeyHandle> parKey = {});
    // Status 0 with toRead set, or non-zero with toRead left as the caller preset it (also when
    // the ini file lacks the value).
    qint32 ReadLong(
        const QString &parent, const QString &key, qint32 &toRead, std::optional<KeyHandle> parKey = {});
    // Bytes including the NUL; 0 when absent (ini strings are cut at 249 characters).
    qint32 GetDataSize(const QString &parent, const QString &key, std::optional<KeyHandle> parKey = {});
    void SaveLong(
        const QString &parent, const QString &key, qint32 toSave, std::optional<KeyHandle> parKey = {});
    // toRead is the caller's buffer (size − 1 NULs); on status 0 it holds the value.
    qint32 ReadString(const QString &parent, const QString &key, QByteArray &toRead, qint32 &size,
        std::optional<KeyHandle> parKey = {});
    KeyHandle OpenSubKey(const QString &parent, const QString &child);

    // The files this store reads and writes.
    const Locations &locations() const;

    // The three-call string read (GetDataSize, buffer, ReadString) in one step:
    // the value, or nullopt when it is absent or unreadable.
    std::optional<QByteArray> readStringValue(const QString &parent, const QString &key);

    // One value of saveValues(): a number is stored as SaveLong stores it, a string as SaveString.
    struct PendingValue {
        QString parent;
        QString key;
        std::variant<qint32, QByteArray> value;
    };
    // Stores values with the names and decorations of SaveLong and SaveString, each file replaced
    // once: the values of one file are all stored or none is. Status 0, or why they were not.
    qint32 saveValues(const QList<PendingValue> &values);

private:
    KeyHandle GetSectionKey(const QString &section);

    struct Private;
    std::unique_ptr<Private> d;
};
