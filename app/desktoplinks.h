// Connects the gadget to the desktop around it: the drag strip, the dial-up manager and the
// peer channel through which another program of the suite switches the search type.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class DialupController;
class DialupService;
class GadgetAssembly;
class QLabel;
class SearchGadget;

class DesktopLinks final : public QObject
{
    Q_OBJECT
public:
    // service: the connection manager; the real one on the system bus when null.
    DesktopLinks(SearchGadget &gadget, GadgetAssembly &assembly, DialupService *service = nullptr,
                 QObject *parent = nullptr);
    ~DesktopLinks() override;

    DialupController &dialup() { return *m_dialup; }
    QLabel *dragStrip() const { return m_image2; }

    // The one-line message another program sends over the instance socket: "peer:" + word.
    static std::optional<QString> peerWordFrom(const QByteArray &line);
    // Applies a peer line; returns whether it selected a type.
    bool handlePeerLine(const QByteArray &line);

private:
    SearchGadget &m_gadget;
    GadgetAssembly &m_assembly;
    DialupService *m_service = nullptr;
    DialupController *m_dialup = nullptr;
    QLabel *m_image2 = nullptr;
};
