// Drag strip, dial-up manager and peer channel of the gadget.
#include "app/desktoplinks.h"

#include "dialup/dialupcontroller.h"
#include "dialup/networkmanagerdialup.h"
#include "ui/drag/windowdragger.h"
#include "ui/twips.h"

#include <QDBusConnection>
#include <QLabel>
#include <QMessageBox>
#include <memory>
#include <utility>

namespace {
// The prefix is matched as bytes and is case-sensitive. sizeof counts the terminating NUL, so the
// word starts at sizeof(kPeerPrefix) - 1, which is 5 bytes in.
constexpr char kPeerPrefix[] = "peer:";
}

// The controller gets the service, the message-box notifier, the gadget and the scale. The strip's
// size is worked out once here, from the twips per pixel read at construction.
DesktopLinks::DesktopLinks(SearchGadget &gadget, DialupService *service, QObject *parent)
    : QObject(parent)
    , m_gadget(gadget)
    , m_service(service)
{
    // A service made here is parented to this object and dies with it. A service passed in gets no
    // parent here.
    if (!m_service)
        m_service = new NetworkManagerDialup([] { return QDBusConnection::systemBus(); }, this);

    // Dial-up errors are message boxes over the gadget; the dialer beeps before each.
    auto notifier = [this](const QString &title, const QString &text) {
        // exec() runs a local event loop, so the notifier returns only after the user has closed
        // the box.
        QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Ok, &m_gadget);
        box.exec();
    };
    const int tpp = gadget.state().twipsPerPixel;
    m_dialup = new DialupController(*m_service, notifier, &m_gadget, tpp, this);

    // The strip along the top edge drags the gadget; the dialer follows it.
    m_image2 = new QLabel(&gadget);
    m_image2->setObjectName(QStringLiteral("Image2"));
    m_image2->setGeometry(0, 0, twips::toPixels(8145, tpp), twips::toPixels(495, tpp));
    m_image2->setAttribute(Qt::WA_TranslucentBackground);
    // The strip goes to the bottom of the gadget's child stack, so controls that overlap the top
    // edge still get their clicks.
    m_image2->lower();
    new drag::WindowDragger(m_image2, [this] { m_dialup->placeDialer(m_gadget.frameGeometry()); });
}

DesktopLinks::~DesktopLinks() = default;

bool DesktopLinks::useAutoConnect()
{
    return m_gadget.settings().useAutoConnect();
}

QString DesktopLinks::connectScript()
{
    return m_gadget.settings().connectScript();
}

// done sits in a shared_ptr so that the three connection lambdas and m_abandonDial all hold one
// callback. The first of ready, failed, cancelled or an abandon answers, and that answer cuts the
// other routes.
void DesktopLinks::dialUp(const QString &entry, std::function<void(bool connected)> done)
{
    auto finish = std::make_shared<std::function<void(bool)>>(std::move(done));
    auto conns = std::make_shared<QList<QMetaObject::Connection>>();
    auto answer = [this, finish, conns](bool connected) {
        // Every connection is dropped before done runs, so a later outcome of the controller,
        // meant for another request, cannot reach this done a second time.
        for (const auto &c : std::as_const(*conns))
            QObject::disconnect(c);
        // Cleared so that a startAttemptEnded arriving after the answer finds nothing to abandon.
        m_abandonDial = nullptr;
        // An empty done is allowed and is simply not called.
        if (*finish)
            (*finish)(connected);
    };
    conns->append(connect(m_dialup, &DialupController::ready, this, [answer] { answer(true); }));
    conns->append(connect(m_dialup, &DialupController::failed, this, [answer] { answer(false); }));
    conns->append(connect(m_dialup, &DialupController::cancelled, this, [answer] { answer(false); }));
    // Abandoning stops the controller's pending check and then answers "not connected" through the
    // same path as a failure.
    m_abandonDial = [this, answer] {
        m_dialup->abandonCheck();
        answer(false);
    };
    // The dialer is placed before the request goes out, so if it must appear it does so over the
    // gadget's current position.
    m_dialup->placeDialer(m_gadget.frameGeometry());
    m_dialup->ensureConnection(1, entry);
}

void DesktopLinks::startAttemptEnded()
{
    // Taken out first: answering clears the member while it runs.
    if (const std::function<void()> abandon = std::exchange(m_abandonDial, nullptr))
        abandon();
}

// conn is shared so that the lambda can disconnect itself. done therefore runs on the first
// exitHangUpFinished only.
void DesktopLinks::hangUpOnExit(std::function<void()> done)
{
    auto conn = std::make_shared<QMetaObject::Connection>();
    *conn = connect(m_dialup, &DialupController::exitHangUpFinished, this, [conn, done] {
        QObject::disconnect(*conn);
        done();
    });
    m_dialup->hangUpOnExit(1);
}

// Any run of trailing CR and LF is cut first. For example, "peer:news\r\n" becomes "peer:news",
// and mid(5) gives "news". A bare "peer:" yields an empty string, not nullopt. The rest of the
// line is decoded as UTF-8.
std::optional<QString> DesktopLinks::peerWordFrom(const QByteArray &line)
{
    QByteArray text = line;
    while (text.endsWith('\n') || text.endsWith('\r'))
        text.chop(1);
    if (!text.startsWith(kPeerPrefix))
        return std::nullopt;
    return QString::fromUtf8(text.mid(int(sizeof(kPeerPrefix)) - 1));
}

// The checks are tried in order: the settings line, then a peer word, then a search. The trimmed
// copy is used only for the settings comparison, and both parsers get the raw line. A line that
// matches none of them is dropped without a signal.
void DesktopLinks::handlePeerLine(const QByteArray &line)
{
    QByteArray text = line;
    while (text.endsWith('\n') || text.endsWith('\r'))
        text.chop(1);
    if (text == kSettingsPeerLine)
        emit settingsRequested();
    else if (const std::optional<QString> word = peerWordFrom(line))
        emit peerWordReceived(*word);
    else if (const std::optional<SearchParameters> search = peerSearchFrom(line))
        emit peerSearchReceived(*search);
}
