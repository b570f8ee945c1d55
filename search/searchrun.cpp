// The search run: start attempt, cancel, dial-up step, end-of-run display and the Start looks.
#include "search/searchrun.h"

#include "platform/paths.h"
#include "search/httptransfer.h"
#include "search/mirror.h"
#include "search/searchlog.h"
#include "search/searchrequest.h"
#include "search/searchtypes.h"

#include <QDir>
#include <QFile>
#include <memory>

namespace {

// The user's own server: the default city of the user's mirror list, on this machine (its port
// is the user's own).
bool isBundledServer(const RunState &state)
{
    const QByteArray own = mirrorUrlForCity(state.fPathToDog, QByteArray(defaultMirrorCity));
    return state.fServerBase.toLocal8Bit() == own && HttpTransfer::onThisMachine(own);
}

constexpr char kStartSound[] = "FGStart.wav";
constexpr char kCancelSound[] = "FGCancel.wav";
constexpr char kResultsFolder[] = "\\searches\\results";
constexpr char kAdFile[] = "\\Searches\\results\\ad.gif";
constexpr char kPageFile[] = "\\Searches\\results\\results.htm";
} // namespace

const QString SearchRun::kCannotConnectMessage = QStringLiteral("Could not connect to the search server.");
const QString SearchRun::kBundledServerDownTip
    = QStringLiteral("Start the search server: see man trawlix-server");
const QString SearchRun::kDiskFaultMessage
    = QStringLiteral("The disk is full or the folder cannot be written.");
const QString SearchRun::kRequestTooLongMessage
    = QStringLiteral("The search is too long to send. Please use fewer words.");
const QString SearchRun::kAnswerTooLargeMessage
    = QStringLiteral("The search server sent a page too large to keep.");

SearchRun::SearchRun(
    RunState &state, TransferState &transfer, HttpTransfer &http, FormReader readForm, QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_transfer(transfer)
    , m_http(http)
    , m_readForm(std::move(readForm))
{
    m_displayResults.setObjectName(QStringLiteral("displayResults"));
    m_displayResults.setSingleShot(true);
    m_displayResults.setInterval(kDisplayResultsMs);
    connect(&m_displayResults, &QTimer::timeout, this, &SearchRun::onDisplayResults);

    m_flash.setSingleShot(true);
    m_flash.setInterval(kFlashMs);
    connect(&m_flash, &QTimer::timeout, this, [this] {
        auto then = std::move(m_afterFlash);
        m_afterFlash = nullptr;
        if (then)
            then();
    });

    connect(&m_http, &HttpTransfer::completed, this, &SearchRun::onCompleted);
    connect(&m_http, &HttpTransfer::failed, this, &SearchRun::onFailed);
    connect(&m_http, &HttpTransfer::statusTip, this, [this](int tipNum) { showTip(tipNum); });
}

SearchRun::~SearchRun() = default;

bool SearchRun::startSearch()
{
    if (isBusy() || m_starting)
        return false;
    m_starting = true;
    emit backgroundWatcherPaused(true);
    emit soundRequested(QString::fromLatin1(kStartSound));

    const SearchParameters form = m_readForm ? m_readForm() : SearchParameters {};
    QString message;
    if (validateSearchInput(form, message)) {
        emit beepRequested();
        emit messageRequested(message);
        emit backgroundWatcherPaused(false);
        m_starting = false;
        emit startFinished(false);
        return false;
    }

    // The dial-up may answer at once or much later; a cancel in between retires this attempt.
    const int attempt = ++m_attempt;
    struct Answer {
        bool inCall = true;
        std::optional<bool> connected;
    };
    const auto answer = std::make_shared<Answer>();
    ensureConnection([this, self = QPointer<SearchRun>(this), attempt, form, answer](bool connected) {
        if (!self || attempt != m_attempt || !m_starting)
            return;
        if (answer->inCall)
            answer->connected = connected;
        m_starting = false;
        emit backgroundWatcherPaused(false);
        if (!connected) {
            setStartLook(StartLook::Normal);
            emit startFinished(false);
            return;
        }
        setStartLook(StartLook::CancelArt);
        emit searchStarting();
        // Whatever this search brings, or fails to bring, an older page must never stand for it.
        deleteResultsPage();
        deleteResultsPictures();
        m_transfer.gStopRequested = false;
        if (!buildAndSendRequest(form, m_state.fServerBase, m_state.fPathToDog, m_http)) {
            // A type without a request sends nothing: nothing runs, so Start is Start again.
            setStartLook(StartLook::Normal);
        }
        emit startFinished(true);
    });
    answer->inCall = false;
    return answer->connected.value_or(true);
}

void SearchRun::cancelSearch()
{
    m_flash.stop();
    m_afterFlash = nullptr;
    setStartLook(StartLook::Normal);
    if (m_starting) {
        // A dial-up still under way: its answer no longer starts anything.
        ++m_attempt;
        m_starting = false;
        emit backgroundWatcherPaused(false);
        emit startFinished(false);
    }
    if (!isBusy())
        return;
    emit soundRequested(QString::fromLatin1(kCancelSound));
    emit transientPanelsCancelRequested();
    const bool searchWasRunning = m_transfer.gSockConnected[0] || m_transfer.gSockBusy[0];
    if (m_transfer.gSockConnected[1] || m_transfer.gSockBusy[1]) {
        // Only the advertisement was coming: the results stay on display.
        m_state.fResultsValid = true;
        m_state.fResultsOnDisplay = true;
    }
    m_http.cancelAll();
    if (searchWasRunning) {
        // An incomplete page is never shown; the end-of-run step only stops the figure.
        m_state.fResultsValid = false;
        m_state.fResultsOnDisplay = false;
        m_displayResults.start();
    } else {
        // The placeholder row goes as it goes when the picture fails.
        deleteResultsPictures();
        emit adWithdrawn(platform::dataPath(m_state.fPathToDog, QString::fromLatin1(kAdFile)));
    }
}

void SearchRun::ensureConnection(std::function<void(bool)> done)
{
    const QString entry = getAutoConnectEntry();
    if (entry.trimmed().isEmpty()) {
        done(true);
        return;
    }
    qCInfo(lcSearch) << "dialling before the search";
    m_dialUp->dialUp(entry, std::move(done));
}

QString SearchRun::getAutoConnectEntry()
{
    if (!m_dialUp || !m_dialUp->useAutoConnect())
        return QString();
    return m_dialUp->connectScript();
}

void SearchRun::startClicked()
{
    if (starting())
        return;
    m_state.fResultsValid = false;
    m_state.fResultsOnDisplay = false;
    emit transientPanelsCancelRequested();
    if (isBusy())
        cancelSearch();
    else if (!startSearch())
        setStartLook(StartLook::Normal);
}

void SearchRun::flashAndStart()
{
    setStartLook(StartLook::StartDown);
    m_afterFlash = [this] {
        setStartLook(StartLook::CancelArt);
        if (!startSearch())
            setStartLook(StartLook::Normal);
    };
    m_flash.start();
}

void SearchRun::command1Click()
{
    // While busy Enter does nothing.
    if (!isBusy() && !starting())
        flashAndStart();
}

bool SearchRun::handleEscape()
{
    const auto cancel = [this] {
        cancelSearch();
        showTip(kTipSearchCancelled);
    };
    if (isBusy()) {
        setStartLook(StartLook::CancelDown);
        m_afterFlash = [this, cancel] {
            setStartLook(StartLook::Normal);
            cancel();
        };
        m_flash.start();
    } else {
        cancel();
    }
    return true;
}

bool SearchRun::handleStartKey()
{
    if (!isBusy() && !starting())
        flashAndStart();
    return true;
}

void SearchRun::onDisplayResults()
{
    m_displayResults.stop();
    emit animationEndRequested();
    if (m_state.fResultsValid) {
        showTip(kTipSearchCompleted);
        emit pageArrived(QStringLiteral("results"));
    }
    if (!isBusy())
        setStartLook(StartLook::Normal);
    emit runEnded();
}

void SearchRun::onCompleted(int socketIndex, const QString &fileName)
{
    if (socketIndex == 0) {
        m_state.fResultsValid = true;
        m_displayResults.start();
        return;
    }
    emit adArrived(fileName);
    setStartLook(StartLook::Normal);
}

void SearchRun::onFailed(int socketIndex, const QString &reason, HttpTransfer::FailureKind kind)
{
    if (socketIndex == 0) {
        // Ends like a cancel, but says why: the user is not left waiting on a dead server.
        m_http.cancelAll();
        setStartLook(StartLook::Normal);
        m_state.fResultsValid = false;
        m_state.fResultsOnDisplay = false;
        m_displayResults.start();
        emit beepRequested();
        switch (kind) {
        case HttpTransfer::FailureKind::Network:
        case HttpTransfer::FailureKind::ProxyUnreachable:
            emit messageRequested(kCannotConnectMessage);
            break;
        case HttpTransfer::FailureKind::Disk:
            emit messageRequested(kDiskFaultMessage);
            break;
        case HttpTransfer::FailureKind::RequestTooLong:
            emit messageRequested(kRequestTooLongMessage);
            break;
        case HttpTransfer::FailureKind::AnswerTooLarge:
            emit messageRequested(kAnswerTooLargeMessage);
            break;
        }
        // Nobody answers on the bundled server's own address: say how to start it, since no
        // other program will on a desktop without a service manager. A proxy that cannot be
        // reached says so in the reason, which names it.
        const bool bundledDown = kind == HttpTransfer::FailureKind::Network
            && reason.endsWith(QLatin1String("Connection refused")) && isBundledServer(m_state);
        showTip(0, bundledDown ? kBundledServerDownTip : reason);
        return;
    }
    // No advertisement: the half-written picture goes and the row is hidden.
    deleteResultsPictures();
    emit adWithdrawn(platform::dataPath(m_state.fPathToDog, QString::fromLatin1(kAdFile)));
    if (!isBusy())
        setStartLook(StartLook::Normal);
}

void SearchRun::deleteResultsPage()
{
    const QString pathToDog = m_state.fPathToDog;
    if (pathToDog.isEmpty())
        return;
    // A page that cannot be removed cannot be shown either: only a transfer that wrote a new one
    // completes.
    QFile::remove(platform::dataPath(pathToDog, QString::fromLatin1(kPageFile)));
}

void SearchRun::deleteResultsPictures()
{
    const QString pathToDog = m_state.fPathToDog;
    // Without an installation folder the pattern would point at the file system's root.
    if (pathToDog.isEmpty())
        return;
    QDir dir(platform::dataPath(pathToDog, QString::fromLatin1(kResultsFolder)));
    // Matched by hand: a name filter would start the regular expression engine for one suffix.
    for (const QString &name : dir.entryList(QDir::Files)) {
        if (name.endsWith(QLatin1String(".gif"), Qt::CaseInsensitive))
            QFile::remove(dir.filePath(name));
    }
}
