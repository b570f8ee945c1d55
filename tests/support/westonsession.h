// A headless Weston compositor of the test's own, started before the Qt application exists so
// that the application can be made on the wayland platform.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QString>
#include <QThread>
#include <csignal>
#include <cstdlib>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

class WestonSession
{
public:
    // Headless: no screen and no input devices. X11: a window on the X display of DISPLAY, whose
    // pointer and keyboard become the compositor's seat (an Xvfb and xdotool give a test real input).
    enum class Backend { Headless, X11 };

    // Starts `weston` on a socket of its own, in a runtime folder of its own (mode 0700);
    // extraArguments go on its command line.
    explicit WestonSession(Backend backend = Backend::Headless, const QByteArrayList &extraArguments = {})
    {
        char dirTemplate[] = "/tmp/trawlix-weston-XXXXXX";
        if (!mkdtemp(dirTemplate)) {
            m_reason = "no runtime folder for Weston";
            return;
        }
        m_runtimeDir = QString::fromLocal8Bit(dirTemplate);
        chmod(dirTemplate, 0700);
        m_socket = QStringLiteral("trawlix-%1").arg(getpid());
        m_logPath = m_runtimeDir + QStringLiteral("/weston.log");

        const QByteArray westonPath = findWeston();
        if (westonPath.isEmpty()) {
            m_reason = "weston is not installed";
            return;
        }
        if (backend == Backend::X11 && qEnvironmentVariableIsEmpty("DISPLAY")) {
            m_reason = "no X display for Weston's X11 backend";
            return;
        }
        QByteArrayList args { westonPath,
            backend == Backend::X11 ? "--backend=x11-backend.so" : "--backend=headless-backend.so",
            "--socket=" + m_socket.toLocal8Bit(), "--idle-time=0", "--no-config",
            "--log=" + m_logPath.toLocal8Bit() };
        if (backend == Backend::X11)
            args << "--use-pixman"
                 << "--width=1100"
                 << "--height=760";
        args += extraArguments;
        std::vector<char *> argv;
        for (QByteArray &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);

        // Weston reads its runtime folder from the environment; the rest is ours.
        QByteArrayList envStore;
        for (char **e = environ; *e; ++e) {
            const QByteArray var(*e);
            if (!var.startsWith("XDG_RUNTIME_DIR=") && !var.startsWith("WAYLAND_DISPLAY=")
                && (backend == Backend::X11 || !var.startsWith("DISPLAY=")))
                envStore << QByteArray(*e);
        }
        envStore << "XDG_RUNTIME_DIR=" + m_runtimeDir.toLocal8Bit();
        std::vector<char *> envp;
        for (QByteArray &e : envStore)
            envp.push_back(e.data());
        envp.push_back(nullptr);

        m_pid = fork();
        if (m_pid == 0) {
            // A test that crashes must not leave its compositor behind.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
        if (m_pid < 0) {
            m_pid = 0;
            m_reason = "weston could not be run";
            return;
        }
        // The socket file appears once Weston listens; a Weston that cannot start ends first.
        const QString socketPath = m_runtimeDir + QLatin1Char('/') + m_socket;
        for (int i = 0; i < 200; ++i) {
            if (QFileInfo::exists(socketPath)) {
                m_started = true;
                return;
            }
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = 0;
                m_reason = "weston ended at start: " + lastLogLines();
                return;
            }
            QThread::msleep(50);
        }
        m_reason = "weston made no socket in 10 s: " + lastLogLines();
        stop();
    }

    ~WestonSession()
    {
        stop();
        if (!m_runtimeDir.isEmpty())
            QDir(m_runtimeDir).removeRecursively();
    }

    WestonSession(const WestonSession &) = delete;
    WestonSession &operator=(const WestonSession &) = delete;

    bool started() const { return m_started; }
    // Why Weston is not there, for the skip message.
    const QByteArray &reason() const { return m_reason; }
    const QString &socket() const { return m_socket; }
    const QString &runtimeDir() const { return m_runtimeDir; }
    // Weston's log from byte `from` on (with --logger-scopes=log,proto it holds every protocol
    // message, "ev" to and "rq" from each client).
    QByteArray log(qint64 from = 0) const
    {
        QFile f(m_logPath);
        if (!f.open(QIODevice::ReadOnly) || (from > 0 && !f.seek(from)))
            return {};
        return f.readAll();
    }
    qint64 logSize() const { return QFileInfo(m_logPath).size(); }

    // What a child program needs to be a client of the compositor (and not of an X display).
    QProcessEnvironment clientEnvironment(QProcessEnvironment env) const
    {
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtimeDir);
        env.insert(QStringLiteral("WAYLAND_DISPLAY"), m_socket);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("QT_WAYLAND_SHELL_INTEGRATION"));
        return env;
    }

    // Points this process's Qt at the compositor; call before the application object is made.
    void exportForQt() const
    {
        qputenv("XDG_RUNTIME_DIR", m_runtimeDir.toLocal8Bit());
        qputenv("WAYLAND_DISPLAY", m_socket.toLocal8Bit());
        qputenv("QT_QPA_PLATFORM", "wayland");
        qunsetenv("QT_WAYLAND_SHELL_INTEGRATION");
    }

    void stop()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            int status = 0;
            for (int i = 0; i < 100 && waitpid(m_pid, &status, WNOHANG) == 0; ++i)
                QThread::msleep(50);
            if (waitpid(m_pid, &status, WNOHANG) == 0) {
                kill(m_pid, SIGKILL);
                waitpid(m_pid, &status, 0);
            }
            m_pid = 0;
        }
        m_started = false;
    }

private:
    static QByteArray findWeston()
    {
        for (const char *dir : { "/usr/bin", "/usr/local/bin", "/bin" }) {
            const QByteArray path = QByteArray(dir) + "/weston";
            if (QFileInfo(QString::fromLocal8Bit(path)).isExecutable())
                return path;
        }
        return {};
    }

    QByteArray lastLogLines() const
    {
        const QByteArrayList lines = log().trimmed().split('\n');
        return lines.mid(qMax(0, lines.size() - 3)).join(" / ");
    }

    pid_t m_pid = 0;
    bool m_started = false;
    QByteArray m_reason;
    QString m_runtimeDir;
    QString m_socket;
    QString m_logPath;
};
