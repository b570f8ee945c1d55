// One running copy per user: a local socket that later starts use to reach the first copy.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QLocalServer;

namespace platform {

class SingleInstance final : public QObject
{
    Q_OBJECT
public:
    // name: a plain name (the socket then lives in the per-user runtime folder when there is
    // one) or an absolute socket path. Empty: the per-user default for this program.
    explicit SingleInstance(const QString &name = {}, QObject *parent = nullptr);
    ~SingleInstance() override;

    // The socket name used by default: $XDG_RUNTIME_DIR/trawlix.socket, or, without a runtime
    // folder, trawlix.socket in a private folder of this user's (made with owner-only access and
    // checked to be the user's own); empty when no such folder can be had.
    static QString defaultName();

    // Becomes the first copy (true), or, when a copy already answers, asks it to come to the
    // front and returns false. A socket left behind by a killed copy is taken over.
    bool claim(int timeoutMs = 2000);

    // Sends one message line to the running copy; true when it was delivered.
    bool sendToRunning(const QByteArray &line, int timeoutMs = 2000);

    QString serverName() const { return m_name; }
    bool isPrimary() const;

    static QByteArray raiseMessage() { return QByteArrayLiteral("raise"); }

signals:
    // Another start asked this copy to show itself.
    void raiseRequested();
    // Any other line a peer sent (at most 256 bytes, without the line end).
    void messageReceived(const QByteArray &line);

private:
    void acceptConnections();

    QString m_name;
    QLocalServer *m_server = nullptr;
};

} // namespace platform
