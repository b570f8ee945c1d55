// Progress bar drawing.
#include "server/progressbar.h"

#include <QFileInfo>

namespace server {

QByteArray ProgressBar::barLine(const QString &label, qint64 done, qint64 total, int width)
{
    // Integer percent computed in 64 bits: 45 done of 180 gives 25, and a total of zero or less
    // counts as complete (100).
    const int percent = total > 0 ? int(done * 100 / total) : 100;
    // Truncates: 25% of a width of 30 fills 7 cells, leaving 23 dashes.
    const int filled = width * percent / 100;
    QByteArray bar = QByteArray(filled, '#') + QByteArray(width - filled, '-');
    return "[" + bar + "] " + QByteArray::number(percent).rightJustified(3, ' ') + "%  "
        + QByteArray::number(done) + "/" + QByteArray::number(total) + "  " + label.toUtf8();
}

void ProgressBar::start(const QString &label)
{
    m_label = QFileInfo(label).fileName();
    // -1 matches no real percent, so the first update for this source always draws.
    m_lastPercent = -1;
}

void ProgressBar::update(qint64 done, qint64 total)
{
    if (!m_terminal)
        return;
    const int percent = total > 0 ? int(done * 100 / total) : 100;
    // Redraws only when the whole percent changes, at most about 101 writes per source.
    if (percent == m_lastPercent)
        return;
    m_lastPercent = percent;
    std::fprintf(m_out, "\r%s", barLine(m_label, done, total).constData());
    std::fflush(m_out);
}

void ProgressBar::finish(const QString &summary)
{
    // Returns to the line start and clears the bar so the summary replaces it.
    if (m_terminal)
        std::fprintf(m_out, "\r\033[K");
    std::fprintf(m_out, "%s\n", summary.toUtf8().constData());
    std::fflush(m_out);
}

} // namespace server
