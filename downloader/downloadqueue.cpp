// The list of items handed over and their fetches: at most N at once, in list order, each item
// waiting, downloading, done, failed, cancelled or refused.
#include "downloader/downloadqueue.h"

#include "downloader/commandline.h"
#include "downloader/pagefetch.h"
#include "downloader/wgetcommand.h"

namespace downloader {

// Binary units with one decimal above plain bytes: 1023 gives "1023 bytes", 1536 gives "1.5 KB", 3
// * 1024 * 1024 gives "3.0 MB".
QString byteText(qint64 bytes)
{
    if (bytes < 1024)
        return QStringLiteral("%1 bytes").arg(bytes);
    if (bytes < 1024 * 1024)
        return QStringLiteral("%1 KB").arg(double(bytes) / 1024, 0, 'f', 1);
    if (bytes < qint64(1024) * 1024 * 1024)
        return QStringLiteral("%1 MB").arg(double(bytes) / (1024 * 1024), 0, 'f', 1);
    return QStringLiteral("%1 GB").arg(double(bytes) / (1024 * 1024 * 1024), 0, 'f', 1);
}

QString DownloadItem::stateText() const
{
    switch (state) {
    case DownloadState::Waiting:
        return QStringLiteral("waiting");
    case DownloadState::Downloading: {
        // Before the log reports any bytes the row just says "downloading".
        if (bytes <= 0)
            return QStringLiteral("downloading");
        QString text = QStringLiteral("downloading ") + byteText(bytes);
        // A rate is added only when it is known: 12595 bytes at 3482 per second gives "downloading
        // 12.3 KB at 3.4 KB/s".
        if (bytesPerSecond > 0)
            text += QStringLiteral(" at ") + byteText(bytesPerSecond) + QStringLiteral("/s");
        return text;
    }
    case DownloadState::Done:
        return QStringLiteral("done");
    case DownloadState::Failed:
        // The reason is appended as it stands; an empty one leaves "failed: ".
        return QStringLiteral("failed: ") + reason;
    case DownloadState::Cancelled:
        return QStringLiteral("cancelled");
    case DownloadState::Refused:
        return QStringLiteral("refused: ") + reason;
    }
    // Reached only for a value outside the enum.
    return {};
}

int DownloadItem::progress() const
{
    switch (state) {
    case DownloadState::Done:
        return 100;
    case DownloadState::Downloading:
        // An unknown percent of -1 counts as 0.
        return qMax(percent, 0);
    default:
        // Failed and cancelled items also give 0 here; overallProgress counts them as 100 by
        // itself.
        return 0;
    }
}

DownloadQueue::DownloadQueue(const Settings &settings, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
{ }

// Deleting a running fetch kills its wget first; a QPointer whose fetch has ended is null, and
// deleting null does nothing.
DownloadQueue::~DownloadQueue()
{
    // The fetches still running end first; then nothing is left for a retry.
    for (const QPointer<PageFetch> &fetch : std::as_const(m_fetches))
        delete fetch.data();
    // Only failed items keep a work folder, and an empty name returns at once, so this removes
    // exactly the partial files kept for retries.
    for (const DownloadItem &item : std::as_const(m_items))
        PageFetch::discardWorkFolder(m_settings.downloadFolder, item.workFolder);
}

void DownloadQueue::setState(int index, DownloadState state)
{
    // m_listed counts, for each address, the rows that are waiting or downloading; refused rows
    // have an empty URL and never enter it.
    DownloadItem &item = m_items[index];
    const auto active
        = [](DownloadState s) { return s == DownloadState::Waiting || s == DownloadState::Downloading; };
    // When the last active row of an address ends, its entry goes, so a later hand-off can list
    // that address again.
    if (active(item.state) && !active(state) && !item.url.isEmpty()) {
        if (--m_listed[item.url] <= 0)
            m_listed.remove(item.url);
    } else if (!active(item.state) && active(state) && !item.url.isEmpty()) {
        // A failed row put back to wait counts again, so the same address handed over meanwhile is
        // not listed twice.
        ++m_listed[item.url];
    }
    // The counts move from the old state to the new; setting a row to its own state leaves them as
    // they were.
    --m_counts[int(item.state)];
    ++m_counts[int(state)];
    item.state = state;
    // A row put back to wait may lie before the scan start, so m_firstWaiting drops to it and
    // startWaiting finds it.
    if (state == DownloadState::Waiting)
        m_firstWaiting = qMin(m_firstWaiting, index);
}

void DownloadQueue::setMaxParallel(int n)
{
    // An out-of-range value falls back to the default rather than being clamped.
    m_maxParallel = (n >= 1 && n <= kMaxParallel) ? n : kDefaultParallel;
    // A raised limit starts more items at once; a lowered one stops nothing that runs and only
    // holds back new starts.
    startWaiting();
}

int DownloadQueue::addEntries(const QList<CacheSiteEntry> &entries)
{
    // The first new row's index is both the start of the itemsAdded range and the basis for how
    // many were added.
    const int first = int(m_items.size());
    m_items.reserve(m_items.size() + entries.size());
    // m_fetches keeps one slot per item, so it grows alongside m_items.
    m_fetches.reserve(m_items.capacity());
    for (const CacheSiteEntry &entry : entries) {
        DownloadItem item;
        if (entry.accepted()) {
            // An address already active is skipped without a row; because of the insert below,
            // this also drops a second copy within the same hand-off.
            if (m_listed.contains(entry.url))
                continue;
            item.url = entry.url;
            item.address = entry.url.toDisplayString(QUrl::RemovePassword);
            item.state = DownloadState::Waiting;
            // A new row enters m_listed directly rather than through setState, which expects a row
            // already in the list; its count is raised by hand just below.
            m_listed.insert(entry.url, 1);
        } else {
            // A refused entry keeps its own text as its address, and its URL stays empty.
            item.address = entry.text;
            item.state = DownloadState::Refused;
            item.reason = entry.refusal;
        }
        ++m_counts[int(item.state)];
        m_items.append(item);
        m_fetches.append(nullptr);
    }
    const int added = int(m_items.size()) - first;
    // One itemsAdded for the whole range, sent before startWaiting, so the model knows the rows
    // before any itemChanged for them arrives.
    if (added > 0)
        emit itemsAdded(first, int(m_items.size()) - 1);
    startWaiting();
    emit progressChanged();
    // A hand-off of only refused rows leaves nothing active, so allFinished follows at once; a
    // hand-off that added nothing sends no allFinished.
    if (added > 0 && isIdle())
        emit allFinished();
    return added;
}

int DownloadQueue::runningCount() const
{
    return count(DownloadState::Downloading);
}

bool DownloadQueue::isIdle() const
{
    return count(DownloadState::Waiting) == 0 && count(DownloadState::Downloading) == 0;
}

int DownloadQueue::count(DownloadState state) const
{
    return m_counts[int(state)];
}

void DownloadQueue::startWaiting()
{
    // With at most 2 running, none yet and rows 0 to 4 waiting, rows 0 and 1 start and the scan
    // stops at row 2, which becomes m_firstWaiting.
    int i = m_firstWaiting;
    for (; i < m_items.size() && runningCount() < m_maxParallel; ++i) {
        if (m_items.at(i).state == DownloadState::Waiting)
            startItem(i);
    }
    // Every item before i has started or ended; one put back to wait lowers this again.
    while (i < m_items.size() && m_items.at(i).state != DownloadState::Waiting)
        ++i;
    // Rows that were appended or put back to wait lower this again, through setState.
    m_firstWaiting = i;
}

void DownloadQueue::startItem(int index)
{
    DownloadItem &item = m_items[index];
    PageFetch::Setup setup;
    setup.program = m_settings.wgetProgram;
    setup.downloadFolder = m_settings.downloadFolder;
    // The work folder of a failed try passes to the fetch, which resumes in it or makes a fresh
    // one; the item no longer holds the name.
    setup.resumeFolder = item.workFolder;
    setup.maxBytes = m_settings.maxPageBytes;
    setup.maxFiles = m_settings.maxPageFiles;
    item.workFolder.clear();
    // Proxy settings are read at each start; a problem found here goes into setup.problem, and
    // start() then ends the fetch as failed.
    const std::optional<QByteArray> proxy
        = proxyUrl(m_settings.proxy ? m_settings.proxy() : ProxyConfig {}, &setup.problem);
    setup.environment = wgetEnvironment(m_settings.environment, proxy);
    // Called by the fetch when its page is complete, so it lists the pages that have finished by
    // then, not those finished at this start.
    setup.savedPages = [this] {
        QList<SavedPage> pages;
        for (const DownloadItem &done : std::as_const(m_items)) {
            if (done.state == DownloadState::Done && !done.savedPage.isEmpty())
                pages.append({ done.url, done.savedPage });
        }
        return pages;
    };

    // The index captured below stays valid because rows are only ever appended, never removed or
    // reordered.
    auto *fetch = new PageFetch(item.url, setup, this);
    m_fetches[index] = fetch;
    connect(fetch, &PageFetch::progressed, this, [this, index] { fetchProgressed(index); });
    connect(fetch, &PageFetch::finished, this,
        [this, index](const FetchOutcome &outcome) { fetchFinished(index, outcome); });
    // The state changes before the fields are reset, and itemChanged comes after both, so the row
    // is repainted once with fresh values.
    setState(index, DownloadState::Downloading);
    item.reason.clear();
    item.bytes = 0;
    item.bytesPerSecond = 0;
    // -1 shows a busy bar until the log reports a percent.
    item.percent = -1;
    emit itemChanged(index);
    // start() reports even an immediate failure later, from the event loop, so fetchFinished never
    // runs inside this call.
    fetch->start();
}

void DownloadQueue::fetchProgressed(int index)
{
    // The slot is null once the fetch has finished, so a late progress signal changes nothing.
    const PageFetch *fetch = m_fetches.at(index);
    if (!fetch)
        return;
    DownloadItem &item = m_items[index];
    item.bytes = fetch->log().bytesReceived();
    item.bytesPerSecond = fetch->log().bytesPerSecond();
    item.percent = fetch->log().percent();
    emit itemChanged(index);
    emit progressChanged();
}

void DownloadQueue::fetchFinished(int index, const FetchOutcome &outcome)
{
    // This runs inside the fetch's own finished signal, so the fetch is deleted later rather than
    // now.
    if (PageFetch *fetch = m_fetches.at(index))
        fetch->deleteLater();
    m_fetches[index] = nullptr;
    DownloadItem &item = m_items[index];
    switch (outcome.result) {
    case FetchOutcome::Result::Done:
        setState(index, DownloadState::Done);
        item.percent = 100;
        item.savedPage = outcome.savedPage;
        break;
    case FetchOutcome::Result::Failed:
        setState(index, DownloadState::Failed);
        item.reason = outcome.reason;
        // A failed item keeps its partial files so that retryFailed can resume them.
        item.workFolder = outcome.workFolder;
        break;
    case FetchOutcome::Result::Cancelled:
        setState(index, DownloadState::Cancelled);
        break;
    }
    // An ended item shows no rate.
    item.bytesPerSecond = 0;
    emit itemChanged(index);
    // The freed slot is filled before the counts are reported, so allFinished comes only when
    // nothing took its place.
    startWaiting();
    emit progressChanged();
    if (isIdle())
        emit allFinished();
}

void DownloadQueue::cancel(int index)
{
    // An index outside the list is ignored.
    if (index < 0 || index >= m_items.size())
        return;
    DownloadItem &item = m_items[index];
    // A waiting row ends at once; a downloading one only asks its fetch to stop and becomes
    // Cancelled when fetchFinished hears back.
    if (item.state == DownloadState::Waiting) {
        setState(index, DownloadState::Cancelled);
        emit itemChanged(index);
        emit progressChanged();
        if (isIdle())
            emit allFinished();
    } else if (item.state == DownloadState::Downloading && m_fetches.at(index)) {
        // A downloading row with no fetch left is not touched.
        m_fetches.at(index)->cancel();
    }
}

void DownloadQueue::cancelAll()
{
    // The waiting ones first, or a cancelled fetch would make room for the next.
    for (int i = 0; i < m_items.size(); ++i) {
        if (m_items.at(i).state == DownloadState::Waiting)
            cancel(i);
    }
    // The running fetches end later, through fetchFinished, and by then no row is left to start.
    for (int i = 0; i < m_items.size(); ++i) {
        if (m_items.at(i).state == DownloadState::Downloading)
            cancel(i);
    }
}

void DownloadQueue::retryFailed()
{
    // The work folder stays on each failed row, so the next start resumes there; the rate was
    // already set to 0 when the item failed.
    for (int i = 0; i < m_items.size(); ++i) {
        DownloadItem &item = m_items[i];
        if (item.state != DownloadState::Failed)
            continue;
        // setState lowers m_firstWaiting for each row, so the single startWaiting below scans from
        // the earliest one.
        setState(i, DownloadState::Waiting);
        item.reason.clear();
        item.bytes = 0;
        item.percent = -1;
        emit itemChanged(i);
    }
    // At most m_maxParallel rows start; the rest wait their turn in list order.
    startWaiting();
    emit progressChanged();
}

int DownloadQueue::overallProgress() const
{
    // Done, failed, downloading at 50% and waiting give (100 + 100 + 50 + 0) / 4 = 62.
    qint64 sum = 0;
    int fetched = 0;
    for (const DownloadItem &item : m_items) {
        switch (item.state) {
        // Refused rows are left out of both the sum and the divisor.
        case DownloadState::Refused:
            continue;
        case DownloadState::Waiting:
        case DownloadState::Downloading:
            sum += item.progress();
            break;
        case DownloadState::Done:
        case DownloadState::Failed:
        case DownloadState::Cancelled:
            sum += 100;
            break;
        }
        ++fetched;
    }
    // An empty list, or one made only of refused rows, counts as complete.
    return fetched == 0 ? 100 : int(sum / fetched);
}

int DownloadQueue::unsavedCount() const
{
    return count(DownloadState::Failed) + count(DownloadState::Cancelled) + count(DownloadState::Refused);
}

QString DownloadQueue::summary() const
{
    // An empty list has no summary line.
    if (m_items.isEmpty())
        return {};
    const int saved = count(DownloadState::Done);
    if (!isIdle()) {
        // With 10 rows, 2 refused, 3 waiting and 1 downloading, this gives "4 of 8 pages
        // finished".
        const int fetched = int(m_items.size()) - count(DownloadState::Refused);
        const int ended = fetched - count(DownloadState::Waiting) - count(DownloadState::Downloading);
        return QStringLiteral("%1 of %2 pages finished").arg(ended).arg(fetched);
    }
    // Only exactly one page takes the singular; none saved gives "0 pages saved".
    QString text = saved == 1 ? QStringLiteral("1 page saved") : QStringLiteral("%1 pages saved").arg(saved);
    for (const auto &[state, word] :
        { std::pair { DownloadState::Failed, "failed" }, std::pair { DownloadState::Cancelled, "cancelled" },
            std::pair { DownloadState::Refused, "refused" } }) {
        // Failed, cancelled and refused follow in that order, each only when its count is above
        // zero.
        if (const int n = count(state); n > 0)
            text += QStringLiteral(", %1 %2").arg(n).arg(QLatin1String(word));
    }
    return text;
}

} // namespace downloader
