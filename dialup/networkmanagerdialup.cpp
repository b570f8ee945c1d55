// The dial-up functions over NetworkManager on the system D-Bus.
#include "dialup/networkmanagerdialup.h"

#include "dialup/dialuplog.h"

#include <QDBusArgument>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QTimer>
#include <utility>

using dialup::DialStatus;

namespace {

// Every request is addressed to this bus name, and the signal matches set up in bus() use it as
// the sender, so the slots only see signals from this service.
const QString kService = QStringLiteral("org.freedesktop.NetworkManager");
const QString kManagerPath = QStringLiteral("/org/freedesktop/NetworkManager");
const QString kManagerIface = QStringLiteral("org.freedesktop.NetworkManager");
const QString kSettingsPath = QStringLiteral("/org/freedesktop/NetworkManager/Settings");
const QString kSettingsIface = QStringLiteral("org.freedesktop.NetworkManager.Settings");
const QString kProfileIface = QStringLiteral("org.freedesktop.NetworkManager.Settings.Connection");
const QString kActiveIface = QStringLiteral("org.freedesktop.NetworkManager.Connection.Active");
const QString kVpnIface = QStringLiteral("org.freedesktop.NetworkManager.VPN.Connection");
const QString kDeviceIface = QStringLiteral("org.freedesktop.NetworkManager.Device");
const QString kPropertiesIface = QStringLiteral("org.freedesktop.DBus.Properties");
// deactivate() treats a reply with this error name as a finished hang-up, because the connection
// it was asked to close is already inactive.
const QString kNotActiveError = QStringLiteral("org.freedesktop.NetworkManager.ConnectionNotActive");

// Activation may wait for the desktop to ask the user for permission first.
constexpr int kActivateTimeoutMs = 120000;

// NetworkManager's reasons that mean the credentials were missing or refused
// (NMActiveConnectionStateReason / NMVpnConnectionStateReason, NMDeviceStateReason).
constexpr uint kReasonNoSecrets = 9;
// authErrorText() gives this reason its own, narrower text; kReasonNoSecrets and any other reason
// get the combined text.
constexpr uint kReasonLoginFailed = 10;
// Device reasons are numbered separately from the active-connection reasons. This one counts only
// together with kDeviceStateFailed, in connectionStatus() and onDeviceStateChanged().
constexpr uint kDeviceReasonNoSecrets = 7;
constexpr uint kDeviceStateFailed = 120;
// Compared with an active connection's "State" in IsConnected(): only a connection in this state
// counts as up.
constexpr int kActiveActivated = 2;

using ProfileSettings = QMap<QString, QVariantMap>;

QString noManagerText()
{
    return QStringLiteral("NetworkManager, the connection manager, is not running, so the "
                          "connection cannot be opened.");
}

QString silentManagerText()
{
    return QStringLiteral("NetworkManager, the connection manager, did not answer in time.");
}

// Only kReasonLoginFailed picks the first text. Every other value, including kReasonNoSecrets from
// the device paths, gets the text that covers both missing and refused credentials.
QString authErrorText(uint reason)
{
    if (reason == kReasonLoginFailed)
        return QStringLiteral("The user name or password was not accepted.");
    return QStringLiteral("The user name or password for this connection is missing or was not "
                          "accepted.");
}

// A value that is not a list of object paths, such as the invalid QVariant from a missing
// "Devices" key, gives an empty list. For a connection without that key, connectionStatus()
// therefore finds no devices.
QStringList pathList(const QVariant &value)
{
    QStringList paths;
    const auto objectPaths = qdbus_cast<QList<QDBusObjectPath>>(value);
    for (const QDBusObjectPath &p : objectPaths)
        paths << p.path();
    return paths;
}

// A "(uu)" property such as a device's StateReason.
std::pair<uint, uint> uintPair(const QVariant &value)
{
    // Only a value still wrapped as a QDBusArgument is decoded. Anything else gives {0, 0}, and
    // reason 0 matches neither auth reason, so an unreadable StateReason never records an auth
    // error.
    uint first = 0, second = 0;
    if (value.metaType() == QMetaType::fromType<QDBusArgument>()) {
        const QDBusArgument arg = value.value<QDBusArgument>();
        arg.beginStructure();
        arg >> first >> second;
        arg.endStructure();
    }
    return { first, second };
}

} // namespace

// Turns a D-Bus error into the text the dialer shows. An invalid (absent) error gives "", which
// callers either pass on as "no error" or replace. Errors meaning the service or bus is absent map
// to noManagerText(), a missing reply or a timeout maps to silentManagerText(), and anything else
// shows its own trimmed message, or "Unknown Error" when that message is blank.
QString RasErrorText(const QDBusError &error)
{
    if (!error.isValid())
        return {};
    switch (error.type()) {
    case QDBusError::ServiceUnknown:
    case QDBusError::NoServer:
    case QDBusError::Disconnected:
        return noManagerText();
    case QDBusError::NoReply:
    case QDBusError::Timeout:
        return silentManagerText();
    default:
        break;
    }
    const QString message = error.message().trimmed();
    return message.isEmpty() ? QStringLiteral("Unknown Error") : message;
}

// Shared by every GetSettings callback of one DialEntry(). profiles and matches run in parallel by
// index, and pending counts the replies still to come. The shared_ptr keeps it alive until the
// last callback has run.
struct NetworkManagerDialup::Lookup {
    QString entry;
    QStringList profiles;
    QList<bool> matches;
    int pending = 0;
};

// The bus is not opened here: bus() calls the source on first use. Registering ProfileSettings
// lets QDBusPendingReply<ProfileSettings> unpack the nested map that GetSettings returns.
NetworkManagerDialup::NetworkManagerDialup(BusSource bus, QObject *parent)
    : DialupService(parent)
    , m_busSource(std::move(bus))
    , m_notifyTimer(new QTimer(this))
{
    qDBusRegisterMetaType<ProfileSettings>();

    // Signals of one event-loop turn are answered by one status query.
    m_notifyTimer->setSingleShot(true);
    m_notifyTimer->setInterval(0);
    // Because the timer is single-shot with a zero interval, several D-Bus signals handled in one
    // event-loop turn restart the same pending timer, so notifyWatchers() runs once for the whole
    // burst.
    connect(m_notifyTimer, &QTimer::timeout, this, &NetworkManagerDialup::notifyWatchers);
}

// The connection is captured by value. bus() calls this source only once and keeps the result.
NetworkManagerDialup::NetworkManagerDialup(const QDBusConnection &bus, QObject *parent)
    : NetworkManagerDialup([bus] { return bus; }, parent)
{ }

// Runs the source and subscribes to the four signals on the first call only. Each request passes
// through here before it is sent, so the subscriptions exist before any connection is dialed and
// no state signal of a new handle can be missed.
QDBusConnection &NetworkManagerDialup::bus()
{
    if (m_bus)
        return *m_bus;
    m_bus = m_busSource();
    // Any path: the active connections we follow only get their paths when they are dialed.
    m_bus->connect(kService, QString(), kPropertiesIface, QStringLiteral("PropertiesChanged"), this,
        SLOT(onPropertiesChanged(QDBusMessage)));
    // Active connections and devices both have a "StateChanged" member. The interface name tells
    // them apart, so each goes to its own slot with its own argument layout.
    m_bus->connect(kService, QString(), kActiveIface, QStringLiteral("StateChanged"), this,
        SLOT(onActiveStateChanged(QDBusMessage)));
    m_bus->connect(kService, QString(), kVpnIface, QStringLiteral("VpnStateChanged"), this,
        SLOT(onVpnStateChanged(QDBusMessage)));
    m_bus->connect(kService, QString(), kDeviceIface, QStringLiteral("StateChanged"), this,
        SLOT(onDeviceStateChanged(QDBusMessage)));
    return *m_bus;
}

NetworkManagerDialup::~NetworkManagerDialup() = default;

// The common route for Get and GetAll. The watcher deletes itself after answering. answer receives
// the raw first reply argument, or nullopt together with the call's error.
void NetworkManagerDialup::askProperties(const QDBusMessage &call, PropertyAnswer answer)
{
    auto *watcher = new QDBusPendingCallWatcher(bus().asyncCall(call, callTimeoutMs()), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
        [answer = std::move(answer)](QDBusPendingCallWatcher *w) {
            w->deleteLater();
            const QDBusMessage reply = w->reply();
            // A successful reply that has no arguments also ends here. Its error is invalid, so
            // RasErrorText() gives "" and IsConnected() shows "Unknown Error" instead.
            if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
                answer(std::nullopt, w->error());
                return;
            }
            answer(reply.arguments().constFirst(), QDBusError());
        });
}

// Get answers with a variant that wraps the value as a QDBusVariant. It is unwrapped here, so
// callers get the property's own value.
void NetworkManagerDialup::property(
    const QString &path, const QString &iface, const QString &name, PropertyAnswer answer)
{
    QDBusMessage call
        = QDBusMessage::createMethodCall(kService, path, kPropertiesIface, QStringLiteral("Get"));
    call << iface << name;
    askProperties(
        call, [answer = std::move(answer)](const std::optional<QVariant> &value, const QDBusError &error) {
            answer(value ? std::optional(value->value<QDBusVariant>().variant()) : std::nullopt, error);
        });
}

// GetAll's dictionary becomes a QVariantMap. Nested structures inside it stay QDBusArgument, which
// is why uintPair() checks for that type.
void NetworkManagerDialup::properties(const QString &path, const QString &iface, PropertiesAnswer answer)
{
    QDBusMessage call
        = QDBusMessage::createMethodCall(kService, path, kPropertiesIface, QStringLiteral("GetAll"));
    call << iface;
    askProperties(
        call, [answer = std::move(answer)](const std::optional<QVariant> &value, const QDBusError &error) {
            answer(value ? std::optional(qdbus_cast<QVariantMap>(*value)) : std::nullopt, error);
        });
}

// Reads the manager's ActiveConnections and then each connection's properties in parallel. The
// first connection that is activated and not loopback answers true at once; otherwise the answer
// is false once every reply is in. For example, with three paths: a loopback reply drops pending
// to 2, a failed reply drops it to 1, and if the third is also not up, pending reaches 0 and false
// is emitted.
void NetworkManagerDialup::IsConnected()
{
    property(kManagerPath, kManagerIface, QStringLiteral("ActiveConnections"),
        [this](const std::optional<QVariant> &active, const QDBusError &error) {
            if (!active) {
                // No list means no manager to dial through either: say so now rather than
                // after another wait in the dial.
                qCInfo(lcDialup) << "asking for the active connections failed:" << error.name();
                const QString text = RasErrorText(error);
                emit connectionChecked(false, text.isEmpty() ? QStringLiteral("Unknown Error") : text);
                return;
            }
            const QStringList paths = pathList(*active);
            // With no active connections there is nothing to ask, so the answer is false with no
            // error text, which lets the caller go on to dial.
            if (paths.isEmpty()) {
                emit connectionChecked(false, QString());
                return;
            }
            struct Count {
                qsizetype pending = 0;
                bool answered = false;
            };
            // Shared by all the per-path callbacks. Once answered is set, later replies emit
            // nothing, so exactly one connectionChecked() follows.
            auto count = std::make_shared<Count>();
            count->pending = paths.size();
            for (const QString &path : paths) {
                // A connection that vanished meanwhile is simply not up.
                properties(path, kActiveIface,
                    [this, count](const std::optional<QVariantMap> &props, const QDBusError &) {
                        if (count->answered)
                            return;
                        const bool up = props
                            && props->value(QStringLiteral("State")).toInt() == kActiveActivated
                            && props->value(QStringLiteral("Type")).toString() != QLatin1String("loopback");
                        if (up || --count->pending == 0) {
                            count->answered = true;
                            emit connectionChecked(up, QString());
                        }
                    });
            }
        });
}

// Queued so that dialFailed() arrives after DialEntry() has returned, as the interface promises,
// even when the failure is found before any request is sent.
void NetworkManagerDialup::failLater(const QString &entry, const QString &text)
{
    QMetaObject::invokeMethod(
        this, [this, entry, text] { emit dialFailed(entry, text); }, Qt::QueuedConnection);
}

// Finds the profile whose "connection"/"id" equals the trimmed entry by reading the settings of
// each profile from ListConnections, then hands the results to matchProfile(), which activates the
// profile or reports that none matched. Every path ends in exactly one dialed() or dialFailed().
void NetworkManagerDialup::DialEntry(const QString &entryName)
{
    const QString entry = entryName.trimmed();
    if (!bus().isConnected()) {
        qCInfo(lcDialup) << "no system bus:" << bus().lastError().message();
        failLater(entry, noManagerText());
        return;
    }
    const QDBusMessage call = QDBusMessage::createMethodCall(
        kService, kSettingsPath, kSettingsIface, QStringLiteral("ListConnections"));
    auto *watcher = new QDBusPendingCallWatcher(bus().asyncCall(call, callTimeoutMs()), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, entry](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<QList<QDBusObjectPath>> reply = *w;
        // An error here ends the dial at once. This is a reply callback, so the signal still comes
        // after DialEntry() has returned.
        if (reply.isError()) {
            qCInfo(lcDialup) << "listing the connection profiles failed:" << reply.error().name();
            emit dialFailed(entry, RasErrorText(reply.error()));
            return;
        }
        auto lookup = std::make_shared<Lookup>();
        lookup->entry = entry;
        for (const QDBusObjectPath &p : reply.value())
            lookup->profiles << p.path();
        lookup->matches = QList<bool>(lookup->profiles.size(), false);
        lookup->pending = int(lookup->profiles.size());
        // With no profiles, the index -1 makes matchProfile() skip the bookkeeping and report at
        // once that no connection has this name.
        if (lookup->pending == 0) {
            matchProfile(lookup, -1, false);
            return;
        }
        // Only the profile's id is read; NetworkManager keeps the secrets to itself.
        for (int i = 0; i < lookup->profiles.size(); ++i) {
            const QDBusMessage get = QDBusMessage::createMethodCall(
                kService, lookup->profiles.at(i), kProfileIface, QStringLiteral("GetSettings"));
            auto *sw = new QDBusPendingCallWatcher(bus().asyncCall(get, callTimeoutMs()), this);
            connect(
                sw, &QDBusPendingCallWatcher::finished, this, [this, lookup, i](QDBusPendingCallWatcher *s) {
                    s->deleteLater();
                    const QDBusPendingReply<ProfileSettings> settings = *s;
                    // A profile we may not read is not ours to dial.
                    const bool matches = !settings.isError()
                        && settings.value()
                                .value(QStringLiteral("connection"))
                                .value(QStringLiteral("id"))
                                .toString()
                            == lookup->entry;
                    matchProfile(lookup, i, matches);
                });
        }
    });
}

// Reads every profile's id in parallel and answers once, when all replies are in. The names keep
// the manager's order; unreadable profiles, blank ids and repeats are dropped. For example, ids
// ["Home", "", "Home", "Work"] become ["Home", "Work"].
void NetworkManagerDialup::ListEntries()
{
    if (!bus().isConnected()) {
        QMetaObject::invokeMethod(
            this, [this] { emit entriesListed({}, noManagerText()); }, Qt::QueuedConnection);
        return;
    }
    const QDBusMessage call = QDBusMessage::createMethodCall(
        kService, kSettingsPath, kSettingsIface, QStringLiteral("ListConnections"));
    auto *watcher = new QDBusPendingCallWatcher(bus().asyncCall(call, callTimeoutMs()), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<QList<QDBusObjectPath>> reply = *w;
        if (reply.isError()) {
            emit entriesListed({}, RasErrorText(reply.error()));
            return;
        }
        const QList<QDBusObjectPath> profiles = reply.value();
        if (profiles.isEmpty()) {
            emit entriesListed({}, QString());
            return;
        }
        struct Names {
            QStringList ids;
            qsizetype pending = 0;
        };
        auto names = std::make_shared<Names>();
        // n empty strings, so each reply writes its own slot whatever order the replies arrive in.
        // A failed reply leaves its slot empty, and the empty entry is skipped below.
        names->ids = QStringList(profiles.size());
        names->pending = profiles.size();
        for (qsizetype i = 0; i < profiles.size(); ++i) {
            const QDBusMessage get = QDBusMessage::createMethodCall(
                kService, profiles.at(i).path(), kProfileIface, QStringLiteral("GetSettings"));
            auto *sw = new QDBusPendingCallWatcher(bus().asyncCall(get, callTimeoutMs()), this);
            connect(
                sw, &QDBusPendingCallWatcher::finished, this, [this, names, i](QDBusPendingCallWatcher *s) {
                    s->deleteLater();
                    const QDBusPendingReply<ProfileSettings> settings = *s;
                    if (!settings.isError()) {
                        names->ids[i] = settings.value()
                                            .value(QStringLiteral("connection"))
                                            .value(QStringLiteral("id"))
                                            .toString();
                    }
                    // Only the last reply to arrive builds and emits the list.
                    if (--names->pending > 0)
                        return;
                    QStringList ids;
                    for (const QString &id : std::as_const(names->ids)) {
                        if (!id.isEmpty() && !ids.contains(id))
                            ids << id;
                    }
                    emit entriesListed(ids, QString());
                });
        }
    });
}

// Records one reply, and once the last reply is in, activates the lowest-index profile that
// matched, which is the first in the manager's order when several share the id. index -1 means
// there were no replies to wait for.
void NetworkManagerDialup::matchProfile(const std::shared_ptr<Lookup> &lookup, int index, bool matches)
{
    if (index >= 0) {
        lookup->matches[index] = matches;
        if (--lookup->pending > 0)
            return;
    }
    const qsizetype found = lookup->matches.indexOf(true);
    if (found < 0) {
        emit dialFailed(lookup->entry,
            QStringLiteral("There is no connection named \"%1\" in the network settings.")
                .arg(lookup->entry));
        return;
    }
    activate(lookup->entry, lookup->profiles.at(found));
}

// Activation is allowed to ask for interactive authorization and gets the longer
// kActivateTimeoutMs. The returned object path becomes the handle that all later calls use.
void NetworkManagerDialup::activate(const QString &entry, const QString &profile)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        kService, kManagerPath, kManagerIface, QStringLiteral("ActivateConnection"));
    // No device and no specific object: NetworkManager picks what the profile needs.
    call << QVariant::fromValue(QDBusObjectPath(profile))
         << QVariant::fromValue(QDBusObjectPath(QStringLiteral("/")))
         << QVariant::fromValue(QDBusObjectPath(QStringLiteral("/")));
    call.setInteractiveAuthorizationAllowed(true);
    auto *watcher = new QDBusPendingCallWatcher(bus().asyncCall(call, kActivateTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, entry](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<QDBusObjectPath> reply = *w;
        if (reply.isError()) {
            qCInfo(lcDialup) << "activation failed:" << reply.error().name();
            emit dialFailed(entry, RasErrorText(reply.error()));
            return;
        }
        const QString handle = reply.value().path();
        // The handle is watched before dialed() is emitted, so a GetDialStatus() started from a
        // slot on dialed(), and every state signal after it, finds the watch.
        m_watched.insert(handle, Watch {});
        emit dialed(entry, handle);
    });
}

// Builds a dial state from the active connection's "State" plus its VPN state, or else the state
// of its first device. An unreadable connection answers the default DialStatus (disconnected) with
// answered false. The device list is stored in the watch so that onDeviceStateChanged() can match
// a device to the dial.
void NetworkManagerDialup::connectionStatus(const QString &handle, StatusAnswer answer)
{
    properties(handle, kActiveIface,
        [this, handle, answer = std::move(answer)](
            const std::optional<QVariantMap> &props, const QDBusError &) {
            if (!props) {
                answer(DialStatus {}, false);
                return;
            }
            const int activeState = props->value(QStringLiteral("State")).toInt();
            const QStringList devices = pathList(props->value(QStringLiteral("Devices")));
            const auto watch = m_watched.find(handle);
            if (watch != m_watched.end())
                watch->devices = devices;

            const auto finish = [answer, activeState](int deviceState, int vpnState) {
                DialStatus status;
                status.state = dialup::dialStateFor(activeState, deviceState, vpnState);
                status.text = dialup::dialStatusText(status.state);
                answer(status, true);
            };
            if (props->value(QStringLiteral("Vpn")).toBool()) {
                property(handle, kVpnIface, QStringLiteral("VpnState"),
                    [finish](const std::optional<QVariant> &vpn, const QDBusError &) {
                        // An unreadable VPN state is passed as 0. deviceState is -1 here because a
                        // VPN's own state stands in for the device's.
                        finish(-1, vpn ? vpn->toInt() : 0);
                    });
            } else if (!devices.isEmpty()) {
                properties(devices.constFirst(), kDeviceIface,
                    [this, handle, finish](const std::optional<QVariantMap> &device, const QDBusError &) {
                        // -1 tells dialStateFor() there is no device state, which is also the case
                        // when the device could not be read.
                        int deviceState = -1;
                        if (device) {
                            deviceState = device->value(QStringLiteral("State")).toInt();
                            const auto [reasonState, reason]
                                = uintPair(device->value(QStringLiteral("StateReason")));
                            const auto w = m_watched.find(handle);
                            // The device's last failure reason records an auth error only when
                            // none is set yet, so a reason already taken from a signal is kept.
                            if (w != m_watched.end() && uint(deviceState) == kDeviceStateFailed
                                && reason == kDeviceReasonNoSecrets && w->authError.isEmpty())
                                w->authError = authErrorText(kReasonNoSecrets);
                            Q_UNUSED(reasonState);
                        }
                        finish(deviceState, -1);
                    });
            } else {
                finish(-1, -1);
            }
        });
}

// An empty handle answers the default DialStatus (disconnected), queued to keep the "never before
// returning" rule. Otherwise the state comes from connectionStatus(), and a recorded auth error
// takes its place.
void NetworkManagerDialup::GetDialStatus(const QString &handle)
{
    if (handle.isEmpty()) {
        QMetaObject::invokeMethod(
            this, [this, handle] { emit dialStatus(handle, DialStatus {}); }, Qt::QueuedConnection);
        return;
    }
    connectionStatus(handle, [this, handle](const DialStatus &status, bool) {
        const auto watch = m_watched.constFind(handle);
        // A refused login is reported for as long as the dial is followed; a hang-up looks only
        // at whether the connection is gone.
        if (watch != m_watched.constEnd() && !watch->authError.isEmpty() && !m_hangUps.contains(handle)) {
            // authError is kept, and the watch is not removed on this path, so every later query
            // also answers kStateAuthNotify until a successful hang-up removes the watch.
            emit dialStatus(handle, DialStatus { dialup::kStateAuthNotify, QString(), watch->authError });
            return;
        }
        // Once it is up or gone there is nothing more to follow until someone hangs it up.
        if ((status.state == dialup::kStateDisconnected || status.state == dialup::kStateConnected)
            && !m_hangUps.contains(handle))
            m_watched.remove(handle);
        emit dialStatus(handle, status);
    });
}

// Starts at most one hang-up per handle; a repeat call while one runs is ignored, so each hang-up
// ends in exactly one hungUp() or hangUpFailed(). The handle is watched so that property signals
// for its path schedule checks. The give-up timer ends the hang-up as failed if the connection
// never reports disconnected.
void NetworkManagerDialup::HangUpConnection(const QString &handle)
{
    if (handle.isEmpty()) {
        QMetaObject::invokeMethod(
            this, [this, handle] { emit hungUp(handle); }, Qt::QueuedConnection);
        return;
    }
    if (m_hangUps.contains(handle))
        return;
    if (!m_watched.contains(handle))
        m_watched.insert(handle, Watch {});

    auto *giveUp = new QTimer(this);
    giveUp->setSingleShot(true);
    giveUp->setInterval(m_hangUpTimeout);
    connect(giveUp, &QTimer::timeout, this, [this, handle] {
        qCInfo(lcDialup) << "hang-up did not finish in time";
        finishHangUp(handle, false, QStringLiteral("Hanging up took too long"));
    });
    m_hangUps.insert(handle, giveUp);
    giveUp->start();

    connectionStatus(handle, [this, handle](const DialStatus &status, bool answered) {
        // The give-up timer may already have ended this hang-up while the status question was on
        // its way.
        if (!m_hangUps.contains(handle))
            return;
        // Gone already: nothing to ask for. A connection we could not look at gets the request
        // all the same, so that a silent manager is not taken for a finished hang-up.
        if (answered && status.state == dialup::kStateDisconnected) {
            finishHangUp(handle, true);
            return;
        }
        deactivate(handle);
    });
}

// Uses the default call timeout. A successful reply does not end the hang-up: checkHangUp() looks
// at once, and if the connection is still there, later signals make notifyWatchers() look again
// until it is gone or the give-up timer fires.
void NetworkManagerDialup::deactivate(const QString &handle)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        kService, kManagerPath, kManagerIface, QStringLiteral("DeactivateConnection"));
    call << QVariant::fromValue(QDBusObjectPath(handle));
    call.setInteractiveAuthorizationAllowed(true);
    auto *watcher = new QDBusPendingCallWatcher(bus().asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, handle](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        if (!m_hangUps.contains(handle))
            return;
        const QDBusPendingReply<> reply = *w;
        if (reply.isError()) {
            // Gone between our look and the request: that is what we wanted.
            if (reply.error().name() == kNotActiveError) {
                finishHangUp(handle, true);
                return;
            }
            qCInfo(lcDialup) << "deactivation failed:" << reply.error().name();
            finishHangUp(handle, false, RasErrorText(reply.error()));
            return;
        }
        checkHangUp(handle);
    });
}

void NetworkManagerDialup::checkHangUp(const QString &handle)
{
    if (!m_hangUps.contains(handle))
        return;
    connectionStatus(handle, [this, handle](const DialStatus &status, bool) {
        // Any other state waits for the next signal. The give-up timer bounds that wait.
        if (status.state == dialup::kStateDisconnected)
            finishHangUp(handle, true);
    });
}

// take() removes the timer, so the timer, a late reply and a check cannot all finish the same
// hang-up; every later call finds nothing and returns. Only a successful hang-up drops the watch,
// so a failed one keeps reporting through statusChanged().
void NetworkManagerDialup::finishHangUp(const QString &handle, bool ok, const QString &text)
{
    QTimer *giveUp = m_hangUps.take(handle);
    if (!giveUp)
        return;
    giveUp->stop();
    // deleteLater, because this may be running inside that timer's own timeout signal.
    giveUp->deleteLater();
    if (ok) {
        m_watched.remove(handle);
        emit hungUp(handle);
    } else {
        emit hangUpFailed(handle, text);
    }
}

// Signals that arrive while nothing is dialed or hung up are ignored.
void NetworkManagerDialup::scheduleNotify()
{
    if (!m_watched.isEmpty() || !m_hangUps.isEmpty())
        m_notifyTimer->start();
}

// Handles being hung up are checked here directly instead of being passed on to the dialer. Each
// followed handle is checked again before its signal, because a slot on an earlier statusChanged()
// runs synchronously and may start a hang-up or change the maps.
void NetworkManagerDialup::notifyWatchers()
{
    const QStringList closing = m_hangUps.keys();
    for (const QString &handle : closing)
        checkHangUp(handle);
    const QStringList followed = m_watched.keys();
    for (const QString &handle : followed) {
        if (m_watched.contains(handle) && !m_hangUps.contains(handle))
            emit statusChanged(handle);
    }
}

// A manager change counts only when it touches ActiveConnections. An active-connection or VPN
// change counts only for a watched path. Any device change counts, because devices are matched to
// dials only in onDeviceStateChanged(). Every other interface is ignored.
void NetworkManagerDialup::onPropertiesChanged(const QDBusMessage &message)
{
    const QVariantList args = message.arguments();
    if (args.isEmpty())
        return;
    const QString iface = args.constFirst().toString();
    if (iface == kManagerIface) {
        // A connection that disappears shows only in the manager's list.
        if (args.size() < 2
            || !qdbus_cast<QVariantMap>(args.at(1)).contains(QStringLiteral("ActiveConnections")))
            return;
    } else if (iface == kActiveIface || iface == kVpnIface) {
        if (!m_watched.contains(message.path()))
            return;
    } else if (iface != kDeviceIface) {
        return;
    }
    scheduleNotify();
}

// The signal carries the new state and then the reason, so a reason is read only when both
// arguments are present. A connection that is not watched is ignored entirely.
void NetworkManagerDialup::onActiveStateChanged(const QDBusMessage &message)
{
    const auto watch = m_watched.find(message.path());
    if (watch == m_watched.end())
        return;
    const QVariantList args = message.arguments();
    if (args.size() >= 2) {
        const uint reason = args.at(1).toUInt();
        // The first reason given is the one the user can act on.
        if ((reason == kReasonNoSecrets || reason == kReasonLoginFailed) && watch->authError.isEmpty())
            watch->authError = authErrorText(reason);
    }
    scheduleNotify();
}

void NetworkManagerDialup::onVpnStateChanged(const QDBusMessage &message)
{
    // The VPN's reasons use the same numbers as the active connection's.
    onActiveStateChanged(message);
}

// The device signal carries the new state, the old state and the reason. A failure with the
// no-secrets reason marks every watch whose last-seen device list contains the sending device's
// path, and each keeps the first error it recorded.
void NetworkManagerDialup::onDeviceStateChanged(const QDBusMessage &message)
{
    const QVariantList args = message.arguments();
    if (args.size() >= 3 && args.at(0).toUInt() == kDeviceStateFailed
        && args.at(2).toUInt() == kDeviceReasonNoSecrets) {
        for (auto it = m_watched.begin(); it != m_watched.end(); ++it) {
            if (it->devices.contains(message.path()) && it->authError.isEmpty())
                it->authError = authErrorText(kReasonNoSecrets);
        }
    }
    scheduleNotify();
}
