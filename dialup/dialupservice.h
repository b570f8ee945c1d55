// The connection functions behind the dialer: open, watch and close a connection by entry name.
// An interface, so that the window and tests can run on a fake.
#pragma once

#include "dialup/dialstatus.h"

#include <QObject>
#include <QString>

// A handle names one opened connection; an empty handle is "no connection".
class DialupService : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~DialupService() override = default;

    // True when at least one connection is up; the loopback connection does not count.
    virtual bool IsConnected() = 0;

    // Starts opening the connection named entry (blanks trimmed). Ends with dialed() or, with
    // the reason, dialFailed(); never before the call has returned.
    virtual void DialEntry(const QString &entry) = 0;

    // Where the connection stands now. A query that fails counts as disconnected.
    virtual dialup::DialStatus GetDialStatus(const QString &handle) = 0;

    // Starts closing the connection and waits, without blocking, until it is gone. Ends with
    // hungUp() or hangUpFailed(); an empty handle or one already gone is hung up at once.
    virtual void HangUpConnection(const QString &handle) = 0;

signals:
    void dialed(const QString &entry, const QString &handle);
    void dialFailed(const QString &entry, const QString &errorText);
    // Something about the connection changed: ask GetDialStatus again.
    void statusChanged(const QString &handle);
    void hungUp(const QString &handle);
    void hangUpFailed(const QString &handle, const QString &errorText);
};
