// A mock NetworkManager for the dial-up tests, on a private bus.
#include "mocknetworkmanager.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QSignalSpy>
#include <QUuid>
#include <signal.h>
#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#endif

namespace {

// The well-known name the mock registers on the private bus; every call and watch below addresses
// it.
const QString kService = QStringLiteral("org.freedesktop.NetworkManager");
// The dbusmock control interface: mockCall sends device setup, method overrides, property changes,
// signals and call-log queries through it instead of through NetworkManager's own interfaces.
const QString kMockIface = QStringLiteral("org.freedesktop.DBus.Mock");

// The dbus-daemon shared by every mock of the test program: created by startBus, deleted by
// stopBus and null before and after, so stopBus can run even when startBus never did.
QProcess *g_bus = nullptr;
// The address the daemon printed; startBus puts it into this process's environment and start
// passes it on to each mock process.
QString g_address;

using ProfileSettings = QMap<QString, QVariantMap>;

// A test that dies must not leave its bus or mock behind, also not a mock it has frozen (which
// would never see a SIGTERM).
void endWithParent(QProcess &process, int signal = SIGTERM)
{
#ifdef Q_OS_LINUX
    // The modifier runs in the child between fork and exec, so only the child asks the kernel for
    // signal once its parent dies; SIGKILL, which the mock is given, also ends a stopped process.
    process.setChildProcessModifier([signal] { ::prctl(PR_SET_PDEATHSIG, signal); });
#else
    Q_UNUSED(process);
    Q_UNUSED(signal);
#endif
}

// Wraps v in QDBusVariant so it is marshalled as a D-Bus variant rather than as its own type, as
// the mock's SetProperty and EmitSignal arguments need.
QVariant variant(const QVariant &v)
{
    return QVariant::fromValue(QDBusVariant(v));
}

// True once kService's registration matches registered. The state is checked again after the
// watcher and spy exist, so a change between the first check and the watcher is not missed;
// otherwise it waits up to 15 s and returns false on timeout.
bool waitForService(bool registered)
{
    QDBusConnection bus = MockNetworkManager::bus();
    if (bus.interface()->isServiceRegistered(kService).value() == registered)
        return true;
    QDBusServiceWatcher watcher(kService, bus,
        registered ? QDBusServiceWatcher::WatchForRegistration : QDBusServiceWatcher::WatchForUnregistration);
    QSignalSpy spy(&watcher,
        registered ? &QDBusServiceWatcher::serviceRegistered : &QDBusServiceWatcher::serviceUnregistered);
    if (bus.interface()->isServiceRegistered(kService).value() == registered)
        return true;
    return spy.wait(15000);
}

} // namespace

// --nofork keeps the daemon as the child QProcess so it can be ended, and --print-address makes
// its first stdout line the bus address. Setting DBUS_SYSTEM_BUS_ADDRESS makes every later
// QDBusConnection::systemBus(), the program's included, use the private daemon.
bool MockNetworkManager::startBus(QString *error)
{
    g_bus = new QProcess;
    g_bus->setProcessChannelMode(QProcess::SeparateChannels);
    endWithParent(*g_bus);
    g_bus->start(QStringLiteral("dbus-daemon"),
        { QStringLiteral("--config-file=" TRAWLIX_TEST_DATA "/dialup/bus.conf"), QStringLiteral("--nofork"),
            QStringLiteral("--print-address") });
    if (!g_bus->waitForStarted(10000)) {
        *error = QStringLiteral("dbus-daemon does not start: ") + g_bus->errorString();
        return false;
    }
    // A read may deliver only part of the address, so it waits until a whole line is buffered; a
    // 10 s silence fails with the daemon's stderr in the error.
    while (!g_bus->canReadLine()) {
        if (!g_bus->waitForReadyRead(10000)) {
            *error = QStringLiteral("dbus-daemon printed no address: ")
                + QString::fromLocal8Bit(g_bus->readAllStandardError());
            return false;
        }
    }
    g_address = QString::fromLocal8Bit(g_bus->readLine()).trimmed();
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", g_address.toLocal8Bit());
    // Lets addProfile send its settings as a{sa{sv}} through QVariant::fromValue.
    qDBusRegisterMetaType<ProfileSettings>();
    // The first use of bus() connects with the address set just above.
    if (!bus().isConnected()) {
        *error = QStringLiteral("cannot connect to the private bus ") + g_address;
        return false;
    }
    return true;
}

// Asks the daemon to end, kills it after 5 s and waits again so the process is reaped before the
// QProcess is deleted.
void MockNetworkManager::stopBus()
{
    if (!g_bus)
        return;
    g_bus->terminate();
    if (!g_bus->waitForFinished(5000))
        g_bus->kill();
    g_bus->waitForFinished(5000);
    delete g_bus;
    g_bus = nullptr;
}

// Each mock gets the private bus address in its environment and forwards its stderr, so Python
// errors show in the test output. The mock only answers once its name is on the bus, which is why
// the device is added after waitForService.
bool MockNetworkManager::start(QString *error)
{
    const QString python = qEnvironmentVariable("TRAWLIX_DEBIAN_PYTHON", QStringLiteral("/usr/bin/python3"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), g_address);
    m_mock.setProcessEnvironment(env);
    m_mock.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    endWithParent(m_mock, SIGKILL);
    m_mock.start(python,
        { QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--template"),
            QStringLiteral("networkmanager") });
    if (!m_mock.waitForStarted(10000)) {
        *error = python + QStringLiteral(" does not start: ") + m_mock.errorString();
        return false;
    }
    if (!waitForService(true)) {
        *error = QStringLiteral("the mock NetworkManager did not appear on the bus");
        return false;
    }
    const QDBusMessage reply = mockCall(QString::fromLatin1(kMainPath), QStringLiteral("AddEthernetDevice"),
        { QStringLiteral("eth0"), QStringLiteral("eth0"), 30 });
    if (reply.type() != QDBusMessage::ReplyMessage) {
        *error = QStringLiteral("AddEthernetDevice failed: ") + reply.errorMessage();
        return false;
    }
    // The device's object path; addActiveConnection attaches connections to it and device() hands
    // it to tests for state changes.
    m_device = reply.arguments().value(0).toString();
    return true;
}

// The guards keep m_paused true only while a running process is really stopped. From here on every
// blocking call to the mock, the test's own included, waits out its timeout.
void MockNetworkManager::pause()
{
    if (m_mock.state() != QProcess::Running || m_paused)
        return;
    ::kill(pid_t(m_mock.processId()), SIGSTOP);
    m_paused = true;
}

// The flag is cleared even if the process has ended meanwhile; SIGCONT goes only to a running one.
void MockNetworkManager::resume()
{
    if (!m_paused)
        return;
    m_paused = false;
    if (m_mock.state() == QProcess::Running)
        ::kill(pid_t(m_mock.processId()), SIGCONT);
}

// Also run by the destructor, so it returns at once for a mock never started or already ended.
void MockNetworkManager::stop()
{
    if (m_mock.state() == QProcess::NotRunning)
        return;
    // A frozen process would not see the request to end.
    resume();
    m_mock.terminate();
    if (!m_mock.waitForFinished(5000))
        m_mock.kill();
    m_mock.waitForFinished(5000);
    // The next mock must not meet the old one's name on the bus.
    waitForService(false);
}

// Blocks up to 10 s; failures come back as an error message, which each caller checks by the reply
// type.
QDBusMessage MockNetworkManager::mockCall(
    const QString &path, const QString &method, const QVariantList &args)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kService, path, kMockIface, method);
    call.setArguments(args);
    return bus().call(call, QDBus::Block, 10000);
}

// Only the "connection" section is filled, with a fresh uuid each time, so profiles with similar
// or equal ids stay distinct. On failure the reply has no arguments and the returned path is
// empty, which MockDialup treats as failure.
QString MockNetworkManager::addProfile(const QString &id, const QString &type)
{
    ProfileSettings settings;
    settings[QStringLiteral("connection")]
        = QVariantMap { { QStringLiteral("id"), id }, { QStringLiteral("type"), type },
              { QStringLiteral("uuid"), QUuid::createUuid().toString(QUuid::WithoutBraces) } };
    QDBusMessage call
        = QDBusMessage::createMethodCall(kService, QStringLiteral("/org/freedesktop/NetworkManager/Settings"),
            QStringLiteral("org.freedesktop.NetworkManager.Settings"), QStringLiteral("AddConnection"));
    call << QVariant::fromValue(settings);
    const QDBusMessage reply = bus().call(call, QDBus::Block, 10000);
    if (reply.type() != QDBusMessage::ReplyMessage)
        qWarning() << "AddConnection failed:" << reply.errorMessage();
    return reply.arguments().value(0).value<QDBusObjectPath>().path();
}

// Goes through the mock's control interface, not ActivateConnection, so the manager's call log,
// which activations() in the tests counts, does not record it. The result is the new active
// connection's path, or empty on failure.
QString MockNetworkManager::addActiveConnection(const QString &profile, const QString &name, uint state)
{
    const QDBusMessage reply = mockCall(QString::fromLatin1(kMainPath), QStringLiteral("AddActiveConnection"),
        { QStringList { m_device }, profile, QStringLiteral("/"), name, state });
    if (reply.type() != QDBusMessage::ReplyMessage)
        qWarning() << "AddActiveConnection failed:" << reply.errorMessage();
    return reply.arguments().value(0).toString();
}

// Calls the manager's ActivateConnection with "/" for device and specific object, so the call is
// logged exactly like the program's own activations.
QString MockNetworkManager::activate(const QString &profile)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kService, QString::fromLatin1(kManagerPath),
        QString::fromLatin1(kManagerIface), QStringLiteral("ActivateConnection"));
    call << QVariant::fromValue(QDBusObjectPath(profile))
         << QVariant::fromValue(QDBusObjectPath(QStringLiteral("/")))
         << QVariant::fromValue(QDBusObjectPath(QStringLiteral("/")));
    const QDBusMessage reply = bus().call(call, QDBus::Block, 10000);
    if (reply.type() != QDBusMessage::ReplyMessage)
        qWarning() << "ActivateConnection failed:" << reply.errorMessage();
    return reply.arguments().value(0).value<QDBusObjectPath>().path();
}

// in and out are D-Bus signatures and code is the Python body dbusmock runs for each call of name
// on the manager object.
void MockNetworkManager::addManagerMethod(
    const QString &name, const QString &in, const QString &out, const QString &code)
{
    const QDBusMessage reply = mockCall(QString::fromLatin1(kManagerPath), QStringLiteral("AddMethod"),
        { QString::fromLatin1(kManagerIface), name, in, out, code });
    if (reply.type() != QDBusMessage::ReplyMessage)
        qWarning() << "AddMethod failed:" << reply.errorMessage();
}

// The script takes the first object path containing "/Devices/", eth0 being the only device, lets
// the template activate on it and then overwrites the states, so the connection waits until a test
// sets them.
void MockNetworkManager::stallActivations()
{
    // The template's activation is complete at once; this one stays "activating" on eth0.
    addManagerMethod(QStringLiteral("ActivateConnection"), QStringLiteral("ooo"), QStringLiteral("o"),
        QStringLiteral("dev = [k for k in objects if '/Devices/' in k][0]\n"
                       "ret = self.activate_connection(self, args[0], dev, '/')\n"
                       "self.SetProperty(ret, 'org.freedesktop.NetworkManager.Connection.Active', 'State', "
                       "dbus.UInt32(1, variant_level=1))\n"
                       "self.SetProperty(dev, 'org.freedesktop.NetworkManager.Device', 'State', "
                       "dbus.UInt32(40, variant_level=1))\n"));
}

void MockNetworkManager::ignoreDeactivations()
{
    // An empty body: the call succeeds, returns nothing and the connection stays active.
    addManagerMethod(QStringLiteral("DeactivateConnection"), QStringLiteral("o"), QString(), QString());
}

void MockNetworkManager::refuseDeactivations(const QString &message)
{
    // The named error reaches the service as a D-Bus error whose message is message itself, which
    // failedHangUpIsReported compares with its note.
    addManagerMethod(QStringLiteral("DeactivateConnection"), QStringLiteral("o"), QString(),
        QStringLiteral("raise dbus.exceptions.DBusException(%1, "
                       "name='org.freedesktop.NetworkManager.PermissionDenied')")
            .arg(u'\'' + message + u'\''));
}

// Any failed read yields an invalid QVariant, so callers see an empty path or list rather than an
// error.
QVariant MockNetworkManager::get(const QString &path, const QString &iface, const QString &name)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        kService, path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call << iface << name;
    const QDBusMessage reply = bus().call(call, QDBus::Block, 10000);
    if (reply.type() != QDBusMessage::ReplyMessage)
        return {};
    return reply.arguments().value(0).value<QDBusVariant>().variant();
}

// Empty both when nothing is active and when the property cannot be read.
QStringList MockNetworkManager::activeConnections()
{
    QStringList paths;
    const auto list = qdbus_cast<QList<QDBusObjectPath>>(get(QString::fromLatin1(kManagerPath),
        QString::fromLatin1(kManagerIface), QStringLiteral("ActiveConnections")));
    for (const QDBusObjectPath &p : list)
        paths << p.path();
    return paths;
}

// dbusmock's SetProperty also emits PropertiesChanged, which is how the dialer tests get a state
// change without polling.
void MockNetworkManager::setProperty(
    const QString &path, const QString &iface, const QString &name, const QVariant &value)
{
    const QDBusMessage reply = mockCall(
        QString::fromLatin1(kMainPath), QStringLiteral("SetProperty"), { path, iface, name, variant(value) });
    if (reply.type() != QDBusMessage::ReplyMessage)
        qWarning() << "SetProperty failed:" << reply.errorMessage();
}

// Each argument goes as a variant; the mock converts them to signature before it emits.
void MockNetworkManager::emitSignal(const QString &path, const QString &iface, const QString &name,
    const QString &signature, const QVariantList &args)
{
    QVariantList wrapped;
    for (const QVariant &a : args)
        wrapped << variant(a);
    const QDBusMessage reply = mockCall(
        path, QStringLiteral("EmitSignal"), { iface, name, signature, QVariant::fromValue(wrapped) });
    if (reply.type() != QDBusMessage::ReplyMessage)
        qWarning() << "EmitSignal failed:" << reply.errorMessage();
}

// The stamp of each call is dropped and only its arguments are kept; an empty list is returned
// when the log cannot be read.
QList<QVariantList> MockNetworkManager::managerCalls(const QString &method)
{
    QList<QVariantList> calls;
    const QDBusMessage reply
        = mockCall(QString::fromLatin1(kManagerPath), QStringLiteral("GetMethodCalls"), { method });
    if (reply.type() != QDBusMessage::ReplyMessage) {
        qWarning() << "GetMethodCalls failed:" << reply.errorMessage();
        return calls;
    }
    const QDBusArgument arg = reply.arguments().value(0).value<QDBusArgument>();
    arg.beginArray();
    while (!arg.atEnd()) {
        qulonglong stamp = 0;
        QVariantList args;
        arg.beginStructure();
        arg >> stamp >> args;
        arg.endStructure();
        // A variant is unwrapped first so that an object path inside it becomes a plain string
        // too, letting tests compare arguments with handles such as
        // deactivated[0].value(0).toString().
        for (QVariant &a : args) {
            if (a.canConvert<QDBusVariant>())
                a = a.value<QDBusVariant>().variant();
            if (a.canConvert<QDBusObjectPath>())
                a = a.value<QDBusObjectPath>().path();
        }
        calls << args;
    }
    arg.endArray();
    return calls;
}
