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
    if (entry.trimmed().isEmpty() || AutoConnect(entry) == 1) {
        QMetaObject::invokeMethod(this, &DialupController::ready, Qt::QueuedConnection);
        return;
    }
}

int DialupController::AutoConnect(const QString &entry)
{
    gEntryName = entry;
    if (m_service.IsConnected())
        return 1;
    m_dialing = true;
    // The frame size is known only once the window has been shown; place it again then.
    if (m_gadgetFrame.isValid())
        m_dialer->placeOver(m_gadgetFrame);
    m_dialer->dialFor(gEntryName);
    if (m_dialing && m_gadgetFrame.isValid())
        m_dialer->placeOver(m_gadgetFrame);
    return 0;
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
        m_dialer->hide();
        emit cancelled();
    }
    if (m_exitPending) {
        m_exitPending = false;
        emit exitHangUpFinished();
    }
}
