// The dial-up functions over NetworkManager on the system D-Bus: an entry is the id of a
// connection profile, dialing activates it, the handle is the active connection's object path.
#pragma once

#include "dialup/dialupservice.h"

#include <QDBusConnection>
#include <QHash>
#include <QStringList>
#include <chrono>
#include <memory>
#include <optional>

class QDBusError;
class QDBusMessage;
class QTimer;

// The text for a failed D-Bus call: its message, or "Unknown Error" when it has none.
// A missing NetworkManager or bus gets a sentence of its own.
QString RasErrorText(const QDBusError &error);

class NetworkManagerDialup final : public DialupService
{
    Q_OBJECT
public:
    explicit NetworkManagerDialup(
        const QDBusConnection &bus = QDBusConnection::systemBus(), QObject *parent = nullptr);
    ~NetworkManagerDialup() override;

    bool IsConnected() override;
    void DialEntry(const QString &entry) override;
    dialup::DialStatus GetDialStatus(const QString &handle) override;
    void HangUpConnection(const QString &handle) override;

    // How long a hang-up may take before it is given up (30 s).
    void setHangUpTimeout(std::chrono::milliseconds timeout) { m_hangUpTimeout = timeout; }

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

    std::optional<QVariant> property(const QString &path, const QString &iface, const QString &name);
    std::optional<QVariantMap> properties(const QString &path, const QString &iface);
    dialup::DialStatus connectionStatus(const QString &handle);
    void matchProfile(const std::shared_ptr<Lookup> &lookup, int index, bool matches);
    void activate(const QString &entry, const QString &profile);
    void failLater(const QString &entry, const QString &text);
    void scheduleNotify();
    void notifyWatchers();
    void checkHangUp(const QString &handle);
    void finishHangUp(const QString &handle, bool ok, const QString &text = {});

    QDBusConnection m_bus;
    QHash<QString, Watch> m_watched; // connections this service opened or is closing
    QHash<QString, QTimer *> m_hangUps; // hang-ups in progress, with their give-up timers
    QTimer *m_notifyTimer = nullptr;
    std::chrono::milliseconds m_hangUpTimeout { 30000 };
};
