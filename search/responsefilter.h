// Separates the stored document from an HTTP status line and headers that some servers and
// proxies put before it; a bare HTTP/0.9 answer passes through unchanged.
#pragma once

#include <QByteArray>

class ResponseFilter final
{
public:
    enum class State {
        Sniffing, // too few bytes yet to tell whether a status line starts the answer
        Headers, // inside the header block of an HTTP/1.x answer
        Body, // every further byte belongs to the document
        Rejected, // the status is not 2xx, or the header block never ends
    };

    // The part of chunk (plus what was held back before) that belongs to the document.
    QByteArray feed(const QByteArray &chunk);
    // At the end of the answer: bytes still held back that belong to the document.
    QByteArray finish();

    State state() const { return m_state; }
    // The status line without its line end, once an HTTP/1.x answer has been recognised.
    QByteArray statusLine() const { return m_statusLine; }
    void reset();

    static constexpr qsizetype kMaxHeaderBytes = 64 * 1024;

private:
    QByteArray m_pending;
    QByteArray m_statusLine;
    State m_state = State::Sniffing;
};
