// The search run: start attempt, cancel, dial-up step, end-of-run display and the Start looks.
#include "search/searchrun.h"

#include "platform/paths.h"
#include "search/httptransfer.h"
#include "search/searchlog.h"
#include "search/searchrequest.h"
#include "search/searchtypes.h"

#include <QDir>
#include <QFile>
#include <memory>

namespace {
constexpr char kStartSound[] = "FGStart.wav";
constexpr char kCancelSound[] = "FGCancel.wav";
constexpr char kResultsFolder[] = "\\searches\\results";
constexpr char kAdFile[] = "\\Searches\\results\\ad.gif";
constexpr char kPageFile[] = "\\Searches\\results\\results.htm";
} // namespace

const QString SearchRun::kCannotConnectMessage = QStringLiteral("Could not connect to the search server.");
const QString SearchRun::kDiskFaultMessage
    = QStringLiteral("The disk is full or the folder cannot be written.");
const QString SearchRun::kRequestTooLongMessage
    = QStringLiteral("The search is too long to send. Please use fewer words.");
const QString SearchRun::kAnswerTooLargeMessage
    = QStringLiteral("The search server sent a page too large to keep.");

SearchRun::SearchRun(SearchRunHost &host, TransferState &transfer, HttpTransfer &http, QObject *parent)
    : QObject(parent), m_host(host), m_transfer(transfer), m_http(http)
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
    connect(&m_http, &HttpTransfer::statusTip, this, [this](int tipNum) { m_host.ShowTip(tipNum); });
}

SearchRun::~SearchRun() = default;

bool SearchRun::startSearch()
{
    if (isBusy() || m_starting)
        return false;
    m_starting = true;
    m_host.suspendBackgroundWatcher();
    m_host.playGadgetSound(QString::fromLatin1(kStartSound));

    const SearchFormState form = m_host.searchFormState();
    QString message;
    if (validateSearchInput(form, message)) {
        m_host.beep();
        m_host.showMessage(message);
        m_host.resumeBackgroundWatcher();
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
        m_host.resumeBackgroundWatcher();
        if (!connected) {
            m_host.setStartLook(SearchRunHost::StartLook::Normal);
            emit startFinished(false);
            return;
        }
        m_host.setStartLook(SearchRunHost::StartLook::CancelArt);
        m_host.raiseWindow();
        m_host.clearForNewSearch();
        // Whatever this search brings, or fails to bring, an older page must never stand for it.
        deleteResultsPage();
        deleteResultsPictures();
        m_transfer.gStopRequested = false;
        if (!buildAndSendRequest(form, m_host.fServerBase(), m_host.fPathToDog(), m_http)) {
            // A type without a request sends nothing: nothing runs, so Start is Start again.
            m_host.setStartLook(SearchRunHost::StartLook::Normal);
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
    m_host.setStartLook(SearchRunHost::StartLook::Normal);
    if (m_starting) {
        // A dial-up still under way: its answer no longer starts anything.
        ++m_attempt;
        m_starting = false;
        m_host.resumeBackgroundWatcher();
        emit startFinished(false);
    }
    if (!isBusy())
        return;
    m_host.playGadgetSound(QString::fromLatin1(kCancelSound));
    m_host.cancelTransientPanels();
    const bool searchWasRunning = m_transfer.gSockConnected[0] || m_transfer.gSockBusy[0];
    if (m_transfer.gSockConnected[1] || m_transfer.gSockBusy[1]) {
        // Only the advertisement was coming: the results stay on display.
        m_host.setResultsValid(true);
        m_host.setResultsOnDisplay(true);
    }
    m_http.cancelAll();
    if (searchWasRunning) {
        // An incomplete page is never shown; the end-of-run step only stops the figure.
        m_host.setResultsValid(false);
        m_host.setResultsOnDisplay(false);
        m_displayResults.start();
    } else {
        // The placeholder row goes as it goes when the picture fails.
        deleteResultsPictures();
        m_host.DisplayAd(platform::dataPath(m_host.fPathToDog(), QString::fromLatin1(kAdFile)));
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
    m_host.dialUp(entry, std::move(done));
}

QString SearchRun::getAutoConnectEntry()
{
    if (!m_host.useAutoConnect())
        return QString();
    return m_host.connectScript();
}

void SearchRun::startClicked()
{
    if (starting())
        return;
    m_host.setResultsValid(false);
    m_host.setResultsOnDisplay(false);
    m_host.cancelTransientPanels();
    if (isBusy())
        cancelSearch();
    else if (!startSearch())
        m_host.setStartLook(SearchRunHost::StartLook::Normal);
}

void SearchRun::flashAndStart()
{
    m_host.setStartLook(SearchRunHost::StartLook::StartDown);
    m_afterFlash = [this] {
        m_host.setStartLook(SearchRunHost::StartLook::CancelArt);
        if (!startSearch())
            m_host.setStartLook(SearchRunHost::StartLook::Normal);
    };
    m_flash.start();
}

void SearchRun::command1Click()
{
    if (m_host.savedSearchEnter())
        return;
    // While busy Enter does nothing.
    if (!isBusy() && !starting())
        flashAndStart();
}

bool SearchRun::handleEscape()
{
    const SearchRunHost::EscapeOutcome outcome = m_host.savedSearchEscape();
    if (outcome.handled)
        return outcome.consumed;
    const auto cancel = [this] {
        cancelSearch();
        m_host.ShowTip(kTipSearchCancelled);
    };
    if (isBusy()) {
        m_host.setStartLook(SearchRunHost::StartLook::CancelDown);
        m_afterFlash = [this, cancel] {
            m_host.setStartLook(SearchRunHost::StartLook::Normal);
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
    m_host.endAnimation();
    if (m_host.fResultsValid()) {
        m_host.ShowTip(kTipSearchCompleted);
        m_host.loadResultsPage(QStringLiteral("results"));
    }
    if (!isBusy())
        m_host.setStartLook(SearchRunHost::StartLook::Normal);
    emit runEnded();
}

void SearchRun::onCompleted(int socketIndex, const QString &fileName)
{
    if (socketIndex == 0) {
        m_host.setResultsValid(true);
        m_displayResults.start();
        return;
    }
    const bool shown = m_host.DisplayAd(fileName);
    m_host.setStartLook(SearchRunHost::StartLook::Normal);
    // Bytes that are no picture are not an advertisement retrieved.
    if (shown)
        m_host.ShowTip(kTipAdRetrieved);
}

void SearchRun::onFailed(int socketIndex, const QString &reason, HttpTransfer::FailureKind kind)
{
    if (socketIndex == 0) {
        // Ends like a cancel, but says why: the user is not left waiting on a dead server.
        m_http.cancelAll();
        m_host.setStartLook(SearchRunHost::StartLook::Normal);
        m_host.setResultsValid(false);
        m_host.setResultsOnDisplay(false);
        m_displayResults.start();
        m_host.beep();
        switch (kind) {
        case HttpTransfer::FailureKind::Network:
            m_host.showMessage(kCannotConnectMessage);
            break;
        case HttpTransfer::FailureKind::Disk:
            m_host.showMessage(kDiskFaultMessage);
            break;
        case HttpTransfer::FailureKind::RequestTooLong:
            m_host.showMessage(kRequestTooLongMessage);
            break;
        case HttpTransfer::FailureKind::AnswerTooLarge:
            m_host.showMessage(kAnswerTooLargeMessage);
            break;
        }
        m_host.ShowTip(0, reason);
        return;
    }
    // No advertisement: the half-written picture goes and the row is hidden.
    deleteResultsPictures();
    m_host.DisplayAd(platform::dataPath(m_host.fPathToDog(), QString::fromLatin1(kAdFile)));
    if (!isBusy())
        m_host.setStartLook(SearchRunHost::StartLook::Normal);
}

void SearchRun::deleteResultsPage()
{
    const QString pathToDog = m_host.fPathToDog();
    if (pathToDog.isEmpty())
        return;
    // A page that cannot be removed cannot be shown either: only a transfer that wrote a new one
    // completes.
    QFile::remove(platform::dataPath(pathToDog, QString::fromLatin1(kPageFile)));
}

void SearchRun::deleteResultsPictures()
{
    const QString pathToDog = m_host.fPathToDog();
    // Without an installation folder the pattern would point at the file system's root.
    if (pathToDog.isEmpty())
        return;
    QDir dir(platform::dataPath(pathToDog, QString::fromLatin1(kResultsFolder)));
    const QStringList gifs = dir.entryList({QStringLiteral("*.gif")}, QDir::Files);
    for (const QString &name : gifs)
        QFile::remove(dir.filePath(name));
}
