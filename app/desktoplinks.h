// Connects the gadget to the desktop around it: the drag strip, the dial-up manager (the line a
// search opens first and hangs up at exit) and the peer channel through which another program of
// the suite switches the search type.
#pragma once

#include "app/peercommand.h"
#include "app/searchgadget.h"
#include "search/searchrun.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class DialupController;
class DialupService;
class QLabel;

class DesktopLinks final : public QObject, public SearchDialUp, public ExitHangUp
{
    Q_OBJECT
public:
    // service: the connection manager; the real one on the system bus when null.
    explicit DesktopLinks(SearchGadget &gadget, DialupService *service = nullptr, QObject *parent = nullptr);
    ~DesktopLinks() override;

    DialupController &dialup() { return *m_dialup; }
    // The connection manager the dial-up runs on; the settings window lists its connections.
    DialupService &dialupService() { return *m_service; }
    QLabel *dragStrip() const { return m_image2; }

    // The one-line message another program sends over the instance socket: "peer:" + word.
    static std::optional<QString> peerWordFrom(const QByteArray &line);

    // The dial-up line of a search: the dialer comes up over the gadget when it must dial.
    bool useAutoConnect() override;
    QString connectScript() override;
    void dialUp(const QString &entry, std::function<void(bool connected)> done) override;
    // Hangs up without blocking; done runs once the line is down.
    void hangUpOnExit(std::function<void()> done) override;

public slots:
    // A line from the instance socket; a peer word goes on as peerWordReceived, a search line as
    // peerSearchReceived, the settings line as settingsRequested.
    void handlePeerLine(const QByteArray &line);
    // A start attempt has ended. One that ended while NetworkManager was still being asked (the
    // search was cancelled) must not bring up the dialer when the answer comes.
    void startAttemptEnded();

signals:
    void peerWordReceived(const QString &word);
    void peerSearchReceived(const SearchParameters &search);
    // A later start asked for the settings window.
    void settingsRequested();

private:
    SearchGadget &m_gadget;
    DialupService *m_service = nullptr;
    DialupController *m_dialup = nullptr;
    QLabel *m_image2 = nullptr;
    std::function<void()> m_abandonDial; // set while a dial-up request waits for its answer
};
