// The connection functions behind the dialer: open, watch and close a connection by entry name.
// An interface, so that the window and tests can run on a fake.
#pragma once

#include "dialup/dialstatus.h"

#include <QObject>
#include <QString>
#include <QStringList>

// A handle names one opened connection; an empty handle is "no connection".
// Every function returns at once and answers through a signal, never before the call has
// returned: a connection manager that is slow or silent must not hold up the window.
class DialupService : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~DialupService() override = default;

    // Asks whether at least one connection is up; the loopback connection does not count.
    // Ends with connectionChecked().
    virtual void IsConnected() = 0;

    // Starts opening the connection named entry (blanks trimmed). Ends with dialed() or, with
    // the reason, dialFailed().
    virtual void DialEntry(const QString &entry) = 0;

    // Asks where the connection stands now. Ends with dialStatus(); a query that fails counts
    // as disconnected.
    virtual void GetDialStatus(const QString &handle) = 0;

    // Starts closing the connection and waits until it is gone. Ends with hungUp() or
    // hangUpFailed(); an empty handle or one already gone is hung up at once.
    virtual void HangUpConnection(const QString &handle) = 0;

    // Asks for the names of the entries that can be dialed, never anything else of them. Ends
    // with entriesListed(); a service that keeps no list answers with none.
    virtual void ListEntries()
    {
        QMetaObject::invokeMethod(
            this, [this] { emit entriesListed({}, QString()); }, Qt::QueuedConnection);
    }

signals:
    // The answer to IsConnected(). errorText is set when the connection manager could not be
    // asked at all (then connected is false): a dial would fail for the same reason.
    void connectionChecked(bool connected, const QString &errorText);
    void dialed(const QString &entry, const QString &handle);
    void dialFailed(const QString &entry, const QString &errorText);
    // The answer to GetDialStatus().
    void dialStatus(const QString &handle, const dialup::DialStatus &status);
    // Something about the connection changed: ask GetDialStatus again.
    void statusChanged(const QString &handle);
    void hungUp(const QString &handle);
    void hangUpFailed(const QString &handle, const QString &errorText);
    // The answer to ListEntries(): the names in the manager's order, or the reason there are none.
    void entriesListed(const QStringList &entries, const QString &errorText);
};
