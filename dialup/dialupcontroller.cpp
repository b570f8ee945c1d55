// Opens the dial-up connection before a search and hangs it up at exit.
#include "dialup/dialupcontroller.h"

#include "dialup/dialstatus.h"
#include "dialup/dialupservice.h"

DialupController::DialupController(
    DialupService &service, DialupNotifier notifier, QWidget *gadget, int twipsPerPixel, QObject *parent)
    : QObject(parent)
    , m_service(service)
    , m_dialer(new Dialer(service, std::move(notifier), twipsPerPixel, gadget))
{
    // The gadget waits while the dialer works, as a modal window makes it.
    m_dialer->setWindowModality(Qt::ApplicationModal);
    connect(&m_service, &DialupService::connectionChecked, this, &DialupController::onConnectionChecked);
    connect(m_dialer, &Dialer::dialFinished, this, &DialupController::onDialFinished);
    connect(m_dialer, &Dialer::disconnectFinished, this, &DialupController::onDisconnectFinished);
}

DialupController::~DialupController()
{
    // Without a parent window the dialer is ours to delete.
    if (m_dialer && !m_dialer->parent())
        delete m_dialer.data();
}

void DialupController::placeDialer(const QRect &gadgetFrame)
{
    m_gadgetFrame = gadgetFrame;
    m_dialer->placeOver(gadgetFrame);
}

void DialupController::ensureConnection(qint32 useAutoConnect, const QString &connectScript)
{
    if (m_dialing)
        return;
    m_dialer->UserDisconnected = false;
    const QString entry = dialup::getAutoConnectEntry(useAutoConnect, connectScript);
    if (entry.trimmed().isEmpty()) {
        QMetaObject::invokeMethod(this, &DialupController::ready, Qt::QueuedConnection);
        return;
    }
    AutoConnect(entry);
}

void DialupController::AutoConnect(const QString &entry)
{
    gEntryName = entry;
    m_dialing = true;
    m_checking = true;
    // The answer comes later; the window goes on meanwhile.
    m_service.IsConnected();
}

void DialupController::abandonCheck()
{
    if (!m_checking)
        return;
    m_checking = false;
    m_dialing = false;
}

void DialupController::onConnectionChecked(bool connected, const QString &errorText)
{
    if (!m_checking)
        return;
    m_checking = false;
    if (connected) {
        m_dialing = false;
        emit ready();
        return;
    }
    // The frame size is known only once the window has been shown; place it again then.
    if (m_gadgetFrame.isValid())
        m_dialer->placeOver(m_gadgetFrame);
    if (errorText.isEmpty())
        m_dialer->dialFor(gEntryName);
    else
        m_dialer->showDialFailure(gEntryName, errorText);
    if (m_dialing && m_gadgetFrame.isValid())
        m_dialer->placeOver(m_gadgetFrame);
}

void DialupController::hangUpOnExit(qint32 autoDisconnectFetch)
{
    if (autoDisconnectFetch == 0) {
        QMetaObject::invokeMethod(this, &DialupController::exitHangUpFinished, Qt::QueuedConnection);
        return;
    }
    m_exitPending = true;
    m_dialer->cmdDisconnect_Click();
}

void DialupController::onDialFinished(bool connected)
{
    // A close that came while the dial was ending its own way gets its hang-up now.
    if (m_exitPending)
        QMetaObject::invokeMethod(m_dialer, &Dialer::cmdDisconnect_Click, Qt::QueuedConnection);
    if (!m_dialing)
        return;
    m_dialing = false;
    m_dialer->hide();
    if (connected)
        emit ready();
    else
        emit failed();
}

void DialupController::onDisconnectFinished(bool)
{
    if (m_dialing) {
        m_dialing = false;
        m_checking = false;
        m_dialer->hide();
        emit cancelled();
    }
    if (m_exitPending) {
        m_exitPending = false;
        emit exitHangUpFinished();
    }
}
