// A mock NetworkManager for the dial-up tests: a private bus daemon that stands in for the system
// bus (its address goes into DBUS_SYSTEM_BUS_ADDRESS) and python3-dbusmock's networkmanager
// template on it, driven through the mock's own D-Bus interface.
#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QVariant>

class MockNetworkManager
{
public:
    static constexpr const char *kMainPath = "/org/freedesktop";
    static constexpr const char *kManagerPath = "/org/freedesktop/NetworkManager";
    static constexpr const char *kManagerIface = "org.freedesktop.NetworkManager";
    static constexpr const char *kActiveIface = "org.freedesktop.NetworkManager.Connection.Active";
    static constexpr const char *kDeviceIface = "org.freedesktop.NetworkManager.Device";

    // The bus lives for the whole test program; call before the first use of the system bus.
    static bool startBus(QString *error);
    static void stopBus();
    static QDBusConnection bus() { return QDBusConnection::systemBus(); }

    ~MockNetworkManager() { stop(); }

    // Starts the mock with one ethernet device ("eth0", disconnected): the template's
    // deactivation walks the devices, so without one nothing is ever deactivated.
    bool start(QString *error);
    void stop();

    QString addProfile(const QString &id, const QString &type = QStringLiteral("pppoe"));
    // Adds an active connection for profile directly (another program's connection).
    QString addActiveConnection(const QString &profile, const QString &name, uint state);
    // Activates profile through NetworkManager, as another program would.
    QString activate(const QString &profile);
    // From now on an activation stops at "activating" on the device, until the test moves it on.
    void stallActivations();
    // From now on a deactivation is accepted and never happens.
    void ignoreDeactivations();
    // From now on a deactivation is refused with message (no quotes in it).
    void refuseDeactivations(const QString &message);
    // Freezes the mock process: calls reach the bus and get no answer, as from a hung
    // NetworkManager. The test's own calls to the mock then wait too, until resume().
    void pause();
    void resume();

    QStringList activeConnections();
    QVariant get(const QString &path, const QString &iface, const QString &name);
    void setProperty(const QString &path, const QString &iface, const QString &name, const QVariant &value);
    void emitSignal(const QString &path, const QString &iface, const QString &name, const QString &signature,
        const QVariantList &args);
    // Arguments of each logged call of method on the manager object.
    QList<QVariantList> managerCalls(const QString &method);

    QString device() const { return m_device; }

private:
    QDBusMessage mockCall(const QString &path, const QString &method, const QVariantList &args);
    void addManagerMethod(const QString &name, const QString &in, const QString &out, const QString &code);

    QProcess m_mock;
    QString m_device;
    bool m_paused = false;
};
