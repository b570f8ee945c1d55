// Opens the dial-up connection before a search when the settings ask for it, and hangs up at
// exit what the dialer opened. Runs without blocking; the results arrive as signals.
#pragma once

#include "dialup/dialer.h"

#include <QObject>
#include <QPointer>
#include <QRect>

class DialupService;

// The gadget owns one, with the service on the system bus, e.g.
//   auto *service = new NetworkManagerDialup(QDBusConnection::systemBus(), this);
//   auto *dialup = new DialupController(*service, showBox, this);
// then calls placeDialer() after load and drags, ensureConnection() before a search (the search
// goes on at ready()), and hangUpOnExit() when it closes (it quits at exitHangUpFinished()).
class DialupController final : public QObject
{
    Q_OBJECT
public:
    // gadget becomes the dialer's parent window (may be null).
    DialupController(DialupService &service, DialupNotifier notifier, QWidget *gadget = nullptr,
        int twipsPerPixel = 15, QObject *parent = nullptr);
    ~DialupController() override;

    Dialer *dialer() const { return m_dialer; }

    // The gadget calls this after it has been placed and after every drag (frame in pixels).
    void placeDialer(const QRect &gadgetFrame);

    // Before a search: "Internet"/"UseAutoConnect" and "Internet"/"ConnectScript". Emits exactly
    // one of ready(), failed() or cancelled(), never before returning. Ignored while a dial
    // runs already.
    void ensureConnection(qint32 useAutoConnect, const QString &connectScript);

    // Asks whether a connection exists already and, when none does, shows the dialer and dials
    // entry. Ends as ensureConnection() does.
    void AutoConnect(const QString &entry);

    // At exit, with "Internet"/"autoDisconnectFetch": hangs up the connection the dialer opened,
    // if any. Emits exitHangUpFinished() when it is done (never before returning).
    void hangUpOnExit(qint32 autoDisconnectFetch);

    bool UserDisconnected() const { return m_dialer->UserDisconnected; }
    // True from AutoConnect() until its end, including the first question.
    bool isDialing() const { return m_dialing; }
    // The search that asked no longer waits: a question still on its way opens nothing, and
    // no signal follows. A dialer already showing goes on (the user ends it).
    void abandonCheck();

    QString gEntryName; // the entry AutoConnect was last asked to open

signals:
    void ready(); // the search may start
    void failed(); // the dial did not connect: no search
    void cancelled(); // the user cancelled the dial (UserDisconnected): no search
    void exitHangUpFinished();

private:
    void onConnectionChecked(bool connected, const QString &errorText);
    void onDialFinished(bool connected);
    void onDisconnectFinished(bool ok);

    DialupService &m_service;
    QPointer<Dialer> m_dialer;
    QRect m_gadgetFrame;
    bool m_dialing = false;
    bool m_checking = false; // AutoConnect's question is on its way
    bool m_exitPending = false;
};
