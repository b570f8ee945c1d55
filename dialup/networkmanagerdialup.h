// The dial-up functions over NetworkManager on the system D-Bus: an entry is the id of a
// connection profile, dialing activates it, the handle is the active connection's object path.
#pragma once

#include "dialup/dialupservice.h"

#include <QDBusConnection>
#include <QHash>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QDBusError;
class QDBusMessage;
class QTimer;

// The text for a failed D-Bus call: its message, or "Unknown Error" when it has none.
// A missing or silent NetworkManager, and a missing bus, get sentences of their own.
QString RasErrorText(const QDBusError &error);

class NetworkManagerDialup final : public DialupService
{
    Q_OBJECT
public:
    // The bus is connected when the first call needs it: most users never dial, and a start
    // should not wait for the system bus.
    using BusSource = std::function<QDBusConnection()>;
    explicit NetworkManagerDialup(
        BusSource bus = [] { return QDBusConnection::systemBus(); }, QObject *parent = nullptr);
    explicit NetworkManagerDialup(const QDBusConnection &bus, QObject *parent = nullptr);
    ~NetworkManagerDialup() override;

    void IsConnected() override;
    void DialEntry(const QString &entry) override;
    void GetDialStatus(const QString &handle) override;
    void HangUpConnection(const QString &handle) override;
    // The ids of the connection profiles; their settings are read only for the id, and their
    // secrets never.
    void ListEntries() override;

    // How long a hang-up may take before it is given up (30 s).
    void setHangUpTimeout(std::chrono::milliseconds timeout) { m_hangUpTimeout = timeout; }
    // How long NetworkManager may take to answer a question (5 s); past it the question
    // counts as failed. Activation has a time of its own, as it may wait for the user.
    void setCallTimeout(std::chrono::milliseconds timeout) { m_callTimeout = timeout; }

private slots:
    void onPropertiesChanged(const QDBusMessage &message);
    void onActiveStateChanged(const QDBusMessage &message);
    void onVpnStateChanged(const QDBusMessage &message);
    void onDeviceStateChanged(const QDBusMessage &message);

private:
    struct Watch {
        QStringList devices;
        QString authError;
    };
    struct Lookup;
    using PropertyAnswer = std::function<void(const std::optional<QVariant> &value, const QDBusError &error)>;
    using PropertiesAnswer
        = std::function<void(const std::optional<QVariantMap> &values, const QDBusError &error)>;
    // answered is false when NetworkManager could not be asked (the status is then disconnected).
    using StatusAnswer = std::function<void(const dialup::DialStatus &status, bool answered)>;

    int callTimeoutMs() const { return int(m_callTimeout.count()); }
    // Sends a Properties call; answer gets its first reply argument, or the error.
    void askProperties(const QDBusMessage &call, PropertyAnswer answer);
    void property(const QString &path, const QString &iface, const QString &name, PropertyAnswer answer);
    void properties(const QString &path, const QString &iface, PropertiesAnswer answer);
    void connectionStatus(const QString &handle, StatusAnswer answer);
    void matchProfile(const std::shared_ptr<Lookup> &lookup, int index, bool matches);
    void activate(const QString &entry, const QString &profile);
    void failLater(const QString &entry, const QString &text);
    void scheduleNotify();
    void notifyWatchers();
    void deactivate(const QString &handle);
    void checkHangUp(const QString &handle);
    void finishHangUp(const QString &handle, bool ok, const QString &text = {});

    // Connects and subscribes to the manager's signals on first use.
    QDBusConnection &bus();

    BusSource m_busSource;
    std::optional<QDBusConnection> m_bus;
    QHash<QString, Watch> m_watched; // connections this service opened or is closing
    QHash<QString, QTimer *> m_hangUps; // hang-ups in progress, with their give-up timers
    QTimer *m_notifyTimer = nullptr;
    std::chrono::milliseconds m_hangUpTimeout { 30000 };
    std::chrono::milliseconds m_callTimeout { 5000 };
};
