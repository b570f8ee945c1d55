// Import progress on the terminal: a redrawn bar on a terminal, one line per source otherwise.
#pragma once

#include <QString>

#include <cstdio>

namespace server {

class ProgressBar final
{
public:
    ProgressBar(std::FILE *out, bool terminal) : m_out(out), m_terminal(terminal) {}

    void start(const QString &label);
    void update(qint64 done, qint64 total);
    void finish(const QString &summary);

    // The text of one redraw, without the leading carriage return.
    static QByteArray barLine(const QString &label, qint64 done, qint64 total, int width = 30);

private:
    std::FILE *m_out;
    bool m_terminal;
    QString m_label;
    int m_lastPercent = -1;
};

} // namespace server
