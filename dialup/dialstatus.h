// Dial states and their texts, the mapping from the connection manager's states, and the small
// rules around a dial (which entry to open, where the dialer sits). QtCore only.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

namespace dialup {

// Dial state numbers as the remote access service counts them.
inline constexpr int kStateOpenPort = 0;
inline constexpr int kStateConnectDevice = 2;
inline constexpr int kStateAuthenticate = 5;
inline constexpr int kStateAuthNotify = 6;
inline constexpr int kStateAuthProject = 10;
inline constexpr int kStateAuthenticated = 14;
inline constexpr int kStateProjected = 18;
inline constexpr int kStateLogonNetwork = 21;
inline constexpr int kStateConnected = 8192;
inline constexpr int kStateDisconnected = 8193;
// Not a remote access state: the connection is being torn down but is not gone yet. It has
// the text of any unknown state and ends neither a dial nor a hang-up.
inline constexpr int kStateDisconnecting = 8194;

struct DialStatus {
    int state = kStateDisconnected;
    QString text = QStringLiteral("Disconnected");
    // Set with kStateAuthNotify when the connection manager refused the credentials.
    QString authError;
};

// The text the dialer shows for a state ("" for kStateAuthNotify).
QString dialStatusText(int state);

// NetworkManager's active-connection state with its device's (or its VPN's) state, as a dial
// state. vpnState < 0 when the connection is no VPN; deviceState < 0 when it has no device yet.
int dialStateFor(int activeState, int deviceState, int vpnState = -1);

// The entry to dial before a search: the "ConnectScript" value when "UseAutoConnect" is not 0.
QString getAutoConnectEntry(qint32 useAutoConnect, const QString &connectScript);

// Top-left of the dialer over the gadget: centred across, a third of the way down.
QPoint dialerPosition(const QRect &gadgetFrame, const QSize &dialerFrame);

} // namespace dialup
