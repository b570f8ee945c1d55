// The dialer window: shows the progress of a dial with a Cancel button, and hangs up.
#pragma once

#include "dialup/dialstatus.h"

#include <QDialog>
#include <QTimer>
#include <functional>

class DialupService;
class QLabel;
class QLineEdit;
class QPushButton;

// Shows a message box; the window supplies one, tests record the texts.
using DialupNotifier = std::function<void(const QString &title, const QString &text)>;

class Dialer final : public QDialog
{
    Q_OBJECT
public:
    Dialer(
        DialupService &service, DialupNotifier notifier, int twipsPerPixel = 15, QWidget *parent = nullptr);
    ~Dialer() override;

    // Puts the window over the gadget (frame geometry in pixels).
    void placeOver(const QRect &gadgetFrame);

    // Shows the window and dials entry, as the window's activation does.
    void dialFor(const QString &entry);
    // Shows the window for entry with a dial that failed before it began (errorText in the
    // "RAS Error" box); the window waits for Cancel as after any failed dial.
    void showDialFailure(const QString &entry, const QString &errorText);

    void cmdDial_Click();
    void cmdDisconnect_Click();

    // True from dialFor() until dialFinished() or disconnectFinished().
    bool isWorking() const { return m_state != State::Idle; }

    QLabel *lblErrMsg = nullptr;
    QLabel *lblErr = nullptr;
    QPushButton *cmdDisconnect = nullptr;
    QLineEdit *txtPhoneBookEntry = nullptr;
    QPushButton *cmdDial = nullptr;

    QString hConnection; // the connection this window opened; empty = none
    bool UserDisconnected = false; // set by Cancel and by the hang-up at close

signals:
    // A dial ended: connected, or it could not connect. The window is hidden.
    void dialFinished(bool connected);
    // Cancel or the hang-up at close ended; ok when the connection is gone. The window is hidden.
    void disconnectFinished(bool ok);

protected:
    void reject() override;

private:
    enum class State {
        Idle,
        Checking, // asked whether a connection is up already
        Dialing,
        Following,
        DialFailed,
        Concluding,
        AuthHangUp,
        HangingUp,
        Finishing
    };

    void onConnectionChecked(bool connected, const QString &errorText);
    void onDialed(const QString &entry, const QString &handle);
    void onDialFailed(const QString &entry, const QString &errorText);
    void onStatusChanged(const QString &handle);
    void onDialStatus(const QString &handle, const dialup::DialStatus &status);
    void onHungUp(const QString &handle);
    void onHangUpFailed(const QString &handle, const QString &errorText);
    void followStatus();
    void applyStatus(const dialup::DialStatus &status);
    void failDial(const QString &errorText);
    void conclude(bool connected);
    void startHangUp(State state);
    void finishDisconnect(bool ok);
    void report(const QString &title, const QString &text);

    DialupService &m_service;
    DialupNotifier m_notifier;
    State m_state = State::Idle;
    bool m_cancelRequested = false; // Cancel came while the dial request was on its way
    bool m_concludedConnected = false;
    QString m_hangUpHandle;
    bool m_statusPending = false; // a status question is on its way
    QString m_statusQuery; // the connection it asks about
    bool m_statusStale = false; // the connection changed again meanwhile: ask once more
    QTimer m_pause;
};
