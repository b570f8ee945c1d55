// The dialer window: shows the progress of a dial with a Cancel button, and hangs up.
#include "dialup/dialer.h"

#include "dialup/dialstatus.h"
#include "dialup/dialupservice.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {
constexpr int kPauseMs = 500; // the result stays readable before the window goes
}

Dialer::Dialer(DialupService &service, DialupNotifier notifier, int twipsPerPixel, QWidget *parent)
    : QDialog(parent)
    , m_service(service)
    , m_notifier(std::move(notifier))
{
    const int tpp = twipsPerPixel > 0 ? twipsPerPixel : 15;
    const auto px = [tpp](int twips) { return (twips + tpp / 2) / tpp; };

    setObjectName(QStringLiteral("Dialer"));
    setWindowTitle(QStringLiteral("Nimbra Dialer"));
    setFixedSize(px(4725), px(615));

    lblErr = new QLabel(this);
    lblErr->setObjectName(QStringLiteral("lblErr"));
    lblErr->move(px(24), px(60));

    lblErrMsg = new QLabel(this);
    lblErrMsg->setObjectName(QStringLiteral("lblErrMsg"));
    lblErrMsg->setGeometry(px(24), px(312), px(3480), px(252));

    cmdDisconnect = new QPushButton(QStringLiteral("Cancel"), this);
    cmdDisconnect->setObjectName(QStringLiteral("cmdDisconnect"));
    cmdDisconnect->setGeometry(px(3570), px(135), px(1035), px(375));
    connect(cmdDisconnect, &QPushButton::clicked, this, &Dialer::cmdDisconnect_Click);

    // Kept off the visible area: the entry travels through the text box, the dial through the
    // button, as the window's own activation uses them.
    txtPhoneBookEntry = new QLineEdit(this);
    txtPhoneBookEntry->setObjectName(QStringLiteral("txtPhoneBookEntry"));
    txtPhoneBookEntry->setGeometry(px(4725) + 10, 0, px(1200), px(285));
    txtPhoneBookEntry->hide();

    cmdDial = new QPushButton(QStringLiteral("Dial"), this);
    cmdDial->setObjectName(QStringLiteral("cmdDial"));
    cmdDial->setGeometry(px(4725) + 10, px(300), px(1035), px(375));
    cmdDial->hide();
    connect(cmdDial, &QPushButton::clicked, this, &Dialer::cmdDial_Click);

    m_pause.setSingleShot(true);
    m_pause.setInterval(kPauseMs);
    connect(&m_pause, &QTimer::timeout, this, [this] {
        if (m_state != State::Concluding)
            return;
        m_state = State::Idle;
        hide();
        emit dialFinished(m_concludedConnected);
    });

    connect(&m_service, &DialupService::connectionChecked, this, &Dialer::onConnectionChecked);
    connect(&m_service, &DialupService::dialed, this, &Dialer::onDialed);
    connect(&m_service, &DialupService::dialFailed, this, &Dialer::onDialFailed);
    connect(&m_service, &DialupService::statusChanged, this, &Dialer::onStatusChanged);
    connect(&m_service, &DialupService::dialStatus, this, &Dialer::onDialStatus);
    connect(&m_service, &DialupService::hungUp, this, &Dialer::onHungUp);
    connect(&m_service, &DialupService::hangUpFailed, this, &Dialer::onHangUpFailed);
}

Dialer::~Dialer() = default;

void Dialer::placeOver(const QRect &gadgetFrame)
{
    move(dialup::dialerPosition(gadgetFrame, frameGeometry().size()));
}

void Dialer::dialFor(const QString &entry)
{
    txtPhoneBookEntry->setText(entry);
    show();
    raise();
    activateWindow();
    cmdDisconnect->setFocus();
    cmdDial_Click();
}

void Dialer::showDialFailure(const QString &entry, const QString &errorText)
{
    if (m_state != State::Idle)
        return;
    txtPhoneBookEntry->setText(entry);
    show();
    raise();
    activateWindow();
    cmdDisconnect->setFocus();
    lblErrMsg->clear();
    m_cancelRequested = false;
    failDial(errorText);
}

void Dialer::report(const QString &title, const QString &text)
{
    QApplication::beep();
    if (m_notifier)
        m_notifier(title, text);
}

void Dialer::cmdDial_Click()
{
    if (m_state != State::Idle)
        return;
    m_cancelRequested = false;
    m_state = State::Checking;
    m_service.IsConnected();
}

void Dialer::onConnectionChecked(bool connected, const QString &errorText)
{
    if (m_state != State::Checking)
        return;
    if (!errorText.isEmpty()) {
        // The manager cannot be asked, so it cannot dial either.
        failDial(errorText);
        return;
    }
    if (connected) {
        // Someone else opened a connection meanwhile: nothing to dial, the search can go on.
        conclude(true);
        return;
    }
    const QString entry = txtPhoneBookEntry->text().trimmed();
    lblErrMsg->clear();
    m_state = State::Dialing;
    m_service.DialEntry(entry);
}

void Dialer::onDialed(const QString &, const QString &handle)
{
    if (m_state != State::Dialing)
        return;
    hConnection = handle;
    if (m_cancelRequested) {
        startHangUp(State::HangingUp);
        return;
    }
    m_state = State::Following;
    followStatus();
}

void Dialer::onDialFailed(const QString &, const QString &errorText)
{
    if (m_state != State::Dialing)
        return;
    hConnection.clear();
    if (m_cancelRequested) {
        // Nothing was opened, so there is nothing to hang up.
        lblErrMsg->setText(QStringLiteral("Disconnected successfully"));
        finishDisconnect(true);
        return;
    }
    failDial(errorText);
}

void Dialer::failDial(const QString &errorText)
{
    // The state changes before the box, which may run a nested event loop.
    m_state = State::DialFailed;
    report(QStringLiteral("RAS Error"), errorText);
    lblErrMsg->setText(QStringLiteral("Could Not Establish Connection"));
}

void Dialer::onStatusChanged(const QString &handle)
{
    if (m_state == State::Following && handle == hConnection)
        followStatus();
}

void Dialer::followStatus()
{
    // One question at a time; news that comes meanwhile is asked about when the answer is in.
    if (m_statusPending) {
        m_statusStale = true;
        return;
    }
    m_statusPending = true;
    m_statusStale = false;
    m_statusQuery = hConnection;
    m_service.GetDialStatus(hConnection);
}

void Dialer::onDialStatus(const QString &handle, const dialup::DialStatus &status)
{
    if (!m_statusPending || handle != m_statusQuery)
        return;
    m_statusPending = false;
    if (m_state != State::Following)
        return;
    if (handle == hConnection)
        applyStatus(status);
    if (m_state == State::Following && (m_statusStale || handle != hConnection))
        followStatus();
}

void Dialer::applyStatus(const dialup::DialStatus &status)
{
    if (status.state == dialup::kStateAuthNotify && !status.authError.isEmpty()) {
        // Reported once; the connection is then closed and the dial counts as failed.
        startHangUp(State::AuthHangUp);
        report(QStringLiteral("RAS Authentication Error"), status.authError);
        return;
    }
    if (!status.text.isEmpty())
        lblErrMsg->setText(status.text);
    if (status.state == dialup::kStateConnected) {
        conclude(true);
    } else if (status.state == dialup::kStateDisconnected) {
        // Gone by itself: there is nothing left for the close to hang up.
        hConnection.clear();
        conclude(false);
    }
}

void Dialer::conclude(bool connected)
{
    m_state = State::Concluding;
    m_concludedConnected = connected;
    lblErrMsg->setText((connected ? QStringLiteral("Connected to ") : QStringLiteral("Could not connect to "))
        + txtPhoneBookEntry->text());
    m_pause.start();
}

void Dialer::startHangUp(State state)
{
    m_state = state;
    m_hangUpHandle = hConnection;
    m_service.HangUpConnection(hConnection);
}

void Dialer::cmdDisconnect_Click()
{
    if (m_state == State::HangingUp || m_state == State::Finishing)
        return;
    lblErrMsg->setText(QStringLiteral("Disconnecting..."));
    UserDisconnected = true;
    m_pause.stop();
    switch (m_state) {
    case State::Dialing:
        // The handle is not known yet; it is hung up as soon as it arrives.
        m_cancelRequested = true;
        return;
    case State::AuthHangUp:
        // Already closing: its end now ends the Cancel.
        m_state = State::HangingUp;
        return;
    default:
        break;
    }
    startHangUp(State::HangingUp);
}

void Dialer::onHungUp(const QString &handle)
{
    if (handle != m_hangUpHandle)
        return;
    if (m_state == State::AuthHangUp) {
        hConnection.clear();
        conclude(false);
    } else if (m_state == State::HangingUp) {
        hConnection.clear();
        lblErrMsg->setText(QStringLiteral("Disconnected successfully"));
        finishDisconnect(true);
    }
}

void Dialer::onHangUpFailed(const QString &handle, const QString &errorText)
{
    if (handle != m_hangUpHandle)
        return;
    if (m_state == State::AuthHangUp) {
        m_state = State::Finishing;
        report(QStringLiteral("RAS Hangup Error"), errorText);
        conclude(false);
    } else if (m_state == State::HangingUp) {
        m_state = State::Finishing;
        lblErrMsg->setText(QStringLiteral("Could not disconnect"));
        report(QStringLiteral("RAS Hangup Error"), errorText);
        finishDisconnect(false);
    }
}

void Dialer::finishDisconnect(bool ok)
{
    m_state = State::Idle;
    hide();
    emit disconnectFinished(ok);
}

void Dialer::reject()
{
    // Closing the window (close box, Escape) cancels like the button does.
    cmdDisconnect_Click();
}
