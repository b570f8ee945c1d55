// The user's own search server: the bundled city of the mirror list names it, the service
// manager listens there for it, or the gadget starts it where there is no service manager.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// The port of the user's own server: the bundled city's address in the mirror list of the
// installation folder, when that address is on this machine's loopback; 0 when the city names
// another server.
quint16 ownServerPort(const QString &installFolder);

struct OwnServerStart {
    QString program; // trawlix-server
    quint16 port = 0;
    int waitMs = 5000; // how long the server may take until it answers
    QStringList refreshArguments { QStringLiteral("refresh") }; // run once it answers
    QString logFile; // both programs' output; none when empty
};

// Starts the server when nothing answers on 127.0.0.1:port, waits until it does, then starts the
// index refresh beside it, so that the first search finds a server. The server outlives the
// gadget on purpose, as the service manager's does. Returns its process id, or nullopt when
// something answers already or it could not be started.
std::optional<qint64> startOwnServer(const OwnServerStart &start);

// At start-up: where systemd runs, the user's socket unit listens on the mirror list's port;
// elsewhere the gadget starts the server itself.
void keepOwnServerReachable(const QString &installFolder);
