// The settings window's trial search: its own transfer, its own file, the page read as the grid
// would read it.
#include "search/servercheck.h"

#include "results/resultspage.h"
#include "search/searchparameters.h"
#include "search/searchtype.h"
#include "search/searchtypes.h"

#include <QFile>

namespace {

// Fifteen seconds, used for both the connect timeout and the idle timeout.
constexpr int kCheckTimeoutMs = 15'000;

// The page's header ends with a line "<HR>": without one the answer is some other document.
bool hasHeaderEnd(const QByteArray &page)
{
    // Each line is trimmed, which also drops a '\r', and compared case-insensitively, so " <hr>\r"
    // counts as the header end.
    for (QByteArray line : page.split('\n')) {
        if (line.trimmed().compare("<HR>", Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

ServerCheck::ServerCheck(QObject *parent)
    : QObject(parent)
{
    // The lambda returns m_proxy whenever it is called, not a copy taken here, so the proxy that
    // start() stores is the one it returns afterwards.
    m_http = new HttpTransfer(
        m_state, [this] { return m_proxy; }, this);
    setTimeout(kCheckTimeoutMs);
    connect(m_http, &HttpTransfer::completed, this, &ServerCheck::onCompleted);
    connect(m_http, &HttpTransfer::failed, this, &ServerCheck::onFailed);
}

ServerCheck::~ServerCheck() = default;

void ServerCheck::setTimeout(int ms)
{
    m_http->setConnectTimeout(ms);
    m_http->setIdleTimeout(ms);
}

void ServerCheck::cancel()
{
    m_running = false;
    m_http->cancelAll();
}

void ServerCheck::start(const QString &serverBase, const ProxyConfig &proxy)
{
    // Drops any check still running, so its late completion or failure is ignored because
    // m_running is reset.
    cancel();
    m_proxy = proxy;
    SearchParameters form;
    form.type = SearchType::Web;
    form.setText(SearchText::Word, trialWord());
    const std::optional<QByteArray> url = searchRequestUrl(form, serverBase);
    if (!url || !m_dir.isValid()) {
        // Queued so that finished() reaches receivers only after start() has returned, as the
        // header promises, even when no request is made.
        QMetaObject::invokeMethod(
            this, [this] { emit finished(Outcome::NoAnswer, QStringLiteral("no request could be made")); },
            Qt::QueuedConnection);
        return;
    }
    m_running = true;
    // TransferState starts with gStopRequested set to true, which means no transfer may proceed,
    // so it is cleared before starting.
    m_state.gStopRequested = false;
    // Removes the file left by an earlier check before the new transfer writes to the same path.
    QFile::remove(m_dir.filePath(QStringLiteral("check.htm")));
    m_http->startTransfer(*url, m_dir.filePath(QStringLiteral("check.htm")), 0, 0);
}

void ServerCheck::onCompleted(int socketIndex, const QString &fileName)
{
    // Only transfer 0 belongs to the check, and signals that arrive after cancel() or after the
    // outcome is known are ignored.
    if (socketIndex != 0 || !m_running)
        return;
    m_running = false;
    QFile file(fileName);
    // A file that cannot be opened gives an empty page. That page has no "<HR>" line, so it ends
    // as NotAResultsPage.
    const QByteArray page = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    const ResultsPage parsed = parseResultsPage(page, PageKind::CurrentSearch, false);
    // The format is checked first, so an error status counts only on a page that really has the
    // results format.
    if (!hasHeaderEnd(page) || parsed.status == PageStatus::Failed) {
        emit finished(Outcome::NotAResultsPage, QString());
        return;
    }
    if (parsed.status == PageStatus::Error || parsed.status == PageStatus::Unreachable) {
        emit finished(Outcome::ServerMessage, pageText(parsed.message));
        return;
    }
    emit finished(Outcome::ResultsPage, QString());
}

void ServerCheck::onFailed(int socketIndex, const QString &reason, HttpTransfer::FailureKind kind)
{
    if (socketIndex != 0 || !m_running)
        return;
    m_running = false;
    emit finished(
        kind == HttpTransfer::FailureKind::ProxyUnreachable ? Outcome::ProxyNoAnswer : Outcome::NoAnswer,
        reason);
}

QString ServerCheck::describe(Outcome outcome, const QString &detail)
{
    switch (outcome) {
    case Outcome::ResultsPage:
        return QStringLiteral("A results page came back.");
    case Outcome::ServerMessage:
        return QStringLiteral("A results page came back with the server's message: %1").arg(detail);
    case Outcome::NotAResultsPage:
        return QStringLiteral("An answer came back, but it is not a results page.");
    case Outcome::NoAnswer:
    // Both failures share one sentence, with the failure reason as detail.
    case Outcome::ProxyNoAnswer:
        break;
    }
    return QStringLiteral("No results page came back: %1").arg(detail);
}
