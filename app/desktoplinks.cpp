// Drag strip, dial-up manager and peer channel, wired into the gadget.
#include "app/desktoplinks.h"

#include "app/gadgetassembly.h"
#include "app/searchgadget.h"
#include "dialup/dialupcontroller.h"
#include "dialup/networkmanagerdialup.h"
#include "search/searchrun.h"
#include "ui/drag/windowdragger.h"
#include "ui/form/searchform.h"
#include "ui/twips.h"

#include <QDBusConnection>
#include <QLabel>
#include <QMessageBox>

namespace {
constexpr char kPeerPrefix[] = "peer:";
}

DesktopLinks::DesktopLinks(SearchGadget &gadget, GadgetAssembly &assembly, DialupService *service, QObject *parent)
    : QObject(parent)
    , m_gadget(gadget)
    , m_assembly(assembly)
    , m_service(service)
{
    if (!m_service)
        m_service = new NetworkManagerDialup(QDBusConnection::systemBus(), this);

    // Dial-up errors are message boxes over the gadget; the dialer beeps before each.
    auto notifier = [this](const QString &title, const QString &text) {
        QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Ok, &m_gadget);
        box.exec();
    };
    const int tpp = gadget.state().twipsPerPixel;
    m_dialup = new DialupController(*m_service, notifier, &m_gadget, tpp, this);

    assembly.later().dialUp = [this](const QString &entry, std::function<void(bool)> done) {
        auto finish = std::make_shared<std::function<void(bool)>>(std::move(done));
        auto conns = std::make_shared<QList<QMetaObject::Connection>>();
        auto answer = [finish, conns](bool connected) {
            for (const auto &c : *conns)
                QObject::disconnect(c);
            if (*finish)
                (*finish)(connected);
        };
        conns->append(connect(m_dialup, &DialupController::ready, this, [answer] { answer(true); }));
        conns->append(connect(m_dialup, &DialupController::failed, this, [answer] { answer(false); }));
        conns->append(connect(m_dialup, &DialupController::cancelled, this, [answer] { answer(false); }));
        // Escape while NetworkManager is still being asked: the search is off, so the answer
        // must not bring up the dialer for it.
        conns->append(connect(&m_assembly.run(), &SearchRun::startFinished, this, [this, answer] {
            m_dialup->abandonCheck();
            answer(false);
        }));
        m_dialup->placeDialer(m_gadget.frameGeometry());
        m_dialup->ensureConnection(1, entry);
    };
    gadget.hooks().hangUpAsync = [this](std::function<void()> done) {
        auto conn = std::make_shared<QMetaObject::Connection>();
        *conn = connect(m_dialup, &DialupController::exitHangUpFinished, this, [conn, done] {
            QObject::disconnect(*conn);
            done();
        });
        m_dialup->hangUpOnExit(1);
    };

    // The strip along the top edge drags the gadget; the dialer follows it.
    m_image2 = new QLabel(&gadget);
    m_image2->setObjectName(QStringLiteral("Image2"));
    m_image2->setGeometry(0, 0, twips::toPixels(8145, tpp), twips::toPixels(495, tpp));
    m_image2->setAttribute(Qt::WA_TranslucentBackground);
    m_image2->lower();
    new drag::WindowDragger(m_image2, [this] { m_dialup->placeDialer(m_gadget.frameGeometry()); });

    connect(&gadget, &SearchGadget::peerMessage, this, [this](const QByteArray &line) { handlePeerLine(line); });
}

DesktopLinks::~DesktopLinks() = default;

std::optional<QString> DesktopLinks::peerWordFrom(const QByteArray &line)
{
    QByteArray text = line;
    while (text.endsWith('\n') || text.endsWith('\r'))
        text.chop(1);
    if (!text.startsWith(kPeerPrefix))
        return std::nullopt;
    return QString::fromUtf8(text.mid(int(sizeof(kPeerPrefix)) - 1));
}

bool DesktopLinks::handlePeerLine(const QByteArray &line)
{
    const std::optional<QString> word = peerWordFrom(line);
    if (!word)
        return false;
    return m_assembly.form().handlePeerWord(*word);
}
