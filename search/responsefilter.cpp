// Separates the stored document from an HTTP status line and headers.
#include "search/responsefilter.h"

namespace {

// "HTTP/d.d ddd" is what a status line starts with.
constexpr char kPattern[] = "HTTP/#.# ###";
constexpr qsizetype kPatternLength = sizeof(kPattern) - 1;

// 1 = text starts a status line, 0 = it cannot, -1 = too short to tell.
int matchesStatusLine(const QByteArray &text)
{
    const qsizetype n = std::min(text.size(), kPatternLength);
    for (qsizetype i = 0; i < n; ++i) {
        const char want = kPattern[i];
        const char got = text.at(i);
        const bool ok = want == '#' ? (got >= '0' && got <= '9') : got == want;
        if (!ok)
            return 0;
    }
    return n == kPatternLength ? 1 : -1;
}

} // namespace

void ResponseFilter::reset()
{
    m_pending.clear();
    m_statusLine.clear();
    m_state = State::Sniffing;
}

QByteArray ResponseFilter::feed(const QByteArray &chunk)
{
    switch (m_state) {
    case State::Body:
        return chunk;
    case State::Rejected:
        return {};
    case State::Sniffing: {
        m_pending += chunk;
        const int match = matchesStatusLine(m_pending);
        if (match < 0)
            return {};
        if (match == 0) {
            m_state = State::Body;
            QByteArray body;
            body.swap(m_pending);
            return body;
        }
        m_state = State::Headers;
        break;
    }
    case State::Headers:
        m_pending += chunk;
        break;
    }

    // Header block: ends at the first empty line (CR LF CR LF, or bare LF LF from lax servers).
    qsizetype end = m_pending.indexOf("\r\n\r\n");
    qsizetype endLength = 4;
    const qsizetype bareEnd = m_pending.indexOf("\n\n");
    if (bareEnd >= 0 && (end < 0 || bareEnd < end)) {
        end = bareEnd;
        endLength = 2;
    }
    if (m_statusLine.isEmpty()) {
        const qsizetype lineEnd = m_pending.indexOf('\n');
        if (lineEnd >= 0)
            m_statusLine = m_pending.left(lineEnd).trimmed();
    }
    if (end < 0) {
        if (m_pending.size() > kMaxHeaderBytes) {
            if (m_statusLine.isEmpty())
                m_statusLine = m_pending.left(kPatternLength);
            m_state = State::Rejected;
            m_pending.clear();
        }
        return {};
    }

    const int status = m_pending.mid(9, 3).toInt();
    if (status < 200 || status > 299) {
        m_state = State::Rejected;
        m_pending.clear();
        return {};
    }
    m_state = State::Body;
    const QByteArray body = m_pending.mid(end + endLength);
    m_pending.clear();
    return body;
}

QByteArray ResponseFilter::finish()
{
    // A few bytes that only looked like the start of a status line are the document itself.
    if (m_state == State::Sniffing) {
        m_state = State::Body;
        QByteArray body;
        body.swap(m_pending);
        return body;
    }
    // Closed inside the header block: there is no document, and a refusal is still a refusal.
    if (m_state == State::Headers) {
        const int status = m_pending.mid(9, 3).toInt();
        if (m_statusLine.isEmpty())
            m_statusLine = m_pending.trimmed();
        if (status < 200 || status > 299)
            m_state = State::Rejected;
        m_pending.clear();
    }
    return {};
}
