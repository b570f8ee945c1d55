// Starts a loopback peer (our own Python servers, Python's http.server, tinyproxy, squid) as a
// child process for one test, finds its port and stops it again.
#pragma once

#include <QDeadlineTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <memory>

namespace peers {

inline QString python()
{
    // Debian's own interpreter: the first python3 on PATH may be a build without its modules.
    return qEnvironmentVariable("TRAWLIX_DEBIAN_PYTHON", QStringLiteral("/usr/bin/python3"));
}

inline QString peerScript()
{
    return QStringLiteral(TRAWLIX_TEST_DATA "/search/peers.py");
}

// A port nobody listens on right now.
inline quint16 freePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

// True once something accepts connections on the port (the peer has finished starting).
inline bool waitUntilListening(quint16 port, QProcess *process, int timeoutMs = 20000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (process && process->state() == QProcess::NotRunning)
            return false;
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, port);
        if (probe.waitForConnected(200))
            return true;
        // Refused at once: give the peer a moment before the next attempt.
        QSignalSpy finished(process, &QProcess::finished);
        finished.wait(100);
    }
    return false;
}

class Peer
{
public:
    Peer() = default;
    Peer(const Peer &) = delete;
    Peer &operator=(const Peer &) = delete;
    ~Peer() { stop(); }

    // Starts program; when portFromOutput, the port is read from a "PORT n" line or an
    // http.server banner on its standard output, otherwise it is the port given.
    bool start(const QString &program, const QStringList &args, quint16 port = 0,
        const QString &workingDir = QString())
    {
        m_process = std::make_unique<QProcess>();
        m_process->setProgram(program);
        m_process->setArguments(args);
        if (!workingDir.isEmpty())
            m_process->setWorkingDirectory(workingDir);
        m_process->setProcessChannelMode(QProcess::SeparateChannels);
        m_process->start();
        if (!m_process->waitForStarted(10000))
            return false;
        if (port == 0) {
            static const QRegularExpression portLine(QStringLiteral("(?:PORT |port )(\\d+)"));
            QDeadlineTimer deadline(20000);
            while (!deadline.hasExpired()) {
                m_output += m_process->readAllStandardOutput();
                const auto match = portLine.match(QString::fromLatin1(m_output));
                if (match.hasMatch()) {
                    port = quint16(match.captured(1).toUInt());
                    break;
                }
                if (m_process->state() == QProcess::NotRunning)
                    return false;
                m_process->waitForReadyRead(200);
            }
        }
        m_port = port;
        return port != 0 && waitUntilListening(port, m_process.get());
    }

    void stop()
    {
        if (!m_process)
            return;
        if (m_process->state() != QProcess::NotRunning) {
            m_process->terminate();
            if (!m_process->waitForFinished(10000)) {
                m_process->kill();
                m_process->waitForFinished(5000);
            }
        }
        m_process.reset();
    }

    quint16 port() const { return m_port; }
    QByteArray errors() const { return m_process ? m_process->readAllStandardError() : QByteArray(); }

private:
    std::unique_ptr<QProcess> m_process;
    QByteArray m_output;
    quint16 m_port = 0;
};

} // namespace peers
