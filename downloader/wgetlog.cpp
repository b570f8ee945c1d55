// Reads wget's log (its standard error in the C locale) as it arrives: progress, the files saved
// and, when the page does not come, why not in words.
#include "downloader/wgetlog.h"

#include <QList>
#include <QRegularExpression>

namespace downloader {

namespace {

// wget quotes names with '...' in the C locale and with curly quotes elsewhere.
const QRegularExpression kSaved(QStringLiteral(R"(- ['‘`](.*)['’] saved \[(\d+)(?:/\d+)?\])"));
// The whole line must match: either "Saving to: 'name'" or an indented "=> 'name'". A new file is
// starting, so only the progress figures are reset.
const QRegularExpression kSavingTo(QStringLiteral(R"(^(?:Saving to:|\s*=>) ['‘`](.*)['’]$)"));
// Only a leading digit count matches. A "Length: unspecified" line leaves the length at -1, so
// percent() falls back to wget's own figure or -1.
const QRegularExpression kLength(QStringLiteral(R"(^Length: (\d+))"));
// The lazy group lets the optional final dot fall outside the capture: "ERROR 404: Not Found."
// gives "404" and "Not Found".
const QRegularExpression kHttpError(QStringLiteral(R"(ERROR (\d{3}): (.*?)\.?$)"));
// Matches the "--date time--" stamp that opens each request line.
const QRegularExpression kRequest(QStringLiteral(R"(^--\d{4}-\d\d-\d\d \d\d:\d\d:\d\d--\s)"));
// Captures the kilobyte offset and then the run of dots, commas and spaces. The run ends at the
// first other character, so the per cent and rate after it are not counted as dots.
const QRegularExpression kProgressStart(QStringLiteral(R"(^\s*(\d+)K ([ .,]*))"));
// Captures the per cent, the rate number, its optional unit letter and an optional '='.
// readProgress searches for it only after the dots end.
const QRegularExpression kProgressTail(QStringLiteral(R"((\d{1,3})%\s+([\d.]+)([KMG]?)(=?))"));

// What wget writes when a request fails, and what the user reads instead.
struct FailurePattern {
    // Matched as a plain substring anywhere in a line. readLine takes the first entry that
    // matches, so each line gives at most one reason.
    const char *logText;
    const char *reason;
};
constexpr FailurePattern kFailures[] = {
    { "failed: Connection refused", "the server refused the connection" },
    { "failed: Connection timed out", "the server did not answer in time" },
    { "failed: No route to host", "the server cannot be reached" },
    { "failed: Network is unreachable", "the server cannot be reached" },
    { "unable to resolve host address", "the server's name was not found" },
    { "failed: Name or service not known", "the server's name was not found" },
    { "failed: Temporary failure in name resolution", "the server's name was not found" },
    { "Connection closed at byte", "the connection broke off before the page was complete" },
    { "Read error at byte", "the connection broke off before the page was complete" },
    { "ERROR: cannot verify", "the site's certificate could not be verified" },
    { "ERROR: The certificate of", "the site's certificate could not be verified" },
    { "ERROR: no certificate subject alternative name matches",
        "the site's certificate could not be verified" },
    { "Unable to establish SSL connection", "no secure connection could be made" },
    { "No such file", "the file is not on the server" },
    { "No such directory", "the file is not on the server" },
    { "Login incorrect", "the server wants a user name and password" },
    { "Authentication Failed", "the server wants a user name and password" },
    { "Proxy tunneling failed", "the proxy would not pass the connection on" },
    { "Cannot write to", "The disk is full or the folder cannot be written." },
    { "No space left on device", "The disk is full or the folder cannot be written." },
    { "without location", "the server sent the page elsewhere without saying where" },
    { "Unsupported scheme", "this kind of address cannot be fetched" },
};

// Binary multiples: "1.5" with "M" gives 1.5 × 1048576 = 1572864 bytes per second. No letter, or
// an unknown one, gives 1.
qint64 unitFactor(const QString &unit)
{
    if (unit == QLatin1String("K"))
        return 1024;
    if (unit == QLatin1String("M"))
        return 1024 * 1024;
    if (unit == QLatin1String("G"))
        return 1024 * 1024 * 1024;
    return 1;
}

} // namespace

// Each complete line is cut out and read; what follows the last '\n' waits in m_pending for the
// next piece. For example, with "a\nb" pending, "a" is read and "b" is kept.
void WgetLog::feed(const QByteArray &bytes)
{
    m_pending += bytes;
    qsizetype start = 0;
    for (qsizetype nl = m_pending.indexOf('\n'); nl >= 0; nl = m_pending.indexOf('\n', start)) {
        QByteArray line = m_pending.mid(start, nl - start);
        // A trailing '\r' is dropped so that the '$'-anchored patterns still match lines ending in
        // "\r\n".
        if (line.endsWith('\r'))
            line.chop(1);
        readLine(line);
        start = nl + 1;
    }
    m_pending.remove(0, start);
    // Dots arrive one by one within a line: count them before the line is complete.
    if (!m_pending.isEmpty())
        readProgress(m_pending, false);
}

// The unterminated rest is read as a complete line, so its per cent and rate count too. Because
// m_pending is cleared, a second call does nothing.
void WgetLog::finish()
{
    if (!m_pending.isEmpty())
        readLine(m_pending);
    m_pending.clear();
}

// wget's own per cent wins. Otherwise it is computed and capped at 100: 300 KiB of 1 MiB gives
// 307200 × 100 / 1048576 = 29.
int WgetLog::percent() const
{
    if (m_reportedPercent >= 0)
        return m_reportedPercent;
    if (m_currentLength > 0)
        return int(qMin<qint64>(100, m_currentBytes * 100 / m_currentLength));
    return -1;
}

void WgetLog::readLine(const QByteArray &raw)
{
    const QString line = QString::fromLocal8Bit(raw);
    // The order of these checks matters: a line that matches an earlier pattern returns before the
    // failure table and the progress reading are tried.
    if (kRequest.match(line).hasMatch()) {
        // A new request or another try: the file now arriving starts again.
        m_currentBytes = 0;
        m_currentLength = -1;
        m_reportedPercent = -1;
        return;
    }
    if (const auto m = kLength.match(line); m.hasMatch()) {
        m_currentLength = m.captured(1).toLongLong();
        return;
    }
    if (const auto m = kSavingTo.match(line); m.hasMatch()) {
        m_currentBytes = 0;
        m_reportedPercent = -1;
        return;
    }
    // The first saved file is taken as the page. Its size moves from the current count into
    // m_completedBytes, so bytesReceived() does not count it twice.
    if (const auto m = kSaved.match(line); m.hasMatch()) {
        if (m_filesSaved == 0)
            m_pageFile = m.captured(1);
        ++m_filesSaved;
        m_completedBytes += m.captured(2).toLongLong();
        m_currentBytes = 0;
        m_currentLength = -1;
        m_reportedPercent = -1;
        return;
    }
    // Counts as a saved file but adds no bytes and sets no m_pageFile, so pageFile() stays empty
    // when the page was already complete.
    if (line.contains(QLatin1String("The file is already fully retrieved"))) {
        ++m_filesSaved;
        m_currentBytes = 0;
        return;
    }
    if (const auto m = kHttpError.match(line); m.hasMatch()) {
        // A later failing line overwrites this, so failure() gives the last reason logged.
        m_failure = QStringLiteral("the server answered %1 %2").arg(m.captured(1), m.captured(2).trimmed());
        return;
    }
    // These flags do not return, so the same line still passes through the failure table and gets
    // its reason in words.
    if (line.contains(QLatin1String("Cannot write to"))
        || line.contains(QLatin1String("No space left on device")))
        m_writeFailed = true;
    if (line.contains(QLatin1String("File too large")))
        m_fileTooLarge = true;
    for (const FailurePattern &p : kFailures) {
        if (line.contains(QLatin1String(p.logText))) {
            m_failure = QString::fromLatin1(p.reason);
            return;
        }
    }
    // Only a line that matched nothing above is read as a progress line.
    readProgress(raw, true);
}

void WgetLog::readProgress(const QByteArray &raw, bool complete)
{
    const QString line = QString::fromLocal8Bit(raw);
    const auto start = kProgressStart.match(line);
    if (!start.hasMatch())
        return;
    // Each dot is a kilobyte; a comma is a kilobyte that was already on disk before a resume.
    const qint64 offsetK = start.captured(1).toLongLong();
    // Dots and commas each add a kilobyte. "100K ,,.. ....." gives (100 + 9) × 1024 = 111616
    // bytes, capped at the length when it is known. qMax keeps the count from going back when a
    // partial line is read again.
    const qint64 dots = start.captured(2).count(QLatin1Char('.')) + start.captured(2).count(QLatin1Char(','));
    qint64 bytes = (offsetK + dots) * 1024;
    if (m_currentLength >= 0)
        bytes = qMin(bytes, m_currentLength);
    m_currentBytes = qMax(m_currentBytes, bytes);
    // A line still arriving may end partway through its per cent or rate, so those are read only
    // from complete lines.
    if (!complete)
        return;
    const auto tail = kProgressTail.match(line, start.capturedEnd());
    if (tail.hasMatch()) {
        m_reportedPercent = qBound(0, tail.captured(1).toInt(), 100);
        // "12.4M=0s" ends a file: the rate of its last few bytes, not one worth showing.
        if (tail.captured(4).isEmpty())
            m_bytesPerSecond = qint64(tail.captured(2).toDouble() * unitFactor(tail.captured(3)));
    }
}

QString WgetLog::exitStatusText(int exitCode)
{
    // 0 gives an empty text, meaning no failure. Any status not listed is given in words with its
    // number.
    switch (exitCode) {
    case 0:
        return {};
    case 2:
        return QStringLiteral("wget did not accept the address");
    case 3:
        return QStringLiteral("The disk is full or the folder cannot be written.");
    case 4:
        return QStringLiteral("the network failed");
    case 5:
        return QStringLiteral("the site's certificate could not be verified");
    case 6:
        return QStringLiteral("the server wants a user name and password");
    case 7:
        return QStringLiteral("the server broke the protocol");
    case 8:
        return QStringLiteral("the server answered with an error");
    default:
        return QStringLiteral("wget stopped with status %1").arg(exitCode);
    }
}

} // namespace downloader
