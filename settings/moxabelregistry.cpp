// The settings store: sections mapped to registry keys, with "parlowe.ini" as the fallback.
#include "settings/moxabelregistry.h"

#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/registry.h"

#include <QDir>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcSettings, "trawlix.settings")

using platform::RegistryValue;
namespace regstatus = platform::regstatus;

namespace {

// Each section key sits under this path followed by the section's own name in the per-user hive.
// "Machine" is the exception: the constructor maps it to "Setup" in the machine hive.
const QString productKey = QStringLiteral("SOFTWARE\\Marbrook\\Nimbra\\");
// This section is the only one whose handle lives in the machine hive, and the only one whose
// value names decorated() leaves bare.
const QString machineSection = QStringLiteral("Machine");
// Every ini read and write uses this one section of the fallback file, whatever section the caller
// names. Names from different sections therefore share one namespace there.
const QByteArray iniSection = QByteArrayLiteral("Options");
const QString unknownSectionText = QStringLiteral("An unrecogized Key was passed to the Registry");

// Values of the per-user keys are stored in parentheses; machine-wide ones bare.
QString decorated(const QString &section, const QString &name)
{
    // For example, section "General" with name "Width" gives "(Width)", while section "Machine"
    // gives "Width". ReadLong and SaveLong also use this decorated name in the ini file.
    // SaveString, GetDataSize and ReadString use the bare key there.
    return section == machineSection ? name : QLatin1Char('(') + name + QLatin1Char(')');
}

// The ini line SaveLong writes for a number: the sample-size names share one key, and a
// non-negative number is preceded by a blank.
std::pair<QByteArray, QByteArray> iniNumberLine(const QString &decoratedName, qint32 toSave)
{
    // For example, "16Bit" becomes SampleBits = " 16". A name "Width" with 120 becomes " 120", and
    // with -5 it becomes "-5".
    const QByteArray iniName = decoratedName.toLocal8Bit();
    if (iniName == "16Bit")
        return { QByteArrayLiteral("SampleBits"), QByteArrayLiteral(" 16") };
    if (iniName == "8Bit")
        return { QByteArrayLiteral("SampleBits"), QByteArrayLiteral(" 8") };
    return { iniName, (toSave >= 0 ? QByteArray(" ") : QByteArray()) + QByteArray::number(toSave) };
}

// Returns the first absolute entry of XDG_CONFIG_DIRS and skips relative ones. For example,
// "etc:/opt/xdg" gives "/opt/xdg". The result is /etc/xdg when the variable is unset, empty or
// holds no absolute path. The machine hive is located here.
QString firstConfigDir()
{
    const QStringList dirs
        = qEnvironmentVariable("XDG_CONFIG_DIRS").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString &dir : dirs) {
        if (QDir::isAbsolutePath(dir))
            return dir;
    }
    return QStringLiteral("/etc/xdg");
}

// XDG_CONFIG_HOME is used only when it is set and absolute; otherwise the result is ~/.config. The
// user hive and the ini file both live here.
QString configHome()
{
    const QString home = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!home.isEmpty() && QDir::isAbsolutePath(home))
        return home;
    return QDir::homePath() + QStringLiteral("/.config");
}

} // namespace

// Holds the file locations, the notifier, the registry loaded from the two hive files, and the
// handles of the six mapped sections. A handle stays 0 until the constructor assigns it, and 0
// means the ini file.
struct MoxabelRegistry::Private {
    Private(const Locations &where, RegistryNotifier notify)
        : locations(where)
        , notifier(std::move(notify))
        , registry(where.userHive, where.machineHive)
    { }

    // The ini number stored under name, or nullopt when absent or empty: an absent number must
    // leave the caller's default alone, as the registry does.
    std::optional<qint32> iniNumber(const QByteArray &name) const
    {
        // The text is read only to tell an absent or empty value apart from a stored 0. The number
        // itself then comes from GetPrivateProfileInt with 0 as its default.
        const auto v = platform::readProfileValue(iniSection, name, locations.iniPath);
        if (!v || v->isEmpty())
            return std::nullopt;
        return platform::GetPrivateProfileInt(iniSection, name, 0, locations.iniPath);
    }

    Locations locations;
    RegistryNotifier notifier;
    platform::Registry registry;
    KeyHandle general = 0;
    KeyHandle internet = 0;
    KeyHandle security = 0;
    KeyHandle quickAccess = 0;
    KeyHandle locationsKey = 0;
    KeyHandle machine = 0;

    // The ini file has no 8.3 names to spare, so a picture path is written in its short form.
    static QByteArray iniString(const QString &key, const QByteArray &toSave)
    {
        // Only the key "PictureSigFile" is converted; every other string is written unchanged.
        return key == QLatin1String("PictureSigFile") ? platform::shortPathName(toSave) : toSave;
    }
};

// For example, with XDG_CONFIG_HOME and XDG_CONFIG_DIRS unset, the user hive and parlowe.ini are
// placed under ~/.config and the machine hive under /etc/xdg.
MoxabelRegistry::Locations MoxabelRegistry::Locations::fromSystem(int twipsPerPixel)
{
    Locations where;
    const QString home = configHome();
    where.userHive = home + QStringLiteral("/Marbrook/Nimbra/user.reg");
    where.machineHive = firstConfigDir() + QStringLiteral("/Marbrook/Nimbra/machine.reg");
    where.iniPath = home + QStringLiteral("/parlowe.ini");
    where.twipsPerPixel = twipsPerPixel;
    return where;
}

// Every mapped section's key is created up front, so GetSectionKey afterwards is only a comparison
// of names. A section whose handle comes back 0 sends its reads and writes to the ini file.
MoxabelRegistry::MoxabelRegistry(const Locations &where, RegistryNotifier notifier)
    : d(std::make_unique<Private>(where, std::move(notifier)))
{
    using platform::RegistryRoot;
    platform::Registry &reg = d->registry;
    d->general = reg.createKey(RegistryRoot::CurrentUser, productKey + QStringLiteral("General"));
    d->internet = reg.createKey(RegistryRoot::CurrentUser, productKey + QStringLiteral("Internet"));
    d->security = reg.createKey(RegistryRoot::CurrentUser, productKey + QStringLiteral("Security"));
    d->quickAccess = reg.createKey(RegistryRoot::CurrentUser, productKey + QStringLiteral("Quick Access"));
    d->locationsKey = reg.createKey(RegistryRoot::CurrentUser, productKey + QStringLiteral("Locations"));
    d->machine = reg.createKey(RegistryRoot::LocalMachine, productKey + QStringLiteral("Setup"));
}

MoxabelRegistry::~MoxabelRegistry() = default;

const MoxabelRegistry::Locations &MoxabelRegistry::locations() const
{
    return d->locations;
}

// Names are compared exactly and case-sensitively. "Parlowe" returns 0 silently. Any other
// unmapped name logs a warning, calls the notifier when one is set, and also returns 0, so its
// values go to the ini file as well.
MoxabelRegistry::KeyHandle MoxabelRegistry::GetSectionKey(const QString &section)
{
    if (section == QLatin1String("General"))
        return d->general;
    if (section == QLatin1String("Internet"))
        return d->internet;
    if (section == QLatin1String("Security"))
        return d->security;
    if (section == QLatin1String("Quick Access"))
        return d->quickAccess;
    if (section == QLatin1String("Locations"))
        return d->locationsKey;
    if (section == machineSection)
        return d->machine;
    if (section == QLatin1String("Parlowe"))
        return 0;
    qCWarning(lcSettings) << "unknown settings section" << section;
    if (d->notifier)
        d->notifier(unknownSectionText);
    return 0;
}

void MoxabelRegistry::SaveLocation(const QString &formName, QPoint topLeftTwips)
{
    // For example, formName "searchGadget" stores "(searchGadgetX)" and "(searchGadgetY)" in the
    // Locations key.
    SaveLong(QStringLiteral("Locations"), formName + QLatin1Char('X'), topLeftTwips.x());
    SaveLong(QStringLiteral("Locations"), formName + QLatin1Char('Y'), topLeftTwips.y());
}

QPoint MoxabelRegistry::ReadLocation(const QString &formName, QSize windowTwips, QRect screenTwips,
    std::optional<int> preferedLeft, std::optional<int> preferedTop, QRect centreTwips)
{
    const QRect centreOn = centreTwips.isEmpty() ? screenTwips : centreTwips;
    // This is 100 pixels expressed in twips; at 15 twips per pixel it is 1500.
    const qint64 margin = 100 * qint64(d->locations.twipsPerPixel);

    // One axis: a remembered position stays unless fewer than 100 pixels of the window would
    // be left on the screen; then it is centred. 64-bit sums: a stored value may be anything.
    auto place = [&](QChar suffix, qint64 screenStart, qint64 screenLength, qint64 centreStart,
                     qint64 centreLength, qint64 windowLength, std::optional<int> prefered) -> int {
        // For example, a centre area at 0 with width 19200 and a window 6000 wide gives 0 + 9600 −
        // 3000 = 6600.
        const int centred
            = qRound(double(centreStart) + double(centreLength) / 2.0 - double(windowLength) / 2.0);
        qint32 stored = 0;
        // Any failed read, including a value stored as text, uses the preferred coordinate when
        // one is given and otherwise centres. A stored value always wins over the preferred one.
        if (ReadLong(QStringLiteral("Locations"), formName + suffix, stored) != regstatus::success)
            return prefered.value_or(centred);
        // For example, with a screen from 0 to 19200, a margin of 1500 and a window 6000 wide: a
        // stored −5000 leaves 1000 visible and is centred, 18000 is beyond 17700 and is centred,
        // and 17000 is kept.
        if (stored + windowLength < screenStart + margin || stored > screenStart + screenLength - margin)
            return centred;
        return stored;
    };

    const int left = place(QLatin1Char('X'), screenTwips.x(), screenTwips.width(), centreOn.x(),
        centreOn.width(), windowTwips.width(), preferedLeft);
    const int top = place(QLatin1Char('Y'), screenTwips.y(), screenTwips.height(), centreOn.y(),
        centreOn.height(), windowTwips.height(), preferedTop);
    return { left, top };
}

void MoxabelRegistry::SaveString(
    const QString &parent, const QString &key, const QByteArray &toSave, std::optional<KeyHandle> parKey)
{
    // A parKey replaces the section lookup. Passing 0 explicitly forces the ini file even for a
    // mapped section.
    const KeyHandle handle = parKey ? *parKey : GetSectionKey(parent);
    if (handle != 0) {
        d->registry.setValue(handle, decorated(parent, key), RegistryValue::fromString(toSave));
        return;
    }
    platform::WritePrivateProfileString(
        iniSection, key.toLocal8Bit(), Private::iniString(key, toSave), d->locations.iniPath);
}

qint32 MoxabelRegistry::ReadLong(
    const QString &parent, const QString &key, qint32 &toRead, std::optional<KeyHandle> parKey)
{
    const KeyHandle handle = parKey ? *parKey : GetSectionKey(parent);
    const QString name = decorated(parent, key);
    if (handle != 0) {
        RegistryValue value;
        const qint32 status = d->registry.queryValue(handle, name, value);
        if (status != regstatus::success)
            return status;
        // A value stored as a string is not parsed. The call reports unsupportedType and leaves
        // toRead untouched.
        if (value.type != RegistryValue::Dword)
            return regstatus::unsupportedType;
        toRead = qint32(value.dword);
        return regstatus::success;
    }

    const QByteArray iniName = name.toLocal8Bit();
    // Both sample-size flags read the shared SampleBits entry. The flag that matches the stored
    // number reads 1 and the other reads 0; for example, SampleBits 16 gives "16bit" = 1 and
    // "8bit" = 0. The comparison uses the decorated name, case included.
    if (iniName == "8bit" || iniName == "16bit") {
        const auto bits = d->iniNumber(QByteArrayLiteral("SampleBits"));
        if (!bits)
            return regstatus::fileNotFound;
        toRead = *bits == (iniName == "8bit" ? 8 : 16) ? 1 : 0;
        return regstatus::success;
    }
    const auto number = d->iniNumber(iniName);
    if (!number)
        return regstatus::fileNotFound;
    toRead = *number;
    return regstatus::success;
}

qint32 MoxabelRegistry::GetDataSize(
    const QString &parent, const QString &key, std::optional<KeyHandle> parKey)
{
    const KeyHandle handle = parKey ? *parKey : GetSectionKey(parent);
    if (handle != 0) {
        RegistryValue value;
        if (d->registry.queryValue(handle, decorated(parent, key), value) != regstatus::success)
            return 0;
        return value.dataSize();
    }
    // An empty ini value gives 0, the same as an absent one. For example, "abc" gives 4 and a
    // 300-character value gives 250.
    const auto value = platform::readProfileValue(iniSection, key.toLocal8Bit(), d->locations.iniPath);
    if (!value)
        return 0;
    // The ini read goes through a 250-byte buffer, so longer strings are cut at 249.
    const qint32 count = qint32(qMin<qsizetype>(value->size(), 249));
    return count > 0 ? count + 1 : 0;
}

void MoxabelRegistry::SaveLong(
    const QString &parent, const QString &key, qint32 toSave, std::optional<KeyHandle> parKey)
{
    const KeyHandle handle = parKey ? *parKey : GetSectionKey(parent);
    const QString name = decorated(parent, key);
    if (handle != 0) {
        // A negative number is stored as its 32-bit unsigned pattern and ReadLong casts it back,
        // so −1 round-trips.
        d->registry.setValue(handle, name, RegistryValue::fromDword(quint32(toSave)));
        return;
    }
    const auto [iniName, text] = iniNumberLine(name, toSave);
    platform::WritePrivateProfileString(iniSection, iniName, text, d->locations.iniPath);
}

qint32 MoxabelRegistry::ReadString(const QString &parent, const QString &key, QByteArray &toRead,
    qint32 &size, std::optional<KeyHandle> parKey)
{
    const KeyHandle handle = parKey ? *parKey : GetSectionKey(parent);
    if (handle != 0) {
        RegistryValue value;
        const qint32 status = d->registry.queryValue(handle, decorated(parent, key), value);
        if (status != regstatus::success)
            return status;
        if (value.type != RegistryValue::String)
            return regstatus::unsupportedType;
        // The needed size includes the NUL. When the buffer is too small, size reports the need
        // and toRead is left as it was, so the caller can retry with a bigger buffer.
        const qint32 needed = value.dataSize();
        if (size < needed) {
            size = needed;
            return regstatus::moreData;
        }
        // toRead is replaced by the value rather than filled in place.
        toRead = value.text;
        size = needed;
        return regstatus::success;
    }
    const auto value = platform::readProfileValue(iniSection, key.toLocal8Bit(), d->locations.iniPath);
    if (!value)
        return regstatus::fileNotFound;
    // The value is cut to size − 1 bytes and size is not updated. For example, size 4 with "hello"
    // gives "hel". An empty result, whether from an empty value or a size of 1 or less, returns −1
    // instead of success.
    toRead = size > 0 ? value->left(size - 1) : QByteArray();
    return toRead.isEmpty() ? -1 : regstatus::success;
}

MoxabelRegistry::KeyHandle MoxabelRegistry::OpenSubKey(const QString &parent, const QString &child)
{
    // Only mapped sections get subkeys. An ini-backed section returns 0, and that 0, passed later
    // as a parKey, also selects the ini file.
    const KeyHandle handle = GetSectionKey(parent);
    if (handle == 0)
        return 0;
    return d->registry.createKey(handle, child);
}

std::optional<QByteArray> MoxabelRegistry::readStringValue(const QString &parent, const QString &key)
{
    // n counts the NUL, so the buffer holds n − 1 bytes and size starts at n. From the ini file
    // this caps the result at 249 characters. An empty or absent value gives nullopt.
    const qint32 n = GetDataSize(parent, key);
    if (n <= 0)
        return std::nullopt;
    QByteArray buffer(n - 1, '\0');
    qint32 size = n;
    if (ReadString(parent, key, buffer, size) != regstatus::success)
        return std::nullopt;
    return buffer;
}

qint32 MoxabelRegistry::saveValues(const QList<PendingValue> &values)
{
    // Values are first split into a registry batch and an ini batch, named exactly as SaveLong and
    // SaveString name them. PendingValue has no parKey, so the section alone decides which batch a
    // value joins.
    QList<platform::Registry::KeyValue> keyed;
    QList<std::pair<QByteArray, QByteArray>> ini;
    for (const PendingValue &v : values) {
        const KeyHandle handle = GetSectionKey(v.parent);
        const QString name = decorated(v.parent, v.key);
        if (const auto *number = std::get_if<qint32>(&v.value)) {
            if (handle != 0)
                keyed.append({ handle, name, RegistryValue::fromDword(quint32(*number)) });
            else
                ini.append(iniNumberLine(name, *number));
        } else {
            const QByteArray &text = std::get<QByteArray>(v.value);
            if (handle != 0)
                keyed.append({ handle, name, RegistryValue::fromString(text) });
            else
                ini.append({ v.key.toLocal8Bit(), Private::iniString(v.key, text) });
        }
    }
    if (!keyed.isEmpty()) {
        // The registry batch goes first. If it fails, its status is returned and the ini batch is
        // never written.
        if (const qint32 status = d->registry.setValues(keyed); status != regstatus::success)
            return status;
    }
    // Any ini write failure is reported as accessDenied. When both batches are empty, no file is
    // touched and the call succeeds.
    if (!ini.isEmpty() && !platform::WritePrivateProfileStrings(iniSection, ini, d->locations.iniPath))
        return regstatus::accessDenied;
    return regstatus::success;
}
