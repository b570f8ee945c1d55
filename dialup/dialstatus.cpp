// Dial states and their texts, and the mapping from the connection manager's states.
#include "dialup/dialstatus.h"

namespace dialup {

namespace {

// NetworkManager's numbers (NMActiveConnectionState, NMDeviceState, NMVpnConnectionState).
enum ActiveState { AcUnknown = 0, AcActivating = 1, AcActivated = 2, AcDeactivating = 3, AcDeactivated = 4 };
// Values go in steps of ten, and stateForDevice compares with <=, so any value at or below
// DevPrepare, named or not, maps to kStateOpenPort.
enum DeviceState {
    DevDisconnected = 30,
    DevPrepare = 40,
    DevConfig = 50,
    DevNeedAuth = 60,
    DevIpConfig = 70,
    DevIpCheck = 80,
    DevSecondaries = 90,
    DevActivated = 100,
    DevDeactivating = 110,
    DevFailed = 120
};
// Only states up to VpnActivated are named; stateForVpn treats any higher value as past
// activation.
enum VpnState { VpnPrepare = 1, VpnNeedAuth = 2, VpnConnect = 3, VpnIpConfigGet = 4, VpnActivated = 5 };

// For example, 2 gives kStateAuthenticate, 7 (above VpnActivated) gives kStateDisconnecting, and 0
// or 1 gives kStateOpenPort.
int stateForVpn(int vpnState)
{
    switch (vpnState) {
    case VpnNeedAuth:
        return kStateAuthenticate;
    case VpnConnect:
        return kStateConnectDevice;
    case VpnIpConfigGet:
        return kStateAuthProject;
    case VpnActivated:
        return kStateProjected;
    default:
        break;
    }
    // Failed or disconnected: the active connection's own state says when it is over.
    return vpnState > VpnActivated ? kStateDisconnecting : kStateOpenPort;
}

// For example, 30 gives kStateOpenPort, 70 gives kStateAuthProject, and 110, 120 or an unlisted
// value such as 45 gives kStateDisconnecting.
int stateForDevice(int deviceState)
{
    if (deviceState <= DevPrepare)
        return kStateOpenPort;
    switch (deviceState) {
    case DevConfig:
        return kStateConnectDevice;
    case DevNeedAuth:
        return kStateAuthenticate;
    case DevIpConfig:
        return kStateAuthProject;
    case DevIpCheck:
        return kStateProjected;
    case DevSecondaries:
        return kStateLogonNetwork;
    case DevActivated:
        return kStateAuthenticated;
    default:
        break;
    }
    return kStateDisconnecting;
}

} // namespace

// Any number not listed, negatives included, gives "Disconnected", while 6 gives an empty string
// rather than a text.
QString dialStatusText(int state)
{
    switch (state) {
    case 0:
        return QStringLiteral("Opening Port...");
    case 1:
        return QStringLiteral("Port Opened");
    case 2:
    case 3:
    case 4:
        return QStringLiteral("Dialing...");
    case 5:
        return QStringLiteral("Verifying username and password...");
    case 6:
        return QString();
    case 7:
        return QStringLiteral("Verifying username and password again...");
    case 8:
        return QStringLiteral("Remote Access Server requesting callback number");
    case 9:
        return QStringLiteral("Changing account password");
    case 10:
        return QStringLiteral("Projecting network protocols...");
    case 11:
        return QStringLiteral("Calculating link speed...");
    case 12:
        return QStringLiteral("Waiting for authentication acknowledgement...");
    case 13:
        return QStringLiteral("Verifying username and password...");
    case 14:
        return QStringLiteral("Authentication complete");
    case 15:
        return QStringLiteral("Preparing for callback...");
    case 16:
        return QStringLiteral("Waiting for modem to reset...");
    case 17:
        return QStringLiteral("Waiting for callback...");
    case 18:
        return QStringLiteral("Protocols projected");
    case 19:
        return QStringLiteral("Verifying username and password...");
    case 20:
        return QStringLiteral("Callback complete");
    case 21:
        return QStringLiteral("Logging onto network...");
    case 4096:
        return QStringLiteral("Entering interactive mode...");
    case 4097:
        return QStringLiteral("Verifying username and password again...");
    case 4098:
        return QStringLiteral("Callback set by user");
    case 4099:
        return QStringLiteral("User password has expired");
    case 8192:
        return QStringLiteral("Connected");
    default:
        break;
    }
    return QStringLiteral("Disconnected");
}

// The active connection's state decides first, and only unknown or activating falls through to the
// finer VPN or device state; an activeState outside 0..4 counts as disconnected. A negative
// vpnState selects the device path: (1, 60, -1) gives kStateAuthenticate, while (1, 60, 3) gives
// kStateConnectDevice.
int dialStateFor(int activeState, int deviceState, int vpnState)
{
    switch (activeState) {
    case AcActivated:
        return kStateConnected;
    case AcDeactivated:
        return kStateDisconnected;
    case AcDeactivating:
        return kStateDisconnecting;
    case AcUnknown:
    case AcActivating:
        break;
    default:
        return kStateDisconnected;
    }
    if (vpnState >= 0)
        return stateForVpn(vpnState);
    return stateForDevice(deviceState);
}

// Any nonzero flag returns the script unchanged, even if it is empty; zero returns a null QString.
QString getAutoConnectEntry(qint32 useAutoConnect, const QString &connectScript)
{
    return useAutoConnect != 0 ? connectScript : QString();
}

// Centres horizontally and puts the top one third of the way down the spare height, using integer
// division. For example, gadget frame at (100,100) sized 539x552 with a 315x41 dialer gives x =
// 100 + 224/2 = 212 and y = 100 + 511/3 = 270. A dialer larger than the gadget gets a negative
// offset and starts left of or above the frame.
QPoint dialerPosition(const QRect &gadgetFrame, const QSize &dialerFrame)
{
    return { gadgetFrame.left() + (gadgetFrame.width() - dialerFrame.width()) / 2,
        gadgetFrame.top() + (gadgetFrame.height() - dialerFrame.height()) / 3 };
}

} // namespace dialup
